// An MDI program as a script writes it, through the window-kit command
// header: the start-up shape (the frame's init handler opens a modal start
// dialog whose init handler opens a nested modal dialog, which opens an MDI
// child holding a dialog with two edit fields; everything closes in
// order, and the frame's close check may refuse), and the command forms of
// menus, button bars and message bars.
#include <QMdiSubWindow>

#include "kit/framed_window.h"
#include "kit/kit_slots.h"
#include "kit/message_bar.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "script_kit_fixture.h"

namespace zx::kit::test {
namespace {

// Written in UTF-8; the program text is Windows-1252.
constexpr std::string_view kStartUp = R"(#include "zxwin.ch"

FUNCTION Main()
   // The program's variables are seen by every function it calls, and by
   // the blocks run while it waits in the frame.
   LOCAL oFrame, oCloser, oMain, aOrder := {}, nTries := 0, cNombre := Space( 20 ), nImporte := 0
   DEFINE WINDOW oFrame MDI TITLE "Zentrix" FROM 0, 0 TO 600, 800 PIXEL
   oMain := oFrame
   ACTIVATE WINDOW oFrame MAXIMIZED ;
      ON INIT StartDialog( oFrame ) ;
      VALID ( AAdd( aOrder, "frame valid" ), ++nTries >= 2 )
   AAdd( aOrder, "loop ended" )
RETURN aOrder

FUNCTION StartDialog( oFrame )
   LOCAL oStart
   AAdd( aOrder, "frame init" )
   DEFINE DIALOG oStart TITLE "Iniciando" SIZE 300, 200 PIXEL
   ACTIVATE DIALOG oStart CENTERED ;
      ON INIT ( AAdd( aOrder, "start init" ), LoginDialog( oFrame ), AAdd( aOrder, "login closed" ), oStart:End() ) ;
      VALID ( AAdd( aOrder, "start valid" ), .T. )
   AAdd( aOrder, "start closed" )
   // The program waits in the frame now; something closes it twice.
   DEFINE TIMER oCloser INTERVAL 20 ACTION ( oMain:End(), IIF( oMain:hWnd > 0, NIL, oCloser:End() ) ) OF oFrame
   ACTIVATE TIMER oCloser
RETURN .F.

FUNCTION LoginDialog( oFrame )
   LOCAL oLogin
   DEFINE DIALOG oLogin TITLE "Acceso" SIZE 250, 150 PIXEL
   @ 50, 10 BUTTON "&Entrar" OF oLogin PIXEL SIZE 80, 24 ACTION ( OpenChild( oFrame ), oLogin:End( 1 ) )
   ACTIVATE DIALOG oLogin CENTERED ON INIT AAdd( aOrder, "login init" )
RETURN NIL

FUNCTION OpenChild( oFrame )
   LOCAL oChild, oInner
   DEFINE WINDOW oChild MDICHILD OF oFrame TITLE "Clientes" FROM 0, 0 TO 300, 420 PIXEL
   DEFINE DIALOG oInner OF oChild STYLE WS_CHILD SIZE 400, 260 PIXEL
   @ 10, 10 GET cNombre OF oInner PIXEL SIZE 200, 22
   @ 40, 10 GET nImporte PICTURE "999,999.99" OF oInner PIXEL SIZE 100, 22
   ACTIVATE DIALOG oInner NOWAIT
   ACTIVATE WINDOW oChild ON INIT AAdd( aOrder, "child init" ) VALID ( AAdd( aOrder, "child valid" ), .T. )
RETURN NIL
)";

// The forms of the commands, with a menu built from rows as a program
// reads them (a row of kind 2 opens a pop-up holding the rows after it).
constexpr std::string_view kForms = R"(#include "zxwin.ch"

FUNCTION Main()
   LOCAL oFrame, oMenu, oBar, oMsg, oChild, oSys, oB1, oB2, oB3, oItem, aRes := {}, lGrabar := .F., aRan := {}
   LOCAL aRows := { { "&Ficheros", 2 }, { "&Clientes", 0 }, { "&Artículos", 4 }, { "&Proveedores", 0 } }
   LOCAL nOpen := 0, i
   MENU oMenu
      FOR i := 1 TO Len( aRows )
         MENUITEM aRows[ i, 1 ] MESSAGE "Abre " + aRows[ i, 1 ] ACTION AAdd( aRan, oMenuItem:cPrompt ) WHEN .T.
         IF aRows[ i, 2 ] == 4
            SEPARATOR
         ENDIF
         IF aRows[ i, 2 ] == 2
            MENU
            nOpen++
         ENDIF
      NEXT
      DO WHILE nOpen > 0
         ENDMENU
         nOpen--
      ENDDO
      MENUITEM "&Salir" ACTION AAdd( aRan, "salir" )
   ENDMENU
   DEFINE WINDOW oFrame MDI TITLE "Formas" MENU oMenu FROM 0, 0 TO 500, 700 PIXEL COLOR CLR_BLACK, CLR_WHITE VSCROLL
   DEFINE BUTTONBAR oBar SIZE 38, 38 _3D OF oFrame
   DEFINE BUTTON oB1 OF oBar FILENAME "nuevo.bmp" ACTION AAdd( aRan, "nuevo" ) TOOLTIP "Nuevo" MESSAGE "Registro nuevo"
   DEFINE BUTTON oB2 OF oBar FILENAME "grabar.bmp", "grabar.bmp", "grabarG.bmp" ACTION AAdd( aRan, "grabar" ) WHEN lGrabar TOOLTIP "Grabar" PROMPT "Grabar"
   DEFINE BUTTON oB3 OF oBar ACTION AAdd( aRan, "salir" ) TOOLTIP "Salir" GROUP
   SET MESSAGE OF oFrame TO "Zentrix [KVT]" CLOCK DATE KEYBOARD
   DEFINE MSGITEM oItem OF oFrame:oMsgBar PROMPT "KVT" SIZE 140 ACTION AAdd( aRan, "item" ) TOOLTIP "Aplicación"
   ACTIVATE WINDOW oFrame MAXIMIZED ON INIT AAdd( aRes, "init" ) VALID ( AAdd( aRes, "valid" ), .T. )
   DEFINE WINDOW oChild MDICHILD OF oFrame TITLE "Hija" NOMAXIMIZE
   REDEFINE SYSMENU oSys OF oChild
      MENUITEM "&Tamaño" ACTION AAdd( aRan, "tamaño" )
   ENDSYSMENU
   SET MESSAGE OF oChild TO "Hija"
   ACTIVATE WINDOW oChild
   AAdd( aRes, oFrame:ClassName() )
   AAdd( aRes, oChild:ClassName() )
   AAdd( aRes, Len( oMenu:aItems ) )
   AAdd( aRes, Len( oMenu:aItems[ 1 ]:oMenu:aItems ) )
   AAdd( aRes, oMenu:aItems[ 1 ]:oMenu:aItems[ 2 ]:cMsg )
   AAdd( aRes, oBar:nBtnWidth )
   AAdd( aRes, oBar:nBtnCount() )
   AAdd( aRes, oB2:cBmpFile3 )
   AAdd( aRes, oB3:lGroup )
   AAdd( aRes, oFrame:oMsgBar:cMsgDef )
   AAdd( aRes, oItem:nWidth )
   AAdd( aRes, ValType( oFrame:oMsgBar:oClock ) )
   AAdd( aRes, oChild:oSysMenu == oSys )
   AAdd( aRes, Len( oFrame:oWndClient:aWnd ) )
   AAdd( aRes, oChild:oMsgBar:cMsgDef )
   oB1:Click()
   oMenu:aItems[ 1 ]:oMenu:aItems[ 2 ]:Click()
   AAdd( aRes, oFrame:End() )
   AAdd( aRes, oChild:hWnd )
RETURN { aRes, aRan }
)";

// Both programs report by returning arrays; the shared helper turns such an array into text that
// can be compared in one go.
class ScriptMdiTest : public ScriptKitTest {
protected:
    // Writes each element followed by a semicolon, in order, so { "init", 2, .T. } gives
    // "init;2;.T.;". The argument must be an array. A nested array or an object shows only as "?",
    // which is why the second test joins its two lists separately.
    static std::string joined(const Value& list) {
        std::string out;
        for (const Value& v : list.array().items()) {
            switch (v.typeLetter()) {
                // Script text is Windows-1252 while the expected strings in this source are UTF-8;
                // without the conversion "&Artículos" would not match.
                case 'C': out += platform::cp1252ToUtf8(v.text()) + ";"; break;
                case 'N': out += std::to_string(v.int64()) + ";"; break;
                case 'L': out += std::string(v.logical() ? ".T." : ".F.") + ";"; break;
                default: out += "?;"; break;
            }
        }
        return out;
    }
};

// Three waits are nested here: Main in the frame, the start dialog inside the frame's ON INIT, and
// the login dialog inside the start dialog's ON INIT. Only the login needs a user; the start
// dialog ends itself once the login has closed, and a timer then closes the frame. Each stage
// appends to aOrder, so the returned array is the sequence of events.
TEST_F(ScriptMdiTest, TheStartUpShapeOpensAndClosesInOrder) {
    script::ScriptProgram program(*vm, "ARRANQUE");
    program.setPreprocess(true);
    ASSERT_TRUE(program.compile(platform::utf8ToCp1252(kStartUp))) << program.getError();
    // Set from inside the handler and checked after the run, so it stays false both when the login
    // dialog never came up and when no MDI child was found.
    bool childSeen = false;
    DialogScript script;
    // Registered before the run because the login dialog opens and waits inside program.run();
    // nothing after that call could press its button in time.
    script.when("Acceso", [&](DialogDriver& d) {
        // The start dialog is open under this one, the frame under both.
        EXPECT_NE(DialogDriver::findDialog("Iniciando"), nullptr);
        // The button's action opens the child and only then ends the login, so the child must
        // already be among the live windows when the loop below looks for it.
        d.press("Entrar");
        // The child opened while both dialogs were still open.
        for (Window* w : livePeers(*vm))
            if (auto* f = dynamic_cast<FramedWindow*>(w); f != nullptr && f->kind() == FramedWindow::Kind::MdiChild)
                childSeen = f->subWindow()->isVisible() && f->controls().empty() &&
                            std::string(f->member(slot::win::cCaption).text()) == "Clientes";
    });
    // Comes back only when the frame has really closed. The script's own timer brings that about:
    // it calls End() every 20 ms and stops itself once the frame's hWnd is no longer above 0.
    const Value result = program.run("");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    // The fixture collects script error reports in this list instead of showing them, so an error
    // in any init block is seen here and does not hold up the run with a box.
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_TRUE(callbackErrors.empty()) << callbackErrors.front();
    EXPECT_TRUE(childSeen);
    ASSERT_TRUE(result.isArray()) << program.getError();
    // "frame valid" appears twice because the check is ++nTries >= 2: the first close makes nTries
    // 1 and is refused, the second makes it 2 and is accepted. The child is asked only after the
    // frame has agreed, and "loop ended" comes last, when ACTIVATE WINDOW returns to Main. "child
    // init" before "login closed" shows that activating an MDI child does not wait.
    EXPECT_EQ(joined(result),
              "frame init;start init;login init;child init;login closed;start valid;start closed;"
              "frame valid;frame valid;child valid;loop ended;");
    // Closing the frame must take down everything opened under it: the child, its inner dialog and
    // the edit fields.
    EXPECT_EQ(livePeers(*vm).size(), 0u);
}

// One program uses each command form, reads the resulting members back and closes its own frame.
// It returns two lists: what the members held, and which actions ran.
TEST_F(ScriptMdiTest, TheHeaderGivesTheMdiMenuBarAndMessageForms) {
    // Another window is made the main one before the program starts, so that ACTIVATE WINDOW
    // oFrame hands control back. In the start-up test the same command waits; here the script must
    // go on after it to define the child, read the members and call End().
    run({"oStandIn := TWindow():New(0, 0, 10, 10, 'principal')"});
    setMainWindow(*vm, Window::of(eval("oStandIn")));
    script::ScriptProgram program(*vm, "FORMAS");
    program.setPreprocess(true);
    // The menu rows and the tooltips hold accented letters, so the text is converted here as in
    // the start-up test.
    ASSERT_TRUE(program.compile(platform::utf8ToCp1252(kForms))) << program.getError();
    const Value result = program.run("");
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_TRUE(callbackErrors.empty()) << callbackErrors.front();
    ASSERT_TRUE(result.isArray()) << program.getError();
    // Checked before indexing, since the two joins below take both elements as given. at() counts
    // from 1 like the script, so at(1) is aRes and at(2) is aRan.
    ASSERT_EQ(result.array().size(), 2u);
    // The menu has 2 top items, "&Ficheros" and "&Salir". The row of kind 2 opens the pop-up that
    // receives the later rows, so it holds 4: Clientes, Artículos, the separator after it, and
    // Proveedores. "O" is the type of the clock object. "valid" precedes End()'s .T. as the check
    // runs inside End(), and the final 0 is the child's hWnd, gone with the frame.
    EXPECT_EQ(joined(result.array().at(1)),
              "init;TMDIFRAME;TMDICHILD;2;4;Abre &Artículos;38;3;grabarG.bmp;.T.;Zentrix [KVT];140;O;.T.;1;Hija;"
              "valid;.T.;0;");
    // Only the two clicked items ran. The menu action runs after the FOR loop has finished, when i
    // is already 5 and past the last row; it still gives the right text because it reads
    // oMenuItem, the item clicked, and not aRows[ i, 1 ].
    EXPECT_EQ(joined(result.array().at(2)), "nuevo;&Artículos;");
}

}  // namespace
}  // namespace zx::kit::test
