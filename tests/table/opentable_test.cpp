// OPENTABLE and Ttable on the test server through a native connection: the
// openings, the empty result, the registry of open cursors, field members
// and the unknown-message handler.
#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"
#include "common/common_functions.h"
#include "table/table_state.h"
#include "table_test_support.h"

namespace zx::table::testing {
namespace {

// Each test opens cursors over a three-row table in a test database and compares what they answer
// with the typed text that show gives, where C:, N:, D: or L: stands before the value. SetUp
// creates the table over a connection of its own and then enters it in the runtime's dictionary,
// which the openings by name depend on. Cursor state is read by sending member names as messages.
// Error boxes collect in rt.boxes() instead of stopping the run, so the number of boxes is part of
// several expectations.
class OpenTable : public ::testing::Test {
protected:
    zx::test::TestDatabase db{"zxtab"};
    // Built from db and therefore declared after it: members are destroyed in reverse order, so
    // the runtime goes before the database it refers to.
    TableRuntime rt{db};

    void SetUp() override {
        auto raw = db.connect();
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXCLI (CLI_CODIGO CHAR(4) PRIMARY KEY, CLI_NOMBRE VARCHAR(20), "
                          "CLI_SALDO DECIMAL(12,2), CLI_ALTA DATE, CLI_ACTIVO TINYINT(1)) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXCLI VALUES ('A','Ana',10.5,'2024-01-31',1),"
                                     "('B','Beatriz',-3,NULL,0),('C','Carlos',0,'2023-12-01',1)");
        rt.addTable("ZXCLI", db.name());
    }
    // The cursor's slot or member as shown.
    std::string m(const Value& cursor, std::string_view member) { return rt.show(rt.send(cursor, member)); }
};

TEST_F(OpenTable, OpeningsSendTheTextTheSettingsAsk) {
    struct Case {
        const char* what;
        const char* text;
        // The second argument of OPENTABLE: false asks for the columns without the rows.
        bool fill;
        const char* limitTable;  // SETLIMITREC before
        const char* exclusion;   // SETEXCLUYE before
        // Compared exactly as the cursor keeps it, including doubled blanks, a trailing blank and
        // the line break before an added LIMIT.
        const char* sql;
        int rows;
    };
    // An unfilled cursor has no rows even where no LIMIT 0 is added: the text with its own LIMIT 2
    // goes out unchanged and still counts 0. The record limit likewise gives way to a LIMIT
    // already in the text, so that case loads 1 row and not 2. The exclusion goes in before ORDER
    // BY and drops row B, leaving 2 of the 3 rows.
    const Case cases[] = {
        {"bare name", "ZXCLI", true, nullptr, nullptr, "C:SELECT * FROM ZXCLI", 3},
        {"no fill, plain", "ZXCLI", false, nullptr, nullptr, "C:SELECT * FROM ZXCLI LIMIT 0", 0},
        {"no fill, WHERE", "SELECT * FROM ZXCLI WHERE CLI_SALDO >= 0", false, nullptr, nullptr,
         "C:SELECT * FROM ZXCLI WHERE CLI_SALDO >= 0 LIMIT 0 ", 0},
        {"no fill, LIMIT", "SELECT * FROM ZXCLI LIMIT 2", false, nullptr, nullptr, "C:SELECT * FROM ZXCLI LIMIT 2", 0},
        {"fill, WHERE", "SELECT * FROM ZXCLI WHERE CLI_SALDO >= 0", true, nullptr, nullptr,
         "C:SELECT * FROM ZXCLI WHERE CLI_SALDO >= 0", 2},
        {"record limit", "ZXCLI", true, "ZXCLI", nullptr, "C:SELECT * FROM ZXCLI \r\n LIMIT 2", 2},
        {"record limit, own LIMIT", "SELECT * FROM ZXCLI LIMIT 1", true, "ZXCLI", nullptr,
         "C:SELECT * FROM ZXCLI LIMIT 1", 1},
        {"exclusion before ORDER BY", "SELECT * FROM ZXCLI ORDER BY CLI_CODIGO LIMIT 5", true, nullptr,
         "CLI_CODIGO='B'", "C:SELECT * FROM ZXCLI WHERE ( NOT CLI_CODIGO='B')  ORDER BY CLI_CODIGO LIMIT 5", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both settings live in the runtime and outlast an opening, so each case first puts them
        // back: a limit of 0 means no limit, and an empty aExcluye means no exclusion.
        rt.call("SETLIMITREC", {Value("ZXCLI"), Value(0)});
        rt.set("aExcluye", Value::newArray(0));
        if (c.limitTable) rt.call("SETLIMITREC", {Value(c.limitTable), Value(2)});
        // The name is given in lower case and must still match ZXCLI.
        if (c.exclusion) rt.call("SETEXCLUYE", {Value("zxcli"), Value(c.exclusion)});
        const Value t = rt.call("OPENTABLE", {Value(c.text), Value(c.fill)});
        ASSERT_TRUE(t.isObject()) << ::testing::PrintToString(rt.boxes());
        EXPECT_EQ(m(t, "cSql"), c.sql);
        EXPECT_EQ(m(t, "RecCount"), "N:" + std::to_string(c.rows));
        // A cursor with rows starts on row 1; without rows the pointer is 0.
        EXPECT_EQ(m(t, "nRecno"), c.rows > 0 ? "N:1" : "N:0");
        EXPECT_EQ(m(t, "cTable"), "C:ZXCLI");
        EXPECT_EQ(m(t, "lFill"), c.fill ? "L:.T." : "L:.F.");
        // The first 40 characters cover the first column's name, type, width and decimals and the
        // start of the second. They are checked for unfilled cursors too, which must know their
        // columns.
        EXPECT_EQ(rt.show(rt.send(t, "aFields")).substr(0, 40), "{{C:CLI_CODIGO,C:C,N:4,N:0},{C:CLI_NOMBR");
        rt.send(t, "End");
    }
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
    // The test does not set this switch itself; it reads what the openings with an exclusion leave
    // behind.
    EXPECT_EQ(rt.show(rt.get("lExcluye")), "L:.T.");
}

TEST_F(OpenTable, FieldsRowsAndMembers) {
    // Without a second argument the rows are loaded, as aDataFill shows below.
    const Value t = rt.call("OPENTABLE", {Value("SELECT * FROM ZXCLI ORDER BY CLI_CODIGO")});
    ASSERT_TRUE(t.isObject());
    // Column types become script types: VARCHAR(20) is C 20, DECIMAL(12,2) is N 12 with 2
    // decimals, DATE is D 8 and TINYINT(1) is a logical.
    EXPECT_EQ(rt.show(rt.send(t, "aFields")),
              "{{C:CLI_CODIGO,C:C,N:4,N:0},{C:CLI_NOMBRE,C:C,N:20,N:0},{C:CLI_SALDO,C:N,N:12,N:2},{C:CLI_ALTA,C:D,N:8,N:0},"
              "{C:CLI_ACTIVO,C:L,N:1,N:0}}");
    // Texts are padded to the column's width, VARCHAR included: 3 letters and 17 blanks.
    EXPECT_EQ(m(t, "CLI_NOMBRE"), "C:Ana                 ");
    // Member names ignore case, and the stored 10.5 is shown with the column's two decimals.
    EXPECT_EQ(m(t, "cli_saldo"), "N:10.50");
    EXPECT_EQ(m(t, "CLI_ALTA"), "D:20240131");
    EXPECT_EQ(m(t, "CLI_ACTIVO"), "L:.T.");
    EXPECT_EQ(rt.show(rt.send(t, "aDataFill")).substr(0, 62), "{{C:A   ,C:Ana                 ,N:10.50,D:20240131,L:.T.},{C:B");
    // Assigning a field member changes what it answers; a new member is made.
    rt.send(t, "_CLI_NOMBRE", {Value("Otra")});
    // The assigned text is kept as given, without padding to the field's 20 characters.
    EXPECT_EQ(m(t, "CLI_NOMBRE"), "C:Otra");
    rt.send(t, "_cMiDato", {Value(7)});
    EXPECT_EQ(m(t, "CMIDATO"), "N:7");
    // Moving the pointer: members follow the row.
    rt.send(t, "_nRecno", {Value(2)});
    EXPECT_EQ(m(t, "CLI_CODIGO"), "C:B   ");
    // Row B holds NULL here, which reads as an empty date and not as nil.
    EXPECT_EQ(m(t, "CLI_ALTA"), "D:        ");
    // A message that is neither a field nor a member: the script TTABLE.
    EXPECT_EQ(m(t, "NoExiste"), "U");
    // One box in all, so the assignments and the new member above raised none.
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_EQ(rt.boxes()[0].substr(0, 35), "[Funcion no existe ] FUNCTION NOEXI");
}

TEST_F(OpenTable, EmptyResultState) {
    // The condition matches nothing, but the server still describes the columns, so field members
    // can answer an empty value of their own type. IsOk tells this state from a failed statement.
    const Value t = rt.call("OPENTABLE", {Value("SELECT * FROM ZXCLI WHERE 1=0")});
    ASSERT_TRUE(t.isObject());
    const struct {
        const char *member, *shown;
    } cases[] = {
        {"RecCount", "N:0"},   {"nRecno", "N:0"},       {"Eof", "L:.T."},       {"lFound", "L:.F."},
        {"lAppend", "L:.T."},  {"CLI_CODIGO", "C:    "}, {"CLI_SALDO", "N:0.00"}, {"CLI_ALTA", "D:        "},
        {"CLI_ACTIVO", "L:.F."}, {"aDataFill", "{}"},    {"IsOk", "L:.T."},
    };
    for (const auto& c : cases) EXPECT_EQ(m(t, c.member), c.shown) << c.member;
}

TEST_F(OpenTable, PhysicalNamesAndAliases) {
    // The dictionary name CLIENTES stands for the physical table ZXCLI, and its column CLI_NOMBRE
    // is known to scripts as NOMBRE.
    rt.addTable("CLIENTES", db.name(), "ZXCLI", "CLI_NOMBRE=NOMBRE");
    const Value t = rt.call("OPENTABLE", {Value("SELECT CLI_CODIGO, NOMBRE FROM CLIENTES WHERE NOMBRE='Carlos'")});
    ASSERT_TRUE(t.isObject()) << ::testing::PrintToString(rt.boxes());
    // In the select list the physical column gets AS NOMBRE so the result keeps the name scripts
    // use; in WHERE it is replaced alone.
    EXPECT_EQ(m(t, "cSql"), "C:SELECT CLI_CODIGO, CLI_NOMBRE AS NOMBRE FROM ZXCLI WHERE CLI_NOMBRE='Carlos'");
    EXPECT_EQ(m(t, "NOMBRE"), "C:Carlos              ");
    EXPECT_EQ(m(t, "cSingular"), "C:");
}

TEST_F(OpenTable, UnknownTableGivesTheBoxAndNil) {
    const Value t = rt.call("OPENTABLE", {Value("NOHAY")});
    EXPECT_TRUE(t.isNil());
    ASSERT_EQ(rt.boxes().size(), 1u);
    // Titled with the number of tables the dictionary holds.
    EXPECT_EQ(rt.boxes()[0].substr(0, 9), "[Tablas: ");
    // Cutting from the closing bracket leaves the table count out of the comparison. If the
    // bracket were missing, substr would throw and the test would fail.
    EXPECT_EQ(rt.boxes()[0].substr(rt.boxes()[0].find("] ")), "] Tabla NOHAY no está Incluida en el Diccionario de Datos ");
}

TEST_F(OpenTable, RegistryOfOpenCursorsAndCloseAll) {
    const Value a = rt.call("OPENTABLE", {Value("ZXCLI")});
    const Value b = rt.call("OPENTABLE", {Value("ZXCLI")});
    EXPECT_EQ(m(b, "nHandler").substr(0, 2), "N:");
    // Compares the two handlers with each other, so the test does not depend on where the
    // numbering starts.
    EXPECT_EQ(rt.send(b, "nHandler").int64(), rt.send(a, "nHandler").int64() + 1);
    const Value c = rt.call("OPENTABLE", {Value("ZXCLI")});
    EXPECT_EQ(rt.get("aTablesOpen").array().size(), 2u);  // as it was when c opened
    rt.call("CLOSEALLTABLE");
    const Value d = rt.call("OPENTABLE", {Value("ZXCLI")});
    // Opening d after the close finds no earlier cursor registered, and d itself is not in the
    // list, just as c was not above.
    EXPECT_EQ(rt.get("aTablesOpen").array().size(), 0u);
    rt.send(d, "End");
    rt.call("CLOSEALLTABLE");
    (void)c;
}

TEST_F(OpenTable, StatementsWithoutStructureComeBackInError) {
    // A statement the server rejects still gives an object, unlike an unknown table, which gives
    // nil. Callers have to look at lError or IsOk.
    const Value t = rt.call("OPENTABLE", {Value("SELECT NOCOLUMN FROM ZXCLI")});
    ASSERT_TRUE(t.isObject());
    EXPECT_EQ(m(t, "lError"), "L:.T.");
    EXPECT_EQ(m(t, "IsOk"), "L:.F.");
    EXPECT_NE(rt.show(rt.send(t, "cError")).find("NOCOLUMN"), std::string::npos);
}

TEST_F(OpenTable, TraceFileOnlyWhileTracing) {
    zx::test_support::WorkFolder folder{"zx-table-trace"};
    // The folder exists before the untraced opening, so a missing file there comes from tracing
    // being off and not from a missing directory.
    std::filesystem::create_directories("TEMP");
    rt.send(rt.call("OPENTABLE", {Value("ZXCLI")}), "End");
    EXPECT_FALSE(std::filesystem::exists("TEMP/FILE.TXT"));
    rt.set("lTracerSql", Value(true));
    rt.send(rt.call("OPENTABLE", {Value("ZXCLI")}), "End");
    // The whole file is compared, so one traced opening writes exactly this text, with no line end
    // after it.
    EXPECT_EQ(zx::test_support::slurp("TEMP/FILE.TXT"), "TABLE:ZXCLI DSN " + db.name());
}

}  // namespace
}  // namespace zx::table::testing

namespace zx::table::testing {
namespace {

// The functions that open tables by name elsewhere read their rows through
// OPENTABLE once it is there.
TEST_F(OpenTable, CallersByNameReadTheCursorsRows) {
    // Puts NOTFOUND and DSNADDEMP within reach of rt.call, so it has to come before the first call
    // to either.
    common::registerCommonFunctions(rt.vm.registry());
    // The answer is negative: .F. means the row is there, as for B, and .T. means it is missing,
    // as for Z.
    EXPECT_EQ(rt.show(rt.call("NOTFOUND", {Value("ZXCLI"), Value("CLI_CODIGO"), Value("B")})), "L:.F.");
    EXPECT_EQ(rt.show(rt.call("NOTFOUND", {Value("ZXCLI"), Value("CLI_CODIGO"), Value("Z")})), "L:.T.");

    auto raw = db.connect();
    zx::test::execSql(raw.get(), "CREATE TABLE ZXEMPRESA (EMP_BD CHAR(20), EMP_DSN CHAR(20), EMP_NOMBRE CHAR(30), "
                                 "EMP_CLAVE CHAR(10), EMP_LOGIN CHAR(10))");
    zx::test::execSql(raw.get(), "INSERT INTO ZXEMPRESA VALUES ('emp01', 'zx_emp01', 'Empresa uno', '', ''), "
                                 "('emp02', 'zx_emp02', 'Empresa dos', 'clave2', 'ana')");
    rt.addTable("ZXEMPRESA", db.name());
    zx::test_support::WorkFolder folder{"zx-table-callers"};
    std::filesystem::create_directories("ZX");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // DSNADDEMP runs.
    std::ofstream("ZX/ODBC.INI") << "[" << db.name() << "]\nTYPE=MYSQL\n";
    const Value list = rt.call("DSNADDEMP");
    ASSERT_TRUE(list.isArray());
    const std::string shown = rt.show(list);
    // The rows hold these names in lower case; the list gives them in upper case.
    EXPECT_NE(shown.find("ZX_EMP01"), std::string::npos) << shown;
    EXPECT_NE(shown.find("ZX_EMP02"), std::string::npos) << shown;
    EXPECT_TRUE(tableState(rt.vm).open.empty());  // both ended their cursors
}

}  // namespace
}  // namespace zx::table::testing
