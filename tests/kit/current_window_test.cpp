// CURWND(): the kit's object of the active window, NIL when no window of
// the program is active.
#include <QApplication>

#include "kit/window.h"
#include "script_kit_fixture.h"

namespace zx::kit::test {
namespace {

class CurrentWindowTest : public ScriptKitTest {};

TEST_F(CurrentWindowTest, TheActiveWindowsObjectOrNil) {
    EXPECT_TRUE(eval("CURWND() == NIL").logical());
    run({"aSeen := {}", "nTicks := 0",
         "oWnd := TWindow():New(1, 1, 10, 40, 'Activa')",
         // Once the window system has made it active (or after two seconds),
         // the window's timer notes CURWND() and ends the window.
         "oTimer := TTimer():New(10, {|| nTicks++, IIF(CURWND() != NIL .OR. nTicks > 200, "
         "(AAdd(aSeen, CURWND()), oWnd:End()), NIL)}, oWnd)",
         "oTimer:Activate()"});
    eval("oWnd:Activate()");
    ASSERT_EQ(eval("Len(aSeen)").int64(), 1);
    EXPECT_TRUE(eval("ValType(aSeen[1]) == 'O' .AND. aSeen[1] == oWnd").logical());
    // The window is gone: nothing of the program is active.
    EXPECT_TRUE(eval("CURWND() == NIL").logical());
}

TEST_F(CurrentWindowTest, AnotherProgramsActiveWindowIsNotThisOnes) {
    xbase::Vm other;
    registerKitClasses(other.registry());
    script::registerScriptEngine(other.registry());
    other.evalMacro("oWnd := TWindow():New(1, 1, 10, 40, 'De otro programa')");
    setMainWindow(other, Window::of(other.evalMacro("oWnd")));
    other.evalMacro("oDlg := TWindow():New(2, 2, 8, 30, 'Mostrada')");
    other.evalMacro("oDlg:Activate()");
    Window* shown = Window::of(other.evalMacro("oDlg"));
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->widget(), nullptr);
    shown->widget()->activateWindow();
    QApplication::setActiveWindow(shown->widget());
    for (int i = 0; i < 100 && QApplication::activeWindow() != shown->widget(); ++i) QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), shown->widget());
    EXPECT_TRUE(other.evalMacro("CURWND() == oDlg").logical());
    EXPECT_TRUE(eval("CURWND() == NIL").logical());
    resetKitState(other);
    vm->makeCurrent();
}

}  // namespace
}  // namespace zx::kit::test
