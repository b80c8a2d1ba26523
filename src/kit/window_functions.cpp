// The kit's functions for scripts: the window registry and the default
// window, SETKEY, typed and posted keys, pending messages, the cursors, key
// states and colour numbers.
#include <QApplication>
#include <QCursor>

#include "kit/event_guard.h"
#include "kit/key_state.h"
#include "kit/kit_classes.h"
#include "kit/posted_keys.h"
#include "kit/set_key.h"
#include "kit/win_color.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;

namespace {

// The wait cursor shown by CURSORWAIT until CURSORARROW.
bool waitCursorOn = false;

void cursorWait() {
    if (waitCursorOn || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    waitCursorOn = true;
}

void cursorArrow() {
    if (!waitCursorOn) return;
    QApplication::restoreOverrideCursor();
    waitCursorOn = false;
}

int handleArg(const Args& a, int n) {
    const Value& v = a[n];
    if (v.isNumber()) return static_cast<int>(v.int64());
    if (Window* w = peerOf(v)) return w->handle();
    return 0;
}

}  // namespace

bool waitCursorShown() { return waitCursorOn; }

void registerWindowFunctions(xbase::Registry& reg) {
    reg.add("GETALLWIN", [](Args& a) { a.ret(windowList(a.vm())); });
    reg.add("NWINDOWS", [](Args& a) { a.ret(Value(windowSlotCount(a.vm()))); });
    reg.add("SETWNDDEFAULT", [](Args& a) { setDefaultWindow(a.vm(), a[1]); });
    reg.add("GETWNDDEFAULT", [](Args& a) { a.ret(defaultWindow(a.vm())); });
    reg.add("WNDMAIN", [](Args& a) {
        if (Window* w = mainWindow(a.vm())) a.ret(w->self());
    });
    reg.add("OWNDFROMHWND", [](Args& a) {
        if (Window* w = windowOfHandle(a.vm(), handleArg(a, 1))) a.ret(w->self());
    });
    reg.add("ISWINDOW", [](Args& a) { a.ret(Value(windowOfHandle(a.vm(), handleArg(a, 1)) != nullptr)); });
    reg.add("GETFOCUS", [](Args& a) {
        QWidget* f = QApplication::focusWidget();
        Window* w = f != nullptr ? windowOfWidget(f) : nullptr;
        a.ret(Value(w != nullptr ? w->handle() : 0));
    });
    // SETKEY(nKey [, bAction]): the block bound to the key; with a second
    // argument binds it (NIL unbinds) and answers the previous one.
    reg.add("SETKEY", [](Args& a) {
        if (!a.isNumber(1)) return;
        const int key = static_cast<int>(a.integer(1));
        if (a.count() < 2) return a.ret(setKeyHandler(a.vm(), key));
        a.ret(setSetKeyHandler(a.vm(), key, a[2]));
    });
    // __KEYBOARD(cText): the characters are typed into the window that has
    // the focus once the program waits again; a number types that key.
    // Without arguments the keys not yet typed are forgotten.
    reg.add("__KEYBOARD", [](Args& a) {
        if (a.count() == 0 || a[1].isNil()) return forgetTypedText();
        if (a.isText(1)) return postTypedText(a.text(1));
        if (a.isNumber(1)) {
            const char c = static_cast<char>(a.integer(1) & 0xFF);
            postTypedText(std::string_view(&c, 1));
        }
    });
    reg.add("SYSREFRESH", [](Args& a) {
        processPendingEvents();
        a.ret(Value(false));
    });
    reg.add("CURSORWAIT", [](Args&) { cursorWait(); });
    reg.add("CURSORARROW", [](Args&) { cursorArrow(); });
    reg.add("RGB", [](Args& a) {
        a.ret(Value(static_cast<double>(rgb(static_cast<int>(a.integer(1)), static_cast<int>(a.integer(2)),
                                            static_cast<int>(a.integer(3))))));
    });
    // GETKEYSTATE(nKey): whether the key is down (Caps Lock and the other
    // toggles: whether they are on).
    reg.add("GETKEYSTATE", [](Args& a) {
        const int key = static_cast<int>(a.integer(1));
        const bool toggle = key == 0x14 || key == 0x90 || key == 0x91 || key == 0x2D;
        a.ret(Value(toggle ? keyState(a.vm()).isToggled(key) : keyState(a.vm()).isDown(key)));
    });
    reg.add("GETASYNCKEYSTATE", [](Args& a) { a.ret(Value(keyState(a.vm()).isDown(static_cast<int>(a.integer(1))))); });
}

}  // namespace zx::kit
