/*
 * Gives the class TZXLBX its button bar, button running, deletion and value lookup, and gives
 * scripts functions that open a list or check a row. SetBar compiles the definition into parallel
 * arrays sharing one row number; the buttons hold blocks that return to RunAction with that
 * number, to test a condition or run an action. Delete uses the same rows to start the NEW button
 * once the list is empty. ZXLBX creates the window, then sends SetBar and Activate in that order.
 * SEEKTABLE opens lists through ZXLBX and hands over to GetValue, which rebinds the double click
 * to return a value.
 */
#include "grid/list_actions.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "common/macro_eval.h"
#include "common/macro_variables.h"
#include "common/messages_boxes.h"
#include "common/standard_files.h"
#include "grid/list_statement.h"
#include "grid/list_window.h"
#include "kit/menu_building.h"
#include "kit/prompter.h"
#include "kit/window.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "table/link_integrity.h"
#include "table/one_row_support.h"
#include "table/sql_functions.h"
#include "table/statement_runner.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "table/transaction_functions.h"
#include "table/transaction_scope.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::grid {

using namespace platform::literals;
using xbase::Args;
using xbase::Value;

// The body lives on inside the block, possibly long after the function that made it has returned,
// so callers capture values and not references to locals.
Value nativeBlock(xbase::Block::NativeBody body) { return Value(xbase::Block::native(std::move(body))); }

namespace {

constexpr std::string_view kCrLf = "\r\n";

// May be null when the member oCursor holds no cursor; the callers test for that before they touch
// a row.
table::CursorHandle* cursorOf(const Value& self) { return table::cursorHandleOf(listMember(self, "oCursor")); }

// The names of a comma list, upper case.
std::vector<std::string> splitList(std::string_view list) {
    std::vector<std::string> out = splitNames(list);
    for (std::string& name : out) name = upperText(name);
    return out;
}


// A value as the key text shows it.
std::string keyText(xbase::Vm& vm, const Value& v) {
    // Text skips TRANSFORM and is only trimmed. Any other value is formatted with an empty
    // picture, and a result that is not text gives an empty key.
    if (v.isText()) return std::string(trimmed(v.text()));
    const Value t = vm.call("TRANSFORM", {v, Value("")});
    return t.isText() ? std::string(trimmed(t.text())) : std::string();
}

// ---- the bar's rows -----------------------------------------------------------------------------

// A button's action or condition as a block. A text that does not compile
// (a value of a definition line ends at the next ":=", so an assignment
// written with ":=" arrives cut short) is reported with its key, never
// left to do nothing in silence.
Value compiledText(xbase::Vm& vm, const std::string& key, const std::string& text) {
    Value message;
    // The text becomes the body of a block without parameters: ".T." is compiled as "{|| .T. }".
    // The compiler's complaint, if there is one, arrives in `message`.
    Value block = common::bloqueCod(vm, Value("{|| " + text + " }"), &message);
    if (!block.isBlock())
        common::showMensajeErr(vm, key + ": " + text + std::string(kCrLf) +
                                       (message.isText() ? std::string(message.text()) : std::string()));
    // After a failure this is still returned and stored. evalRow checks for a block, so such a
    // button yields nil when it is used and does not stop the bar from being built.
    return block;
}

// The bar's rows from the definition: {bitmap, action, when, tool tip,
// message, option, type, button, caption}; the action and when blocks
// beside them.
void buildButtonRows(xbase::Vm& vm, const Value& self) {
    const ListDefinition* d = listDefinitionOf(self);
    // The three arrays are filled in step: the same index is the same button in each of them.
    // Without a definition they stay empty but are still stored, so later code finds arrays.
    Value btns = Value::newArray(0), run = Value::newArray(0), when = Value::newArray(0);
    if (d != nullptr) {
        // Rights are checked unless lTablaAcc is explicitly false; a member that is not logical
        // counts as true.
        const bool rights = listMember(self, "lTablaAcc").isLogical() ? listMember(self, "lTablaAcc").logical() : true;
        const std::string table = listMemberText(self, "cTable");
        for (int n = 1; n <= 30; ++n) {
            const std::string key = "BTN" + twoDigits(n);
            const std::string bmp(trimmed(d->text(key + "_BMP")));
            // A slot without a bitmap takes no row, so row numbers close up: with slots 1, 3 and 4
            // defined, slot 3 becomes button 2. RunAction counts rows, not slots.
            if (bmp.empty()) continue;
            const std::string type = upperText(trimmed(d->text(key + "_TYPE")));
            std::string action(trimmed(d->text(key + "_ACTION")));
            // An action may be spread over several lines in the definition. The breaks are taken
            // out with nothing put in their place, so words on either side of one are joined.
            for (std::size_t p; (p = action.find(kCrLf)) != std::string::npos;) action.erase(p, 2);
            if (action.empty()) action = ".T.";
            std::string cond(trimmed(d->text(key + "_WHEN")));
            if (cond.empty()) cond = ".T.";
            // The table name is pasted between quotes into code text, hence the isSqlName test.
            // For type VIEW on table CLIENTES the condition .T. becomes (.T.) .AND.
            // ISTABCON("CLIENTES") .AND. ISTABPRN("CLIENTES"). The parentheses keep an .OR. in the
            // defined condition from bypassing the rights.
            if (const std::string right = rightOfButtonType(type); rights && !right.empty() && isSqlName(table)) {
                std::string check;
                for (const std::string& r : splitList(right)) check += " .AND. " + r + "(\"" + table + "\")";
                cond = "(" + cond + ")" + check;
            }
            std::string tip(trimmed(d->text(key + "_TOOLTIP"))), msg(trimmed(d->text(key + "_MESSAGE")));
            // Tip and message stand in for each other, so giving one of them in the definition is
            // enough.
            if (tip.empty()) tip = msg;
            if (msg.empty()) msg = tip;
            std::string caption(trimmed(d->text(key + "_TEXT")));
            if (caption.empty()) {
                const std::string ubmp = upperText(bmp);
                // Matched as a part of the upper-case bitmap name, so a folder in front does not
                // matter. The first entry that fits wins, because the loop assigns only while the
                // caption is empty.
                const std::pair<const char*, const char*> names[] = {
                    {"XPRINT.BMP", "Imprimir"}, {"XTOP.BMP", "Primero"}, {"XSIG.BMP", "Avance"},
                    {"XANT.BMP", "Anterior"}, {"PREVIEW.BMP", "PreView"}};
                for (const auto& [file, text] : names)
                    if (caption.empty() && ubmp.find(file) != std::string::npos) caption = text;
                // Otherwise the first word of the tip: "Nuevo registro" gives "Nuevo". A tip
                // without a space is taken whole, since find then returns npos.
                if (caption.empty()) caption = tip.substr(0, tip.find(' '));
            }
            double option = 0;
            try {
                // A missing or unreadable number throws and leaves the option at 0. A fraction is
                // cut off further down, so "2.7" becomes 2.
                option = std::stod(std::string(trimmed(d->text(key + "_OPTION"))));
            } catch (...) {
            }
            Value row = Value::newArray(0);
            // The eighth place stays nil here. buildBar puts the button object there, and
            // disableButtons looks for it in that place.
            for (Value v : {Value(bmp), Value(action), Value(cond), Value(tip), Value(msg),
                            Value::integer(static_cast<std::int64_t>(option)), Value(type), Value(), Value(caption)})
                row.array().push(v);
            btns.array().push(row);
            // Each entry is a pair of block and source text. evalRow uses the first; the text
            // stays beside it for whoever needs to read what was compiled.
            Value r = Value::newArray(0);
            r.array().push(compiledText(vm, key + "_ACTION", action));
            r.array().push(Value(action));
            run.array().push(r);
            Value w = Value::newArray(0);
            w.array().push(compiledText(vm, key + "_WHEN", cond));
            w.array().push(Value(cond));
            when.array().push(w);
        }
    }
    listMember(self, "aBtns") = btns;
    listMember(self, "aBtnRun") = run;
    listMember(self, "aBtnWhen") = when;
}

// The block GENBLQACTION makes: the list window becomes the current one
// and runs (or tests) its button.
Value actionBlock(const Value& lbx, const Value& button, const Value& option, const Value& run) {
    // One maker serves both uses: with `run` false the block answers the button's condition, with
    // true it performs the action. The list travels inside the block, so the button needs no other
    // link to it.
    return nativeBlock([lbx, button, option, run](xbase::Vm& v, std::span<const Value>) {
        kit::ZxSettings(v).set("oLbx", lbx);
        return v.send(lbx, "RunAction", {button, option, run});
    });
}

// The disabled look of a bitmap: "G.BMP" in place of ".BMP", when that file exists.
std::string greyBitmap(const std::string& path) {
    // The extension is looked for in an upper-case copy but cut in the original, so the name keeps
    // its own case: "BITMAPS\new.bmp" gives "BITMAPS\newG.bmp". An empty result means there is no
    // disabled picture.
    const std::string upper = upperText(path);
    const std::size_t at = upper.rfind(".BMP");
    if (at == std::string::npos) return {};
    const std::string grey = path.substr(0, at) + "G" + path.substr(at);
    return std::filesystem::exists(platform::resolvePath(grey)) ? grey : std::string();
}

// Places count from 1. A short row or a value that is no array gives nil, which lets the callers
// test the type without checking the size first.
Value cell(const Value& row, std::size_t n) {
    return row.isArray() && row.array().size() >= n ? row.array().at(n) : Value();
}

// The saved finds as a pop-up menu: each entry hands its text, as a value,
// to LBXRUNFIND.
Value findsMenu(xbase::Vm& vm, const Value& finds) {
    // With nothing saved there is no menu at all, and the FIND button is then created with nil in
    // its menu argument.
    if (!finds.isArray() || finds.array().size() == 0) return Value();
    const Value menu = kit::newMenu(vm, true);
    for (const Value& f : finds.array().items()) {
        if (!f.isText()) continue;
        kit::MenuItemFields item;
        item.prompt = std::string(f.text());
        // The block keeps its own copy of the text, because it runs when the entry is chosen, long
        // after this loop and its view of the array are gone.
        const std::string text(f.text());
        item.action = nativeBlock([text](xbase::Vm& v, std::span<const Value>) {
            runSavedFind(v, text);
            return Value();
        });
        kit::appendMenuItem(vm, menu, item);
    }
    return menu;
}

// The visible bar on the list window: one button per defined row.
Value buildBar(xbase::Vm& vm, const Value& self, const Value& wnd) {
    kit::ZxSettings s(vm);
    const ListDefinition* d = listDefinitionOf(self);
    const auto number = [&](std::string_view key, int otherwise) { return definitionNumber(d, key, otherwise); };
    const bool captions = s.logical("lBtnText", false);
    int height = number("BTNHEIGHT", 40), width = number("BTNWITH", 40);
    // Sizes from the settings override those of the definition only while captions are shown, and
    // each one only if it is a number.
    if (captions) {
        if (const Value h = s.get("nBtnHeight"); h.isNumber()) height = static_cast<int>(h.int64());
        if (const Value w = s.get("nBtnWidth"); w.isNumber()) width = static_cast<int>(w.int64());
    }
    const Value nil;
    const Value grey = s.get("nGris");
    const Value cursor = vm.send(vm.call("TCURSOR"), "New", {nil, Value("HAND")});
    const Value bar = vm.send(vm.call("TBAR"), "New", {wnd, Value::integer(width), Value::integer(height), Value(true),
                                                       Value("TOP"), cursor, nil, grey});
    const bool mdi = kit::Window::of(wnd) != nullptr && kit::isKindOf(*kit::Window::of(wnd), "TMDICHILD");
    const Value menu = findsMenu(vm, listMember(self, "aFinds"));
    // Taken by reference because every button made below is written back into its row.
    Value& rows = listMember(self, "aBtns");
    const bool keepOff = s.logical("lBtnOff", false);
    int right = 0;
    for (std::size_t n = 1; rows.isArray() && n <= rows.array().size(); ++n) {
        Value& row = rows.array().at(n);
        const std::string bitmap = barBitmap(vm, cell(row, 1).isText() ? cell(row, 1).text() : "");
        const std::string off = greyBitmap(bitmap);
        const std::string type = cell(row, 7).isText() ? upperText(trimmed(cell(row, 7).text())) : std::string();
        const Value option = cell(row, 6);
        // The number is the row's place in aBtns, counted even when an earlier button was left off
        // the bar, so it still addresses the right entry in aBtnRun and aBtnWhen.
        const Value button = Value::integer(static_cast<std::int64_t>(n));
        // A button of type OTHER without a disabled picture is left out when its condition is
        // false, unless lBtnOff asks to keep such buttons. The test goes through RunAction, so the
        // rule for empty lists applies as well. A row left out keeps nil in place 8.
        if (off.empty() && !keepOff && type == "OTHER") {
            const Value now = vm.send(self, "RunAction", {button, option, Value(false)});
            if (now.isLogical() && !now.logical()) continue;
        }
        const std::string tip = cell(row, 4).isText() ? std::string(cell(row, 4).text()) : std::string();
        const std::string message = cell(row, 5).isText() ? std::string(cell(row, 5).text()) : tip;
        const Value caption = captions ? cell(row, 9) : nil;
        // NewBar takes its arguments by position, with nil holding the unused ones. The first
        // block runs the action and the second is the when-condition; the finds menu goes to
        // buttons of type FIND alone.
        const Value btn = vm.send(
            vm.call("TBTNBMP"), "NewBar",
            {nil, nil, Value(bitmap), off.empty() ? nil : Value(off), Value(message),
             actionBlock(self, button, option, Value(true)), Value(false), bar, Value(false),
             actionBlock(self, button, option, Value(false)), Value(tip), Value(false), nil, nil, nil, caption, nil, nil,
             nil, Value(true), type == "FIND" ? menu : nil});
        if (mdi && grey.isNumber()) xbase::sendQuietly(vm, btn, "SetColor", std::vector<Value>{Value::integer(0), grey});
        row.array().at(8) = btn;
        // Keeps the rightmost edge reached so far; the filter check box is placed after it.
        if (const Value edge = vm.send(btn, "nRight"); edge.isNumber()) right = std::max(right, static_cast<int>(edge.int64()));
    }
    // The check box appears only on an MDI child window whose definition sets FILTER_LOG. The
    // member gets a logical value first, because the set-get block hands it to the control as it
    // is.
    if (mdi && d != nullptr && d->isSet("FILTER_LOG")) {
        if (!listMember(self, "lFilterLog").isLogical()) listMember(self, "lFilterLog") = Value(false);
        // Called with a logical value the block stores it, and in either case it returns the
        // current state, so the control and the list share one value.
        const Value setGet = nativeBlock([self](xbase::Vm&, std::span<const Value> args) {
            if (!args.empty() && args[0].isLogical()) listMember(self, "lFilterLog") = args[0];
            return listMember(self, "lFilterLog");
        });
        const Value change = nativeBlock([self](xbase::Vm& v, std::span<const Value>) {
            common::runScriptHook(v, "LBXFILTERLOGRUN", {self});
            return Value();
        });
        const Value font = vm.send(vm.call("TFONT"), "New", {Value("Tahoma"), Value::integer(0), Value::integer(-10),
                                                             Value(false), Value(true)});
        // The box is 20 high and centred in the bar: a bar of 40 puts it at (40 - 20) / 2 = 10. It
        // starts 10 to the right of the last button, so an edge at 200 gives 210.
        const Value check = vm.send(vm.call("TCHECKBOX"), "New",
                                    {Value::integer((height - 20) / 2), Value::integer(right + 10), Value(d->text("FILTER_TEXT")),
                                     setGet, bar, Value::integer(100), Value::integer(20), nil, change, font, nil, nil, grey,
                                     Value(false), Value(true)});
        listMember(self, "oFilterLog") = check;
    }
    return bar;
}

// SetBar(window, @bar, grid): the bar's rows, the saved finds and the bar
// on the window.
void lbxSetBar(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // Rows and finds come before buildBar, which reads both: it walks aBtns, tests conditions
    // through aBtnWhen and makes the menu from aFinds.
    buildButtonRows(vm, self);
    const common::HookResult finds = common::runScriptHook(vm, "LBXRESTFIND", {self, Value("FIND")});
    listMember(self, "aFinds") = finds.value.isArray() ? finds.value : Value::newArray(0);
    kit::ZxSettings(vm).set("oCursor", listMember(self, "oCursor"));
    common::publico(vm, "oCursor", listMember(self, "oCursor"));
    const Value wnd = a[1].isObject() ? a[1] : listMember(self, "oWnd");
    // Without a window no bar is made and the second argument keeps its value, but the rows are
    // ready and RunAction can still be used by number.
    if (wnd.isObject() && kit::Window::of(wnd) != nullptr) {
        const Value bar = buildBar(vm, self, wnd);
        listMember(self, "oBar") = bar;
        a.setRef(2, bar);
    }
    a.ret(listMember(self, "oBar"));
}

// ---- running a button -----------------------------------------------------------------------------

Value evalRow(xbase::Vm& vm, const Value& rows, std::int64_t n) {
    // Gives nil for a number outside the rows and for an entry whose text did not compile.
    // RunAction reads a nil condition as true, while a nil action simply does nothing.
    if (!rows.isArray() || n < 1 || static_cast<std::size_t>(n) > rows.array().size()) return Value();
    const Value& row = rows.array().at(static_cast<std::size_t>(n));
    if (!row.isArray() || row.array().size() < 1 || !row.array().at(1).isBlock()) return Value();
    return vm.eval(row.array().at(1), {});
}

// The private variables a button's action sees, released when it ends.
class ActionScope {
public:
    // The mark is taken before the four variables are declared, so popping back to it removes them
    // together with any private added later during the action.
    ActionScope(xbase::Vm& vm, const Value& self, const Value& option) : vm_(vm), mark_(vm.memvars().privateMark()) {
        for (const auto& [name, v] : {std::pair<const char*, Value>{"OBRW", listMember(self, "oBrw")},
                                      {"OCURSOR", listMember(self, "oCursor")},
                                      {"OWND", listMember(self, "oWnd")},
                                      {"NOPTION", option}})
            vm.memvars().declarePrivate(*vm.symbol(name), v);
    }
    ~ActionScope() { vm_.memvars().popPrivates(mark_); }
    // A copy would pop the same mark a second time when it was destroyed.
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;

private:
    xbase::Vm& vm_;
    // The level of the private variables on entry, to which the destructor returns.
    std::uint32_t mark_;
};

// RunAction(button number, option, lRun)
void lbxRunAction(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    if (!a.isNumber(1)) return a.ret(Value());
    const std::int64_t n = a[1].int64();
    // Without a logical third argument the call only tests the condition; the action needs an
    // explicit true.
    const bool run = a.isLogical(3) && a[3].logical();
    kit::ZxSettings s(vm);
    // The list is made known through the public oZxLbx and the settings before any block runs,
    // since scripts reach it by those names. oZxLbx is emptied at the end, while oLbx stays set.
    common::publico(vm, "oZxLbx", self);
    s.set("oLbx", self);
    s.set("nNumLbx", listMember(self, "nNumLbx"));
    // Puts the list's own connection in force for the script code below. The matching call with
    // nil after the scope takes it back, so the two calls belong together.
    if (vm.registry().has("SETDBSERVER")) vm.call("SETDBSERVER", {listMember(self, "oDb")});
    Value result;
    {
        ActionScope scope(vm, self, a[2]);
        if (!run) {
            // A list without rows offers only its last button (its NEW
            // action runs by itself); the others wait for a row.
            const table::CursorHandle* h = cursorOf(self);
            const Value& btns = listMember(self, "aBtns");
            // With five buttons on an empty list, 1 to 4 answer false without their conditions
            // being looked at, and 5 is tested normally. lStartRun set to true lifts the rule, as
            // does a missing cursor.
            const bool emptyList = !(listMember(self, "lStartRun").isLogical() && listMember(self, "lStartRun").logical()) && h != nullptr &&
                                   h->cursor.empty() && btns.isArray() &&
                                   n < static_cast<std::int64_t>(btns.array().size());
            const Value w = emptyList ? Value(false) : evalRow(vm, listMember(self, "aBtnWhen"), n);
            // Only a logical result counts. A condition that gives something else, or that did not
            // compile, leaves the button enabled.
            result = w.isLogical() ? w : Value(true);
        } else {
            // Button 2 is recorded by its position, whatever its type. This comes before the
            // action, which may move the cursor or close the list, so the key is still that of the
            // row chosen.
            if (n == 2) {
                std::string key;
                const auto fields = splitList(listMemberText(self, "cPrimary"));
                if (table::CursorHandle* h = cursorOf(self); h != nullptr && h->cursor.onRow() && !fields.empty()) {
                    if (fields.size() == 1) key = keyText(vm, h->cursor.value(fields.front()));
                    else
                        for (const std::string& f : fields) key += keyText(vm, h->cursor.value(f));
                }
                vm.call("AUDITAR", {Value("DCON"), listMember(self, "cTable"), Value(key)});
            }
            result = evalRow(vm, listMember(self, "aBtnRun"), n);
            // An action that returns an object whose class name contains ZXEDIT passes it the
            // list's number, linking that object to the list it was opened from.
            if (result.isObject() && upperText(result.object().cls().name()).find("ZXEDIT") != std::string::npos)
                xbase::assignMember(vm, result, "nNumLbx", listMember(self, "nNumLbx"));
        }
    }
    if (vm.registry().has("SETDBSERVER")) vm.call("SETDBSERVER", {Value()});
    common::publico(vm, "oZxLbx", Value());
    s.set("nLbxRun", Value::integer(0));
    a.ret(result);
}

// ---- deletion ---------------------------------------------------------------------------------------

void disableButtons(xbase::Vm& vm, const Value& self) {
    const Value& btns = listMember(self, "aBtns");
    if (!btns.isArray()) return;
    for (std::size_t n = 1; n < btns.array().size(); ++n) {  // all but the last defined
        const Value& row = btns.array().at(n);
        // Buttons left off the bar hold nil in place 8 and are passed over, as are objects that do
        // not know the message.
        if (row.isArray() && row.array().size() >= 8 && row.array().at(8).isObject() &&
            xbase::hasMessage(row.array().at(8), "Disable"))
            vm.send(row.array().at(8), "Disable");
    }
    listMember(self, "lButtonsOff") = Value(true);
}

// Returns the number of the first row with type NEW, ready for RunAction. Rows count from 1, so 0
// can mean that there is none.
std::int64_t newButton(const Value& self) {
    const Value& btns = listMember(self, "aBtns");
    for (std::size_t n = 1; btns.isArray() && n <= btns.array().size(); ++n) {
        const Value& row = btns.array().at(n);
        if (row.isArray() && row.array().size() >= 7 && row.array().at(7).isText() &&
            upperText(trimmed(row.array().at(7).text())) == "NEW")
            return static_cast<std::int64_t>(n);
    }
    return 0;
}

// Deletes the rows under the condition, and first the dependent rows the
// links allow, in one transaction. Refused (nothing deleted) when a table
// linked without the delete cascade still refers to the rows: those tables
// in `blocking`. False with the server's text, or with the dependent
// tables that refuse, in `refused`.
bool deleteRows(xbase::Vm& vm, const Value& connection, const std::string& table, const std::string& condition,
                bool checkLinks, std::string& error, bool& refused, std::vector<std::string>& blocking) {
    // Table and condition enter the statement as they are given; the caller has to check the name
    // and build the comparisons beforehand.
    const std::string sql = "DELETE FROM " + table + " WHERE " + condition;
    // Opened before the links are examined, so that the dependent rows and the row itself are
    // deleted in the same transaction. Each failure below reports to the scope before returning.
    table::TransactionScope scope(table::transactionTargetOf(vm, connection));
    if (!scope.active()) {
        error = scope.error();
        return false;
    }
    if (checkLinks && table::hasLinks(vm, table)) {
        // The links look at every row under the condition, not at its limit.
        const std::size_t limit = condition.rfind(" LIMIT ");
        // "ID = 5 LIMIT 1" is cut to "ID = 5". Without a limit rfind returns npos and substr keeps
        // the whole condition.
        const std::string rows = " WHERE " + condition.substr(0, limit);
        std::string unread;
        blocking = table::blockingDependents(vm, table, rows, unread);
        if (!blocking.empty() || !unread.empty()) {
            // Two outcomes stop here: tables that still refer to the rows, which is a refusal, and
            // links that could not be read, which is an error. The flag tells the caller which
            // message to show.
            refused = !blocking.empty();
            error = unread;
            scope.fail(refused ? "rehusado" : unread);
            return false;
        }
        std::string cascade;
        if (!table::deleteJoin(vm, table, true, rows, cascade) || !cascade.empty()) {
            // Text in `cascade` counts as a refusal even though `blocking` is empty; the caller
            // then shows that text in place of the table names.
            refused = !cascade.empty();
            error = cascade;
            scope.fail(cascade);
            return false;
        }
    }
    const table::StatementResult r = table::runStatement(vm, connection, sql, "Delete");
    if (!r) {
        error = r.error;
        scope.fail(r.error);
        return false;
    }
    // Success is reported only after the commit, which can itself fail and then supplies the error
    // text.
    if (!scope.commit()) {
        error = scope.error();
        return false;
    }
    return true;
}

// Delete(message, lAsk, option, key value, key fields, lDirect, post program)
void lbxDelete(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    table::CursorHandle* h = cursorOf(self);
    const std::string table = upperText(trimmed(listMemberText(self, "cTable")));
    if (h == nullptr || !isSqlName(table)) return a.ret(Value(false));
    // The question is asked unless the second argument is explicitly false.
    const bool ask = !a.isLogical(2) || a[2].logical();
    // The key fields come from the fifth argument, else from cPrimary, else from the first column
    // of the cursor.
    std::string keyList = a.isText(5) && !trimmed(a.text(5)).empty() ? std::string(a.text(5)) : listMemberText(self, "cPrimary");
    if (trimmed(keyList).empty() && h->cursor.rows().fieldCount() > 0) keyList = h->cursor.rows().fields()[0].name;
    const std::vector<std::string> fields = splitList(keyList);
    const table::SqlBuilder sql = table::sqlBuilder(vm);
    std::string key, condition;
    // Without a key value the current row supplies one, and every key field must then be a column
    // of the cursor. Missing names are gathered first, so the message lists them all at once.
    if (a[4].isNil()) {
        std::string missing;
        for (const std::string& f : fields)
            if (h->cursor.rows().fieldIndex(f) < 0 || !isSqlName(f)) missing += (missing.empty() ? "" : ",") + f;
        if (!missing.empty() || fields.empty()) {
            common::showMensajeErr(vm, "Requiere campos " + missing);
            return a.ret(Value(false));
        }
        for (const std::string& f : fields) {
            const Value v = h->cursor.value(f);
            // Values A1 and 2 of two fields give the key "A1,2" for messages and audit, and two
            // comparisons joined by AND for the statement. A blank first value leaves no leading
            // comma.
            key += (key.empty() ? "" : ",") + keyText(vm, v);
            condition += (condition.empty() ? "" : " AND ") + f + sql.where("=", v);
        }
    } else {
        // A value that is passed in can stand for one field only, so a compound key is refused
        // here.
        if (fields.size() != 1 || !isSqlName(fields.front())) {
            common::showMensajeErr(vm, "Requiere campos " + keyList);
            return a.ret(Value(false));
        }
        key = keyText(vm, a[4]);
        condition = fields.front() + sql.where("=", a[4]);
    }
    const std::string message = a.isText(1) ? std::string(a.text(1)) : "Clave " + key;
    if (ask && !kit::prompter().yesNo(message + std::string(kCrLf) + "De " + listMemberText(self, "cTitle"), " Borrar Registro "))
        return a.ret(Value(false));
    // Remembered before the cursor moves to the top; a failed deletion returns to this row, and a
    // successful one uses it to choose the row to show next.
    const std::int64_t former = h->cursor.recno();
    h->cursor.goTop();
    // The list's scope is added to the key, so a row outside what the list covers is not matched
    // even if its key fits.
    if (const std::string scope(trimmed(listMemberText(self, "cScope"))); !scope.empty())
        condition = condition.empty() ? scope : condition + " AND " + scope;
    kit::ZxSettings s(vm);
    const Value connection = table::connectionArg(vm, listMember(self, "oDb"), table);
    // A limit on DELETE is MySQL syntax, so it is added for that server alone. It holds the
    // deletion to one row when the key is not unique.
    const bool mysql = upperText(trimmed(s.text("cTypeBD", ""))) == "MYSQL";
    const std::string limited = condition + (mysql ? " LIMIT 1" : "");
    // The same text that deleteRows builds from its arguments, kept here for the error message and
    // the saved file. A change to one has to be made in the other.
    const std::string statement = "DELETE FROM " + table + " WHERE " + limited;
    if (s.logical("lTracerSql", false))
        kit::prompter().info("SELECT * FROM " + table + " WHERE " + condition + " LIMIT 1", "Delete");
    std::string error;
    bool refused = false;
    std::vector<std::string> blocking;
    // lDeleteRef set to true skips the links altogether: dependents are neither looked for nor
    // deleted.
    const bool checkLinks = !listMember(self, "lDeleteRef").logical();
    if (!deleteRows(vm, connection, table, limited, checkLinks, error, refused, blocking)) {
        if (refused) {
            Value dependents = Value::newArray(0);
            for (const std::string& d : blocking) dependents.array().push(Value(d));
            // With no blocking table named, the text from the cascade is the single entry, so the
            // hook still receives a reason.
            if (blocking.empty()) dependents.array().push(Value(error));
            common::runScriptHook(vm, "DELETEMSG", {Value(key), Value(), Value(table), dependents});
        } else {
            kit::prompter().alert("No es posible Eliminar Registro " + statement + std::string(kCrLf) + error,
                                  " Borrar Registro ");
        }
        h->cursor.goTo(former);
        return a.ret(Value(false));
    }
    // Written after the commit, so the file holds a deletion that took place. Its name carries the
    // table: CLIENTES gives TEMP\CLIENTES_DELETE.SQL.
    common::zxWrite(platform::pathToText(platform::resolvePath("TEMP\\" + table + "_DELETE.SQL")), statement);
    vm.call("AUDITAR", {Value("DELI"), Value(table), Value(key)});
    if (table == "ZXTABLAS" && vm.registry().has("LOADTABLAS")) vm.call("LOADTABLAS");

    // The cursor handle taken at the start is used again below, so rereading has to keep that
    // handle in place and not put another in its stead.
    rereadList(vm, self);
    const std::int64_t count = h->cursor.recCount();
    if (count == 0) {
        h->cursor.goTo(0);
        // On an emptied list the buttons except the last are disabled and the NEW action starts by
        // itself. It is sent with `run` true, so the condition and the rule for empty lists are
        // not consulted.
        showListRow(self);
        disableButtons(vm, self);
        if (const std::int64_t n = newButton(self); n > 0)
            vm.send(self, "RunAction", {Value::integer(n), Value(), Value(true)});
    } else {
        // Keeps the place in the list: after deleting row 5 of 5 the count is 4 and row 4 is
        // shown; after row 2 of 5 it stays at 2. The lower bound of 1 covers a former position of
        // 0.
        h->cursor.goTo(std::min(std::max<std::int64_t>(former, 1), count));
        showListRow(self);
    }
    // Both hooks see the list already reread and positioned. The general one comes first, then the
    // program named in the seventh argument.
    common::runScriptHook(vm, "LBXPOSTDELETE", {self});
    if (a.isText(7) && !trimmed(a.text(7)).empty()) common::runScriptHook(vm, std::string(trimmed(a.text(7))), {self});
    a.ret(Value(true));
}

// ---- lookup ---------------------------------------------------------------------------------------

bool classHas(const Value& v, std::string_view part) {
    // A substring test on the upper-case class name: "GET" also accepts BMPGET. The part must
    // therefore be given in upper case.
    return v.isObject() && upperText(v.object().cls().name()).find(part) != std::string::npos;
}

// GETVALUE(field, cursor, prefix)
Value valueFromRow(xbase::Vm& vm, const std::string& field, const Value& cursor, const Value& prefix) {
    table::CursorHandle* h = table::cursorHandleOf(cursor);
    Value v;
    // A column of the cursor is read directly. Another field is looked up in the cursor's table
    // with a query that identifies the row by the columns it does have.
    if (h != nullptr && h->cursor.rows().fieldIndex(field) >= 0) {
        v = h->cursor.value(field);
    } else if (h != nullptr && isSqlName(field)) {
        const table::SqlBuilder sql = table::sqlBuilder(vm);
        std::string cond;
        const auto& rows = h->cursor.rows();
        for (std::size_t f = 0; f < rows.fieldCount(); ++f) {
            const Value c = h->cursor.value(f);
            // Nil columns are left out, because in SQL a comparison with NULL by "=" is never true
            // and would keep the row from being found.
            if (c.isNil() || !isSqlName(rows.fields()[f].name)) continue;
            cond += (cond.empty() ? "" : " AND ") + rows.fields()[f].name + sql.where("=", c);
        }
        const Value tbl = vm.send(cursor, "cTable");
        // Without a usable column or a valid table name there is no query and the result stays
        // nil.
        if (!cond.empty() && tbl.isText() && isSqlName(trimmed(tbl.text())))
            v = table::firstValueOf(vm, "SELECT " + field + " FROM " + std::string(trimmed(tbl.text())) + " WHERE " + cond,
                                    vm.send(cursor, "oOdbc"));
    }
    if (prefix.isText() && v.isText()) v = Value(std::string(prefix.text()) + std::string(v.text()));
    return v;
}

// GetValue(field, calling control or value, post block, suffix, value)
void lbxGetValue(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    kit::ZxSettings s(vm);
    table::CursorHandle* h = cursorOf(self);
    if (h == nullptr) return a.ret(Value(false));
    // An empty block stands in for a missing one, so the export action can evaluate it without a
    // test.
    const Value post = a[3].isBlock() ? a[3] : nativeBlock([](xbase::Vm&, std::span<const Value>) { return Value(); });
    Value caller = a[2];
    // The caller falls back to the control remembered in oGet, and the first one given is
    // remembered in turn for later calls.
    if (caller.isNil()) caller = listMember(self, "oGet");
    if (listMember(self, "oGet").isNil()) listMember(self, "oGet") = caller;
    if (a.isText(4) && classHas(caller, "GET")) {
        const Value text = vm.send(caller, "GetText");
        // The suffix follows the trimmed text: "AB  " with "*" becomes "AB*".
        vm.send(caller, "SetText", {Value(std::string(trimmed(text.isText() ? text.text() : "")) + std::string(a.text(4)))});
    }
    std::string field = a.isText(1) && !trimmed(a.text(1)).empty() ? std::string(a.text(1)) : listMemberText(self, "cOrder");
    if (const auto list = splitList(field); !list.empty()) field = list.front();
    else field.clear();
    // Only the first name of the list counts. A field the cursor lacks ends the call before the
    // double click action is changed.
    if (field.empty() || h->cursor.rows().fieldIndex(field) < 0) {
        kit::prompter().alert("Campo: " + field + std::string(" No está en la Lista"_w));
        return a.ret(Value(false));
    }
    Value value;
    // Grid columns are matched by class and take the value from the fifth argument, other controls
    // are asked for their content, and a plain value is used as it is. An object without VarGet
    // gives nil, so no search follows.
    if (classHas(caller, "TDOCGRIDCOL") || classHas(caller, "TXBRWCOLUMN")) value = a[5];
    else if (caller.isObject() && xbase::hasMessage(caller, "VarGet")) value = vm.send(caller, "VarGet");
    else if (!caller.isObject()) value = caller;
    const std::int64_t former = h->cursor.recno();
    bool found = false;
    const bool empty = value.isNil() || (value.isText() && trimmed(value.text()).empty());
    // The search is skipped when the list's statement contains WHERE anywhere in its text, and
    // also when the field has no column, as DbSeek is given a column number.
    if (!empty && upperText(listMemberText(self, "cSql")).find("WHERE") == std::string::npos) {
        const std::int64_t col = listColumnOf(self, field);
        if (col > 0) found = vm.send(self, "DbSeek", {Value::integer(col), value}).logical();
    }
    // The export action: the chosen value goes to the caller.
    listMember(self, "lExport") = Value(true);
    const std::string exportField = field;
    // The block runs after this method has returned, so it holds copies of all it needs.
    listMember(self, "bLDblClick") = nativeBlock([self, caller, post, exportField](xbase::Vm& v, std::span<const Value>) {
        const Value chosen = valueFromRow(v, exportField, listMember(self, "oCursor"), Value());
        const bool escaped = listMember(self, "nKey").isNumber() && listMember(self, "nKey").int64() == 27;
        // The chosen value, the key state and the row's values are read while the list is still
        // open; End comes after them and before the caller is touched.
        const Value rowSql = v.send(self, "GetRowSql");
        v.send(self, "End");
        kit::ZxSettings z(v);
        if (classHas(caller, "TDOCGRIDCOL")) {
            z.set("aRowSql", rowSql);
            // Key code 27 is Escape. For this kind of column it keeps the value from being
            // written, although the row's values have already gone to the settings.
            if (!escaped && xbase::hasMessage(caller, "VarPut")) v.send(caller, "VarPut", {chosen});
        } else if (classHas(caller, "TXBRWCOLUMN")) {
            xbase::assignMember(v, caller, "lBtnGet", Value(false));
            const Value brw = v.send(caller, "oBrw");
            if (brw.isObject() && xbase::hasMessage(brw, "SetValue")) v.send(brw, "SetValue", {chosen});
            // The value reaches the browse first, so the post block and then bOnPostEdit see it in
            // place. The 13 passed on is the code of Enter, as if the cell had been edited by
            // hand.
            v.eval(post, {chosen, caller});
            const Value postEdit = v.send(caller, "bOnPostEdit");
            if (postEdit.isBlock()) v.eval(postEdit, {caller, chosen, Value::integer(13)});
        } else if (caller.isObject()) {
            // The order matters: the control is filled, redrawn and given the focus before the
            // post block runs, and the Enter key comes last, so that it acts on the finished
            // value.
            if (xbase::hasMessage(caller, "VarPut")) v.send(caller, "VarPut", {chosen});
            if (xbase::hasMessage(caller, "Refresh")) v.send(caller, "Refresh");
            if (xbase::hasMessage(caller, "SetFocus")) v.send(caller, "SetFocus");
            v.eval(post, {chosen, caller});
            if (xbase::hasMessage(caller, "KeyDown")) v.send(caller, "KeyDown", {Value::integer(13)});
        } else {
            v.eval(post, {chosen});
            // With no control to fill, the value goes to the post block and then to the block in
            // the settings, if there is one.
            const Value run = z.get("bLbxRun");
            if (run.isBlock()) v.eval(run, {chosen});
        }
        return chosen;
    });
    // An unsuccessful search may have moved the cursor, so it goes back to its former row before
    // the row is shown.
    if (found) s.set("nRecord", Value::integer(h->cursor.recno()));
    else h->cursor.goTo(former);
    showListRow(self);
    a.ret(Value(found));
}

}  // namespace

// A bar bitmap: names given with the folder are kept; while the settings
// ask for the list of files used, each path is added to it.
namespace {

std::string traceBitmap(xbase::Vm& vm, std::string path) {
    if (const Value trace = kit::ZxSettings(vm).get("cFileToScr"); trace.isText() && !trimmed(trace.text()).empty()) {
        const std::filesystem::path list = platform::resolvePath("temp\\filebmp.txt");
        // Opened and closed for each path, in append mode. If the file cannot be opened the write
        // does nothing, and the path is returned as usual.
        std::ofstream(list, std::ios::binary | std::ios::app) << path << kCrLf;
    }
    return path;
}

}  // namespace

std::string barBitmap(xbase::Vm& vm, std::string_view name) {
    if (upperText(trimmed(name)).rfind("BITMAPS\\", 0) == 0) return traceBitmap(vm, std::string(trimmed(name)));
    std::string folder = kit::ZxSettings(vm).text("cPathBmp", "BITMAPS\\");
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return traceBitmap(vm, folder + std::string(trimmed(name)));
}

int definitionNumber(const ListDefinition* d, std::string_view key, int otherwise) {
    if (d == nullptr) return otherwise;
    try {
        const std::string t(trimmed(d->text(key)));
        // "40.9" gives 40. Empty text and text without a leading number give the fallback, as does
        // a missing definition.
        return t.empty() ? otherwise : static_cast<int>(std::stod(t));
    } catch (...) {
        return otherwise;
    }
}

// A comma separates rights that must all hold, since buildButtonRows joins them with .AND.. Types
// not listed, such as FIND and OTHER, return empty text and get no check.
std::string rightOfButtonType(std::string_view type) {
    const std::string t = upperText(trimmed(type));
    if (t == "NEW") return "ISTABINC";
    if (t == "VIEW") return "ISTABCON,ISTABPRN";
    if (t == "OPEN") return "ISTABMOD";
    if (t == "DELETE") return "ISTABELI";
    if (t == "PRINT") return "ISTABPRN";
    if (t == "QUERY") return "ISTABQRY";
    if (t == "MENU") return "ISTABMNU";
    return {};
}

void runSavedFind(xbase::Vm& vm, std::string_view text) {
    // A saved text keeps its single quotes escaped with a backslash; the value is the plain text.
    std::string value(text);
    // Each step removes the backslash, which leaves p on the quote, and ++p moves past it: D\'OR
    // becomes D'OR. A backslash not followed by a quote stays.
    for (std::size_t p = 0; (p = value.find("\\'", p)) != std::string::npos; ++p) value.erase(p, 1);
    common::runScriptHook(vm, "LBXRUNFIND", {Value(value)});
}

namespace {

Value hookResult(xbase::Vm& vm, std::string_view name, std::initializer_list<Value> args) {
    return common::runScriptHook(vm, name, std::vector<Value>(args)).value;
}

// ZXLBX(file, title, where, lPage, find field, find value, parameters,
// lDialog, connection, calling control, parent, init block)
void fnZxLbx(Args& a) {
    xbase::Vm& vm = a.vm();
    kit::ZxSettings s(vm);
    const bool page = a.isLogical(4) && a[4].logical();
    bool dialog = a.isLogical(8) ? a[8].logical() : s.logical("lSetDialog", false);
    // The setting is read and then cleared, so it applies to this opening only; an explicit eighth
    // argument overrides it.
    s.set("lSetDialog", Value(false));
    s.set("lLbxRun", Value(true));
    Value control = a[10];
    if (control.isNil()) {
        const Value focused = s.get("oControl");
        // When no control is passed, the one recorded in oControl is used, provided its class name
        // contains BMPGET.
        if (classHas(focused, "BMPGET")) control = focused;
    }
    Value connection = a[9];
    // A connection set beforehand is taken over and then cleared, so that it does not carry over
    // to the next list. One passed as an argument leaves that setting alone.
    if (connection.isNil() && vm.registry().has("GETDBSERVER")) {
        connection = vm.call("GETDBSERVER");
        if (vm.registry().has("SETDBSERVER")) vm.call("SETDBSERVER", {Value()});
    }
    std::string file = a.isText(1) ? std::string(trimmed(a.text(1))) : std::string();
    // "clientes" becomes "clientes.lbx". A dot anywhere in the text, even in a folder name, stops
    // the addition.
    if (!file.empty() && file.find('.') == std::string::npos) file += ".lbx";
    // Emptied before the window exists, so that values from an earlier choice are not mistaken for
    // this one's.
    s.set("aRowSql", Value::newArray(0));
    Value findValue = a[6];
    if (findValue.isNil() && control.isObject() && xbase::hasMessage(control, "GetText")) findValue = vm.send(control, "GetText");
    const Value lbx = vm.send(vm.call("TZXLBX"), "New",
                              {Value(file), a[2], a[3], Value(page), a[5], findValue, a[7], Value(dialog), connection,
                               control, a[11], a[12]});
    s.set("oLbx", lbx);
    // A list whose statement failed is ended at once but still returned; callers tell the two
    // cases apart by lSqlOk, as seekTable does.
    if (!listMember(lbx, "lSqlOk").logical()) {
        vm.send(lbx, "End");
        return a.ret(lbx);
    }
    // The bar is put on the window before it is activated, and the start hook runs after
    // activation.
    vm.send(lbx, "SetBar", {listMember(lbx, "oWnd"), listMember(lbx, "oBar"), listMember(lbx, "oBrw")});
    vm.send(lbx, "Activate");
    common::runScriptHook(vm, "LBXINIRUN", {lbx});
    a.ret(lbx);
}

// SEEKTABLE / LBXTABLE (table, field, value, list definition, get, always
// list, variable name, condition): whether the row exists; when it does not
// (or always) the list window offers the value to the get.
void seekTable(Args& a, bool always) {
    xbase::Vm& vm = a.vm();
    kit::ZxSettings s(vm);
    if (always) s.set("lLbxTable", Value(true));
    const std::string table = a.isText(1) ? upperText(trimmed(a.text(1))) : std::string();
    const std::string field = a.isText(2) ? upperText(trimmed(a.text(2))) : std::string();
    // Both names become part of the statement text, so anything that is not a plain SQL name ends
    // the call with a message.
    if (!isSqlName(table) || !isSqlName(field)) {
        common::showMensajeErr(vm, std::string("Tabla o campo no válido: "_w) + table + "." + field);
        return a.ret(Value(false));
    }
    const bool list = always || (a.isLogical(6) && a[6].logical());
    Value value = a[3];
    if (value.isNil() && a[5].isObject() && xbase::hasMessage(a[5], "VarGet")) value = vm.send(a[5], "VarGet");
    std::string where = field + table::sqlBuilder(vm).where("=", value);
    if (a.isText(8) && !trimmed(a.text(8)).empty()) where += " AND " + std::string(trimmed(a.text(8)));
    // One row is enough to answer whether the value exists, whatever the number of matches.
    const Value cursor = table::openQuiet(vm, "SELECT " + field + " FROM " + table + " WHERE " + where + " LIMIT 1",
                                          table::connectionArg(vm, Value(), table));
    const table::CursorHandle* h = table::cursorHandleOf(cursor);
    // Read before the cursor is ended. A query that could not be opened counts as a row that does
    // not exist.
    const bool exists = h != nullptr && h->cursor.recCount() > 0;
    if (cursor.isObject()) vm.send(cursor, "End");
    if ((!exists || list) && a.isText(4) && !trimmed(a.text(4)).empty()) {
        const Value lbx = vm.call("ZXLBX", {a[4], Value(), a.isText(8) ? a[8] : Value(), Value(), Value(), Value(),
                                            Value(), Value(), Value(), a[5]});
        // GetValue searches the list for the value and arranges for the choice to go back to the
        // get. Without a get the plain value is passed, which GetValue treats as a caller without
        // a control.
        if (listMember(lbx, "lSqlOk").logical()) vm.send(lbx, "GetValue", {Value(field), a[5].isObject() ? a[5] : value});
    }
    // The form that always opens the list answers false even for an existing row.
    a.ret(Value(exists && !always));
}

}  // namespace

// This and the next function open the file's local helpers to other code of the namespace.
void disableListButtons(xbase::Vm& vm, const Value& lbx) { disableButtons(vm, lbx); }

std::int64_t listNewButton(const Value& lbx) { return newButton(lbx); }

void registerListActions(xbase::Registry& reg) {
    xbase::Class* cls = reg.findClass("TZXLBX");
    // Without the class nothing is registered, not even the plain functions further down, so the
    // class has to be registered first.
    if (cls == nullptr) return;
    cls->addMethod("SetBar", &lbxSetBar);
    cls->addMethod("RunAction", &lbxRunAction);
    cls->addMethod("Delete", &lbxDelete);
    cls->addMethod("GetValue", &lbxGetValue);
    cls->addMethod("GetRowSql", [](Args& a) {
        Value row = Value::newArray(0);
        // One value per column in cursor order; off a row the array stays empty.
        if (table::CursorHandle* h = cursorOf(a.self()); h != nullptr && h->cursor.onRow())
            for (std::size_t f = 0; f < h->cursor.rows().fieldCount(); ++f) row.array().push(h->cursor.value(f));
        a.ret(row);
    });
    cls->addMethod("ChkData", [](Args& a) {
        table::CursorHandle* h = cursorOf(a.self());
        // An empty list or a missing cursor ends the window, yet the answer is true in both cases.
        if (h == nullptr || h->cursor.empty()) a.vm().send(a.self(), "End");
        a.ret(Value(true));
    });
    cls->addMethod("Replace", [](Args& a) { a.ret(hookResult(a.vm(), "LBXREPLACE", {a.self(), a[1], a[2], a[3]})); });
    cls->addMethod("Query", [](Args& a) { a.ret(hookResult(a.vm(), "BRWMAKERRUN", {listMember(a.self(), "cTable")})); });
    cls->addMethod("SetFilter", [](Args& a) { a.ret(hookResult(a.vm(), "LBXSETFILTER", {a.self()})); });
    cls->addMethod("Preview", [](Args& a) { a.ret(hookResult(a.vm(), "BRWPREVIEW", {listMember(a.self(), "oBrw"), Value()})); });
    cls->addMethod("Inspect", [](Args& a) { a.ret(hookResult(a.vm(), "INSPECT", {a.self()})); });
    cls->addMethod("IsFunction", [](Args& a) {
        common::ScriptBinding* engine = common::scriptBinding(a.vm());
        const Value program = listMember(a.self(), "oScript");
        // False unless there is a script engine, a loaded program and a text argument; the name is
        // looked up in upper case.
        a.ret(Value(engine != nullptr && !program.isNil() && a.isText(1) &&
                    engine->hasFunction(program, upperText(trimmed(a.text(1))))));
    });

    reg.add("ZXLBX", &fnZxLbx);
    reg.replace("SEEKTABLE", [](Args& a) { seekTable(a, false); });
    reg.replace("LBXTABLE", [](Args& a) { seekTable(a, true); });
    reg.add("GETVALUE", [](Args& a) {
        a.ret(valueFromRow(a.vm(), a.isText(1) ? upperText(trimmed(a.text(1))) : std::string(), a[2], a[3]));
    });
    // Hands scripts the same kind of block the bar's own buttons carry.
    reg.add("GENBLQACTION", [](Args& a) { a.ret(actionBlock(a[1], a[2], a[3], a[4])); });
    // ZXBAR_REFRESH(bar, font): every button of the bar takes the font and
    // checks its when-condition again.
    reg.add("ZXBAR_REFRESH", [](Args& a) {
        xbase::Vm& vm = a.vm();
        kit::Window* bar = kit::Window::of(a[1]);
        if (bar == nullptr) return a.ret(Value());
        for (kit::Window* c : bar->controls()) {
            if (a.isObject(2)) xbase::sendQuietly(vm, c->self(), "SetFont", std::vector<Value>{a[2]});
            const Value when = vm.send(c->self(), "bWhen");
            if (!when.isBlock()) continue;
            const Value on = vm.eval(when, {});
            // Only a logical false disables the button; any other result enables it, in line with
            // how RunAction reads a condition.
            xbase::sendQuietly(vm, c->self(), on.isLogical() && !on.logical() ? "Disable" : "Enable", {});
        }
        a.ret(a[1]);
    });
    reg.add("FONTBNTBAR", [](Args& a) {
        a.ret(a.vm().send(a.vm().call("TFONT"), "New", {Value("Tahoma"), Value::integer(0), Value::integer(-9), Value(),
                                                          Value(true)}));
    });
}

}  // namespace zx::grid
