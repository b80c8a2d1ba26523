// TOdbc, its result sets and the connection registry against the test
// server, through data sources of a temporary odbc.ini and the MariaDB ODBC
// driver: statements, rows and their values, table and index lists, table
// creation, transactions, the cache of open connections and its closing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "odbc_test_support.h"
#include "support/mariadb_env.h"

#include <sql.h>
#include <sqlext.h>

#include "db/class_support.h"
#include "db/connection_registry.h"
#include "db/connection_rows.h"
#include "platform/codec.h"

namespace zx::db {
namespace {

using namespace zx::platform::literals;
using testing::DbRuntime;
using testing::makeSettings;
using testing::render;
using testing::WorkFolder;
using xbase::Value;

// One database and its data sources for the whole program.
struct Server {
    zx::test::TestDatabase db{"zxodbc"};
    WorkFolder ini{false};
    Server() {
        const auto& env = db.env();
        testing::writeDataSources(
            ini.path(), env.host, env.port,
            {{"zx_empresa", db.name()}, {"zx_config", db.name()}, {"zx_mala", db.name()}, {"zx_clave", db.name()}});
    }
};

Server& server() {
    static Server s;
    return s;
}

class OdbcConnection : public ::testing::Test {
protected:
    WorkFolder folder;
    DbRuntime rt;
    Value settings;

    void SetUp() override {
        const auto& env = server().db.env();
        folder.write("ZX/ODBC.INI", "[ZX_CONFIG]\nUSER=" + env.user + "\nPASSWORD=:" + env.password +
                                        "\nTYPE=MYSQL\nDATABASE=zx_config\n"
                                        "[ZX_EMPRESA]\nUSER=" +
                                        env.user + "\nPASSWORD=:" + env.password +
                                        "\nTYPE=MYSQL\nDATABASE=zx_empresa\n"
                                        "[ZX_MALA]\nUSER=" +
                                        env.user + "\nPASSWORD=" + env.password + "x\nTYPE=MYSQL\n");
        settings = makeSettings(rt, {{"cDsnData", Value("zx_empresa")}, {"cDsnConfig", Value("ZX_CONFIG")}});
        admin = server().db.connect();
    }

    void sql(std::string_view text) { zx::test::execSql(admin.get(), text); }
    std::string value(std::string_view text) { return zx::test::queryValue(admin.get(), text); }

    Value open(std::string_view name) {
        const Value conn = rt.call("OPENODBC", {Value(name)});
        EXPECT_EQ(render(conn), "O\tTODBC");
        EXPECT_TRUE(rt.send(conn, "lSuccess").logical()) << render(rt.send(conn, "aErrors"));
        return conn;
    }
    std::string errors(const Value& conn) { return render(rt.send(conn, "aErrors")); }

    zx::test::MysqlHandle admin;
};

TEST_F(OdbcConnection, RunsStatementsAndReadsTypedRows) {
    const Value c = open("ZX_EMPRESA");
    EXPECT_EQ(render(rt.send(c, "cDSN")), "C\tzx_empresa");
    EXPECT_EQ(render(rt.send(c, "cType")), "C\tMYSQL");
    EXPECT_EQ(render(rt.send(c, "cPassword")), "C\t");
    const std::string connect(rt.send(c, "cConnect").text());
    EXPECT_EQ(connect.find("PWD"), std::string::npos) << connect;
    EXPECT_EQ(connect.find(server().db.env().password), std::string::npos);
    EXPECT_GT(rt.send(c, "hDbc").int64(), 0);

    ASSERT_TRUE(rt.send(c, "Execute",
                        {Value("CREATE TABLE cli (id INT PRIMARY KEY, nombre VARCHAR(12), "
                               "saldo DECIMAL(10,2), activo TINYINT(1), alta DATE, visto DATETIME, "
                               "notas TEXT, ratio DOUBLE)")})
                    .logical())
        << errors(c);
    ASSERT_TRUE(rt.send(c, "Execute",
                        {Value("INSERT INTO cli VALUES (1, 'Pe\xF1"
                               "a', 12.5, 1, '2024-02-29', "
                               "'2024-03-01 10:11:12', 'nota', 0.25), "
                               "(2, NULL, NULL, 0, NULL, NULL, NULL, NULL)")})
                    .logical())
        << errors(c);
    EXPECT_EQ(render(rt.send(c, "cQuery")).substr(0, 13), "C\tINSERT INTO");

    EXPECT_EQ(render(rt.send(c, "QueryRow", {Value("SELECT * FROM cli WHERE id = 1")})),
              "A\t{N\t1, C\tPeña        , N\t12.50, L\t.T., D\t20240229, D\t20240301, C\tnota, N\t0.25}");
    EXPECT_EQ(render(rt.send(c, "QueryRow", {Value("SELECT * FROM cli WHERE id = 2")})),
              "A\t{N\t2, U\tNIL, U\tNIL, L\t.F., U\tNIL, U\tNIL, U\tNIL, U\tNIL}");
    EXPECT_EQ(render(rt.send(c, "QueryRow", {Value("SELECT * FROM cli WHERE id = 3")})), "A\t{}");
    EXPECT_EQ(render(rt.send(c, "QueryData", {Value("SELECT COUNT(*) FROM cli")})), "N\t2");
    EXPECT_EQ(render(rt.send(c, "QueryData", {Value("SELECT nombre FROM cli WHERE id = 3")})), "U\tNIL");
    // A change that touches no row is not a failure.
    EXPECT_TRUE(rt.send(c, "Execute", {Value("UPDATE cli SET saldo = 1 WHERE id = 99")}).logical()) << errors(c);
    EXPECT_EQ(render(rt.send(c, "IsError")), "L\t.F.");
    EXPECT_EQ(render(rt.send(settings, "cMsgOdbc")), "C\t");

    // A statement that fails: recorded, left in error.sql and oZx:cMsgOdbc.
    EXPECT_FALSE(rt.send(c, "Execute", {Value("SELEC nada"), Value("Probando")}).logical());
    const Value last = rt.send(c, "aErrors").array().items().back();
    EXPECT_EQ(render(last.array().at(1)), "C\tProbando");
    EXPECT_NE(std::string(last.array().at(3).text()).find("Class: 42000, Error:"), std::string::npos) << render(last);
    EXPECT_EQ(render(last.array().at(4)), "N\t1064");
    EXPECT_EQ(folder.read("error.sql"), "SELEC nada");
    const std::string msg(rt.send(settings, "cMsgOdbc").text());
    EXPECT_EQ(msg.substr(0, 20), "Probando:\r\n[# 1064] ");
    EXPECT_EQ(folder.read("TEMP/ODBC.ERR"), msg);
}

TEST_F(OdbcConnection, ListsTablesViewsAndIndexes) {
    sql("CREATE TABLE articulos (codigo CHAR(6) PRIMARY KEY, nombre VARCHAR(20), familia CHAR(3), "
        "KEY ix_fam (familia, nombre))");
    sql("CREATE VIEW v_articulos AS SELECT codigo FROM articulos");
    sql("INSERT INTO articulos VALUES ('A1', 'Tornillo', 'FER')");
    const Value c = open("ZX_EMPRESA");
    const std::string all = render(rt.send(c, "GetTables"));
    EXPECT_NE(all.find("C\tarticulos"), std::string::npos) << all;
    EXPECT_NE(all.find("C\tv_articulos"), std::string::npos) << all;
    const std::string tables = render(rt.send(c, "GetTables", {Value("*"), Value(false)}));
    EXPECT_NE(tables.find("C\tarticulos"), std::string::npos);
    EXPECT_EQ(tables.find("v_articulos"), std::string::npos) << tables;
    EXPECT_EQ(render(rt.send(c, "GetTables", {Value("art*"), Value(false)})), "A\t{C\tarticulos}");

    EXPECT_EQ(render(rt.send(c, "File", {Value(" ARTICULOS ")})), "L\t.T.");
    EXPECT_EQ(render(rt.send(c, "File", {Value("articulo")})), "L\t.F.");
    EXPECT_EQ(render(rt.send(c, "GetIndex", {Value("articulos")})), "A\t{C\tPRIMARY, C\tix_fam}");
    EXPECT_EQ(render(rt.send(c, "IndexKey", {Value("articulos")})), "C\tcodigo");
    EXPECT_EQ(render(rt.send(c, "IndexKey", {Value("articulos"), Value(2)})), "C\tfamilia + nombre");
    EXPECT_EQ(render(rt.send(c, "IndexKey", {Value("articulos"), Value(3)})), "C\t");
    EXPECT_EQ(render(rt.send(c, "isIndex", {Value("articulos"), Value("IX_FAM")})), "L\t.T.");
    EXPECT_EQ(render(rt.send(c, "isIndex", {Value("articulos"), Value("ix")})), "L\t.F.");
    EXPECT_EQ(render(rt.send(c, "DbSeek", {Value("articulos"), Value(), Value(), Value(2), Value("familia = 'FER'")})),
              "L\t.T.");
    EXPECT_EQ(render(rt.send(c, "DbSeek", {Value("articulos"), Value(), Value(), Value(1), Value("codigo = 'ZZ'")})),
              "L\t.F.");

    EXPECT_EQ(render(rt.send(c, "TruncateTable", {Value("articulos")})), "L\t.T.");
    EXPECT_EQ(value("SELECT COUNT(*) FROM articulos"), "0");
    EXPECT_EQ(render(rt.send(c, "DelTable", {Value("nada")})), "L\t.F.");
    sql("DROP VIEW v_articulos");
    EXPECT_EQ(render(rt.send(c, "DelTable", {Value("articulos")})), "L\t.T.");
    EXPECT_EQ(render(rt.send(c, "File", {Value("articulos")})), "L\t.F.");
}

TEST_F(OdbcConnection, CatalogCallsStayInTheConnectionsDatabase) {
    // Another database on the same server with a table of the same name, a
    // table of its own and an index the connection's table does not have.
    zx::test::TestDatabase other("zxodbcotra");
    sql("CREATE TABLE `" + other.name() + "`.clientes (codigo CHAR(6) PRIMARY KEY, nombre CHAR(9), KEY ix_nom (nombre))");
    sql("CREATE TABLE `" + other.name() + "`.solo_alli (codigo CHAR(6))");
    sql("CREATE TABLE clientes (codigo CHAR(6) PRIMARY KEY)");
    const Value c = open("ZX_EMPRESA");
    EXPECT_EQ(render(rt.send(c, "GetTables", {Value("clientes")})), "A\t{C\tclientes}");
    EXPECT_EQ(render(rt.send(c, "GetTables", {Value("solo*")})), "A\t{}");
    EXPECT_EQ(render(rt.send(c, "File", {Value("solo_alli")})), "L\t.F.");
    EXPECT_EQ(render(rt.send(c, "GetIndex", {Value("clientes")})), "A\t{C\tPRIMARY}");
    sql("DROP TABLE clientes");
}

TEST_F(OdbcConnection, TheMarkerAndTheNameGiveOneCachedObject) {
    const Value a = open("<");
    const Value b = open("zx_empresa");
    const Value c = open(" ZX_EMPRESA ");
    EXPECT_EQ(a.identity(), b.identity());
    EXPECT_EQ(a.identity(), c.identity());
    EXPECT_EQ(render(rt.call("COUNTOPENODBC")), "N\t1");
    const Value all = rt.call("GETALLODBC");
    ASSERT_EQ(all.array().size(), 1u);
    EXPECT_EQ(render(all.array().at(1).array().at(1)), "C\tZX_EMPRESA");
    EXPECT_EQ(all.array().at(1).array().at(2).identity(), a.identity());
    const Value config = open(".");
    EXPECT_NE(config.identity(), a.identity());
    EXPECT_EQ(render(rt.call("COUNTOPENODBC")), "N\t2");
    EXPECT_EQ(rt.call("GETALLODBC").identity(), all.identity());
}

TEST_F(OdbcConnection, AWrongPasswordLeavesTheSuccessFlagFalseAndIsNotKept) {
    const Value bad = rt.call("OPENODBC", {Value("ZX_MALA")});
    ASSERT_EQ(render(bad), "O\tTODBC");
    EXPECT_EQ(render(rt.send(bad, "lSuccess")), "L\t.F.");
    const std::string list = errors(bad);
    EXPECT_NE(list.find("SQLDriverConnect error from TODbc:New()"), std::string::npos) << list;
    EXPECT_NE(list.find("Access denied"), std::string::npos) << list;
    EXPECT_EQ(list.find(server().db.env().password + "x"), std::string::npos);
    EXPECT_NE(std::string(rt.send(settings, "cMsgOdbc").text()).find("Access denied"), std::string::npos);
    EXPECT_EQ(render(rt.call("COUNTOPENODBC")), "N\t0");
    // The next request tries again.
    const Value again = rt.call("OPENODBC", {Value("ZX_MALA")});
    EXPECT_NE(again.identity(), bad.identity());
    EXPECT_EQ(render(rt.send(again, "lSuccess")), "L\t.F.");
}

TEST_F(OdbcConnection, APasswordWithSeparatorsConnects) {
    const std::string user = "zxclave_" + std::to_string(::getpid());
    const std::string password = "a;b}c{d=e";
    sql("DROP USER IF EXISTS '" + user + "'@'%'");
    sql("CREATE USER '" + user + "'@'%' IDENTIFIED BY 'a;b}c{d=e'");
    sql("GRANT ALL PRIVILEGES ON `" + server().db.name() + "`.* TO '" + user + "'@'%'");
    folder.write("ZX/ODBC.INI", "[ZX_CLAVE]\nUSER=" + user + "\nPASSWORD=:" + password + "\n");
    const Value c = rt.call("OPENODBC", {Value("zx_clave")});
    EXPECT_EQ(render(rt.send(c, "lSuccess")), "L\t.T.") << errors(c);
    EXPECT_EQ(std::string(rt.send(c, "QueryData", {Value("SELECT CURRENT_USER()")}).text()).substr(0, user.size()),
              user);
    rt.call("CLOSEALLDSN");
    sql("DROP USER '" + user + "'@'%'");
}

TEST_F(OdbcConnection, ClosingEmptiesTheCachesThatDependOnIt) {
    std::vector<std::string> closed;
    const int listener = addCloseListener([&](xbase::Vm&, const ClosedConnection& c) {
        closed.push_back(c.all ? std::string("*all*") : c.name + (c.dataSource ? " data" : ""));
    });
    const Value data = open("<");
    const Value config = open(".");
    EXPECT_EQ(render(rt.call("CLOSEODBC", {Value("ZX_EMPRESA")})), "L\t.T.");
    EXPECT_EQ(closed, (std::vector<std::string>{"ZX_EMPRESA data"}));
    EXPECT_EQ(render(rt.send(data, "hDbc")), "N\t0");
    EXPECT_EQ(render(rt.call("COUNTOPENODBC")), "N\t1");
    EXPECT_EQ(render(rt.call("CLOSEODBC", {Value("ZX_EMPRESA")})), "L\t.F.");
    // Names are compared exactly: callers pass the upper-case name.
    EXPECT_EQ(render(rt.call("CLOSEODBC", {Value("zx_config")})), "L\t.F.");

    const Value reopened = open("<");
    EXPECT_NE(reopened.identity(), data.identity());
    EXPECT_TRUE(rt.send(reopened, "QueryData", {Value("SELECT 1")}).isNumber());

    EXPECT_EQ(render(rt.call("CLOSEODBC", {Value("ZX_CONFIG")})), "L\t.T.");
    EXPECT_EQ(closed.back(), "ZX_CONFIG");
    rt.call("CLOSEALLDSN");
    EXPECT_EQ(closed.back(), "*all*");
    EXPECT_EQ(render(rt.call("COUNTOPENODBC")), "N\t0");
    EXPECT_EQ(render(rt.send(reopened, "lAbort")), "L\t.T.");
    EXPECT_EQ(render(rt.send(reopened, "hDbc")), "N\t0");
    removeCloseListener(listener);
}

TEST_F(OdbcConnection, ResultSetsLoadTheirRows) {
    sql("CREATE TABLE mov (id INT PRIMARY KEY, fecha DATE, hora DATETIME, importe DECIMAL(8,2), concepto CHAR(8))");
    sql("INSERT INTO mov VALUES (1, '2024-01-02', '2024-01-02 03:04:05', 10.5, 'uno'), "
        "(2, '2024-02-03', NULL, -1, 'dos'), (3, NULL, NULL, 0, NULL)");
    const Value c = open("<");
    rt.send(c, "_lDateAsStr", {Value(true)});
    const Value rs = rt.send(c, "Query", {Value("SELECT * FROM mov ORDER BY id")});
    ASSERT_EQ(render(rs), "O\tTDBODBCDIRECT");
    EXPECT_EQ(render(rt.send(rs, "lError")), "L\t.F.");
    EXPECT_EQ(render(rt.send(c, "cQuery")), "C\tSELECT * FROM mov ORDER BY id");
    const Value fields = rt.send(rs, "aFields");
    ASSERT_EQ(fields.array().size(), 5u);
    std::string shapes;
    for (const Value& f : fields.array().items())
        shapes += std::string(f.array().at(1).text()) + ":" + std::string(f.array().at(2).text()) + " ";
    EXPECT_EQ(shapes, "id:N fecha:C hora:C importe:N concepto:C ");
    EXPECT_GT(rt.send(rs, "hStmt").int64(), 0);

    rt.send(rs, "Load");
    EXPECT_EQ(render(rt.send(rs, "RecCount")), "N\t3");
    EXPECT_EQ(render(rt.send(rs, "aFill").array().at(1)),
              "A\t{N\t1, C\t2024-01-02, C\t2024-01-02 03:04:05.000, N\t10.50, C\tuno     }");
    EXPECT_EQ(render(rt.send(rs, "aFill").array().at(3)), "A\t{N\t3, U\tNIL, U\tNIL, N\t0.00, U\tNIL}");
    EXPECT_EQ(render(rt.send(rs, "FieldGet", {Value(5)})), "C\tuno     ");
    rt.send(rs, "Skip");
    EXPECT_EQ(render(rt.send(rs, "FieldGet", {Value(4)})), "N\t-1.00");
    rt.send(rs, "Skip", {Value(5)});
    EXPECT_EQ(render(rt.send(rs, "Eof")), "L\t.T.");
    EXPECT_EQ(render(rt.send(rs, "RecNo")), "N\t3");
    rt.send(rs, "End", {Value(true)});
    EXPECT_EQ(render(rt.send(rs, "hStmt")), "N\t0");
    EXPECT_EQ(render(rt.send(rs, "aFill")), "A\t{}");

    const Value bad = rt.send(c, "Query", {Value("SELECT * FROM no_existe")});
    EXPECT_EQ(render(rt.send(bad, "lError")), "L\t.T.");
    EXPECT_EQ(render(rt.send(bad, "aFields")), "A\t{}");
    EXPECT_NE(std::string(rt.send(settings, "cMsgOdbc").text()).find("no_existe"), std::string::npos);
}

// What C++ callers read through a connection of either kind: every row
// with the column names, and text literals the engine reads as written (a
// MySQL server behind ODBC, with no session here to escape, gets hex).
TEST_F(OdbcConnection, WholeResultsAndLiteralsForCxxCallers) {
    sql("CREATE TABLE rows_cpp (codigo CHAR(4), titulo VARCHAR(20))");
    sql("INSERT INTO rows_cpp VALUES ('0001', 'Uno'), ('0002', 'O''Brien\\\\')");
    const Value c = open("<");
    const std::string literal = sqlLiteral(rt.vm, c, "O'Brien\\");
    EXPECT_EQ(literal, "_latin1 X'4F27427269656E5C'");
    const auto read =
        selectRows(rt.vm, c, "SELECT codigo, titulo FROM rows_cpp WHERE titulo=" + literal + " ORDER BY codigo");
    ASSERT_TRUE(read.has_value());
    const SelectedRows& rows = *read;
    EXPECT_EQ(rows.columns, (std::vector<std::string>{"CODIGO", "TITULO"}));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(render(rows.cell(0, "CODIGO")), "C\t0002");
    EXPECT_EQ(render(rows.cell(0, "falta")), "U\tNIL");
    EXPECT_EQ(selectRows(rt.vm, c, "SELECT * FROM rows_cpp")->rows.size(), 2u);
    EXPECT_FALSE(selectRows(rt.vm, c, "SELECT * FROM no_existe").has_value());
}

TEST_F(OdbcConnection, LoadingReadsEveryRowInBlocksOrOneByOne) {
    const Value c = open("<");
    // Bounded columns are fetched in blocks of rows: the block edges lose nothing.
    const Value many = rt.send(c, "Query", {Value("SELECT seq, CONCAT('fila ', seq) AS t FROM seq_1_to_1000")});
    rt.send(many, "Load");
    const Value rows = rt.send(many, "aFill");
    ASSERT_EQ(rows.array().size(), 1000u);
    for (std::size_t i = 1; i <= 1000; ++i) {
        ASSERT_EQ(rows.array().at(i).array().at(1).int64(), static_cast<std::int64_t>(i));
        ASSERT_EQ(std::string(trimBlanks(rows.array().at(i).array().at(2).text())), "fila " + std::to_string(i));
    }
    // A long text column is read a row at a time, whole.
    sql("CREATE TABLE largo (id INT, t MEDIUMTEXT)");
    sql("INSERT INTO largo VALUES (1, REPEAT('x', 100000)), (2, ''), (3, NULL)");
    const Value longRows = rt.send(c, "Query", {Value("SELECT * FROM largo ORDER BY id")});
    rt.send(longRows, "Load");
    const Value got = rt.send(longRows, "aFill");
    ASSERT_EQ(got.array().size(), 3u);
    EXPECT_EQ(got.array().at(1).array().at(2).text().size(), 100000u);
    EXPECT_EQ(render(got.array().at(2).array().at(2)), "C\t");
    EXPECT_EQ(render(got.array().at(3).array().at(2)), "U\tNIL");
    EXPECT_EQ(render(rt.send(longRows, "FieldType", {Value(2)})), "C\tM");
}

TEST_F(OdbcConnection, ZeroDatesAndNumbersOfEveryWidth) {
    sql("SET SESSION sql_mode = ''");
    sql("CREATE TABLE z (d DATE, t DATETIME, big BIGINT UNSIGNED, r DOUBLE, f FLOAT, s SMALLINT, b BIT(1))");
    sql("INSERT INTO z VALUES ('0000-00-00', '0000-00-00 00:00:00', 18446744073709551615, 0.1 + 0.2, 0.5, -7, 1)");
    const Value c = open("<");
    // The driver hands a zero date-time over as NULL.
    EXPECT_EQ(render(rt.send(c, "QueryRow", {Value("SELECT * FROM z")})),
              "A\t{D\t        , U\tNIL, N\t18446744073709551616, N\t0.30, N\t0.50, N\t-7, L\t.T.}")
        << errors(c);
    const Value rs = rt.send(c, "Query", {Value("SELECT * FROM z")});
    rt.send(rs, "Load");
    EXPECT_EQ(render(rt.send(rs, "aFill")),
              "A\t{A\t{D\t        , U\tNIL, N\t18446744073709551616, N\t0.30, N\t0.50, N\t-7, L\t.T.}}")
        << errors(c);
    // A TINYINT of 2: on MySQL only 1 is true; otherwise anything but 0.
    sql("CREATE TABLE tiny (a TINYINT, b TINYINT)");
    sql("INSERT INTO tiny VALUES (2, 0)");
    EXPECT_EQ(render(rt.send(c, "QueryRow", {Value("SELECT * FROM tiny")})), "A\t{L\t.F., L\t.F.}");
    rt.send(c, "_cType", {Value("MSSQL")});
    EXPECT_EQ(render(rt.send(c, "QueryRow", {Value("SELECT * FROM tiny")})), "A\t{L\t.T., L\t.F.}");
}

TEST_F(OdbcConnection, StatementsByHandle) {
    sql("CREATE TABLE t (n INT, b TINYINT(1))");
    sql("INSERT INTO t VALUES (7, 1), (8, 0)");
    const Value c = open("<");
    const Value h = rt.send(c, "AllocStatement");
    ASSERT_GT(h.int64(), 0);
    ASSERT_TRUE(rt.send(c, "Execute", {Value("SELECT n, b FROM t ORDER BY n"), Value("x"), h}).logical());
    const Value desc = rt.send(c, "CursorFields", {h});
    ASSERT_EQ(desc.array().size(), 2u);
    EXPECT_EQ(render(desc.array().at(2).array().at(2)), "C\tL");
    EXPECT_TRUE(rt.vm.eval(desc.array().at(1).array().at(8), {Value("12")}).isNumber());
    ASSERT_TRUE(rt.send(c, "Fetch", {h}).logical());
    EXPECT_EQ(render(rt.send(c, "GetValue", {Value(2), h, desc})), "L\t.T.");
    EXPECT_EQ(render(rt.send(c, "GetValue", {Value(1), h, desc})), "N\t7");
    ASSERT_TRUE(rt.send(c, "Fetch", {h}).logical());
    EXPECT_EQ(render(rt.send(c, "GetValue", {Value(2), h, desc})), "L\t.F.");
    EXPECT_FALSE(rt.send(c, "Fetch", {h}).logical());

    // The error of a handle by its numbers.
    EXPECT_FALSE(rt.send(c, "Execute", {Value("SELECT * FROM no_existe"), Value("x"), h}).logical());
    Value state(""), native(0), text("");
    const auto ref = [](Value& v) { return Value(xbase::makeRc<xbase::Cell>(v)); };
    std::vector<Value> args{rt.send(c, "hEnv"), rt.send(c, "hDbc"), h, ref(state), ref(native), ref(text)};
    const Value rc = rt.vm.call("SQLERROR32", std::span<const Value>(args.data(), args.size()));
    EXPECT_EQ(render(rc), "N\t0");
    EXPECT_EQ(render(args[3].deref()), "C\t42S02");
    EXPECT_EQ(render(args[4].deref()), "N\t1146");
    EXPECT_NE(std::string(args[5].deref().text()).find("no_existe"), std::string::npos);

    rt.send(c, "DropStatement", {h});
    EXPECT_FALSE(rt.send(c, "Execute", {Value("SELECT 1"), Value("gone"), h}).logical());
    EXPECT_EQ(render(rt.send(c, "LastError")), "C\tgone");
}

TEST_F(OdbcConnection, CreatesTablesFromFieldLists) {
    const Value c = open("<");
    const auto field = [](const char* name, const char* type, int len, int dec, const char* extra = "") {
        return Value(xbase::Array::of({Value(name), Value(type), Value(len), Value(dec), Value(extra)}));
    };
    const Value fields(xbase::Array::of({field("CODIGO", "C", 6, 0, "NOT NULL"), field("PRECIO", "N", 10, 2),
                                         field("ACTIVO", "L", 1, 0), field("NOTAS", "M", 10, 0),
                                         field("ALTA", "D", 8, 0), field("CERO", "C", 0, 0)}));
    folder.write("idx.sql",
                 "CREATE INDEX ix_cod ON productos (codigo);\r\n\r\n;CREATE INDEX ix_alta ON productos (alta)");
    EXPECT_EQ(render(rt.send(c, "CreateTableZx", {Value("productos"), fields, Value("idx.sql")})), "L\t.T.")
        << errors(c);
    EXPECT_EQ(render(rt.send(c, "GetIndex", {Value("productos")})), "A\t{C\tix_alta, C\tix_cod}");
    EXPECT_EQ(value("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                    "AND TABLE_NAME = 'productos' AND COLUMN_NAME = 'cero'"),
              "char(1)");
    EXPECT_EQ(value("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                    "AND TABLE_NAME = 'productos' AND COLUMN_NAME = 'activo'"),
              "tinyint(1)");
    sql("INSERT INTO productos (codigo) VALUES ('X')");
    // Made again: the table is dropped first.
    EXPECT_EQ(render(rt.send(c, "CreateTableZx", {Value("productos"), fields})), "L\t.T.");
    EXPECT_EQ(value("SELECT COUNT(*) FROM productos"), "0");

    // A name with a blank is quoted.
    EXPECT_EQ(render(rt.send(c, "CreateTableZx", {Value("mi tabla"), fields})), "L\t.T.") << errors(c);
    EXPECT_EQ(render(rt.send(c, "File", {Value("MI TABLA")})), "L\t.T.");
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxTexts());

    // Refusals.
    EXPECT_EQ(render(rt.send(c, "CreateTableZx", {Value(), fields})), "L\t.F.");
    EXPECT_EQ(render(rt.send(c, "CreateTableZx", {Value("a`b"), fields})), "L\t.F.");
    EXPECT_EQ(render(rt.send(c, "CreateTableZx", {Value("vacia"), Value(xbase::Array::make(0))})), "L\t.F.");
    EXPECT_EQ(rt.boxTexts(),
              (std::vector<std::string>{"[TOdbc:Create)] Fieldname invalid", "[TOdbc:Create)] Fieldname invalid",
                                        "[TOdbc:Create)] Fields info array invalid"}));
    rt.clearBoxes();
    const Value bad(xbase::Array::of({field("A", "C", 5, 0, "NO ES SQL")}));
    EXPECT_EQ(render(rt.send(c, "CreateTableZx", {Value("rota"), bad})), "L\t.F.");
    ASSERT_EQ(rt.boxTexts().size(), 1u);
    EXPECT_EQ(rt.boxTexts()[0].substr(0, 40), "[No pudo ser Creada [DSN = zx_empresa]] ");
    EXPECT_EQ(folder.read("rota_create.sql"), "CREATE TABLE `rota` ( `A` Char(5) NO ES SQL )");
}

TEST_F(OdbcConnection, TransactionsOptionsAndInformation) {
    sql("CREATE TABLE f (n INT PRIMARY KEY) ENGINE=InnoDB");
    const Value c = open("<");
    EXPECT_EQ(render(rt.send(c, "GetOptions", {Value(SQL_ATTR_AUTOCOMMIT)})), "N\t1");
    EXPECT_EQ(render(rt.send(c, "SetOptions", {Value(SQL_ATTR_AUTOCOMMIT), Value(0)})), "L\t.T.");
    rt.send(c, "Execute", {Value("INSERT INTO f VALUES (1)")});
    EXPECT_EQ(value("SELECT COUNT(*) FROM f"), "0");
    EXPECT_EQ(render(rt.send(c, "RollBack")), "N\t0");
    rt.send(c, "Execute", {Value("INSERT INTO f VALUES (2)")});
    EXPECT_EQ(render(rt.send(c, "Commit")), "N\t0");
    EXPECT_EQ(value("SELECT GROUP_CONCAT(n) FROM f"), "2");
    const std::string dbms(rt.send(c, "GetInfo", {Value(SQL_DBMS_NAME)}).text());
    EXPECT_FALSE(dbms.empty());
    EXPECT_EQ(render(rt.send(c, "Use")), "U\tNIL");
    EXPECT_EQ(render(rt.send(c, "GetVersion")), "C\t");
}

TEST_F(OdbcConnection, CompanyDefinitionsComeFromTheCompanyTable) {
    sql("CREATE TABLE zxempresa (EMP_BD CHAR(20), EMP_DSN CHAR(20), EMP_NOMBRE CHAR(30), EMP_CLAVE CHAR(10), "
        "EMP_LOGIN CHAR(10))");
    sql("INSERT INTO zxempresa VALUES ('emp01', 'zx_emp01', 'Empresa uno', '', ''), "
        "('emp02', 'zx_emp02', 'Empresa dos', 'clave2', 'ana')");
    const Value list = rt.call("DSNADDEMP");
    ASSERT_EQ(list.array().size(), 5u) << render(list);
    const auto& env = server().db.env();
    EXPECT_EQ(render(list.array().at(4)),
              "A\t{C\tZX_EMP01, C\t" + platform::cp1252Upper(env.user) + ", C\t" + platform::cp1252Upper(env.password) +
                  ", C\tMYSQL, C\t, C\t, C\tEMP01, C\t, C\tEMPRESA UNO, U\tNIL, C\t, C\t, C\t}");
    EXPECT_EQ(render(list.array().at(5).array().at(2)), "C\tANA");
    EXPECT_EQ(render(list.array().at(5).array().at(3)), "C\tCLAVE2");
}

}  // namespace
}  // namespace zx::db
