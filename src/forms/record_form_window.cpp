// The record form's window in its three shapes (an MDI child holding an
// inner dialog, an MDI child that is itself the form, a dialog), its
// activation, focus and closing.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "common/hooks_runner.h"
#include "forms/form_designer.h"
#include "forms/layout_runtime.h"
#include "forms/record_form.h"
#include "kit/control_messages.h"
#include "kit/grid_control.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/path.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::forms {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

constexpr unsigned kChildStyle = 0x40000000u | 0x10000000u;  // WS_CHILD | WS_VISIBLE

const FormSlots& S() { return formSlots(); }


// The callable is copied into the block together with what its lambda captured. Callers here
// capture by value, because the blocks are kept on windows and slots and run after the function
// that built them has returned; a captured reference to a local would dangle.
template <class F>
Value block(F f, std::string text = "{|| ...}") {
    return Value(xbase::Block::native(
        [f](xbase::Vm& vm, std::span<const Value> args) -> Value { return f(vm, args); }, std::move(text)));
}


// A check consents unless it answers a logical false: a block that returns NIL or a number does
// not keep the window open.
bool verdict(const Value& v) { return v.isLogical() ? v.logical() : true; }

bool fileExists(const std::string& path) {
    // The error_code form of exists does not throw for a file system error; such an error reads as
    // a missing file. An empty path is turned away before it is resolved.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(platform::resolvePath(path), ec);
}


// A missing layout file is taken from the source folder, fetched from the
// server, or reported to support, in that order.
void findMissingLayout(xbase::Vm& vm, const Value& form, const std::string& file) {
    if (file.empty() || fileExists(file)) return;
    kit::ZxSettings zx(vm);
    std::string name = file;
    // With "FORMS\CLIENT.EDT" the name becomes "CLIENT.EDT"; further down the folder is what is
    // left in front, "FORMS\", with its separator, and bare is "CLIENT".
    if (const auto cut = name.find_last_of("\\/:"); cut != std::string::npos) name.erase(0, cut + 1);
    const std::string source = zx.text("cFileSource");
    // Folder and name are joined as they are, so cFileSource has to end in its own separator.
    if (!source.empty() && fileExists(source + name)) {
        std::error_code ec;
        // A failed copy raises nothing and is not tested through ec. The fileExists checks below
        // decide instead: each later source is tried only while the file is still absent.
        std::filesystem::copy_file(platform::resolvePath(source + name), platform::resolvePath(file),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        common::runScriptHook(vm, "ZXSCRIMPORT", {Value(file)});
    }
    // The download is tried just for forms whose lFileEdt is set; other forms go straight on to
    // the support report when the file is still missing.
    if (!fileExists(file) && member(form, S().lFileEdt).logical()) {
        std::string folder = file.substr(0, file.size() - name.size());
        common::runScriptHook(vm, "ZXDIRAPLDOWN",
                              {Value(name), Value(folder), Value(false), zx.get("lServerDown", Value(false))});
    }
    if (!fileExists(file)) {
        std::string bare = name;
        if (const auto dot = bare.rfind('.'); dot != std::string::npos) bare.erase(dot);
        common::runScriptHook(vm, "ZXREGSOPORTEAUTO", {Value("EDT"), Value(file), Value("Archivo " + bare + " no Existe")});
    }
}

Value brushFor(xbase::Vm& vm, const Value& form) {
    const std::string bmp = textOf(member(form, S().cFileBmp));
    // NIL stands for no brush, and createWindow hands it on to the window constructors as it is.
    // The bitmap is looked for in the BITMAPS folder, so cFileBmp holds a bare file name.
    if (bmp.empty() || !fileExists("BITMAPS\\" + bmp)) return Value();
    return quiet(vm, vm.call("TBRUSH"), "New", {Value(), Value(), Value("BITMAPS\\" + bmp)});
}

Value keyHandler(const Value& form) {
    return block(
        [form](xbase::Vm& vm, std::span<const Value> args) -> Value {
            // A call without arguments is passed on as key 0. The block answers NIL whatever
            // runKey returned.
            const int key = args.empty() ? 0 : numberOf(args[0], 0);
            return runKey(vm, form, key) ? Value() : Value();
        },
        "{|nKey| oZxEdit:RunKey(nKey)}");
}

void applyLayout(xbase::Vm& vm, const Value& form, const Value& dlg) {
    if (kit::Window* w = kit::windowFromValue(vm, dlg))
        putControls(vm, *w, true, false, form);
}

void afterControls(xbase::Vm& vm, const Value& form) {
    // Runs after the bar and the layout's controls have been put in, in all three window shapes;
    // callers have to keep that order.
    vm.call("AJUSTBUTTONS", {form});
}

// The window opened with nothing of its own focused: the form's focus
// control, else its first field grid, else its first control that takes
// the focus (a bar button aside), so that the keys reach the form at once.
void focusFirstControl(xbase::Vm& vm, const Value& form) {
    kit::Window* d = kit::windowFromValue(vm, member(form, S().oDlg));
    if (d == nullptr || d->destroyed() || d->widget() == nullptr) return;
    // Focus already inside the dialog is left alone, so a control focused by an init block keeps
    // it. isAncestorOf is false for the widget itself, so focus on the bare dialog still counts as
    // nothing focused.
    if (QWidget* f = QApplication::focusWidget(); f != nullptr && d->widget()->isAncestorOf(f)) return;
    kit::Window* target = kit::windowFromValue(vm, member(form, S().oFocus));
    if (target == nullptr) {
        const Value grids = xbase::readData(vm, form, "aScrollGets");
        // Script arrays count from 1 through at(), so this is the first entry of aScrollGets; its
        // grid is read from oBrw.
        if (grids.isArray() && grids.array().size() > 0 && grids.array().at(1).isObject())
            target = kit::windowFromValue(vm, xbase::readData(vm, grids.array().at(1), "oBrw"));
    }
    if (target == nullptr)
        for (kit::Window* c : d->controls())
            if (!c->destroyed() && c->takesFocus() && c->isEnabledNow() && !kit::isKindOf(*c, "TBAR")) {
                target = c;
                break;
            }
    if (target != nullptr && !target->destroyed()) target->setFocus();
}

void runInit(xbase::Vm& vm, const Value& form, const Value& init) {
    // The block given to Activate runs first, then the form's own bInit, and the focus is settled
    // last, since either block may move it or end the form.
    if (init.isBlock()) vm.eval(init, {form});
    Value& own = member(form, S().bInit);
    if (own.isBlock()) {
        const Value b = own;
        // The slot gets a harmless block before the real one is evaluated, so bInit runs once even
        // if it leads back here. The copy in b keeps the running block alive after its slot has
        // been overwritten.
        own = block([](xbase::Vm&, std::span<const Value>) { return Value(true); }, "{|| .T.}");
        vm.eval(b, {form});
    }
    // An init block may already have ended the form; lSalir is then set and its controls must not
    // be given the focus.
    if (!member(form, S().lSalir).logical()) focusFirstControl(vm, form);
}

void endWindow(xbase::Vm& vm, const Value& w) {
    if (!w.isObject()) return;
    // bValid is dropped before End, so a close that has been decided is not put to the window's
    // valid block again and cannot be refused by it.
    xbase::assignMember(vm, w, "bValid", Value());
    quiet(vm, w, "End");
}

// ---- methods --------------------------------------------------------------------

void formCreateWindow(Args& a) {
    // Arguments 2 to 5 are top, left, height and width, with 5, 5, 400 and 600 when absent; the
    // first argument is not read here. Height comes before width, the reverse of the order in the
    // layout file and in Cargo.
    a.ret(createWindow(a.vm(), a.self(), numberOf(a[2], 5), numberOf(a[3], 5), numberOf(a[4], 400), numberOf(a[5], 600)));
}

void formActivate(Args& a) {
    // The error-system flag puts the program's error handler in place.
    if (a.isLogical(3) && a[3].logical() && a.vm().registry().has("ERRORSYS")) a.vm().call("ERRORSYS", {Value(true)});
    activateForm(a.vm(), a.self(), a[1], a[2]);
    a.ret(Value());
}

// Esc that asked the dialog to end (from a control that ends its dialog
// on Esc) while the form includes, modifies or finds: the form's own Esc,
// the cancel, runs instead and the window stays.
bool escapeWhileEditing(xbase::Vm& vm, const Value& form) {
    kit::Window* dlg = kit::windowFromValue(vm, member(form, S().oDlg));
    if (dlg == nullptr || dlg->lastKey() != 27 || !member(form, S().oTable).isObject()) return false;
    // The form counts as editing only when both nOption and nMode are non-zero. Otherwise the Esc
    // is left to the caller's normal closing rules.
    const int option = numberOf(member(form, S().nOption), 0);
    if (option == 0 || numberOf(member(form, S().nMode), 0) == 0) return false;
    // The key is cleared before the cancel runs: the cancel may lead to another valid check, and a
    // 27 still standing there would be taken for a second Esc.
    dlg->setLastKey(0);
    runKey(vm, form, 27);
    return true;
}

void formValidDlg(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    vm.send(self, "DestroyMsg");
    kit::Window* dlg = kit::windowFromValue(vm, member(self, S().oDlg));
    if (escapeWhileEditing(vm, self)) return a.ret(Value(false));
    // An Esc outside editing does not close the dialog, nor does a close while the form holds a
    // table. closeForm gets past this rule because endWindow removes bValid before it ends the
    // dialog.
    if ((dlg != nullptr && dlg->lastKey() == 27) || member(self, S().oTable).isObject()) return a.ret(Value(false));
    const Value& valid = member(self, S().bValid);
    a.ret(Value(valid.isBlock() ? verdict(vm.eval(valid, {self})) : true));
}

void formValidWnd(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // ONCLOSE goes out before either check, and the bValid block set by activateForm sends it
    // again. A handler can therefore see it twice in one close, and also in a close that is then
    // refused.
    vm.send(self, "ONCLOSE");
    vm.send(self, "DestroyMsg");
    // Two checks must both agree: first the block passed by the caller, then the form's bValid.
    // The first refusal stops the chain, so the second block is not run.
    if (a.isBlock(1) && !verdict(vm.eval(a[1], {self}))) return a.ret(Value(false));
    const Value& valid = member(self, S().bValid);
    if (valid.isBlock() && !verdict(vm.eval(valid, {self}))) return a.ret(Value(false));
    a.ret(Value(true));
}

void formGotFocus(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    kit::Window* dlg = kit::windowFromValue(vm, member(self, S().oDlg));
    // The last key is read before the focus moves and put back after the control has been focused,
    // so that returning to the form does not lose or change it.
    const int lastKey = dlg ? dlg->lastKey() : 0;
    vm.send(self, "Prepare");
    kit::ZxSettings(vm).set("cHelpRtf", member(self, S().cFileRtf));
    // A true first argument means the window is already receiving the focus. The bGotFocus blocks
    // in activateForm pass it so that the handler does not focus the dialog from within its own
    // focus event.
    if (!a.logical(1) && dlg != nullptr) dlg->setFocus();
    // oControl is the control that formLostFocus noted when the form was left. It may have been
    // destroyed since, hence the checks before it is focused.
    const Value control = member(self, S().oControl);
    if (kit::Window* c = kit::windowFromValue(vm, control); c != nullptr && !c->destroyed() && c->widget()) {
        c->setFocus();
        c->refresh();
        if (dlg) dlg->setLastKey(lastKey);
    }
    if (const Value& b = member(self, S().bGotFocus); b.isBlock()) vm.eval(b, {self});
    // The list is filled at the end of activateForm from the FRMGETBRW hook; until then, or when
    // the hook gives no array, no grid is told.
    if (const Value& grids = member(self, S().aBrwFocus); grids.isArray())
        for (const Value& g : grids.array().items()) common::runScriptHook(vm, "BRWGOTFOCUS", {g});
    a.ret(Value());
}

void formLostFocus(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const Value current = kit::currentControl(vm);
    // With no current control the earlier note is kept, so the form still has a place to return
    // to.
    if (current.isObject()) member(self, S().oControl) = current;
    if (const Value& b = member(self, S().bLostFocus); b.isBlock()) vm.eval(b, {self});
    if (const Value& grids = member(self, S().aBrwFocus); grids.isArray())
        for (const Value& g : grids.array().items()) common::runScriptHook(vm, "BRWLOSTFOCUS", {g});
    a.ret(Value());
}

void formSetIcon(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // The dialog shape has no oWnd, so the icon goes to oDlg there; in both MDI shapes it goes to
    // the MDI child.
    const Value wnd = member(self, S().oWnd).isObject() ? member(self, S().oWnd) : member(self, S().oDlg);
    if (!wnd.isObject() || !a.isText(1)) return a.ret(Value(false));
    std::string file(a.text(1));
    // "CLIENT" becomes "BITMAPS\CLIENT.ICO", while a name with a dot anywhere in it is used with
    // the ending it has.
    if (file.find('.') == std::string::npos) file += ".ICO";
    const Value icon = quiet(vm, vm.call("TICON"), "New",
                             {Value(), Value(), Value(), Value("BITMAPS\\" + file)});
    if (icon.isObject()) quiet(vm, wnd, "SetIcon", {icon});
    // The answer says whether the icon object was made, not whether the window took it.
    a.ret(Value(icon.isObject()));
}

void formSetTimer(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    Value& timer = member(self, S().oTmr);
    // With an interval in the second argument the old timer is ended and a new one is started.
    // Without it just the action is swapped and the running timer keeps its interval. The MDI
    // shapes already have an idle timer from createWindow; a dialog has none, so there an action
    // alone changes nothing until an interval has been given.
    if (a.isNumber(2)) {
        quiet(vm, timer, "End");
        const Value owner = member(self, S().oWnd).isObject() ? member(self, S().oWnd) : member(self, S().oDlg);
        timer = quiet(vm, vm.call("TTIMER"), "New", {a[2], a[1], owner});
        quiet(vm, timer, "Activate");
    } else if (timer.isObject()) {
        xbase::assignMember(vm, timer, "bAction", a[1]);
    }
    a.ret(timer);
}

// ---- module functions --------------------------------------------------------------

bool classIn(const kit::Window& w, const std::vector<std::string>& classes) {
    return std::any_of(classes.begin(), classes.end(), [&](const std::string& c) { return kit::isKindOf(w, c); });
}

// SETFOCUSGET(oWnd, cClasses, lRefresh, oFocus)
void fnSetFocusGet(Args& a) {
    xbase::Vm& vm = a.vm();
    kit::Window* w = kit::windowFromValue(vm, a[1]);
    if (w == nullptr) return a.ret(Value());
    std::vector<std::string> classes;
    std::string list = a.isText(2) ? std::string(a.text(2)) : "TGET,TMULTIGET,TCOMBOBOX,TBMPGET,TCHECKBOX";
    // Splits at commas and drops empty pieces: "TGET,,TCOMBOBOX" gives two classes, and a trailing
    // comma adds none. Blanks are not trimmed, so a space after a comma becomes part of the class
    // name.
    for (std::size_t p = 0; p <= list.size();) {
        const auto comma = list.find(',', p);
        std::string c = list.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
        if (!c.empty()) classes.push_back(c);
        if (comma == std::string::npos) break;
        p = comma + 1;
    }
    const bool refresh = a.logical(3, true);
    kit::Window* target = kit::windowFromValue(vm, a[4]);
    for (kit::Window* c : w->controls()) {
        // The loop goes on after a target is found, because each control has to lose its old last
        // key, an Esc for example, and be refreshed when asked.
        c->setLastKey(0);
        // A control passed as oFocus wins without any test of class or enabled state. Otherwise
        // the first enabled control of a listed class, in the window's control order, is taken.
        if (target == nullptr && classIn(*c, classes) && c->isEnabledNow()) target = c;
        if (refresh) c->refresh();
    }
    if (target == nullptr) return a.ret(Value());
    target->evaluateWhens();
    target->setFocus();
    w->setLastKey(0);
    a.ret(target->self());
}

// KILLCONTROL(oWnd, lDesign) / KILLXBRW(oWnd): open cell edits of the
// window's grids are cancelled.
// A grid's open cell edit is cancelled: a grid class of the product's that
// cancels its own edits does so; the kit's grid closes each column's open
// cell editor.
void cancelGridEdit(xbase::Vm& vm, const Value& grid) {
    if (!grid.isObject()) return;
    if (xbase::hasMessage(grid, "CancelEdit")) {
        quiet(vm, grid, "CancelEdit");
        return;
    }
    const Value columns = xbase::readData(vm, grid, "aCols");
    if (columns.isArray())
        for (const Value& column : columns.array().items()) kit::closeCellEditor(column);
}

void cancelGridEdits(xbase::Vm& vm, const Value& window) {
    kit::Window* w = kit::windowFromValue(vm, window);
    if (w == nullptr) return;
    for (kit::Window* c : w->controls())
        if (kit::isKindOf(*c, "TXBROWSE")) cancelGridEdit(vm, c->self());
}

// AJUSTADLG(oWnd, oDlg, nTop, nLeft, nWidth, nHeight, oForm)
void fnAjustaDlg(Args& a) {
    xbase::Vm& vm = a.vm();
    kit::Window* wnd = kit::windowFromValue(vm, a[1]);
    kit::Window* dlg = kit::windowFromValue(vm, a[2]);
    if (wnd == nullptr || dlg == nullptr) return a.ret(Value());
    // The new size comes from the dialog itself; of the arguments only the window, the dialog and
    // the form are read.
    const int width = dlg->width();
    const int height = dlg->height();
    const Value form = a[7];
    const Value adjust = isForm(form) ? member(form, S().oAdjustWnd) : Value();
    if (adjust.isObject() && vm.registry().has("ADJUSTWND")) {
        // The answer is read as top and left. If it has fewer than two elements the dialog stays
        // where it is; its size is kept in either case.
        const Value at = vm.call("ADJUSTWND", {adjust, Value(100), Value(100)});
        if (at.isArray() && at.array().size() >= 2)
            dlg->move(numberOf(at.array().at(1), 0), numberOf(at.array().at(2), 0), width, height);
        if (kit::isKindOf(*kit::windowFromValue(vm, adjust), "TXBROWSE")) common::runScriptHook(vm, "FRMMOVE", {form});
    } else {
        dlg->move(0, 0, width, height);
    }
    // Without a parent widget the window is not embedded in another one, and its size is left
    // alone.
    if (QWidget* ww = wnd->widget(); ww != nullptr && ww->parentWidget() != nullptr) {
        // The MDI child takes the size of the dialog it holds.
        QWidget* body = wnd->clientWidget();
        // The difference between window and client area is the room taken by frame, title and
        // bars. With a window 620 wide, a client area 604 wide and a dialog 500 wide, the window
        // becomes 516. A negative difference is treated as none when the window is moved.
        const int dw = body ? ww->width() - body->width() : 0;
        const int dh = body ? ww->height() - body->height() : 0;
        const QRect r = ww->geometry();
        wnd->move(r.top(), r.left(), width + std::max(0, dw), height + std::max(0, dh));
    }
    a.ret(Value());
}

}  // namespace

// ---- the window -----------------------------------------------------------------------

Value createWindow(xbase::Vm& vm, const Value& form, int top, int left, int height, int width) {
    const FormSlots& s = S();
    // A second call returns the dialog that already exists instead of building another. A form
    // with lWnd off gets no window, and the result is then the empty slot.
    if (member(form, s.oDlg).isObject() || !member(form, s.lWnd).logical()) return member(form, s.oDlg);
    kit::ZxSettings zx(vm);
    // Both lists are emptied before the layout is loaded, so that entries from a form opened
    // earlier are not mixed with this one's.
    zx.set("aFonts", Value(Array::make()));
    zx.set("aPutControls", Value(Array::make()));
    const std::string file = textOf(member(form, s.cFileEdit));
    // Must come before the test below, since it may bring the file in. When the file stays
    // missing, the form opens at the place and size passed in.
    findMissingLayout(vm, form, file);
    zx.set("cHelpRtf", Value(""));
    int back = -1, fore = -1;
    if (fileExists(file)) {
        const Value lines = loadLayoutFile(vm, file, form);
        // The first row carries the form itself: fields 3 to 8 are top, left, width, height,
        // background and text colour. A short row is allowed, because a missing field reads as NIL
        // and the value already held stays. With six fields, for instance, both colours remain -1.
        if (lines.isArray() && lines.array().size() >= 1 && lines.array().at(1).isArray()) {
            const auto& first = lines.array().at(1).array();
            auto field = [&](std::size_t n) { return n <= first.size() ? first.at(n) : Value(); };
            top = std::max(1, numberOf(field(3), top));
            left = std::max(1, numberOf(field(4), left));
            width = numberOf(field(5), width);
            height = numberOf(field(6), height);
            back = numberOf(field(7), -1);
            fore = numberOf(field(8), -1);
        }
        zx.set("cHelpRtf", member(form, s.cFileRtf));
    }
    // Both colours use -1 for not given, but zero is treated differently: a text colour of 0 is a
    // real colour, whereas a background of 0 falls back to the form's nClrPane.
    const Value textColor = fore >= 0 ? Value(fore) : Value(0);
    const Value backColor = back > 0 ? Value(back) : member(form, s.nClrPane);
    const std::string title = textOf(member(form, s.cTitle));
    const bool mdi = recordForms(vm).mdiMode;
    const Value brush = brushFor(vm, form);
    // Kept in the form so that endForm can end it.
    member(form, s.oBrush) = brush;
    Value dlg, wnd;
    // The timer starts with an action that does nothing; SetTimer can later give it a real one
    // without creating another. It is kept in oTmr, where endForm finds it to stop it.
    auto timerOn = [&](const Value& owner) {
        const Value idle = block([](xbase::Vm&, std::span<const Value>) { return Value(); }, "{|| NIL}");
        Value t = quiet(vm, vm.call("TTIMER"), "New", {Value(500), idle, owner});
        quiet(vm, t, "Activate");
        member(form, s.oTmr) = t;
    };
    auto iconOn = [&](const Value& w) {
        const Value icon = zx.get("oIco");
        if (icon.isObject()) quiet(vm, w, "SetIcon", {icon});
    };
    const Value mainWnd = vm.registry().has("ZXWNDMAIN") ? vm.call("ZXWNDMAIN") : Value();
    if (mdi && member(form, s.lDlg).logical()) {
        // The child is made one unit high and with no width, under a loading title. activateForm
        // puts in the real title, and AJUSTADLG gives the child the size of the dialog it holds
        // once that is known.
        wnd = newKit(vm, "TMDICHILD",
                     {Value(top), Value(left), Value(top + 1), Value(left), Value("Cargando... " + title), Value(),
                      Value(), mainWnd, Value(), member(form, s.lVScroll), textColor, backColor, Value(), brush,
                      Value(true), member(form, s.lHScroll)});
        timerOn(wnd);
        iconOn(wnd);
        // The dialog starts at 0, 0 inside the child and its last row and column are passed, not
        // its size: a width of 600 gives a right edge of 599. The child style keeps it inside the
        // window given as its parent.
        dlg = newKit(vm, "TDIALOG",
                     {Value(0), Value(0), Value(height - 1), Value(width - 1), Value(title), Value(), Value(),
                      Value(false), Value(static_cast<double>(kChildStyle)), textColor, backColor, brush, wnd,
                      Value(true)});
        // Set only where the dialog has no value yet, so a choice already made is kept.
        if (xbase::readData(vm, dlg, "lClrPaneZx").isNil()) xbase::assignMember(vm, dlg, "lClrPaneZx", Value(false));
    } else if (mdi) {
        wnd = newKit(vm, "TMDICHILD",
                     {Value(top), Value(left), Value(top + height), Value(left + width), Value(title), Value(),
                      Value(), mainWnd, Value(), member(form, s.lVScroll), textColor, backColor, Value(), brush,
                      Value(true), member(form, s.lHScroll)});
        newKit(vm, "TMSGBAR", {wnd, Value(""), Value(false), Value(false), Value(false), Value(false)});
        timerOn(wnd);
        iconOn(wnd);
        // Both slots then hold the same object. Code that ends the windows compares the two and
        // ends it once.
        dlg = wnd;
    } else {
        top = std::min(top, 130);
        Value parent = recordForms(vm).dialogParent;
        // A form opened from oZxLbx hangs on that object's bar when it has one, in place of the
        // general dialog parent.
        if (const Value& lbx = member(form, s.oZxLbx); lbx.isObject()) {
            const Value bar = xbase::readData(vm, lbx, "oBar");
            if (bar.isObject()) parent = bar;
        }
        // Its own scroll bars when the form asks for them (SetScroll).
        unsigned bars = 0;
        // With neither scroll flag set, NIL is passed as the style instead of 0, leaving the
        // choice to the dialog class.
        if (member(form, s.lVScroll).logical()) bars |= kit::style::kVScroll;
        if (member(form, s.lHScroll).logical()) bars |= kit::style::kHScroll;
        dlg = newKit(vm, "TDIALOG",
                     {Value(top), Value(left), Value(top + height - 1), Value(left + width - 1), Value(title), Value(),
                      Value(), Value(false), bars ? Value(static_cast<double>(bars)) : Value(), textColor, backColor,
                      brush, parent, Value(true)});
        xbase::assignMember(vm, dlg, "lHelpIcon", Value(false));
    }
    // In the dialog shape wnd is still NIL here. Other methods rely on that: an oWnd that is not
    // an object sends them to oDlg.
    member(form, s.oWnd) = wnd;
    member(form, s.oDlg) = dlg;
    // Cargo carries the final place to activateForm in the order top, left, width, height. It has
    // to stay a four-element array until then.
    xbase::assignMember(vm, dlg, "Cargo", Value(Array::of({Value(top), Value(left), Value(width), Value(height)})));
    xbase::assignMember(vm, dlg, "bKeyDown", keyHandler(form));
    bindFormKeys(vm, form);
    // The default window is the one that holds the form's controls: the MDI child when it is
    // itself the form, otherwise the dialog.
    kit::setDefaultWindow(vm, mdi && !member(form, s.lDlg).logical() ? wnd : (mdi ? dlg : dlg));
    return dlg;
}

Value attachScroller(xbase::Vm& vm, const Value& window, const Value& size) {
    // The size needs at least four elements, and every element must be a number. Anything else
    // gives NIL, which callers take as a form without scrolling.
    if (!size.isArray() || size.array().size() < 4) return Value();
    for (const Value& v : size.array().items())
        if (!v.isNumber()) return Value();
    kit::Window* w = kit::windowFromValue(vm, window);
    if (w == nullptr || w->destroyed()) return Value();
    const auto& r = size.array();
    return newKit(vm, "TScrWnd", {window, r.at(1), r.at(2), r.at(3), r.at(4)});
}

void activateForm(xbase::Vm& vm, const Value& form, const Value& init, const Value& valid) {
    const FormSlots& s = S();
    RecordForms& forms = recordForms(vm);
    kit::ZxSettings zx(vm);
    const bool mdi = forms.mdiMode;
    // The shape is noted in the form because endForm needs it later. It is set even for a form
    // without a window, which leaves two lines below.
    member(form, s.lMdi) = Value(mdi);
    if (!member(form, s.lWnd).logical()) return;
    zx.set("cTopic", member(form, s.cTopic));
    zx.set("cFileChm", member(form, s.cFileChm));
    if (member(form, s.aCopyEdit).isNil() && member(form, s.aVars).isArray())
        member(form, s.aCopyEdit) = Value(Array::of(member(form, s.aVars).array().items()));
    if (member(form, s.cSingular).isNil()) member(form, s.cSingular) = member(form, s.cTitle);
    const Value dlg = member(form, s.oDlg);
    const Value wnd = member(form, s.oWnd);
    if (!dlg.isObject()) return;
    int top = 0, left = 0, width = 600, height = 400;
    // If Cargo is not the four-element array from createWindow, the form falls back to 0, 0 and
    // 600 by 400. Negative positions are raised to 0.
    if (const Value cargo = xbase::readData(vm, dlg, "Cargo"); cargo.isArray() && cargo.array().size() >= 4) {
        top = std::max(0, numberOf(cargo.array().at(1), 0));
        left = std::max(0, numberOf(cargo.array().at(2), 0));
        width = numberOf(cargo.array().at(3), width);
        height = numberOf(cargo.array().at(4), height);
    }
    // In mode 1 with lFirst set, loading replaces any bInit given before. In the other cases a
    // block already there is kept, and an empty slot gets one that answers true.
    if (numberOf(member(form, s.nMode), 0) == 1 && member(form, s.lFirst).logical())
        member(form, s.bInit) = block(
            [form](xbase::Vm& vm, std::span<const Value>) { return sendIfThere(vm, form, "Load", {Value(1)}); },
            "{|| oZxEdit:Load(1)}");
    else if (!member(form, s.bInit).isBlock())
        member(form, s.bInit) = block([](xbase::Vm&, std::span<const Value>) { return Value(true); }, "{|| .T.}");
    // This replaces any earlier bValid. Closing first sends ONCLOSE and then lets Cancel decide;
    // only a logical false from it keeps the form open. A class without Cancel lets the close go
    // on.
    member(form, s.bValid) = block(
        [form](xbase::Vm& vm, std::span<const Value>) {
            vm.send(form, "ONCLOSE");
            if (xbase::hasMethod(form.object().cls(), "Cancel"))
                return Value(verdict(vm.send(form, "Cancel", {Value(true), Value(true)})));
            return Value(true);
        },
        "{|| oZxEdit:ONCLOSE(), oZxEdit:Cancel(.T., .T.)}");

    zx.set("aId", Value(Array::make()));
    if (kit::Window* d = kit::windowFromValue(vm, dlg)) autoId(vm, *d, 0, "", false);
    // Cleared at each activation: endForm does nothing while lSalir is set, so a form opened a
    // second time would otherwise never release its table, brush and timer.
    member(form, s.lSalir) = Value(false);
    xbase::assignMember(vm, form, "lValid", Value(false));
    // This lists the controls that exist now. The two dialog shapes put in the layout's controls
    // later, in their init blocks, so those are not part of aControls.
    if (kit::Window* d = kit::windowFromValue(vm, dlg)) {
        std::vector<Value> controls;
        for (kit::Window* c : d->controls()) {
            controls.push_back(c->self());
            if (kit::isKindOf(*c, "TCOMBOBOX") && vm.registry().has("COMBOINI")) vm.call("COMBOINI", {c->self()});
        }
        member(form, s.aControls) = Value(Array::of(controls));
    }
    vm.call("ACTIVATEKEY", {member(form, s.aSetKey), dlg});

    const bool inner = mdi && member(form, s.lDlg).logical();
    const Value file = member(form, s.cFileEdit);
    const Value design = member(form, s.lDesign);
    // The layout is saved while the window and its controls still exist, then the edits are
    // closed, and endForm comes last because it ends the table and the other objects.
    auto saveAndEnd = [form, file, design](xbase::Vm& vm, const Value& dialog) {
        if (kit::Window* d = kit::windowFromValue(vm, dialog))
            saveLayout(vm, d, false, textOf(file), true, textOf(member(form, S().cTable)), false, form);
        vm.send(form, "CloseAllEdit");
        endForm(vm, form);
    };
    if (inner) {
        quiet(vm, wnd, "SetText", {member(form, s.cTitle)});
        // When the dialog agrees to end, the child around it is ended as well, so that no empty
        // window stays behind. endWindow clears that window's bValid first, so wndValid is not
        // asked on this path.
        const Value dlgValid = block(
            [form, wnd](xbase::Vm& vm, std::span<const Value>) {
                const bool ok = verdict(vm.send(form, "ValidDlg"));
                if (ok) {
                    kit::ZxSettings(vm).set("aId", Value(Array::make()));
                    endWindow(vm, wnd);
                }
                return Value(ok);
            },
            "{|| oZxEdit:ValidDlg()}");
        // The controls must be in place before runInit, because the init blocks may use them and
        // the focus search walks through them. lActivated is already true when those blocks run.
        const Value dlgInit = block(
            [form, init](xbase::Vm& vm, std::span<const Value>) {
                const Value dialog = member(form, S().oDlg);
                if (kit::Window* d = kit::windowFromValue(vm, dialog)) d->move(0, 0, d->width(), d->height());
                member(form, S().lActivated) = Value(true);
                // A message bar is added only if the form wants one and the window has none, so
                // the dialog's init cannot create a second.
                if (member(form, S().lMsgBar).logical() && !xbase::readData(vm, member(form, S().oWnd), "oMsgBar").isObject())
                    newKit(vm, "TMSGBAR", {member(form, S().oWnd), Value(""), Value(false), Value(false), Value(false),
                                           Value(false)});
                putBar(vm, form);
                messageBarOn(vm, form);
                applyLayout(vm, form, dialog);
                afterControls(vm, form);
                runInit(vm, form, init);
                // In mode 0 the focus is set once more, to oFocus or else the first enabled field,
                // without refreshing the controls.
                if (numberOf(member(form, S().nMode), 0) == 0)
                    vm.call("SETFOCUSGET", {dialog, Value(), Value(false), member(form, S().oFocus)});
                return Value(true);
            },
            "{|| oZxEdit:Init()}");
        vm.send(dlg, "Activate", {Value(), Value(), Value(), Value(false), dlgValid, Value(false), dlgInit});
        // Place and size were read from Cargo above, and from here on it holds something else. Its
        // three elements fail the four-element test, so a later activation starts from the default
        // place.
        xbase::assignMember(vm, dlg, "Cargo", Value(Array::of({Value(false), Value(), Value()})));
        // The dialog follows the window only once the window took the
        // dialog's size (its first resizes are the window being made).
        auto ready = std::make_shared<bool>(false);
        // The flag is a shared pointer because each block holds its own copy of its captures:
        // wndInit sets it and this block has to see the change.
        const Value resize = block(
            [form, ready](xbase::Vm& vm, std::span<const Value>) {
                if (!*ready) return Value();
                kit::Window* w = kit::windowFromValue(vm, member(form, S().oWnd));
                kit::Window* d = kit::windowFromValue(vm, member(form, S().oDlg));
                // With a scroller the dialog keeps the size it was laid out with and moves under
                // the window. Otherwise it fills the client area, never below 1 by 1, even if that
                // area has shrunk to nothing.
                if (w && d && w->clientWidget() && !xbase::readData(vm, form, "oScroll").isObject()) {
                    const QWidget* body = w->clientWidget();
                    d->move(0, 0, std::max(1, body->width()), std::max(1, body->height()));
                }
                if (const Value& b = member(form, S().bResized); b.isBlock()) vm.eval(b, {form});
                return Value();
            },
            "{|| oZxEdit:bResized}");
        const Value wndInit = block(
            [form, ready](xbase::Vm& vm, std::span<const Value>) {
                const Value w = member(form, S().oWnd);
                const Value d = member(form, S().oDlg);
                if (kit::Window* dw = kit::windowFromValue(vm, d))
                    installWindowMenu(vm, kit::windowFromValue(vm, w), *dw, textOf(member(form, S().cFileEdit)), form);
                vm.send(form, "ONINIT");
                member(form, S().lActivated) = Value(true);
                publishForm(vm, form);
                messageBarOn(vm, form);
                // The window takes the dialog's size before the scroller is attached and before
                // the resize block is let loose. If resizes counted earlier, the dialog would be
                // shrunk to the tiny window it was created in.
                vm.call("AJUSTADLG", {w, d, Value(), Value(), Value(), Value(), form});
                // A form laid out larger than its window scrolls under it.
                const Value scroller = attachScroller(vm, w, member(form, S().aScrollSize));
                if (scroller.isObject()) xbase::assignMember(vm, form, "oScroll", scroller);
                *ready = true;
                common::runScriptHook(vm, "SETCOLORTOGROUP", {d, form});
                return Value(true);
            },
            "{|| oZxEdit:OnInit()}");
        // The caller's valid block is handed to ValidWnd, which also asks the form's own. Nothing
        // is saved or ended until both have agreed.
        const Value wndValid = block(
            [form, valid, saveAndEnd](xbase::Vm& vm, std::span<const Value>) {
                if (!verdict(vm.send(form, "ValidWnd", {valid}))) return Value(false);
                const Value d = member(form, S().oDlg);
                saveAndEnd(vm, d);
                return Value(true);
            },
            "{|| oZxEdit:ValidWnd()}");
        // Activate takes its blocks by position, and the indexes here count from 0: resize is the
        // fifth argument, init the eighth and valid the seventeenth. The rest stay NIL.
        std::vector<Value> args(18);
        args[4] = resize;
        args[7] = wndInit;
        args[16] = wndValid;
        vm.send(wnd, "Activate", std::span<const Value>(args));
    } else if (mdi) {
        if (kit::Window* w = kit::windowFromValue(vm, wnd)) w->move(top, left, std::max(1, width - top), height);
        xbase::assignMember(vm, dlg, "Cargo", Value(Array::of({Value(false), Value(), Value()})));
        // In this shape the controls are put in before Activate, not in the init block, so wndInit
        // finds them ready when runInit looks for one to focus.
        applyLayout(vm, form, wnd);
        putBar(vm, form);
        afterControls(vm, form);
        const Value wndInit = block(
            [form, init](xbase::Vm& vm, std::span<const Value>) {
                member(form, S().lActivated) = Value(true);
                messageBarOn(vm, form);
                runInit(vm, form, init);
                const Value scroller = attachScroller(vm, member(form, S().oWnd), member(form, S().aScrollSize));
                if (scroller.isObject()) xbase::assignMember(vm, form, "oScroll", scroller);
                return Value(true);
            },
            "{|| oZxEdit:OnInit()}");
        const Value wndValid = block(
            [form, saveAndEnd](xbase::Vm& vm, std::span<const Value>) {
                // The form's bValid is asked directly and not through ValidWnd, so ONCLOSE is sent
                // here just by that block.
                const Value& v = member(form, S().bValid);
                if (v.isBlock() && !verdict(vm.eval(v, {form}))) return Value(false);
                vm.send(form, "DestroyMsg");
                saveAndEnd(vm, member(form, S().oWnd));
                return Value(true);
            },
            "{|| oZxEdit:bValid}");
        std::vector<Value> args(18);
        args[7] = wndInit;
        args[16] = wndValid;
        vm.send(wnd, "Activate", std::span<const Value>(args));
    } else {
        xbase::assignMember(vm, dlg, "Cargo", Value(Array::of({Value(false), Value(), Value()})));
        // createWindow capped the top at 130 before storing it in Cargo, so this brings the dialog
        // to 130, whether the layout said 40 or 300, as long as Cargo was not changed in between.
        // A bar button found below overrides it.
        top = std::max(top, 130);
        if (const Value& lbx = member(form, s.oZxLbx); lbx.isObject()) {
            const Value bar = xbase::readData(vm, lbx, "oBar");
            const Value buttons = bar.isObject() ? xbase::readData(vm, bar, "aControls") : Value();
            if (buttons.isArray() && buttons.array().size() >= 1 && vm.registry().has("ADJUSTWND")) {
                const Value at = vm.call("ADJUSTWND", {buttons.array().at(1)});
                if (at.isArray() && at.array().size() >= 2) {
                    // The dialog opens next to the first control of the bar: for a position of
                    // 100, 40 it goes to top 105 and left 32. An element that is not a number
                    // leaves the earlier value as the base.
                    top = numberOf(at.array().at(1), top) + 5;
                    left = numberOf(at.array().at(2), left) - 8;
                }
            }
        }
        // A dialog has no MDI child around it, so the focus blocks sit on the dialog itself; the
        // MDI shapes get theirs on the window near the end of this function.
        xbase::assignMember(vm, dlg, "bLostFocus", block([form](xbase::Vm& vm, std::span<const Value>) {
                                return vm.send(form, "LostFocus");
                            }));
        xbase::assignMember(vm, dlg, "bGotFocus", block([form](xbase::Vm& vm, std::span<const Value>) {
                                vm.send(form, "GotFocus", {Value(true)});
                                vm.call("RESTOREEDIT", {member(form, S().nNumEdit), form});
                                return Value();
                            }));
        // With lMdiBar set the dialog is not activated here, so its bar, controls and init blocks
        // are not run from this function. The steps after the branch still are.
        if (!member(form, s.lMdiBar).logical()) {
            const Value dlgValid = block(
                [form, file, design](xbase::Vm& vm, std::span<const Value>) {
                    // An Esc during editing has to be caught before bValid is asked: it cancels
                    // the edit and leaves the dialog open, where bValid would start closing the
                    // form.
                    if (escapeWhileEditing(vm, form)) return Value(false);
                    const Value& v = member(form, S().bValid);
                    if (v.isBlock() && !verdict(vm.eval(v, {form}))) return Value(false);
                    vm.send(form, "DestroyMsg");
                    if (kit::Window* d = kit::windowFromValue(vm, member(form, S().oDlg)))
                        saveLayout(vm, d, true, textOf(file), false, textOf(member(form, S().cTable)), false, form);
                    endForm(vm, form);
                    return Value(true);
                },
                "{|| oZxEdit:bValid}");
            const Value dlgInit = block(
                [form, init, top, left, width, height](xbase::Vm& vm, std::span<const Value>) {
                    const Value d = member(form, S().oDlg);
                    if (kit::Window* dw = kit::windowFromValue(vm, d)) installWindowMenu(vm, nullptr, *dw, textOf(member(form, S().cFileEdit)), form);
                    if (member(form, S().lMsgBar).logical() && !xbase::readData(vm, d, "oMsgBar").isObject())
                        newKit(vm, "TMSGBAR", {d, Value(""), Value(false), Value(false), Value(false), Value(false)});
                    member(form, S().lActivated) = Value(true);
                    putBar(vm, form);
                    // The dialog was created at the layout's place; this moves it to the one
                    // worked out above. The four numbers are copies taken when the block was made.
                    if (kit::Window* dw = kit::windowFromValue(vm, d)) dw->move(top, left, width, height);
                    messageBarOn(vm, form);
                    applyLayout(vm, form, d);
                    afterControls(vm, form);
                    common::runScriptHook(vm, "SETCOLORTOGROUP", {d, form});
                    runInit(vm, form, init);
                    const Value scroller = attachScroller(vm, d, member(form, S().aScrollSize));
                    if (scroller.isObject()) xbase::assignMember(vm, form, "oScroll", scroller);
                    return Value(true);
                },
                "{|| oZxEdit:Init()}");
            vm.send(dlg, "Activate", {Value(), Value(), Value(), Value(false), dlgValid, Value(false), dlgInit});
        }
    }
    publishForm(vm, form);
    if (mdi && wnd.isObject()) {
        xbase::assignMember(vm, wnd, "bGotFocus", block([form](xbase::Vm& vm, std::span<const Value>) {
                                vm.send(form, "GotFocus", {Value(true)});
                                vm.call("RESTOREEDIT", {member(form, S().nNumEdit), form});
                                return Value();
                            }));
        xbase::assignMember(vm, wnd, "bLostFocus", block([form](xbase::Vm& vm, std::span<const Value>) {
                                return vm.send(form, "LostFocus");
                            }));
    }
    // Set again because code run during activation may have opened another form, whose own
    // activateForm leaves its topic here.
    zx.set("cTopic", member(form, s.cTopic));
    zx.set("lKeyOn", Value(true));
    const common::HookResult grids = common::runScriptHook(vm, "FRMGETBRW", {form});
    if (grids.value.isArray()) member(form, s.aBrwFocus) = grids.value;
    // Such a form goes through its whole activation, init blocks included, and is then closed at
    // once. nOption goes to 0 first, so the form no longer counts as editing while Cancel and the
    // close run.
    if (member(form, s.lAutoClose).logical()) {
        member(form, s.nOption) = Value(0);
        if (xbase::hasMethod(form.object().cls(), "Cancel")) vm.send(form, "Cancel", {Value(false)});
        closeForm(vm, form);
    }
}

bool closeForm(xbase::Vm& vm, const Value& form) {
    const FormSlots& s = S();
    vm.send(form, "ONCLOSE");
    // Set before endForm, whose bEnd block may send End to this form: endFormAndWindows sees the
    // flag and leaves the windows to the lines below.
    member(form, s.lClose) = Value(true);
    const Value dlg = member(form, s.oDlg);
    const Value wnd = member(form, s.oWnd);
    if (kit::Window* d = kit::windowFromValue(vm, dlg)) {
        kit::destroyToolMessages(*d);
        // Open cell edits are cancelled while the table is still there, before endForm ends it. In
        // design mode they are left as they are.
        if (!member(form, s.lDesign).logical()) cancelGridEdits(vm, dlg);
    }
    if (!member(form, s.lSalir).logical()) endForm(vm, form);
    // The inner dialog goes before the window that holds it. When both slots hold one object this
    // line is skipped, and the next ends it once.
    if (dlg.isObject() && !(wnd.isObject() && &dlg.object() == &wnd.object())) endWindow(vm, dlg);
    endWindow(vm, wnd);
    return true;
}

bool endForm(xbase::Vm& vm, const Value& form) {
    const FormSlots& s = S();
    // The work below is done once per activation. Close, End and the valid blocks can all arrive
    // here, and those that come later get true at once.
    if (member(form, s.lSalir).logical()) return true;
    // The lock has to be released before the table is ended further down.
    if (member(form, s.lSqlBegin).logical() && member(form, s.oTable).isObject() &&
        xbase::hasMethod(form.object().cls(), "UnLockTable"))
        vm.send(form, "UnLockTable");
    // Forgetting both controls keeps a late GotFocus from giving the focus to a control of a form
    // that has ended.
    member(form, s.oControl) = Value();
    member(form, s.oFocus) = Value();
    xbase::assignMember(vm, form, "cIdFrm", Value(""));
    quiet(vm, member(form, s.oBrush), "End");
    if (const Value links = member(form, s.aTableLink); links.isArray())
        for (const Value& l : links.array().items())
            if (l.isArray() && l.array().size() >= 6) quiet(vm, l.array().at(6), "End");
    quiet(vm, member(form, s.oBody), "End");
    quiet(vm, member(form, s.oTable), "End");
    // Set before the bEnd block runs, so an End sent from there returns at the top instead of
    // ending everything a second time.
    member(form, s.lSalir) = Value(true);
    vm.send(form, "DestroyMsg");
    setPublic(vm, "oBody", Value());
    quiet(vm, member(form, s.oTmr), "End");
    RecordForms& forms = recordForms(vm);
    auto& open = forms.openList.array().items();
    // Entries are matched by object identity on their third element, so another form with the same
    // title or table stays. The items are a reference into the shared list, which is therefore
    // changed in place.
    std::erase_if(open, [&](const Value& e) {
        return e.isArray() && e.array().size() >= 3 && e.array().at(3).isObject() &&
               &e.array().at(3).object() == &form.object();
    });
    if (const Value& b = member(form, s.bEnd); b.isBlock()) vm.eval(b, {form});
    // In the MDI shapes, objects held as second element of the aVars rows are let go, while plain
    // values stay readable after the end. For a dialog aVars is left whole.
    if (member(form, s.lMdi).logical() && member(form, s.aVars).isArray())
        for (Value& v : member(form, s.aVars).array().items())
            if (v.isArray() && v.array().size() >= 2 && v.array().at(2).isObject()) v.array().at(2) = Value();
    kit::ZxSettings(vm).set("cHelpRtf", member(form, s.cFileRtfOld));
    return true;
}

// End as a script sends it: the form's windows go with it. A window whose
// own close is running (its valid check) is left to that close; Close ends
// them itself.
bool endFormAndWindows(xbase::Vm& vm, const Value& form) {
    const FormSlots& s = S();
    // For a form that has already ended this returns true without further work, and the windows
    // still open are dealt with all the same.
    const bool ended = endForm(vm, form);
    if (member(form, s.lClose).logical()) return ended;
    const Value dlg = member(form, s.oDlg);
    const Value wnd = member(form, s.oWnd);
    auto endOpen = [&vm](const Value& w) {
        kit::Window* k = kit::windowFromValue(vm, w);
        if (k == nullptr || k->destroyed() || xbase::readData(vm, w, "lValidating").logical()) return;
        endWindow(vm, w);
    };
    if (dlg.isObject() && !(wnd.isObject() && &dlg.object() == &wnd.object())) endOpen(dlg);
    endOpen(wnd);
    return ended;
}

void addWindowMethods(xbase::ClassBuilder& b) {
    b.method("CreateWindow", &formCreateWindow)
        .method("Activate", &formActivate)
        .method("ValidDlg", &formValidDlg)
        .method("ValidWnd", &formValidWnd)
        .method("GotFocus", &formGotFocus)
        .method("LostFocus", &formLostFocus)
        .method("ONINIT", [](Args& a) {
            // Without buttons, or in a mode other than 1, this does nothing. In the shape with an
            // inner dialog it is sent from the window's init block, after the dialog was
            // activated.
            const Value& buttons = member(a.self(), S().aButtons);
            if (buttons.isArray() && buttons.array().size() > 0 && numberOf(member(a.self(), S().nMode), 0) == 1)
                checkButtons(a.vm(), a.self());
            a.ret(Value());
        })
        .method("Close", [](Args& a) { a.ret(Value(closeForm(a.vm(), a.self()))); })
        .method("End", [](Args& a) { a.ret(Value(endFormAndWindows(a.vm(), a.self()))); })
        .method("SetIcon", &formSetIcon)
        .method("SetTimer", &formSetTimer)
        .method("AdjustWnd", [](Args& a) {
            // AJUSTADLG reads this control to place the dialog, so it has to be set before the
            // window's init block runs to have an effect on opening.
            member(a.self(), S().oAdjustWnd) = a[1];
            a.ret(a[1]);
        })
        .method("HandleEvent", [](Args& a) { a.ret(Value()); });
}

void registerWindowFunctions(xbase::Registry& reg) {
    reg.add("SETFOCUSGET", &fnSetFocusGet);
    reg.add("KILLCONTROL", [](Args& a) {
        // With lDesign true the open edits are left alone; the answer is NIL either way.
        if (!a.logical(2)) cancelGridEdits(a.vm(), a[1]);
        a.ret(Value());
    });
    reg.add("KILLXBRW", [](Args& a) {
        cancelGridEdits(a.vm(), a[1]);
        a.ret(Value());
    });
    reg.add("KILLGETCOL", [](Args& a) {
        Value grid = a[1];
        // The argument may be the grid itself or an object that holds it in oBrw. One that is not
        // a window is taken for such a holder and its grid is used.
        if (grid.isObject() && !kit::windowFromValue(a.vm(), grid)) grid = xbase::readData(a.vm(), grid, "oBrw");
        cancelGridEdit(a.vm(), grid);
        a.ret(Value());
    });
    reg.add("AJUSTADLG", &fnAjustaDlg);
}

}  // namespace zx::forms
