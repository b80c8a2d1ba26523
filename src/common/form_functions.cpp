// The small functions forms, grids and scripts call around windows and
// controls: the focus, owner lookups, control values, combo boxes,
// zero-filled codes, the clipboard, and the hooks to the product's scripts
// (AUDITAR, RUNCHM, ZXAPTGETLOCAL). The window kit's own script calls
// (RUNKEY, MAILTO) are served here through the program's hook runner.
//
// The calendar pickers and the webcam capture stand on controls the
// program does not have yet: they say so once and answer NIL.
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "common/common_functions.h"
#include "common/hooks_runner.h"
#include "common/value_list.h"
#include "kit/control.h"
#include "kit/control_messages.h"
#include "kit/event_guard.h"
#include "kit/key_state.h"
#include "kit/kit_slots.h"
#include "kit/prompter.h"
#include "kit/script_hooks.h"
#include "kit/virtual_key.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/text_helpers.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::common {

using xbase::Args;
using xbase::Value;
using namespace platform::literals;
namespace win = kit::slot::win;
namespace vk = kit::vk;

namespace {

// Upper-cased so that comparisons don't depend on how the class was written. A value that is no
// object gives "", so callers can compare without testing first.
std::string classNameOf(const Value& v) {
    const Value& o = v.deref();
    return o.isObject() ? platform::asciiUpper(o.object().cls().name()) : std::string();
}

Value member(xbase::Vm& vm, const Value& object, std::string_view name) { return kit::readMember(vm, object, name); }

// Derived classes count too, unlike a comparison of classNameOf with a fixed name. A class that is
// not registered gives false.
bool isKind(xbase::Vm& vm, const Value& v, std::string_view className) {
    const Value& o = v.deref();
    const xbase::Class* c = vm.registry().findClass(className);
    return o.isObject() && c != nullptr && o.object().cls().isKindOf(c);
}

// ---- focus -------------------------------------------------------------------------

// ZXFOCUS(oControl): pending messages settle, the control's window forgets
// its last key, and the control takes the focus.
void fnZxfocus(Args& a) {
    kit::Window* w = kit::peerOf(a[1]);
    if (w == nullptr || w->destroyed() || w->widget() == nullptr) return;
    // Holds the control while the pending events run, because a handler may drop other references
    // to it.
    const Value keep = a[1].deref();
    kit::processPendingEvents();
    // The events just run may have closed the control, so the test made before them has to be
    // repeated.
    if (w->destroyed()) return;
    // Cleared before the focus moves, so that code run by the focus change does not find an old
    // key in the window.
    if (kit::Window* p = w->parent()) p->setLastKey(0);
    w->setFocus();
}

// ZXWAIT(): lets the pending window messages run; true.
void fnZxwait(Args& a) {
    kit::processPendingEvents();
    a.ret(Value(true));
}

// ---- owners --------------------------------------------------------------------------

// GETWND(oObject [, cClass]): up the owners to the first window whose class
// name holds the text (default "MDI").
void fnGetwnd(Args& a) {
    const std::string wanted = platform::asciiUpper(a.isText(2) ? a.text(2) : std::string_view("MDI"));
    Value at = a[1].deref();
    // The object itself is tested before its owners. The limit of 64 steps ends the walk when
    // owners form a circle; without a match a.ret is not called.
    for (int depth = 0; at.isObject() && depth < 64; ++depth) {
        if (classNameOf(at).find(wanted) != std::string::npos) return a.ret(at);
        at = member(a.vm(), at, "oWnd");
    }
}

// A control leads to its window. If that is a dialog whose owner is not an MDI class, the answer
// is the owner's owner: for dialog D owned by window W, itself owned by M, it is M. When the owner
// is an MDI class, or the owner has no owner, D itself is the answer.
Value dialogOf(xbase::Vm& vm, const Value& object) {
    Value o = object.deref();
    if (!o.isObject()) return o;
    if (isKind(vm, o, "TCONTROL")) o = member(vm, o, "oWnd");
    if (isKind(vm, o, "TDIALOG")) {
        const Value owner = member(vm, o, "oWnd");
        if (owner.isObject() && classNameOf(owner).find("MDI") == std::string::npos) {
            const Value ownersOwner = member(vm, owner, "oWnd");
            if (ownersOwner.isObject()) return ownersOwner;
        }
    }
    return o;
}

void fnGetdlg(Args& a) { a.ret(dialogOf(a.vm(), a[1])); }

void fnGetmdi(Args& a) {
    const Value dlg = dialogOf(a.vm(), a[1]);
    // One owner above the window GETDLG gives; when that is no object, a.ret is not called.
    if (dlg.isObject()) a.ret(member(a.vm(), dlg, "oWnd"));
}

void fnSetdialog(Args& a) {
    kit::ZxSettings(a.vm()).set("lSetDialog", Value(a.logical(1, false)));
    a.ret(Value(true));
}

// ZXWNDMAIN(): the window new windows belong to.
void fnZxwndmain(Args& a) {
    const Value onMain = valueList(a.vm()).get("lWndMain");
    // A setting that was never made counts as true, so the main window is the normal answer and
    // oWndDefault needs lWndMain set to false. If there is no main window, oWndDefault is not
    // tried instead.
    if (onMain.isNil() || (onMain.isLogical() && onMain.logical())) {
        if (kit::Window* w = kit::mainWindow(a.vm())) a.ret(w->self());
        return;
    }
    a.ret(valueList(a.vm()).get("oWndDefault"));
}

// ---- control values -------------------------------------------------------------------

Value trueBlock() {
    return Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) { return Value(true); }));
}

// Goes through the controls and those nested in them. With `end` false the clauses are still
// replaced, but the controls stay open; the depth limit ends a circle of controls.
void destroyControls(xbase::Vm& vm, const Value& list, bool end, int depth) {
    if (!list.isArray() || depth > 32) return;
    const std::vector<Value> items = list.array().items();  // ending changes the list
    for (const Value& c : items) {
        if (!c.isObject()) continue;
        if (isKind(vm, c, "TGET") || isKind(vm, c, "TMULTIGET") || isKind(vm, c, "TBUTTON")) {
            // A field's own clauses could refuse to let go of it while it is being ended, so they
            // are replaced before any End is sent at this level or below.
            kit::writeMember(vm, c, "bValid", trueBlock());
            kit::writeMember(vm, c, "bWhen", trueBlock());
        }
        // Inner controls are handled before their holder is ended, while its aControls can still
        // be read.
        destroyControls(vm, member(vm, c, "aControls"), end, depth + 1);
        if (end) vm.send(c, "End", {});
    }
}

// DESTROY(oWnd | aControls [, lEnd]): ends every control, after giving the
// fields and buttons valid and when clauses that agree.
void fnDestroy(Args& a) {
    const Value& target = a[1].deref();
    // Given a window, its controls are ended but not the window itself.
    const Value list = target.isArray() ? target : member(a.vm(), target, "aControls");
    destroyControls(a.vm(), list, a.logical(2, true), 0);
    a.ret(Value(true));
}

// ZXSETVAR(oControl [, xValue]): shows the value in a field or label.
void fnZxsetvar(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value control = a[1].deref();
    const std::string cls = classNameOf(control);
    // The class name must match exactly, so a class derived from one of these is refused with
    // false.
    if (cls != "TGET" && cls != "TMULTIGET" && cls != "TSAY" && cls != "TBMPGET") return a.ret(Value(false));
    // Without a value the control's own is read and put back, which makes the call a plain redraw.
    const Value value = a.count() >= 2 && !a[2].isNil() ? a[2] : vm.send(control, "VarGet", {});
    vm.send(control, "Enable", {});
    if (cls == "TSAY") {
        vm.send(control, "SetText", {value});
    } else {
        vm.send(control, "VarPut", {value});
        vm.send(control, "Refresh", {});
    }
    // The control was enabled above whatever its state; its when clause now decides again with the
    // new value in place. This way a control disabled earlier comes back as soon as the clause
    // agrees.
    const Value when = member(vm, control, "bWhen");
    if (when.isBlock()) {
        const Value on = vm.eval(when, {control});
        if (on.isLogical() && !on.logical()) vm.send(control, "Disable", {});
    }
    a.ret(Value(true));
}

// COMBOINI(oCombo [, lDebug]): the item matching the combo's value.
void fnComboini(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value combo = a[1].deref();
    if (!combo.isObject()) return a.ret(Value(false));
    const bool debug = a.logical(2, false);
    const Value items = member(vm, combo, "aItems");
    const int count = items.isArray() ? static_cast<int>(items.array().size()) : 0;
    const Value value = vm.send(combo, "VarGet", {});
    // A value that is not text becomes an empty search text, which matches nothing and leads to
    // the first item.
    const std::string wanted = platform::asciiUpper(platform::trimBlanks(value.isText() ? value.text() : std::string_view()));
    if (debug) kit::prompter().info("Valor: " + wanted, "COMBOINI");
    int found = 0;
    for (int i = 1; i <= count && found == 0 && !wanted.empty(); ++i) {
        const Value& item = items.array().at(static_cast<std::size_t>(i));
        // The value need only begin the item, in any letter case: "ab" finds "ABC". The first such
        // item wins, so the order of the items matters when several begin alike.
        if (item.isText() && platform::asciiUpper(item.text()).compare(0, wanted.size(), wanted) == 0) found = i;
    }
    // Without a match the first item is chosen, so a combo with items ends up with a selection.
    if (found == 0 && count > 0) found = 1;
    if (debug) kit::prompter().info("Elemento: " + std::to_string(found), "COMBOINI");
    if (found > 0) {
        const Value& item = items.array().at(static_cast<std::size_t>(found));
        vm.send(combo, "Select", {Value(found)});
        const Value block = member(vm, combo, "bSetGet");
        // The whole item is written back through the combo's block. A value "AB" matched to "ABC"
        // thus becomes "ABC", and an unmatched value is replaced by the first item.
        if (block.isBlock() && item.isText()) vm.eval(block, {item});
        vm.send(combo, "Refresh", {});
    }
    // The window learns the last key pressed in the combo.
    const Value handler(xbase::Block::native([](xbase::Vm& v, std::span<const Value> args) {
        // The block reads the key from the first argument and the control from the third; with
        // fewer arguments it does nothing.
        if (args.size() >= 3) {
            const Value owner = kit::readMember(v, args[2], "oWnd");
            if (owner.isObject()) kit::writeMember(v, owner, "nLastKey", args[0]);
        }
        return Value();
    }));
    kit::writeMember(vm, combo, "bKeyDown", handler);
    a.ret(Value(true));
}

bool allDigits(std::string_view text) {
    // The parameter is an unsigned char because isdigit is undefined for negative values, which
    // accented letters would give as plain char.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// CERO(cText, , lEmpty, nLen): a valid clause zero-filling codes.
void fnCero(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string text = a.isText(1) ? std::string(a.text(1)) : std::string();
    const std::string_view trimmed = platform::trimBlanks(text);
    // An empty code is accepted or refused as the third argument says, with refusal as the
    // default.
    if (trimmed.empty()) return a.ret(Value(a.logical(3, false)));
    // A text with no blanks around it already fills its field, and one with other characters is no
    // numeric code; both are accepted as they stand. This is also what ends the second pass after
    // the padding below.
    if (trimmed.size() == text.size() || !allDigits(trimmed)) return a.ret(Value(true));
    // Without nLen the field's full width is used: "12" in a field of 5 becomes "00012". A
    // negative nLen counts as 0, and a code longer than the length is not cut.
    const std::size_t length = a.isNumber(4) ? static_cast<std::size_t>(std::max<std::int64_t>(0, a.integer(4))) : text.size();
    std::string padded(trimmed);
    if (padded.size() < length) padded.insert(0, length - padded.size(), '0');
    const Value control = kit::currentControl(vm);
    if (control.isObject()) {
        vm.send(control, "VarPut", {Value(padded)});
        vm.send(control, "Refresh", {});
        // The clause answers false this time, so the Return is posted to leave the field again
        // with the padded code in place.
        if (kit::Window* w = kit::peerOf(control)) w->postKeys(Value(vk::kReturn));
    }
    a.ret(Value(false));
}

// Zero, false, a blank text, an empty date and an empty list all count as empty. Blocks, hashes
// and objects do not.
bool emptyValue(const Value& v) {
    const Value& x = v.deref();
    if (x.isNil()) return true;
    if (x.isText()) return platform::trimBlanks(x.text()).empty();
    if (x.isNumber()) return x.num() == 0;
    if (x.isDate()) return x.julian() == 0;
    if (x.isLogical()) return !x.logical();
    if (x.isArray()) return x.array().size() == 0;
    return false;
}

// IGUALAR(oSource, oTarget): an empty target takes the source's value.
void fnIgualar(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value source = a[1].deref();
    const Value target = a[2].deref();
    if (!source.isObject() || !target.isObject()) return a.ret(Value(true));
    const Value from = vm.send(source, "VarGet", {});
    const Value to = vm.send(target, "VarGet", {});
    // A filled target is left alone, and this is also the way out of the second pass: once the
    // value has been copied, the target is no longer empty and the clause answers true.
    if (!emptyValue(to) || emptyValue(from)) return a.ret(Value(true));
    vm.send(target, "VarPut", {from});
    vm.send(target, "Refresh", {});
    // As in CERO, the false answer keeps the focus and the posted Return tries to leave the field
    // again.
    if (kit::Window* w = kit::peerOf(target)) w->postKeys(Value(vk::kReturn));
    a.ret(Value(false));
}

// UP(): false while Up, or Shift with Tab, is held.
void fnUp(Args& a) {
    const kit::KeyState& keys = kit::keyState(a.vm());
    const bool back = keys.isDown(vk::kUp) || (keys.isDown(vk::kShift) && keys.isDown(vk::kTab));
    a.ret(Value(!back));
}

// ---- clipboard ---------------------------------------------------------------------------

bool copyText(std::string_view text) {
    // Qt's clipboard needs a GUI application; in a run without one the copy is reported as failed
    // and the clipboard is not touched.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    QClipboard* clip = QGuiApplication::clipboard();
    if (clip == nullptr) return false;
    // Script texts are Windows-1252 while QString reads UTF-8 here; without the conversion
    // accented letters would be damaged.
    clip->setText(QString::fromStdString(platform::cp1252ToUtf8(text)));
    return true;
}

void fnClpcopy(Args& a) {
    const std::string text = a.isText(1) ? std::string(a.text(1)) : std::string();
    // A failed copy passes in silence here, while COPYCLIPBOARD shows a message. Both answer the
    // text itself, so the result does not tell whether it was copied.
    copyText(text);
    a.ret(Value(text));
}

void fnCopyclipboard(Args& a) {
    const std::string text = a.isText(1) ? std::string(a.text(1)) : std::string();
    if (!copyText(text)) kit::prompter().stop("Clipboard no Está Disponible"_w);
    a.ret(Value(text));
}

// ---- clicks -------------------------------------------------------------------------------

// SAYACTION(oControl, cAction | bAction): clicks run the action.
void fnSayaction(Args& a) {
    xbase::Vm& vm = a.vm();
    Value action = a[2].deref();
    // A text action is compiled once, here, so a mistake in it shows when the click is set up and
    // not when the user clicks.
    if (action.isText()) action = vm.compileBlock(action.text());
    if (!action.isBlock()) return;
    // The wrapper drops the arguments of the click, so the action runs without parameters.
    const Value click(xbase::Block::native([action](xbase::Vm& v, std::span<const Value>) {
        return v.eval(action, {});
    }));
    kit::writeMember(vm, a[1], "bLClicked", click);
    a.ret(click);
}

// ZXRUNCLICK(oControl): the control is clicked once the program waits again.
void fnZxrunclick(Args& a) {
    kit::Window* w = kit::peerOf(a[1]);
    if (w == nullptr || w->widget() == nullptr) return;
    // The control may be closed before the timer fires; the weak pointer then reads as null, where
    // a plain one would point at freed memory.
    const QPointer<kit::Window> target(w);
    // A zero timer fires from the event loop, thus after the calling script code has returned to
    // it. With the widget as context, Qt drops the call if the widget goes first.
    QTimer::singleShot(0, w->widget(), [target] {
        if (target && !target->destroyed()) target->send("Click", {});
    });
}

QSize screenSize() {
    if (QGuiApplication::instance() != nullptr)
        if (QScreen* s = QGuiApplication::primaryScreen()) return s->geometry().size();
    // A stand-by size for a run without an application or a screen, so that scripts dividing by it
    // don't meet zero.
    return {800, 600};
}

// ---- captions ---------------------------------------------------------------------------

// XFONT(xFont): the text of its parameter: a text as it is, a font its face.
std::string fontText(xbase::Vm& vm, const Value& font) {
    const Value& f = font.deref();
    if (f.isText()) return std::string(f.text());
    if (isKind(vm, f, "TFONT")) return kit::displayText(vm, member(vm, f, "cFaceName"));
    return std::string();
}

// A caption over the window's last control: the label's top is 7.5 pixel
// rows above the control's, at its left; the text is also the control's
// tooltip. Without controls the caption goes to the window's top left.
Value sayCaption(xbase::Vm& vm, const Value& text, const Value& font, const Value& window, int width, int height,
                 const Value& textColor, const Value& paneColor) {
    // A missing window means the default one; if that has no live window behind it either, the
    // answer is NIL and no label is made.
    const Value wnd = window.deref().isObject() ? window.deref() : kit::defaultWindow(vm);
    if (kit::peerOf(wnd) == nullptr) return Value();
    const Value controls = member(vm, wnd, "aControls");
    const Value last = controls.isArray() && controls.array().size() > 0 ? controls.array().at(controls.array().size())
                                                                          : Value();
    const Value top = member(vm, last, "nTop");
    const Value left = member(vm, last, "nLeft");
    const std::string shown = kit::displayText(vm, text);
    // The positions are the parameters of TSay's constructor, and those not set stay NIL. Adding
    // or moving a parameter there means renumbering here.
    std::vector<Value> args(14);
    // A control with its top at 40 gets its caption at 32.5, which is why the row is passed with
    // one decimal.
    args[0] = Value::numberDec(top.isNumber() ? top.num() - 7.5 : 0.0, 1);
    args[1] = Value(left.isNumber() ? left.int64() : 0);
    // The text is fixed when the label is made; a later change of the value it came from does not
    // reach the label.
    args[2] = Value(xbase::Block::native([shown](xbase::Vm&, std::span<const Value>) { return Value(shown); }));
    args[3] = wnd;
    args[5] = isKind(vm, font, "TFONT") ? font.deref() : Value();
    args[9] = Value(true);
    args[10] = textColor;
    args[11] = paneColor;
    args[12] = Value(width);
    args[13] = Value(height);
    const Value label = kit::newKitObject(vm, "TSay", args);
    if (last.isObject()) kit::writeMember(vm, last, "cToolTip", Value(shown));
    return label;
}

int argOr(const Args& a, int n, int otherwise) { return a.isNumber(n) ? static_cast<int>(a[n].int64()) : otherwise; }

void fnSaytexto(Args& a) {
    // Size and text colour are fixed here, and the label is not handed back: the answer is true
    // even when no label could be made. SAYTEXTO2 returns the label.
    sayCaption(a.vm(), a[1], a[2], a[3], 190, 10, Value(8388608), Value());
    a.ret(Value(true));
}

void fnSaytexto2(Args& a) {
    // The background comes from the sixth argument, else from the setting nGris2, else from the
    // constant.
    const Value pane = a.isNumber(6) ? a[6] : Value(kit::ZxSettings(a.vm()).number("nGris2", 16774636));
    a.ret(sayCaption(a.vm(), a[1], a[2], a[3], argOr(a, 4, 190), argOr(a, 5, 10), a.isNumber(7) ? a[7] : Value(0),
                     pane));
}

// ---- data grids ---------------------------------------------------------------------------

// BRWSETCLRSTD(oBrw, nClr1, nClr2, nClrText, oSource): rows in two
// alternating colours (defaults from the source's nClrPane1, nClrPane2
// and nClrText); answers the colour block.
void fnBrwsetclrstd(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value source = a[5].deref();
    // Each colour is looked for in the argument, then in the source's member, then in the
    // constant; a value that is not a number counts as missing.
    auto colour = [&](int n, std::string_view member, double otherwise) {
        if (a.isNumber(n)) return a.num(n);
        const Value v = source.isObject() ? kit::readMember(vm, source, member) : Value();
        return v.isNumber() ? v.num() : otherwise;
    };
    const double first = colour(2, "nClrPane1", 16777215);
    const double second = colour(3, "nClrPane2", 15790320);
    const double text = colour(4, "nClrText", 0);
    kit::Window* grid = kit::peerOf(a[1]);
    if (grid == nullptr) return;
    // The block can outlive the grid, so it holds the grid weakly. Once the grid is gone the row
    // is NIL and the first colour is used.
    const QPointer<kit::Window> weak(grid);
    const Value block(xbase::Block::native([weak, first, second, text](xbase::Vm& v, std::span<const Value>) {
        auto pair = xbase::Array::make();
        const Value row = weak && !weak->destroyed() ? v.send(weak->self(), "KeyNo", {}) : Value();
        // Odd rows take the first colour and even ones the second: row 1 `first`, row 2 `second`,
        // row 3 `first` again.
        const bool even = row.isNumber() && row.int64() % 2 == 0;
        pair->push(Value(text));
        pair->push(Value(even ? first : second));
        return Value(pair);
    }));
    kit::writeMember(vm, a[1], "bClrStd", block);
    a.ret(block);
}

Value gridColumn(xbase::Vm& vm, const Value& grid, int n) {
    const Value cols = member(vm, grid, "aCols");
    // Columns count from 1. A number out of range gives NIL, which checkPictures passes on, so a
    // wrong column changes nothing.
    if (!cols.isArray() || n < 1 || n > static_cast<int>(cols.array().size())) return Value();
    return cols.array().at(static_cast<std::size_t>(n));
}

// BRWBLQBMPFILE(oBrw, nCol): the column shows check pictures for its
// logical values and no text.
Value checkPictures(xbase::Vm& vm, const Value& column) {
    if (!column.isObject()) return Value();
    auto pictures = xbase::Array::make();
    pictures->push(Value("BITMAPS\\checkverde.bmp"));
    pictures->push(Value("BITMAPS\\checkrojo.bmp"));
    kit::writeMember(vm, column, "aBitmaps", Value(pictures));
    // The value block is read once and kept by the new one; giving the column another bEditValue
    // later does not change which picture shows.
    const Value value = member(vm, column, "bEditValue");
    kit::writeMember(vm, column, "bBmpData", Value(xbase::Block::native([value](xbase::Vm& v, std::span<const Value>) {
        const Value x = value.isBlock() ? v.eval(value, {}) : Value();
        // The number is a position in aBitmaps: a false value takes the second picture, and true
        // takes the first. A value that is not logical takes the first too.
        return Value(x.isLogical() && !x.logical() ? 2 : 1);
    })));
    kit::writeMember(vm, column, "bStrData",
                     Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) { return Value(""); })));
    return column;
}

void fnBrwblqbmpfile(Args& a) {
    a.ret(checkPictures(a.vm(), gridColumn(a.vm(), a[1], a.isNumber(2) ? static_cast<int>(a.integer(2)) : 0)));
}

// SETBRWBLQBMPFILE(oBrw): check pictures for every column whose value in
// the first row of the list is a logical.
void fnSetbrwblqbmpfile(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value rows = member(vm, a[1], "aArrayData");
    if (rows.isArray() && rows.array().size() > 0 && rows.array().at(1).isArray()) {
        const Value first = rows.array().at(1);
        const Value cols = member(vm, a[1], "aCols");
        const int count = cols.isArray() ? static_cast<int>(cols.array().size()) : 0;
        for (int n = 1; n <= count; ++n) {
            const Value column = cols.array().at(static_cast<std::size_t>(n));
            const Value at = member(vm, column, "nColArray");
            // A column may show another position of the row than its own place in the grid, as
            // nColArray tells. Without a positive nColArray, column n is taken to show item n.
            const int index = at.isNumber() && at.int64() > 0 ? static_cast<int>(at.int64()) : n;
            // The first row may be shorter than the grid has columns; the test keeps the index
            // within it.
            if (index <= static_cast<int>(first.array().size()) && first.array().at(static_cast<std::size_t>(index)).isLogical())
                checkPictures(vm, column);
        }
    }
    a.ret(Value(true));
}

// ---- the object inspector --------------------------------------------------------------

std::string inspectText(xbase::Vm& vm, const Value& v) {
    // Objects and lists are named in brief and not entered, so a structure that contains itself
    // can be shown.
    const Value& x = v.deref();
    if (x.isObject()) return "Object " + std::string(x.object().cls().name());
    if (x.isArray()) return "{...} " + std::to_string(x.array().size());
    if (x.isBlock()) return "{|| ... }";
    return kit::displayText(vm, x);
}

std::string paddedName(std::string name) {
    // Short names are filled up with blanks and long ones cut, giving exactly 17 characters, so
    // "nTop" gets 13 blanks and the values line up. Cutting alone would leave short names uneven.
    name.resize(std::max<std::size_t>(17, name.size()), ' ');
    return name.substr(0, 17);
}

void inspect(xbase::Vm& vm, const Value& value);

// OINSPECT(xValue): an object's members (or a list's values) in a dialog;
// a double click inspects the chosen one. Anything else shows its text.
void inspect(xbase::Vm& vm, const Value& value) {
    const Value& v = value.deref();
    std::vector<std::pair<std::string, Value>> entries;
    std::string title;
    if (v.isObject()) {
        entries = xbase::valueList(v);
        title = std::string(v.object().cls().name());
    } else if (v.isArray()) {
        for (std::size_t i = 1; i <= v.array().size(); ++i) entries.emplace_back("[" + std::to_string(i) + "]", v.array().at(i));
        title = "Array";
    } else {
        kit::prompter().stop(inspectText(vm, v), "Inspector");
        return;
    }
    auto lines = xbase::Array::make();
    // Filled in step with `lines`, so that line n of the list box belongs to value n; an entry
    // added to one must be added to the other.
    auto values = xbase::Array::make();
    for (const auto& [name, member] : entries) {
        // Each line holds the name, a tab, the type letter and the short text, so two members that
        // show alike can still be told apart by type.
        lines->push(Value(paddedName(name) + "\t" + std::string(1, member.deref().typeLetter()) + " " +
                          inspectText(vm, member)));
        values->push(member);
    }
    std::vector<Value> dlgArgs(19);
    for (int i : {0, 1}) dlgArgs[static_cast<std::size_t>(i)] = Value(0);
    dlgArgs[2] = Value(320);
    dlgArgs[3] = Value(420);
    dlgArgs[4] = Value(title);
    dlgArgs[13] = Value(true);
    const Value dlg = kit::newKitObject(vm, "TDialog", dlgArgs);
    // The block below keeps this list and with it the values as they were when the dialog opened;
    // members assigned later do not show up in it.
    const Value chosen(values);
    std::vector<Value> listArgs(14);
    listArgs[0] = Value(5);
    listArgs[1] = Value(5);
    listArgs[3] = Value(lines);
    listArgs[4] = Value(410);
    listArgs[5] = Value(310);
    listArgs[7] = dlg;
    listArgs[11] = Value(true);
    listArgs[13] = Value(xbase::Block::native([chosen](xbase::Vm& m, std::span<const Value> args) {
        // The list box arrives as the fourth argument. It is taken from there because the box does
        // not exist yet when this block is made.
        const Value list = args.size() >= 4 ? args[3] : Value();
        const Value at = list.isObject() ? kit::readMember(m, list, "nAt") : Value();
        // The position is checked because an empty list box has no chosen line; lists count from
        // 1.
        if (at.isNumber() && at.int64() >= 1 && static_cast<std::size_t>(at.int64()) <= chosen.array().size())
            inspect(m, chosen.array().at(static_cast<std::size_t>(at.int64())));
        return Value();
    }));
    kit::newKitObject(vm, "TListBox", listArgs);
    vm.send(dlg, "Activate", {Value(), Value(), Value(), Value(true)});
}

void fnOinspect(Args& a) { inspect(a.vm(), a[1]); }

// ---- the watch window ----------------------------------------------------------------------

// The debugger's watch list (aDebug: rows of name, value text and value)
// and its window, made once per program and shown again on later calls.
struct DebugWatch {
    Value list;
    Value dialog;
    Value grid;
    // The loop lives on the stack of fnZxdebug. The pointer clears itself when the loop goes, so a
    // button pressed later finds nothing to quit.
    QPointer<QEventLoop> wait;  // set while a stop waits for " Segir "
};

// The text is made once, when the row is added, and does not follow the value later. The value is
// kept as the third item so that a double click can inspect it.
Value watchRow(xbase::Vm& vm, const Value& name, const Value& value) {
    auto row = xbase::Array::make();
    row->push(name);
    row->push(Value(inspectText(vm, value)));
    row->push(value);
    return Value(row);
}

Value settingsWatch(xbase::Vm& vm) {
    auto list = xbase::Array::make();
    list->push(watchRow(vm, Value("oZx"), kit::ZxSettings(vm).object()));
    return Value(list);
}

// DEBUGINI(aList, oGrid): the watch list (the settings object alone by
// default) into the grid, with the columns "Variable " and "Valor".
void debugIni(xbase::Vm& vm, const Value& list, const Value& given) {
    // The state hangs on the Vm, which is how the buttons and blocks below find it without
    // capturing references to it.
    DebugWatch& watch = vm.extension<DebugWatch>();
    // The list is taken over even when there is no grid to show it in; a watch window opened later
    // starts with it.
    watch.list = list.deref().isArray() ? list.deref() : settingsWatch(vm);
    // A grid passed in is used for this call but not remembered; without one the watch window's
    // own grid is filled.
    const Value grid = given.deref().isObject() ? given.deref() : watch.grid;
    if (!grid.isObject() || kit::peerOf(grid) == nullptr) return;
    const Value cols = member(vm, grid, "aCols");
    // The columns are added just once: a grid that has some keeps them, so repeated calls change
    // the rows alone.
    if (!cols.isArray() || cols.array().size() == 0) {
        const std::pair<const char*, int> heads[] = {{"Variable ", 55}, {"Valor", 200}};
        for (int n = 1; n <= 2; ++n) {
            const Value c = vm.send(grid, "AddCol", {});
            kit::writeMember(vm, c, "nColArray", Value(n));
            kit::writeMember(vm, c, "cHeader", Value(heads[n - 1].first));
            kit::writeMember(vm, c, "nWidth", Value(heads[n - 1].second));
        }
    }
    // The list is set again on each call because it may be a new one or have gained rows since the
    // last.
    vm.send(grid, "SetArray", {watch.list});
    vm.send(grid, "Refresh", {});
}

void fnDebugini(Args& a) {
    debugIni(a.vm(), a[1], a[2]);
    a.ret(Value(true));
}

void stopWaiting(xbase::Vm& vm) {
    // Without a waiting ZXDEBUG the pointer is null and the call does nothing, so the buttons work
    // outside a stop as well.
    if (QEventLoop* loop = vm.extension<DebugWatch>().wait) loop->quit();
}

// The three buttons share one row and size and differ in column, caption and action; the action
// gets the Vm of the click.
Value debugButton(xbase::Vm& vm, const Value& dlg, int col, const char* caption, std::function<void(xbase::Vm&)> action) {
    std::vector<Value> args(11);
    args[0] = Value(375);
    args[1] = Value(col);
    args[2] = Value(caption);
    args[3] = dlg;
    args[4] = Value(xbase::Block::native([action = std::move(action)](xbase::Vm& m, std::span<const Value>) {
        action(m);
        return Value();
    }));
    args[5] = Value(80);
    args[6] = Value(25);
    args[10] = Value(true);
    return kit::newKitObject(vm, "TButton", args);
}

void makeDebugWindow(xbase::Vm& vm) {
    DebugWatch& watch = vm.extension<DebugWatch>();
    std::vector<Value> dlgArgs(14);
    dlgArgs[0] = Value(0);
    dlgArgs[1] = Value(0);
    dlgArgs[2] = Value(410);
    dlgArgs[3] = Value(290);
    dlgArgs[4] = Value("DaRurav <Depurador> ");
    dlgArgs[13] = Value(true);
    watch.dialog = kit::newKitObject(vm, "TDialog", dlgArgs);
    watch.grid = kit::newKitObject(vm, "TXBrowse", std::vector<Value>{watch.dialog});
    for (const auto& [name, at] : {std::pair{"nTop", 5}, {"nLeft", 5}, {"nBottom", 365}, {"nRight", 280}})
        kit::writeMember(vm, watch.grid, name, Value(at));
    // A double click inspects the value of the chosen row.
    kit::writeMember(vm, watch.grid, "bLDblClick", Value(xbase::Block::native([](xbase::Vm& m, std::span<const Value>) {
        // The list and grid are looked up at the time of the click, so the block still works after
        // DEBUGINI has put in another list.
        const DebugWatch& w = m.extension<DebugWatch>();
        const Value at = member(m, w.grid, "nArrayAt");
        if (w.list.isArray() && at.isNumber() && at.int64() >= 1 &&
            static_cast<std::size_t>(at.int64()) <= w.list.array().size()) {
            const Value row = w.list.array().at(static_cast<std::size_t>(at.int64()));
            if (row.isArray() && row.array().size() >= 3) inspect(m, row.array().at(3));
        }
        return Value();
    })));
    // The grid gets its columns and rows before CreateFromCode, so it is built with them already
    // in place.
    debugIni(vm, watch.list, watch.grid);
    vm.send(watch.grid, "CreateFromCode", {});
    debugButton(vm, watch.dialog, 5, " Segir   ", [](xbase::Vm& m) { stopWaiting(m); });
    // Hiding also ends a wait; otherwise the program would stand still behind a window the user no
    // longer sees.
    debugButton(vm, watch.dialog, 100, " Ocultar ", [](xbase::Vm& m) {
        m.send(m.extension<DebugWatch>().dialog, "Hide", {});
        stopWaiting(m);
    });
    // With no list and no grid given, debugIni starts a new list holding the settings object alone
    // and shows it in this grid.
    debugButton(vm, watch.dialog, 195, " Iniciar ", [](xbase::Vm& m) { debugIni(m, Value(), Value()); });
    vm.send(watch.dialog, "Activate", {Value(), Value(), Value(), Value(true), Value(), Value(false)});
}

// ZXDEBUG(cName, xValue, lStop): adds the value to the watch list and shows
// the watch window; with lStop the program waits for " Segir " (or the
// window being hidden or closed). Without a name the settings object is
// watched.
void fnZxdebug(Args& a) {
    xbase::Vm& vm = a.vm();
    DebugWatch& watch = vm.extension<DebugWatch>();
    if (!watch.list.isArray()) watch.list = settingsWatch(vm);
    Value name = a[1].deref();
    Value value = a[2].deref();
    if (name.isNil()) name = kit::ZxSettings(vm).object();
    // A single argument that is not text is itself the value to watch: ZXDEBUG(12) adds a row with
    // 12 as the value and its short text as the name.
    if (!name.isText() && value.isNil()) {
        value = name;
        const Value settings = kit::ZxSettings(vm).object();
        // The two are compared by address, so the label "oZx" goes to the settings object itself
        // and not to another object of its class.
        const bool isSettings = value.isObject() && settings.isObject() && &value.object() == &settings.object();
        name = Value(isSettings ? std::string("oZx") : inspectText(vm, value));
    }
    watch.list.array().push(watchRow(vm, name, value));
    // A window closed earlier has no live peer and is made anew; the list outlives it, so earlier
    // rows are shown again.
    if (kit::peerOf(watch.dialog) == nullptr) {
        makeDebugWindow(vm);
    } else {
        debugIni(vm, watch.list, watch.grid);
        vm.send(watch.dialog, "Show", {});
    }
    // New rows are added at the end, so this brings the value just added into view.
    vm.send(watch.grid, "GoBottom", {});
    // The window is tested again because making or showing it may have failed, and a wait without
    // a window would leave the user no button to end it.
    if (a.logical(3) && kit::peerOf(watch.dialog) != nullptr) {
        QEventLoop loop;
        // Set before exec, since the buttons reach the loop through this pointer while this call
        // is held inside it. Windows go on handling events during the wait.
        watch.wait = &loop;
        // A window closed or hidden some other way ends the wait too.
        QTimer poll;
        // The check runs every 50 milliseconds. `poll` is declared after `loop` and so destroyed
        // before it, which keeps the captured reference valid for as long as the timer can fire.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&vm, &loop] {
            const kit::Window* w = kit::peerOf(vm.extension<DebugWatch>().dialog);
            if (w == nullptr || w->destroyed() || w->widget() == nullptr || !w->widget()->isVisible()) loop.quit();
        });
        poll.start(50);
        loop.exec();
    }
    a.ret(Value(true));
}

// ---- script hooks -------------------------------------------------------------------------

void fnAuditar(Args& a) {
    // The hook's name differs from the function's: AUDITAR runs AUDITORIA, with all the caller's
    // arguments passed on as they came.
    a.ret(runScriptHook(a.vm(), "AUDITORIA", std::span<const Value>(a.raw().data(), a.raw().size())).value);
}

void fnZxaptgetlocal(Args& a) { a.ret(runScriptHook(a.vm(), "ZXAPTGETLOCAL", {a[1], a[2]}).value); }

void fnRunchm(Args& a) {
    const kit::ZxSettings settings(a.vm());
    // The script takes its help file and topic from the settings, so these must be set before the
    // call. Its result is dropped, and the answer is true even if no such script was found.
    runScriptHook(a.vm(), "RUNCHM", {settings.get("cFileChm"), settings.get("cHelpTopic")});
    a.ret(Value(true));
}

// A missing nVersion reads as 0 and so gives false.
void fnIsversion4(Args& a) { a.ret(Value(kit::ZxSettings(a.vm()).number("nVersion", 0) >= 4)); }

// ---- not available yet ---------------------------------------------------------------------

void calendarMissing(Args&) { kit::prompter().alert("El calendario no está disponible"_w, "Calendario"); }

// The message is all that happens: a.ret is not called.
void webcamMissing(Args&) {
    kit::prompter().alert("La captura por webcam no está disponible"_w, "WebCam");
}

}  // namespace

void registerFormFunctions(xbase::Registry& reg) {
    // The window kit's script calls go through the program's hook runner.
    kit::setKitScriptRunner([](xbase::Vm& vm, std::string_view program, std::span<const Value> args, Value& result) {
        // `found` is handed back apart from the value, so the kit can tell a hook that does not
        // exist from one that answered NIL.
        const HookResult r = runScriptHook(vm, program, args);
        result = r.value;
        return r.found;
    });
    reg.add("ZXFOCUS", &fnZxfocus);
    reg.add("ZXWAIT", &fnZxwait);
    reg.add("GETWND", &fnGetwnd);
    reg.add("GETDLG", &fnGetdlg);
    reg.add("GETMDI", &fnGetmdi);
    reg.add("SETDIALOG", &fnSetdialog);
    reg.add("ZXWNDMAIN", &fnZxwndmain);
    reg.add("DESTROY", &fnDestroy);
    reg.add("ZXSETVAR", &fnZxsetvar);
    reg.add("COMBOINI", &fnComboini);
    reg.add("CERO", &fnCero);
    reg.add("IGUALAR", &fnIgualar);
    reg.add("UP", &fnUp);
    reg.add("CLPCOPY", &fnClpcopy);
    reg.add("COPYCLIPBOARD", &fnCopyclipboard);
    reg.add("SAYACTION", &fnSayaction);
    reg.add("SAYTEXTO", &fnSaytexto);
    reg.add("SAYTEXTO2", &fnSaytexto2);
    reg.add("XFONT", [](Args& a) { a.ret(Value(fontText(a.vm(), a[1]))); });
    // Draws nothing and answers false; the name is registered so that scripts calling it can run.
    reg.add("SAYLINE", [](Args& a) { a.ret(Value(false)); });
    reg.add("SCREENHEIGHT", [](Args& a) { a.ret(Value(screenSize().height())); });
    reg.add("SCREENWIDTH", [](Args& a) { a.ret(Value(screenSize().width())); });
    reg.add("ZXRUNCLICK", &fnZxrunclick);
    reg.add("BRWSETCLRSTD", &fnBrwsetclrstd);
    reg.add("BRWBLQBMPFILE", &fnBrwblqbmpfile);
    reg.add("SETBRWBLQBMPFILE", &fnSetbrwblqbmpfile);
    reg.add("OINSPECT", &fnOinspect);
    reg.add("ZXDEBUG", &fnZxdebug);
    reg.add("DEBUGINI", &fnDebugini);
    reg.add("AUDITAR", &fnAuditar);
    reg.add("ZXAPTGETLOCAL", &fnZxaptgetlocal);
    reg.add("RUNCHM", &fnRunchm);
    reg.add("ISVERSION4", &fnIsversion4);
    // These two answer true without looking at their arguments, so a script that tests them goes
    // on.
    reg.add("ACTSLD", [](Args& a) { a.ret(Value(true)); });
    reg.add("CHECKACCESTABLE", [](Args& a) { a.ret(Value(true)); });
    // These two accept a call with any arguments and do nothing with it.
    reg.add("HANDLEEVENT", [](Args&) {});
    reg.add("TESTFOTO", [](Args&) {});
    // The names in each list share one handler, so a name moved to a function of its own must be
    // taken out of the list.
    for (const char* name : {"COLDATE", "LBXDATE", "BRWDATE", "XCALENDAR"}) reg.add(name, &calendarMissing);
    for (const char* name : {"WEBCAM2", "WEBCAMIMG"}) reg.add(name, &webcamMissing);
    for (const char* name : {"WCAMGETDRVDESC", "WCAMGETDRVDESC2"}) reg.add(name, [](Args& a) { a.ret(Value(false)); });
}

}  // namespace zx::common
