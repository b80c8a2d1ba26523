// The shared progress window (oZx:oMsgRun): a small record form with a text
// line, a meter when a total is known and an optional " Detener " button
// that only raises the form's lStop; the run polls it.
//
// While it is up, input to the program's other windows is blocked, and each
// text update processes pending window messages through the kit (so the
// window repaints and the stop button can be pressed); buttons that start
// operations refuse to start while that happens.
#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "common/hooks_runner.h"
#include "forms/record_form.h"
#include "kit/event_guard.h"
#include "kit/window.h"
#include "kit/zx_settings.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/number.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::forms {

using xbase::Args;
using xbase::Value;

namespace {

const FormSlots& S() { return formSlots(); }
constexpr double kDefaultGrey = 12632256;


// Answers the form in oMsgRun, or NIL. The form can outlive its window, so callers test dialogOf
// as well before they treat it as showing.
Value current(xbase::Vm& vm) {
    const Value w = kit::ZxSettings(vm).get("oMsgRun");
    return isForm(w) ? w : Value();
}

// A non-null answer has a widget and is not destroyed, which is why callers use widget() without a
// test of their own.
kit::Window* dialogOf(xbase::Vm& vm, const Value& form) {
    if (!isForm(form)) return nullptr;
    kit::Window* w = kit::windowFromValue(vm, member(form, S().oDlg));
    return w != nullptr && !w->destroyed() && w->widget() != nullptr ? w : nullptr;
}

// Whole numbers come out without decimals, others with up to six and no trailing zeros: 3 gives
// "3", 2.5 goes from "2.500000" to "2.5".
std::string numberText(double n) {
    if (n == static_cast<double>(static_cast<long long>(n))) return std::to_string(static_cast<long long>(n));
    std::string s = std::to_string(n);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // A tiny value such as 0.0000001 prints as "0.000000" and is stripped to "0.", so the point
    // has to go too.
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Values other than text and numbers are converted by the CTOO function when it is registered;
// without it, or when it answers no text, the result is empty.
std::string asText(xbase::Vm& vm, const Value& v) {
    if (v.isText()) return std::string(v.text());
    if (v.isNumber()) return numberText(v.num());
    if (vm.registry().has("CTOO")) {
        const Value t = vm.call("CTOO", {v, Value("C")});
        if (t.isText()) return std::string(t.text());
    }
    return {};
}


void setText(xbase::Vm& vm, const Value& form, const std::string& text) {
    // The label's block reads cText, so the field is set before the label is told; a later repaint
    // through the block then shows the same text. The field is also what a rebuilt window starts
    // from.
    member(form, S().cText) = Value(text);
    const Value say = xbase::readData(vm, form, "oSay");
    quiet(vm, say, "SetText", {Value(text)});
}

void closeWindow(xbase::Vm& vm, const Value& form) {
    if (!isForm(form)) return;
    // Removes the form's bValid block first, so it takes no part in this close. oMsgRun is left as
    // it is; callers clear or replace it themselves.
    member(form, S().bValid) = Value();
    closeForm(vm, form);
}

void center(xbase::Vm& vm, const Value& form) {
    kit::Window* d = dialogOf(vm, form);
    if (d == nullptr) return;
    const QScreen* screen = QApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect desk = screen->availableGeometry();
    const QRect r = d->widget()->frameGeometry();
    // The frame's size, title bar included, is what gets centred, and move takes the row first: a
    // frame 160 high on a desktop 1040 high goes to row 440. The window's own width and height are
    // passed back unchanged.
    d->move((desk.height() - r.height()) / 2, (desk.width() - r.width()) / 2, d->width(), d->height());
    d->widget()->update();
}

// MSGRUNVIEW: the progress window, reused or made.
Value runView(xbase::Vm& vm, const std::string& title, const std::string& text, double total, bool stop, bool reset) {
    kit::ZxSettings zx(vm);
    // The hook runs while nGris2 still holds the default grey, and before the colour is read for
    // the window below. An unset nGris2 reads as 0 here and does not trigger it.
    if (zx.number("nGris2", 0) == kDefaultGrey) common::runScriptHook(vm, "CONFIGSYSLOAD", {});
    if (const Value w = current(vm); isForm(w) && dialogOf(vm, w) != nullptr) {
        // Without reset a live window is reused: its title is changed and the stop flag cleared,
        // but the text, the stop choice and a total above zero are not applied here. Callers that
        // want the new text shown follow with showText.
        if (!reset) {
            if (total == 0) {
                if (kit::Window* m = kit::windowFromValue(vm, member(w, S().oMeter))) m->hide();
                if (kit::Window* b = kit::windowFromValue(vm, member(w, S().oBtnStop))) b->hide();
            }
            // A press left over from the previous run must not stop the next one.
            member(w, S().lStop) = Value(false);
            quiet(vm, member(w, S().oDlg), "SetText", {Value(title)});
            if (kit::Window* d = dialogOf(vm, w)) {
                d->show();
                d->widget()->update();
            }
            return w;
        }
        closeWindow(vm, w);
    }
    // A dialog of its own, whatever shape the program's forms take.
    // The program's forms keep their shape once this one is up.
    const FormShapeKeeper keepShape(recordForms(vm));
    const Value form = vm.send(vm.call("ZXEDIT"), "New", {Value(title), Value(), Value("oFrm"), Value(false), Value(true)});
    // Installed before the window exists, so when createWindow fails below, oMsgRun holds a form
    // without a window; dialogOf then answers null and later calls build again.
    zx.set("oMsgRun", form);
    const Value grey = zx.get("nGris2", Value(kDefaultGrey));
    member(form, S().lMsgBar) = Value(false);
    member(form, S().nRadio) = Value(1);
    member(form, S().cText) = Value(text);
    member(form, S().nRecord) = Value(total);
    member(form, S().lStop) = Value(false);
    member(form, S().cTitle) = Value(title);
    member(form, S().nData) = Value(total);
    // lStop_ records whether a stop button was asked for, while lStop records that it was pressed.
    // Title, text, lStop_ and lReset are kept so that setTotalOn can rebuild the window with the
    // same choices.
    member(form, S().lStop_) = Value(stop);
    member(form, S().lReset) = Value(reset);
    member(form, S().nClrPane) = grey;
    // Used when there is no screen to ask. The position derived from it is provisional, as
    // center() places the window once its frame is known.
    QRect desk(0, 0, 800, 600);
    if (const QScreen* screen = QApplication::primaryScreen()) desk = screen->availableGeometry();
    const Value dlg = createWindow(vm, form, desk.height() / 2, desk.width() / 2, 130, 400);
    if (!dlg.isObject()) return form;
    const Value textBlock(xbase::Block::native(
        [form](xbase::Vm&, std::span<const Value>) { return member(form, S().cText); }, "{|| oFrm:cText}"));
    xbase::assignMember(vm, form, "oSay",
                        newKit(vm, "TSAY", {Value(1), Value(0.5), textBlock, dlg, Value(), Value(), Value(false),
                                            Value(false), Value(false), Value(false), Value(0), grey, Value(350),
                                            Value(30)}));
    if (total > 0) {
        const Value bound(xbase::Block::native(
            [form](xbase::Vm&, std::span<const Value> args) {
                // NIL or no argument only reads the position; the meter and the form share nRecord
                // through this block.
                if (!args.empty() && !args[0].isNil()) member(form, S().nRecord) = args[0];
                return member(form, S().nRecord);
            },
            "{|u| IIF(u == NIL, oFrm:nRecord, oFrm:nRecord := u)}"));
        member(form, S().oMeter) = newKit(vm, "TMETER", {Value(2), Value(0.5), bound, Value(total), dlg, Value(190),
                                                         Value(10), Value(false), Value(false)});
    }
    if (stop) {
        const Value press(xbase::Block::native(
            [form](xbase::Vm&, std::span<const Value>) {
                member(form, S().lStop) = Value(true);
                return Value();
            },
            "{|| oFrm:lStop := .T.}"));
        member(form, S().oBtnStop) = newKit(vm, "TBUTTON", {Value(4), Value(1), Value(" Detener "), dlg, press});
    }
    // NIL when no total was given, which is why each SetTotal below is guarded by the same test
    // that decided whether to build the meter.
    const Value meter = member(form, S().oMeter);
    if (total > 0) quiet(vm, meter, "SetTotal", {Value(total)});
    activateForm(vm, form, Value(), Value());
    // The run owns the program while the window is up: input to the other
    // windows is blocked (the modality takes effect when it shows again).
    if (kit::Window* d = dialogOf(vm, form)) {
        QWidget* w = d->widget();
        w->hide();
        w->setWindowModality(Qt::ApplicationModal);
        // The native window already exists after activation and has a modality of its own, so it
        // is set there as well as on the widget.
        if (QWindow* handle = w->windowHandle()) handle->setModality(Qt::ApplicationModal);
        w->show();
    }
    if (total > 0) quiet(vm, meter, "SetTotal", {Value(total)});
    // Done after the window is shown, because Qt knows the size of the frame only then.
    center(vm, form);
    if (total > 0) quiet(vm, meter, "SetTotal", {Value(total)});
    return form;
}

// A hidden meter counts too: the question is whether the window was built with one, not whether it
// is visible.
bool hasMeter(xbase::Vm& vm, const Value& form) {
    return isForm(form) && kit::windowFromValue(vm, member(form, S().oMeter)) != nullptr;
}

// FRMTEXT: false without a progress window.
bool showText(xbase::Vm& vm, const Value& form, const std::string& text, const Value& block) {
    if (!isForm(form)) return false;
    kit::Window* d = dialogOf(vm, form);
    if (d == nullptr) return false;
    // The order matters: the text is in place and the window visible before the caller's block
    // runs, and only then are events processed, so the repaint shows both. Events can run the stop
    // button's block or close the window, so callers should not reuse window pointers taken before
    // this call.
    setText(vm, form, text);
    d->show();
    if (block.isBlock()) vm.eval(block, {});
    kit::processPendingEvents();
    return true;
}

Value setTotalOn(xbase::Vm& vm, const Value& form, double total) {
    // The meter is created only while the window is being built, so a window without one is closed
    // and built again with the total. Its title, text, stop and reset choices are copied out
    // before the close.
    if (!hasMeter(vm, form)) {
        const std::string title = member(form, S().cTitle).isText() ? std::string(member(form, S().cTitle).text()) : "";
        const std::string text = member(form, S().cText).isText() ? std::string(member(form, S().cText).text()) : "";
        const bool stop = member(form, S().lStop_).logical();
        const bool reset = member(form, S().lReset).logical();
        closeWindow(vm, form);
        // Cleared so that runView builds a new window whatever the reset flag says.
        kit::ZxSettings(vm).set("oMsgRun", Value());
        return runView(vm, title, text, total, stop, reset);
    }
    const Value meter = member(form, S().oMeter);
    // Hidden until setValue shows it again, so the bar of the previous count is not seen under the
    // new total.
    if (kit::Window* m = kit::windowFromValue(vm, meter)) m->hide();
    member(form, S().nData) = Value(total);
    return quiet(vm, meter, "SetTotal", {Value(total)});
}

// The form is taken by value because it may be swapped for a rebuilt one along the way.
// prefixFirst is true for FRMSET and false for ZXMSGSET, and decides both the order of the text
// and whether the total may grow.
void setValue(xbase::Vm& vm, Value form, const Value& value, bool showCount, const Value& block,
              const std::string& prefix, bool prefixFirst) {
    if (!hasMeter(vm, form)) {
        // A total of 1 is enough to make the window come back with a meter. The rebuilt form is in
        // oMsgRun, so it is fetched again; the old one is closed by now.
        setTotalOn(vm, form, 1);
        form = current(vm);
        if (!hasMeter(vm, form)) return;
    }
    const Value meter = member(form, S().oMeter);
    if (kit::Window* m = kit::windowFromValue(vm, meter)) m->show();
    const double v = value.num();
    // For ZXMSGSET a value beyond the total raises it, so a window started with total 1 and set to
    // 5 shows "5/5" rather than "5/1".
    if (!prefixFirst && v > member(form, S().nData).num()) member(form, S().nData) = Value(v);
    if (showCount) {
        // With value 3, total 10 and prefix Clientes, FRMSET shows "Clientes 3/10" and ZXMSGSET
        // "3/10 Clientes"; an empty prefix adds no blank.
        const std::string count = numberText(v) + "/" + numberText(member(form, S().nData).num());
        std::string text;
        if (prefixFirst) text = prefix + (prefix.empty() ? "" : " ") + count;
        else text = count + (prefix.empty() ? "" : " " + prefix);
        // The caller's block and the event processing happen inside showText, so a call without
        // the count runs neither and only moves the meter.
        showText(vm, form, text, block);
    }
    quiet(vm, meter, "Set", {Value(v)});
}

// ---- functions ---------------------------------------------------------------------

void fnMsgRunView(Args& a) {
    a.ret(runView(a.vm(), a.isText(1) ? std::string(a.text(1)) : "Procesando",
                  a.isText(2) ? std::string(a.text(2)) : std::string(100, ' '), a.num(3, 0), a.logical(4),
                  a.logical(5)));
}

// ZXMSGRUN(text, title, block, total, stop, reset)
void fnZxMsgRun(Args& a) {
    xbase::Vm& vm = a.vm();
    Value w = current(vm);
    const bool live = dialogOf(vm, w) != nullptr;
    std::string title = a.isText(2) ? std::string(a.text(2)) : "Procesando";
    std::string text = a.has(1) ? asText(vm, a[1]) : std::string(100, ' ');
    // Reset is on by default and closes the window below, so its title and text are saved first: a
    // call that gives only a text opens a new window under the old title.
    if (live) {
        if (!a.isText(2) && member(w, S().cTitle).isText()) title = std::string(member(w, S().cTitle).text());
        if (!a.has(1) && member(w, S().cText).isText()) text = std::string(member(w, S().cText).text());
    }
    const bool reset = a.logical(6, true);
    if (reset && isForm(w)) {
        closeWindow(vm, w);
        kit::ZxSettings(vm).set("oMsgRun", Value());
    }
    // Read again because the reset may have emptied it. When a live window is kept, only the text
    // and block of this call take effect, not its title, total or stop choice.
    w = current(vm);
    if (dialogOf(vm, w) == nullptr) w = runView(vm, title, text, a.num(4, 0), a.logical(5), reset);
    showText(vm, w, text, a[3]);
    kit::processPendingEvents();
    a.ret(w);
}

void fnZxMsgClose(Args& a) {
    xbase::Vm& vm = a.vm();
    // Any form is closed, even one whose window is already gone, and oMsgRun is emptied in every
    // case so the next call starts afresh.
    if (const Value w = current(vm); isForm(w)) closeWindow(vm, w);
    kit::ZxSettings(vm).set("oMsgRun", Value());
    a.ret(Value());
}

void fnZxMsgHide(Args& a) {
    // The form stays in oMsgRun, so the next text update shows the same window again.
    if (kit::Window* d = dialogOf(a.vm(), current(a.vm()))) d->hide();
    a.ret(Value());
}

// ZXMSGSETTOTAL(total, title, text, stop, reset)
void fnZxMsgSetTotal(Args& a) {
    xbase::Vm& vm = a.vm();
    Value w = current(vm);
    const double total = a.num(1, 0);
    if (dialogOf(vm, w) == nullptr)
        w = runView(vm, a.isText(2) ? std::string(a.text(2)) : "Procesando",
                    a.isText(3) ? std::string(a.text(3)) : std::string(100, ' '), total, a.logical(4), a.logical(5));
    // Also runs for a window just built above, which hides its new meter until the first value
    // arrives.
    a.ret(setTotalOn(vm, w, total));
}

// ZXMSGSET(value, show count, block, text)
void fnZxMsgSet(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value w = current(vm);
    // Setting a value does not open a progress window by itself; without a live one the call does
    // nothing.
    if (dialogOf(vm, w) == nullptr) return a.ret(Value());
    setValue(vm, w, a[1], a.logical(2), a[3], a.isText(4) ? trimmed(a.text(4)) : "", false);
    a.ret(Value());
}

// ZXMSGSETTEXT(text, block)
void fnZxMsgSetText(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string text = a.isText(1) ? std::string(a.text(1)) : std::string();
    Value w = current(vm);
    if (dialogOf(vm, w) == nullptr) {
        // A new window uses the text as its title too, so it is trimmed and cut to 100 characters;
        // a window already up gets the text in full.
        std::string cut = trimmed(text);
        if (cut.size() > 100) cut.resize(100);
        w = runView(vm, cut, cut, 0, false, false);
        // runView has already placed the text, but the caller's block and the pending events are
        // handled only here.
        showText(vm, w, cut, a[2]);
        return a.ret(Value());
    }
    showText(vm, w, text, a[2]);
    a.ret(Value());
}

// ---- the form's methods --------------------------------------------------------------

void frmTitle(Args& a) {
    quiet(a.vm(), member(a.self(), S().oDlg), "SetText", {a[1]});
    if (kit::Window* d = dialogOf(a.vm(), a.self())) d->widget()->update();
    a.ret(Value());
}

void frmSetTotal(Args& a) { a.ret(setTotalOn(a.vm(), a.self(), a.num(1, 0))); }

void frmSet(Args& a) {
    // The methods act on the form they are called on, whereas the ZXMSG functions work on the one
    // in oMsgRun. The prefix is not trimmed here, unlike in ZXMSGSET.
    setValue(a.vm(), a.self(), a[1], a.logical(2), a[3], a.isText(4) ? std::string(a.text(4)) : "", true);
    a.ret(Value());
}

void frmText(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value block = a.has(2) ? a[2] : Value();
    // Answers false when the form has no live window; the text is then not stored and the block
    // not run.
    a.ret(Value(showText(vm, a.self(), asText(vm, a[1]), block)));
}

void frmSay(Args& a) {
    xbase::Vm& vm = a.vm();
    if (!isForm(a.self())) return a.ret(Value(false));
    const std::string text = a.isText(1) ? std::string(a.text(1)) : asText(vm, a[1]);
    // Without a window FRMSAY still keeps the text in the form, runs the block and answers true,
    // so code that reports its steps works whether or not the window is up.
    if (dialogOf(vm, a.self()) == nullptr) {
        setText(vm, a.self(), text);
        if (a.isBlock(2)) vm.eval(a[2], {});
        return a.ret(Value(true));
    }
    a.ret(Value(showText(vm, a.self(), text, a[2])));
}

}  // namespace

void addProgressMethods(xbase::ClassBuilder& b) {
    b.method("FRMTITLE", &frmTitle)
        .method("FRMCENTRAR", [](Args& a) {
            center(a.vm(), a.self());
            a.ret(Value());
        })
        .method("FRMSETTOTAL", &frmSetTotal)
        .method("FRMSET", &frmSet)
        .method("FRMTEXT", &frmText)
        .method("FRMSAY", &frmSay)
        .method("FRMHIDE", [](Args& a) {
            if (kit::Window* d = dialogOf(a.vm(), a.self())) d->hide();
            a.ret(Value());
        })
        .method("FRMSHOW", [](Args& a) {
            if (kit::Window* d = dialogOf(a.vm(), a.self())) d->show();
            a.ret(Value());
        })
        .method("FRMCLOSE", [](Args& a) {
            xbase::Vm& vm = a.vm();
            if (dialogOf(vm, a.self()) != nullptr) closeWindow(vm, a.self());
            kit::ZxSettings(vm).set("oMsgRun", Value());
            a.ret(Value());
        });
}

void registerProgressFunctions(xbase::Registry& reg) {
    reg.add("MSGRUNVIEW", &fnMsgRunView);
    // FRMTEXT(text): the progress window shown once, then only its text
    // changes; the window (oMsgRun) is returned.
    reg.add("FRMTEXT", [](Args& a) {
        xbase::Vm& vm = a.vm();
        const std::string text = asText(vm, a[1]);
        const Value w = current(vm);
        if (dialogOf(vm, w) == nullptr) runView(vm, "Procesando", text, 0, false, false);
        else showText(vm, w, text, Value());
        // Fetched again because runView may have installed a new form and the events in showText
        // may have changed it. Storing the text once more keeps it in the form even when no window
        // could be made.
        if (const Value shown = current(vm); isForm(shown)) setText(vm, shown, text);
        a.ret(current(vm));
    });
    reg.add("ZXMSGRUN", &fnZxMsgRun);
    reg.add("ZXMSGCLOSE", &fnZxMsgClose);
    reg.add("ZXMSGHIDE", &fnZxMsgHide);
    reg.add("ZXMSGSETTOTAL", &fnZxMsgSetTotal);
    reg.add("ZXMSGSET", &fnZxMsgSet);
    reg.add("ZXMSGSETTEXT", &fnZxMsgSetText);
}

}  // namespace zx::forms
