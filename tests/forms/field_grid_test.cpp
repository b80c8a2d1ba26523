// The field grid (field lists, the dictionary's rows, checks, actions, edit
// mode) over a small form class, and the script-driven MDI form.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "common/component_package.h"
#include "common/value_list.h"
#include <QTest>

#include "forms/field_grid.h"
#include "kit/dialog_driver.h"
#include "kit/grid_control.h"
#include "record_form_fixture.h"
#include "xbase/args.h"
#include "xbase/object.h"

namespace zx::forms::test {
namespace {

using xbase::Args;

// The members the parser may accept. The comparison is exact, so the parser has to trim and
// upper-case a name before asking: "activo " arrives here as ACTIVO.
bool member(std::string_view name) { return name == "CODIGO" || name == "NOMBRE" || name == "ACTIVO"; }

// One list text with the names expected to be kept and those expected to be reported as missing
// from the form; title labels a failure.
struct ParseCase {
    const char* title;
    std::string text;
    std::vector<std::string> names;
    std::vector<std::string> missing;
};

TEST(FieldListParse, LinesDroppedAndRead) {
    const std::string full = "\tT\tpic\tmsg\terr\t\t\t\t\t\t\t\t\t\tT";
    // A row needs a tenth field, even an empty one. In the first case CODIGO ends with its ninth
    // field and is dropped, while NOMBRE goes on to a picture and is kept. In the other cases the
    // tab after T supplies the empty tenth field.
    const std::vector<ParseCase> cases = {
        {"nine fields dropped, the next read", "CODIGO\tC\tGET\t\t\t\t\t\tT\nNOMBRE\tN\tGET\t\t\t\t\t\tT\t@!\n",
         {"NOMBRE"}, {}},
        {"field 9 other than T omits", "CODIGO\tC\tGET\t\t\t\t\t\tF\t\nNOMBRE\tN\tGET\t\t\t\t\t\tT\t\n", {"NOMBRE"}, {}},
        {"missing member reported", "XCOD\tC\tGET\t\t\t\t\t\tT\t\nactivo \tA\tGET\t\t\t\t\t\tT\t\n", {"ACTIVO"},
         {"XCOD"}},
        {"CR and empty lines ignored", "\r\n\r\nCODIGO\tC\tGET\t\t\t\t\t\tT\t\r\n\r\n", {"CODIGO"}, {}},
    };
    for (const ParseCase& c : cases) {
        const ParsedFieldList p = parseFieldList(c.text, &member);
        std::vector<std::string> names;
        // Rows are script arrays, read through the kRow positions rather than by number.
        for (const auto& r : p.rows) names.emplace_back(r.array().at(kRowName).text());
        EXPECT_EQ(names, c.names) << c.title;
        EXPECT_EQ(p.missing, c.missing) << c.title;
    }
}

// One line with twenty fields, to check where each lands in the row and how its text is cleaned.
TEST(FieldListParse, FieldsOfARow) {
    // The \x08 character marks a line break inside a field, since a real one would end the row. It
    // becomes CR LF in the when and valid expressions and is removed from the reference, so
    // REF\x08(1) reads REF(1).
    const std::string line = "CODIGO\tCódigo\tGET\tx\tA>1\x08.AND.B\tLEN(CODIGO)>0\x08\tREF\x08(1)\tACT()\tT\t @! \tmsg\t\t\t\tT\t\t\t\t'X'\tF";
    const ParsedFieldList p = parseFieldList(line, &member);
    ASSERT_EQ(p.rows.size(), 1u);
    const xbase::Array& r = p.rows[0].array();
    EXPECT_EQ(r.size(), 20u);
    EXPECT_EQ(r.at(kRowWhen).text(), "A>1\r\n.AND.B");
    EXPECT_EQ(r.at(kRowValid).text(), "LEN(CODIGO)>0\r\n");
    EXPECT_EQ(r.at(kRowRefer).text(), "REF(1)");
    // The blanks around the picture are trimmed.
    EXPECT_EQ(r.at(kRowPicture).text(), "@!");
    // The line gives no error text, so a default one is made from the field's title.
    EXPECT_EQ(r.at(kRowError).text(), "Valor Incorrecto para: \r\nCódigo");
    EXPECT_TRUE(r.at(kRowCarry).logical());
    EXPECT_FALSE(r.at(kRowFlag).logical());
    // The default stays an expression, quotes included; it is not evaluated by the parser.
    EXPECT_EQ(r.at(kRowDefault).text(), "'X'");
}

// Names are trimmed and upper-cased, and the empty ones between commas are dropped. XCODIGO stays
// one name, so excluding it does not exclude CODIGO.
TEST(FieldListParse, ExcludedNamesAreWhole) {
    EXPECT_EQ(excludedNames(" xcodigo, nombre ,,"), (std::vector<std::string>{"XCODIGO", "NOMBRE"}));
}

// Gives the grid a small form object with three fields, a text, another text and a logical, plus
// the members it reads from a form. The result of ACCESSFIELD and the recorded hook calls are
// shared by the tests below.
class FieldGridTest : public RecordFormTest {
protected:
    void SetUp() override {
        RecordFormTest::SetUp();
        vm->registry()
            .defineClass("TFAKEFORM")
            .data("CODIGO", Value("001"))
            .data("NOMBRE", Value("Ana"))
            .data("ACTIVO", Value(true))
            .data("nOption", Value(0))
            .data("aDataTable", Value())
            .data("oTable", Value())
            .data("oWnd", Value())
            .data("lAutoClose", Value(false))
            .method("Get", [](Args& a) { a.ret(xbase::readData(a.vm(), a.self(), a.text(1))); })
            .method("Set", [](Args& a) {
                // Stores by member name and answers the stored value, so a caller can use the
                // result of Set directly.
                xbase::assignMember(a.vm(), a.self(), a.text(1), a[2]);
                a.ret(a[2]);
            });
        // The second argument is the field name: NOMBRE is refused and other fields are allowed.
        // This is why row 2 of kList is the one without access throughout these tests.
        vm->registry().add("ACCESSFIELD", [](Args& a) { a.ret(Value(a.text(2) != "NOMBRE")); });
        run({"oF := TFAKEFORM():New()"});
    }
    // A grid on a window of its own, editing as in a modify.
    void gridOnWindow(std::string_view list) {
        // The list file must have been written before this call. The form's nOption is set to 3
        // before SetEdit switches editing on with the same option.
        run({"oDlg := TDialog():New(0, 0, 399, 599, 'Campos', , , , , , , , , .T.)", "oDlg:Activate(, , , , , .F.)",
             "oG := SCROLLGET('CLIENTES', '" + std::string(list) + "', '', oDlg, , oF)", "oF:nOption := 3",
             "oG:SetEdit(.T., 3)"});
    }
    // Declared before the runner that writes to it: members are destroyed in reverse order, so the
    // runner goes first.
    std::vector<std::string> hookCalls;
    common::ScopedHookRunner hooks{[this](xbase::Vm&, std::string_view program, std::span<const Value>) {
        hookCalls.emplace_back(program);
        // Programs are recorded but answered as not handled, so the grid goes on with its own
        // behaviour.
        return common::HookResult{false, Value()};
    }};
};

// Row 1 has a check (three characters), a reference built from its value, a picture and a message.
// Row 2 is refused by ACCESSFIELD, and row 3 is a logical. Several tests depend on this order.
const char* kList =
    "CODIGO\tCódigo\tGET\t\t\tLEN(ALLTRIM(CODIGO))=3\t'Ref '+CODIGO\t\tT\t@!\tEl código\t\t\t\tT\n"
    "NOMBRE\tNombre\tGET\t\t\t\t\t\tT\t\n"
    "ACTIVO\tActivo\tGET\t\t\t\t\t\tT\t\n";

TEST_F(FieldGridTest, ListFromTheFormsFolderWithChecks) {
    write("FORMS/CLIENTES.SCG", kList);
    // The list is asked for in lower case although the file was written in upper case.
    run({"oG := SCROLLGET('CLIENTES', 'clientes', '', , , oF)"});
    EXPECT_EQ(text("oG:cFileScg"), "clientes.Scg");
    EXPECT_EQ(eval("LEN(oG:aData)").num(), 3);
    // The third column of the view is the evaluated reference: 'Ref ' + CODIGO with CODIGO '001'.
    EXPECT_EQ(text("oG:aView[1][3]"), "Ref 001");
    EXPECT_EQ(text("oG:aView[3][2]"), "Si");
    // A row without access has edit type 0.
    EXPECT_EQ(eval("oG:aData[2][4]").num(), 0);
    // Type 2 is a choice from a list, given to this row because its value is a logical.
    EXPECT_EQ(eval("oG:aData[3][4]").num(), 2);
    // A Si/No edit stores a logical in the form.
    run({"oG:PutData(2, .F., , 'ACTIVO', 3)"});
    EXPECT_FALSE(eval("oF:ACTIVO").logical());
    EXPECT_EQ(text("oG:aView[3][2]"), "No");
    // A failed check: the value stays in the form, the save is refused.
    EXPECT_FALSE(eval("oG:PutData(2, '12', , 'CODIGO', 1)").logical());
    EXPECT_EQ(text("oF:CODIGO"), "12");
    EXPECT_FALSE(eval("oG:ChkSave()").logical());
    EXPECT_EQ(countShown("Código (CODIGO)"), 1);
    // On success PutData answers the value itself, not .T.
    EXPECT_EQ(text("oG:PutData(2, '123', , 'CODIGO', 1)"), "123");
    EXPECT_TRUE(eval("oG:ChkSave()").logical());
    // Reads the form again, and with it the reference that depends on CODIGO.
    run({"oG:UpdateFromForm()"});
    EXPECT_EQ(text("oG:aView[1][3]"), "Ref 123");
}

// A value picked in a list lands in the grid's row of the get's field
// (PUTFROMLBX) or in a given cell (PUTONCELL); the form holds it and the
// grid shows it.
TEST_F(FieldGridTest, ValuesPutFromAListAndOnACell) {
    write("FORMS/CLIENTES.SCG", kList);
    gridOnWindow("CLIENTES");
    // The get's cVarName has lower case and a trailing blank on purpose: it must still find the
    // row NOMBRE.
    run({"cX := ''", "oGet := TGet():New(300, 10, {|u| IIF(u == NIL, cX, cX := u)}, oDlg, 80, 22, , , , , , , , .T.)",
         "oGet:cVarName := 'nombre '"});
    // NOMBRE has no access for editing, yet a value put from a list is stored.
    EXPECT_TRUE(eval("PUTFROMLBX('Beatriz', NIL, oG, NIL, oGet)").logical());
    EXPECT_EQ(text("oF:NOMBRE"), "Beatriz");
    EXPECT_EQ(text("AllTrim(oG:aView[2][2])"), "Beatriz");
    // A field the grid lacks: nothing changes.
    EXPECT_FALSE(eval("PUTFROMLBX('x', NIL, oG, NIL, NIL, 'NOHAY')").logical());
    // The numbers are row 1 and column 2, the value column.
    EXPECT_TRUE(eval("PUTONCELL(oG, '777', 1, 2)").logical());
    EXPECT_EQ(text("oF:CODIGO"), "777");
    EXPECT_EQ(text("AllTrim(oG:aView[1][2])"), "777");
}

// FRMTEXT shows the progress window once and then only changes its text.
TEST_F(RecordFormTest, FrmTextShowsTheProgressWindowOnce) {
    const Value first = eval("FRMTEXT('Leyendo clientes')");
    ASSERT_TRUE(first.isObject());
    EXPECT_EQ(text("oZx:oMsgRun:cText"), "Leyendo clientes");
    const Value second = eval("FRMTEXT('Leyendo artículos')");
    // Compares addresses: the second call must answer the very same window object, not an equal
    // one.
    EXPECT_EQ(&second.object(), &first.object());
    EXPECT_EQ(text("oZx:oMsgRun:cText"), "Leyendo artículos");
    // Closes the window held in oZx so that it is not left open after the test.
    run({"oZx:oMsgRun:FRMCLOSE()"});
}

TEST_F(FieldGridTest, LanguageFolderBeforeThePlainOne) {
    write("FORMS/CLIENTES.SCG", kList);
    std::filesystem::create_directories(work.path() / "FORMS" / "ENG");
    write("FORMS/ENG/CLIENTES.SCG", "NOMBRE\tName\tGET\t\t\t\t\t\tT\t\n");
    run({"oZx:nLang := 2", "oZx:cLanguage := 'ENG'", "oG := SCROLLGET('CLIENTES', 'CLIENTES', '', , , oF)"});
    // The plain list has three rows and the ENG one has a single row, so the count shows which
    // file was read.
    EXPECT_EQ(eval("LEN(oG:aData)").num(), 1);
    EXPECT_EQ(text("oG:aData[1][2]"), "Name");
    EXPECT_EQ(text("oG:cFileLang"), "FORMS\\ENG\\CLIENTES.SCG");
}

TEST_F(FieldGridTest, CarryOverOnlyOfNonEmptyValues) {
    // Field 15 is the carry flag: T for CODIGO and NOMBRE, F for ACTIVO.
    write("FORMS/CLIENTES.SCG",
          "CODIGO\tC\tGET\t\t\t\t\t\tT\t\t\t\t\t\tT\nNOMBRE\tN\tGET\t\t\t\t\t\tT\t\t\t\t\t\tT\n"
          "ACTIVO\tA\tGET\t\t\t\t\t\tT\t\t\t\t\t\tF\n");
    // Gives the form class the column lookup of a cursor, so that the form can act as its own
    // oTable further down. The positions match the order of the values in aDataTable.
    vm->registry().findClass("TFAKEFORM")->addMethod("FieldPos", [](Args& a) {
        a.ret(Value(a.text(1) == "CODIGO" ? 1 : a.text(1) == "NOMBRE" ? 2 : 3));
    });
    // The previous record is {'009', '', .T.}. With oTable NIL its columns can't be located, so
    // this first update shows what happens without any carrying.
    run({"oG := SCROLLGET('CLIENTES', 'CLIENTES', '', , , oF)", "oF:oTable := NIL", "oF:nOption := 1",
         "oF:aDataTable := {'009', '', .T.}", "oG:UpdateFromForm()"});
    // Without a cursor the previous record's column is not found: nothing carried.
    EXPECT_EQ(text("oF:CODIGO"), "001");
    EXPECT_FALSE(eval("oF:ACTIVO").logical());  // not carried: emptied
    // Now FieldPos answers: CODIGO takes '009' from position 1, while the empty text at position 2
    // leaves NOMBRE as it was.
    run({"oF:oTable := oF", "oG:UpdateFromForm()"});
    EXPECT_EQ(text("oF:CODIGO"), "009");
    EXPECT_EQ(text("oF:NOMBRE"), "Ana");  // the previous value was empty
}

TEST_F(FieldGridTest, ActionsHooksAndEditMode) {
    // Field 8 is the row's action. It hands '777' to the block in oZx:bLbxRun, the way a lookup
    // list returns its pick.
    write("FORMS/CLIENTES.SCG", "CODIGO\tC\tGETBUTTON\t\t\t\t\tEVAL(oZx:bLbxRun, '777')\tT\t\n");
    run({"oG := SCROLLGET('CLIENTES', 'CLIENTES', '', , , oF)"});
    EXPECT_EQ(eval("oG:aData[1][4]").num(), 5);
    // The value passed by the action ends up in the form's field for row 1.
    run({"oG:RunButton(2, 1, 1)"});
    EXPECT_EQ(text("oF:CODIGO"), "777");
    EXPECT_TRUE(eval("oG:aData[1][13]").logical());
    EXPECT_TRUE(eval("oG:SetEdit(.F., 0)").logical());
    EXPECT_FALSE(eval("oG:lEdit").logical());
    // Just the first and the last call are compared, so programs called in between don't affect
    // this test.
    EXPECT_EQ(hookCalls.front(), "SCROLLGETCHK");
    EXPECT_EQ(hookCalls.back(), "XSCROLLEDIT");
}

// Drives the grid's columns through their own blocks and checks after each step that the form, the
// view and the save check agree.
TEST_F(FieldGridTest, EditingOnTheGrid) {
    write("FORMS/CLIENTES.SCG", kList);
    gridOnWindow("CLIENTES");
    ASSERT_TRUE(eval("oG:oBrw").isObject());
    EXPECT_EQ(eval("LEN(oG:oBrw:aCols)").num(), 3);
    EXPECT_EQ(text("oG:oBrw:aCols[1]:cHeader"), "Nombre del Campo");
    EXPECT_EQ(text("oG:oBrw:aCols[3]:cHeader"), "Referencia");
    // The first row is prepared: an entry with the row's picture.
    EXPECT_EQ(eval("oG:oBrw:nArrayAt").num(), 1);
    EXPECT_EQ(eval("oG:oBrw:aCols[2]:nEditType").num(), 1);
    // The column's edit settings belong to the current row and change as the grid moves: @! is the
    // picture of CODIGO.
    EXPECT_EQ(text("oG:oBrw:aCols[2]:cEditPicture"), "@!");
    // A refused value through the column: the check's error goes to the
    // script, the value stays in the form, the save is held back.
    hookCalls.clear();
    // The block is evaluated as the grid would on leaving the editor, without typing anything.
    EXPECT_FALSE(eval("EVAL(oG:oBrw:aCols[2]:bEditValid, '12')").logical());
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"XSCGMSGERR"}));
    // bOnPostEdit takes the column, the new value and the closing key, 13 for Enter. It stores the
    // value although the check above refused it.
    run({"EVAL(oG:oBrw:aCols[2]:bOnPostEdit, oG:oBrw:aCols[2], '12', 13)"});
    EXPECT_EQ(text("oF:CODIGO"), "12");
    EXPECT_FALSE(eval("oG:ChkSave()").logical());
    // A good value goes through the same two steps, check first and then store, and this releases
    // the save.
    EXPECT_TRUE(eval("EVAL(oG:oBrw:aCols[2]:bEditValid, '456')").logical());
    run({"EVAL(oG:oBrw:aCols[2]:bOnPostEdit, oG:oBrw:aCols[2], '456', 13)"});
    EXPECT_EQ(text("oG:aView[1][3]"), "Ref 456");
    EXPECT_TRUE(eval("oG:ChkSave()").logical());
    // The row without access is skipped in the direction of travel.
    run({"oG:oBrw:GoDown()"});
    EXPECT_EQ(eval("oG:oBrw:nArrayAt").num(), 3);
    // The logical row is chosen from Si/No and stored as a logical.
    EXPECT_EQ(eval("oG:oBrw:aCols[2]:nEditType").num(), 2);
    EXPECT_EQ(text("oG:oBrw:aCols[2]:aEditListTxt[1]"), "Si");
    EXPECT_EQ(text("oG:oBrw:aCols[2]:aEditListTxt[2]"), "No");
    // The value handed over is the logical itself, not the text Si or No; the view turns it into
    // text.
    run({"EVAL(oG:oBrw:aCols[2]:bOnPostEdit, oG:oBrw:aCols[2], .F., 0)"});
    EXPECT_FALSE(eval("oF:ACTIVO").logical());
    EXPECT_EQ(text("oG:aView[3][2]"), "No");
    run({"oG:oBrw:GoUp()"});
    EXPECT_EQ(eval("oG:oBrw:nArrayAt").num(), 1);
    // Editing off: every column read-only until it is on again.
    run({"oG:SetEdit(.F., 0)"});
    EXPECT_EQ(eval("oG:oBrw:aCols[2]:nEditType").num(), 0);
    // With editing off the column can't be prepared for entry, so IniGet answers .F.
    EXPECT_FALSE(eval("oG:IniGet(2)").logical());
    run({"oG:SetEdit(.T., 3)"});
    EXPECT_EQ(eval("oG:oBrw:aCols[2]:nEditType").num(), 1);
}

// Uses a real double click, so the position has to be computed from the grid's own measures.
TEST_F(FieldGridTest, ADoubleClickOnAValueEditsIt) {
    write("FORMS/CLIENTES.SCG", kList);
    gridOnWindow("CLIENTES");
    kit::GridControl* g = kit::GridControl::of(eval("oG:oBrw"));
    ASSERT_NE(g, nullptr);
    // Lets pending layout and paint work finish; measures taken earlier might not match what is on
    // screen.
    kit::DialogDriver::settle();
    const kit::GridMetrics m = g->metrics();
    // Stays -1 if the second column is not among the places shown, and the assertion after the
    // loop catches that.
    int x = -1;
    for (const kit::ColumnPlace& p : g->columnPlaces(m))
        if (p.shown == 2) x = p.x + p.width / 2;
    ASSERT_GE(x, 0);
    EXPECT_FALSE(eval("oG:oBrw:aCols[2]:oEditGet").isObject());
    // The value of the first row, double clicked: its editor opens there.
    QTest::mouseDClick(g->clientWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, m.dataTop + m.rowHeight / 2));
    kit::DialogDriver::settle();
    EXPECT_EQ(eval("oG:oBrw:nArrayAt").num(), 1);
    ASSERT_TRUE(eval("oG:oBrw:aCols[2]:oEditGet").isObject());
    EXPECT_EQ(text("oG:oBrw:aCols[2]:oEditGet:ClassName()"), "TGET");
}

// Covers the grid's looks and the first focus, without editing a value.
TEST_F(FieldGridTest, SizesColoursFocusAndDesign) {
    write("FORMS/CLIENTES.SCG", kList);
    gridOnWindow("CLIENTES");
    run({"oG:GotFocus()"});
    EXPECT_TRUE(eval("oG:oBrw:lDownAuto").logical());
    // Taking the focus selects the value column, where editing happens.
    EXPECT_EQ(eval("oG:oBrw:nColSel").num(), 2);
    // Alternating rows; a row without access in the grey of oZx.
    run({"oG:SetColor(16777215, 0, , 15658734)", "oG:oBrw:GoTop()", "oG:oBrw:nArrayAt := 2"});
    EXPECT_EQ(eval("EVAL(oG:oBrw:aCols[1]:bClrStd)[1]").num(), 8421504);
    EXPECT_EQ(eval("EVAL(oG:oBrw:aCols[1]:bClrStd)[2]").num(), 16777215);
    run({"oG:oBrw:nArrayAt := 3"});
    // Row 3 has access, so its text takes the given colour 0, and as an odd row it takes the
    // alternate background 15658734, where row 2 had 16777215.
    EXPECT_EQ(eval("EVAL(oG:oBrw:aCols[1]:bClrStd)[1]").num(), 0);
    EXPECT_EQ(eval("EVAL(oG:oBrw:aCols[1]:bClrStd)[2]").num(), 15658734);
    run({"oG:SetColSize(120, 140, 160)"});
    EXPECT_EQ(eval("oG:oBrw:aCols[2]:nWidth").num(), 140);
    // Without a third width the reference column goes.
    run({"oG:SetSize({100, 200})"});
    EXPECT_EQ(eval("LEN(oG:oBrw:aCols)").num(), 2);
    hookCalls.clear();
    // The second call finds design mode already on and does not call the script again: one XSCROLL
    // for two calls.
    run({"oG:SetDesign()", "oG:SetDesign()"});
    EXPECT_TRUE(eval("oG:lDesign").logical());
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"XSCROLL"}));
}

TEST_F(FieldGridTest, F6RunsTheActionOfARowWithAButton) {
    // Both rows have an action, but only the first is of the GETBUTTON kind. The 'no' of the
    // second must not reach the form.
    write("FORMS/CLIENTES.SCG",
          "CODIGO\tC\tGETBUTTON\t\t\t\t\tEVAL(oZx:bLbxRun, '777')\tT\t\n"
          "NOMBRE\tN\tGET\t\t\t\t\tEVAL(oZx:bLbxRun, 'no')\tT\t\n");
    run({"nTecla := 0", "oF:nOption := 3"});
    gridOnWindow("CLIENTES");
    EXPECT_EQ(eval("oG:oBrw:aCols[2]:nEditType").num(), 5);
    EXPECT_TRUE(eval("oG:oBrw:aCols[2]:bEditBlock").isBlock());
    // 117 is the key code of F6. The grid takes the focus first, so the key acts on its current
    // row.
    run({"oG:GotFocus()", "oG:KeyDown(117)"});
    EXPECT_EQ(text("oF:CODIGO"), "777");
    EXPECT_EQ(text("oG:aView[1][2]"), "777");
    // On an entry row F6 goes to the form's window.
    run({"oF:oWnd := oDlg", "oDlg:bKeyDown := {|k| nTecla := k}", "oG:aData[1][4] := 1", "oG:KeyDown(117)"});
    EXPECT_EQ(eval("nTecla").num(), 117);
}

TEST_F(FieldGridTest, ListsFromTheComponentPackage) {
    // Closes a package that may still be open from earlier, so the one written next is the one
    // that gets read.
    common::processPackage().close();
    common::writePackageType(work.folder("ZXSTD"), "SCG", {{"PAQUETE", "NOMBRE\tEmpaquetado\tGET\t\t\t\t\t\tT\t\n"}});
    run({"oG := SCROLLGET('CLIENTES', 'PAQUETE', '', , , oF)"});
    // The package holds the list, but without oZx:lZxStd it is not consulted and the grid has no
    // rows.
    EXPECT_EQ(eval("LEN(oG:aData)").num(), 0);
    run({"oZx:lZxStd := .T.", "oG := SCROLLGET('CLIENTES', 'PAQUETE', '', , , oF)"});
    ASSERT_EQ(eval("LEN(oG:aData)").num(), 1);
    EXPECT_EQ(text("oG:aData[1][2]"), "Empaquetado");
    // A plain file of the name wins.
    write("FORMS/PAQUETE.SCG", "CODIGO\tSuelto\tGET\t\t\t\t\t\tT\t\n");
    run({"oG := SCROLLGET('CLIENTES', 'PAQUETE', '', , , oF)"});
    EXPECT_EQ(text("oG:aData[1][2]"), "Suelto");
    // Leaves no open package for the tests that follow.
    common::processPackage().close();
}

// ---- TMDI ---------------------------------------------------------------------------

TEST_F(RecordFormTest, MdiFormLayoutPathAndBar) {
    // A layout name as given to ZXMDI and the form in which cFileEdit keeps it.
    struct Case {
        const char* given;
        const char* kept;
    };
    // A bare name gets the FORMS folder in front. A path that already has a forms folder is kept
    // as it stands, whatever its case and wherever that folder comes in it.
    for (const Case& c : {Case{"CLI.EDT", "FORMS\\CLI.EDT"}, Case{"forms\\cli.edt", "forms\\cli.edt"},
                          Case{"X\\Forms\\A.EDT", "X\\Forms\\A.EDT"}}) {
        run({"oM := ZXMDI('Título', 'oMdiCli', '" + std::string(c.given) + "')"});
        EXPECT_EQ(text("oM:cFileEdit"), c.kept);
    }
    // Three buttons made at the same place and 50 wide. SETBTNBAR makes them 60 wide and sets them
    // side by side from x 16: 16, 76 and 136.
    run({"oDlg := TDialog():New(0, 0, 299, 499, 'Barra', , , , , , , , , .T.)", "oDlg:Activate(, , , , , .F.)",
         "oB2 := TBar():New(oDlg, 60, 40)", "b1 := TBtnBmp():New(0, 0, 50, 30, , , , , {|| NIL}, oB2)",
         "b2 := TBtnBmp():New(0, 0, 50, 30, , , , , {|| NIL}, oB2)",
         "b3 := TBtnBmp():New(0, 0, 50, 30, , , , , {|| NIL}, oB2)", "oM:SETBTNBAR(40, 60, oB2)"});
    EXPECT_EQ(peer("b1")->widget()->x(), 16);
    EXPECT_EQ(peer("b2")->widget()->x(), 76);
    EXPECT_EQ(peer("b3")->widget()->x(), 136);
    EXPECT_EQ(peer("b2")->widget()->width(), 60);
    EXPECT_EQ(peer("b2")->widget()->y(), 5);
    EXPECT_TRUE(eval("oM:lBarDef").logical());
    // Members made by assignment; reading one before gives NIL.
    EXPECT_TRUE(eval("oM:Get('cNuevo')").isNil());
    // Assigning an unknown member creates it, which is why reading it just before had to give NIL
    // rather than an error.
    run({"oM:cNuevo := 'x'"});
    EXPECT_EQ(text("oM:cNuevo"), "x");
    // Without a script the close is refused.
    EXPECT_FALSE(eval("oM:ONCLOSE()").logical());
    // An empty cOnClose means there is nothing to ask, so closing is allowed.
    run({"oM:cOnClose := ''"});
    EXPECT_TRUE(eval("oM:ONCLOSE()").logical());
}

// A method the form lacks is looked up as a function, in the script of SetScript and in that of
// SetFunction.
TEST_F(RecordFormTest, MdiFormSecondScript) {
    writeScript("MDIMAIN", "FUNCTION MAIN()\nRETURN .T.\nFUNCTION PROPIA(oMdi)\nRETURN 'propia'\n");
    writeScript("MDIOTRA", "FUNCTION MAIN()\nRETURN .T.\nFUNCTION AJENA(oMdi, x)\nRETURN 'ajena ' + x\n");
    run({"oM := ZXMDI('T', 'oMdiX', 'A.EDT')", "oM:SetScript('MDIMAIN')"});
    ejecutar("MDIMAIN");
    run({"oM:SetScript('MDIMAIN')", "oM:SetFunction('MDIOTRA')"});
    EXPECT_EQ(text("oM:Propia()"), "propia");
    // The form is passed as first argument, so 'b' arrives as x, the function's second parameter.
    EXPECT_EQ(text("oM:Ajena('b')"), "ajena b");
    // With no such function in either script, the call answers its own first argument and shows
    // one message.
    EXPECT_EQ(text("oM:Ninguna('primero')"), "primero");
    EXPECT_EQ(countShown("FUNCION NINGUNA no existe en"), 1);
}

TEST_F(RecordFormTest, MdiFormMessageItemsAndFocusHooks) {
    // Declared before the runner, whose lambda refers to it until the end of the test.
    std::vector<std::string> calls;
    common::ScopedHookRunner runner([&](xbase::Vm&, std::string_view program, std::span<const Value>) {
        calls.emplace_back(program);
        return common::HookResult{false, Value()};
    });
    // The items are defined before Activate builds the window; the message bar and the item
    // objects are checked after it. The second item is given no width.
    run({"oM := ZXMDI('Ventas', 'oMdiV', 'VENTAS.EDT')", "oM:SetMsgItem('Uno', 80)", "oM:SetMsgItem('Dos')",
         "oM:Activate()"});
    ASSERT_TRUE(eval("oM:oWnd:oMsgBar").isObject());
    EXPECT_TRUE(eval("oM:aMsgItem[1][4]").isObject());
    EXPECT_TRUE(eval("oM:aMsgItem[2][4]").isObject());
    // Item numbers outside the list do nothing.
    run({"oM:SetMsgItemText(0, 'x')", "oM:SetMsgItemText(3, 'x')", "oM:SetMsgItemText(1, 25)"});
    EXPECT_TRUE(callbackErrors.empty());
    // Focus: the grids the script named are told, then the form's blocks.
    calls.clear();
    // VP stores a member in the form by name, read back below as oM:oControl.
    run({"oM:aBrwFocus := {'G1', 'G2'}", "nDentro := 0", "oM:bGotFocus := {|o| nDentro := 1}",
         "oM:bLostFocus := {|o| nDentro := 2}", "VP('oControl', 'control')", "oM:GotFocus(.T.)"});
    // One call for each name in aBrwFocus. The form's own block ran as well, as nDentro shows.
    EXPECT_EQ(calls, (std::vector<std::string>{"BRWGOTFOCUS", "BRWGOTFOCUS"}));
    EXPECT_EQ(eval("nDentro").num(), 1);
    calls.clear();
    run({"oM:LostFocus()"});
    EXPECT_EQ(calls, (std::vector<std::string>{"BRWLOSTFOCUS", "BRWLOSTFOCUS"}));
    EXPECT_EQ(eval("nDentro").num(), 2);
    EXPECT_EQ(text("oM:oControl"), "control");
    run({"VP(CHR(0))"});
}

// Activate gives the window its blocks in their places: the init (with
// MDISYSMENU and MDIRESTORECONTROLS), the resize block, BRWMOVED when the
// window scrolls down, and a scroller over the form's virtual area.
TEST_F(RecordFormTest, MdiFormActivateRunsItsBlocksInTheirPlaces) {
    std::vector<std::string> calls;
    common::ScopedHookRunner runner([&](xbase::Vm&, std::string_view program, std::span<const Value>) {
        calls.emplace_back(program);
        return common::HookResult{false, Value()};
    });
    // The scroll range and the window's size are set before Activate, which creates the scroller
    // and runs the blocks.
    run({"nInit := 0", "nResize := 0", "oM := ZXMDI('Grande', 'oMdiG', 'G.EDT')", "oM:SetScroll(0, 20, 0, 0)",
         "oM:Windows(0, 0, 200, 300)", "oM:Activate({|| nInit++}, , {|| nResize++})"});
    kit::DialogDriver::settle();
    EXPECT_EQ(eval("nInit").num(), 1);
    EXPECT_TRUE(eval("oM:lActivated").logical());
    // Searched for instead of compared as a whole list, since activation may call other programs
    // too.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "MDISYSMENU"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "MDIRESTORECONTROLS"), calls.end());
    ASSERT_TRUE(eval("oM:oScroll").isObject());
    // A click on the down arrow of its scroll bar.
    QScrollBar* bar = peer("oM:oWnd")->scrollBar(true);
    ASSERT_NE(bar, nullptr);
    calls.clear();
    // Four pixels above the lower end of the bar, in the middle of its width, which is where the
    // down arrow lies.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4));
    kit::DialogDriver::settle();
    // One click is one step: a single BRWMOVED, and the scroller at position 1.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "BRWMOVED"), 1);
    EXPECT_EQ(eval("oM:oScroll:nVPos").num(), 1);
    // The window made larger by its frame runs the resize block.
    const double before = eval("nResize").num();
    QWidget* frame = peer("oM:oWnd")->widget();
    frame->resize(frame->width() + 40, frame->height() + 30);
    kit::DialogDriver::settle();
    EXPECT_GT(eval("nResize").num(), before);
}

TEST_F(RecordFormTest, MdiFormLaysItsBarOutFromTheLayoutFile) {
    // The button's line has number 5, row 3, column 210, width 44 and height 33, far from where
    // the script creates it.
    write("FORMS/BARRA.EDT", "TBAR|1|0|0|600|40|0|0|0|1|Barra|.f.|\r\nTBTNBMP|5|3|210|44|33|0|0|0|1||.f.|\r\n");
    // The bar and its button exist before Activate, which applies the layout file to them.
    run({"oM := ZXMDI('Barra', 'oMdiB', 'barra.edt')", "oM:Windows(0, 0, 300, 500)",
         "oM:oBar := TBar():New(oM:oWnd, 60, 40)", "b1 := TBtnBmp():New(0, 0, 50, 30, , , , , {|| NIL}, oM:oBar)",
         "oM:Activate()"});
    EXPECT_EQ(text("oM:cFileEdit"), "FORMS\\barra.edt");
    EXPECT_EQ(peer("b1")->widget()->x(), 210);
    EXPECT_EQ(peer("b1")->widget()->width(), 44);
}

TEST_F(RecordFormTest, LookupButtonsBesideBitmapGets) {
    // Builds the argument list by position: six are written out, the loop adds 7 to 31 as empty
    // ones with .T. at 14, and the lookup block becomes argument 32.
    std::string args = "10, 20, {|u| IIF(u == NIL, cV, cV := u)}, oDlg, 80, 22";
    for (int n = 7; n <= 31; ++n) args += n == 14 ? ", .T." : ", ";
    args += ", {|| nBusca := 1}";
    run({"cV := 'A'", "nBusca := 0", "oDlg := TDialog():New(0, 0, 299, 499, 'Buscar', , , , , , , , , .T.)",
         "oDlg:Activate(, , , , , .F.)", "oBG := TBmpGet():New(" + args + ")"});
    EXPECT_TRUE(eval("BMPGETBTN(NIL)").isNil());
    // The third argument is the button's width; left out, as for the container below, it is 16.
    run({"oB := BMPGETBTN(oBG, , 20)"});
    ASSERT_TRUE(eval("oB").isObject());
    EXPECT_EQ(text("oB:cCaption"), ">");
    // The button begins exactly where the field ends.
    EXPECT_EQ(peer("oB")->widget()->x(), peer("oBG")->widget()->x() + peer("oBG")->widget()->width());
    EXPECT_EQ(peer("oB")->widget()->width(), 20);
    // A click on the button runs the field's own lookup block.
    run({"oB:Click()"});
    EXPECT_EQ(eval("nBusca").num(), 1);
    // A container: one button per lookup field, the last one answered.
    run({"oC := BMPGETBTN(oDlg)"});
    ASSERT_TRUE(eval("oC").isObject());
    EXPECT_EQ(peer("oC")->widget()->width(), 16);
    // The button is one pixel taller than its field.
    EXPECT_EQ(peer("oC")->widget()->height(), peer("oBG")->widget()->height() + 1);
}

}  // namespace
}  // namespace zx::forms::test
