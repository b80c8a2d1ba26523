// The record form: the three window shapes from layout files, the public
// names, the open-forms list, Esc and closing, linked forms, focus, and the
// hook runner with the script's functions present, missing and failing.
#include "record_form_fixture.h"

#include "shell/error_system.h"
#include "xbase/block.h"

#include <QApplication>
#include <QMdiSubWindow>

namespace zx::forms::test {
namespace {

// A fixture script that opens a form in the shape asked for.
constexpr std::string_view kClientes = R"(FUNCTION Main(nShape)
LOCAL oForm
IF nShape == 3
   oForm := ZXEDIT():New("Clientes", "CLI.EDT", "oCli", .F., .T.)
ELSE
   oForm := ZXEDIT():New("Clientes", "CLI.EDT", "oCli")
ENDIF
IF nShape == 2
   oForm:lDlg := .F.
ENDIF
oForm:CreateWindow()
oForm:cNombre := "Ana"
oForm:Activate()
RETURN oForm
FUNCTION MIHOOK(oF)
oF:uValue1 := ValType(oZxEdit) + ValType(oTable) + oZxEdit:cNombre
RETURN .T.
FUNCTION VETA(oF)
RETURN .F.
FUNCTION ROMPE(oF)
LOCAL x := 1 + "a"
oF:uValue2 := "siguio"
RETURN .T.
FUNCTION SALUDA(oF, cQuien)
RETURN "Hola " + cQuien
)";

class FormShapeTest : public RecordFormTest {
protected:
    void SetUp() override {
        RecordFormTest::SetUp();
        writeLayout("CLI.EDT");
        writeScript("CLIENTES", kClientes);
    }
    Value open(int shape) {
        run({"nShape := " + std::to_string(shape)});
        return eval("EJECUTAR('CLIENTES', nShape)");
    }
};

TEST_F(FormShapeTest, TheThreeShapesFromTheLayout) {
    struct Case {
        int shape;
        const char* wndClass;  // "" when the form has no MDI child
        bool dialogIsWindow;
    };
    const Case cases[] = {{1, "TMDICHILD", false}, {2, "TMDICHILD", true}, {3, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const Value form = open(c.shape);
        ASSERT_TRUE(isForm(form));
        // Reachable by its public name, as oFrm and as the form in hooks.
        EXPECT_EQ(&eval("oCli").object(), &form.object());
        EXPECT_EQ(&eval("oFrm").object(), &form.object());
        EXPECT_EQ(text("oCli:cVarPublic"), "OCLI");
        EXPECT_EQ(text("oCli:cScript"), "CLIENTES");
        const Value wnd = eval("oCli:oWnd");
        if (*c.wndClass) {
            ASSERT_TRUE(wnd.isObject());
            EXPECT_EQ(text("oCli:oWnd:ClassName()"), c.wndClass);
        } else {
            EXPECT_TRUE(wnd.isNil());
        }
        EXPECT_EQ(eval("oCli:oDlg == oCli:oWnd").logical(), c.dialogIsWindow);
        EXPECT_TRUE(eval("oCli:lActivated").logical());
        // The layout's window line gives the dialog its size.
        kit::Window* dlg = peer("oCli:oDlg");
        ASSERT_NE(dlg, nullptr);
        if (c.shape != 2) {
            EXPECT_EQ(dlg->width(), 500);
            EXPECT_EQ(dlg->height(), 300);
        }
        EXPECT_EQ(eval("oCli:lMdi").logical(), c.shape != 3);
        run({"oCli:Close()"});
        EXPECT_TRUE(eval("oCli:lSalir").logical());
        EXPECT_EQ(eval("Len(GETAZXEDIT())").num(), 0);
    }
    EXPECT_TRUE(callbackErrors.empty());
}

TEST_F(FormShapeTest, OpenFormsListAfterEndingOneOfTwo) {
    run({"oA := ZXEDIT():New('Uno', , 'oUno')", "oB := ZXEDIT():New('Dos', , 'oDos')"});
    EXPECT_EQ(eval("Len(GETAZXEDIT())").num(), 2);
    EXPECT_EQ(eval("oB:nNumEdit - oA:nNumEdit").num(), 1);
    run({"oA:End()"});
    EXPECT_EQ(eval("Len(GETAZXEDIT())").num(), 1);
    EXPECT_TRUE(eval("GETAZXEDIT()[1][3] == oB").logical());
    EXPECT_EQ(text("GETAZXEDIT()[1][2]"), "ODOS");
    EXPECT_TRUE(eval("GETAZXEDIT()[1][1] == oB:nNumEdit").logical());
    // A form made without a variable name is oZxEdit and oFrm.
    run({"oC := ZXEDIT():New('Tres')"});
    EXPECT_TRUE(eval("oZxEdit == oC .AND. oFrm == oC").logical());
}

TEST_F(FormShapeTest, EscapeAndClosingRules) {
    // Without a table Esc closes only when lEscClose.
    open(1);
    run({"oCli:lEscClose := .F.", "oCli:RunKey(27)"});
    EXPECT_FALSE(eval("oCli:lSalir").logical());
    run({"oCli:lEscClose := .T.", "oCli:RunKey(27)"});
    EXPECT_TRUE(eval("oCli:lSalir").logical());
    // With a table, Esc in idle mode closes whatever lEscClose says.
    open(3);
    run({"oCli:oTable := TFORMSETTINGS()", "oCli:lEscClose := .F.", "oCli:RunKey(27)"});
    EXPECT_TRUE(eval("oCli:lSalir").logical());
    // The dialog's own check refuses a close by Esc or when a table is bound.
    open(1);
    run({"oCli:oTable := TFORMSETTINGS()"});
    EXPECT_FALSE(eval("oCli:ValidDlg()").logical());
    run({"oCli:oTable := NIL"});
    EXPECT_TRUE(eval("oCli:ValidDlg()").logical());
    // The close hook runs and its answer goes to the caller; the window's
    // check decides with the given check and bValid.
    run({"oCli:cOnClose := 'VETA'"});
    EXPECT_FALSE(eval("oCli:ONCLOSE()").logical());
    EXPECT_FALSE(eval("oCli:ValidWnd({|| .F.})").logical());
    EXPECT_TRUE(eval("oCli:ValidWnd()").logical());
    run({"oCli:cOnClose := ''"});
    EXPECT_TRUE(eval("oCli:ONCLOSE()").logical());
}

TEST_F(FormShapeTest, LinkedFormsCloseWithTheirForm) {
    run({"oA := ZXEDIT():New('Uno', , 'oUno')", "oB := ZXEDIT():New('Dos', , 'oDos')",
         "oC := ZXEDIT():New('Tres', , 'oTres')", "oA:LinkEdit(oB)", "oA:LinkEdit(oC)"});
    EXPECT_EQ(eval("Len(oA:aZxEdit)").num(), 2);
    run({"oA:KillEdit(oC)"});
    EXPECT_EQ(eval("Len(oA:aZxEdit)").num(), 1);
    run({"oA:CloseAllEdit()"});
    EXPECT_TRUE(eval("oB:lSalir").logical());
    EXPECT_FALSE(eval("oC:lSalir == .T.").logical());
    EXPECT_EQ(eval("Len(oA:aZxEdit)").num(), 0);
    EXPECT_EQ(eval("Len(GETAZXEDIT())").num(), 2);
}

TEST_F(FormShapeTest, FocusGoesBackToTheLastControl) {
    open(3);
    run({"c1 := 'a'", "c2 := 'b'",
         "oG1 := TGet():New(10, 10, {|u| IIF(u == NIL, c1, c1 := u)}, oCli:oDlg, 100, 22, , , , , , , , .T.)",
         "oG2 := TGet():New(40, 10, {|u| IIF(u == NIL, c2, c2 := u)}, oCli:oDlg, 100, 22, , , , , , , , .T.)"});
    kit::DialogDriver::settle();
    run({"oCli:oControl := oG2", "oG1:SetFocus()", "oCli:GotFocus()"});
    kit::DialogDriver::settle();
    kit::Window* g2 = peer("oG2");
    ASSERT_NE(g2, nullptr);
    QWidget* focused = g2->widget()->window()->focusWidget();
    EXPECT_TRUE(focused == g2->widget() || g2->widget()->isAncestorOf(focused));
}

TEST_F(FormShapeTest, HookRunnerSeesTheFormAndItsCursor) {
    open(3);
    run({"oCli:oTable := TFORMSETTINGS()"});
    EXPECT_TRUE(eval("oCli:RunScr('MIHOOK')").logical());
    EXPECT_EQ(text("oCli:uValue1"), "OOAna");
    // A hook the script lacks: one message and a veto.
    const std::size_t before = reports.size() + boxes().size();
    EXPECT_FALSE(eval("oCli:RunScr('FALTA')").logical());
    EXPECT_EQ(reports.size() + boxes().size(), before + 1);
    EXPECT_EQ(countShown("FUNCTION FALTA no existe en"), 1);
    // A false result vetoes; a block hook runs with the form; an empty one passes.
    EXPECT_FALSE(eval("oCli:RunScr('VETA')").logical());
    EXPECT_FALSE(eval("oCli:RunScr({|o| o:cNombre == 'otro'})").logical());
    EXPECT_TRUE(eval("oCli:RunScr('')").logical());
    // The private names are gone after the hook.
    EXPECT_TRUE(eval("Type('oTable') == 'U'").logical());
}

TEST_F(FormShapeTest, AnErrorInsideAHookIsReportedAndTheFormGoesOn) {
    open(3);
    const std::size_t before = reports.size();
    eval("oCli:RunScr('ROMPE')");
    EXPECT_GT(reports.size(), before);
    // Still usable: values, hooks and forwarded messages work.
    run({"oCli:Set('CODIGO', 7)"});
    EXPECT_EQ(eval("oCli:CODIGO").num(), 7);
    EXPECT_TRUE(eval("oCli:RunScr('MIHOOK')").logical());
    EXPECT_EQ(text("oCli:Saluda('Luis')"), "Hola Luis");
}

TEST_F(FormShapeTest, UnknownMessagesAndLaterParts) {
    open(3);
    // An assignment creates the member.
    run({"oCli:cNuevo := 'x'"});
    EXPECT_EQ(text("oCli:cNuevo"), "x");
    // Without a table the form loads nothing and stays idle.
    EXPECT_TRUE(eval("oCli:Load(0)").logical());
    EXPECT_EQ(eval("oCli:nOption").num(), 0);
    // With lIsDef an unknown message is ignored.
    run({"oCli:lIsDef := .T."});
    EXPECT_TRUE(eval("oCli:NadaDeNada()").isNil());
}

TEST_F(FormShapeTest, ClearKeepsLiveFormsOnly) {
    open(3);
    run({"oOtro := ZXEDIT():New('Otro', , 'oOtro', .T., .T.)", "oOtro:Activate()"});
    run({"oCli:oDlg:End()"});
    kit::DialogDriver::settle();
    EXPECT_EQ(eval("CLEARZXEDIT()").num(), 1);
    EXPECT_TRUE(eval("Type('oCli') == 'U'").logical());
    EXPECT_TRUE(eval("Type('oOtro') == 'O'").logical());
    run({"CLOSEALLEDIT()"});
    EXPECT_EQ(eval("Len(GETAZXEDIT())").num(), 0);
}

TEST_F(FormShapeTest, TheErrorSystemFlagInstallsTheProgramsHandler) {
    shell::registerErrorFunctions(vm->registry());
    run({"ErrorBlock({|e| 'propio'})"});
    ASSERT_TRUE(vm->errorBlock().isBlock());
    const xbase::Block* own = &vm->errorBlock().block();
    writeLayout("SIN.EDT");
    // Without the flag the error block stays the script's.
    run({"oA := ZXEDIT():New('Sin', 'SIN.EDT', 'oA', .T.)", "oA:Activate()"});
    ASSERT_TRUE(vm->errorBlock().isBlock());
    EXPECT_EQ(&vm->errorBlock().block(), own);
    // With it the program's error handler is in place.
    run({"oB := ZXEDIT():New('Con', 'SIN.EDT', 'oB', .T.)", "oB:Activate(, , .T.)"});
    ASSERT_TRUE(vm->errorBlock().isBlock());
    EXPECT_NE(vm->errorBlock().block().source().find("ErrorDialog"), std::string_view::npos)
        << vm->errorBlock().block().source();
}

}  // namespace
}  // namespace zx::forms::test

namespace zx::forms::test {
namespace {

// A list window stands in under the list area's name.
void fixtureList(xbase::Args& a) {
    xbase::Vm& vm = a.vm();
    const Value list = vm.call("TLBXFIXTURE");
    xbase::assignMember(vm, list, "lDialog", Value(true));
    xbase::assignMember(vm, list, "nNumLbx", a[1]);
    a.ret(list);
}

TEST_F(FormShapeTest, AFormOpenedFromAListTakesItsShape) {
    vm->registry().defineClass("TLBXFIXTURE").onError(&xbase::openRecordOnError);
    vm->registry().add("GETZXLBX", &fixtureList);
    run({"oZx:nNumLbx := 4", "oF := ZXEDIT():New('Desde lista', , 'oF')"});
    EXPECT_TRUE(eval("oF:lDialog").logical());
    EXPECT_EQ(eval("oF:oZxLbx:nNumLbx").num(), 4);
    EXPECT_EQ(eval("oF:nNumLbx").num(), 4);
    // Without a list, a form is an MDI form.
    run({"oZx:nNumLbx := NIL", "oG := ZXEDIT():New('Sola', , 'oG')"});
    EXPECT_FALSE(eval("oG:lDialog").logical());
}

TEST_F(FormShapeTest, GroupCaptions) {
    open(3);
    run({"oGrp := TGroup():New(60, 10, 200, 300, 'Datos', oCli:oDlg, , , .T.)", "SAYGRUPO(oGrp, oCli, 3)"});
    ASSERT_TRUE(eval("oCli:aSayGroup[3]").isObject());
    kit::Window* say = peer("oCli:aSayGroup[3]");
    kit::Window* grp = peer("oGrp");
    ASSERT_NE(say, nullptr);
    EXPECT_EQ(say->widget()->x(), grp->widget()->x() + 9);
    EXPECT_EQ(say->widget()->y(), grp->widget()->y());
    EXPECT_EQ(say->width(), grp->width());
    EXPECT_EQ(text("oCli:aSayGroup[3]:GetText()"), "Datos");
}

}  // namespace
}  // namespace zx::forms::test

namespace zx::forms::test {
namespace {

TEST_F(FormShapeTest, OpenFormsByIdAndName) {
    run({"oA := ZXEDIT():New('Uno', , 'oUno')", "oA:cIdFrm := 'CLI'", "oB := ZXEDIT():New('Dos', , 'oDos')",
         "oB:cIdFrm := 'PRV'", "aAbiertos := {}"});
    EXPECT_TRUE(eval("ISEDTIDRUN('PRV', 'oDos', @aAbiertos)").logical());
    EXPECT_FALSE(eval("ISEDTIDRUN('CLI', 'oDos')").logical());
    EXPECT_EQ(eval("Len(aAbiertos)").num(), 2);
    EXPECT_EQ(text("aAbiertos[1][1] + '/' + aAbiertos[1][2]"), "OUNO/CLI");
}

}  // namespace
}  // namespace zx::forms::test
