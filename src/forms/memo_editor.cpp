// The memo editor (ZXMEMOEDIT) and its bar (SETBAR): the long text of a
// record edited in a window of its own, over the owner's memo binding
// (aMemo: element 2 the title, 7 the memo number, 8 the text). F2 or the
// save button hands the text back to the binding (the record's save
// writes it to the memo table); the exit button leaves it as it was.
// And COLOR_OPTIONS, the colour of a coded value's option.
#include <memory>
#include <string>

#include "db/data_dictionary.h"
#include "forms/record_form.h"
#include "kit/set_key.h"
#include "kit/virtual_key.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "table/one_row_support.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::forms {

using namespace platform::literals;
using xbase::Args;
using xbase::Value;

namespace {

const FormSlots& S() { return formSlots(); }

Value block(std::function<Value(xbase::Vm&, std::span<const Value>)> f, std::string text) {
    return Value(xbase::Block::native(std::move(f), std::move(text)));
}

// The table name comes from the cZxMemo setting, trimmed and upper-cased; a blank setting falls
// back to ZXMEMO.
std::string memoTable(xbase::Vm& vm) {
    std::string t = trimmed(kit::ZxSettings(vm).text("cZxMemo"));
    return t.empty() ? std::string("ZXMEMO") : platform::cp1252Upper(t);
}

// The memo's text in the memo table: by number and owner id, else by
// number alone.
std::string storedText(xbase::Vm& vm, const Value& number) {
    // A number of zero, or none at all, means the record has no stored memo yet, so no query is
    // sent.
    if (!number.isNumber() || number.num() == 0) return {};
    const std::string table = memoTable(vm);
    const table::SqlBuilder b = table::sqlBuilder(vm);
    const Value connection = table::tableConnection(vm, table);
    const std::string owner = trimmed(kit::ZxSettings(vm).text("cIdMemo"));
    const std::string base = "SELECT MEM_MEMO FROM " + table + " WHERE MEM_NUMERO" + b.where("=", number);
    // The narrower query runs first. The second one, by number alone, is reached when the first
    // opens no cursor or finds no row; a row that is found ends the search even when its text is
    // empty.
    for (const std::string& sql : {base + " AND MEM_ID" + b.where("=", Value(owner)), base}) {
        const Value c = table::openCursor(vm, sql, true, connection);
        if (!c.isObject()) continue;
        std::string text;
        // The text is read while the cursor is open, and the cursor is ended before either
        // outcome, so both the return and the next attempt leave none behind.
        bool found = numberOf(vm.send(c, "RecCount"), 0) > 0;
        if (found) text = textOf(vm.send(c, "FieldGet", {Value(1)}));
        table::endCursor(vm, c);
        if (found) return text;
    }
    return {};
}

// Elements count from 1. When aMemo is no array or is shorter than n, the answer is a shared
// static, reset to NIL on each such call so that nothing written through an earlier reference
// shows up later.
Value& memoCell(const Value& owner, std::size_t n, xbase::Vm& vm) {
    static Value none;
    const Value memo = xbase::readData(vm, owner, "aMemo");
    if (!memo.isArray() || memo.array().size() < n) return none = Value();
    return memo.array().at(n);
}

// Answers the editor's window only while it can still be used: the value is a form, its lSalir is
// not set and the window is not destroyed. Anything else gives null, and ZXMEMOEDIT then builds a
// new editor.
kit::Window* liveWindow(xbase::Vm& vm, const Value& editor) {
    if (!isForm(editor) || member(editor, S().lSalir).logical()) return nullptr;
    kit::Window* d = kit::windowFromValue(vm, member(editor, S().oDlg));
    return d != nullptr && !d->destroyed() ? d : nullptr;
}

// The editor's save: the text into the binding, the editor closed, the
// after block run, the focus back where it was.
Value acceptMemo(xbase::Vm& vm, const Value& editor) {
    // The editor carries its context in four values set by fnZxMemoEdit: uValue1 the owner,
    // uValue2 the text being edited, uValue3 the control to focus afterwards, uValue4 the after
    // block.
    const Value owner = xbase::readData(vm, editor, "uValue1");
    const Value text = xbase::readData(vm, editor, "uValue2");
    Value memo = xbase::readData(vm, owner, "aMemo");
    // The array belongs to the owner's binding, so setting element 8 is what hands the text over.
    // The size test keeps a shorter binding from being written past its end; the editor closes in
    // that case too.
    if (memo.isArray() && memo.array().size() >= 8) memo.array().at(8) = Value(trimmed(textOf(text)));
    // Closing comes after the text is stored and before the after block, so the block finds the
    // binding already updated and the editor gone.
    closeForm(vm, editor);
    const Value after = xbase::readData(vm, editor, "uValue4");
    if (after.isBlock()) vm.eval(after, {owner, editor});
    // The focus is restored last, after the block has run. The block or the close may have
    // destroyed the control, hence the test before it is used.
    if (kit::Window* focus = kit::windowFromValue(vm, xbase::readData(vm, editor, "uValue3"));
        focus != nullptr && !focus->destroyed())
        focus->setFocus();
    return Value(true);
}

// SETBAR(editor, owner, focus control, after block): the save and exit
// buttons (40 x 40) and the memo's label.
Value setBar(xbase::Vm& vm, const Value& editor, const Value& owner) {
    const Value dlg = member(editor, S().oDlg);
    if (!dlg.isObject()) return Value();
    std::string folder = kit::ZxSettings(vm).text("cPathBitmaps", "BITMAPS\\");
    // A folder without a closing separator gets one, so IMG gives IMG\XSAVE.BMP. An empty folder
    // stays empty and leaves the bare file name.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    const Value bar = newKit(vm, "TBAR", {dlg, Value(40), Value(40), Value(true), Value("TOP")});
    member(editor, S().oBar) = bar;
    // Positions are row, then column. This button covers columns 3 to 42, the exit button starts
    // at 44 and ends at 83, and the label at 92 clears both; changing one width means moving what
    // follows it.
    const Value save = newKit(vm, "TBTNBMP",
                              {Value(3), Value(3), Value(40), Value(40), Value(), Value(), Value(folder + "XSAVE.BMP"),
                               Value(), block([editor](xbase::Vm& vm, std::span<const Value>) { return acceptMemo(vm, editor); },
                                              "{|| oMemo:Accept()}"),
                               bar});
    xbase::assignMember(vm, save, "cToolTip", Value("F2: Aceptar y Regresar"));
    const Value leave = newKit(vm, "TBTNBMP",
                               {Value(3), Value(44), Value(40), Value(40), Value(), Value(), Value(folder + "XSALIR.BMP"),
                                Value(), block([editor](xbase::Vm& vm, std::span<const Value>) {
                                    // Closes without going through acceptMemo: element 8 of the
                                    // binding keeps its old text, and neither the after block nor
                                    // the focus step runs.
                                    return Value(closeForm(vm, editor));
                                }, "{|| oMemo:Close()}"),
                                bar});
    xbase::assignMember(vm, leave, "cToolTip", Value("Salir y Cerrar"));
    const std::string id = trimmed(kit::ZxSettings(vm).text("cIdMemo"));
    const Value number = memoCell(owner, 7, vm);
    std::string label = id.empty() ? std::string() : " [ID:" + id + "] ";
    // With id A and number 12 the label reads " [ID:A] Reg:12"; with no id and number zero or NIL
    // it is just "Nuevo".
    label += number.isNumber() && number.num() != 0 ? "Reg:" + std::to_string(static_cast<long long>(number.num()))
                                                     : std::string("Nuevo");
    // The label is worked out once and the block answers that fixed text, so a number given to the
    // memo later does not appear until the bar is built again.
    const Value shown(label);
    newKit(vm, "TSAY", {Value(12), Value(92), block([shown](xbase::Vm&, std::span<const Value>) { return shown; }, "{|| cMemo}"),
                        bar, Value(), Value(), Value(false), Value(false), Value(false), Value(true), Value(), Value(),
                        Value(200), Value(20)});
    return bar;
}

// ZXMEMOEDIT(owner, open editor, focus control, after block, read-only)
void fnZxMemoEdit(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value owner = a[1];
    // An editor that is still up is only brought forward and answered again; the owner, focus
    // control and block passed with this call are not looked at, and the text being typed stays.
    if (kit::Window* open = liveWindow(vm, a[2])) {
        open->show();
        open->setFocus();
        return a.ret(a[2]);
    }
    if (!owner.isObject() || !xbase::readData(vm, owner, "aMemo").isArray()) return a.ret(Value());
    // The binding's text has priority, so an edit accepted but not yet saved is shown again. The
    // memo table is read only when that text is blank.
    std::string text = textOf(memoCell(owner, 8, vm));
    if (trimmed(text).empty()) text = storedText(vm, memoCell(owner, 7, vm));
    const Value titleValue = memoCell(owner, 2, vm);
    const std::string title = titleValue.isText() ? std::string(titleValue.text()) : std::string("Descripción Amplia"_w);
    // A dialog of its own, whatever shape the program's forms take.
    // The program's forms keep their shape once this one is up.
    const FormShapeKeeper keepShape(recordForms(vm));
    const Value editor =
        vm.send(vm.call("ZXEDIT"), "New", {Value(title), Value("ZXMEMO.edt"), Value("oZxMemo"), Value(true), Value(true)});
    if (!isForm(editor) || !member(editor, S().oDlg).isObject()) return a.ret(Value());
    // These values are set before the control is built, because its block reads uValue2 and
    // acceptMemo relies on all four.
    xbase::assignMember(vm, editor, "uValue1", owner);
    xbase::assignMember(vm, editor, "uValue2", Value(text));
    xbase::assignMember(vm, editor, "uValue3", a[3]);
    xbase::assignMember(vm, editor, "uValue4", a[4]);
    const Value dlg = member(editor, S().oDlg);
    // The saved size holds top, left, width and height, in the order move takes them. With fewer
    // than four elements the window keeps its own place, and its actual size is read back for the
    // control below.
    const Value size = kit::ZxSettings(vm).get("aWndSizeMemo");
    int width = 500, height = 300;
    if (size.isArray() && size.array().size() >= 4) {
        width = numberOf(size.array().at(3), width);
        height = numberOf(size.array().at(4), height);
        if (kit::Window* d = kit::windowFromValue(vm, dlg))
            d->move(numberOf(size.array().at(1), 0), numberOf(size.array().at(2), 0), width, height);
    } else if (kit::Window* d = kit::windowFromValue(vm, dlg)) {
        width = d->width();
        height = d->height();
    }
    // The control starts at row 50, below the 40-pixel bar, and is sized from the window: 500 x
    // 300 gives 485 x 240. The lower limits of 100 and 60 keep it usable in a very small window.
    const Value memo = newKit(
        vm, "TMULTIGET",
        {Value(50), Value(5),
         block([editor](xbase::Vm& vm, std::span<const Value> args) {
             // One block both reads and writes: without an argument, or with NIL, it only answers
             // the text. An empty text is not NIL, so clearing the whole memo is stored as well.
             if (!args.empty() && !args[0].isNil()) xbase::assignMember(vm, editor, "uValue2", args[0]);
             return xbase::readData(vm, editor, "uValue2");
         }, "{|u| IIF(u == NIL, oMemo:uValue2, oMemo:uValue2 := u)}"),
         dlg, Value(std::max(100, width - 15)), Value(std::max(60, height - 60)), Value(), Value(false), Value(), Value(),
         Value(), Value(true), Value(), Value(), Value(), Value(), Value(), Value(a.logical(5, false))});
    xbase::assignMember(vm, editor, "oMemo", memo);
    member(editor, S().oFocus) = memo;
    setBar(vm, editor, owner);
    // The steps after this count on the window still being up when activateForm returns; the
    // window is looked up again from its value each time, as activation may have ended it.
    activateForm(vm, editor, Value(), Value());
    // F2 anywhere in the editor accepts.
    if (kit::Window* d = kit::windowFromValue(vm, dlg))
        kit::setWindowKeyHandler(vm, *d, kit::vk::kF2,
                                 block([editor](xbase::Vm& vm, std::span<const Value>) { return acceptMemo(vm, editor); },
                                       "{|| oMemo:Accept()}"));
    if (kit::Window* m = kit::windowFromValue(vm, memo)) m->setFocus();
    // The caller can keep this form and pass it as the second argument next time, which brings the
    // same editor forward instead of opening another.
    a.ret(editor);
}

// COLOR_OPTIONS(table, field, value): the option text of the value in
// oZx:cSay (as SAYOPTIONS shows it, one blank first) and its colour.
void fnColorOptions(Args& a) {
    xbase::Vm& vm = a.vm();
    kit::ZxSettings zx(vm);
    const std::string table = a.isText(1) ? upperTrim(a.text(1)) : std::string();
    const std::string field = a.isText(2) ? upperTrim(a.text(2)) : std::string();
    Value colour(0);
    std::string said;
    if (!a[3].isText()) {
        // A value that is not text is shown as text.
        std::string shown;
        if (a[3].isNumber()) {
            // Whole numbers lose their decimals, so 3 gives "3"; others keep the six decimals of
            // to_string, so 2.5 gives "2.500000". A value that is neither number nor logical
            // leaves only the blank.
            const double n = a[3].num();
            shown = n == static_cast<double>(static_cast<long long>(n)) ? std::to_string(static_cast<long long>(n))
                                                                         : std::to_string(n);
        } else if (a[3].isLogical()) {
            shown = a[3].logical() ? ".T." : ".F.";
        }
        said = " " + shown;
    } else {
        const std::string value = trimmed(a.text(3));
        // Set before the search, so a value that matches no option is shown as it is, with colour
        // 0.
        said = " " + value;
        std::vector<Value> colours;
        const auto titles = db::DataDictionary::of(vm).options(table, field, false, false, &colours);
        for (std::size_t n = 0; n < titles.size(); ++n) {
            const std::string title = trimmed(titles[n]);
            // The first option whose text begins with the value wins, ignoring case: "a" finds "A
            // Activo". An empty value would match every option, so it is ruled out, as are options
            // shorter than the value.
            if (value.empty() || title.size() < value.size()) continue;
            if (platform::cp1252Upper(title.substr(0, value.size())) != platform::cp1252Upper(value)) continue;
            said = " " + title;
            // Colours are paired with titles by position; an option without a numeric colour keeps
            // 0.
            if (n < colours.size() && colours[n].isNumber()) colour = colours[n];
            break;
        }
    }
    // Callers get the colour as the result, but the text only through cSay, so it must be read
    // before another call replaces it.
    zx.set("cSay", Value(said));
    zx.set("nClrOptions", colour);
    a.ret(colour);
}

}  // namespace

void registerMemoEditor(xbase::Registry& reg) {
    reg.add("ZXMEMOEDIT", &fnZxMemoEdit);
    reg.add("SETBAR", [](Args& a) { a.ret(isForm(a[1]) ? setBar(a.vm(), a[1], a[2]) : Value()); });
    reg.add("COLOR_OPTIONS", &fnColorOptions);
}

}  // namespace zx::forms
