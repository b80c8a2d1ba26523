// The MM* client layer against the test server: positioning, rows, typed
// values per column type, structures, Windows-1252 text, streaming,
// catalog statements and transactions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/mysql_connection.h"
#include "db/program_handles.h"
#include "mysql_test_support.h"
#include "platform/text_file.h"
#include "support/temp_folder.h"

namespace zx::db {
namespace {

using testing::MysqlFixture;
using testing::render;
using testing::text;
using xbase::Value;

class MysqlLayer : public MysqlFixture {
protected:
    void tenRows() {
        exec("CREATE TABLE t10 (id INT PRIMARY KEY)");
        exec("INSERT INTO t10 VALUES (1),(2),(3),(4),(5),(6),(7),(8),(9),(10)");
    }
    std::string state(const Value& st) {
        return std::to_string(rt.call("MMRECNO", {st}).int64()) + (rt.call("MMBOF", {st}).logical() ? " bof" : "") +
               (rt.call("MMEOF", {st}).logical() ? " eof" : "");
    }
    std::string readId(const Value& st) {
        if (!rt.call("MMREAD", {st}).logical()) return "-";
        return std::string(rt.call("MMREADCOL", {st, Value(1)}).text());
    }
};

TEST_F(MysqlLayer, PositioningOnTenRows) {
    tenRows();
    const Value st = open("SELECT id FROM t10 ORDER BY id");
    EXPECT_EQ(render(rt.call("MMRECCOUNT", {st})), "N\t10");
    EXPECT_EQ(state(st), "0");

    struct Case {
        const char* what;
        int start;
        const char* fn;
        Value arg;
        const char* want;  // row number and flags after the move
        const char* row;   // the row the next read gives
    };
    const Case cases[] = {
        {"GOTO 0 goes to row 1 with the beginning flag", 5, "MMGOTO", Value(0), "1 bof", "1"},
        {"GOTO -3", 5, "MMGOTO", Value(-3), "1 bof", "1"},
        {"GOTO 4", 9, "MMGOTO", Value(4), "4", "4"},
        {"GOTO past the end", 2, "MMGOTO", Value(11), "10 eof", "10"},
        {"SKIP -5 from row 3", 3, "MMSKIP", Value(-5), "1 bof", "1"},
        {"SKIP +5 from the last row", 10, "MMSKIP", Value(5), "10 eof", "10"},
        {"SKIP +5 from row 3", 3, "MMSKIP", Value(5), "8", "8"},
        {"SKIP -5 from row 8", 8, "MMSKIP", Value(-5), "3", "3"},
        {"SKIP without a count is 1", 3, "MMSKIP", Value(), "4", "4"},
        {"SKIP 0 stays", 6, "MMSKIP", Value(0), "6", "6"},
        {"GOTOP", 7, "MMGOTOP", Value(), "1", "1"},
        {"GOBOTTOM", 2, "MMGOBOTTOM", Value(), "10", "10"},
    };
    for (const auto& c : cases) {
        rt.call("MMGOTO", {st, Value(c.start)});
        rt.call(c.fn, {st, c.arg});
        EXPECT_EQ(state(st), c.want) << c.what;
        EXPECT_EQ(readId(st), c.row) << c.what;
        EXPECT_EQ(state(st), c.want) << c.what << " (a read keeps the row number)";
    }
    // A move clears the flags a previous move set.
    rt.call("MMGOTO", {st, Value(0)});
    rt.call("MMSKIP", {st, Value(1)});
    EXPECT_EQ(state(st), "2");
    rt.call("MMFREERESULT", {st});
}

TEST_F(MysqlLayer, SkipperMovesForBrowsesAndFetchesTheNewRow) {
    tenRows();
    const Value st = open("SELECT id FROM t10 ORDER BY id");
    struct Case {
        int start;
        Value n;
        int moved;
        int row;
    };
    const Case cases[] = {
        {3, Value(-3), -2, 1}, {3, Value(2), 2, 5}, {8, Value(5), 2, 10}, {10, Value(1), 0, 10},
        {3, Value(0), 1, 4},   {3, Value(), 1, 4},  {1, Value(-1), 0, 1}, {6, Value(-2), -2, 4},
    };
    for (const auto& c : cases) {
        rt.call("MMGOTO", {st, Value(c.start)});
        rt.call("MMREAD", {st});
        EXPECT_EQ(rt.call("MMSKIPPER", {st, c.n}).int64(), c.moved) << "from " << c.start;
        EXPECT_EQ(rt.call("MMRECNO", {st}).int64(), c.row) << "from " << c.start;
        EXPECT_EQ(rt.call("MMREADCOL", {st, Value(1)}).text(), std::to_string(c.row)) << "from " << c.start;
    }
    // The flags are not touched.
    rt.call("MMGOTO", {st, Value(0)});
    rt.call("MMSKIPPER", {st, Value(3)});
    EXPECT_EQ(state(st), "4 bof");
}

TEST_F(MysqlLayer, EmptyResultSetsBothFlags) {
    exec("CREATE TABLE e (id INT)");
    const Value st = open("SELECT id FROM e");
    EXPECT_EQ(render(rt.call("MMRECCOUNT", {st})), "N\t0");
    EXPECT_EQ(render(rt.call("MMFCOUNT", {st})), "N\t1");
    rt.call("MMGOTO", {st, Value(1)});
    EXPECT_EQ(state(st), "0 bof eof");
    rt.call("MMGOTOP", {st});
    EXPECT_EQ(state(st), "1 bof eof");
    rt.call("MMGOBOTTOM", {st});
    EXPECT_EQ(state(st), "1 bof eof");
    EXPECT_EQ(render(rt.call("MMREADROWNUM", {st, Value(1)})), "A\t{U\tNIL}");
    EXPECT_EQ(state(st), "1 bof eof");
    EXPECT_EQ(render(rt.call("MMSKIPPER", {st, Value(1)})), "N\t0");
    EXPECT_EQ(render(rt.call("MMFETCH", {st})), "L\t.F.");
    EXPECT_TRUE(rt.call("MMEOF", {st}).logical());
    EXPECT_EQ(render(rt.call("MMGETROW", {st})), "A\t{U\tNIL}");
    EXPECT_EQ(render(rt.call("MMAFILLRESULT", {st, Value(2)})), "A\t{U\tNIL, U\tNIL}");
}

TEST_F(MysqlLayer, RowsAsTexts) {
    exec("CREATE TABLE r (id INT, name VARCHAR(10))");
    exec("INSERT INTO r VALUES (1,'uno'),(2,NULL),(3,'tres')");
    const Value st = open("SELECT id, name FROM r ORDER BY id");
    EXPECT_EQ(render(rt.call("MMGETROW", {st})), "A\t{U\tNIL, U\tNIL}");  // nothing read yet
    EXPECT_TRUE(rt.call("MMFETCH", {st}).logical());
    EXPECT_EQ(render(rt.call("MMGETROW", {st})), "A\t{C\t1, C\tuno}");
    EXPECT_EQ(render(rt.call("MMREADROWNUM", {st, Value(2)})), "A\t{C\t2, U\tNIL}");
    EXPECT_EQ(render(rt.call("MMREADCOL", {st, Value(2)})), "U\tNIL");
    EXPECT_EQ(render(rt.call("MMREADCOL", {st, Value(3)})), "U\tNIL");
    EXPECT_EQ(render(rt.call("MMREADROWNUM", {st, Value(0)})), "A\t{C\t2, U\tNIL}");  // 0: the current row
    EXPECT_EQ(render(rt.call("MMAFILLRESULT", {st, Value(4)})),
              "A\t{A\t{C\t1, C\tuno}, A\t{C\t2, U\tNIL}, A\t{C\t3, C\ttres}, U\tNIL}");
    EXPECT_EQ(render(rt.call("MMAFILLRESULT", {st, Value(1)})), "A\t{A\t{C\t1, C\tuno}}");
    // The library's pointer stands after the last row read.
    EXPECT_TRUE(rt.call("MMREAD", {st}).logical());
    EXPECT_EQ(render(rt.call("MMREADCOL", {st, Value(1)})), "C\t2");
    // Fetching to the end sets the end flag.
    ASSERT_TRUE(rt.call("MMOPEN", {st, Value("SELECT id, name FROM r ORDER BY id")}).logical());
    int n = 0;
    while (rt.call("MMFETCH", {st}).logical()) ++n;
    EXPECT_EQ(n, 3);
    EXPECT_EQ(state(st), "3 eof");
    rt.call("MMRESETST", {st});
    EXPECT_EQ(state(st), "0");
    EXPECT_EQ(render(rt.call("MMRECCOUNT", {st})), "N\t0");
    EXPECT_EQ(render(rt.call("MMHRESULT", {st})), "N\t0");
}

class TypedColumns : public MysqlLayer {
protected:
    void SetUp() override {
        MysqlLayer::SetUp();
        exec("CREATE TABLE tv (i INT, b BIGINT, d DECIMAL(12,4), f DOUBLE, c CHAR(5), v VARCHAR(10), t TEXT, "
             "dt DATE, dtt DATETIME, ts TIMESTAMP NULL DEFAULT NULL, l TINYINT(1), bl BLOB, d6 DECIMAL(12,6), tm TIME)");
        exec("INSERT INTO tv VALUES (42, 9000000000000000000, 1234.5678, 2.5, 'ab', 'xyz', 'hola', '2024-03-15', "
             "'2024-03-15 10:20:30', '2024-03-16 11:21:31', 1, 'x\\0y', 1.5, '10:20:30')");
        exec("INSERT INTO tv VALUES (NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL)");
    }
};

TEST_F(TypedColumns, TypedValueAndNullForEachColumnType) {
    const Value st = open("SELECT * FROM tv ORDER BY i IS NULL");
    struct Column {
        const char* type;
        std::string value;
        std::string null;
    };
    const Column columns[] = {
        {"INT", "N\t42", "N\t0"},
        {"BIGINT", "N\t9000000000000000000", "N\t0"},
        {"DECIMAL(12,4)", "N\t1234.5678", "N\t0.0000"},
        {"DOUBLE", "N\t2.50", "N\t0.00"},
        {"CHAR(5)", "C\tab   ", "C\t     "},
        {"VARCHAR(10)", "C\txyz       ", "C\t          "},
        {"TEXT", "C\thola", "C\t"},
        {"DATE", "D\t20240315", "D\t        "},
        {"DATETIME", "C\t2024-03-15 10:20:30", "C\t                   "},
        {"TIMESTAMP", "C\t2024-03-16 11:21:31", "C\t                   "},
        {"TINYINT(1)", "N\t1", "N\t0"},
        {"BLOB", std::string("C\tx\0y", 5), "C\t"},
        {"DECIMAL(12,6)", "N\t1.500000", "N\t0.000000"},
        {"TIME", "C\t10:20:30  ", "C\t          "},
    };
    ASSERT_TRUE(rt.call("MMFETCH", {st}).logical());
    const Value row = rt.call("MMXLOAD", {st});
    ASSERT_TRUE(row.isArray());
    ASSERT_EQ(row.array().size(), std::size(columns));
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        const Value one = rt.call("MMCLREADCOL", {st, Value(static_cast<int>(i + 1))});
        EXPECT_EQ(render(one), columns[i].value) << columns[i].type;
        EXPECT_EQ(render(row.array().at(i + 1)), columns[i].value) << columns[i].type;
    }
    // A decimal column is a floating number with its decimals.
    EXPECT_EQ(rt.call("MMCLREADCOL", {st, Value(3)}).decimals(), 4);
    EXPECT_TRUE(rt.call("MMCLREADCOL", {st, Value(1)}).isIntegral());

    ASSERT_TRUE(rt.call("MMFETCH", {st}).logical());
    const Value nulls = rt.call("MMXLOAD", {st});
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        EXPECT_EQ(render(rt.call("MMCLREADCOL", {st, Value(static_cast<int>(i + 1))})), columns[i].null)
            << columns[i].type << " NULL";
        EXPECT_EQ(render(nulls.array().at(i + 1)), columns[i].null) << columns[i].type << " NULL";
    }
    EXPECT_EQ(render(rt.call("MMCLREADCOL", {st, Value(15)})), "U\tNIL");
}

TEST_F(TypedColumns, StructuresAndColumnDescriptions) {
    const Value st = open("SELECT * FROM tv");
    const Value x = rt.call("MMXSTRUCT", {st});
    const std::vector<std::string> want = {
        "A\t{C\ti, C\tN, N\t11, N\t0}",    "A\t{C\tb, C\tN, N\t19, N\t0}",    "A\t{C\td, C\tN, N\t14, N\t4}",
        "A\t{C\tf, C\tN, N\t19, N\t4}",    "A\t{C\tc, C\tC, N\t5, N\t0}",     "A\t{C\tv, C\tC, N\t10, N\t0}",
        "A\t{C\tt, C\tM, N\t10, N\t0}",    "A\t{C\tdt, C\tD, N\t8, N\t0}",    "A\t{C\tdtt, C\tC, N\t19, N\t0}",
        "A\t{C\tts, C\tC, N\t19, N\t0}",   "A\t{C\tl, C\tN, N\t1, N\t0}",     "A\t{C\tbl, C\tM, N\t10, N\t0}",
        "A\t{C\td6, C\tN, N\t14, N\t4}",    "A\t{C\ttm, C\tC, N\t10, N\t0}",
    };
    ASSERT_EQ(x.array().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(render(x.array().at(i + 1)), want[i]);
    EXPECT_TRUE(rt.boxes().empty());

    const Value plain = rt.call("MMSTRUCT", {st});
    EXPECT_EQ(render(plain.array().at(1)), "A\t{C\ti, C\tC, N\t11, N\t0}");
    EXPECT_EQ(render(plain.array().at(7)), "A\t{C\tt, C\tM, N\t10, N\t0}");

    EXPECT_TRUE(rt.call("MMISNUMERIC", {st, Value(1)}).logical());
    EXPECT_TRUE(rt.call("MMISNUMERIC", {st, Value(3)}).logical());
    EXPECT_FALSE(rt.call("MMISNUMERIC", {st, Value(10)}).logical());  // TIMESTAMP
    EXPECT_FALSE(rt.call("MMISNUMERIC", {st, Value(5)}).logical());
    EXPECT_FALSE(rt.call("MMISNUMERIC", {st, Value(99)}).logical());

    const Value info = rt.call("MMFIELDINFO", {st, Value(6)});
    EXPECT_EQ(render(info.array().at(1)), "C\tv");
    EXPECT_EQ(render(info.array().at(2)), "C\ttv");
    EXPECT_EQ(render(info.array().at(4)), "N\t10");
    EXPECT_EQ(render(info.array().at(8)), "N\t253");
    EXPECT_EQ(render(rt.call("MMFIELDINFO", {st, Value(0)})), "U\tNIL");
}

TEST_F(MysqlLayer, LongTextAndUnknownColumnsInTheStructures) {
    exec("SET SESSION sql_mode = ''");  // VARCHAR(70000) becomes a MEDIUMTEXT
    exec("CREATE TABLE lu (big VARCHAR(70000), flag BIT(1))");
    const Value st = open("SELECT big, flag FROM lu");
    EXPECT_EQ(render(rt.call("MMXSTRUCT", {st})), "A\t{A\t{C\tbig, C\tM, N\t10, N\t0}, A\t{C\tflag, C\tU, N\t1, N\t0}}");
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[ok] U"}));
    EXPECT_EQ(render(rt.call("MMSTRUCT", {st})), "A\t{A\t{C\tbig, C\tM, N\t10, N\t0}, A\t{C\tflag, C\tC, N\t1, N\t0}}");
}

TEST_F(MysqlLayer, KeysAndAutoIncrement) {
    exec("CREATE TABLE k (a INT, id INT AUTO_INCREMENT PRIMARY KEY, u INT UNIQUE, m INT, KEY(m))");
    const Value st = open("SELECT a, id, u, m FROM k");
    EXPECT_EQ(render(rt.call("MMFIELDAUTOINC", {st})), "N\t2");
    EXPECT_TRUE(rt.call("MMISAUTOINC", {st, Value(2)}).logical());
    EXPECT_FALSE(rt.call("MMISAUTOINC", {st, Value(1)}).logical());
    EXPECT_EQ(render(rt.call("MMLISTKEY", {st})), "A\t{N\t2, N\t3, N\t4}");
    const Value plain = open("SELECT a FROM k");
    EXPECT_EQ(render(rt.call("MMFIELDAUTOINC", {plain})), "N\t0");
    EXPECT_EQ(render(rt.call("MMLISTKEY", {plain})), "A\t{}");
}

TEST_F(MysqlLayer, SpanishTextRoundTripsAsWindows1252) {
    exec("CREATE TABLE w (s VARCHAR(20)) CHARACTER SET latin1");
    const Value word = text("Año 2024: 5 €, ñÑ");
    ASSERT_EQ(word.text().size(), 17u);  // one byte per character
    const std::string insert = "INSERT INTO w VALUES ('" + std::string(rt.call("MMREALESCAPESTR", {h, word}).text()) + "')";
    exec(insert);
    EXPECT_EQ(value("SELECT s FROM w"), word.text());
    EXPECT_EQ(value("SELECT LENGTH(s) FROM w"), "17");
    // The server stored the characters themselves, not their bytes.
    EXPECT_EQ(value("SELECT HEX(CONVERT(s USING utf8mb4)) FROM w"),
              "41C3B16F20323032343A203520E282AC2C20C3B1C391");
    const Value st = open("SELECT s FROM w WHERE s LIKE '%" + std::string(text("€").text()) + "%'");
    EXPECT_EQ(render(rt.call("MMRECCOUNT", {st})), "N\t1");
}

TEST_F(MysqlLayer, EscapingGuardsQuotesAndBackslashes) {
    exec("CREATE TABLE q (s VARCHAR(40))");
    const std::string nasty = "O'Hara\\'); DROP TABLE q; --\"";
    exec("INSERT INTO q VALUES ('" + std::string(rt.call("MMREALESCAPESTR", {h, Value(nasty)}).text()) + "')");
    EXPECT_EQ(value("SELECT s FROM q"), nasty);
}

// The connection's escaping writes what the client library writes on the
// same session, whatever the session's character set and sql_mode, and
// every byte comes back from the server as it went.
TEST_F(MysqlLayer, ConnectionEscapingMatchesTheClientLibrary) {
    auto c = MysqlConnection::create();
    ConnectParams p;
    p.host = "localhost";
    p.socket = db.env().socket;
    p.user = db.env().user;
    p.password = db.env().password;
    p.database = db.name();
    ASSERT_TRUE(c->connect(p)) << c->errorText();
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    const std::vector<std::string> texts = {every, "", "O'Brien", "a\\'; DROP TABLE x; --", "\x1A\"\r\n",
                                            std::string(1, '\0') + "z", "ñandú 100%"};
    const auto library = [&](std::string_view t) {
        std::string out(t.size() * 2 + 1, '\0');
        const unsigned long n = mysql_real_escape_string(c->raw(), out.data(), t.data(), static_cast<unsigned long>(t.size()));
        out.resize(n);
        return out;
    };
    struct Session {
        const char* set;
        bool bytewise;
    };
    const Session sessions[] = {
        {"", true},
        {"SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')", false},
        {"SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')", true},
    };
    ASSERT_TRUE(c->run("CREATE TABLE esc (s BLOB)"));
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.set);
        if (*s.set) {
            ASSERT_TRUE(c->run(s.set)) << c->errorText();
        }
        EXPECT_EQ(c->escapesBytewise(), s.bytewise);
        for (const std::string& t : texts) {
            EXPECT_EQ(c->escape(t), library(t));
            std::string appended = "x";
            c->escapeInto(appended, t);
            EXPECT_EQ(appended, "x" + library(t));
        }
        ASSERT_TRUE(c->run("DELETE FROM esc"));
        ASSERT_TRUE(c->run("INSERT INTO esc VALUES ('" + c->escape(every) + "')")) << c->errorText();
        ASSERT_TRUE(c->query("SELECT s FROM esc"));
        MYSQL_RES* res = c->storeResult();
        ASSERT_NE(res, nullptr);
        MYSQL_ROW row = mysql_fetch_row(res);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(std::string(row[0], mysql_fetch_lengths(res)[0]), every);
        mysql_free_result(res);
    }
    // A multi-byte character set is left to the library.
    ASSERT_EQ(mysql_set_character_set(c->raw(), "utf8mb4"), 0);
    EXPECT_FALSE(c->escapesBytewise());
    EXPECT_EQ(c->escape("O'Brien\\"), "O\\'Brien\\\\");
    c->close();
    EXPECT_EQ(c->escape("O'Brien"), MysqlConnection::escapeWithoutConnection("O'Brien"));
}

TEST_F(MysqlLayer, ExecSqlCountsAffectedRowsAndKeepsTheConnectionUsable) {
    tenRows();
    const Value st = rt.call("MMINITST", {h});
    EXPECT_TRUE(rt.call("MMEXECSQL", {st, Value("UPDATE t10 SET id = id + 100 WHERE id > 7")}).logical());
    EXPECT_EQ(render(rt.call("MMRECCOUNT", {st})), "N\t3");
    EXPECT_FALSE(rt.call("MMEXECSQL", {st, Value(5)}).logical());
    EXPECT_FALSE(rt.call("MMEXECSQL", {st, Value("UPDATE nope SET x = 1")}).logical());
    EXPECT_EQ(render(rt.call("MMERRNO", {h})), "N\t1146");
    // Statements that answer rows leave nothing pending on the connection.
    EXPECT_TRUE(rt.call("MMQUERY", {h, Value("SELECT * FROM t10")}).logical());
    EXPECT_TRUE(rt.call("MMEXECSQL", {st, Value("SELECT * FROM t10")}).logical());
    EXPECT_EQ(value("SELECT COUNT(*) FROM t10"), "10");
    EXPECT_EQ(render(rt.call("MMERRNO", {h})), "N\t0");
}

TEST_F(MysqlLayer, StartBeginsARealTransaction) {
    exec("CREATE TABLE tr (id INT) ENGINE=InnoDB");
    EXPECT_TRUE(rt.call("MMSTART", {h}).logical());
    exec("INSERT INTO tr VALUES (1)");
    EXPECT_TRUE(rt.call("MMROLLBACK", {h}).logical());
    EXPECT_EQ(value("SELECT COUNT(*) FROM tr"), "0");
    EXPECT_TRUE(rt.call("MMBEGIN", {h}).logical());
    exec("INSERT INTO tr VALUES (2)");
    EXPECT_TRUE(rt.call("MMCOMMIT", {h}).logical());
    EXPECT_EQ(value("SELECT COUNT(*) FROM tr"), "1");
}

TEST_F(MysqlLayer, StreamedResultsReadForwardAndGoWithTheirConnection) {
    tenRows();
    const Value st = rt.call("MMINITST", {h});
    ASSERT_TRUE(rt.call("MMUSERESULT", {st, Value("SELECT id FROM t10 ORDER BY id")}).logical());
    EXPECT_EQ(state(st), "1");
    EXPECT_EQ(render(rt.call("MMRECCOUNT", {st})), "N\t1");
    ASSERT_TRUE(rt.call("MMFETCH", {st}).logical());
    EXPECT_EQ(render(rt.call("MMREADCOL", {st, Value(1)})), "C\t1");
    ASSERT_TRUE(rt.call("MMFETCH", {st}).logical());
    EXPECT_EQ(render(rt.call("MMCLREADCOL", {st, Value(1)})), "N\t2");
    // Without columns both counts are 0 and both flags set.
    const Value st2 = rt.call("MMINITST", {h});
    rt.call("MMRESETST", {st});
    ASSERT_TRUE(rt.call("MMUSERESULT", {st2, Value("DELETE FROM t10 WHERE id = 10")}).logical());
    EXPECT_EQ(state(st2), "0 bof eof");
    // A streamed result left open goes when its connection closes.
    ASSERT_TRUE(rt.call("MMUSERESULT", {st, Value("SELECT id FROM t10")}).logical());
    ASSERT_TRUE(rt.call("MMFETCH", {st}).logical());
    rt.call("MMCLOSE", {h});
    EXPECT_EQ(render(rt.call("MMREADCOL", {st, Value(1)})), "U\tNIL");
    EXPECT_FALSE(rt.call("MMFETCH", {st}).logical());
    rt.call("MMFREERESULT", {st});
    rt.call("MMFREERESULT", {st2});
}

TEST_F(MysqlLayer, StoredResultsOutliveTheirConnection) {
    tenRows();
    const Value st = open("SELECT id FROM t10 ORDER BY id");
    rt.call("MMCLOSE", {h});
    rt.call("MMGOTO", {st, Value(7)});
    EXPECT_EQ(readId(st), "7");
    rt.call("MMFREERESULT", {st});
}

TEST_F(MysqlLayer, ConnectionSettingsReadBackWithoutThePassword) {
    EXPECT_EQ(render(rt.call("MMDB", {h})), "C\t" + db.name());
    EXPECT_EQ(render(rt.call("MMUSER", {h})), "C\t" + db.env().user);
    EXPECT_EQ(render(rt.call("MMUNIXSOCKET", {h})), "C\t" + db.env().socket);
    EXPECT_EQ(render(rt.call("MMPASSWD", {h})), "C\t");
    EXPECT_EQ(render(rt.call("MMCLIENTFLAG", {h})), "N\t0");
    exec("CREATE DATABASE IF NOT EXISTS `" + db.name() + "_b`");
    exec("USE `" + db.name() + "_b`");
    EXPECT_EQ(render(rt.call("MMDB", {h})), "C\t" + db.name() + "_b");
    EXPECT_TRUE(rt.call("MMSELECTDB", {h, Value(db.name())}).logical());
    EXPECT_EQ(render(rt.call("MMDB", {h})), "C\t" + db.name());
    EXPECT_FALSE(rt.call("MMSELECTDB", {h, Value("")}).logical());
    EXPECT_FALSE(rt.call("MMSELECTDB", {h, Value(db.name() + "_missing")}).logical());
    EXPECT_EQ(render(rt.call("MMERRNO", {h})), "N\t1049");
    exec("DROP DATABASE `" + db.name() + "_b`");
}

TEST_F(MysqlLayer, CatalogStatements) {
    const std::string other = db.name() + "_c";
    EXPECT_TRUE(rt.call("MMCREATEDB", {h, Value(other)}).logical());
    const Value dbs = rt.call("MMLISTDBS", {h});
    bool found = false;
    for (const Value& v : dbs.array().items()) found = found || v.text() == other;
    EXPECT_TRUE(found);
    exec("CREATE TABLE `" + other + "`.uno (x INT)");
    exec("CREATE TABLE dos (x INT)");
    EXPECT_EQ(render(rt.call("MMLISTTABLES", {h, Value(other)})), "A\t{C\tuno}");
    EXPECT_EQ(render(rt.call("MMLISTTABLES", {h})), "A\t{C\tdos}");
    EXPECT_FALSE(rt.call("MMCREATEDB", {h, Value(other)}).logical());
    EXPECT_EQ(render(rt.call("MMERRNO", {h})), "N\t1007");
    EXPECT_TRUE(rt.call("MMDROPDB", {h, Value(other)}).logical());
    EXPECT_EQ(render(rt.call("MMLISTTABLES", {h, Value(other)})), "U\tNIL");  // the statement fails
    EXPECT_EQ(render(rt.call("MMERRNO", {h})), "N\t1049");
}

// While kept, the table list is asked once; the program's own CREATE,
// DROP, ALTER or RENAME forgets it, and so does switching keeping off.
TEST_F(MysqlLayer, TableListsKeptUntilTheProgramChangesThem) {
    auto names = [&] {
        const Value list = rt.call("MMLISTTABLES", {h});
        if (!list.isArray()) return render(list) + " " + std::string(rt.call("MMERROR", {h}).text());
        std::string out;
        for (const Value& v : list.array().items()) out += std::string(v.text()) + " ";
        return out;
    };
    auto other = db.connect();
    auto byOther = [&](const std::string& sql) { ASSERT_EQ(mysql_query(other.get(), sql.c_str()), 0) << sql; };
    exec("CREATE TABLE uno (x INT)");
    mysqlHandles(rt.vm).keepTableLists(true);
    EXPECT_EQ(names(), "uno ");
    byOther("CREATE TABLE dos (x INT)");
    EXPECT_EQ(names(), "uno ") << "kept: not asked again";

    struct Case {
        const char* statement;  // sent by the program
        const char* afterwards;
    };
    const Case cases[] = {
        {"CREATE TABLE tres (x INT)", "dos tres uno "},
        {"alter table tres ADD y INT", "dos tres uno "},
        {"RENAME TABLE tres TO cuatro", "cuatro dos uno "},
        {"  drop TABLE cuatro", "dos uno "},
    };
    for (const Case& c : cases) {
        exec(c.statement);
        EXPECT_EQ(names(), c.afterwards) << c.statement;
        byOther("CREATE TABLE otra (x INT)");
        EXPECT_EQ(names(), c.afterwards) << c.statement << ": kept again";
        byOther("DROP TABLE otra");
    }
    byOther("CREATE TABLE otra (x INT)");
    exec("SET @n = 1");
    EXPECT_EQ(names(), "dos uno ") << "a plain statement keeps the list";
    byOther("DROP TABLE otra");
    mysqlHandles(rt.vm).keepTableLists(false);
    byOther("CREATE TABLE cinco (x INT)");
    EXPECT_EQ(names(), "cinco dos uno ");
}

TEST_F(MysqlLayer, ColumnsToFilesAndFilesToEscapedText) {
    exec("CREATE TABLE f (b BLOB)");
    exec("INSERT INTO f VALUES ('a\\0b''c'), (NULL)");
    const test_support::TempFolder dir("zxdb_files");
    const std::string file = (dir / "col.bin").string();
    const Value st = open("SELECT b FROM f ORDER BY b IS NULL");
    ASSERT_TRUE(rt.call("MMFETCH", {st}).logical());
    EXPECT_TRUE(rt.call("MMCOLTOFILE", {st, Value(1), Value(file)}).logical());
    EXPECT_EQ(platform::readFile(file), std::string_view("a\0b'c", 5));
    EXPECT_EQ(rt.call("MMLOADFROMFILE", {st, Value(file)}).text(), std::string_view("a\\0b\\'c", 7));
    EXPECT_EQ(render(rt.call("MMLOADFROMFILE", {st, Value((dir / "missing").string())})), "U\tNIL");
    EXPECT_EQ(render(rt.call("MMLOADFROMFILE", {st})), "U\tNIL");
    ASSERT_TRUE(rt.call("MMFETCH", {st}).logical());
    EXPECT_FALSE(rt.call("MMCOLTOFILE", {st, Value(1), Value((dir / "null.bin").string())}).logical());
    EXPECT_FALSE(std::filesystem::exists(dir / "null.bin"));
    EXPECT_FALSE(rt.call("MMCOLTOFILE", {st, Value(1), Value((dir / "no" / "such" / "x").string())}).logical());
}

}  // namespace
}  // namespace zx::db
