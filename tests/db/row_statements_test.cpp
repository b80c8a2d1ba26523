// The text of the native classes' statements without a server: literals of
// typed values, the row writes and their conditions, the index lines of
// SHOW CREATE TABLE, and the statement trace's masking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/mysql_index_text.h"
#include "db/mysql_row_statements.h"
#include "db/statement_trace.h"
#include "support/temp_folder.h"
#include "xbase/date.h"
#include "xbase/value.h"

namespace zx::db {
namespace {

using xbase::Value;

// Compares the generated SQL text with whole expected strings, so no connection is involved.
// Tables of cases feed the literal writer, the insert, update and delete builders, the index line
// reader and the password masking. The row write tests share the three-column table that shape()
// builds, and vary only how its row can be found. The literal writers here are given no session,
// so text shows up as hex in the expected statements. The last test also appends to a trace file
// inside a temporary folder.
struct LiteralCase {
    const char* what;
    Value value;
    char letter;
    bool zeroDatesRefused;
    std::string expected;
};

// Without a session to ask, texts are written as hex literals: they read the
// same under every sql_mode and character set.
TEST(RowStatements, TypedValuesBecomeLiteralsThroughTheEscaping) {
    // The column letter decides as much as the value does. Under 'N' the text "  12.75 " is
    // trimmed and written bare, but "1; DROP TABLE t" is no number and falls back to a text
    // literal. Under 'C' the text "007" keeps its zeros as the bytes 30 30 37.
    const std::vector<LiteralCase> cases = {
        {"nil", Value(), 'C', false, "NULL"},
        {"true", Value(true), 'N', false, "1"},
        {"false", Value(false), 'C', false, "0"},
        {"integer", Value::integer(-42), 'N', false, "-42"},
        {"decimals", Value::numberDec(12.5, 2), 'N', false, "12.50"},
        {"date", Value::date(xbase::julianFromYmd(2024, 2, 29)), 'D', false, "'2024-02-29'"},
        {"empty date, zero dates allowed", Value::emptyDate(), 'D', false, "'0000-00-00'"},
        {"empty date, zero dates refused", Value::emptyDate(), 'D', true, "NULL"},
        {"blank text in a date column", Value("    "), 'D', true, "NULL"},
        {"number text in a numeric column", Value("  12.75 "), 'N', false, "12.75"},
        {"exponent in a numeric column", Value("1e3"), 'N', false, "1e3"},
        {"text that is no number stays text", Value("1; DROP TABLE t"), 'N', false, "_latin1 X'313B2044524F50205441424C452074'"},
        {"number text in a text column stays text", Value("007"), 'C', false, "_latin1 X'303037'"},
        {"quotes and backslash", Value("O'Brien \"x\" \\"), 'C', false, "_latin1 X'4F27427269656E20227822205C'"},
        {"line ends", Value("a\r\nb"), 'M', false, "_latin1 X'610D0A62'"},
    };
    for (const LiteralCase& c : cases) {
        // A new writer for each case keeps the zero-date flag of one case out of the next. With
        // the flag set, an empty date turns from '0000-00-00' into NULL.
        LiteralWriter w;
        w.zeroDatesRefused = c.zeroDatesRefused;
        EXPECT_EQ(w.literal(c.value, c.letter), c.expected) << c.what;
    }
}

// Column positions count from 1, and an autoInc of 0 means the table has no such column. The order
// of keys is kept: {2, 1} puts `nombre` before `id` in the WHERE.
RowShape shape(int autoInc, std::vector<int> keys) {
    RowShape s;
    s.table = "clientes";
    s.columns = {{"id", 'N'}, {"nombre", 'C'}, {"alta", 'D'}};
    s.autoIncrement = autoInc;
    s.keyColumns = std::move(keys);
    return s;
}

// All cases run on the same buffer and row, so the expected texts differ only through the shape.
struct StatementCase {
    const char* what;
    RowShape shape;
    std::string insert, update, remove;
};

TEST(RowStatements, WritesFindTheRowByAutoIncrementKeysOrEveryColumn) {
    // buffer holds the new values and row the stored ones. SET therefore writes id 7 while WHERE
    // looks for id 3, which lets a changed key still find its old row.
    const std::vector<Value> buffer{Value("7"), Value("Peña's"), Value::date(xbase::julianFromYmd(2024, 1, 5))};
    const std::vector<Value> row{Value("3"), Value("Ana"), Value()};
    const std::vector<StatementCase> cases = {
        {"auto-increment", shape(1, {1}),
         "INSERT INTO `clientes` VALUES ( NULL, _latin1 X'5065C3B1612773', '2024-01-05' )",
         "UPDATE `clientes` SET `id` = 7, `nombre` = _latin1 X'5065C3B1612773', `alta` = '2024-01-05' WHERE `id` = 3 LIMIT 1",
         "DELETE FROM `clientes` WHERE `id` = 3 LIMIT 1"},
        {"key columns", shape(0, {2, 1}),
         "INSERT INTO `clientes` VALUES ( 7, _latin1 X'5065C3B1612773', '2024-01-05' )",
         "UPDATE `clientes` SET `id` = 7, `nombre` = _latin1 X'5065C3B1612773', `alta` = '2024-01-05' WHERE `nombre` = _latin1 X'416E61' AND "
         "`id` = 3 LIMIT 1",
         "DELETE FROM `clientes` WHERE `nombre` = _latin1 X'416E61' AND `id` = 3 LIMIT 1"},
        {"no key: every column, NULL as IS NULL", shape(0, {}),
         "INSERT INTO `clientes` VALUES ( 7, _latin1 X'5065C3B1612773', '2024-01-05' )",
         "UPDATE `clientes` SET `id` = 7, `nombre` = _latin1 X'5065C3B1612773', `alta` = '2024-01-05' WHERE `id` = 3 AND "
         "`nombre` = _latin1 X'416E61' AND `alta` IS NULL LIMIT 1",
         "DELETE FROM `clientes` WHERE `id` = 3 AND `nombre` = _latin1 X'416E61' AND `alta` IS NULL LIMIT 1"},
    };
    const LiteralWriter w;
    for (const StatementCase& c : cases) {
        // A builder that refuses returns an empty optional. The "-" stands in for it, matches no
        // expected text and makes the case fail with a readable difference.
        EXPECT_EQ(insertStatement(w, c.shape, buffer).value_or("-"), c.insert) << c.what;
        // The final argument is the row limit, seen as LIMIT 1 at the end of the expected update
        // and delete.
        EXPECT_EQ(updateStatement(w, c.shape, buffer, row, 1).value_or("-"), c.update) << c.what;
        EXPECT_EQ(deleteStatement(w, c.shape, row, 1).value_or("-"), c.remove) << c.what;
    }
}

TEST(RowStatements, ABadNameMakesNoStatement) {
    RowShape s = shape(0, {});
    // The backtick would close the quoted identifier and let the rest run as SQL, so the builder
    // has to return nothing instead of a statement.
    s.table = "clientes`; DROP TABLE x; --";
    EXPECT_FALSE(insertStatement(LiteralWriter{}, s, std::vector<Value>{Value("1")}).has_value());
    s = shape(0, {});
    // With no key columns the condition is built from every column, so it reaches the bad name in
    // the second one.
    s.columns[1].name = "a`b";
    EXPECT_FALSE(rowCondition(LiteralWriter{}, s, std::vector<Value>{Value("1"), Value("x"), Value()}).has_value());
}

struct IndexCase {
    const char* what;
    bool withKeys;
    std::vector<std::string> expected;  // name "=" key
};

TEST(RowStatements, IndexLinesOfShowCreateTable) {
    const std::string text =
        "CREATE TABLE `t` (\n"
        "  `a` int(11) NOT NULL,\n"
        "  `b` char(5) DEFAULT NULL,\n"
        "  `c` date DEFAULT NULL,\n"
        "  PRIMARY KEY (`a`,`b`),\n"
        "  UNIQUE KEY `u_c` (`c`),\n"
        "  KEY `ix_b` (`b`),\n"
        "  KEY `ix_bc` (`b`,`c`)\n"
        ") ENGINE=InnoDB DEFAULT CHARSET=latin1";
    // The primary key is listed under its first column only: (`a`,`b`) gives "a=PRIMARY". Other
    // keys go by their own name with their columns joined by " + ". The unique key `u_c` appears
    // in neither list.
    const std::vector<IndexCase> cases = {
        {"primary only", false, {"a=PRIMARY"}},
        {"primary and keys, compound keys joined", true, {"a=PRIMARY", "ix_b=b", "ix_bc=b + c"}},
    };
    for (const IndexCase& c : cases) {
        std::vector<std::string> got;
        for (const IndexLine& l : indexLines(text, c.withKeys)) got.push_back(l.name + "=" + l.key);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(RowStatements, TracesMaskPasswords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"CREATE USER 'u'@'%' IDENTIFIED BY 'S3cr3t!'", "CREATE USER 'u'@'%' IDENTIFIED BY '****'"},
        {"SET PASSWORD FOR 'u'@'h' = PASSWORD('x\\'y')", "SET PASSWORD FOR 'u'@'h' = PASSWORD('****')"},
        {"ALTER USER u IDENTIFIED VIA ed25519 USING PASSWORD('p')",
         "ALTER USER u IDENTIFIED VIA ed25519 USING PASSWORD('****')"},
        {"UPDATE usuarios SET password = 'abc' WHERE id = 1", "UPDATE usuarios SET password = '****' WHERE id = 1"},
        {"SELECT 'PASSWORD(''x'')' FROM t", "SELECT 'PASSWORD(''x'')' FROM t"},
        {"INSERT INTO t VALUES ( 'plain' )", "INSERT INTO t VALUES ( 'plain' )"},
    };
    // Only the quoted secret is replaced. An escaped quote, as in 'x\'y', does not end it, and
    // PASSWORD( inside a string literal is left alone.
    for (const auto& [sql, masked] : cases) EXPECT_EQ(maskSecrets(sql), masked) << sql;

    test_support::TempFolder folder("zx-trace");
    const auto file = folder.path() / "TEMP" / "TRAZASQL.TXT";
    appendStatementTrace(file, "DB uno", "SELECT 1");
    // The raw password is handed over on purpose: the append does the masking itself, and it must
    // also keep the entry written before.
    appendStatementTrace(file, "DB uno", "CREATE USER x IDENTIFIED BY 'pw'");
    EXPECT_EQ(test_support::slurp(file),
              "-- DB uno\r\nSELECT 1\r\n-- DB uno\r\nCREATE USER x IDENTIFIED BY '****'\r\n");
}

}  // namespace
}  // namespace zx::db
