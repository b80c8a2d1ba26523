// The main window and its event loop, pending messages, the cursors, the
// key-state functions, text selection in a field, and turned label text.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "kit/get_control.h"
#include "kit/window.h"
#include "kit_fixture.h"

namespace zx::kit::test {
namespace {

class WindowFunctionsTest : public KitTest {};

TEST_F(WindowFunctionsTest, TheFirstTopLevelWindowIsTheMainWindowAndRunsTheLoop) {
    run({"aSeen := {}",
         "oWnd := TWindow():New(1, 1, 10, 40, 'Principal')",
         "oOther := TWindow():New(2, 2, 8, 30, 'Otra')"});
    EXPECT_TRUE(eval("WNDMAIN() == NIL").logical());
    // The loop runs until the window is gone; a timer ends it.
    run({"oTimer := TTimer():New(10, {|| AAdd(aSeen, WNDMAIN() == oWnd), oWnd:End()}, oWnd)",
         "oTimer:Activate()"});
    eval("oWnd:Activate(, , , , , , , {|o| AAdd(aSeen, o:hWnd > 0), oOther:Activate()})");
    EXPECT_EQ(eval("Len(aSeen)").int64(), 2);
    EXPECT_TRUE(eval("aSeen[1] .AND. aSeen[2]").logical());
    EXPECT_TRUE(eval("WNDMAIN() == NIL").logical());
    EXPECT_GT(eval("oOther:hWnd").int64(), 0);  // the second one only showed
    EXPECT_EQ(eval("oWnd:hWnd").int64(), 0);
}

TEST_F(WindowFunctionsTest, SysRefreshProcessesPendingMessagesOnceAtATime) {
    run({"nRuns := 0"});
    int nested = -1;
    QTimer::singleShot(0, [&] {
        eval("nRuns++");
        nested = static_cast<int>(eval("SYSREFRESH()").logical());  // inside: does nothing
    });
    EXPECT_FALSE(eval("SYSREFRESH()").logical());
    EXPECT_EQ(var("nRuns").int64(), 1);
    EXPECT_EQ(nested, 0);
}

TEST_F(WindowFunctionsTest, WaitCursorOnAndOff) {
    eval("CURSORWAIT()");
    eval("CURSORWAIT()");
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    eval("CURSORARROW()");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    eval("CURSORARROW()");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowFunctionsTest, SelectionInsertAndClipboardInAField) {
    run({"cTexto := 'ABCDEF'", "cOtro := Space(6)",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Seleccion', , , , , , , , , .T.)",
         "oGet := TGet():New(10, 10, {|u| IIF(u == NIL, cTexto, cTexto := u)}, oDlg, 120, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'cTexto')",
         "oOtro := TGet():New(40, 10, {|u| IIF(u == NIL, cOtro, cOtro := u)}, oDlg, 120, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'cOtro')"});
    DialogScript script;
    script.when("Seleccion", [&](DialogDriver& d) {
        auto* field = dynamic_cast<GetControl*>(Window::of(eval("oGet")));
        ASSERT_NE(field, nullptr);
        d.focus("cTexto");
        // Shift+Right twice selects "AB"; typing replaces it.
        QKeyEvent shiftRight(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
        QApplication::sendEvent(field->edit(), &shiftRight);
        QApplication::sendEvent(field->edit(), &shiftRight);
        EXPECT_EQ(field->edit()->selectedText(), QString("AB"));
        d.type("x");
        EXPECT_EQ(var("cTexto").text(), "xCDEF ");
        // Insert mode pushes the rest along.
        d.type("{INS}y");
        EXPECT_EQ(var("cTexto").text(), "xyCDEF");
        // Copy all, paste into the other field.
        eval("oGet:SelectAll()");
        eval("oGet:Copy()");
        d.focus("cOtro");
        eval("oOtro:Paste()");
        EXPECT_EQ(var("cOtro").text(), "xyCDEF");
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

TEST_F(WindowFunctionsTest, ATurnedFontPaintsItsTextAtItsAngle) {
    run({"oFont := TFont():New('DejaVu Sans', 0, -14, .F., .T., 900)",
         "oDlg := TDialog():New(0, 0, 200, 200, 'Angulo', , , , , 0, 16777215, , , .T.)",
         "oSay := TSay():New(10, 10, {|| 'VERTICAL'}, oDlg, , oFont, , , , .T., 0, 16777215, 30, 120)",
         "oDlg:Activate(, , , , , .F.)"});
    Window* say = Window::of(eval("oSay"));
    ASSERT_NE(say, nullptr);
    const QImage image = say->widget()->grab().toImage();
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(bottom, 0) << "no text painted";
    EXPECT_GT(bottom - top, 2 * (right - left));  // taller than wide: the text stands up
}

}  // namespace
}  // namespace zx::kit::test
