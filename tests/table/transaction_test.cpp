// Transactions on both kinds of connection: a scope begun and committed or
// rolled back, a scope joining the transaction a script opened, a failure
// inside marking it, and a client killed in the middle of a transaction.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "db/odbc_test_support.h"
#include "table_test_support.h"
#include "support/mariadb_env.h"

#include "db/connection_protocol.h"
#include "db/mysql_connection.h"
#include "db/todbc_class.h"
#include "db/todbc_internal.h"
#include "table/transaction_functions.h"
#include "table/transaction_scope.h"

namespace zx::table {
namespace {

using xbase::Value;

// One database and its ODBC data source for the whole program.
struct Server {
    zx::test::TestDatabase db{"zxtrans"};
    db::testing::WorkFolder ini{false};
    Server() {
        const auto& env = db.env();
        db::testing::writeDataSources(ini.path(), env.host, env.port,
                                      {{"zx_trans", db.name()}, {db.name(), db.name()}});
    }
};

Server& server() {
    static Server s;
    return s;
}

std::unique_ptr<db::MysqlConnection> connectNative() {
    const auto& env = server().db.env();
    auto c = db::MysqlConnection::create();
    db::ConnectParams p;
    p.host = "localhost";
    p.socket = env.socket;
    p.user = env.user;
    p.password = env.password;
    p.database = server().db.name();
    if (!c->connect(p)) throw std::runtime_error(c->errorText());
    return c;
}

class Transactions : public ::testing::TestWithParam<bool> {
protected:
    // The connection under test: native, or a TOdbc on the data source.
    struct Side {
        std::unique_ptr<db::MysqlConnection> native;
        db::testing::DbRuntime rt;
        Value odbc;
        TransactionTarget target;

        bool run(std::string_view sql) {
            if (native) return native->run(sql);
            return db::protocolOf(odbc)->execute(rt.vm, odbc, sql, "Execute", Value());
        }
    };

    void SetUp() override {
        admin = server().db.connect();
        sql("DROP TABLE IF EXISTS W");
        sql("CREATE TABLE W (A INT PRIMARY KEY) ENGINE=InnoDB");
    }

    std::unique_ptr<Side> side() {
        auto s = std::make_unique<Side>();
        if (!GetParam()) {
            s->native = connectNative();
            s->target.mysql = s->native.get();
        } else {
            db::testing::makeSettings(s->rt);
            const auto& env = server().db.env();
            s->odbc = db::newOdbcConnection(s->rt.vm, "zx_trans", env.user, env.password);
            EXPECT_TRUE(s->rt.send(s->odbc, "lSuccess").logical());
            s->target = transactionTargetOf(s->rt.vm, s->odbc);
            EXPECT_TRUE(s->target.odbc != nullptr);
        }
        return s;
    }

    void sql(std::string_view text) { zx::test::execSql(admin.get(), text); }
    std::string rows() { return zx::test::queryValue(admin.get(), "SELECT IFNULL(GROUP_CONCAT(A ORDER BY A), '') FROM W"); }

    zx::test::MysqlHandle admin;
};

INSTANTIATE_TEST_SUITE_P(Kinds, Transactions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Odbc" : "Native"; });

TEST_P(Transactions, ScopeCommitsOrRollsBack) {
    auto s = side();
    {
        TransactionScope t(s->target);
        ASSERT_TRUE(t.active()) << t.error();
        EXPECT_FALSE(t.joined());
        ASSERT_TRUE(s->run("INSERT INTO W VALUES (1)"));
        EXPECT_EQ(rows(), "");  // not visible to others before the commit
        EXPECT_TRUE(t.commit());
    }
    {
        TransactionScope t(s->target);
        ASSERT_TRUE(s->run("INSERT INTO W VALUES (2)"));
    }  // ended without commit
    {
        TransactionScope t(s->target);
        ASSERT_TRUE(s->run("INSERT INTO W VALUES (3)"));
        t.fail("duplicado");
        EXPECT_EQ(t.error(), "duplicado");
        EXPECT_FALSE(t.commit());
    }
    EXPECT_EQ(rows(), "1");
    // Autocommit is back after each: a plain statement stays.
    ASSERT_TRUE(s->run("INSERT INTO W VALUES (4)"));
    EXPECT_EQ(rows(), "1,4");
}

TEST_P(Transactions, ScopeJoinsTheScriptsTransaction) {
    auto s = side();
    std::string error;
    ASSERT_TRUE(beginScriptTransaction(s->target, error)) << error;
    EXPECT_TRUE(scriptTransactionOpen(s->target));
    EXPECT_TRUE(beginScriptTransaction(s->target, error));  // a second begin keeps the first
    {
        TransactionScope t(s->target);
        EXPECT_TRUE(t.joined());
        ASSERT_TRUE(s->run("INSERT INTO W VALUES (1)"));
        EXPECT_TRUE(t.commit());  // sends nothing
    }
    ASSERT_TRUE(s->run("INSERT INTO W VALUES (2)"));
    EXPECT_EQ(rows(), "");
    EXPECT_TRUE(rollbackScriptTransaction(s->target, error)) << error;
    EXPECT_FALSE(scriptTransactionOpen(s->target));
    EXPECT_EQ(rows(), "");
    EXPECT_FALSE(rollbackScriptTransaction(s->target, error));
    EXPECT_EQ(error, platform::utf8ToCp1252("No hay una transacción abierta"));

    ASSERT_TRUE(beginScriptTransaction(s->target, error));
    {
        TransactionScope t(s->target);
        ASSERT_TRUE(s->run("INSERT INTO W VALUES (5)"));
        EXPECT_TRUE(t.commit());
    }
    EXPECT_TRUE(commitScriptTransaction(s->target, error)) << error;
    EXPECT_EQ(rows(), "5");
}

TEST_P(Transactions, AFailureInsideMarksTheScriptsTransaction) {
    auto s = side();
    std::string error;
    ASSERT_TRUE(beginScriptTransaction(s->target, error));
    ASSERT_TRUE(s->run("INSERT INTO W VALUES (1)"));
    {
        TransactionScope t(s->target);
        ASSERT_TRUE(t.joined());
        EXPECT_FALSE(s->run("INSERT INTO W VALUES (1)"));
        t.fail("Duplicate entry '1' for key 'PRIMARY'");
    }
    {
        // A later scope inside the same transaction is refused.
        TransactionScope t(s->target);
        EXPECT_FALSE(t.active());
        EXPECT_EQ(t.error(), "Duplicate entry '1' for key 'PRIMARY'");
    }
    EXPECT_FALSE(commitScriptTransaction(s->target, error));
    EXPECT_EQ(error, "Duplicate entry '1' for key 'PRIMARY'");
    EXPECT_FALSE(scriptTransactionOpen(s->target));
    EXPECT_EQ(rows(), "");  // everything rolled back
}

// A transaction begun by a statement the scope does not know of is joined,
// not committed by a second START TRANSACTION.
TEST(TransactionsNative, ScopeJoinsATransactionTheServerReports) {
    auto c = connectNative();
    auto admin = server().db.connect();
    zx::test::execSql(admin.get(), "DROP TABLE IF EXISTS V");
    zx::test::execSql(admin.get(), "CREATE TABLE V (A INT) ENGINE=InnoDB");
    ASSERT_TRUE(c->run("START TRANSACTION"));
    ASSERT_TRUE(c->run("INSERT INTO V VALUES (1)"));
    {
        TransactionScope t(*c);
        EXPECT_TRUE(t.joined());
        EXPECT_TRUE(t.commit());
    }
    ASSERT_TRUE(c->run("ROLLBACK"));
    EXPECT_EQ(zx::test::queryValue(admin.get(), "SELECT COUNT(*) FROM V"), "0");
}

// A client killed between two statements of its transaction leaves none of
// them: the server rolls the transaction back with the session.
TEST_P(Transactions, AClientKilledInTheMiddleLeavesNothing) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto s = side();
        std::string error;
        const bool ok = beginScriptTransaction(s->target, error) && s->run("INSERT INTO W VALUES (1)");
        TransactionScope t(s->target);
        const bool ok2 = t.joined() && s->run("INSERT INTO W VALUES (2)");
        const char byte = ok && ok2 ? '1' : '0';
        [[maybe_unused]] auto n = ::write(ready[1], &byte, 1);
        ::pause();  // killed here, before the commit
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(byte, '1');
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    // Uncommitted rows never show to others; the same keys go in again once
    // the server has rolled the dead session's transaction back (the insert
    // waits on its locks until then).
    EXPECT_EQ(rows(), "");
    sql("INSERT INTO W VALUES (1), (2)");
    EXPECT_EQ(rows(), "1,2");
}

// The script's functions on a program's connection: native (lNativo) or
// through ODBC.
class ScriptTransactions : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        admin = server().db.connect();
        sql("DROP TABLE IF EXISTS W");
        sql("DROP TABLE IF EXISTS V");
        sql("CREATE TABLE W (A INT PRIMARY KEY) ENGINE=InnoDB");
        sql("CREATE TABLE V (B INT) ENGINE=InnoDB");
        sql("INSERT INTO V VALUES (7)");
        rt = std::make_unique<testing::TableRuntime>(server().db);
        rt->set("lNativo", Value(GetParam()));
        rt->addTable("W", server().db.name());
        rt->addTable("V", server().db.name());
        connection = rt->call("OPENODBC", {Value(server().db.name())});
        ASSERT_TRUE(connection.isObject());
        ASSERT_EQ(db::isOdbcConnection(connection), !GetParam());
    }
    void TearDown() override { rt.reset(); }

    Value call(std::string_view name, std::initializer_list<Value> args = {}) { return rt->call(name, args); }
    bool exec(std::string_view statement) {
        return db::protocolOf(connection)->execute(rt->vm, connection, statement, "Execute", Value(false));
    }
    void sql(std::string_view text) { zx::test::execSql(admin.get(), text); }
    std::string rows() { return zx::test::queryValue(admin.get(), "SELECT IFNULL(GROUP_CONCAT(A ORDER BY A), '') FROM W"); }

    zx::test::MysqlHandle admin;
    std::unique_ptr<testing::TableRuntime> rt;
    Value connection;
};

INSTANTIATE_TEST_SUITE_P(Paths, ScriptTransactions, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Native" : "Odbc"; });

TEST_P(ScriptTransactions, BeginInsertRollbackLeavesNoRow) {
    EXPECT_EQ(rt->show(call("ZXSQLBEGIN")), "L:.T.");
    EXPECT_EQ(rt->show(rt->get("nSqlBegin")), "L:.T.");
    ASSERT_TRUE(exec("INSERT INTO W VALUES (1)"));
    ASSERT_TRUE(exec("INSERT INTO W VALUES (2)"));
    EXPECT_EQ(rows(), "");
    EXPECT_EQ(rt->show(call("ZXSQLROLLBACK")), "L:.T.");
    EXPECT_EQ(rt->show(rt->get("nSqlBegin")), "L:.F.");
    EXPECT_EQ(rows(), "");

    EXPECT_EQ(rt->show(call("ZXSQLBEGIN")), "L:.T.");
    ASSERT_TRUE(exec("INSERT INTO W VALUES (3)"));
    EXPECT_EQ(rt->show(call("ZXSQLCOMMIT")), "L:.T.");
    EXPECT_EQ(rows(), "3");
    // Nothing open: nothing to commit.
    EXPECT_EQ(rt->show(call("ZXSQLCOMMIT")), "L:.F.");
}

TEST_P(ScriptTransactions, TableLocksHoldRowsAndHideNothing) {
    EXPECT_EQ(rt->show(call("ZXSQLBEGIN", {Value(), Value(), Value("W WRITE")})), "L:.T.");
    EXPECT_EQ(rt->show(rt->get("lLockTable")), "L:.T.");
    ASSERT_TRUE(exec("INSERT INTO W VALUES (1)"));
    // Another table stays readable inside the transaction.
    EXPECT_EQ(rt->show(call("SQLGETVALUE", {Value("SELECT B FROM V")})), "N:7");
    // Another session waits for the locked table.
    sql("SET SESSION innodb_lock_wait_timeout = 1");
    EXPECT_NE(mysql_query(admin.get(), "INSERT INTO W VALUES (9)"), 0);
    EXPECT_EQ(mysql_errno(admin.get()), 1205u);
    EXPECT_EQ(rt->show(call("ZXSQLCOMMIT")), "L:.T.");
    EXPECT_EQ(rt->show(rt->get("lLockTable")), "L:.F.");
    sql("INSERT INTO W VALUES (9)");
    EXPECT_EQ(rows(), "1,9");
    // A list naming something that is no table name sends nothing.
    EXPECT_EQ(rt->show(call("ZXSQLBEGIN", {Value(), Value(), Value("W; DROP TABLE V")})), "L:.F.");
    EXPECT_EQ(rt->show(rt->get("nSqlBegin")), "L:.F.");
    EXPECT_EQ(zx::test::queryValue(admin.get(), "SELECT COUNT(*) FROM V"), "1");
}

// Two programs locking the same table: the second waits for the first
// and gets its lock once the first commits. On a key of two fields the
// last key holds another session's new rows at the end of the table back.
TEST_P(ScriptTransactions, ASecondLockOfTheTableWaitsForTheFirst) {
    sql("DROP TABLE IF EXISTS K2");
    sql("CREATE TABLE K2 (S CHAR(2), N INT, PRIMARY KEY (S, N)) ENGINE=InnoDB");
    sql("INSERT INTO K2 VALUES ('A', 1), ('B', 5)");
    rt->addTable("K2", server().db.name());
    testing::TableRuntime other(server().db);
    other.set("lNativo", Value(GetParam()));
    other.addTable("K2", server().db.name());
    const Value otherConnection = other.call("OPENODBC", {Value(server().db.name())});
    ASSERT_TRUE(otherConnection.isObject());
    ASSERT_TRUE(db::protocolOf(otherConnection)
                    ->execute(other.vm, otherConnection, "SET SESSION innodb_lock_wait_timeout = 1", "Execute",
                              Value(false)));

    EXPECT_EQ(rt->show(call("ZXSQLBEGIN", {Value(), Value(), Value("K2 WRITE")})), "L:.T.");
    EXPECT_EQ(other.show(other.call("ZXSQLBEGIN", {Value(), Value(), Value("K2 WRITE")})), "L:.F.");
    EXPECT_NE(std::string(other.get("cError").text()).find("K2"), std::string::npos)
        << other.show(other.get("cError"));
    EXPECT_EQ(other.show(other.get("nSqlBegin")), "L:.F.");
    sql("SET SESSION innodb_lock_wait_timeout = 1");
    EXPECT_NE(mysql_query(admin.get(), "INSERT INTO K2 VALUES ('C', 1)"), 0);
    EXPECT_EQ(mysql_errno(admin.get()), 1205u);
    // This session writes where it likes.
    ASSERT_TRUE(exec("INSERT INTO K2 VALUES ('Z', 9)"));
    EXPECT_EQ(rt->show(call("ZXSQLCOMMIT")), "L:.T.");

    EXPECT_EQ(other.show(other.call("ZXSQLBEGIN", {Value(), Value(), Value("K2 WRITE")})), "L:.T.");
    EXPECT_EQ(other.show(other.call("ZXSQLROLLBACK")), "L:.T.");
    sql("INSERT INTO K2 VALUES ('C', 1)");
    EXPECT_EQ(zx::test::queryValue(admin.get(), "SELECT GROUP_CONCAT(CONCAT(S, N) ORDER BY S, N) FROM K2"),
              "A1,B5,C1,Z9");
}

TEST_P(ScriptTransactions, SqlEjecutarGatesTheTransactionStatements) {
    EXPECT_EQ(rt->show(call("SQLEJECUTAR", {Value("COMMIT")})), "L:.T.");  // none open: nothing sent
    EXPECT_EQ(rt->show(call("SQLEJECUTAR", {Value("BEGIN")})), "L:.T.");
    EXPECT_EQ(rt->show(call("SQLEJECUTAR", {Value("BEGIN")})), "L:.T.");  // the first stays open
    ASSERT_TRUE(exec("INSERT INTO W VALUES (1)"));
    EXPECT_EQ(rt->show(call("SQLEJECUTAR", {Value("LOCK TABLES W WRITE")})), "L:.T.");
    EXPECT_EQ(rt->show(call("SQLEJECUTAR", {Value("UNLOCK TABLES")})), "L:.T.");
    EXPECT_EQ(rt->show(call("SQLEJECUTAR", {Value("ROLLBACK")})), "L:.T.");
    EXPECT_EQ(rows(), "");
    // Other statements: sent on ODBC, not in native mode.
    EXPECT_EQ(rt->show(call("SQLEJECUTAR", {Value("INSERT INTO W VALUES (5)")})), "L:.T.");
    EXPECT_EQ(rows(), GetParam() ? "" : "5");
}

}  // namespace
}  // namespace zx::table
