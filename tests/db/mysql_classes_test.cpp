// TMSConnect, TMSError and TMSCommand against the test server: connect,
// refused connections, lost sessions and reconnects, databases, statements.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "mysql_test_support.h"

namespace zx::db {
namespace {

using testing::DbRuntime;
using testing::MysqlFixture;
using testing::render;
using xbase::Value;

// A loopback port where nothing listens.
unsigned closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class MysqlClasses : public MysqlFixture {
protected:
    // A connection object over TCP (socket when asked) to the test database.
    Value connect(bool socket = false, const Value& database = Value()) {
        const auto& env = db.env();
        const Value con = rt.make("TMSCONNECT");
        const bool ok = rt.send(con, "Connect",
                                {Value(socket ? "localhost" : env.host.c_str()), Value(env.user),
                                 Value(env.password), database.isNil() ? Value(db.name()) : database,
                                 Value(socket ? 0 : static_cast<int>(env.port)),
                                 socket ? Value(env.socket) : Value(), Value()})
                            .logical();
        EXPECT_TRUE(ok) << ::testing::PrintToString(rt.boxTexts());
        return con;
    }
    // The first value of a query on a connection object.
    std::string query(const Value& con, std::string_view sql) {
        const Value hc = rt.send(con, "hConnect");
        const Value st = rt.call("MMINITST", {hc});
        std::string out = "-";
        if (rt.call("MMOPEN", {st, Value(sql)}).logical() && rt.call("MMFETCH", {st}).logical())
            out = std::string(rt.call("MMREADCOL", {st, Value(1)}).text());
        rt.call("MMFREERESULT", {st});
        return out;
    }
    // A stand-in for the database class, recording how it was made.
    void defineDatabaseStandIn() {
        rt.vm.registry()
            .defineClass("TMSDATABASE")
            .data("oConnect", Value())
            .data("cName", Value(""))
            .data("lSelect", Value())
            .data("lClosed", Value(false))
            .method("New", +[](xbase::Args& a) {
                a.object().slot(0) = a[1];
                a.object().slot(1) = a[2];
                a.object().slot(2) = a[3];
                a.ret(a.self());
            })
            .method("Close", +[](xbase::Args& a) {
                a.object().slot(3) = Value(true);
                a.object().slot(0) = Value();
            });
    }
};

TEST_F(MysqlClasses, ClosedPortGivesError2003InTheBoxAndNoHandle) {
    const unsigned port = closedPort();
    const Value con = rt.make("TMSCONNECT");
    EXPECT_TRUE(rt.send(con, "lInit").logical());
    const bool ok = rt.send(con, "Connect", {Value("127.0.0.1"), Value(db.env().user), Value("clave-secreta"),
                                             Value(), Value(static_cast<int>(port))})
                        .logical();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(rt.send(con, "lConnected").logical());
    EXPECT_FALSE(rt.send(con, "lInit").logical());
    EXPECT_EQ(render(rt.send(con, "hConnect")), "N\t0");
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_EQ(rt.boxes()[0].prompt.kind, kit::PromptKind::Stop);
    EXPECT_EQ(rt.boxes()[0].prompt.title, "MySQL Class - ERROR: 2003");
    EXPECT_NE(rt.boxes()[0].prompt.text.find("127.0.0.1"), std::string::npos) << rt.boxes()[0].prompt.text;
    EXPECT_EQ(rt.boxes()[0].prompt.text.find("clave-secreta"), std::string::npos);
    const Value err = rt.send(con, "oError");
    EXPECT_EQ(render(rt.send(err, "GetErrNo")), "N\t2003");
    EXPECT_TRUE(rt.send(err, "IsError").logical());
    EXPECT_NE(rt.send(err, "GetError").text().find("Can't connect"), std::string::npos);
}

TEST_F(MysqlClasses, RefusedConnectionIsSilentWithoutAutomaticErrors) {
    const Value con = rt.make("TMSCONNECT");
    EXPECT_EQ(render(rt.send(con, "SetAutoError", {Value(false)})), "L\t.T.");
    rt.send(con, "Connect", {Value("127.0.0.1"), Value("x"), Value("y"), Value(), Value(static_cast<int>(closedPort()))});
    EXPECT_TRUE(rt.boxes().empty());
    EXPECT_EQ(render(rt.send(rt.send(con, "oError"), "GetErrNo")), "N\t2003");
}

TEST_F(MysqlClasses, ConnectReadsBackSettingsButNeverThePassword) {
    const Value con = connect();
    EXPECT_TRUE(rt.send(con, "lConnected").logical());
    EXPECT_EQ(render(rt.send(con, "cDbName")), "C\t" + db.name());
    EXPECT_EQ(render(rt.send(con, "cHost")), "C\t" + db.env().host);
    EXPECT_EQ(render(rt.send(con, "nPort")), "N\t" + std::to_string(db.env().port));
    EXPECT_EQ(render(rt.send(con, "cUser")), "C\t" + db.env().user);
    EXPECT_EQ(render(rt.send(con, "cPasswd")), "C\t");
    EXPECT_TRUE(rt.send(con, "ExistDb", {Value(db.name())}).logical());
    // No member of the object, the error holder or the handle gives the password back.
    const auto& obj = con.object();
    for (std::size_t i = 0; i < obj.slotCount(); ++i) {
        const Value& v = const_cast<xbase::Object&>(obj).slot(static_cast<int>(i));
        if (v.isText()) {
            EXPECT_EQ(v.text().find(db.env().password), std::string_view::npos) << obj.cls().slotName(i);
        }
    }
    EXPECT_EQ(render(rt.call("MMPASSWD", {rt.send(con, "hConnect")})), "C\t");
    rt.send(con, "Close");
}

TEST_F(MysqlClasses, ExistDbIsCaseBlindButNoPrefixTest) {
    const Value con = connect();
    std::string upper = db.name();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(rt.send(con, "ExistDb", {Value(upper)}).logical());
    EXPECT_FALSE(rt.send(con, "ExistDb", {Value(db.name().substr(0, 4))}).logical());
    EXPECT_FALSE(rt.send(con, "ExistDb", {Value(1)}).logical());
    rt.send(con, "Close");
}

TEST_F(MysqlClasses, SelectDbMakesTheDatabaseObjectOrShowsTheError) {
    defineDatabaseStandIn();
    const Value con = connect();
    const Value first = rt.send(con, "oDataBase");
    ASSERT_TRUE(first.isObject());
    EXPECT_EQ(render(rt.send(first, "cName")), "C\t" + db.name());
    EXPECT_EQ(rt.send(first, "oConnect").identity(), con.identity());
    EXPECT_FALSE(rt.send(first, "lSelect").logical());

    EXPECT_FALSE(rt.send(con, "SelectDb", {Value(db.name() + "_nada")}).logical());
    EXPECT_EQ(rt.send(con, "oDataBase").identity(), first.identity());
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_EQ(rt.boxes()[0].prompt.title, "MySQL Class - ERROR: 1049");
    EXPECT_FALSE(rt.send(con, "SelectDb", {Value(7)}).logical());

    // A database object is selected by its name and becomes the current one.
    exec("CREATE DATABASE `" + db.name() + "_x`");
    const Value other = rt.send(rt.call("TMSDATABASE"), "New", {con, Value(db.name() + "_x"), Value(false)});
    EXPECT_TRUE(rt.send(con, "SelectDb", {other}).logical());
    EXPECT_EQ(rt.send(con, "oDataBase").identity(), other.identity());
    EXPECT_EQ(render(rt.send(con, "cDbName")), "C\t" + db.name() + "_x");
    EXPECT_EQ(query(con, "SELECT DATABASE()"), db.name() + "_x");
    EXPECT_TRUE(rt.send(con, "SelectDb", {Value("  " + db.name() + " ")}).logical());
    EXPECT_EQ(render(rt.send(con, "cDbName")), "C\t" + db.name());

    // Close closes the current database object and lets go of it.
    const Value current = rt.send(con, "oDataBase");
    EXPECT_TRUE(rt.send(con, "Close").logical());
    EXPECT_TRUE(rt.send(current, "lClosed").logical());
    EXPECT_EQ(render(rt.send(con, "oDataBase")), "U\tNIL");
    EXPECT_EQ(render(rt.send(con, "aDataBases")), "A\t{}");
    exec("DROP DATABASE `" + db.name() + "_x`");
}

TEST_F(MysqlClasses, CreateAndDropDatabases) {
    const Value con = connect();
    const std::string name = db.name() + "_new";
    EXPECT_TRUE(rt.send(con, "CreateDB", {Value(name)}).logical());
    EXPECT_TRUE(rt.send(con, "ExistDb", {Value(name)}).logical());
    EXPECT_FALSE(rt.send(con, "CreateDB", {Value(name)}).logical());
    EXPECT_EQ(rt.boxTexts().size(), 1u);
    EXPECT_EQ(rt.boxes()[0].prompt.title, "MySQL Class - ERROR: 1007");
    EXPECT_TRUE(rt.send(con, "DropDB", {Value(name)}).logical());
    EXPECT_FALSE(rt.send(con, "ExistDb", {Value(name)}).logical());
    rt.clearBoxes();

    EXPECT_FALSE(rt.send(con, "CreateDB", {Value(12)}).logical());
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[Tarsel - ERROR] Nombre de Bases de Datos debe ser tipo caracter"}));
    rt.clearBoxes();
    EXPECT_FALSE(rt.send(con, "DestroyDB", {Value("x`; DROP DATABASE mysql; `")}).logical());
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_EQ(rt.boxes()[0].prompt.title, "MySQL Class - ERROR: 1102");
    rt.clearBoxes();
    rt.send(con, "SetAutoError", {Value(false)});
    EXPECT_FALSE(rt.send(con, "CreateDB", {Value()}).logical());
    EXPECT_TRUE(rt.boxes().empty());
    rt.send(con, "Close");
}

TEST_F(MysqlClasses, ShowForcedWithoutErrorSaysNoError) {
    const Value con = connect();
    const Value err = rt.send(con, "oError");
    EXPECT_EQ(render(rt.send(err, "Show", {Value(true)})), "N\t0");
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[MySQL Class - ERROR: 0] No error"}));
    EXPECT_EQ(rt.send(err, "oConn").identity(), con.identity());
    rt.send(con, "Close");
    EXPECT_EQ(render(rt.send(err, "oConn")), "U\tNIL");  // the cycle is broken
}

TEST_F(MysqlClasses, ReConnectOnALiveConnectionOnlyPings) {
    const Value con = connect();
    const Value before = rt.send(con, "hConnect");
    EXPECT_TRUE(rt.send(con, "ReConnect").logical());
    EXPECT_EQ(rt.send(con, "hConnect").int64(), before.int64());
    EXPECT_TRUE(rt.boxes().empty());
    rt.send(con, "Close");
}

TEST_F(MysqlClasses, KilledSessionGives2013AndReConnectRestoresTheSession) {
    struct Case {
        const char* what;
        bool duringQuery;
        const char* errorNumber;
    };
    const Case cases[] = {
        {"killed while a query runs", true, "N\t2013"},
        {"killed while idle", false, "N\t2006"},
    };
    exec("CREATE DATABASE `" + db.name() + "_k`");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rt.clearBoxes();
        const Value con = connect(true);
        const Value hc = rt.send(con, "hConnect");
        ASSERT_TRUE(rt.call("MMQUERY", {hc, Value("SET SESSION sql_mode = 'ANSI_QUOTES,NO_ZERO_DATE'")}).logical());
        ASSERT_TRUE(rt.call("MMQUERY", {hc, Value("SET time_zone = '+03:00'")}).logical());
        ASSERT_TRUE(rt.call("MMQUERY", {hc, Value("USE `" + db.name() + "_k`")}).logical());
        const std::string id = query(con, "SELECT CONNECTION_ID()");

        // A second connection kills the session.
        std::thread killer([&] {
            try {
                auto admin = db.connect();
                for (int i = 0; c.duringQuery && i < 250; ++i) {
                    if (zx::test::queryValue(admin.get(), "SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                                          "WHERE ID = " + id + " AND INFO LIKE 'SELECT SLEEP%'") == "1")
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                zx::test::execSql(admin.get(), "KILL " + id);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        });
        if (!c.duringQuery) killer.join();
        EXPECT_FALSE(rt.call("MMQUERY", {hc, Value(c.duringQuery ? "SELECT SLEEP(20)" : "SELECT 1")}).logical());
        if (c.duringQuery) killer.join();
        const Value err = rt.send(con, "oError");
        EXPECT_EQ(render(rt.send(err, "GetErrNo")), c.errorNumber);

        rt.send(con, "SetAutoError", {Value(false)});
        EXPECT_TRUE(rt.send(con, "ReConnect").logical());
        EXPECT_TRUE(rt.send(con, "lConnected").logical());
        EXPECT_NE(rt.send(con, "hConnect").int64(), hc.int64());
        EXPECT_NE(query(con, "SELECT CONNECTION_ID()"), id);
        EXPECT_EQ(query(con, "SELECT DATABASE()"), db.name() + "_k");
        EXPECT_EQ(render(rt.send(con, "cDbName")), "C\t" + db.name() + "_k");
        EXPECT_EQ(query(con, "SELECT @@character_set_client"), "latin1");
        EXPECT_EQ(query(con, "SELECT @@character_set_results"), "latin1");
        EXPECT_EQ(query(con, "SELECT @@sql_mode"), "ANSI_QUOTES,NO_ZERO_DATE");
        EXPECT_EQ(query(con, "SELECT @@time_zone"), "+03:00");
        // The error display setting survives the new error holder.
        EXPECT_FALSE(rt.send(rt.send(con, "oError"), "lAutoError").logical());
        EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxTexts());
        rt.send(con, "Close");
    }
    exec("DROP DATABASE `" + db.name() + "_k`");
}

TEST_F(MysqlClasses, SleepThenReConnectComesBackWithTheSession) {
    const Value con = connect();
    const Value hc = rt.send(con, "hConnect");
    ASSERT_TRUE(rt.call("MMQUERY", {hc, Value("SET SESSION sql_mode = 'PIPES_AS_CONCAT'")}).logical());
    EXPECT_EQ(rt.send(con, "Sleep").identity(), con.identity());
    EXPECT_FALSE(rt.send(con, "lInit").logical());
    EXPECT_EQ(render(rt.send(con, "hConnect")), "N\t0");
    EXPECT_EQ(render(rt.send(con, "cDbName")), "C\t" + db.name());
    EXPECT_TRUE(rt.send(con, "ReConnect").logical());
    EXPECT_EQ(query(con, "SELECT DATABASE()"), db.name());
    EXPECT_EQ(query(con, "SELECT @@sql_mode"), "PIPES_AS_CONCAT");
    // Close is final, yet ReConnect makes the connection again by itself.
    rt.send(con, "Close");
    EXPECT_TRUE(rt.send(con, "ReConnect").logical());
    EXPECT_EQ(query(con, "SELECT 'a' || 'b'"), "ab");
    rt.send(con, "Close");
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxTexts());
}

TEST_F(MysqlClasses, EscapeStrUsesTheConnection) {
    const Value con = connect();
    EXPECT_EQ(render(rt.send(con, "EscapeStr", {Value("a'b\"c")})), "C\ta\\'b\\\"c");
    rt.send(con, "Close");
}

TEST_F(MysqlClasses, CommandRunsStatementsAndShowsTheirErrors) {
    exec("CREATE TABLE c (id INT)");
    exec("INSERT INTO c VALUES (1),(2),(3)");
    const Value con = connect();
    const Value cmd = rt.make("TMSCOMMAND", {con, Value("DELETE FROM c WHERE id > 1")});
    EXPECT_TRUE(rt.send(cmd, "lInit").logical());
    EXPECT_EQ(render(rt.send(cmd, "cStatement")), "C\tDELETE FROM c WHERE id > 1");
    EXPECT_EQ(rt.send(cmd, "oConnect").identity(), con.identity());
    EXPECT_EQ(render(rt.send(cmd, "hConnect")), render(rt.send(con, "hConnect")));
    EXPECT_TRUE(rt.send(cmd, "ExecSQL").logical());
    EXPECT_EQ(render(rt.send(cmd, "AffectedRows")), "N\t2");
    EXPECT_EQ(render(rt.send(cmd, "hResult")), "N\t0");
    EXPECT_FALSE(rt.send(cmd, "ExecSQL", {Value("DELETE FROM nada")}).logical());
    EXPECT_EQ(render(rt.send(cmd, "cStatement")), "C\tDELETE FROM nada");
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_EQ(rt.boxes()[0].prompt.title, "MySQL Class - ERROR: 1146");
    EXPECT_TRUE(rt.send(cmd, "Free").logical());
    EXPECT_EQ(render(rt.send(cmd, "hMySt")), "N\t0");
    EXPECT_FALSE(rt.send(cmd, "ExecSQL").logical());

    // On a closed connection no statement handle can be made.
    rt.send(con, "Close");
    rt.clearBoxes();
    const Value dead = rt.make("TMSCOMMAND", {con});
    EXPECT_EQ(render(rt.send(dead, "hMySt")), "N\t0");
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[Atención] No se pudo reservar memoria ST"}));
}

TEST_F(MysqlClasses, CommandOnADatabaseObjectTakesItsConnection) {
    defineDatabaseStandIn();
    const Value con = connect();
    const Value dbo = rt.send(con, "oDataBase");
    const Value cmd = rt.make("TMSCOMMAND", {dbo, Value("SELECT 1")});
    EXPECT_EQ(rt.send(cmd, "oConnect").identity(), con.identity());
    EXPECT_EQ(rt.send(cmd, "oDataBase").identity(), dbo.identity());
    EXPECT_TRUE(rt.send(cmd, "lInit").logical());
    EXPECT_NE(rt.send(cmd, "hMySt").int64(), 0);
    rt.send(cmd, "Destroy");
    rt.send(con, "Close");
}

}  // namespace
}  // namespace zx::db
