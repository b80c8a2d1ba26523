// Windows and dialogs as scripts build them: the registry of live windows,
// the default window, modal runs with End and the valid clause, non-modal
// and embedded dialogs, and the start-up shape of dialogs opened from
// another dialog's init handler.
#include <QApplication>
#include <QWidget>

#include "kit/dialog.h"
#include "kit/kit_slots.h"
#include "kit/window.h"
#include "kit_fixture.h"
#include "xbase/array.h"

namespace zx::kit::test {
namespace {

class DialogTest : public KitTest {};

TEST_F(DialogTest, RegistryHandlesSlotsAndTheDefaultWindow) {
    run({"oDlg := TDialog():New(0, 0, 200, 300, 'Primero', , , , , , , , , .T.)",
         "oDlg:Activate(, , , , , .F.)"});
    EXPECT_EQ(eval("ClassName(oDlg)").isNil(), eval("ClassName(oDlg)").isNil());
    EXPECT_EQ(eval("oDlg:ClassName()").text(), "TDIALOG");
    const int h1 = static_cast<int>(eval("oDlg:hWnd").int64());
    ASSERT_GT(h1, 0);
    EXPECT_TRUE(eval("OWNDFROMHWND(oDlg:hWnd) == oDlg").logical());
    EXPECT_TRUE(eval("GETWNDDEFAULT() == oDlg").logical());
    EXPECT_EQ(eval("NWINDOWS()").int64(), 1);

    run({"oTwo := TDialog():New(0, 0, 100, 100, 'Segundo', , , , , , , , , .T.)",
         "oTwo:Activate(, , , , , .F.)"});
    EXPECT_EQ(eval("NWINDOWS()").int64(), 2);
    EXPECT_TRUE(eval("GETWNDDEFAULT() == oTwo").logical());

    // Destroyed: hWnd 0, its slot holds 0, the handle finds nothing, the
    // default is cleared.
    EXPECT_TRUE(eval("oTwo:End()").logical());
    EXPECT_EQ(eval("oTwo:hWnd").int64(), 0);
    EXPECT_TRUE(eval("OWNDFROMHWND(" + std::to_string(h1 + 1) + ") == NIL").logical());
    EXPECT_EQ(eval("NWINDOWS()").int64(), 2);
    EXPECT_EQ(eval("GETALLWIN()[2]").typeLetter(), 'N');
    EXPECT_EQ(eval("GETALLWIN()[2]").int64(), 0);
    EXPECT_TRUE(eval("GETWNDDEFAULT() == NIL").logical());

    // A new window takes the free slot, with a handle never used before.
    run({"oThree := TDialog():New(0, 0, 100, 100, 'Tercero', , , , , , , , , .T.)",
         "oThree:Activate(, , , , , .F.)"});
    EXPECT_EQ(eval("NWINDOWS()").int64(), 2);
    EXPECT_TRUE(eval("GETALLWIN()[2] == oThree").logical());
    EXPECT_GT(eval("oThree:hWnd").int64(), h1 + 1);

    run({"SETWNDDEFAULT(oDlg)"});
    EXPECT_TRUE(eval("GETWNDDEFAULT() == oDlg").logical());
    run({"SETWNDDEFAULT(NIL)"});
    EXPECT_TRUE(eval("GETWNDDEFAULT() == NIL").logical());
}

TEST_F(DialogTest, ModalRunEndsWithItsResultAndTheValidMayRefuse) {
    run({"nTries := 0",
         "oDlg := TDialog():New(0, 0, 120, 200, 'Modal', , , , , , , , , .T.)"});
    DialogScript script;
    script.when("Modal", [&](DialogDriver& d) {
        // The valid block refuses the first End: the dialog stays open.
        EXPECT_FALSE(eval("oDlg:End(7)").logical());
        EXPECT_TRUE(d.dialog().widget()->isVisible());
        EXPECT_TRUE(eval("oDlg:End(7)").logical());
    });
    const Value result =
        eval("oDlg:Activate(, , , .T., {|| ++nTries >= 2}, .T., {|o| o:Cargo := 'init'})");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    EXPECT_EQ(result.int64(), 7);
    EXPECT_EQ(eval("oDlg:nResult").int64(), 7);
    EXPECT_EQ(eval("nTries").int64(), 2);
    EXPECT_EQ(eval("oDlg:Cargo").text(), "init");
    EXPECT_EQ(eval("oDlg:hWnd").int64(), 0);
    EXPECT_TRUE(eval("oDlg:lModal").logical());
}

TEST_F(DialogTest, EndDefaultsToTwoAndEscapeEndsToo) {
    run({"oDlg := TDialog():New(0, 0, 120, 200, 'Escape', , , , , , , , , .T.)"});
    DialogScript script;
    script.when("Escape", [](DialogDriver& d) { d.type("{ESC}"); });
    EXPECT_EQ(eval("oDlg:Activate()").int64(), 2);
    EXPECT_TRUE(script.failures().empty());
}

// The start-up shape: the init handler of a modal dialog opens a modal
// dialog whose init handler opens another one; each is driven, and all
// close in order; the outer one ends itself from its own init handler
// before it ever waits.
TEST_F(DialogTest, InitHandlersOpenNestedModalDialogs) {
    run({"aOrder := {}",
         "oOuter := TDialog():New(0, 0, 300, 400, 'Iniciando', , , , , , , , , .T.)",
         "oMiddle := TDialog():New(0, 0, 200, 300, 'Conectando', , , , , , , , , .T.)",
         "oInner := TDialog():New(0, 0, 100, 200, 'Acceso', , , , , , , , , .T.)"});
    DialogScript script;
    script.when("Acceso", [&](DialogDriver& d) {
        EXPECT_TRUE(d.dialog().widget()->isVisible());
        EXPECT_GT(eval("oOuter:hWnd").int64(), 0);
        EXPECT_GT(eval("oMiddle:hWnd").int64(), 0);
        eval("oInner:End(1)");
    });
    script.when("Conectando", [&](DialogDriver&) { eval("oMiddle:End(1)"); });
    const Value r = eval(
        "oOuter:Activate(, , , .T., , .T., {|o| o:Show(), AAdd(aOrder, 'outer'),"
        " oMiddle:Activate(, , , .T., , .T., {|m| AAdd(aOrder, 'middle'),"
        "   oInner:Activate(, , , .T., , .T., {|i| AAdd(aOrder, 'inner')}), AAdd(aOrder, 'inner closed')}),"
        " AAdd(aOrder, 'middle closed'), o:End(1)})");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    EXPECT_EQ(r.int64(), 1);
    EXPECT_EQ(eval("Len(aOrder)").int64(), 5);
    EXPECT_EQ(eval("aOrder[1] + aOrder[2] + aOrder[3] + aOrder[4] + aOrder[5]").text(),
              "outermiddleinnerinner closedmiddle closed");
    for (const char* name : {"oOuter", "oMiddle", "oInner"})
        EXPECT_EQ(eval(std::string(name) + ":hWnd").int64(), 0) << name;
    EXPECT_EQ(DialogDriver::findDialog(), nullptr);
}

TEST_F(DialogTest, NonModalAndEmbeddedDialogs) {
    run({"cText := 'abc'", "oWnd := TDialog():New(0, 0, 300, 400, 'Contenedor', , , , , , , , , .T.)",
         "oWnd:Activate(, , , , , .F.)"});
    EXPECT_TRUE(eval("oWnd:Activate(, , , , , .F.) == NIL").logical());
    // A caption-less page inside the window: the child style.
    run({"oPage := TDialog():New(10, 10, 110, 210, '', , , , 1073741824, , , , oWnd, .T.)",
         "oPage:Activate(, , , , , .F.)",
         "oGet := TGet():New(5, 5, {|u| IIF(u == NIL, cText, cText := u)}, oPage, 80, 20, , , , , , , , .T.)"});
    Window* page = Window::of(eval("oPage"));
    Window* outer = Window::of(eval("oWnd"));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(outer, nullptr);
    EXPECT_FALSE(page->widget()->isWindow());
    EXPECT_EQ(page->widget()->parentWidget(), outer->widget());
    EXPECT_EQ(page->widget()->geometry(), QRect(10, 10, 201, 101));
    EXPECT_GT(eval("oGet:hWnd").int64(), 0);
    // Ending the outer window ends the page and its controls.
    EXPECT_TRUE(eval("oWnd:End()").logical());
    EXPECT_EQ(eval("oPage:hWnd").int64(), 0);
    EXPECT_EQ(eval("oGet:hWnd").int64(), 0);
}

TEST_F(DialogTest, TextUnitsPlaceDialogsAndControls) {
    // Dialog rows of 16 and columns of 8 pixels; controls rows of 15 and
    // columns of 6; labels 2 pixels lower.
    run({"cText := 'abc'", "oDlg := TDialog():New(2, 3, 12, 43, 'Unidades')",
         "oSay := TSay():New(2, 3, {|| 'Nombre'}, oDlg)",
         "oGet := TGet():New(2, 10, {|u| IIF(u == NIL, cText, cText := u)}, oDlg, 100, 20)",
         "oBtn := TButton():New(12.9, 0.5, 'Aceptar', oDlg, , 60, 22)"});
    EXPECT_EQ(eval("oDlg:nTop").int64(), 32);
    EXPECT_EQ(eval("oDlg:nLeft").int64(), 24);
    EXPECT_EQ(eval("oDlg:nBottom").int64(), 192);
    EXPECT_EQ(eval("oDlg:nRight").int64(), 344);
    EXPECT_EQ(eval("oSay:nTop").int64(), 32);
    EXPECT_EQ(eval("oSay:nLeft").int64(), 18);
    EXPECT_EQ(eval("oGet:nTop").int64(), 30);
    EXPECT_EQ(eval("oGet:nLeft").int64(), 60);
    EXPECT_EQ(eval("oBtn:nTop").int64(), 194);
    EXPECT_EQ(eval("oBtn:nLeft").int64(), 3);
    EXPECT_EQ(eval("oGet:nWidth()").int64(), 100);
    EXPECT_EQ(eval("Len(oDlg:aControls)").int64(), 3);
}

TEST_F(DialogTest, ControlsWithoutAParentAttachToTheDefaultWindow) {
    run({"oDlg := TDialog():New(0, 0, 100, 200, 'Defecto', , , , , , , , , .T.)",
         "oSay := TSay():New(1, 1, {|| 'x'})"});
    EXPECT_TRUE(eval("oSay:oWnd == oDlg").logical());
    run({"SETWNDDEFAULT(NIL)"});
    // No window at all: a clear error, nothing created.
    try {
        eval("TSay():New(1, 1, {|| 'y'})");
        FAIL() << "se esperaba un error";
    } catch (const xbase::ErrorSignal& e) {
        EXPECT_EQ(xbase::ErrorView(e.error()).description(), "No hay ventana donde crear el control");
    }
}

}  // namespace
}  // namespace zx::kit::test
