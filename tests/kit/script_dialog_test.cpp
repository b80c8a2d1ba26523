// A dialog built as a script builds it: the program text goes through the
// preprocessor with the window-kit command header and runs in the script
// engine; the test acts on the dialog as a user would.
#include <QApplication>

#include "kit/window.h"
#include "script_kit_fixture.h"

namespace zx::kit::test {
namespace {

// Written in UTF-8; the program text is Windows-1252.
constexpr std::string_view kProgram = R"(#include "zxwin.ch"

FUNCTION Main()
   LOCAL oDlg, oFecha, oImporte, oCodigo, oFont
   LOCAL dFecha := CTOD(""), nImporte := 0, cCodigo := Space(8)
   LOCAL lOk := .F., lCopia := .F.

   DEFINE FONT oFont NAME "DejaVu Sans" SIZE 0, -12
   DEFINE DIALOG oDlg TITLE "Alta de movimiento" SIZE 430, 240 PIXEL FONT oFont

   @ 14, 14 SAY "Fecha:" OF oDlg PIXEL
   @ 10, 110 GET oFecha VAR dFecha OF oDlg PIXEL SIZE 100, 22

   @ 44, 14 SAY "Importe:" OF oDlg PIXEL
   @ 40, 110 GET oImporte VAR nImporte PICTURE "@E 999,999.99" ;
      VALID nImporte > 0 OF oDlg PIXEL SIZE 100, 22

   @ 74, 14 SAY "Código:" OF oDlg PIXEL
   @ 70, 110 GET oCodigo VAR cCodigo PICTURE "@!" OF oDlg PIXEL SIZE 100, 22

   @ 104, 110 CHECKBOX lCopia PROMPT "Guardar copia" OF oDlg PIXEL SIZE 140, 22

   @ 190, 14 BUTTON "&Aceptar" OF oDlg PIXEL SIZE 90, 28 ;
      ACTION IIF( MsgYesNo( "¿Guardar el movimiento?", "Confirmar" ), ( lOk := .T., oDlg:End( IDOK ) ), NIL )
   @ 190, 112 BUTTON "&Cancelar" OF oDlg PIXEL SIZE 90, 28 CANCEL ACTION oDlg:End()
   @ 190, 210 BUTTON "&Probar error" OF oDlg PIXEL SIZE 110, 28 ACTION FuncionQueNoExiste( nImporte )

   ACTIVATE DIALOG oDlg CENTERED

RETURN { lOk, dFecha, nImporte, cCodigo, lCopia, oDlg:nResult }
)";

// These tests run a whole program text, so the fixture adds only a way to ask which kit window has
// the keyboard.
class ScriptDialogTest : public ScriptKitTest {
protected:
    // Maps Qt's focus widget back to its kit window, so that it can be compared by pointer with
    // what DialogDriver::control() returns.
    Window* focused() { return windowOfWidget(QApplication::focusWidget()); }
};

// The program stops in ACTIVATE DIALOG until the dialog ends, so everything the user does must be
// registered before run() is called. The handler then works on the open dialog, and the array
// returned by Main shows which values reached the script's own variables.
TEST_F(ScriptDialogTest, TypingValidsBoxesAndErrorsInADialogBuiltByAScript) {
    script::ScriptProgram program(*vm, "ALTA");
    program.setPreprocess(true);
    // The literal is UTF-8 and the engine takes Windows-1252, so accented letters such as the one
    // in "Código" must shrink to one byte here. Left as two bytes, they would spoil prompts and
    // the width of text fields.
    ASSERT_TRUE(program.compile(platform::utf8ToCp1252(kProgram))) << program.getError();

    // Queued before the run because the question comes up inside the button's action. Part of the
    // text is enough: the script asks "¿Guardar el movimiento?".
    prompts->expectYes("Guardar el movimiento");
    DialogScript script;
    script.when("Alta de movimiento", [&](DialogDriver& d) {
        // A date, a number with its picture, an upper-case code.
        d.type("dFecha", "01022024{TAB}");
        // Eight digits were typed without separators and the field supplied the slashes. The day
        // comes first, so this is 1 February, which the DTOS check after the run confirms as
        // 20240201.
        EXPECT_EQ(d.text("dFecha"), "01/02/2024");
        // Tab is refused while the amount is not positive...
        d.type("{TAB}");
        // nImporte still holds its initial 0, so VALID nImporte > 0 gives .F. and the focus must
        // not move on to cCodigo.
        EXPECT_EQ(focused(), d.control("nImporte"));
        // ... and accepted once it is.
        d.type("1234,56{TAB}");
        // The comma is taken as the decimal sign because of @E in the picture; the value becomes
        // 1234.56, which passes the VALID.
        EXPECT_EQ(focused(), d.control("cCodigo"));
        // The picture 999,999.99 is ten characters wide and "1.234,56" has eight, hence the two
        // leading spaces. @E also swaps the point and the comma in what is shown.
        EXPECT_EQ(d.text("nImporte"), "  1.234,56");
        d.type("ab-12ñ");
        // The field text comes back in Windows-1252 and is converted before comparing. Six
        // characters were typed into Space(8), so two blanks remain, and @! has raised the
        // letters, ñ included.
        EXPECT_EQ(platform::cp1252ToUtf8(d.text("cCodigo")), "AB-12Ñ  ");
        d.press("Guardar copia");
        // An error in an action reaches the error handler; the dialog
        // stays and goes on working.
        d.press("Probar error");
        // FuncionQueNoExiste is unknown only when the action runs: the program compiled with the
        // call in it. Exactly one report is expected, so the error is neither lost nor repeated.
        EXPECT_EQ(callbackErrors.size(), 1u);
        EXPECT_TRUE(d.dialog().widget()->isVisible());
        // X typed at the start replaces the A and does not push the text along: "AB-12Ñ  " becomes
        // "XB-12Ñ  ". It also proves that the field still takes keys after the failed action.
        d.type("cCodigo", "{HOME}X");
        // OK asks (the answer comes from the queue) and ends the dialog.
        d.press("Aceptar");
    });
    // Returns only after the dialog has ended, so the handler's checks have already run when the
    // ones below start.
    const Value result = program.run("");
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list. The same holds for the line after this one.
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    EXPECT_TRUE(promptFailures.empty()) << promptFailures.front();
    ASSERT_TRUE(result.isArray()) << program.getError();
    const auto& r = result.array().items();
    ASSERT_EQ(r.size(), 6u);
    EXPECT_TRUE(r[0].logical());
    EXPECT_EQ(xbase::dateToDtos(r[1].julian()), "20240201");
    EXPECT_DOUBLE_EQ(r[2].num(), 1234.56);
    EXPECT_EQ(platform::cp1252ToUtf8(r[3].text()), "XB-12Ñ  ");
    EXPECT_TRUE(r[4].logical());
    // The action ends the dialog with End( IDOK ), and nResult keeps that value, 1, after the
    // dialog has closed.
    EXPECT_EQ(r[5].int64(), 1);
    // The question was asked and logged.
    EXPECT_NE(platform::cp1252ToUtf8(prompts->transcriptText()).find("[yesno] Confirmar | ¿Guardar el movimiento? -> yes"),
              std::string::npos);
    // Counted again after the run: closing the dialog and returning from Main must not have added
    // a second error.
    ASSERT_EQ(callbackErrors.size(), 1u);
    // The name is looked for in capitals although the program writes it in mixed case, since
    // script symbols are held in upper case.
    EXPECT_NE(callbackErrors[0].find("FUNCIONQUENOEXISTE"), std::string::npos) << callbackErrors[0];
}

TEST_F(ScriptDialogTest, TheHeaderGivesTheUsualCommandForms) {
    // Each command of the header, preprocessed and run: the objects exist
    // with the members the clauses gave.
    constexpr std::string_view kForms = R"(#include "zxwin.ch"
FUNCTION Main()
   LOCAL oWnd, oDlg, oBrush, oTimer, oCbx, oLbx, oMeter, oGrp, oFld, oRad, oBmp, oMemo, oBtn
   LOCAL cDia := "Lunes", nMes := 1, nAvance := 0, nOpcion := 1, cNota := "", aRes := {}, lSi := .F.
   LOCAL oRes, oRSay, oRGet, oRChk, oRCbx, oRLbx, oRMtr, oRBmp, oRBtn
   DEFINE BRUSH oBrush COLOR CLR_YELLOW
   DEFINE WINDOW oWnd FROM 1, 1 TO 20, 60 TITLE "Ventana" BRUSH oBrush
   DEFINE DIALOG oDlg FROM 2, 2 TO 20, 60 TITLE "Formas" OF oWnd COLOR CLR_BLUE, CLR_WHITE
   @ 1, 1 COMBOBOX oCbx VAR cDia ITEMS { "Lunes", "Martes" } OF oDlg SIZE 100, 80
   @ 3, 1 LISTBOX oLbx VAR nMes ITEMS { "Enero", "Febrero" } OF oDlg SIZE 100, 40 ON DBLCLICK AAdd( aRes, "dbl" )
   @ 7, 1 METER oMeter VAR nAvance TOTAL 10 OF oDlg SIZE 100, 16
   @ 8, 1 GROUP oGrp TO 12, 30 PROMPT "Marco" OF oDlg
   @ 9, 2 RADIO oRad VAR nOpcion ITEMS "Uno", "Dos" OF oDlg
   @ 1, 30 FOLDER oFld OF oDlg PROMPTS "Uno", "Dos" PAGES "P1", "P2" SIZE 150, 100
   @ 1, 1 GET oMemo VAR cNota MEMO OF oFld:aDialogs[ 2 ] SIZE 100, 50
   @ 13, 1 BITMAP oBmp FILE "no-existe.bmp" OF oDlg SIZE 20, 20 NOBORDER
   @ 13, 20 BUTTON oBtn PROMPT "Hecho" OF oDlg ACTION oDlg:End() DEFAULT
   DEFINE TIMER oTimer INTERVAL 50 ACTION AAdd( aRes, "tic" ) OF oDlg
   ACTIVATE DIALOG oDlg NOWAIT ON INIT AAdd( aRes, "init" ) VALID ( AAdd( aRes, "valid" ), .T. )
   AAdd( aRes, oCbx:ClassName() )
   AAdd( aRes, oLbx:ClassName() )
   AAdd( aRes, oMeter:nTotal )
   AAdd( aRes, oGrp:cCaption )
   AAdd( aRes, Len( oRad:aItems ) )
   AAdd( aRes, Len( oFld:aDialogs ) )
   AAdd( aRes, oMemo:oWnd == oFld:aDialogs[ 2 ] )
   AAdd( aRes, oBtn:lDefault )
   AAdd( aRes, oTimer:nInterval )
   AAdd( aRes, oDlg:nClrText )
   AAdd( aRes, oDlg:End() )
   AAdd( aRes, oDlg:hWnd )
   // Controls of a dialog template: made with their ids, for a layout to place.
   DEFINE DIALOG oRes RESOURCE "CLIENTE" TITLE "Plantilla"
   REDEFINE SAY oRSay PROMPT "Nombre:" ID 101 OF oRes
   REDEFINE GET oRGet VAR cNota ID 102 OF oRes PICTURE "@!"
   REDEFINE CHECKBOX oRChk VAR lSi ID 103 OF oRes
   REDEFINE COMBOBOX oRCbx VAR cDia ITEMS { "Lunes", "Martes" } ID 104 OF oRes
   REDEFINE LISTBOX oRLbx VAR nMes ITEMS { "Enero" } ID 105 OF oRes
   REDEFINE METER oRMtr VAR nAvance TOTAL 5 ID 106 OF oRes
   REDEFINE BITMAP oRBmp ID 107 OF oRes FILE "no-existe.bmp"
   REDEFINE BUTTON oRBtn ID 1 OF oRes ACTION oRes:End( 1 ) PROMPT "Aceptar"
   AAdd( aRes, oRes:cResName )
   AAdd( aRes, Len( oRes:aControls ) )
   AAdd( aRes, oRSay:cCaption )
   AAdd( aRes, oRGet:nId + oRChk:nId + oRCbx:nId + oRLbx:nId + oRMtr:nId + oRBmp:nId + oRBtn:nId )
   AAdd( aRes, oRBtn:cCaption )
RETURN aRes
)";
    script::ScriptProgram program(*vm, "FORMAS");
    program.setPreprocess(true);
    // This program text is plain ASCII, which reads the same in UTF-8 and Windows-1252, so it
    // needs no conversion.
    ASSERT_TRUE(program.compile(std::string(kForms))) << program.getError();
    // No dialog driver is needed: the dialog is activated with NOWAIT, so the script goes on,
    // reads the members and closes the dialog itself.
    const Value result = program.run("");
    ASSERT_TRUE(result.isArray()) << program.getError();
    // The results are joined into one string, so that a single comparison covers both values and
    // order, and a failure shows the whole list.
    std::string shown;
    for (const Value& v : result.array().items()) {
        switch (v.typeLetter()) {
            case 'C': shown += std::string(v.text()) + ";"; break;
            case 'N': shown += std::to_string(v.int64()) + ";"; break;
            case 'L': shown += std::string(v.logical() ? ".T." : ".F.") + ";"; break;
            // A value of another type, NIL for instance, still leaves a mark, so that it shows as
            // a wrong entry and does not shift the ones after it.
            default: shown += "?;"; break;
        }
    }
    // "valid" stands before its .T. because End() runs the VALID block, which appends to aRes,
    // before AAdd stores End()'s own result; the 0 after them is hWnd once closed. 8388608 is the
    // text colour given as CLR_BLUE. 628 is the sum of the template ids, 102 to 107 (627) plus 1
    // for the button. No "tic" appears, as the timer is defined but not activated.
    EXPECT_EQ(shown, "init;TCOMBOBOX;TLISTBOX;10;Marco;2;2;.T.;.T.;50;8388608;valid;.T.;0;"
                     "CLIENTE;8;Nombre:;628;Aceptar;");
}

}  // namespace
}  // namespace zx::kit::test
