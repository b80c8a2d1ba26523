// Loading rows over the client library: the fields' descriptions, the
// converted values, a column the cursor cannot hold, and a lost session
// made again once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "db/mysql_connection.h"
#include "support/mariadb_env.h"
#include "support/value_show.h"
#include "table/mysql_loader.h"
#include "table/transaction_scope.h"

namespace zx::table {
namespace {

using test_support::show;

class Loader : public ::testing::Test {
protected:
    zx::test::TestDatabase db{"zxload"};

    // EXPECT is used because the ASSERT macros need a function that returns void. A failed connect
    // is recorded with its error text, yet the connection object still goes back to the caller.
    std::unique_ptr<db::MysqlConnection> connect() {
        auto c = db::MysqlConnection::create();
        db::ConnectParams p;
        p.host = "localhost";
        p.socket = db.env().socket;
        p.user = db.env().user;
        p.password = db.env().password;
        p.database = db.name();
        EXPECT_TRUE(c->connect(p)) << c->errorText();
        return c;
    }
    void exec(std::string_view sql) {
        auto raw = db.connect();
        zx::test::execSql(raw.get(), sql);
    }
    // Flattens the fields to one text, so that a single comparison checks names, types, widths and
    // order. N INT(11) becomes "N N 10,0; "; the separator also follows the last field, so
    // expected texts must end with it.
    static std::string describe(const ResultBuffer& b) {
        std::string out;
        for (const FieldInfo& f : b.fields())
            out += f.name + " " + f.type + " " + std::to_string(f.length) + "," + std::to_string(f.decimals) + "; ";
        return out;
    }
};

TEST_F(Loader, LengthsTypesAndValues) {
    exec("CREATE TABLE T (N INT(11), D DECIMAL(12,2), L TINYINT(1), B TINYINT(1), S SMALLINT(6), C CHAR(5), "
         "V VARCHAR(10), F DATE, M TEXT)");
    // The second row is NULL except for B, so it checks the blank value of the other types and,
    // through B, the rule for logicals.
    exec("INSERT INTO T VALUES (-7, 1234.5, 1, 0, 3, 'ab', 'largo', '2024-02-29', 'memo'), "
         "(NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL)");
    auto c = connect();
    struct Case {
        const char* what;
        bool logicalB;  // whether the rule makes B logical
        const char* fields;
    };
    const Case cases[] = {
        {"every TINYINT(1) logical", true, "N N 10,0; D N 12,2; L L 1,0; B L 1,0; S N 5,0; C C 5,0; V C 10,0; F D 8,0; M M 10,0; "},
        {"only L listed", false, "N N 10,0; D N 12,2; L L 1,0; B N 1,0; S N 5,0; C C 5,0; V C 10,0; F D 8,0; M M 10,0; "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MysqlLoad how;
        how.table = "T";
        // In the second case B answers false and loads as a number, although its column type is
        // the same TINYINT(1) as L.
        how.isLogical = [&](std::string_view, std::string_view f) { return k.logicalB || f == "L"; };
        ResultBuffer rows;
        const LoadError e = loadMysql(*c, "SELECT * FROM T", how, rows);
        ASSERT_FALSE(e) << e.text;
        EXPECT_EQ(describe(rows), k.fields);
        ASSERT_EQ(rows.rowCount(), 2u);
        EXPECT_EQ(show(rows.cell(0, 0)), "N:-7");
        EXPECT_EQ(show(rows.cell(0, 1)), "N:1234.50");
        EXPECT_EQ(show(rows.cell(0, 2)), "L:.T.");
        EXPECT_EQ(show(rows.cell(0, 5)), "C:ab   ");
        EXPECT_EQ(show(rows.cell(0, 7)), "D:20240229");
        // Memo text keeps its own length, while the CHAR(5) above is filled to its width.
        EXPECT_EQ(show(rows.cell(0, 8)), "C:memo");
        EXPECT_EQ(show(rows.cell(1, 0)), "N:0");
        EXPECT_EQ(show(rows.cell(1, 2)), "L:.F.");
        EXPECT_EQ(show(rows.cell(1, 5)), "C:     ");
        EXPECT_EQ(show(rows.cell(1, 7)), "D:        ");
        EXPECT_EQ(show(rows.cell(1, 3)), k.logicalB ? "L:.T." : "N:1");
    }
}

TEST_F(Loader, TextLongerThanItsColumnIsCut) {
    auto c = connect();
    ResultBuffer rows;
    ASSERT_FALSE(loadMysql(*c, "SELECT CAST('abcdefgh' AS CHAR(3)) AS X, 'libre' AS Y", {}, rows));
    EXPECT_EQ(show(rows.cell(0, 0)), "C:abc");
    EXPECT_EQ(show(rows.cell(0, 1)), "C:libre");
}

TEST_F(Loader, ZeroLengthColumnFailsTheQueryAlone) {
    auto c = connect();
    ResultBuffer rows;
    const LoadError e = loadMysql(*c, "SELECT 1 AS A, '' AS VACIA", {}, rows);
    ASSERT_TRUE(e);
    EXPECT_NE(e.text.find("VACIA"), std::string::npos) << e.text;
    EXPECT_EQ(rows.rowCount(), 0u);
    // The connection goes on.
    ASSERT_FALSE(loadMysql(*c, "SELECT 2 AS B", {}, rows));
    // A result left pending on the session would have made this second query fail as out of sync.
    EXPECT_EQ(show(rows.cell(0, 0)), "N:2");
}

TEST_F(Loader, ServerErrorsComeBackWithTheirNumber) {
    auto c = connect();
    ResultBuffer rows;
    const LoadError e = loadMysql(*c, "SELECT * FROM NOHAY", {}, rows);
    // 1146 is the server's number for a table that does not exist.
    EXPECT_EQ(e.code, 1146u);
    EXPECT_EQ(rows.fieldCount(), 0u);
}

TEST_F(Loader, LostSessionIsMadeAgainAndTheQueryRetried) {
    exec("CREATE TABLE T (A INT)");
    exec("INSERT INTO T VALUES (1),(2)");
    struct Case {
        const char* what;
        bool duringQuery;
        unsigned code;
    };
    // 2006 comes when the client sends on a session already closed, 2013 when the session drops
    // while the answer is awaited. Both must lead to the reconnect callback.
    const Case cases[] = {{"killed while idle", false, 2006}, {"killed while the query runs", true, 2013}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = connect();
        // Owns the new connection: the callback hands out a bare pointer, which loadMysql still
        // needs after the callback returns.
        std::unique_ptr<db::MysqlConnection> again;
        unsigned seen = 0;
        MysqlLoad how;
        how.reconnect = [&]() -> db::MysqlConnection* {
            seen = c->errorNumber();
            again = connect();
            return again.get();
        };
        const std::string id = std::to_string(c->threadId());
        std::thread killer([&] {
            auto admin = db.connect();
            // Waits until the server lists the query as running, for up to 250 rounds of 20 ms,
            // some 5 seconds, and then kills. Killing before the query starts would give 2006 in
            // place of 2013. For the idle case the condition is false at once.
            for (int i = 0; k.duringQuery && i < 250; ++i) {
                if (zx::test::queryValue(admin.get(), "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                                          id + " AND INFO LIKE 'SELECT SLEEP%'") == "1")
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            zx::test::execSql(admin.get(), "KILL " + id);
        });
        // The idle case needs the KILL sent before its query starts. The other case joins after
        // the query but before the checks, since destroying a joinable thread ends the program.
        if (!k.duringQuery) killer.join();
        ResultBuffer rows;
        // The sleep is tied to the old connection's id: that session waits 20 seconds, well past
        // the polling, while the retry runs under another id and gets SLEEP(0).
        const LoadError e = loadMysql(*c, k.duringQuery ? "SELECT SLEEP(IF(CONNECTION_ID()=" + id + ",20,0)) AS S, A FROM T"
                                                        : std::string("SELECT A FROM T"),
                                      how, rows);
        if (k.duringQuery) killer.join();
        EXPECT_FALSE(e) << e.text;
        EXPECT_EQ(seen, k.code);
        EXPECT_EQ(rows.rowCount(), 2u);
    }
}

TEST_F(Loader, TransactionScopeCommitsOrRollsBack) {
    // InnoDB is named because a rollback undoes nothing in an engine without transactions.
    exec("CREATE TABLE W (A INT) ENGINE=InnoDB");
    auto c = connect();
    {
        TransactionScope t(*c);
        ASSERT_TRUE(t.active());
        ASSERT_TRUE(c->run("INSERT INTO W VALUES (1)"));
        EXPECT_TRUE(t.commit());
    }
    {
        TransactionScope t(*c);
        ASSERT_TRUE(c->run("INSERT INTO W VALUES (2)"));
    }  // ended without commit: rolled back
    // A second session sees committed rows alone, so "1" shows that the first commit reached the
    // server and that row 2 was not kept.
    auto raw = db.connect();
    EXPECT_EQ(zx::test::queryValue(raw.get(), "SELECT GROUP_CONCAT(A) FROM W"), "1");
}

}  // namespace
}  // namespace zx::table
