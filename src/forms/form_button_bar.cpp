// The record form's button bar (the button table, placing and checking the
// buttons), its keys, and the message bar.
//
// A button's action and when texts are xBase expressions that address the
// form as "oZxEdit"; each text is compiled once and kept (RecordForms).
// Pressing a button while pending window messages are being processed (a
// progress window repainting in the middle of a save) is refused, so a
// second save or a second run of the same action never starts on top of
// the first.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "common/messages_translation.h"
#include "common/sql_access.h"
#include "forms/layout_runtime.h"
#include "forms/record_form.h"
#include "kit/event_guard.h"
#include "kit/set_key.h"
#include "kit/virtual_key.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "shell/table_rights.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/call_stack.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::forms {

using namespace platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// Keeps the form's buttons as rows of eight values in aButtons and turns them into controls on a
// bar. defineButtons fills the table, putBar adds the script's buttons and stores a control in the
// first slot of the rows, and checkButtons shows those whose when text holds. Clicks and matched
// keys end in runButton, which evaluates a row's text with the form known as oZxEdit. Click blocks
// remember a row's 1-based position, so rows must not be moved once putBar has made the controls.
// The message bar works in the same two steps: entries gather in aMsgItem, and messageBarOn gives
// them controls.
const FormSlots& S() { return formSlots(); }

// Fields of a row of the button table.
enum Field : std::size_t { kControl = 1, kBitmap, kTooltip, kAction, kWhen, kEnable, kName, kKey, kFields = kKey };



Value trueBlock() {
    return Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) { return Value(true); }, "{|| .T.}"));
}

// Row numbers start at 1. Zero, a number past the end or a table that is not an array gives NIL,
// which callers detect with isArray.
Value rowOf(const Value& form, std::size_t n) {
    const Value& buttons = member(form, S().aButtons);
    if (!buttons.isArray() || n < 1 || n > buttons.array().size()) return Value();
    return buttons.array().at(n);
}

// A row shorter than asked gives NIL: a six-value row has no kKey, which is 8. The position must
// be at least 1, since zero is not caught here.
Value field(const Value& row, std::size_t f) {
    return row.isArray() && f <= row.array().size() ? row.array().at(f) : Value();
}

// The enable block of a navigation button: greyed at the first or last record.
Value edgeBlock(const Value& form, bool last) {
    // The form is captured and its lEof or lBof is read at each evaluation, so the same block
    // keeps answering correctly as the user moves through the records.
    return Value(xbase::Block::native(
        [form, last](xbase::Vm&, std::span<const Value>) {
            return Value(!member(form, last ? S().lEof : S().lBof).logical());
        },
        last ? "{|| !oZxEdit:lEof}" : "{|| !oZxEdit:lBof}"));
}

// Views defined for the form's table (ZXVIEWGRU).
bool hasDefinedViews(xbase::Vm& vm, const Value& form) {
    if (!member(form, S().oTable).isObject()) return false;
    const std::string table = textOf(member(form, S().cTable));
    auto access = common::sqlAccess(vm);
    if (!access || table.empty()) return false;
    // A query without a result, or with an empty one, counts as no views, so the extra button is
    // simply left out.
    const auto rows = access->rows(vm, common::kConfigDataSource,
                                   "SELECT COUNT(*) FROM ZXVIEWGRU WHERE VIG_TABLA=" +
                                       access->quote(vm, common::kConfigDataSource, table));
    return rows && !rows->empty() && !rows->front().empty() && rows->front().front().num() > 0;
}

Value makeRow(xbase::Vm& vm, std::string_view name, std::string_view bitmap, std::string_view message, int number,
              std::string_view key, std::string_view action, std::string_view when, int code, Value enable) {
    // The key shown in the tooltip and the code that runKey compares are separate arguments, so a
    // change to one needs the same change to the other: " [I]" goes with 73, the code of the
    // letter I. The first slot stays NIL until putBar stores the control there.
    std::string tip = common::mi(vm, message, number);
    if (!key.empty()) tip += "\r\n" + common::mi(vm, "Tecla", 600) + std::string(key);
    return Value(Array::of({Value(), Value(bitmap), Value(tip), Value(action), Value(when),
                            enable.isBlock() ? enable : trueBlock(), Value(name), Value(code)}));
}

// DEFBTN: the default rows.
void defineButtons(xbase::Vm& vm, const Value& form) {
    const std::string idle = "oZxEdit:nOption =0";
    const std::string pad(10, ' ');
    std::vector<Value> rows;
    rows.push_back(makeRow(vm, "NEW", "xNew.bmp", "Incluir", 601, " [I]", "oZxEdit:Load(1)   ",
                           "oZxEdit:nOption =0 .AND. oZxEdit:lInc", 73, {}));
    rows.push_back(makeRow(vm, "VIEW", "view.bmp", "Consultar", 602, " [C]", "oZxEdit:Load(2)   ",
                           "oZxEdit:nOption =0 .AND. oZxEdit:lCon", 67, {}));
    rows.push_back(makeRow(vm, "OPEN", "xEdit.bmp", "Modificar", 603, " [M]", "oZxEdit:Load(3)   ",
                           "oZxEdit:nOption =0 .AND. oZxEdit:lMod", 77, {}));
    rows.push_back(makeRow(vm, "DELETE", "xDelete.bmp", "Eliminar", 604, " [E]", "oZxEdit:Delete(3) ",
                           "oZxEdit:nOption =0 .AND. oZxEdit:lEli", 69, {}));
    rows.push_back(makeRow(vm, "FIND", "xFind.bmp", "Buscar  ", 605, " [B]", "oZxEdit:Find(3)" + pad, idle, 66, {}));
    // This row shares its name and its code 67 with the consult row above. runKey stops at the
    // first match, so the key opens the consult row and this one is reached by clicking it.
    if (hasDefinedViews(vm, form))
        rows.push_back(makeRow(vm, "VIEW", "viewdef.bmp", "Consulta Definible", 602, " [C]", "oZxEdit:ViewDef(0)   ",
                               "oZxEdit:nOption =0 .AND. oZxEdit:lCon", 67, {}));
    rows.push_back(makeRow(vm, "BROWSE", textOf(member(form, S().cBtnList)), "Listar", 606, " [L]",
                           "oZxEdit:List()" + pad, idle, 76, {}));
    if (member(form, S().lPrint).logical())
        rows.push_back(
            makeRow(vm, "PRINT", "xPrint.bmp", "Imprimir", 607, " [P]", "oZxEdit:RUNPRINT()" + pad, idle, 80, {}));
    rows.push_back(makeRow(vm, "TOP", "xTop.bmp", "Primero", 608, " [Home]",
                           "oZxEdit:oTable:GotoMin(NIL,oZxEdit:cScope),oZxEdit:Load(0)", idle, 36,
                           edgeBlock(form, false)));
    rows.push_back(makeRow(vm, "NEXT", "xSig.bmp", "Siguiente", 609, " [S] [<-]",
                           "oZxEdit:oTable:GotoSkip(+1,NIL,oZxEdit:cScope),oZxEdit:Load(0,+1)", idle, 83,
                           edgeBlock(form, true)));
    rows.push_back(makeRow(vm, "FORWARD", "xAnt.bmp", "Anterior ", 610, " [A] [->]",
                           "oZxEdit:oTable:GotoSkip(-1,NIL,oZxEdit:cScope),oZxEdit:Load(0,-1)", idle, 65,
                           edgeBlock(form, false)));
    rows.push_back(makeRow(vm, "BUTTON", "xFin.bmp", "Ultimo   ", 611, " [End]",
                           "oZxEdit:oTable:GotoMax(NIL,oZxEdit:cScope),oZxEdit:Load(0)   ", idle, 35,
                           edgeBlock(form, true)));
    // Escape with nOption at 0 is answered by runKey before it searches the codes, so this action
    // belongs to a press of the button itself.
    rows.push_back(makeRow(vm, "CLOSE", "xSalir.BMP", "Cerrar   ", 612, " [Esc]",
                           "oZxEdit:ONCLOSE(),oZxEdit:nOption:=0,oZxEdit:Close()" + pad, idle, 27, {}));
    // Code 0 matches no key in runKey. F10 reaches this row through its name, SAVE.
    rows.push_back(makeRow(vm, "SAVE", "xSave.BMP", "Grabar   ", 613, " [F10]", "oZxEdit:Save()" + pad,
                           "oZxEdit:nOption!=0.and.oZxEdit:nOption!=4", 0, {}));
    rows.push_back(makeRow(vm, "PASTE", "paste.BMP", "pegar Búsquedas"_w, 614, "", "oZxEdit:Paste(),oZxEdit:Load(0)     ",
                           "oZxEdit:lPaste .AND. oZxEdit:nOption=4", 27, {}));
    // A cancel the user refused keeps the edit: the record is loaded again
    // only once the cancel went through.
    rows.push_back(makeRow(vm, "CANCEL", "xCancel.BMP", "Cancelar ", 615, " [Esc]",
                           "IIF(oZxEdit:Cancel(.t.),oZxEdit:Load(0),.F.)", "oZxEdit:nOption!=0", 27, {}));
    member(form, S().aButtons) = Value(Array::of(std::move(rows)));
    // Has to follow the assignment, because it edits the rows in place through the form's
    // aButtons.
    applyTableRights(vm, form);
}

// The option and edit buttons the script added, placed among the rows.
void placeExtraButtons(const Value& form) {
    // A reference into the form's own table, so the inserts below change it directly. aButtons
    // must already be an array, which putBar sees to by calling defineButtons first.
    auto& rows = member(form, S().aButtons).array().items();
    auto named = [&](std::string_view name) {
        return std::find_if(rows.begin(), rows.end(), [&](const Value& r) { return textOf(field(r, kName)) == name; });
    };
    // A button already in the table (same name and action) goes in once.
    auto placed = [&](const Value& bitmap, const Value& action) {
        return std::any_of(rows.begin(), rows.end(), [&](const Value& r) {
            // The script's bitmap is compared with the row's name because inserted rows take their
            // bitmap as their name. A second pass over the same lists therefore adds nothing.
            return textOf(field(r, kName)) == textOf(bitmap) && textOf(field(r, kAction)) == textOf(action);
        });
    };
    const Value& options = member(form, S().aOpcButtons);
    if (options.isArray() && options.array().size() > 0) {
        auto at = named("TOP");
        // Options go in front of TOP in the order they were added. In a default table without
        // defined views or printing, TOP is at index 6, so two options take 6 and 7 and TOP moves
        // to 8. Without a TOP row they start at index 7, or at the end of a shorter table.
        std::size_t pos = at != rows.end() ? static_cast<std::size_t>(at - rows.begin()) : std::min<std::size_t>(7, rows.size());
        for (const Value& o : options.array().items()) {
            if (!o.isArray()) continue;
            auto f = [&](std::size_t n) { return n <= o.array().size() ? o.array().at(n) : Value(); };
            if (placed(f(1), f(3))) continue;
            // A when that is missing, empty or not text falls back to the idle state, nOption 0.
            // Edit buttons below fall back to the opposite: any nOption but 0 and 4.
            const Value when = f(4).isText() && !f(4).text().empty() ? f(4) : Value("oZxEdit:nOption=0");
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(pos++),
                        Value(Array::of({Value(), f(1), f(2), f(3), when, trueBlock(), f(1), Value(numberOf(f(5), 0))})));
        }
    }
    const Value& edits = member(form, S().aEditButtons);
    if (edits.isArray()) {
        for (const Value& e : edits.array().items()) {
            if (!e.isArray()) continue;
            auto f = [&](std::size_t n) { return n <= e.array().size() ? e.array().at(n) : Value(); };
            if (placed(f(1), f(3))) continue;
            const Value when = f(4).isText() && !f(4).text().empty()
                                   ? f(4)
                                   : Value("oZxEdit:nOption !=0 .AND. oZxEdit:nOption!=4");
            // Edit buttons go in front of the last row, which is CANCEL in the default table. The
            // position is worked out again for each one, so they keep their order: with 14 rows
            // the first goes to index 13, the next to 14. The test for an empty table keeps the
            // unsigned subtraction from wrapping.
            const std::size_t pos = rows.empty() ? 0 : rows.size() - 1;
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(pos),
                        Value(Array::of({Value(), f(1), f(2), f(3), when, trueBlock(), f(1), Value(numberOf(f(5), 0))})));
        }
    }
}

// The bitmap file of a button (and its greyed image: "G" before the dot).
std::string bitmapPath(xbase::Vm& vm, const std::string& name) {
    // Without this an empty name would give the path of the folder alone.
    if (name.empty()) return {};
    std::string folder = kit::ZxSettings(vm).text("cPathBmp", "BITMAPS\\");
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder + name;
}
std::string greyed(const std::string& path) {
    // The last dot counts: "BITMAPS\xNew.bmp" becomes "BITMAPS\xNewG.bmp", and "a.b.bmp" becomes
    // "a.bG.bmp".
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? path + "G" : path.substr(0, dot) + "G" + path.substr(dot);
}

Value buttonMenuEntry(xbase::Vm& vm, const Value& form, const std::string& name) {
    // Entries are matched by their first value without regard to case, and the first match wins.
    // putBar takes NIL to mean a plain button.
    const Value menus = xbase::readData(vm, form, "aBtnMnu");
    if (!menus.isArray()) return Value();
    for (const Value& m : menus.array().items())
        if (m.isArray() && m.array().size() >= 1 && m.array().at(1).isText() &&
            platform::cp1252Upper(m.array().at(1).text()) == platform::cp1252Upper(name))
            return m;
    return Value();
}

kit::Window* peer(xbase::Vm& vm, const Value& v) { return kit::windowFromValue(vm, v); }

// ---- methods -------------------------------------------------------------------------

void formDefBtn(Args& a) {
    // Replaces whatever table the form had, script buttons included; putBar places those again
    // from their own lists. The script gets the table back and can alter it before putBar, which
    // keeps a table that has rows.
    defineButtons(a.vm(), a.self());
    a.ret(member(a.self(), S().aButtons));
}

void formOpcButtons(Args& a) {
    xbase::Vm& vm = a.vm();
    Value tip = a[1];
    // The tooltip passes through GETFROMVAR only where that function is registered; otherwise the
    // text is used as given.
    if (tip.isText() && vm.registry().has("GETFROMVAR")) tip = vm.call("GETFROMVAR", {tip});
    member(a.self(), S().aOpcButtons)
        .array()
        .push(Value(Array::of({a[2], tip, a[3], a[4], Value(numberOf(a[5], 0)), a[6]})));
    a.ret(Value());
}

void formEditButtons(Args& a) {
    // The bitmap is the second argument but is stored first, the same layout as the option
    // buttons, so placeExtraButtons can read both lists by the same positions.
    member(a.self(), S().aEditButtons).array().push(Value(Array::of({a[2], a[1], a[3], a[4], Value(numberOf(a[5], 0))})));
    a.ret(Value());
}

void formSetKey(Args& a) {
    Value action = a[2];
    // An object is replaced by its bAction as it stands at this call; a later change to the
    // object's bAction does not reach the stored pair.
    if (action.isObject()) action = xbase::readData(a.vm(), action, "bAction");
    member(a.self(), S().aSetKey).array().push(Value(Array::of({a[1], action})));
    a.ret(Value());
}

void formSetColorBar(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value bar = member(a.self(), S().oBar);
    if (!bar.isObject()) return a.ret(Value());
    quiet(vm, bar, "SetColor", {a[1], a[2]});
    const Value controls = xbase::readData(vm, bar, "aControls");
    if (controls.isArray())
        for (const Value& c : controls.array().items()) quiet(vm, c, "SetColor", {a[1], a[2]});
    a.ret(Value());
}

Value handCursor(xbase::Vm& vm) { return quiet(vm, vm.call("TCURSOR"), "New", {Value(), Value("HAND")}); }

// SetBotBar(width, height): a bar on the dialog when it has none.
void formSetBotBar(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // A form that already has a bar gets that one back, and the sizes passed are ignored.
    if (member(self, S().oBar).isObject()) return a.ret(member(self, S().oBar));
    const Value dlg = member(self, S().oDlg);
    if (!dlg.isObject()) return a.ret(Value());
    const Value bar = newKit(vm, "TBAR", {dlg, Value(numberOf(a[1], 37)), Value(numberOf(a[2], 45)), Value(true), Value("TOP"),
                                          handCursor(vm)});
    member(self, S().oBar) = bar;
    a.ret(bar);
}

// SETBTNBAR(height, width, bar, left): an outside bar becomes the form's.
void formSetBtnBar(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const Value bar = a[3];
    kit::Window* b = peer(vm, bar);
    // Checked before anything is changed, so a value that is no window leaves the form and the
    // settings as they were.
    if (b == nullptr) return a.ret(Value(false));
    Value cargo = Value::newArray(10);
    cargo.array().at(1) = Value(true);
    xbase::assignMember(vm, bar, "Cargo", cargo);
    const Value grey = kit::ZxSettings(vm).get("nGris");
    if (grey.isNumber()) quiet(vm, bar, "SetColor", {Value(0), grey});
    // With the defaults the controls start at 16 and follow at 76, 136 and so on, one width of 60
    // apart with no gap.
    int x = numberOf(a[4], 15) + 1;
    const int height = numberOf(a[1], 40);
    const int width = numberOf(a[2], 60);
    for (kit::Window* c : b->controls()) {
        xbase::assignMember(vm, c->self(), "Cargo", Value("TXBUTTON"));
        c->move(5, x, width, height);
        x += width;
    }
    kit::ZxSettings(vm).set("aId", Value(Array::make()));
    autoId(vm, *b, 0, "", false);
    if (xbase::readData(vm, self, "oBrw").isNil() && !xbase::readData(vm, self, "aScrollGets").isNil() &&
        xbase::readData(vm, self, "aScrollGets").isArray() && xbase::readData(vm, self, "aScrollGets").array().size() > 0)
        common::runScriptHook(vm, "BRWRESTOREPAR", {self});
    kit::setDefaultWindow(vm, bar);
    member(self, S().oBar) = bar;
    member(self, S().lMdiBar) = Value(true);
    a.ret(Value(true));
}

void formRunBtn(Args& a) {
    a.ret(runButton(a.vm(), a.self(), numberOf(a[1], 0), a.logical(2, true)));
}

void formRunKey(Args& a) { a.ret(Value(runKey(a.vm(), a.self(), numberOf(a[1], 0)))); }

// ---- the message bar ---------------------------------------------------------------------

void formSetMsgItem(Args& a) {
    // The fourth value stays NIL until messageBarOn puts the item's control there, which is also
    // how it tells new entries from finished ones.
    member(a.self(), S().aMsgItem).array().push(Value(Array::of({a[1], a[2], a[3], Value()})));
    member(a.self(), S().lMsgBar) = Value(true);
    a.ret(Value());
}

void formSetMsgItemText(Args& a) {
    const Value& items = member(a.self(), S().aMsgItem);
    const int n = numberOf(a[1], 0);
    if (!items.isArray() || n < 1 || static_cast<std::size_t>(n) > items.array().size()) return a.ret(Value());
    Value& entry = items.array().at(static_cast<std::size_t>(n));
    if (entry.isArray() && entry.array().size() >= 4) {
        // The text is kept in the entry as well as sent to the control, so an item whose control
        // is made later starts with the new text.
        entry.array().at(1) = a[2];
        quiet(a.vm(), entry.array().at(4), "SetText", {a[2]});
    }
    a.ret(Value());
}

Value messageBarOf(xbase::Vm& vm, const Value& form) {
    // The same choice as in messageBarOn, oWnd before oDlg, so that SetMsg speaks to the bar the
    // items were placed on.
    const Value wnd = member(form, S().oWnd).isObject() ? member(form, S().oWnd) : member(form, S().oDlg);
    return wnd.isObject() ? xbase::readData(vm, wnd, "oMsgBar") : Value();
}

void formSetMsg(Args& a) {
    if (member(a.self(), S().lMsgBar).logical()) quiet(a.vm(), messageBarOf(a.vm(), a.self()), "SetMsg", {a[1]});
    a.ret(Value());
}

// ---- module functions ---------------------------------------------------------------------

// ACTIVATEKEY(aKeys, oWnd): controls without a key handler run the bound keys.
void fnActivateKey(Args& a) {
    xbase::Vm& vm = a.vm();
    kit::Window* w = peer(vm, a[2]);
    if (w == nullptr) return a.ret(Value());
    const Value keys = a[1];
    for (kit::Window* c : w->controls()) {
        // A handler already present is kept. This covers the handlers set here too: a second call
        // with another key list does not replace the first list on these controls.
        if (!xbase::readData(vm, c->self(), "bKeyDown").isNil()) continue;
        xbase::assignMember(vm, c->self(), "bKeyDown",
                            Value(xbase::Block::native(
                                [keys](xbase::Vm& vm, std::span<const Value> args) {
                                    return vm.call("RUN_KEY", {args.empty() ? Value() : args[0], keys});
                                },
                                "{|nKey| RUN_KEY(nKey, aKeys)}")));
    }
    a.ret(Value());
}

// RUN_KEY(nKey, aKeys): the block bound to the key runs with it.
void fnRunKey(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value keys = a[2];
    if (!keys.isArray() || !a.isNumber(1)) return a.ret(Value());
    // The first pair whose number matches and whose second value is a block wins, and its result
    // is returned. A matching pair without a block is passed over and the search goes on. With no
    // match the answer is NIL.
    for (const Value& k : keys.array().items()) {
        if (k.isArray() && k.array().size() >= 2 && k.array().at(1).isNumber() &&
            k.array().at(1).num() == a.num(1) && k.array().at(2).isBlock())
            return a.ret(vm.eval(k.array().at(2), {a[1]}));
    }
    a.ret(Value());
}

// BUILDRUN(oForm, nRow, lAction)
void fnBuildRun(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value form = a[1];
    setPublic(vm, "oZxEdit", form);
    const int row = numberOf(a[2], 0);
    const bool action = a.logical(3, true);
    // Form, row number and mode are fixed when the block is built. With lAction false the block
    // gives the result of the row's when text instead of running its action, so it can serve as a
    // condition.
    a.ret(Value(xbase::Block::native(
        [form, row, action](xbase::Vm& vm, std::span<const Value>) { return runButton(vm, form, row, action); },
        "{|| oZxEdit:RunBtn(n, l)}")));
}

// AJUSTBUTTONS(oForm): the body's buttons under its grid.
void fnAjustButtons(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value form = a[1];
    if (!isForm(form)) return a.ret(Value());
    const Value body = member(form, S().oBody);
    if (!body.isObject()) return a.ret(Value());
    const Value types = xbase::readData(vm, body, "aEditType");
    // Create is sent before oBrw is read below, so a grid that comes into being during that call
    // is still found.
    if (!types.isArray() || types.array().size() == 0) quiet(vm, body, "Create");
    const Value grid = xbase::readData(vm, body, "oBrw");
    kit::Window* g = peer(vm, grid);
    if (g == nullptr || g->widget() == nullptr) return a.ret(Value());
    const Value buttons = xbase::readData(vm, body, "aBtns");
    const Value whens = xbase::readData(vm, body, "aBtnsWhen");
    const QRect r = g->widget()->geometry();
    int x = r.left();
    if (buttons.isArray()) {
        std::size_t n = 0;
        for (const Value& b : buttons.array().items()) {
            // Counted before the window test, so a value that is no window still uses up its
            // position and the later buttons keep their own when blocks.
            ++n;
            kit::Window* bw = peer(vm, b);
            if (bw == nullptr) continue;
            const Value when = whens.isArray() && n <= whens.array().size() ? whens.array().at(n) : Value();
            // A missing entry, or one that is not a block, means the button shows.
            const bool on = !when.isBlock() || vm.eval(when, {}).logical();
            if (on) {
                // QRect's bottom is the last row inside the rectangle, so a grid with top 10 and
                // height 100 gives 109 and the buttons go to 115. Each is 35 wide with a gap of 1,
                // and hidden buttons take no room.
                bw->move(r.bottom() + 1 + 5, x, 35, 35);
                bw->show();
                x += 36;
            } else {
                bw->hide();
            }
        }
    }
    g->setFocus();
    a.ret(Value());
}

// SETBOTBAR(oDlg, nHeight, nWidth): a bar at the top of the dialog.
void fnSetBotBar(Args& a) {
    xbase::Vm& vm = a.vm();
    kit::Window* d = peer(vm, a[1]);
    if (d == nullptr) return a.ret(Value());
    const Value grey = kit::ZxSettings(vm).get("nGris", Value(12632256));
    const Value bar = newKit(vm, "TBAR", {a[1], Value(numberOf(a[3], 45)), Value(numberOf(a[2], 37)), Value(true), Value("TOP"),
                                          handCursor(vm), Value(0), grey});
    for (kit::Window* c : d->controls()) {
        // Bars are left out of the recolouring; the new one received its grey when it was made.
        if (kit::isKindOf(*c, "TBAR")) continue;
        quiet(vm, c->self(), "SetColor", {Value(0), grey});
        if (kit::isKindOf(*c, "TGROUP")) vm.call("SAYGRUPO", {c->self()});
    }
    a.ret(bar);
}

}  // namespace

// ---- the bar -----------------------------------------------------------------------------

Value runButton(xbase::Vm& vm, const Value& form, int n, bool action) {
    // Runs the row's action text, or evaluates its when text if action is false. An invalid form,
    // an unknown row and a refused press all give .F., so callers can take the logical value
    // directly.
    if (!isForm(form)) return Value(false);
    // A negative number is raised to 0 before the cast, which would otherwise make it huge; rowOf
    // then answers NIL for 0.
    const Value row = rowOf(form, static_cast<std::size_t>(std::max(0, n)));
    if (!row.isArray()) return Value(false);
    // A press while pending messages are processed does not start.
    std::optional<kit::OperationGuard> guard;
    // Presses take the guard; when checks go ahead without it, so checkButtons can still judge the
    // buttons at such a time. The optional is declared outside this block so that the guard lasts
    // until the function returns and covers the whole evaluation.
    if (action) {
        guard.emplace("RunBtn");
        if (!*guard) return Value(false);
    }
    xbase::CallFrame frame(vm, "ZXEDIT:RUNBTN", true);
    // Belongs to the call frame opened just above, so the text finds this form under oZxEdit even
    // if the public of that name holds another form.
    vm.memvars().declarePrivate(*vm.symbol("OZXEDIT"), form);
    publishForm(vm, form);
    const bool server = vm.registry().has("SETDBSERVER");
    // The form's oDb is set for the evaluation and reset to NIL afterwards; the two calls must
    // stay a pair around it.
    if (server) vm.call("SETDBSERVER", {xbase::readData(vm, form, "oDb")});
    const std::string text = textOf(field(row, action ? kAction : kWhen));
    Value result;
    if (!text.empty()) {
        const Value code = recordForms(vm).compiled(text);
        if (code.isBlock()) result = vm.eval(code, {});
    } else {
        // An empty when text gives true and the button shows. An empty action gives .F., as
        // nothing was run.
        result = Value(!action);
    }
    if (server) vm.call("SETDBSERVER", {Value()});
    return result;
}

bool runKey(xbase::Vm& vm, const Value& form, int key) {
    // The answer is true on each path, so it does not tell the caller whether a button was found
    // or pressed.
    if (!isForm(form)) return true;
    const FormSlots& s = S();
    const bool table = member(form, s.oTable).isObject();
    if (!table) {
        // A form without a table has no operations to cancel, so Escape can close it at once, but
        // only if lEscClose is set. Other keys do nothing.
        if (key == 27 && member(form, s.lEscClose).logical()) closeForm(vm, form);
        return true;
    }
    const int option = numberOf(member(form, s.nOption), 0);
    // A key finds its button in one of two ways: row is set by matching the code while nOption is
    // 0, or name is set and searched afterwards. In a default table without defined views or
    // printing, 77 at nOption 0 matches the OPEN row, number 3, while 121 at nOption 3 gives SAVE,
    // number 12.
    std::string name;
    int row = 0;
    if (key == 76 && option == 0) name = "LIST";
    else if (key == 27 && option == 0) {
        closeForm(vm, form);
        return true;
    } else if (key == 27 && (option == 1 || option == 3 || option == 4)) name = "CANCEL";
    else if (key == 121 && (option == 1 || option == 3)) name = "SAVE";
    else if (key == 112) return true;
    else if (option == 0) {
        // A row without a numeric code reads as -1 and key 0 is excluded, so setting a row's code
        // to 0 is enough to take its key away.
        const Value& buttons = member(form, s.aButtons);
        if (buttons.isArray())
            for (std::size_t n = 1; n <= buttons.array().size(); ++n)
                if (numberOf(field(buttons.array().at(n), kKey), -1) == key && key != 0) {
                    row = static_cast<int>(n);
                    break;
                }
    }
    if (row == 0 && !name.empty()) {
        const Value& buttons = member(form, s.aButtons);
        if (buttons.isArray())
            for (std::size_t n = 1; n <= buttons.array().size(); ++n)
                if (textOf(field(buttons.array().at(n), kName)) == name) {
                    row = static_cast<int>(n);
                    break;
                }
    }
    // A key presses its button only where the button may show, and only
    // while it is not greyed (a right the user lacks, the first or last
    // record).
    if (row > 0) {
        const Value enable = field(rowOf(form, static_cast<std::size_t>(row)), kEnable);
        if (enable.isBlock() && !vm.eval(enable, {}).logical()) return true;
        if (runButton(vm, form, row, false).logical()) runButton(vm, form, row, true);
        return true;
    }
    // A form without a bar (one operation) saves and cancels all the same.
    const Value& buttons = member(form, s.aButtons);
    // Reached when no row matched. The table must be empty as well: a form that has buttons but
    // lacks the named one ignores the key, and so does one with lSalir set.
    if ((!buttons.isArray() || buttons.array().size() == 0) && !member(form, s.lSalir).logical()) {
        if (name == "SAVE") sendIfThere(vm, form, "Save");
        else if (name == "CANCEL") sendIfThere(vm, form, "Cancel", {Value(true)});
    }
    return true;
}

void bindFormKeys(xbase::Vm& vm, const Value& form) {
    if (!isForm(form)) return;
    // Both windows get the handlers, since either may receive the key. The handlers call runKey at
    // the press, so the state of the form at that moment decides what the key does.
    for (int slot : {S().oDlg, S().oWnd}) {
        kit::Window* w = peer(vm, member(form, slot));
        if (w == nullptr || w->destroyed()) continue;
        for (int key : {kit::vk::kF10, kit::vk::kEscape}) {
            const Value bound(xbase::Block::native(
                [form, key](xbase::Vm& vm, std::span<const Value>) { return Value(runKey(vm, form, key)); },
                key == kit::vk::kF10 ? "{|| oZxEdit:RunKey(121)}" : "{|| oZxEdit:RunKey(27)}"));
            kit::setWindowKeyHandler(vm, *w, key, bound);
        }
    }
}

// The user's rights on the form's table decide the include, consult,
// modify, delete and print buttons: a button the user has no right to is
// greyed, and while the right is missing its key does nothing.
void applyTableRights(xbase::Vm& vm, const Value& form) {
    if (!isForm(form)) return;
    const Value& buttons = member(form, S().aButtons);
    const std::string table = upperTrim(textOf(member(form, S().cTable)));
    if (!buttons.isArray() || table.empty()) return;
    struct Right {
        std::string_view row;
        std::string_view predicate;
        int column;
    };
    // The column is what tableRight is asked with; the predicate name just forms the text of the
    // block. For table ABC the OPEN row asks column 4 and its block reads "ISTABMOD('ABC')".
    static constexpr Right rights[] = {{"NEW", "ISTABINC", 2}, {"VIEW", "ISTABCON", 3}, {"OPEN", "ISTABMOD", 4},
                                       {"DELETE", "ISTABELI", 5}, {"PRINT", "ISTABPRN", 6}};
    for (Value& row : buttons.array().items()) {
        // Slots 6 and 8 are written below, so a shorter row has to be passed over.
        if (!row.isArray() || row.array().size() < kFields) continue;
        const std::string name = textOf(field(row, kName));
        for (const Right& r : rights) {
            if (name != r.row) continue;
            const int column = r.column;
            // Replaces the row's earlier enable block. The right is asked for again at each
            // evaluation, so checkButtons greys by the answer of that moment. Each row with a
            // matching name is treated, which includes both VIEW rows.
            row.array().at(kEnable) = Value(xbase::Block::native(
                [table, column](xbase::Vm& vm, std::span<const Value>) {
                    return Value(shell::tableRight(vm, table, column));
                },
                std::string(r.predicate) + "('" + table + "')"));
            // Zeroing the code keeps runKey from matching this row, and it can then go on to a
            // later row with the same key.
            if (!shell::tableRight(vm, table, column)) row.array().at(kKey) = Value(0);
        }
    }
}

void putBar(xbase::Vm& vm, const Value& form) {
    const FormSlots& s = S();
    if (numberOf(member(form, s.nMode), 0) == 0) return;
    // A table the script has filled is used as it is; the default rows come in when there is none
    // or it is empty.
    if (!member(form, s.aButtons).isArray() || member(form, s.aButtons).array().size() == 0) defineButtons(vm, form);
    // The script's option and edit buttons join the table, whoever filled it.
    placeExtraButtons(form);
    setPublic(vm, "oZxEdit", form);
    const Value dlg = member(form, s.oDlg);
    if (!dlg.isObject()) return;
    const Value bar = newKit(vm, "TBAR", {dlg, Value(43), member(form, s.nBarHeight), Value(true), Value("TOP")});
    xbase::assignMember(vm, bar, "bRClicked",
                        Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) { return Value(); }, "{|| NIL}")));
    member(form, s.oBar) = bar;
    // Taken after placeExtraButtons, whose inserts can move the rows in memory. It refers to the
    // form's own table, so the controls stored below are there for checkButtons.
    auto& rows = member(form, s.aButtons).array().items();
    const int bw = numberOf(member(form, s.nBtnWidth), 40);
    const int bh = numberOf(member(form, s.nBtnHeight), 40);
    for (std::size_t n = 1; n <= rows.size(); ++n) {
        Value& row = rows[n - 1];
        if (!row.isArray() || row.array().size() < kFields) continue;
        std::string name = textOf(field(row, kName));
        std::string bitmap = textOf(field(row, kBitmap));
        const Value menuEntry = buttonMenuEntry(vm, form, name);
        Value menu;
        if (menuEntry.isArray()) {
            menu = common::runScriptHook(vm, "TDOCENCBTNMNU", {form, Value(name)}).value;
            // The bitmap is settled in three steps, the last one winning: the row's own, the
            // fourth value of the menu entry, and for BROWSE the form's cBtnList.
            if (menuEntry.array().size() >= 4 && menuEntry.array().at(4).isText())
                bitmap = std::string(menuEntry.array().at(4).text());
        }
        if (name == "BROWSE" && member(form, s.cBtnList).isText()) bitmap = textOf(member(form, s.cBtnList));
        const std::string file = bitmapPath(vm, bitmap);
        // A button with a menu entry is larger: 40 by 40 becomes 70 by 85. checkButtons recognises
        // it by this extra width, so the addition must stay above zero.
        const int w = menuEntry.isArray() ? bw + 30 : bw;
        const int h = menuEntry.isArray() ? bh + 45 : bh;
        // Copied for the click block, which calls the row by its position and reads its action
        // text at the press.
        const int row_n = static_cast<int>(n);
        const Value action(xbase::Block::native(
            [form, row_n](xbase::Vm& vm, std::span<const Value>) { return runButton(vm, form, row_n, true); },
            "{|| oZxEdit:RunBtn(n, .T.)}"));
        const Value button = newKit(vm, "TBTNBMP", {Value(3), Value(3), Value(w), Value(h), Value(), Value(),
                                                    Value(file), Value(greyed(file)), action, bar});
        xbase::assignMember(vm, button, "cToolTip", field(row, kTooltip));
        xbase::sendQuietly(vm, button, "_lCancel", std::vector<Value>{Value(true)});
        if (menu.isObject()) xbase::sendQuietly(vm, button, "_oPopup", std::vector<Value>{menu});
        row.array().at(kControl) = button;
    }
    // Sent before nRecCount is read below, so a count changed by these calls reaches the record
    // label.
    if (xbase::hasMethod(form.object().cls(), "RECCOUNT")) {
        vm.send(form, "RECCOUNT", {Value(true)});
        vm.send(form, "RECCOUNT", {Value(false)});
    }
    const Value grey = kit::ZxSettings(vm).get("nGris");
    if (grey.isNumber()) {
        quiet(vm, bar, "SetColor", {Value(0), grey});
        for (const Value& r : rows) quiet(vm, field(r, kControl), "SetColor", {Value(0), grey});
    }
    const int count = numberOf(member(form, s.nRecCount), 0);
    // The label's width follows the digits of the count: 12345 has five, giving 10 * 5 + 60 = 110.
    // A negative count is treated as 0, so a minus sign adds no width.
    const int digits = static_cast<int>(std::to_string(std::max(0, count)).size());
    const Value font = quiet(vm, vm.call("TFONT"), "New", {Value("Tahoma"), Value(0), Value(-10), Value(false), Value(true)});
    const Value text(common::mi(vm, " Registro ", 613) + "\r\n R:" + std::to_string(numberOf(member(form, s.nRecno), 0)) +
                     "/" + std::to_string(count));
    const Value say = newKit(vm, "TSAY", {Value(2), Value(3),
                                          Value(xbase::Block::native(
                                              [text](xbase::Vm&, std::span<const Value>) { return text; }, "{|| cRec}")),
                                          bar, Value(), font, Value(false), Value(false), Value(false), Value(true),
                                          Value(0), grey, Value(10 * digits + 60), Value(36)});
    // Hidden until checkButtons places it behind the last visible button, which happens while
    // nOption is 0.
    quiet(vm, say, "Hide");
    member(form, s.oSayRecord) = say;
    checkButtons(vm, form);
}

void checkButtons(xbase::Vm& vm, const Value& form) {
    const FormSlots& s = S();
    const Value& buttons = member(form, s.aButtons);
    if (!buttons.isArray()) return;
    auto& rows = buttons.array().items();
    // All buttons are hidden first, so those whose when text no longer holds stay away and the
    // rest can close up from the left.
    for (const Value& r : rows)
        if (kit::Window* b = peer(vm, field(r, kControl))) b->hide();
    int x = 3;
    // The bar's button size; a button carrying a menu keeps its larger one.
    const int width = numberOf(member(form, s.nBtnWidth), 40);
    const int height = numberOf(member(form, s.nBtnHeight), 40);
    for (std::size_t n = 1; n <= rows.size(); ++n) {
        kit::Window* b = peer(vm, field(rows[n - 1], kControl));
        if (b == nullptr) continue;
        // The when text decides whether a button is there at all and whether it takes room. The
        // enable block further down greys it but leaves it in its place.
        if (!runButton(vm, form, static_cast<int>(n), false).logical()) continue;
        // Enabled before the enable block is asked, which undoes the grey of an earlier pass.
        b->setEnabled(true);
        // A button wider than the bar's size keeps its own measures, and the next one starts 1
        // after its right edge. Plain buttons of 40 stand at 3, 44 and 85; after a menu button of
        // 70 at 3 the next stands at 74.
        const bool larger = b->width() > width;
        b->move(3, x, larger ? b->width() : width, larger ? b->height() : height);
        b->show();
        const Value enable = field(rows[n - 1], kEnable);
        if (enable.isBlock() && !vm.eval(enable, {}).logical()) b->setEnabled(false);
        x += b->width() + 1;
    }
    if (numberOf(member(form, s.nOption), 0) == 0) {
        member(form, s.lCancel) = Value(true);
        if (kit::Window* say = peer(vm, member(form, s.oSayRecord))) {
            // The label stands 30 beyond the next free place: after three buttons of 40, x is 126
            // and the label goes to 156.
            say->move(2, 30 + x, say->width(), say->height());
            say->show();
        }
    }
    if (member(form, s.lMdi).logical())
        if (kit::Window* d = peer(vm, member(form, s.oDlg))) d->setFocus();
}

void messageBarOn(xbase::Vm& vm, const Value& form) {
    const FormSlots& s = S();
    if (member(form, s.lVScroll).logical()) return;
    const Value& items = member(form, s.aMsgItem);
    if (!items.isArray() || items.array().size() == 0) return;
    const Value wnd = member(form, s.oWnd).isObject() ? member(form, s.oWnd) : member(form, s.oDlg);
    if (!wnd.isObject()) return;
    // A bar the window already has is used again, so items from several calls end up on one bar.
    Value bar = xbase::readData(vm, wnd, "oMsgBar");
    if (!bar.isObject())
        bar = newKit(vm, "TMSGBAR", {wnd, Value(""), Value(false), Value(false), Value(false), Value(false)});
    for (Value& entry : items.array().items()) {
        // Entries that hold a control are done. A later call therefore adds just the items
        // registered since then.
        if (!entry.isArray() || entry.array().size() < 4 || entry.array().at(4).isObject()) continue;
        auto& e = entry.array();
        const Value text = e.at(1).isText() ? e.at(1) : Value("");
        // Without a numeric width the length of the text is used: "Listo" gives 5, and a text that
        // is missing gives 0.
        const Value width = e.at(2).isNumber() ? e.at(2) : Value(static_cast<long long>(text.text().size()));
        Value action = e.at(3);
        // A text action is compiled through the same cache as the button texts. Whatever is not a
        // block after that is replaced by one that answers true, so the item gets a block in any
        // case.
        if (action.isText()) action = recordForms(vm).compiled(action.text());
        if (!action.isBlock())
            action = Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) { return Value(true); }, "{|| .T.}"));
        e.at(4) = newKit(vm, "TMSGITEM", {bar, text, width, Value(), Value(), Value(), Value(true), action});
    }
}

void addBarMethods(xbase::ClassBuilder& b) {
    b.method("DEFBTN", &formDefBtn)
        .method("OpcButtons", &formOpcButtons)
        .method("EditButtons", &formEditButtons)
        .method("SetKey", &formSetKey)
        .method("SetColorBar", &formSetColorBar)
        .method("SetBotBar", &formSetBotBar)
        .method("SETBTNBAR", &formSetBtnBar)
        .method("CheckBtn", [](Args& a) {
            checkButtons(a.vm(), a.self());
            a.ret(Value());
        })
        .method("RunBtn", &formRunBtn)
        .method("RunKey", &formRunKey)
        .method("SETMSGBAR_ON", [](Args& a) {
            messageBarOn(a.vm(), a.self());
            a.ret(Value());
        })
        .method("SetMsgItem", &formSetMsgItem)
        .method("SetMsgItemText", &formSetMsgItemText)
        .method("SetMsg", &formSetMsg);
}

void registerBarFunctions(xbase::Registry& reg) {
    reg.add("PUTBAR", [](Args& a) {
        // As plain functions these take the form from the script's first argument, so it is tested
        // here; a value that is no form is ignored and the answer is NIL.
        if (isForm(a[1])) putBar(a.vm(), a[1]);
        a.ret(Value());
    });
    reg.add("SETMSGBAR_ON", [](Args& a) {
        if (isForm(a[1])) messageBarOn(a.vm(), a[1]);
        a.ret(Value());
    });
    reg.add("ACTIVATEKEY", &fnActivateKey);
    reg.add("RUN_KEY", &fnRunKey);
    reg.add("BUILDRUN", &fnBuildRun);
    reg.add("AJUSTBUTTONS", &fnAjustButtons);
    // Not the same routine as the form's SetBotBar method: this one takes a dialog, expects height
    // before width, recolours the dialog's controls and does not store the bar in a form.
    reg.add("SETBOTBAR", &fnSetBotBar);
}

}  // namespace zx::forms
