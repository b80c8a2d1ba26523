// The field grid (field lists, the dictionary's rows, checks, actions, edit
// mode) over a small form class, and the script-driven MDI form.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "common/sql_access.h"
#include "forms/field_grid.h"
#include "record_form_fixture.h"
#include "xbase/args.h"
#include "xbase/object.h"

namespace zx::forms::test {
namespace {

using xbase::Args;

bool member(std::string_view name) { return name == "CODIGO" || name == "NOMBRE" || name == "ACTIVO"; }

struct ParseCase {
    const char* title;
    std::string text;
    std::vector<std::string> names;
    std::vector<std::string> missing;
};

TEST(FieldListParse, LinesDroppedAndRead) {
    const std::string full = "\tT\tpic\tmsg\terr\t\t\t\t\t\t\t\t\t\tT";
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
        for (const auto& r : p.rows) names.emplace_back(r.array().at(kRowName).text());
        EXPECT_EQ(names, c.names) << c.title;
        EXPECT_EQ(p.missing, c.missing) << c.title;
    }
}

TEST(FieldListParse, FieldsOfARow) {
    const std::string line = "CODIGO\tCódigo\tGET\tx\tA>1\x08.AND.B\tLEN(CODIGO)>0\x08\tREF\x08(1)\tACT()\tT\t @! \tmsg\t\t\t\tT\t\t\t\t'X'\tF";
    const ParsedFieldList p = parseFieldList(line, &member);
    ASSERT_EQ(p.rows.size(), 1u);
    const xbase::Array& r = p.rows[0].array();
    EXPECT_EQ(r.size(), 20u);
    EXPECT_EQ(r.at(kRowWhen).text(), "A>1\r\n.AND.B");
    EXPECT_EQ(r.at(kRowValid).text(), "LEN(CODIGO)>0\r\n");
    EXPECT_EQ(r.at(kRowRefer).text(), "REF(1)");
    EXPECT_EQ(r.at(kRowPicture).text(), "@!");
    EXPECT_EQ(r.at(kRowError).text(), "Valor Incorrecto para: \r\nCódigo");
    EXPECT_TRUE(r.at(kRowCarry).logical());
    EXPECT_FALSE(r.at(kRowFlag).logical());
    EXPECT_EQ(r.at(kRowDefault).text(), "'X'");
}

TEST(FieldListParse, ExcludedNamesAreWhole) {
    EXPECT_EQ(excludedNames(" xcodigo, nombre ,,"), (std::vector<std::string>{"XCODIGO", "NOMBRE"}));
}

// The dictionary and stored files as a test double of the data access.
class FakeSql : public common::SqlAccess {
public:
    std::map<std::string, std::vector<common::SqlRow>> answers;
    std::vector<std::string> sent;
    std::optional<std::vector<common::SqlRow>> rows(xbase::Vm&, std::string_view, std::string_view sql) override {
        sent.emplace_back(sql);
        for (const auto& [prefix, r] : answers)
            if (std::string_view(sql).starts_with(prefix)) return r;
        return std::vector<common::SqlRow>{};
    }
    bool execute(xbase::Vm&, std::string_view, std::string_view) override { return true; }
    std::string quote(xbase::Vm&, std::string_view, std::string_view text) override {
        return "'" + std::string(text) + "'";
    }
    std::optional<std::vector<std::string>> columns(xbase::Vm&, std::string_view, std::string_view) override {
        return std::nullopt;
    }
};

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
            .method("Get", [](Args& a) { a.ret(xbase::readData(a.vm(), a.self(), a.text(1))); })
            .method("Set", [](Args& a) {
                xbase::assignMember(a.vm(), a.self(), a.text(1), a[2]);
                a.ret(a[2]);
            });
        vm->registry().add("ACCESSFIELD", [](Args& a) { a.ret(Value(a.text(2) != "NOMBRE")); });
        sql = std::make_shared<FakeSql>();
        previous = common::setSqlAccess(*vm, sql);
        run({"oF := TFAKEFORM():New()"});
    }
    void TearDown() override {
        common::setSqlAccess(*vm, previous);
        RecordFormTest::TearDown();
    }
    std::shared_ptr<FakeSql> sql;
    std::shared_ptr<common::SqlAccess> previous;
};

const char* kList =
    "CODIGO\tCódigo\tGET\t\t\tLEN(ALLTRIM(CODIGO))=3\t'Ref '+CODIGO\t\tT\t@!\tEl código\t\t\t\tT\n"
    "NOMBRE\tNombre\tGET\t\t\t\t\t\tT\t\n"
    "ACTIVO\tActivo\tGET\t\t\t\t\t\tT\t\n";

TEST_F(FieldGridTest, ListFromTheFormsFolderWithChecks) {
    write("FORMS/CLIENTES.SCG", kList);
    run({"oG := SCROLLGET('CLIENTES', 'clientes', '', , , oF)"});
    EXPECT_EQ(text("oG:cFileScg"), "clientes.Scg");
    EXPECT_EQ(eval("LEN(oG:aData)").num(), 3);
    EXPECT_EQ(text("oG:aView[1][3]"), "Ref 001");
    EXPECT_EQ(text("oG:aView[3][2]"), "Si");
    // A row without access has edit type 0.
    EXPECT_EQ(eval("oG:aData[2][4]").num(), 0);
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
    EXPECT_EQ(text("oG:PutData(2, '123', , 'CODIGO', 1)"), "123");
    EXPECT_TRUE(eval("oG:ChkSave()").logical());
    run({"oG:UpdateFromForm()"});
    EXPECT_EQ(text("oG:aView[1][3]"), "Ref 123");
}

TEST_F(FieldGridTest, LanguageFolderBeforeThePlainOne) {
    write("FORMS/CLIENTES.SCG", kList);
    std::filesystem::create_directories(work.path() / "FORMS" / "ENG");
    write("FORMS/ENG/CLIENTES.SCG", "NOMBRE\tName\tGET\t\t\t\t\t\tT\t\n");
    run({"oZx:nLang := 2", "oZx:cLanguage := 'ENG'", "oG := SCROLLGET('CLIENTES', 'CLIENTES', '', , , oF)"});
    EXPECT_EQ(eval("LEN(oG:aData)").num(), 1);
    EXPECT_EQ(text("oG:aData[1][2]"), "Name");
    EXPECT_EQ(text("oG:cFileLang"), "FORMS\\ENG\\CLIENTES.SCG");
}

TEST_F(FieldGridTest, StoredFileThenDictionary) {
    sql->answers["SELECT FIL_TEXTO"] = {{Value("XCOD\tX\tGET\t\t\t\t\t\tT\t\nNOMBRE\tN\tGET\t\t\t\t\t\tT\t\n")}};
    run({"oG := SCROLLGET('CLIENTES', 'CLIENTES', '', , , oF)"});
    EXPECT_EQ(sql->sent.front(), "SELECT FIL_TEXTO FROM ZXFILES WHERE FIL_FILE='CLIENTES.SCG'");
    EXPECT_EQ(eval("LEN(oG:aData)").num(), 1);
    EXPECT_EQ(text("oG:aMsgErr[1][1]"), "Campo XCOD no Existe en Tabla CLIENTES,XSCROLLGet:LoadValues");
    EXPECT_TRUE(eval("oG:lFieldNotFound").logical());

    // No file and no stored row: the dictionary, names excluded whole.
    sql->answers.clear();
    sql->answers["SELECT CAM_NAME"] = {{Value("codigo "), Value("Código"), Value("C"), Value(6)},
                                       {Value("XCODIGO"), Value("Otro"), Value("C"), Value(4)},
                                       {Value("NOMBRE"), Value("Nombre"), Value("C"), Value(20)}};
    run({"oG := SCROLLGET('CLIENTES', 'OTRA', 'XCODIGO', , , oF)"});
    EXPECT_EQ(eval("LEN(oG:aData)").num(), 2);
    EXPECT_EQ(text("oG:aData[1][1]"), "CODIGO");
    EXPECT_NE(sql->sent.back().find("AND NOT (CAM_NAME='XCODIGO')"), std::string::npos);
}

TEST_F(FieldGridTest, CarryOverOnlyOfNonEmptyValues) {
    write("FORMS/CLIENTES.SCG",
          "CODIGO\tC\tGET\t\t\t\t\t\tT\t\t\t\t\t\tT\nNOMBRE\tN\tGET\t\t\t\t\t\tT\t\t\t\t\t\tT\n"
          "ACTIVO\tA\tGET\t\t\t\t\t\tT\t\t\t\t\t\tF\n");
    vm->registry().findClass("TFAKEFORM")->addMethod("FieldPos", [](Args& a) {
        a.ret(Value(a.text(1) == "CODIGO" ? 1 : a.text(1) == "NOMBRE" ? 2 : 3));
    });
    run({"oG := SCROLLGET('CLIENTES', 'CLIENTES', '', , , oF)", "oF:oTable := NIL", "oF:nOption := 1",
         "oF:aDataTable := {'009', '', .T.}", "oG:UpdateFromForm()"});
    // Without a cursor the previous record's column is not found: nothing carried.
    EXPECT_EQ(text("oF:CODIGO"), "001");
    EXPECT_FALSE(eval("oF:ACTIVO").logical());  // not carried: emptied
    run({"oF:oTable := oF", "oG:UpdateFromForm()"});
    EXPECT_EQ(text("oF:CODIGO"), "009");
    EXPECT_EQ(text("oF:NOMBRE"), "Ana");  // the previous value was empty
}

TEST_F(FieldGridTest, ActionsHooksAndEditMode) {
    write("FORMS/CLIENTES.SCG", "CODIGO\tC\tGETBUTTON\t\t\t\t\tEVAL(oZx:bLbxRun, '777')\tT\t\n");
    std::vector<std::string> hooks;
    common::ScopedHookRunner runner([&](xbase::Vm&, std::string_view program, std::span<const Value>) {
        hooks.emplace_back(program);
        return common::HookResult{false, Value()};
    });
    run({"oG := SCROLLGET('CLIENTES', 'CLIENTES', '', , , oF)"});
    EXPECT_EQ(eval("oG:aData[1][4]").num(), 5);
    run({"oG:RunButton(2, 1, 1)"});
    EXPECT_EQ(text("oF:CODIGO"), "777");
    EXPECT_TRUE(eval("oG:aData[1][13]").logical());
    EXPECT_TRUE(eval("oG:SetEdit(.F., 0)").logical());
    EXPECT_FALSE(eval("oG:lEdit").logical());
    EXPECT_EQ(hooks.front(), "SCROLLGETCHK");
    EXPECT_EQ(hooks.back(), "XSCROLLEDIT");
}

// ---- TMDI ---------------------------------------------------------------------------

TEST_F(RecordFormTest, MdiFormLayoutPathAndBar) {
    struct Case {
        const char* given;
        const char* kept;
    };
    for (const Case& c : {Case{"CLI.EDT", "FORMS\\CLI.EDT"}, Case{"forms\\cli.edt", "forms\\cli.edt"},
                          Case{"X\\Forms\\A.EDT", "X\\Forms\\A.EDT"}}) {
        run({"oM := ZXMDI('Título', 'oMdiCli', '" + std::string(c.given) + "')"});
        EXPECT_EQ(text("oM:cFileEdit"), c.kept);
    }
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
    run({"oM:cNuevo := 'x'"});
    EXPECT_EQ(text("oM:cNuevo"), "x");
    // Without a script the close is refused.
    EXPECT_FALSE(eval("oM:ONCLOSE()").logical());
    run({"oM:cOnClose := ''"});
    EXPECT_TRUE(eval("oM:ONCLOSE()").logical());
}

TEST_F(RecordFormTest, MdiFormSecondScript) {
    writeScript("MDIMAIN", "FUNCTION MAIN()\nRETURN .T.\nFUNCTION PROPIA(oMdi)\nRETURN 'propia'\n");
    writeScript("MDIOTRA", "FUNCTION MAIN()\nRETURN .T.\nFUNCTION AJENA(oMdi, x)\nRETURN 'ajena ' + x\n");
    run({"oM := ZXMDI('T', 'oMdiX', 'A.EDT')", "oM:SetScript('MDIMAIN')"});
    ejecutar("MDIMAIN");
    run({"oM:SetScript('MDIMAIN')", "oM:SetFunction('MDIOTRA')"});
    EXPECT_EQ(text("oM:Propia()"), "propia");
    EXPECT_EQ(text("oM:Ajena('b')"), "ajena b");
    EXPECT_EQ(text("oM:Ninguna('primero')"), "primero");
    EXPECT_EQ(countShown("FUNCION NINGUNA no existe en"), 1);
}

}  // namespace
}  // namespace zx::forms::test
