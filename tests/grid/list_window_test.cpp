// List definitions found with their fallbacks, and the list window over
// seeded rows, on the fixture's server with every area registered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "../kit/qt_app.h"
#include "common/hooks_runner.h"
#include "db/connection_registry.h"
#include "db/data_dictionary.h"
#include "grid/list_files.h"
#include "grid/list_window.h"
#include "kit/grid_control.h"
#include "kit/window.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/scripted_prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "shared/program_setup.h"
#include "support/mariadb_env.h"
#include "support/native_access.h"
#include "support/temp_folder.h"
#include "support/value_show.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::grid {
namespace {

using xbase::Value;
namespace fs = std::filesystem;

void writeFile(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class ListTest : public ::testing::Test {
protected:
    zx::test::TestDatabase db{"zxlbx"};
    zx::test_support::WorkFolder work{"zx_lbx"};
    std::shared_ptr<kit::ScriptedPrompter> prompts = std::make_shared<kit::ScriptedPrompter>();
    kit::ScopedPrompter prompterScope{prompts};
    std::vector<std::string> hooks;
    std::unique_ptr<common::ScopedHookRunner> runner;
    xbase::Vm vm;

    void SetUp() override {
        kit::test::qtApp();
        programs::registerAllAreas(vm);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.evalMacro("TPublic():New(.T.)"));
        zx::test::setNativeAccess(vm, db);
        set("cPathLbx", Value("FORMS\\"));
        set("lChkSql", Value(true));
        vm.call("ADD_DSN", {Value(db.name()), Value(""), Value(""), Value("MYSQL")});
        auto raw = db.connect();
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXCLI (CLI_CODIGO CHAR(4) PRIMARY KEY, CLI_NOMBRE VARCHAR(20), "
                          "CLI_SALDO DECIMAL(12,2), CLI_ZONA CHAR(1)) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXCLI VALUES ('0001','Mariana',10.5,'N'),('0002','Ana',-3,'S'),"
                                     "('0003','Carlos',0,'N'),('0004','Anabel',7,'N'),('0005','Beto',1,'S')");
        zx::test::execSql(raw.get(), "CREATE TABLE ZXFILES (FIL_FILE VARCHAR(60), FIL_TEXTO TEXT) ENGINE=InnoDB");
        db::DataDictionary& dict = db::DataDictionary::of(vm);
        dict.addTable("0100", "ZXCLI", db.name());
        dict.addTable("0101", "ZXFILES", db.name());
        runner = std::make_unique<common::ScopedHookRunner>(
            [this](xbase::Vm&, std::string_view program, std::span<const Value> args) {
                std::string call(program);
                for (const Value& v : args) call += "|" + (v.isText() ? std::string(v.text()) : std::string());
                hooks.push_back(call);
                return common::HookResult{false, Value()};
            });
    }
    void TearDown() override {
        closeAllListWindows(vm);
        kit::resetKitState(vm);
        vm.call("CLOSEALLTABLE");
        db::closeAllConnections(vm);
    }
    void set(std::string_view member, const Value& v) { kit::ZxSettings(vm).set(member, v); }
    std::string show(const Value& v) { return test_support::show(v); }
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& e : prompts->transcript())
            out.push_back("[" + platform::cp1252ToUtf8(e.prompt.title) + "] " + platform::cp1252ToUtf8(e.prompt.text));
        return out;
    }
    void storeFile(std::string_view name, std::string_view text) {
        auto raw = db.connect();
        zx::test::execSql(raw.get(), "INSERT INTO ZXFILES VALUES ('" + std::string(name) + "','" + std::string(text) + "')");
    }
    Value send(const Value& o, std::string_view msg, std::initializer_list<Value> args = {}) { return vm.send(o, msg, args); }
    Value member(const Value& o, std::string_view name) { return vm.send(o, name); }
    // The shown text of every cell of a column, top to bottom.
    std::vector<std::string> columnTexts(const Value& lbx, int col) {
        kit::GridControl* g = kit::GridControl::of(member(lbx, "oBrw"));
        auto* h = table::cursorHandleOf(member(lbx, "oCursor"));
        std::vector<std::string> out;
        const Value c = g->columns()[static_cast<std::size_t>(col - 1)];
        const std::int64_t keep = h->cursor.recno();
        for (std::int64_t r = 1; r <= h->cursor.recCount(); ++r) {
            h->cursor.goTo(r);
            out.push_back(g->cellText(c));
        }
        h->cursor.goTo(keep);
        return out;
    }
    std::int64_t recno(const Value& lbx) { return table::cursorHandleOf(member(lbx, "oCursor"))->cursor.recno(); }
};

TEST_F(ListTest, GetLbxReadsTheCurrentDefinition) {
    vm.call("INIGETLBX", {Value("TITLE:=Lista // nota\r\nN:=12\r\nL1:=.t.\r\nL2:=.T.x\r\nL3:=T\r\nTITLE:=Otra\r\n")});
    vm.memvars().declarePublic(*vm.symbol("LF"), Value(false));
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"GETLBX('title', , 'C', @lF)", "C:Lista "}, {"lF", "L:.T."},
        {"GETLBX('nada', , 'C', @lF)", "U"},     {"lF", "L:.F."},
        {"GETLBX('nada', .T., 'C')", "C:"},          {"GETLBX('N', , 'N')", "N:12"},
        {"GETLBX('NADA', , 'N')", "N:0"},            {"GETLBX('L1', , 'L')", "L:.T."},
        {"GETLBX('L2', , 'L')", "L:.T."},            {"GETLBX('L3', , 'L')", "L:.F."},
        {"GETLBX('NADA', , 'L', , .T.)", "L:.T."},   {"GETLBX('')", "C:"},
        {"LEN(LBXGETLINES())", "N:6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(show(vm.evalMacro(c.expr)), c.shown);
    }
}

TEST_F(ListTest, MissingDefinitionsFallBackInOrder) {
    // In its folder.
    writeFile(work.path() / "FORMS" / "CLIENTES.LBX", "TABLE:=ZXCLI\n");
    EXPECT_EQ(loadListDefinition(vm, "clientes").text, "TABLE:=ZXCLI\n");
    EXPECT_TRUE(hooks.empty());

    // A copy in the source folder comes before any download.
    writeFile(work.path() / "FUENTE" / "FORMS" / "COPIA.LBX", "TABLE:=ZXCOPIA\n");
    set("cFileSource", Value("FUENTE"));
    const LoadedList copied = loadListDefinition(vm, "COPIA");
    EXPECT_EQ(copied.text, "TABLE:=ZXCOPIA\n");
    EXPECT_TRUE(fs::exists(work.path() / "FORMS" / "COPIA.LBX"));
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0], "ZXSCRIMPORT|FORMS\\COPIA.lbx");
    set("cFileSource", Value(""));

    // Nothing anywhere: the shipped fallback, rebuilt from the stored files.
    prompts->clear();
    storeFile("LBXNOEXISTE.LBX", "TABLE:=ZXFILES\\nTITLE:=No existe");
    const LoadedList fallback = loadListDefinition(vm, "NINGUNA");
    EXPECT_EQ(fallback.file, "FORMS\\LBXNOEXISTE.LBX");
    EXPECT_EQ(fallback.text, "TABLE:=ZXFILES\nTITLE:=No existe");
    ASSERT_FALSE(boxes().empty());
    EXPECT_NE(boxes()[0].find("Archivo FORMS\\NINGUNA.lbx no Existe"), std::string::npos) << boxes()[0];

    // BUILDLBX of a stored definition; nothing stored answers false.
    storeFile("VENTAS.LBX", "TABLE:=ZXVEN");
    EXPECT_EQ(show(vm.call("BUILDLBX", {Value("FORMS\\VENTAS.LBX")})), "L:.T.");
    EXPECT_EQ(zx::test_support::slurp(work.path() / "FORMS" / "VENTAS.LBX"), "TABLE:=ZXVEN");
    EXPECT_EQ(show(vm.call("BUILDLBX", {Value("FORMS\\OTRA.LBX")})), "L:.F.");
}

TEST_F(ListTest, DefinitionsComeOnlyFromTheInstallation) {
    zx::test_support::TempFolder outside{"zx_lbx_out"};
    writeFile(outside.path() / "X.LBX", "TABLE:=ZXCLI\n");
    for (const std::string& name : {platform::pathToText(outside.path() / "X.LBX"), std::string("..\\..\\X.LBX")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(listFilePath(vm, name), "");
        EXPECT_EQ(show(vm.call("BUILDLBX", {Value(name)})), "L:.F.");
    }
}

const char* kClientes =
    "TITLE:=Clientes\n"
    "TABLE:=ZXCLI\n"
    "SELECT:=CLI_CODIGO, CLI_NOMBRE, CLI_SALDO, CLI_ZONA\n"
    "ORDER BY:=CLI_CODIGO\n"
    "DELETECOL:=CLI_ZONA\n"
    "COL01_HEADER:=Código\n"
    "COL02_HEADER:=Nombre;Cliente\n"
    "COL03_PICTURE:=999,999.99\n"
    "COL03_WIDTH:=90\n";

TEST_F(ListTest, ListOpensOrdersFindsAndCloses) {
    writeFile(work.path() / "FORMS" / "CLIENTES.LBX", platform::utf8ToCp1252(kClientes));
    const Value lbx = vm.evalMacro("TZxLbx():New('CLIENTES')");
    ASSERT_TRUE(lbx.isObject());
    ASSERT_EQ(show(member(lbx, "lSqlOk")), "L:.T.") << ::testing::PrintToString(boxes());
    EXPECT_EQ(show(member(lbx, "ClassName")), "C:TZXLBX");
    EXPECT_EQ(show(member(lbx, "cSql")),
              "C:SELECT CLI_CODIGO, CLI_NOMBRE, CLI_SALDO, CLI_ZONA FROM ZXCLI      ORDER BY CLI_CODIGO ");
    EXPECT_EQ(show(member(lbx, "cOrder")), "C:CLI_CODIGO");

    // Columns from the fields and the COLnn keys; CLI_ZONA left out.
    kit::GridControl* g = kit::GridControl::of(member(lbx, "oBrw"));
    ASSERT_NE(g, nullptr);
    std::vector<std::string> headers;
    for (const Value& c : g->columns()) headers.push_back(platform::cp1252ToUtf8(c.object().slot(kit::slot::col::cHeader).text()));
    EXPECT_EQ(headers, (std::vector<std::string>{"Código", "Nombre\r\nCliente", "CLI_SALDO"}));
    EXPECT_EQ(show(g->columns()[2].object().slot(kit::slot::col::nWidth)), "N:90");
    EXPECT_EQ(columnTexts(lbx, 1), (std::vector<std::string>{"0001", "0002", "0003", "0004", "0005"}));
    EXPECT_EQ(columnTexts(lbx, 3)[0], "     10.50");

    // A picture of the window for the documentation, when asked for.
    if (const char* shot = std::getenv("ZX_LIST_SCREENSHOT")) {
        send(lbx, "Activate");
        if (kit::Window* w = kit::Window::of(member(lbx, "oWnd")); w != nullptr && w->widget() != nullptr) {
            w->widget()->resize(520, 220);
            w->widget()->grab().save(QString::fromLocal8Bit(shot));
        }
    }

    // Choosing the current order again reverses it.
    send(lbx, "SetOrder", {Value::integer(1)});
    EXPECT_EQ(columnTexts(lbx, 1).front(), "0005");
    send(lbx, "SetOrder", {Value::integer(1)});
    EXPECT_EQ(columnTexts(lbx, 1).front(), "0001");
    send(lbx, "SetOrder", {Value::integer(2)});
    EXPECT_EQ(show(member(lbx, "cOrder")), "C:CLI_NOMBRE");
    send(lbx, "SetOrder", {Value::integer(1)});

    // Find by name (contains, any case), then "+" for the next matches.
    EXPECT_EQ(show(send(lbx, "DbSeek", {Value::integer(2), Value("ana")})), "L:.T.");
    EXPECT_EQ(recno(lbx), 1);  // Mariana
    EXPECT_EQ(show(member(lbx, "uFind")), "C:ANA");
    EXPECT_EQ(show(send(lbx, "RunKey", {Value::integer('+')})), "L:.T.");
    EXPECT_EQ(recno(lbx), 2);  // Ana
    send(lbx, "FindMas");
    EXPECT_EQ(recno(lbx), 4);  // Anabel
    EXPECT_EQ(show(send(lbx, "FindMas")), "L:.F.");
    EXPECT_EQ(recno(lbx), 4);  // after the last match nothing moves
    // A text shortened until something matches; a number by equality.
    EXPECT_EQ(show(send(lbx, "DbSeek", {Value::integer(2), Value("carlitos")})), "L:.T.");
    EXPECT_EQ(recno(lbx), 3);
    EXPECT_EQ(show(send(lbx, "DbSeek", {Value::integer(3), Value::integer(7)})), "L:.T.");
    EXPECT_EQ(recno(lbx), 4);
    EXPECT_EQ(show(send(lbx, "DbSeek", {Value::integer(1), Value("0005")})), "L:.T.");
    EXPECT_EQ(recno(lbx), 5);

    // The same statement brings back the open window.
    const Value again = vm.evalMacro("TZxLbx():New('CLIENTES')");
    EXPECT_EQ(&again.object(), &lbx.object());
    EXPECT_EQ(openListWindows(vm).size(), 1u);
    EXPECT_EQ(show(vm.evalMacro("LEN(GETZXLBX())")), "N:1");
    EXPECT_EQ(&vm.evalMacro("GETZXLBX(" + show(member(lbx, "nNumLbx")).substr(2) + ")").object(), &lbx.object());

    // Close frees the cursor.
    const Value cursor = member(lbx, "oCursor");
    const auto openBefore = table::tableState(vm).open.size();
    send(lbx, "Close");
    EXPECT_TRUE(member(lbx, "oCursor").isNil());
    EXPECT_EQ(table::tableState(vm).open.size(), openBefore - 1);
    EXPECT_TRUE(openListWindows(vm).empty());
    EXPECT_EQ(show(send(lbx, "Refresh")), "L:.F.");
}

TEST_F(ListTest, FaultsStopTheList) {
    struct Case {
        const char* what;
        const char* definition;
        const char* box;  // part of the box shown
    };
    const Case cases[] = {
        {"no table", "TITLE:=X\n", "Llamada ZXLBX"},
        {"a table that is no name", "TABLE:=ZXCLI; DROP TABLE ZXCLI\n", "Tabla no válida"},
        {"an order that is no list of names", "TABLE:=ZXCLI\nORDER BY:=1; DELETE FROM ZXCLI\n", "Campos no válidos"},
        {"an invalid statement", "TABLE:=ZXCLI\nWHERE:=NOEXISTE = 1\n", "Expresión SQL no Válido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts->clear();
        writeFile(work.path() / "FORMS" / "MALA.LBX", platform::utf8ToCp1252(c.definition));
        const Value lbx = vm.evalMacro("TZxLbx():New('MALA')");
        EXPECT_EQ(show(member(lbx, "lSqlOk")), "L:.F.");
        std::string all;
        for (const auto& b : boxes()) all += b + "\n";
        EXPECT_NE(all.find(c.box), std::string::npos) << all;
        send(lbx, "End");
    }
    auto raw = db.connect();
    EXPECT_EQ(zx::test::queryValue(raw.get(), "SELECT COUNT(*) FROM ZXCLI"), "5");
}

TEST_F(ListTest, InitialFilterReadsOneRowAndHoldsTheKeys) {
    writeFile(work.path() / "FORMS" / "INI.LBX", "TABLE:=ZXCLI\nORDER BY:=CLI_CODIGO\nINIFILTER:=.T.\n");
    const Value lbx = vm.evalMacro("TZxLbx():New('INI')");
    ASSERT_EQ(show(member(lbx, "lSqlOk")), "L:.T.") << ::testing::PrintToString(boxes());
    EXPECT_EQ(show(member(lbx, "cSql")), "C:SELECT * FROM ZXCLI      ORDER BY CLI_CODIGO  LIMIT 1");
    EXPECT_EQ(table::cursorHandleOf(member(lbx, "oCursor"))->cursor.recCount(), 1);
    send(lbx, "RunKey", {Value::integer(27)});
    EXPECT_FALSE(member(lbx, "oCursor").isNil());  // no key acts on the first row
}

}  // namespace
}  // namespace zx::grid
