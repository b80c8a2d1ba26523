// A list whose statement cannot be checked or opened, and a list whose data
// goes away while it is open: a box, no window, nothing left open.
#include "list_fixture.h"

namespace zx::grid {
namespace {

using namespace zx::grid::fixture;
using xbase::Value;

// One way for an opening to fail. The engine and the check flag together decide which box comes
// up, so the same bad condition appears here with different expected texts.
struct FailedOpen {
    const char* what;
    const char* engine;      // cTypeBD
    const char* definition;  // the list's definition
    bool check;              // lChkSql
    const char* box;         // part of the box shown
};

// With the check on, the statement is refused as invalid; with it off, the failure surfaces when
// the cursor is opened, hence the two box texts. In the last case lChkSql is true but LCHKSQL:=.F.
// in the definition wins, so the cursor's box is expected.
TEST_F(ListTest, AListThatCannotOpenShowsABoxAndNoWindow) {
    const FailedOpen cases[] = {
        {"a bad condition, checked", "MYSQL", "TABLE:=ZXCLI\nWHERE:=NOEXISTE = 1\n", true, "Expresión SQL no Válido"},
        {"a bad condition on a server-cursor engine", "MSSQL", "TABLE:=ZXCLI\nWHERE:=NOEXISTE = 1\n", true,
         "Expresión SQL no Válido"},
        {"a missing table on a server-cursor engine", "MSSQL", "TABLE:=ZXNOHAY\n", true, "Expresión SQL no Válido"},
        {"a count, checked", "MYSQL", "TABLE:=ZXCLI\nSELECT:=COUNT(*) AS N, NOEXISTE\n", true,
         "Expresión SQL no Válido"},
        {"a bad condition, not checked", "MYSQL", "TABLE:=ZXCLI\nWHERE:=NOEXISTE = 1\n", false, "Cursor SELECT"},
        {"a bad condition on a server-cursor engine, not checked", "MSSQL", "TABLE:=ZXCLI\nWHERE:=NOEXISTE = 1\n",
         false, "Cursor SELECT"},
        {"a bad count, not checked", "MYSQL", "TABLE:=ZXCLI\nSELECT:=COUNT(*) AS N, NOEXISTE\n", false,
         "Cursor SELECT"},
        {"the check switched off in the definition", "ADS", "TABLE:=ZXCLI\nWHERE:=NOEXISTE = 1\nLCHKSQL:=.F.\n", true,
         "Cursor SELECT"},
    };
    for (const FailedOpen& c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes pile up in the shared prompter, so without this a box from the previous case could
        // satisfy the search below.
        prompts->clear();
        set("cTypeBD", Value(c.engine));
        set("lChkSql", Value(c.check));
        // Each case overwrites the same MALA.LBX, so the list has to be built after this line.
        writeFile(work.path() / "FORMS" / "MALA.LBX", platform::utf8ToCp1252(c.definition));
        // Counted before the list is built, so that a cursor left open by the failed opening shows
        // as a difference.
        const auto openBefore = table::tableState(vm).open.size();
        const Value lbx = vm.evalMacro("TZxLbx():New('MALA')");
        ASSERT_TRUE(lbx.isObject());
        EXPECT_EQ(show(member(lbx, "lSqlOk")), "L:.F.");
        EXPECT_TRUE(member(lbx, "oWnd").isNil());
        EXPECT_TRUE(member(lbx, "oCursor").isNil());
        EXPECT_TRUE(openListWindows(vm).empty());
        EXPECT_EQ(table::tableState(vm).open.size(), openBefore);
        // The boxes are joined because the expected text may stand in any of them, and the whole
        // lot is printed when it is missing.
        std::string all;
        for (const auto& b : boxes()) all += b + "\n";
        EXPECT_NE(all.find(c.box), std::string::npos) << all;
        // Nothing of the list answers as if it were open.
        EXPECT_EQ(show(send(lbx, "Activate")), "L:.F.");
        EXPECT_EQ(show(send(lbx, "Refresh")), "L:.F.");
        EXPECT_EQ(show(send(lbx, "Reload")), "L:.F.");
        // The key goes in as its character code, 43 for '+'. These last three messages have no
        // result to compare: they only have to come back without an error on a list with no window
        // and no cursor.
        send(lbx, "RunKey", {Value::integer('+')});
        send(lbx, "End");
        send(lbx, "Close");
    }
}

struct GoneAway {
    const char* what;
    const char* select;  // the list's SELECT
    const char* sql;     // run on the server while the list is open
};

// The data is changed on the server after the rows were read. A reread then has to fail with one
// box and leave the old rows, the current row and the cursor in place.
TEST_F(ListTest, AnOpenListKeepsItsRowsWhenItsDataGoesAway) {
    // Under * the column set is part of what must still match. The last case keeps all four names
    // but moves CLI_ZONA from fourth to second place, and the reread is refused although the
    // SELECT itself still runs.
    const GoneAway cases[] = {
        {"the table dropped", "CLI_CODIGO, CLI_NOMBRE, CLI_SALDO", "DROP TABLE ZXCLI"},
        {"a named column dropped", "CLI_CODIGO, CLI_NOMBRE, CLI_SALDO", "ALTER TABLE ZXCLI DROP COLUMN CLI_SALDO"},
        {"the last column dropped under *", "*", "ALTER TABLE ZXCLI DROP COLUMN CLI_ZONA"},
        {"a column moved under *", "*", "ALTER TABLE ZXCLI MODIFY CLI_ZONA CHAR(1) AFTER CLI_CODIGO"},
    };
    for (const GoneAway& c : cases) {
        SCOPED_TRACE(c.what);
        auto raw = db.connect();
        // The first case drops the table and the others alter it, so each one starts from a fresh
        // table, which also replaces the fixture's five rows with two.
        zx::test::execSql(raw.get(), "DROP TABLE IF EXISTS ZXCLI");
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXCLI (CLI_CODIGO CHAR(4) PRIMARY KEY, CLI_NOMBRE VARCHAR(20), "
                          "CLI_SALDO DECIMAL(12,2), CLI_ZONA CHAR(1)) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXCLI VALUES ('0001','Mariana',10.5,'N'),('0002','Ana',-3,'S')");
        writeFile(work.path() / "FORMS" / "CLIENTES.LBX",
                  std::string("TABLE:=ZXCLI\nSELECT:=") + c.select + "\nORDER BY:=CLI_CODIGO\n");
        const Value lbx = vm.evalMacro("TZxLbx():New('CLIENTES')");
        ASSERT_EQ(show(member(lbx, "lSqlOk")), "L:.T.") << ::testing::PrintToString(boxes());
        send(lbx, "Activate");
        // Moves off the first row: staying on row 2 later proves that the position was kept, which
        // row 1 could not tell from a reset.
        send(lbx, "DbSeek", {Value::integer(1), Value("0002")});
        ASSERT_EQ(recno(lbx), 2);

        zx::test::execSql(raw.get(), c.sql);
        prompts->clear();
        // Both messages go to the same list, so Reload also shows that the failed Refresh before
        // it left the list usable.
        for (const char* msg : {"Refresh", "Reload"}) {
            SCOPED_TRACE(msg);
            EXPECT_EQ(show(send(lbx, msg)), "L:.F.");
            ASSERT_EQ(boxes().size(), 1u);
            // rfind from position 0 is a test for the beginning of the text. The empty brackets
            // are the box's title, which is blank here.
            EXPECT_EQ(boxes().front().rfind("[] Cursor SELECT ", 0), 0u) << boxes().front();
            prompts->clear();
            // The rows shown stay as they were, on the same row.
            ASSERT_NE(table::cursorHandleOf(member(lbx, "oCursor")), nullptr);
            EXPECT_EQ(columnTexts(lbx, 1), (std::vector<std::string>{"0001", "0002"}));
            const auto columns = static_cast<int>(kit::GridControl::of(member(lbx, "oBrw"))->columns().size());
            // Column 1 was compared by content above; the others only need to still give both
            // rows.
            for (int n = 2; n <= columns; ++n) EXPECT_EQ(columnTexts(lbx, n).size(), 2u) << n;
            EXPECT_EQ(recno(lbx), 2);
        }
        // Ordering and finding keep working on the rows read.
        send(lbx, "SetOrder", {Value::integer(2)});
        // "mar" finds "Mariana": the search takes the beginning of the value and ignores case.
        EXPECT_EQ(show(send(lbx, "DbSeek", {Value::integer(2), Value("mar")})), "L:.T.");
        // Taken while the list is still open, so End must lower the count by exactly one, the
        // list's own cursor.
        const auto openBefore = table::tableState(vm).open.size();
        send(lbx, "End");
        EXPECT_TRUE(member(lbx, "oCursor").isNil());
        EXPECT_EQ(table::tableState(vm).open.size(), openBefore - 1);
        EXPECT_TRUE(openListWindows(vm).empty());
    }
}

}  // namespace
}  // namespace zx::grid
