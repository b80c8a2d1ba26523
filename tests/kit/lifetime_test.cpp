// A closed window is freed: the window, its controls, bars, menus, items,
// scroller and timers refer to each other (often through blocks), and the
// runtime collects no cycles, so closing must break them. Each object of
// the scene carries a counted token in its Cargo; once the window is
// closed and the program drops its variables, no token may be left.
#include <QCoreApplication>

#include "mdi_fixture.h"
#include "xbase/registry.h"

namespace zx::kit::test {
namespace {

int liveTokens = 0;

class Token : public xbase::Handle {
public:
    Token() { ++liveTokens; }
    ~Token() override { --liveTokens; }
};

class LifetimeTest : public FramedTest {
protected:
    void SetUp() override {
        FramedTest::SetUp();
        liveTokens = 0;
        vm->registry().add("TOKEN", [](xbase::Args& a) { a.ret(Value(xbase::Rc<xbase::Handle>(new Token))); });
    }

    // Qt lets go of the widgets (and what they hold) once events run.
    static void flush() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(LifetimeTest, AClosedDialogAndItsControlsAreFreed) {
    run({"cNombre := Space(10)", "lSi := .F.", "cDia := 'Lunes'",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Libre', , , , , , , , , .T.)",
         "oDlg:Cargo := Token()",
         "oSay := TSay():New(5, 5, {|| 'Nombre'}, oDlg, , , , , , .T.)", "oSay:Cargo := Token()",
         "oGet := TGet():New(5, 80, {|u| IIF(u == NIL, cNombre, cNombre := u)}, oDlg, 100, 22, , , , , , , , .T.)",
         "oGet:Cargo := Token()",
         "oChk := TCheckBox():New(40, 5, 'Sí', {|u| IIF(u == NIL, lSi, lSi := u)}, oDlg, 80, 20, , , , , , , , .T.)",
         "oChk:Cargo := Token()",
         "oCbx := TComboBox():New(70, 5, {|u| IIF(u == NIL, cDia, cDia := u)}, {'Lunes', 'Martes'}, 100, 80, oDlg)",
         "oCbx:Cargo := Token()",
         "oBtn := TButton():New(120, 5, 'Cerrar', oDlg, , 80, 24, , , , .T.)", "oBtn:Cargo := Token()",
         "oTmr := TTimer():New(1000, {|| NIL}, oDlg)", "oTmr:Cargo := Token()", "oTmr:Activate()",
         // Blocks holding the dialog and its controls.
         "oDlg:Activate(, , , , , .F., {|o| oBtn:bAction := {|| o:End()}, o:bValid := {|| o:nResult == NIL .OR. .T.}})"});
    EXPECT_EQ(liveTokens, 7);
    run({"oBtn:Click()"});
    EXPECT_EQ(eval("oDlg:hWnd").int64(), 0);
    // What the program keeps stays readable.
    EXPECT_EQ(eval("oGet:VarGet()").text(), "          ");
    EXPECT_EQ(eval("ValType(oDlg:Cargo)").text(), "P");
    run({"oDlg := NIL", "oSay := NIL", "oGet := NIL", "oChk := NIL", "oCbx := NIL", "oBtn := NIL", "oTmr := NIL"});
    flush();
    EXPECT_EQ(liveTokens, 0);
}

TEST_F(LifetimeTest, AClosedMdiChildWithBarsMenusAndAnEmbeddedDialogIsFreed) {
    run({"cNombre := Space(10)", "nImporte := 0",
         "oFrame := TMdiFrame():New(0, 0, 600, 800, 'Marco', , , , , , , , , 1, , , , , , .T.)",
         "oFrame:Cargo := Token()", "oFrame:Activate()",
         "oWinMenu := oFrame:WindowMenu()", "oWinMenu:Cargo := Token()",
         "oMenu := MenuBegin()", "MenuAddItem('&Ventana', , , , , , , oWinMenu)", "MenuEnd()",
         "oFrame:SetMenu(oMenu)",
         "oChild := TMdiChild():New(0, 0, 300, 400, 'Hija', , , oFrame, , .T., , , , , .T.)",
         "oChild:Cargo := Token()",
         "oCMenu := MenuBegin()", "oItem := MenuAddItem('&Cerrar', 'Cierra', , , {|o| oChild:End()})", "MenuEnd()",
         "oCMenu:Cargo := Token()", "oItem:Cargo := Token()", "oChild:SetMenu(oCMenu)",
         "MenuBegin(.F., .T., oChild)", "oSysItem := MenuAddItem('&Tamaño', , , , {|| oChild:Maximize()})", "MenuEnd()",
         "oSysItem:Cargo := Token()",
         "oBar := TBar():New(oChild)", "oBar:Cargo := Token()",
         "oBtn := TBtnBmp():NewBar(, , , , , {|| oChild:End()}, , oBar, , {|| oChild:hWnd > 0}, 'Cerrar')",
         "oBtn:Cargo := Token()",
         "oMsg := TMsgBar():New(oChild, 'Hija', , .T., .T., .T.)", "oMsg:Cargo := Token()",
         "oMsgItem := TMsgItem():New(oMsg, 'Uno', 60, , , , , {|o| o:SetText(oChild:cCaption)})",
         "oMsgItem:Cargo := Token()",
         "oDlg := TDialog():New(0, 0, 200, 300, '', , , , 1073741824, , , , oChild, .T.)", "oDlg:Cargo := Token()",
         "oGet1 := TGet():New(10, 10, {|u| IIF(u == NIL, cNombre, cNombre := u)}, oDlg, 100, 22, , , , , , , , .T.)",
         "oGet1:Cargo := Token()",
         "oGet2 := TGet():New(40, 10, {|u| IIF(u == NIL, nImporte, nImporte := u)}, oDlg, 100, 22, , , , , , , , .T.)",
         "oGet2:Cargo := Token()",
         "oDlg:Activate(, , , , , .F.)",
         "oChild:Activate(, , , , , , , {|o| oScr := TScrWnd():New(o, 0, 20, 0, 20), oScr:oWnd:Cargo})",
         "oScr:Cargo := Token()",
         "oChild:bGotFocus := {|| oChild:oMsgBar:SetMsg(oChild:cCaption)}"});
    DialogDriver::settle();
    EXPECT_EQ(liveTokens, 14);
    // Closed by its own button; the program lets its variables go.
    run({"oBtn:Click()"});
    EXPECT_EQ(eval("oChild:hWnd").int64(), 0);
    run({"oChild := NIL", "oCMenu := NIL", "oItem := NIL", "oSysItem := NIL", "oBar := NIL", "oBtn := NIL",
         "oMsg := NIL", "oMsgItem := NIL", "oDlg := NIL", "oGet1 := NIL", "oGet2 := NIL", "oScr := NIL"});
    flush();
    EXPECT_EQ(liveTokens, 2);  // the frame and its window menu
    // The frame goes the same way.
    EXPECT_TRUE(eval("oFrame:End()").logical());
    run({"oFrame := NIL", "oMenu := NIL", "oWinMenu := NIL"});
    flush();
    EXPECT_EQ(liveTokens, 0);
}

}  // namespace
}  // namespace zx::kit::test
