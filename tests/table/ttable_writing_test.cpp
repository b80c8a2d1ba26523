// Ttable's writing on the test server: Replace and Commit (INSERT, UPDATE,
// only the fields replaced since the last write), batches of new rows,
// refused writes, compound keys, numbers too wide, Delete, CLONE, and a
// save killed half-way.
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/hooks_runner.h"
#include "support/temp_folder.h"
#include "table/table_state.h"
#include "table_test_support.h"

namespace zx::table::testing {
namespace {

using test_support::slurp;

// Fixture for the writing tests. A test drives the cursor through the runtime, then checks two
// things from outside it: the rows, read over a second connection, and the statements sent, read
// from the trace file. C++ destroys members in reverse order, so the connection and the runtime go
// before the database they were made from, and the folder goes last.
class TtableWriting : public ::testing::Test {
protected:
    test_support::WorkFolder work{"zxwrite"};
    zx::test::TestDatabase db{"zxwrite"};
    TableRuntime rt{db};
    // A session apart from the cursor's. What it reads is what another client would see, so a
    // write still inside an open transaction does not show here.
    zx::test::MysqlHandle raw = db.connect();

    // ZXCLI has a key of one field and a row with a NULL date and a negative amount. ZXLIN has a
    // key of two fields, with LIN_DOC 'D1' on two rows, so that one field alone does not identify
    // a row. ZXAUD takes the audit text. The row counts expected below (3 and 3) start from these
    // inserts.
    void SetUp() override {
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXCLI (CLI_CODIGO CHAR(4) PRIMARY KEY, CLI_NOMBRE VARCHAR(10), "
                          "CLI_SALDO DECIMAL(12,2), CLI_ALTA DATE, CLI_ACTIVO TINYINT(1)) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXCLI VALUES ('A','Ana',10.5,'2024-01-31',1),"
                                     "('B','Beatriz',-3,NULL,0),('C','Carlos',0,'2023-12-01',1)");
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXLIN (LIN_DOC CHAR(4), LIN_ITEM INT, LIN_CANT DECIMAL(8,2), "
                          "PRIMARY KEY (LIN_DOC, LIN_ITEM)) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXLIN VALUES ('D1',1,5),('D1',2,6),('D2',1,7)");
        zx::test::execSql(raw.get(), "CREATE TABLE ZXAUD (AUD_TEXTO VARCHAR(40)) ENGINE=InnoDB");
        rt.addTable("ZXCLI", db.name());
        rt.addTable("ZXLIN", db.name());
        rt.addTable("ZXAUD", db.name());
        // sent() knows just what this trace holds, so tracing must be on before the first
        // statement a test wants to look for.
        rt.set("lTracerSql", Value(true));
        rt.set("cTrazaSql", Value("TEMP\\TRAZA.TXT"));
    }

    // Opens a cursor and assigns its key fields through the `_cPrimary` message. The key may be
    // one field, several joined with a comma or a plus sign, or empty for a cursor without key. A
    // failed open is reported with the boxes shown, but the test goes on with the value returned.
    Value open(std::string_view sql, std::string_view primary) {
        const Value t = rt.call("OPENTABLE", {Value(sql)});
        EXPECT_TRUE(t.isObject()) << ::testing::PrintToString(rt.boxes());
        if (t.isObject()) rt.send(t, "_cPrimary", {Value(primary)});
        return t;
    }
    std::string q(std::string_view sql) { return zx::test::queryValue(raw.get(), sql); }
    // The statements the cursor sent that begin with `verb`, in order.
    std::vector<std::string> sent(std::string_view verb) {
        // The trace is cut by its line marks: a statement starts right after a line break and runs
        // to the next line that opens with "-- ", or to the end of the file. Line breaks inside a
        // statement therefore stay part of it.
        std::vector<std::string> out;
        const std::string trace = slurp("TEMP/TRAZA.TXT");
        std::size_t p = 0;
        // The line break before the verb is part of the search, so an UPDATE in the middle of a
        // line, as in FOR UPDATE, is not taken for a statement.
        while ((p = trace.find(std::string("\r\n") + std::string(verb), p)) != std::string::npos) {
            // Steps over the two characters of the line break. The next search then starts at the
            // verb itself and cannot find the same statement again.
            p += 2;
            std::size_t end = trace.find("\r\n-- ", p);
            std::string sql = trace.substr(p, end == std::string::npos ? std::string::npos : end - p);
            while (!sql.empty() && (sql.back() == '\n' || sql.back() == '\r')) sql.pop_back();
            out.push_back(sql);
        }
        return out;
    }
    // Changes the field in the cursor and gives back its answer; the server gets the change at the
    // next Commit.
    bool replace(const Value& t, std::string_view field, const Value& v) {
        return rt.send(t, "Replace", {Value(field), v}).logical();
    }
};

TEST_F(TtableWriting, ASecondCommitSendsOnlyTheFieldReplacedSince) {
    const Value t = open("SELECT * FROM ZXCLI WHERE CLI_CODIGO='A'", "CLI_CODIGO");
    // With the cursor's own condition emptied, the WHERE is built from the key field, which gives
    // the exact text compared below.
    rt.send(t, "_cWhere", {Value("")});
    ASSERT_TRUE(replace(t, "CLI_NOMBRE", Value("Anabel")));
    ASSERT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    ASSERT_TRUE(replace(t, "CLI_SALDO", Value::numberDec(7.25, 2)));
    ASSERT_TRUE(rt.send(t, "Commit").logical());
    const auto updates = sent("UPDATE");
    ASSERT_EQ(updates.size(), 2u);
    // The first write carries all five columns, though one was replaced. The values take the form
    // of their column: 10.5 becomes 10.50 for two decimals, the date is quoted year first, and the
    // logical goes as 1.
    EXPECT_EQ(updates[0],
              "UPDATE ZXCLI SET CLI_CODIGO='A', CLI_NOMBRE='Anabel', CLI_SALDO=10.50, CLI_ALTA='2024-01-31', "
              "CLI_ACTIVO=1 WHERE CLI_CODIGO='A' LIMIT 1");
    EXPECT_EQ(updates[1], "UPDATE ZXCLI SET CLI_SALDO=7.25 WHERE CLI_CODIGO='A' LIMIT 1");
    EXPECT_EQ(q("SELECT CONCAT(CLI_NOMBRE,'/',CLI_SALDO) FROM ZXCLI WHERE CLI_CODIGO='A'"), "Anabel/7.25");
    // Nothing replaced: nothing sent, and the answer is true.
    EXPECT_TRUE(rt.send(t, "Commit").logical());
    EXPECT_EQ(sent("UPDATE").size(), 2u);
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
}

// A cursor opened FOR UPDATE inside the program's transaction (the row
// locked before it is read) writes its change and commits it; another
// session sees the change only after the commit.
TEST_F(TtableWriting, ACursorOpenedForUpdateCommits) {
    // The transaction must be open before the SELECT, because the lock taken by FOR UPDATE lasts
    // until the transaction ends.
    ASSERT_TRUE(rt.call("ZXSQLBEGIN").logical()) << ::testing::PrintToString(rt.boxes());
    const Value t = open("SELECT * FROM ZXCLI WHERE CLI_CODIGO='A' FOR UPDATE", "CLI_CODIGO");
    ASSERT_TRUE(t.isObject());
    EXPECT_EQ(rt.show(rt.send(t, "RecCount")), "N:1");
    ASSERT_TRUE(replace(t, "CLI_SALDO", Value::numberDec(11.5, 2)));
    EXPECT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    // The cursor's Commit has sent the UPDATE, but the program's transaction is still open, so the
    // other session reads the old 10.50. A plain SELECT in InnoDB does not wait for the row lock,
    // so this check does not block.
    EXPECT_EQ(q("SELECT CLI_SALDO FROM ZXCLI WHERE CLI_CODIGO='A'"), "10.50");
    EXPECT_TRUE(rt.call("ZXSQLCOMMIT").logical()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(q("SELECT CLI_SALDO FROM ZXCLI WHERE CLI_CODIGO='A'"), "11.50");
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
}

TEST_F(TtableWriting, ReplaceCutsTextsAndFieldsAddedInMemoryAreNotWritten) {
    const Value t = open("ZXCLI", "CLI_CODIGO");
    // CLI_NOMBRE holds 10 characters, so the 19 of this text are cut to "Bartolomeo" in the cursor
    // itself, before anything is sent.
    ASSERT_TRUE(replace(t, "CLI_NOMBRE", Value("Bartolomeo Colleoni")));
    EXPECT_EQ(rt.show(rt.send(t, "CLI_NOMBRE")), "C:Bartolomeo");
    // TOTAL is no column of ZXCLI: Replace adds it to the cursor and answers true, as for a real
    // field.
    EXPECT_TRUE(replace(t, "TOTAL", Value::integer(5)));
    EXPECT_EQ(rt.show(rt.send(t, "TOTAL")), "N:5");
    EXPECT_EQ(rt.show(rt.send(t, "FieldLen", {Value("TOTAL")})), "N:19");
    // The answer tells whether the field was there already: true for CLI_NOMBRE, which takes the
    // new value, and false for EXTRA, which is added.
    EXPECT_EQ(rt.show(rt.send(t, "AddFields", {Value("CLI_NOMBRE"), Value("Ana")})), "L:.T.");
    EXPECT_EQ(rt.show(rt.send(t, "AddFields", {Value("EXTRA"), Value("x")})), "L:.F.");
    ASSERT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    const auto updates = sent("UPDATE");
    ASSERT_EQ(updates.size(), 1u);
    // This is the cursor's first write, which sends the whole row. TOTAL and EXTRA are thus
    // missing because they belong to memory, not because they were left unchanged.
    EXPECT_EQ(updates[0].find("TOTAL"), std::string::npos);
    EXPECT_EQ(updates[0].find("EXTRA"), std::string::npos);
    EXPECT_NE(updates[0].find("CLI_NOMBRE='Ana'"), std::string::npos);
}

TEST_F(TtableWriting, ReloadKeepsTheFieldsAddedInMemory) {
    const Value t = open("SELECT * FROM ZXCLI ORDER BY CLI_CODIGO", "CLI_CODIGO");
    EXPECT_EQ(rt.show(rt.send(t, "AddFields", {Value("EXTRA"), Value("x"), Value("C"), Value::integer(5)})), "L:.F.");
    EXPECT_EQ(rt.show(rt.send(t, "AddField", {Value("CUOTA"), Value("N"), Value::integer(8), Value::integer(2)})),
              "L:.F.");
    rt.send(t, "Reload");
    // The table has five columns, so the added fields come back as 6 and 7, in the order they were
    // added.
    EXPECT_EQ(rt.show(rt.send(t, "FieldPos", {Value("EXTRA")})), "N:6");
    EXPECT_EQ(rt.show(rt.send(t, "FieldPos", {Value("CUOTA")})), "N:7");
    EXPECT_EQ(rt.show(rt.send(t, "FieldLen", {Value("EXTRA")})), "N:5");
    EXPECT_EQ(rt.show(rt.send(t, "CUOTA")), "N:0");
    EXPECT_EQ(rt.show(rt.send(t, "aAddFields")), "{C:EXTRA,C:CUOTA}");
    EXPECT_EQ(rt.show(rt.send(t, "RecCount")), "N:3");
    rt.send(t, "Reload");  // once more: each added field still once
    // Five columns and two added fields. A reload that added them again would give 9.
    EXPECT_EQ(rt.show(rt.send(t, "FCount")), "N:7");
}

TEST_F(TtableWriting, AppendBlankInsertsAndTheCursorThenUpdates) {
    // No row has this key, so the cursor opens empty and already in append mode.
    const Value t = open("SELECT * FROM ZXCLI WHERE CLI_CODIGO='Z'", "CLI_CODIGO");
    EXPECT_EQ(rt.show(rt.send(t, "lAppend")), "L:.T.");
    rt.send(t, "AppendBlank");
    replace(t, "CLI_CODIGO", Value("Z"));
    // The quote and the backslash both have a meaning inside an SQL text. The stored value must
    // come back with one of each.
    replace(t, "CLI_NOMBRE", Value("O'Brien \\"));
    replace(t, "CLI_ACTIVO", Value(true));
    ASSERT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(q("SELECT CONCAT(CLI_NOMBRE,'|',CLI_ACTIVO) FROM ZXCLI WHERE CLI_CODIGO='Z'"), "O'Brien \\|1");
    // After the INSERT the cursor stands on its new row in update mode, so the next Commit must
    // send an UPDATE and not insert 'Z' again.
    EXPECT_EQ(rt.show(rt.send(t, "lUpdate")), "L:.T.");
    EXPECT_EQ(rt.show(rt.send(t, "RecCount")), "N:1");
    rt.send(t, "_cWhere", {Value("")});
    replace(t, "CLI_NOMBRE", Value("Zoe"));
    ASSERT_TRUE(rt.send(t, "Commit").logical());
    // The INSERT counts as the row's first write, so the UPDATE carries CLI_NOMBRE alone.
    EXPECT_EQ(sent("UPDATE").back(), "UPDATE ZXCLI SET CLI_NOMBRE='Zoe' WHERE CLI_CODIGO='Z' LIMIT 1");
    EXPECT_EQ(q("SELECT COUNT(*) FROM ZXCLI"), "4");
}

TEST_F(TtableWriting, SetInsertSendsThreeRowsThenTheLastTwoAtEnd) {
    const Value t = open("SELECT * FROM ZXCLI WHERE 1=0", "CLI_CODIGO");
    // New rows are held until three are waiting, then sent in one INSERT.
    rt.send(t, "SetInsert", {Value(3)});
    for (int i = 1; i <= 5; ++i) {
        rt.send(t, "AppendBlank");
        replace(t, "CLI_CODIGO", Value("N" + std::to_string(i)));
        replace(t, "CLI_NOMBRE", Value("Nuevo " + std::to_string(i)));
        // Commit answers true also for a row that is merely waiting, so a true answer here does
        // not mean that the row is on the server.
        ASSERT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
        // Rows 1 and 2 wait and the count is 0. Row 3 sends the batch and the count is 3. Rows 4
        // and 5 wait again, so it stays 3.
        EXPECT_EQ(q("SELECT COUNT(*) FROM ZXCLI WHERE CLI_CODIGO LIKE 'N%'"), i < 3 ? "0" : "3") << i;
    }
    EXPECT_EQ(rt.show(rt.send(t, "nCountIns")), "N:2");
    // End sends the rows still waiting. Without it the last two would not be in the table.
    rt.send(t, "End");
    EXPECT_EQ(q("SELECT COUNT(*) FROM ZXCLI WHERE CLI_CODIGO LIKE 'N%'"), "5");
    const auto inserts = sent("INSERT");
    ASSERT_EQ(inserts.size(), 2u);
    // 71 is the length of the expected text up to the closing bracket of the column list, so the
    // two must change together.
    EXPECT_EQ(inserts[0].substr(0, 71), "INSERT INTO ZXCLI (CLI_CODIGO,CLI_NOMBRE,CLI_SALDO,CLI_ALTA,CLI_ACTIVO)");
    // Counts opening brackets: one for the column list and one for each row. This holds while no
    // value written here contains a bracket.
    auto rowsIn = [](const std::string& s) { return std::count(s.begin(), s.end(), '('); };
    EXPECT_EQ(rowsIn(inserts[0]), 1 + 3);
    EXPECT_EQ(rowsIn(inserts[1]), 1 + 2);
}

TEST_F(TtableWriting, ARefusedWriteAnswersFalseTracesTheErrorAndLeavesNoRow) {
    const Value t = open("SELECT * FROM ZXCLI WHERE 1=0", "CLI_CODIGO");
    rt.send(t, "AppendBlank");
    // The key 'A' is already in the table, so the server refuses the INSERT as a duplicate.
    replace(t, "CLI_CODIGO", Value("A"));
    replace(t, "CLI_NOMBRE", Value("Otra Ana"));
    EXPECT_FALSE(rt.send(t, "Commit").logical());
    EXPECT_EQ(q("SELECT COUNT(*) FROM ZXCLI"), "3");
    EXPECT_EQ(q("SELECT CLI_NOMBRE FROM ZXCLI WHERE CLI_CODIGO='A'"), "Ana");
    // The trace is the user's own (before the login the user is "00").
    EXPECT_FALSE(std::filesystem::exists("TEMP/SQLERR_ZXCLI.SQL"));
    const std::string trace = slurp("TEMP/USR_00/SQLERR_ZXCLI.SQL");
    EXPECT_NE(trace.find("INSERT INTO ZXCLI"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Duplicate entry"), std::string::npos) << trace;
    // The server's message is left in two places, the cursor's own cError and the runtime's
    // cError, and a script may read either.
    EXPECT_NE(rt.show(rt.send(t, "cError")).find("Duplicate entry"), std::string::npos);
    EXPECT_NE(rt.show(rt.get("cError")).find("Duplicate entry"), std::string::npos);
    ASSERT_FALSE(rt.boxes().empty());
    EXPECT_NE(rt.boxes().back().find("[Incluir Error TABLE/SQL]"), std::string::npos) << rt.boxes().back();
    // The alert names the statement the server refused, not the cursor's SELECT.
    EXPECT_NE(rt.boxes().back().find("SENTENCIA:\r\nINSERT INTO ZXCLI"), std::string::npos) << rt.boxes().back();
    EXPECT_EQ(rt.boxes().back().find("SELECT * FROM ZXCLI"), std::string::npos) << rt.boxes().back();

    // A caller that tells the user itself (and may try again) gets no alert
    // from the cursor; the error text and the trace stay.
    const std::size_t shown = rt.boxes().size();
    {
        // The guard lives for this block, so the alerts are silenced for this one Commit, which
        // sends the same refused row again.
        const table::QuietWriteAlerts quiet(rt.vm);
        EXPECT_FALSE(rt.send(t, "Commit").logical());
    }
    EXPECT_EQ(rt.boxes().size(), shown) << rt.boxes().back();
    EXPECT_NE(rt.show(rt.send(t, "cError")).find("Duplicate entry"), std::string::npos);
    // The refused row is still pending in the cursor. Changing its key is enough for the next
    // Commit to insert it, with the name typed before.
    replace(t, "CLI_CODIGO", Value("Z"));
    {
        const table::QuietWriteAlerts quiet(rt.vm);
        EXPECT_TRUE(rt.send(t, "Commit").logical());
    }
    EXPECT_EQ(rt.boxes().size(), shown);
    EXPECT_EQ(q("SELECT CLI_NOMBRE FROM ZXCLI WHERE CLI_CODIGO='Z'"), "Otra Ana");
}

TEST_F(TtableWriting, ACompoundKeyFindsTheRowByEveryField) {
    const Value t = open("SELECT * FROM ZXLIN WHERE LIN_DOC='D1' AND LIN_ITEM=2", "LIN_DOC+LIN_ITEM");
    rt.send(t, "_cWhere", {Value("")});
    // Nothing has been replaced yet: this Commit gets the row's first write out of the way, so
    // that the next one carries LIN_CANT alone.
    ASSERT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    replace(t, "LIN_CANT", Value::integer(60));
    ASSERT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(sent("UPDATE").back(), "UPDATE ZXLIN SET LIN_CANT=60.00 WHERE LIN_DOC='D1' AND LIN_ITEM=2 LIMIT 1");
    // The middle row (D1, 2) changed and its neighbour (D1, 1) kept 5.00. A WHERE on LIN_DOC
    // alone, with LIMIT 1, could have hit the wrong one.
    EXPECT_EQ(q("SELECT GROUP_CONCAT(LIN_CANT ORDER BY LIN_DOC, LIN_ITEM) FROM ZXLIN"), "5.00,60.00,7.00");
}

TEST_F(TtableWriting, ANumberTooWideForItsFieldNeverReachesTheServer) {
    const Value t = open("SELECT * FROM ZXLIN WHERE LIN_DOC='D2'", "LIN_DOC,LIN_ITEM");
    rt.send(t, "_cWhere", {Value("")});
    // DECIMAL(8,2) leaves six digits before the point, at most 999999.99, and this number has
    // twelve. The cursor itself refuses it, so the trace must hold no UPDATE.
    replace(t, "LIN_CANT", Value::numberDec(123456789012.0, 2));
    EXPECT_FALSE(rt.send(t, "Commit").logical());
    EXPECT_TRUE(sent("UPDATE").empty());
    EXPECT_EQ(q("SELECT LIN_CANT FROM ZXLIN WHERE LIN_DOC='D2'"), "7.00");
    ASSERT_FALSE(rt.boxes().empty());
    EXPECT_NE(rt.boxes().back().find("no cabe en el campo LIN_CANT"), std::string::npos) << rt.boxes().back();
}

TEST_F(TtableWriting, AnUpdateWithoutKeyOrConditionIsRefused) {
    // The key is empty and the whole table is open, so nothing says which row to write. An UPDATE
    // sent like that would change a row other than the one meant, or several.
    const Value t = open("ZXCLI", "");
    replace(t, "CLI_NOMBRE", Value("Nadie"));
    EXPECT_FALSE(rt.send(t, "Commit").logical());
    EXPECT_TRUE(sent("UPDATE").empty());
    EXPECT_EQ(q("SELECT COUNT(*) FROM ZXCLI WHERE CLI_NOMBRE='Nadie'"), "0");
}

TEST_F(TtableWriting, DeleteAndDeleteAll) {
    const Value t = open("SELECT * FROM ZXLIN ORDER BY LIN_DOC, LIN_ITEM", "LIN_DOC,LIN_ITEM");
    // Row 2 in this order is (D1, 2). Delete without argument takes its condition from the key
    // fields of the current row, each with the table's name before it.
    rt.send(t, "GoTo", {Value(2)});
    ASSERT_TRUE(rt.send(t, "Delete").logical()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(sent("DELETE").back(), "DELETE FROM ZXLIN  WHERE ZXLIN.LIN_DOC='D1' AND ZXLIN.LIN_ITEM=2");
    // A text given to Delete takes the place of the key condition, so the row the cursor stands on
    // does not matter.
    ASSERT_TRUE(rt.send(t, "Delete", {Value("LIN_DOC='D2'")}).logical());
    EXPECT_EQ(sent("DELETE").back(), "DELETE FROM ZXLIN  WHERE LIN_DOC='D2'");
    // Three rows less (D1, 2) and less the one of D2 leaves (D1, 1).
    EXPECT_EQ(q("SELECT COUNT(*) FROM ZXLIN"), "1");
    // The server refuses the unknown column; Delete answers false and shows an alert.
    EXPECT_FALSE(rt.send(t, "Delete", {Value("NO_SUCH_FIELD=1")}).logical());
    EXPECT_NE(rt.boxes().back().find("Registro no pudo ser Borrado"), std::string::npos);

    const Value all = open("ZXCLI", "CLI_CODIGO");
    ASSERT_TRUE(rt.send(all, "DeleteAll").logical()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(q("SELECT COUNT(*) FROM ZXCLI"), "0");
}

TEST_F(TtableWriting, CloneCopiesTheRowIntoANewCursorNotYetWritten) {
    const Value t = open("SELECT * FROM ZXCLI WHERE CLI_CODIGO='B'", "CLI_CODIGO");
    const Value copy = rt.send(t, "CLONE");
    ASSERT_TRUE(copy.isObject()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(rt.show(rt.send(copy, "CLI_NOMBRE")), "C:Beatriz");
    EXPECT_EQ(q("SELECT COUNT(*) FROM ZXCLI"), "3");
    // The copy carries the key 'B' of its source, so it needs a new one before Commit or the
    // INSERT would be a duplicate.
    rt.send(copy, "Replace", {Value("CLI_CODIGO"), Value("B2")});
    ASSERT_TRUE(rt.send(copy, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(q("SELECT CLI_NOMBRE FROM ZXCLI WHERE CLI_CODIGO='B2'"), "Beatriz");

    // This cursor holds one of the table's columns, so a copy of its row would be incomplete.
    // CLONE answers nil and names the statement it needs.
    const Value some = open("SELECT CLI_CODIGO FROM ZXCLI", "CLI_CODIGO");
    EXPECT_TRUE(rt.send(some, "CLONE").isNil());
    EXPECT_NE(rt.boxes().back().find("Clonar Registro requiere SELECT * FROM ZXCLI"), std::string::npos);
}

// The fields are matched by name: CLI_CODIGO and CLI_NOMBRE exist on both sides and are copied,
// the source's other columns are dropped, and COP_NOTA, which the source lacks, stays empty or
// NULL. The answer is the number of rows written.
TEST_F(TtableWriting, CopiaRegWritesEveryRowOfTheSourceAsANewRow) {
    zx::test::execSql(raw.get(), "CREATE TABLE ZXCOPIA (CLI_CODIGO CHAR(4) PRIMARY KEY, CLI_NOMBRE VARCHAR(10), "
                                 "COP_NOTA VARCHAR(10)) ENGINE=InnoDB");
    rt.addTable("ZXCOPIA", db.name());
    const Value source = open("SELECT * FROM ZXCLI ORDER BY CLI_CODIGO", "CLI_CODIGO");
    const Value target = open("SELECT * FROM ZXCOPIA WHERE 1=0", "CLI_CODIGO");
    EXPECT_EQ(rt.show(rt.send(target, "CopiaReg", {source})), "N:3") << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(q("SELECT GROUP_CONCAT(CLI_CODIGO, ':', CLI_NOMBRE ORDER BY CLI_CODIGO) FROM ZXCOPIA"),
              "A:Ana,B:Beatriz,C:Carlos");
    EXPECT_EQ(q("SELECT COUNT(*) FROM ZXCOPIA WHERE COP_NOTA IS NOT NULL AND COP_NOTA <> ''"), "0");
}

TEST_F(TtableWriting, TheRowLockKeepsOtherSessionsOffTheRowNotOffOtherTables) {
    const Value t = open("SELECT * FROM ZXCLI WHERE CLI_CODIGO='C'", "CLI_CODIGO");
    ASSERT_TRUE(rt.send(t, "LockTable").logical());
    EXPECT_EQ(rt.show(rt.send(t, "lLock")), "L:.T.");
    // The same session still reads every other table while the row is held.
    const Value other = rt.call("OPENTABLE", {Value("ZXLIN")});
    ASSERT_TRUE(other.isObject());
    EXPECT_EQ(rt.show(rt.send(other, "RecCount")), "N:3");
    // Another session waits for the row and gives up.
    zx::test::execSql(raw.get(), "SET SESSION innodb_lock_wait_timeout = 1");
    // The statement waits one second for the locked row and then fails, so a result other than 0
    // is the proof of the lock.
    EXPECT_NE(mysql_query(raw.get(), "UPDATE ZXCLI SET CLI_NOMBRE='X' WHERE CLI_CODIGO='C'"), 0);
    rt.send(t, "_cWhere", {Value("")});
    replace(t, "CLI_NOMBRE", Value("Cesar"));
    // Commit writes the row and also gives up the lock. The other session's UPDATE below would
    // otherwise time out.
    ASSERT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(rt.show(rt.send(t, "lLock")), "L:.F.");
    zx::test::execSql(raw.get(), "UPDATE ZXCLI SET CLI_SALDO=1 WHERE CLI_CODIGO='C'");
    EXPECT_EQ(q("SELECT CONCAT(CLI_NOMBRE,'/',CLI_SALDO) FROM ZXCLI WHERE CLI_CODIGO='C'"), "Cesar/1.00");
}

TEST_F(TtableWriting, HooksDefaultsAndServerFunctions) {
    std::vector<std::string> ran;
    // Notes each program the cursor asks for, also those it does not answer. A result whose
    // `found` stays unset leaves the cursor to its own course.
    common::ScopedHookRunner hooks([&](xbase::Vm&, std::string_view program, std::span<const Value> args) {
        common::HookResult r;
        ran.emplace_back(program);
        if (program == "GETDEFAULT") {
            // Pairs of field and value for a new row. The text "&40+2" is evaluated as an
            // expression, so CLI_SALDO is stored as 42.00, and the logical becomes 1.
            r.found = true;
            r.value = Value(Array::of({Value(Array::of({Value("CLI_SALDO"), Value("&40+2")})),
                                       Value(Array::of({Value("CLI_ACTIVO"), Value(true)}))}));
        } else if (program == "TTABLE_COMMIT") {
            r.found = true;
            // The hook receives the statement as its first argument, and the text it answers is
            // sent in its place.
            r.value = Value("/* revisada */ " + std::string(args[0].text()));
        }
        return r;
    });
    // Naming ZXCLI here is what makes the cursor ask GETDEFAULT for the values of its new rows.
    rt.set("aDefault", Value(Array::of({Value(Array::of({Value("ZXCLI")}))})));
    rt.set("aFunction", Value(Array::of({Value("CURDATE(")})));
    const Value t = open("SELECT * FROM ZXCLI WHERE 1=0", "CLI_CODIGO");
    rt.send(t, "AppendBlank");
    replace(t, "CLI_CODIGO", Value("F"));
    replace(t, "CLI_NOMBRE", Value("CURDATE()"));
    ASSERT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(q("SELECT CONCAT(CLI_SALDO,'/',CLI_ACTIVO,'/',CLI_NOMBRE=CURDATE()) FROM ZXCLI WHERE CLI_CODIGO='F'"),
              "42.00/1/1");
    // Searched in the whole trace, because sent("INSERT") wants the verb at the start of the line
    // and here the hook's comment comes before it.
    EXPECT_NE(slurp("TEMP/TRAZA.TXT").find("/* revisada */ INSERT INTO ZXCLI"), std::string::npos);
    EXPECT_NE(std::find(ran.begin(), ran.end(), "ZXTABLESETDEF"), ran.end());
    EXPECT_NE(std::find(ran.begin(), ran.end(), "ZXTRAZASQL"), ran.end());
}

// A value is a server call only when it is a listed call whole: a text
// that merely begins with one is written quoted, as data, and changes no
// other column.
TEST_F(TtableWriting, AValueBeginningWithAServerCallIsData) {
    zx::test::execSql(raw.get(), "CREATE TABLE ZXINY (INY_COD CHAR(4) PRIMARY KEY, INY_NOMBRE VARCHAR(60), "
                                 "INY_CIUDAD VARCHAR(20), INY_SALDO DECIMAL(10,2)) ENGINE=InnoDB");
    zx::test::execSql(raw.get(), "INSERT INTO ZXINY VALUES ('0001','Ana','Valencia',100)");
    rt.addTable("ZXINY", db.name());
    rt.set("aFunction", Value(Array::of({Value("CURDATE()"), Value("NOW(")})));
    // Blanks around the call and its letter case do not matter, so "CURDATE() " and "  curdate()"
    // are run by the server. Anything after the closing bracket, be it "x" or " - INTERVAL 1 DAY",
    // makes the whole text data.
    const struct {
        const char* typed;
        const char* stored;  // "" : the server's date of today
    } cases[] = {
        {"CURDATE(),INY_CIUDAD='PWNED',INY_SALDO=0", "CURDATE(),INY_CIUDAD='PWNED',INY_SALDO=0"},
        {"CURDATE() ", ""},
        {"  curdate()", ""},
        {"CURDATE()x", "CURDATE()x"},
        {"NOW() - INTERVAL 1 DAY", "NOW() - INTERVAL 1 DAY"},
        {"NOW(),INY_SALDO=(SELECT 1)", "NOW(),INY_SALDO=(SELECT 1)"},
    };
    // A new cursor for each case makes its Commit a first write, which sends the complete row, so
    // the city and the amount next to the name are written and checked every time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const Value t = open("SELECT * FROM ZXINY WHERE INY_COD='0001'", "INY_COD");
        replace(t, "INY_NOMBRE", Value(c.typed));
        ASSERT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
        rt.send(t, "End");
        // For a call, the server compares the stored text with its own date, so the test does not
        // depend on the clock or time zone of the machine it runs on.
        if (*c.stored != 0) EXPECT_EQ(q("SELECT INY_NOMBRE FROM ZXINY WHERE INY_COD='0001'"), c.stored);
        else EXPECT_EQ(q("SELECT INY_NOMBRE=CURDATE() FROM ZXINY WHERE INY_COD='0001'"), "1");
        EXPECT_EQ(q("SELECT CONCAT(INY_CIUDAD,'/',INY_SALDO) FROM ZXINY"), "Valencia/100.00");
    }
    // A new row: the same text in an INSERT is one value.
    const Value t = open("SELECT * FROM ZXINY WHERE 1=0", "INY_COD");
    rt.send(t, "AppendBlank");
    replace(t, "INY_COD", Value("0002"));
    // Taken as a call, this text would close the row after the date and open a second one with the
    // key '0003'. The list of keys below must show two rows.
    replace(t, "INY_NOMBRE", Value("CURDATE()),('0003','PWNED','PWNED',0"));
    ASSERT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(q("SELECT GROUP_CONCAT(INY_COD ORDER BY INY_COD) FROM ZXINY"), "0001,0002");
    EXPECT_EQ(q("SELECT INY_NOMBRE FROM ZXINY WHERE INY_COD='0002'"), "CURDATE()),('0003','PWNED','PWNED',0");
}

// A save inside the script's own transaction joins it: a refused write
// makes the script's commit answer false and undo the whole transaction.
TEST_F(TtableWriting, ASaveInsideTheScriptTransactionJoinsIt) {
    const Value t = open("SELECT * FROM ZXCLI WHERE 1=0", "CLI_CODIGO");
    ASSERT_EQ(rt.show(rt.call("ZXSQLBEGIN")), "L:.T.") << ::testing::PrintToString(rt.boxes());
    rt.send(t, "AppendBlank");
    replace(t, "CLI_CODIGO", Value("G"));
    ASSERT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    rt.send(t, "AppendBlank");
    // 'A' exists already, so this second INSERT is refused while the first, 'G', is held in the
    // same transaction.
    replace(t, "CLI_CODIGO", Value("A"));
    EXPECT_FALSE(rt.send(t, "Commit").logical());
    EXPECT_EQ(rt.show(rt.call("ZXSQLCOMMIT")), "L:.F.");
    // The three rows of the start: 'G' was accepted by the server but is undone along with the
    // refused row.
    EXPECT_EQ(q("SELECT COUNT(*) FROM ZXCLI"), "3");
}

// The save of an audited table is the audit row and the update: a client
// killed between the two leaves neither.
TEST_F(TtableWriting, ASaveKilledHalfWayLeavesNothing) {
    // The child writes one byte here when it has reached the point between the two statements, so
    // the parent kills it at a known moment and not after a guessed delay.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not run on into the rest of the test: both ways out end in _exit, which skips
    // the destructors and exit handlers that belong to the parent, such as those of its database
    // and folder.
    if (child == 0) try {
        ::close(ready[0]);
        // A connection of its own, because after fork the parent's would be one socket shared by
        // two processes.
        TableRuntime own{db};
        own.addTable("ZXCLI", db.name());
        own.addTable("ZXAUD", db.name());
        common::ScopedHookRunner hooks([&](xbase::Vm& vm, std::string_view program, std::span<const Value> args) {
            common::HookResult r;
            if (program == "ZXAUDELIMODTAB") {
                r.found = true;
                // args[0] is the cursor being saved, so the audit row goes through the cursor's
                // own connection and into the transaction of its save.
                vm.send(args[0], "Execute", {Value("INSERT INTO ZXAUD VALUES ('DMOD ZXCLI A')")});
            } else if (program == "TTABLE_COMMIT") {
                // The audit row is in; the update not yet sent.
                (void)!::write(ready[1], "x", 1);
                // Holds the child with the transaction open until the signal comes. The UPDATE is
                // never sent.
                for (;;) ::pause();
            }
            return r;
        });
        own.set("lAuditar", Value(true));
        const Value t = own.call("OPENTABLE", {Value("SELECT * FROM ZXCLI WHERE CLI_CODIGO='A'")});
        own.send(t, "_cPrimary", {Value("CLI_CODIGO")});
        own.send(t, "_cWhere", {Value("")});
        own.send(t, "Replace", {Value("CLI_NOMBRE"), Value("Muerta")});
        own.send(t, "Commit");
        ::_exit(3);
    } catch (...) {
        ::_exit(4);
    }
    ::close(ready[1]);
    char c = 0;
    // Blocks until the child's byte arrives. As the parent closed its writing end, a child that
    // ends early makes read return 0, and the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    // The audit row was sent: the server holds it in the open transaction.
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The server ends the dead session and undoes its transaction.
    for (int i = 0; i < 100 && q("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB='" + db.name() +
                                 "' AND ID<>CONNECTION_ID()") != "0";
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop above waits up to 100 times 50 ms, five seconds, for the server to drop the
    // session. Counting the rows before that could meet a transaction not yet undone.
    EXPECT_EQ(q("SELECT COUNT(*) FROM ZXAUD"), "0");
    EXPECT_EQ(q("SELECT CLI_NOMBRE FROM ZXCLI WHERE CLI_CODIGO='A'"), "Ana");
}

// aDataFill, aRecord and aBuffers are the cursor's own: what a script
// writes into them is what the cursor holds and what Commit writes.
TEST_F(TtableWriting, WritesThroughTheRowArraysReachTheCursor) {
    const Value t = open("SELECT * FROM ZXCLI ORDER BY CLI_CODIGO", "CLI_CODIGO");
    // Makes the cursor a public variable, so that the expressions below reach it as a script
    // would.
    rt.vm.memvars().declarePublic(*rt.vm.symbol("OT"), t);
    const auto ev = [&](std::string_view e) { return rt.show(rt.vm.evalMacro(e)); };

    // One set of rows: an array taken earlier sees a later write.
    rt.vm.evalMacro("aRows := oT:aDataFill");
    // Row 1, field 3, which is CLI_SALDO. The cursor stands on that row, so its member and
    // FieldGet must show the new value as well.
    rt.vm.evalMacro("oT:aDataFill[1][3] := 12345");
    EXPECT_EQ(ev("aRows[1][3]"), "N:12345");
    EXPECT_EQ(ev("oT:CLI_SALDO"), "N:12345");
    EXPECT_EQ(ev("oT:FieldGet(3)"), "N:12345");
    // The new row lists its values in the order of the table's five columns. It joins the cursor's
    // rows in memory, so RecCount goes from 3 to 4 while the server still has 3.
    rt.vm.evalMacro("AADD(oT:aDataFill, {'D', 'Diego', 4, CTOD(''), .T.})");
    EXPECT_EQ(ev("oT:RecCount()"), "N:4");
    rt.vm.evalMacro("oT:GoBottom()");
    EXPECT_EQ(ev("oT:CLI_NOMBRE"), "C:Diego");
    EXPECT_EQ(ev("oT:DbSeek('B')"), "L:.T.");
    EXPECT_EQ(ev("oT:nArrayAt"), "N:2");

    // aBuffers[n][1] is what Commit writes of field n.
    rt.vm.evalMacro("oT:GoTop()");
    rt.vm.evalMacro("oT:aBuffers[2][1] := 'Anita'");
    // This first write sends the whole row, so it takes the name from aBuffers and also the 12345
    // set earlier through aDataFill.
    ASSERT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(q("SELECT CONCAT(CLI_NOMBRE,'/',CLI_SALDO) FROM ZXCLI WHERE CLI_CODIGO='A'"), "Anita/12345.00");
    // aRecord[n] is the field's member of the current row.
    rt.vm.evalMacro("oT:aRecord[3] := 777");
    EXPECT_EQ(ev("oT:CLI_SALDO"), "N:777");
    ASSERT_TRUE(rt.send(t, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    // A value set through aRecord counts as a change, as one made with Replace does: the second
    // UPDATE carries CLI_SALDO alone.
    EXPECT_EQ(sent("UPDATE").back(), "UPDATE ZXCLI SET CLI_SALDO=777.00 WHERE CLI_CODIGO='A' LIMIT 1");
    // A move: aRecord and aBuffers follow the new row, in the same arrays.
    rt.vm.evalMacro("aRec := oT:aRecord");
    rt.vm.evalMacro("oT:Skip()");
    // aRec was taken before the move and not again after it, so it proves that the same array was
    // refilled with the values of the second row.
    EXPECT_EQ(ev("ALLTRIM(aRec[2])"), "C:Beatriz");
    EXPECT_EQ(ev("ALLTRIM(oT:aBuffers[2][1])"), "C:Beatriz");
    EXPECT_EQ(q("SELECT CLI_NOMBRE FROM ZXCLI WHERE CLI_CODIGO='B'"), "Beatriz");
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
}

}  // namespace
}  // namespace zx::table::testing
