// Edit fields in a dialog: typing through the picture into the variable,
// the valid clause on leaving (refused, accepted, skipped), the keys that
// move the focus, read-only and password fields, when clauses, ON CHANGE.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include "kit/get_control.h"
#include "kit/window.h"
#include "platform/codec.h"
#include "kit_fixture.h"

namespace zx::kit::test {
namespace {

class GetControlTest : public KitTest {
protected:
    // A dialog with a date, a number and an upper-case text field, and
    // an OK and a Cancel button.
    void build(std::string_view numberValid = ".T.") {
        run({"dFecha := CTOD('')", "nImporte := 0", "cCodigo := Space(6)", "nValids := 0",
             "oDlg := TDialog():New(0, 0, 200, 300, 'Campos', , , , , , , , , .T.)",
             "oFecha := TGet():New(10, 10, {|u| IIF(u == NIL, dFecha, dFecha := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'dFecha')",
             "oImporte := TGet():New(40, 10, {|u| IIF(u == NIL, nImporte, nImporte := u)}, oDlg, 90, 20,"
             " '@E 999,999.99', {|o| ++nValids, " + std::string(numberValid) + "}, , , , , , .T., , , , , , , , , , , , , , , , 'nImporte')",
             "oCodigo := TGet():New(70, 10, {|u| IIF(u == NIL, cCodigo, cCodigo := u)}, oDlg, 90, 20, '@!', , , , , , , .T., , , , , , , , , , , , , , , , 'cCodigo')",
             "oOk := TButton():New(120, 10, 'Aceptar', oDlg, {|| oDlg:End(1)}, 80, 24, , , , .T.)",
             "oCancel := TButton():New(120, 100, 'Cancelar', oDlg, {|| oDlg:End(2)}, 80, 24, , , , .T., , , , , , .T.)"});
    }

    Window* focused() { return windowOfWidget(QApplication::focusWidget()); }
    Window* peer(std::string_view name) { return Window::of(eval(name)); }
};

TEST_F(GetControlTest, TypingGoesThroughThePictureIntoTheVariables) {
    build();
    DialogScript script;
    script.when("Campos", [&](DialogDriver& d) {
        EXPECT_EQ(focused(), peer("oFecha"));  // the first control takes the focus
        d.type("dFecha", "01022024{TAB}");
        EXPECT_EQ(focused(), peer("oImporte"));
        d.type("1234,5");
        EXPECT_EQ(d.text("nImporte"), "  1.234,5 ");
        d.type("{ENTER}");
        EXPECT_EQ(focused(), peer("oCodigo"));
        EXPECT_EQ(d.text("nImporte"), "  1.234,50");
        d.type("ab-1ñ");
        EXPECT_EQ(platform::cp1252ToUtf8(var("cCodigo").text()), "AB-1Ñ ");
        d.press("Aceptar");
    });
    EXPECT_EQ(eval("oDlg:Activate()").int64(), 1);
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    EXPECT_EQ(eval("DTOS(dFecha)").text(), "20240201");
    EXPECT_DOUBLE_EQ(var("nImporte").num(), 1234.5);
    EXPECT_EQ(var("nImporte").decimals(), 2);
    EXPECT_EQ(platform::cp1252ToUtf8(var("cCodigo").text()), "AB-1Ñ ");
}

TEST_F(GetControlTest, TabIsRefusedByAFalseValidThenAccepted) {
    build("nImporte > 0");
    DialogScript script;
    script.when("Campos", [&](DialogDriver& d) {
        d.focus("nImporte");
        d.type("{TAB}");
        EXPECT_EQ(focused(), peer("oImporte"));  // refused: the focus stays
        EXPECT_EQ(eval("oDlg:nLastKey").int64(), 0);  // a refusal forgets the key
        EXPECT_EQ(var("nValids").int64(), 1);
        d.type("5{TAB}");
        EXPECT_EQ(focused(), peer("oCodigo"));
        EXPECT_EQ(var("nValids").int64(), 2);
        // Up goes back; Down goes on.
        d.type("{UP}");
        EXPECT_EQ(focused(), peer("oImporte"));
        d.type("{DOWN}");
        EXPECT_EQ(focused(), peer("oCodigo"));
        d.press("Aceptar");
    });
    EXPECT_EQ(eval("oDlg:Activate()").int64(), 1);
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    EXPECT_DOUBLE_EQ(var("nImporte").num(), 5);
}

TEST_F(GetControlTest, AClickRunsTheValidButACancelButtonSkipsIt) {
    build("nImporte > 0");
    DialogScript script;
    script.when("Campos", [&](DialogDriver& d) {
        d.focus("nImporte");
        // A click on another field: the valid runs (last key 1002) and
        // refuses, the focus comes back.
        d.focus("cCodigo");
        EXPECT_EQ(var("nValids").int64(), 1);
        EXPECT_EQ(focused(), peer("oImporte"));
        // A click on OK: refused again, and the action does not run.
        d.press("Aceptar");
        EXPECT_EQ(var("nValids").int64(), 2);
        EXPECT_EQ(focused(), peer("oImporte"));
        EXPECT_TRUE(d.dialog().widget()->isVisible());
        // The cancel button leaves without asking the valid.
        d.press("Cancelar");
        EXPECT_EQ(var("nValids").int64(), 2);
    });
    EXPECT_EQ(eval("oDlg:Activate()").int64(), 2);
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

TEST_F(GetControlTest, AnImpossibleDateFailsTheValidWithoutAskingBValid) {
    run({"dFecha := CTOD('')", "nAsked := 0", "cOtro := Space(3)",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Fecha', , , , , , , , , .T.)",
         "oFecha := TGet():New(10, 10, {|u| IIF(u == NIL, dFecha, dFecha := u)}, oDlg, 90, 20, , {|| ++nAsked, .T.}, , , , , , .T.)",
         "oOtro := TGet():New(40, 10, {|u| IIF(u == NIL, cOtro, cOtro := u)}, oDlg, 90, 20, , , , , , , , .T.)"});
    DialogScript script;
    script.when("Fecha", [&](DialogDriver& d) {
        d.type("31022024{TAB}");
        EXPECT_EQ(focused(), peer("oFecha"));
        EXPECT_EQ(var("nAsked").int64(), 0);
        EXPECT_TRUE(eval("oFecha:oGet:BadDate()").logical());
        // The refusal says why.
        ASSERT_EQ(prompts->transcript().size(), 1u);
        EXPECT_EQ(platform::cp1252ToUtf8(prompts->transcript().front().prompt.text),
                  "La fecha 31/02/2024 no existe. Escriba una fecha válida.");
        d.type("{HOME}29{TAB}");
        EXPECT_EQ(focused(), peer("oOtro"));
        EXPECT_EQ(var("nAsked").int64(), 1);
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    EXPECT_EQ(eval("DTOS(dFecha)").text(), "20240229");
}

// A click puts the caret where it falls, but never past the text typed:
// in an empty field it goes to the start. A new value shown under the
// caret starts the field again.
TEST_F(GetControlTest, AClickPutsTheCaretNoFurtherThanTheText) {
    build();
    auto click = [&](std::string_view name, int x) {
        auto* g = dynamic_cast<GetControl*>(peer(name));
        QLineEdit* e = g->edit();
        const QPoint at(x, e->height() / 2);
        QMouseEvent down(QEvent::MouseButtonPress, at, e->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, e->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(e, &up);
        DialogDriver::settle();
        return g;
    };
    DialogScript script;
    script.when("Campos", [&](DialogDriver& d) {
        // (The focus a click gives, then the click itself.)
        d.focus("cCodigo");
        GetControl* code = click("oCodigo", 60);  // the middle of an empty field
        EXPECT_EQ(focused(), code);
        EXPECT_EQ(code->editor().pos(), 0);
        EXPECT_EQ(code->edit()->cursorPosition(), 0);
        d.type("AB");
        EXPECT_EQ(platform::cp1252ToUtf8(var("cCodigo").text()), "AB    ");
        d.focus("dFecha");
        d.focus("cCodigo");
        GetControl* again = click("oCodigo", 80);  // past the text: after it
        EXPECT_EQ(again->editor().pos(), 2);
        click("oCodigo", 1);  // inside the text: where it falls
        EXPECT_EQ(again->editor().pos(), 0);
        // A refresh that shows the same value leaves the caret alone; another
        // value (the next record) starts the field again from the start.
        click("oCodigo", 80);
        eval("oCodigo:Refresh()");
        EXPECT_EQ(again->editor().pos(), 2);
        eval("cCodigo := Space(6)");
        eval("oCodigo:Refresh()");
        EXPECT_EQ(again->editor().pos(), 0);
        EXPECT_EQ(again->edit()->cursorPosition(), 0);
        d.type("Z");
        EXPECT_EQ(platform::cp1252ToUtf8(var("cCodigo").text()), "Z     ");
        d.press("Aceptar");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

TEST_F(GetControlTest, ReadOnlyPasswordVarPutAndRefresh) {
    run({"cClave := Space(8)", "cFijo := 'FIJO'",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Clave', , , , , , , , , .T.)",
         "oClave := TGet():New(10, 10, {|u| IIF(u == NIL, cClave, cClave := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , , .T.)",
         "oFijo := TGet():New(40, 10, {|u| IIF(u == NIL, cFijo, cFijo := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , .T.)"});
    auto* clave = dynamic_cast<GetControl*>(peer("oClave"));
    ASSERT_NE(clave, nullptr);
    EXPECT_EQ(clave->edit()->echoMode(), QLineEdit::Password);
    DialogScript script;
    script.when("Clave", [&](DialogDriver& d) {
        d.type("TGET:1", "secreto{TAB}");
        EXPECT_EQ(var("cClave").text(), "secreto ");
        d.type("TGET:2", "XY{DEL}");
        EXPECT_EQ(var("cFijo").text(), "FIJO");
        // A value put from code shows at once; Refresh reads the variable.
        eval("oFijo:VarPut('OTRO')");
        EXPECT_EQ(var("cFijo").text(), "OTRO");
        EXPECT_EQ(d.text("TGET:2"), "OTRO");
        eval("cFijo := 'ZETA'");
        eval("oFijo:Refresh()");
        EXPECT_EQ(d.text("TGET:2"), "ZETA");
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

TEST_F(GetControlTest, WhenClausesAtInitAndAfterClicksAndOnChange) {
    run({"lActivo := .F.", "cNombre := Space(5)", "aKeys := {}",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Cuando', , , , , , , , , .T.)",
         "oCheck := TCheckBox():New(10, 10, 'Activo', {|u| IIF(u == NIL, lActivo, lActivo := u)}, oDlg, 90, 20, , , , , , , , .T.)",
         "oNombre := TGet():New(40, 10, {|u| IIF(u == NIL, cNombre, cNombre := u)}, oDlg, 90, 20, , , , , , , , .T.,"
         " , , {|| lActivo}, , , {|nKey| AAdd(aKeys, nKey), nKey != 88}, , , , , , , , , , 'cNombre')",
         "oNombre:bPostKey := {|o, nKey| AAdd(aKeys, -nKey)}"});
    DialogScript script;
    script.when("Cuando", [&](DialogDriver& d) {
        EXPECT_FALSE(peer("oNombre")->widget()->isEnabled());  // the when clause ran at init
        d.press("Activo");
        EXPECT_TRUE(var("lActivo").logical());
        EXPECT_TRUE(peer("oNombre")->widget()->isEnabled());  // and again after the click
        d.type("cNombre", "aXb");
        // ON CHANGE sees each key first and refuses "X"; bPostKey follows.
        EXPECT_EQ(var("cNombre").text(), "ab   ");
        EXPECT_EQ(eval("Len(aKeys)").int64(), 5);
        EXPECT_EQ(eval("aKeys[1]").int64(), 97);
        EXPECT_EQ(eval("aKeys[2]").int64(), -97);
        EXPECT_EQ(eval("aKeys[3]").int64(), 88);
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

TEST_F(GetControlTest, DatesFollowSetCentury) {
    run({"dFecha := STOD('20240201')", "__SetCentury(.F.)",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Siglo', , , , , , , , , .T.)",
         "oFecha := TGet():New(10, 10, {|u| IIF(u == NIL, dFecha, dFecha := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'dFecha')"});
    DialogScript script;
    script.when("Siglo", [&](DialogDriver& d) {
        EXPECT_EQ(d.text("dFecha"), "01/02/24");
        d.type("dFecha", "150399{TAB}");
        EXPECT_EQ(eval("DTOS(dFecha)").text(), "19990315");
        eval("__SetCentury(.T.)");
        eval("oFecha:Refresh()");
        EXPECT_EQ(d.text("dFecha"), "15/03/1999");
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

}  // namespace
}  // namespace zx::kit::test
