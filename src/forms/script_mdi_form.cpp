// TMDI: a window (an MDI child, or a top-level window with a menu) whose
// behaviour is written in a script program. Messages the class does not
// define become calls of the script's functions, or of a second program
// set with SetFunction.
#include <filesystem>
#include <string>
#include <vector>

#include <QRect>
#include <QWidget>

#include "common/hooks_runner.h"
#include "common/macro_eval.h"
#include "common/messages_boxes.h"
#include "common/trace_files.h"
#include "common/value_list.h"
#include "forms/field_grid.h"
#include "forms/layout_runtime.h"
#include "forms/record_form.h"
#include "kit/control.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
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
using xbase::Array;
using xbase::Value;

namespace {


// Yields a block that answers .T. to whoever evaluates it. It is the default for bValid, bGotFocus
// and bLostFocus, and stands in as the action of message bar items registered without one.
Value trueBlock() {
    return Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) { return Value(true); }, "{|| .T.}"));
}

// The result can be null, so callers test it or go through has() before they use it.
common::ScriptBinding* engine(xbase::Vm& vm) { return common::scriptBinding(vm); }

// Answers false when there is no engine or the script is not an object. A true answer therefore
// proves both are usable, which runIn relies on.
bool has(xbase::Vm& vm, const Value& script, std::string_view function) {
    common::ScriptBinding* e = engine(vm);
    return e != nullptr && script.isObject() && e->hasFunction(script, function);
}

// Gives an empty string for a value that is not an object. Letter case is kept, so comparisons
// elsewhere wrap it in upperTrim.
std::string programName(xbase::Vm& vm, const Value& script) {
    if (!script.isObject()) return {};
    return trimmed(textOf(xbase::readData(vm, script, "cProgram")));
}

// The script object of the form: the one bound, else the loaded program
// named by cScript.
Value scriptOf(xbase::Vm& vm, const Value& self) {
    // A script already bound wins, and cScript is not looked at in that case.
    Value s = get(vm, self, "oScript");
    if (s.isObject()) return s;
    const std::string name = textOf(get(vm, self, "cScript"));
    if (common::ScriptBinding* e = engine(vm); e != nullptr && !trimmed(name).empty()) {
        const Value loaded = e->loadedProgram(vm, name);
        // The program the engine hands back is accepted only if its own cProgram matches the name
        // asked for, ignoring case and outer blanks. The match is then stored in oScript, so the
        // next call returns at the first test.
        if (loaded.isObject() && upperTrim(programName(vm, loaded)) == upperTrim(name)) {
            put(vm, self, "oScript", loaded);
            return loaded;
        }
    }
    return Value();
}

// Script code reaches the form through public variables: oMdi holds the form published last, and
// the upper-cased cVarName, when set, names this one form. With several forms open, this has to
// run again before a form's script functions are called, or oMdi would still point at another
// form.
void publish(xbase::Vm& vm, const Value& self) {
    setPublic(vm, "oMdi", self);
    const std::string name = trimmed(textOf(get(vm, self, "cVarName")));
    if (!name.empty()) setPublic(vm, upperTrim(name), self);
}

// Precondition: the engine exists and the script is an object, since engine(vm) is dereferenced
// without a test. Callers establish this through has() or an explicit check, and they also publish
// the form first. An error is reported but not raised, and whatever result the run left is still
// returned.
Value runIn(xbase::Vm& vm, const Value& self, const Value& script, const std::string& function,
            std::vector<Value> args) {
    auto run = engine(vm)->runFunction(vm, script, function, args, true);
    if (!run.error.empty())
        report(vm, textOf(get(vm, self, "cScript")) + "FUNCTION " + function, run.error);
    return run.result;
}

// The two failures answer differently: with no script or engine the user sees a message and the
// result is nil, while a missing function shows a message and yields .T., so a caller that reads
// the result as permission goes on.
Value runScript(xbase::Vm& vm, const Value& self, const std::string& function, std::vector<Value> args) {
    publish(vm, self);
    const Value script = scriptOf(vm, self);
    if (!script.isObject() || engine(vm) == nullptr) {
        common::showMensajeErr(vm, "Script" + textOf(get(vm, self, "cScript")), "No Está Compilado en Memoria "_w);
        return Value();
    }
    if (!has(vm, script, function)) {
        common::showMensajeErr(vm, std::string("Función : "_w) + function + " No Existe en  " + programName(vm, script));
        return Value(true);
    }
    return runIn(vm, self, script, function, std::move(args));
}

// SetScript([name]) binds a script in one of two ways. With a name it looks that program up and
// returns nil; without one it keeps the bound script or adopts the one now running, and returns
// it.
void mdiSetScript(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    common::ScriptBinding* e = engine(vm);
    if (a.isText(1) && !trimmed(a.text(1)).empty()) {
        const std::string name = upperTrim(a.text(1));
        Value loaded = e ? e->loadedProgram(vm, name) : Value();
        // A program with another name is dropped, so the form is never bound by this branch to a
        // script that merely happened to be returned.
        if (loaded.isObject() && upperTrim(programName(vm, loaded)) != name) loaded = Value();
        // The result of LOADSCRIPT is not used and oScript receives nil on this path. Because
        // cScript keeps the name, scriptOf can find the program later, once it is in memory.
        if (!loaded.isObject() && vm.registry().has("LOADSCRIPT")) vm.call("LOADSCRIPT", {Value(name)});
        put(vm, self, "oScript", loaded);
        put(vm, self, "cScript", Value(name));
        return a.ret(Value());
    }
    // Sources are tried in order: the script already bound, the oScript of the oRunLine setting,
    // then the engine's current program.
    if (!get(vm, self, "oScript").isObject()) {
        const Value line = kit::ZxSettings(vm).get("oRunLine");
        Value current = line.isObject() ? xbase::readData(vm, line, "oScript") : Value();
        if (!current.isObject() && e != nullptr) current = e->currentProgram(vm);
        put(vm, self, "oScript", current);
    }
    const Value script = get(vm, self, "oScript");
    // cScript follows the bound object, because scriptOf, afterActivation and the error titles
    // work from the name.
    if (script.isObject()) put(vm, self, "cScript", Value(upperTrim(programName(vm, script))));
    a.ret(script);
}

// New(title, variable name, layout file, create window now, menu). It fills the members that later
// steps read, binds the running script, and can create the window at once.
void mdiNew(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    kit::ZxSettings zx(vm);
    // The global lOpenTableChk setting is switched off while the form is built and put back at the
    // end. The form keeps the earlier value in its own member.
    const Value openCheck = zx.get("lOpenTableChk");
    put(vm, self, "lOpenTableChk", openCheck);
    zx.set("lOpenTableChk", Value(false));
    put(vm, self, "aKeys", Value::newArray());
    put(vm, self, "lIsDef", Value(false));
    put(vm, self, "cTitle", a.isText(1) ? a[1] : Value(""));
    put(vm, self, "cVarName", a.isText(2) ? a[2] : Value(""));
    put(vm, self, "oMenu", a[5]);
    put(vm, self, "lActivated", Value(false));
    put(vm, self, "lMsgBar", Value(true));
    put(vm, self, "lWindows", Value(a.logical(4, false)));
    // Four nil slots mean that no size is remembered. Windows uses the array only when slots 3 and
    // 4 are both numbers.
    put(vm, self, "aSizeRestore", Value::newArray(4));
    // Publishing comes after cVarName is stored, since publish reads that member for the second
    // public name.
    publish(vm, self);
    // Sent without a name, so the form adopts a script that is already running. This must precede
    // the reading of aParam below, which comes from oScript.
    vm.send(self, "SetScript");
    put(vm, self, "cOnClose", Value("ONCLOSE"));
    Value params = Value::newArray();
    if (const Value script = get(vm, self, "oScript"); script.isObject()) {
        const Value p = xbase::readData(vm, script, "aParam");
        // The deep copy keeps changes made through the form's aParam out of the program's own
        // array.
        if (p.isArray()) params = xbase::cloneDeep(p);
    }
    put(vm, self, "aParam", params);
    // Equals top 0, left 0, height 400 and width 600. The menu and the script are already set, and
    // Windows needs the menu to choose the window class.
    if (a.logical(4, false)) vm.send(self, "Windows", {Value(0), Value(0), Value(400), Value(600)});
    zx.set("aId", Value::newArray());
    std::string file = textOf(a[3]);
    // A bare name is placed under FORMS: "CLIENT" becomes "FORMS\CLIENT". The test is case-blind
    // and looks anywhere in the path, so "forms\client" and "DATA\FORMS\CLIENT" stay as given.
    if (!trimmed(file).empty() && upperTrim(file).find("FORMS\\") == std::string::npos) file = "FORMS\\" + file;
    put(vm, self, "cFileEdit", Value(file));
    zx.set("lOpenTableChk", openCheck);
    a.ret(self);
}

// Windows(top, left, height, width, maximized, menu). It creates the window without showing it;
// Activate does that.
void mdiWindows(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    if (a[6].isObject()) put(vm, self, "oMenu", a[6]);
    // The hook runs before aSizeRestore is read, so sizes it stores there take effect for this
    // window.
    common::runScriptHook(vm, "MDIRESTORE", {self});
    int top = numberOf(a[1], 0), left = numberOf(a[2], 0), third = numberOf(a[3], 400), fourth = numberOf(a[4], 600);
    const Value restore = get(vm, self, "aSizeRestore");
    if (restore.isArray() && restore.array().size() >= 4 && restore.array().at(4).isNumber() &&
        restore.array().at(3).isNumber()) {
        // The order is crossed: slot 4 replaces the height and slot 3 the width. With slots 3 and
        // 4 holding 800 and 500, the window becomes 500 high and 800 wide. Top and left are not
        // taken from the array.
        third = numberOf(restore.array().at(4), third);
        fourth = numberOf(restore.array().at(3), fourth);
    }
    put(vm, self, "aSize", Value(Array::of({Value(top), Value(left), Value(third), Value(fourth)})));
    const Value title = get(vm, self, "cTitle");
    const Value menu = get(vm, self, "oMenu");
    const bool max = a.logical(5, false);
    const Value text = get(vm, self, "nClrText"), pane = get(vm, self, "nClrPane");
    Value wnd;
    const Value nil;
    // A menu makes a top-level window; without one the form is a child of oFrameZx. Both
    // constructors take corners, so height and width are added to top and left: top 10 with height
    // 400 gives bottom 410. The scroll bar flags and the maximized flag are handed to the MDI
    // child alone.
    if (menu.isObject()) {
        wnd = newKit(vm, "TWINDOW", {Value(top), Value(left), Value(top + third), Value(left + fourth), title, nil,
                                     menu, nil, nil, nil, nil, nil, nil, nil, text, pane});
    } else {
        wnd = newKit(vm, "TMDICHILD",
                     {Value(top), Value(left), Value(top + third), Value(left + fourth), title, nil, nil,
                      kit::ZxSettings(vm).get("oFrameZx"), kit::ZxSettings(vm).get("oIco"),
                      get(vm, self, "lVScroll"), text, pane, nil, nil, Value(true), get(vm, self, "lHScroll"), nil,
                      nil, Value(true), Value(true), Value(true), Value(max)});
    }
    // oWnd and oDlg hold the same window, so script code may use either name.
    put(vm, self, "oWnd", wnd);
    put(vm, self, "oDlg", wnd);
    if (wnd.isObject()) kit::setDefaultWindow(vm, wnd);
    a.ret(wnd);
}

void layoutOnBar(xbase::Vm& vm, const Value& self);
void messageBar(xbase::Vm& vm, const Value& self, const Value& wnd);
void afterActivation(xbase::Vm& vm, const Value& self);

// Activate(init, close, resize, install error handler). Preparation comes first: window, blocks,
// bar layout, message bar, grid list and focus blocks. Then the window is activated, and
// afterActivation does the finishing touches.
void mdiActivate(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // A form activated without a Windows call gets a window of the same default size that New
    // uses.
    if (!get(vm, self, "oWnd").isObject()) vm.send(self, "Windows", {Value(0), Value(0), Value(400), Value(600)});
    const Value wnd = get(vm, self, "oWnd");
    // Scripts may pass a block or its source text; text goes through bloqueCod, anything else is
    // kept as it is and tested with isBlock before use.
    const auto blockOf = [&](const Value& v) { return v.isText() ? common::bloqueCod(vm, v, nullptr) : v; };
    const Value init = blockOf(a[1]);
    const Value close = blockOf(a[2]);
    // Decides whether the window may close. Controls are saved first in every case. A close block
    // given to Activate then replaces the rest: TMDIEND, bValid and ONCLOSE are skipped. Otherwise
    // bValid can refuse with .F. before ONCLOSE is asked, and the answer of ONCLOSE is final.
    const Value valid = Value(xbase::Block::native(
        [self, close](xbase::Vm& vm, std::span<const Value>) {
            common::runScriptHook(vm, "MDISAVECONTROLS", {xbase::readData(vm, self, "oWnd"), self});
            if (close.isBlock()) return vm.eval(close, {});
            common::runScriptHook(vm, "TMDIEND", {self});
            const Value extra = xbase::readData(vm, self, "bValid");
            if (extra.isBlock() && !vm.eval(extra, {}).logical()) return Value(false);
            return vm.send(self, "ONCLOSE");
        },
        "{|| oMdi:OnClose()}"));
    // Start-up order: the system menu hook, the caller's init block, restoring of controls, then
    // scrolling. Restoring after init lets it work on controls that init created.
    const Value onInit = Value(xbase::Block::native(
        [self, init](xbase::Vm& vm, std::span<const Value>) {
            const Value w = xbase::readData(vm, self, "oWnd");
            common::runScriptHook(vm, "MDISYSMENU", {w, self});
            if (init.isBlock()) vm.eval(init, {});
            common::runScriptHook(vm, "MDIRESTORECONTROLS", {w, self});
            // A form laid out larger than its window scrolls under it.
            const Value scroller = attachScroller(vm, w, xbase::readData(vm, self, "aScrollSize"));
            if (scroller.isObject()) put(vm, self, "oScroll", scroller);
            // Scrolling down tells the script too: BRWMOVED after the bar's
            // own step.
            if (const Value bar = w.isObject() ? xbase::readData(vm, w, "oVScroll") : Value(); bar.isObject()) {
                // The bar's earlier bGoDown is kept and called first with the same arguments, and
                // its result is passed on. Replacing it outright would lose the scrolling step
                // itself.
                const Value before = xbase::readData(vm, bar, "bGoDown");
                xbase::assignMember(vm, bar, "bGoDown",
                                    Value(xbase::Block::native(
                                        [self, before](xbase::Vm& vm, std::span<const Value> args) {
                                            Value r;
                                            if (before.isBlock()) r = vm.eval(before, args);
                                            common::runScriptHook(vm, "BRWMOVED", {xbase::readData(vm, self, "oWnd"), self});
                                            return r;
                                        },
                                        "{|| BRWMOVED(oMdi:oWnd, oMdi)}")));
            }
            // Set last, so the init block and the hooks above still see lActivated as .F.
            xbase::assignMember(vm, self, "lActivated", Value(true));
            return Value();
        },
        "{|| oMdi:Init()}"));
    const Value resize = blockOf(a[3]);
    const Value resized = Value(xbase::Block::native(
        [resize](xbase::Vm& vm, std::span<const Value>) {
            if (resize.isBlock()) vm.eval(resize, {});
            return Value();
        },
        "{|| oMdi:Resize()}"));
    // Moving the window (or scrolling it down) tells the script: BRWMOVED.
    const Value moved = Value(xbase::Block::native(
        [self](xbase::Vm& vm, std::span<const Value>) {
            common::runScriptHook(vm, "BRWMOVED", {xbase::readData(vm, self, "oWnd"), self});
            return Value();
        },
        "{|| BRWMOVED(oMdi:oWnd, oMdi)}"));
    // The handler is called only on request and only if ERRORSYS is registered, so a program
    // without it can still activate the form.
    if (a.logical(4, false) && vm.registry().has("ERRORSYS")) vm.call("ERRORSYS", {Value(true)});
    // The layout goes on the bar before FRMGETBRW is asked for the grids, so controls read from
    // the layout file exist by then.
    layoutOnBar(vm, self);
    messageBar(vm, self, wnd);
    // GotFocus and LostFocus walk this list. They treat a result that is not an array as an empty
    // list.
    put(vm, self, "aBrwFocus", common::runScriptHook(vm, "FRMGETBRW", {self}).value);
    if (wnd.isObject()) {
        // The .T. tells GotFocus that the window already has the focus. Without it the method
        // would call setFocus from inside the focus event.
        put(vm, wnd, "bGotFocus",
            Value(xbase::Block::native([self](xbase::Vm& v, std::span<const Value>) { return v.send(self, "GotFocus", {Value(true)}); },
                                       "{|| oMdi:GotFocus(.T.)}")));
        put(vm, wnd, "bLostFocus",
            Value(xbase::Block::native([self](xbase::Vm& v, std::span<const Value>) { return v.send(self, "LostFocus"); },
                                       "{|| oMdi:LostFocus()}")));
        // Activate(cShow, bLClicked, bRClicked, bMoved, bResized, bPainted,
        //   bKeyDown, bInit, bUp, bDown, ..., bValid): the window's own
        //   click, paint and key blocks stay.
        std::vector<Value> args(19);
        // Indexes are zero-based positions in the list above: 3 is bMoved, 9 is bDown and 16 is
        // bValid. The moved block serves both moving and scrolling down. Slots left nil are not
        // filled by the form.
        args[3] = moved;
        args[4] = resized;
        args[7] = onInit;
        args[9] = moved;
        args[16] = valid;
        vm.send(wnd, "Activate", std::span<const Value>(args));
    }
    afterActivation(vm, self);
    a.ret(self);
}


// The layout file applied to the bar the script made.
void layoutOnBar(xbase::Vm& vm, const Value& self) {
    // Needs both a bar and a file name; a form whose script built no bar is left as it is.
    kit::Window* bar = kit::Window::of(get(vm, self, "oBar"));
    const std::string file = trimmed(textOf(get(vm, self, "cFileEdit")));
    if (bar == nullptr || file.empty()) return;
    std::error_code ec;
    // The error_code overload makes a bad path count as "not there" instead of throwing. With
    // lZxStd set, loading goes ahead even if no such file is on disk.
    const bool there = std::filesystem::is_regular_file(platform::resolvePath(file), ec) ||
                       kit::ZxSettings(vm).logical("lZxStd", false);
    if (!there) return;
    autoId(vm, *bar, 0, "", false);
    const Value lines = loadLayoutFile(vm, file, self);
    // An empty or failed load places no controls.
    if (lines.isArray() && lines.array().size() > 0) putControls(vm, *bar, false, false, self);
}

// The message bar with the items the script registered.
void messageBar(xbase::Vm& vm, const Value& self, const Value& wnd) {
    if (!wnd.isObject()) return;
    const Value items = get(vm, self, "aMsgItem");
    const Value text = get(vm, self, "cMsgBar");
    const bool any = items.isArray() && items.array().size() > 0;
    // One reason is enough for a bar: the lMsgBar flag, a registered item or a text. SetScroll
    // clears the flag, so a scrolling form gets a bar only through one of the other two.
    if (!get(vm, self, "lMsgBar").logical() && !any && trimmed(textOf(text)).empty()) return;
    Value bar = get(vm, wnd, "oMsgBar");
    // An existing bar is reused. The title replaces the text only when cMsgBar is nil; the class
    // default is an empty string, which is passed on as it is.
    if (!bar.isObject())
        bar = newKit(vm, "TMSGBAR", {wnd, text.isNil() ? get(vm, self, "cTitle") : text, Value(false), Value(false),
                                     Value(false), Value(false)});
    if (!bar.isObject() || !any) return;
    for (Value& entry : items.array().items()) {
        // An entry is {caption, width, action, control}. An object in slot 4 means the item was
        // already made, so a second pass does not add it twice.
        if (!entry.isArray() || entry.array().size() < 4 || entry.array().at(4).isObject()) continue;
        auto& e = entry.array();
        const Value caption = e.at(1).isText() ? e.at(1) : Value("");
        // Without a numeric width the caption's length is used: "READY" gives 5.
        const Value width = e.at(2).isNumber() ? e.at(2) : Value(static_cast<long long>(caption.text().size()));
        Value action = e.at(3).isText() ? common::bloqueCod(vm, e.at(3), nullptr) : e.at(3);
        if (!action.isBlock()) action = trueBlock();
        // Storing the control in the entry is what lets SetMsgItemText find it later by position.
        e.at(4) = newKit(vm, "TMSGITEM", {bar, caption, width, Value(), Value(), Value(), Value(true), action});
    }
}

// After the window is up: combo heights on the bar, lookup buttons, the
// grid's font.
void afterActivation(xbase::Vm& vm, const Value& self) {
    kit::ZxSettings zx(vm);
    const Value bar = get(vm, self, "oBar");
    if (kit::Window* b = kit::Window::of(bar)) {
        // The default of 140 is written back to the settings, so later forms share it until
        // something changes it.
        if (!zx.get("nComboHeight").isNumber()) zx.set("nComboHeight", Value(140));
        const int height = numberOf(zx.get("nComboHeight"), 140);
        for (kit::Window* c : b->controls())
            if (upperTrim(c->self().object().cls().name()).find("COMBOBOX") != std::string::npos && c->widget() != nullptr)
                c->move(c->widget()->y(), c->widget()->x(), c->width(), height);
    }
    // Looks the script up again by name, so a program loaded under that name since New replaces
    // the earlier binding. The name is passed because SetScript without one would keep the old
    // object.
    if (const std::string script = trimmed(textOf(get(vm, self, "cScript"))); !script.empty())
        vm.send(self, "SetScript", {Value(script)});
    // Asked for by the script through lBmpGetBtn; it comes after the layout, when the bar's fields
    // exist.
    if (get(vm, self, "lBmpGetBtn").logical() && bar.isObject()) vm.call("BMPGETBTN", {bar});
    const Value grid = get(vm, self, "oBrw");
    // A font the script chose itself is left alone.
    if (grid.isObject() && get(vm, self, "oFontBrw").isNil()) put(vm, self, "oFontBrw", get(vm, grid, "oFont"));
}

// GotFocus(from window): the form published again, the grids told.
void mdiGotFocus(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // Makes oMdi point to the form now in use, so script code run from here on acts on this form
    // and not on the one that had the focus before.
    publish(vm, self);
    // Without .T. the call came from code and not from the window's event, so the window has to be
    // given the focus. The destroyed test covers a form whose window is already gone.
    if (!a.logical(1, false))
        if (kit::Window* w = kit::Window::of(get(vm, self, "oWnd")); w != nullptr && !w->destroyed()) w->setFocus();
    const Value grids = get(vm, self, "aBrwFocus");
    // The conditional produces a temporary vector, so the loop walks a copy and a hook may change
    // aBrwFocus while it runs.
    for (const Value& g : grids.isArray() ? grids.array().items() : std::vector<Value>{})
        common::runScriptHook(vm, "BRWGOTFOCUS", {g, self});
    const Value block = get(vm, self, "bGotFocus");
    a.ret(block.isBlock() ? vm.eval(block, {self}) : Value(true));
}

void mdiLostFocus(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // The current control is copied into the form as focus leaves, since the value list is shared
    // and another form may overwrite the entry. A missing or nil entry leaves the earlier oControl
    // in place.
    if (common::valueList(a.vm()).contains("oControl"))
        if (const Value control = common::valueList(a.vm()).get("oControl"); !control.isNil()) put(vm, self, "oControl", control);
    const Value grids = get(vm, self, "aBrwFocus");
    for (const Value& g : grids.isArray() ? grids.array().items() : std::vector<Value>{})
        common::runScriptHook(vm, "BRWLOSTFOCUS", {g});
    const Value block = get(vm, self, "bLostFocus");
    a.ret(block.isBlock() ? vm.eval(block, {self}) : Value(true));
}

// ViewTable(table, fields, key field, local field, name, member)
void mdiViewTable(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const std::string table = a.isText(1) ? trimmed(a.text(1)) : std::string();
    // No field list means all columns.
    const std::string fields = a.isText(2) && !trimmed(a.text(2)).empty() ? trimmed(a.text(2)) : "*";
    const std::string key = a.isText(3) ? trimmed(a.text(3)) : std::string();
    const std::string local = a.isText(4) ? trimmed(a.text(4)) : std::string();
    // The local field supplies the value to look up, so without it no cursor can be opened; the
    // call is traced to a file and returns nil.
    if (local.empty()) {
        common::writeTrace(platform::resolvePath("TEMP\\VIEWTABLE.TXT").string(),
                           "ViewTable " + table + " " + fields + " " + key + "\r\n" + local + " cCampoLocal Vacio");
        return a.ret(Value());
    }
    const Value cursor = lookupCursor(vm, table, fields, key, get(vm, self, local));
    // Without an explicit member name the cursor is stored under "O" plus the table: "client"
    // gives OCLIENT. An explicit name keeps its letter case.
    const std::string name =
        a.isText(6) && !trimmed(a.text(6)).empty() ? trimmed(a.text(6)) : upperTrim("O" + table);
    // The cursor is reachable in two ways: as a member of the form and as the last slot of its
    // aTableLink entry, next to the arguments that produced it.
    put(vm, self, name, cursor);
    get(vm, self, "aTableLink")
        .array()
        .push(Value(Array::of({Value(table), Value(fields), Value(key), Value(local), a[5], cursor})));
    a.ret(cursor);
}

// A push button ">" beside a lookup field, running the field's action.
Value lookupButton(xbase::Vm& vm, kit::Window& field, int width, int extraHeight) {
    // The button is a sibling of the field and takes its place from the field's widget, so both
    // parent and widget must exist; otherwise nil is returned.
    kit::Window* parent = field.parent();
    if (parent == nullptr || field.widget() == nullptr) return Value();
    const Value get_ = field.self();
    // bAction is read at each click, not captured now, so an action assigned to the field later
    // still works. The field passes itself as the argument.
    const Value action = Value(xbase::Block::native(
        [get_](xbase::Vm& v, std::span<const Value>) {
            const Value b = xbase::readData(v, get_, "bAction");
            return b.isBlock() ? v.eval(b, {get_}) : Value();
        },
        "{|| oGet:bAction}"));
    const Value when = xbase::readData(vm, get_, "bWhen");
    const QRect r = field.widget()->geometry();
    // The button starts just right of the field: with x 100 and width 80 its left is 180.
    // QRect::right() would give 179. It shares the field's bWhen and font, and extraHeight is
    // added to the field's height.
    const Value button = newKit(vm, "TBUTTON",
                                {Value(r.y()), Value(r.x() + r.width()), Value(">"), parent->self(), action, Value(width),
                                 Value(r.height() + extraHeight), Value(), xbase::readData(vm, get_, "oFont"), Value(false),
                                 Value(true), Value(false), Value(), Value(false), when, Value(), Value(true)});
    if (button.isObject()) quiet(vm, button, "Refresh");
    return button;
}

// The test is a substring of the class name, so derived classes match as long as their name still
// contains BMPGET.
bool isLookupField(const kit::Window& w) {
    return upperTrim(w.self().object().cls().name()).find("BMPGET") != std::string::npos;
}

// BMPGETBTN(field or container, , width)
void fnBmpGetBtn(Args& a) {
    xbase::Vm& vm = a.vm();
    kit::Window* target = kit::Window::of(a[1]);
    if (target == nullptr) return a.ret(Value());
    const int width = numberOf(a[3], 16);
    // A field passed directly gets a button of its own height, while fields found inside a
    // container get one a unit taller.
    if (isLookupField(*target)) return a.ret(lookupButton(vm, *target, width, 0));
    Value last;
    for (kit::Window* c : target->controls())
        if (isLookupField(*c)) last = lookupButton(vm, *c, width, 1);
    if (last.isObject()) {
        const Value when = xbase::readData(vm, last, "bWhen");
        if (when.isBlock()) {
            const Value may = vm.eval(when, {});
            // Only an explicit .F. disables the button; nil or another kind of value leaves it
            // enabled.
            if (may.isLogical() && !may.logical()) quiet(vm, last, "Disable");
        }
    }
    a.ret(last);
}

// SETBTNBAR(height, width, bar, left)
void mdiSetBtnBar(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const Value bar = a[3].isObject() ? a[3] : get(vm, self, "oBar");
    kit::Window* b = kit::Window::of(bar);
    // .F. tells the script that neither the argument nor oBar is a usable bar, and nothing has
    // been changed at that point.
    if (b == nullptr) return a.ret(Value(false));
    put(vm, self, "oBar", bar);
    Value cargo = Value::newArray(10);
    cargo.array().at(1) = Value(true);
    xbase::assignMember(vm, bar, "CARGO", cargo);
    put(vm, self, "lBarDef", Value(true));
    if (const Value grey = kit::ZxSettings(vm).get("nGris"); grey.isNumber())
        quiet(vm, bar, "SetColor", {Value(0), grey});
    int x = numberOf(a[4], 15);
    const int height = numberOf(a[1], 40);
    const int width = numberOf(a[2], 60);
    for (kit::Window* c : b->controls()) {
        // Marked before the class test below, so controls that are not moved carry this Cargo as
        // well.
        xbase::assignMember(vm, c->self(), "Cargo", Value("TXBUTTON"));
        const std::string cls = upperTrim(c->self().object().cls().name());
        // A plain TBUTTON matches neither part and keeps its place and size; a name such as
        // TBTNBMP matches.
        if (cls.find("BTN") == std::string::npos && cls.find("XBUTT") == std::string::npos) continue;
        quiet(vm, c->self(), "_nId", {Value(0)});
        quiet(vm, c->self(), "_nResult", {Value(0)});
        // Buttons stand side by side, one unit right of each step: with left 15 and width 60 they
        // start at 16, 76 and 136. Skipped controls do not advance x, so they leave no gap.
        c->move(5, x + 1, width, height);
        x += width;
    }
    // The list is emptied, and the ids of the buttons were zeroed above, before autoId runs over
    // the bar.
    kit::ZxSettings(vm).set("aId", Value::newArray());
    autoId(vm, *b, 0, "", false);
    // Differs from Windows, which makes the form's window the default: from here on the bar is.
    kit::setDefaultWindow(vm, bar);
    a.ret(Value(true));
}

// SETTABLE(table name or cursor): a member per column.
void mdiSetTable(Args& a) {
    // Takes a table name or an open cursor. After it, the form has a member for each column entry
    // it could read, plus aFieldsTable, oTable and oDb.
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    Value cursor = a[1];
    bool opened = false;
    if (a.isText(1)) {
        const std::string table = trimmed(a.text(1));
        if (!vm.registry().has("OPENTABLE")) {
            notAvailable(vm, "OPENTABLE");
            return a.ret(Value());
        }
        Value db = get(vm, self, "oDb");
        // A connection already in oDb is reused; GETODBC is asked only when there is none.
        if (!db.isObject() && vm.registry().has("GETODBC")) db = vm.call("GETODBC", {Value(table)});
        put(vm, self, "oDb", db);
        cursor = vm.call("OPENTABLE", {Value("SELECT * FROM " + table), Value(false), db});
        // Marks the cursor as owned by this call, so it is ended below once its values are copied.
        // A cursor passed in belongs to the caller and stays open.
        opened = true;
    } else if (cursor.isObject()) {
        put(vm, self, "oDb", get(vm, cursor, "oOdbc"));
    }
    if (!cursor.isObject()) return a.ret(Value());
    const Value fields = get(vm, cursor, "aFields");
    if (fields.isArray()) {
        for (const Value& f : fields.array().items()) {
            if (!f.isArray() || f.array().size() < 1) continue;
            const std::string name = trimmed(textOf(f.array().at(1)));
            Value value = quiet(vm, cursor, "FieldGet", {Value(name)});
            // Text in a column of type "M" is trimmed and put back into the cursor, and its length
            // entry is set to match: "abc  " is stored as "abc" with length 3.
            if (value.isText() && f.array().size() >= 2 && textOf(f.array().at(2)) == "M") {
                value = Value(trimmed(value.text()));
                quiet(vm, cursor, "FieldPut", {Value(name), value});
                if (f.array().size() >= 3) {
                    Value entry = f;
                    entry.array().at(3) = Value(static_cast<long long>(value.text().size()));
                }
            }
            // The member takes the column's name as the cursor spells it, trimmed but not
            // upper-cased.
            put(vm, self, name, value);
        }
        // Copied after the loop so that the lengths adjusted there are included; later changes to
        // the copy do not reach the cursor's own aFields.
        put(vm, self, "aFieldsTable", xbase::cloneDeep(fields));
    }
    put(vm, self, "oTable", cursor);
    if (opened) quiet(vm, cursor, "End");
    a.ret(cursor);
}

void mdiOnClose(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // cOnClose names the script function to ask; New sets it to ONCLOSE. An empty name means there
    // is nobody to ask, and closing is allowed.
    const std::string hook = upperTrim(textOf(get(vm, self, "cOnClose")));
    if (hook.empty()) return a.ret(Value(true));
    const Value script = scriptOf(vm, self);
    // No script at all answers .F., unlike a script that lacks the function, which answers .T.
    if (!script.isObject()) return a.ret(Value(false));
    // Tested here because runScript would show an error message for a missing function, and this
    // one is optional.
    if (!has(vm, script, hook)) return a.ret(Value(true));
    a.ret(runScript(vm, self, hook, {self}));
}

// Receives the messages the class does not define, with the message name as argument 1 and the
// call's own arguments from 2 on. This is how a script function can be called as if it were a
// method of the form.
void mdiOnError(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // With lIsDef set, unknown messages quietly answer nil and no script is run. New clears the
    // flag.
    if (get(vm, self, "lIsDef").logical()) return a.ret(Value());
    const std::string message = upperTrim(a.text(1));
    // An assignment arrives with a leading underscore: oMdi:cCity := "X" comes in as _CCITY and is
    // stored under CCITY. The length test keeps a lone underscore from giving an empty name.
    if (message.size() > 1 && message.front() == '_') {
        put(vm, self, std::string_view(message).substr(1), a[2]);
        return a.ret(a[2]);
    }
    std::vector<Value> args{self};
    // The form goes first, followed by at most eleven arguments. raw() counts from zero, so
    // argument 2 is element 1.
    for (int n = 2; n <= a.count() && n <= 12; ++n) args.push_back(a.raw()[static_cast<std::size_t>(n - 1)]);
    const Value from = get(vm, self, "oFrom");
    // The form's own script has priority; the SetFunction program is tried only for functions that
    // script lacks.
    if (from.isObject() && !has(vm, scriptOf(vm, self), message)) {
        if (has(vm, from, message)) {
            // runIn does not publish, so it is done here; the other route gets it from runScript.
            publish(vm, self);
            return a.ret(runIn(vm, self, from, message, args));
        }
        common::showMensajeErr(vm, "FUNCION " + message + " no existe en " + programName(vm, from));
        // The first argument of the call comes back as the result when neither program has the
        // function.
        return a.ret(a[2]);
    }
    a.ret(runScript(vm, self, message, args));
}

void mdiSetFunction(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string name = upperTrim(a.isText(1) ? a.text(1) : "");
    common::ScriptBinding* e = engine(vm);
    Value program = e ? e->loadedProgram(vm, name) : Value();
    // Recompiled when nothing is loaded under the name or the loaded program carries another one.
    // The result replaces oFrom even if it is not an object, in which case mdiOnError uses the
    // form's own script alone.
    if ((!program.isObject() || upperTrim(programName(vm, program)) != name) && e != nullptr)
        program = e->recompile(vm, name);
    put(vm, a.self(), "oFrom", program);
    a.ret(program);
}

void mdiSetMsgItemText(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value items = get(vm, a.self(), "aMsgItem");
    const int n = numberOf(a[1], 0);
    // Positions count from 1 in the order of the SetMsgItem calls; 0, negatives and numbers past
    // the end do nothing.
    if (!items.isArray() || n < 1 || static_cast<std::size_t>(n) > items.array().size()) return a.ret(Value());
    Value item = items.array().at(static_cast<std::size_t>(n));
    if (item.isArray() && item.array().size() >= 4) {
        const Value control = item.array().at(4);
        // The control exists only after messageBar has run, so a call made before Activate changes
        // nothing.
        if (control.isObject()) {
            quiet(vm, control, "SetText", {Value(kit::displayText(vm, a[2]))});
            quiet(vm, control, "Refresh");
        }
    }
    a.ret(Value());
}

void mdiEnd(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value wnd = get(vm, a.self(), "oWnd");
    // Serves both End and Close. A form that never had a window counts as ended and answers .T.
    a.ret(wnd.isObject() ? quiet(vm, wnd, "End") : Value(true));
}

}  // namespace

void registerScriptMdiForm(xbase::Registry& reg) {
    auto b = reg.defineClass("TMDI");
    const Value nil;
    for (const char* m : {"aKeys", "aSize", "aSizeRestore"}) b.data(m, nil);
    b.data("aBrwFocus", Value::newArray())
        .data("aMsgItem", Value::newArray())
        .data("aParam", Value::newArray())
        .data("aSayGroup", Value::newArray(250))
        .data("aFieldsTable", Value::newArray())
        .data("aTableLink", Value::newArray())
        .data("aSetKey", Value::newArray());
    for (const char* m : {"nForms", "nClrPane", "nClrText", "cTitle", "cVarName", "cScript", "cOnClose"}) b.data(m, nil);
    b.data("cCancel", Value("CANCEL"))
        .data("cPreSave", Value("PRESAVE"))
        .data("cPostSave", Value("POSTSAVE"))
        .data("cLoad", Value("LOAD"))
        .data("cOrderBy", Value(""))
        .data("cMsgBar", Value(""));
    // Nil means "not there yet": the code tests these members with isObject or isNil before using
    // them.
    for (const char* m : {"oWnd", "oDlg", "oScript", "oControl", "oFrom", "oFocus", "oBrw", "oBar", "oMenu",
                          "oBtnFilter", "oDb", "oTable", "oFontBtn", "oFontBrw"})
        b.data(m, nil);
    b.data("aScrollSize", Value::newArray()).data("oFrmLink", nil);
    // These defaults let the close check and the focus methods evaluate the blocks and get .T.
    // when the script sets none.
    b.data("bLostFocus", trueBlock()).data("bGotFocus", trueBlock()).data("bValid", trueBlock());
    b.data("lMsgError", nil).data("lIsDef", nil).data("lActivated", nil).data("lMsgBar", nil);
    b.data("lDesign", Value(false)).data("lBarDef", Value(false)).data("lBmpGetBtn", Value(false));
    b.data("lMdiBar", Value(true)).data("lOpenTableChk", nil);
    // Creates nClrText1 to nClrText5; the loop further down does the same for the text variants.
    for (int n = 1; n <= 5; ++n) b.data("nClrText" + std::to_string(n), Value(0));
    b.data("cClrText", nil);
    for (int n = 1; n <= 5; ++n) b.data("cClrText" + std::to_string(n), Value(""));
    b.data("cTextGroup", Value("")).data("nClrPane1", nil).data("nClrPane2", nil).data("nClrPane3", Value(0));
    b.data("nOption", Value(0)).data("nClrPaneBar", nil);
    b.data("lVScroll", Value(false)).data("lHScroll", Value(false)).data("cFileEdit", Value(""));
    b.method("New", &mdiNew)
        .method("Windows", &mdiWindows)
        .method("CreateWindow",
                [](Args& a) {
                    // The first argument is dropped, so the rest shift by one: argument 2 is the
                    // top and argument 6 the maximized flag. No menu is passed, and Windows then
                    // uses the one in oMenu.
                    a.ret(a.vm().send(a.self(), "Windows", {a[2], a[3], a[4], a[5], a[6]}));
                })
        .method("SetMenu", [](Args& a) {
            put(a.vm(), a.self(), "oMenu", a[1]);
            const Value wnd = get(a.vm(), a.self(), "oWnd");
            // The menu is stored in any case, but a live window is told only if it already has
            // one. Windows picks the class from oMenu at creation, so a menu for a form without
            // one has to be set before that.
            if (wnd.isObject() && get(a.vm(), wnd, "oMenu").isObject()) quiet(a.vm(), wnd, "SetMenu", {a[1]});
            a.ret(Value());
        })
        .method("NewFilter", [](Args& a) {
            a.ret(common::runScriptHook(a.vm(), "BRWNEWFILTER", {a.self(), a[1]}).value);
        })
        .method("IsDef", [](Args& a) { a.ret(Value(xbase::hasMessage(a.self(), upperTrim(a.text(1))))); })
        .method("SetScroll", [](Args& a) {
            // Call it before the window is created: Windows hands the two flags to the
            // constructor, so setting them later adds no bars. aScrollSize is read later, when the
            // window initialises.
            put(a.vm(), a.self(), "lVScroll", Value(true));
            put(a.vm(), a.self(), "lHScroll", Value(true));
            put(a.vm(), a.self(), "lMsgBar", Value(false));
            put(a.vm(), a.self(), "aScrollSize", Value(Array::of({a[1], a[2], a[3], a[4]})));
            a.ret(Value());
        })
        .method("Activate", &mdiActivate)
        .method("GotFocus", &mdiGotFocus)
        .method("LostFocus", &mdiLostFocus)
        .method("ViewTable", &mdiViewTable)
        .method("MensajeErr", [](Args& a) {
            a.ret(Value(common::showMensajeErr(a.vm(), textOf(a[1]), textOf(a[2]))));
        })
        .method("IsFunction", [](Args& a) {
            a.ret(Value(has(a.vm(), scriptOf(a.vm(), a.self()), upperTrim(a.text(1)))));
        })
        .method("Get", [](Args& a) { a.ret(get(a.vm(), a.self(), trimmed(a.text(1)))); })
        .method("Set", [](Args& a) {
            put(a.vm(), a.self(), trimmed(a.text(1)), a[2]);
            a.ret(a[2]);
        })
        .alias("Add", "Set")
        .method("SetMsgItem", [](Args& a) {
            get(a.vm(), a.self(), "aMsgItem").array().push(Value(Array::of({a[1], a[2], a[3], Value()})));
            a.ret(Value());
        })
        .method("SetMsgItemText", &mdiSetMsgItemText)
        .method("SetMsg", [](Args& a) {
            // Before activation the text just waits in cMsgBar for messageBar; once the bar exists
            // it is also shown at once.
            put(a.vm(), a.self(), "cMsgBar", a[1]);
            const Value wnd = get(a.vm(), a.self(), "oWnd");
            const Value bar = wnd.isObject() ? get(a.vm(), wnd, "oMsgBar") : Value();
            if (bar.isObject()) {
                quiet(a.vm(), bar, "SetMsg", {Value(textOf(a[1]))});
                quiet(a.vm(), bar, "Refresh");
            }
            a.ret(Value());
        })
        .method("RunScript", [](Args& a) {
            std::vector<Value> args;
            // Unlike a call through mdiOnError, the form is not put in front: the function gets
            // only the arguments after its name, at most eleven.
            for (int n = 2; n <= a.count() && n <= 12; ++n) args.push_back(a[n]);
            a.ret(runScript(a.vm(), a.self(), upperTrim(a.text(1)), args));
        })
        .method("SetScript", &mdiSetScript)
        .method("SETBTNBAR", &mdiSetBtnBar)
        .method("SETTABLE", &mdiSetTable)
        .method("SetKey", [](Args& a) {
            get(a.vm(), a.self(), "aSetKey").array().push(Value(Array::of({a[1], a[2]})));
            a.ret(Value());
        })
        .method("SetDefault", [](Args& a) {
            put(a.vm(), a.self(), "cCancel", Value("CANCEL"));
            put(a.vm(), a.self(), "cPreSave", Value("PRESAVE"));
            put(a.vm(), a.self(), "cPostSave", Value("POSTSAVE"));
            put(a.vm(), a.self(), "cLoad", Value("LOAD"));
            const Value cursor = get(a.vm(), a.self(), "oTable");
            // Needs SetTable first; without a cursor in oTable, cOrderBy keeps its value.
            if (cursor.isObject()) put(a.vm(), a.self(), "cOrderBy", get(a.vm(), cursor, "cPrimary"));
            a.ret(Value());
        })
        .method("Prepare", [](Args& a) {
            // Lets a caller make oMdi point to this form without moving the focus, and returns the
            // form so calls can be chained.
            publish(a.vm(), a.self());
            a.ret(a.self());
        })
        .method("End", &mdiEnd)
        .method("Close", &mdiEnd)
        .method("ONCLOSE", &mdiOnClose)
        .method("SetFunction", &mdiSetFunction)
        .onError(&mdiOnError);
    // Registered as a function too, since afterActivation calls it by name and scripts can use it
    // on a field or container of their own.
    reg.add("BMPGETBTN", &fnBmpGetBtn);
    reg.add("ZXMDI", [](Args& a) {
        // Calling the class function gives the bare object; New then fills it and returns it, so
        // the caller receives a ready form.
        a.ret(a.vm().send(a.vm().call("TMDI"), "New", {a[1], a[2], a[3], a[4], a[5]}));
    });
}

}  // namespace zx::forms
