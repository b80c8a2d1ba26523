// Company databases on the test server: the company rows, a trigger, a
// view and a routine made in every company's database from their
// definitions, and the connections kept per server.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../shell/program_vm.h"
#include "db/company_databases.h"
#include "platform/codec.h"
#include "shell/exit_sequence.h"
#include "support/temp_folder.h"
#include "support/zentrix_databases.h"
#include "xbase/array.h"

namespace zx::db {
namespace {

using xbase::Value;

bool same(const Value& a, const Value& b) { return a.isObject() && b.isObject() && &a.object() == &b.object(); }

class CompanyDatabasesTest : public ::testing::Test, protected shell::test::ProgramVm {
protected:
    test_support::WorkFolder work{"zxemp"};
    zx::test::ZentrixDatabases dbs;
    zx::test::TestDatabase second{"zxemp2"};
    double clock = 1000;

    void SetUp() override {
        const auto& env = zx::test::MariadbEnv::get();
        ASSERT_TRUE(connectNative(dbs.config().name()));
        set("oMySql", server);
        set("cIp", Value("127.0.0.1"));
        set("cLogin", Value(env.user));
        set("cPass", Value(env.password));
        set("nPort", Value::integer(env.port));
        const std::string cfg = platform::cp1252Upper(dbs.config().name());
        set("cDsnConfig", Value(cfg));
        set("cDsnDicc", Value(cfg));
        std::ofstream(work.path() / "ODBC.INI") << "[" << dbs.config().name() << "]\r\nTYPE=MYSQL\r\n";
        set("cFileOdbc", Value("ODBC.INI"));
        set("cZxSys", Value("Zentrix"));
        shell::setQuitAction(vm, [](int) {});
        setIdleClock([this] { return clock; });
        // Two companies, one database each.
        for (const zx::test::TestDatabase* db : {&dbs.company(), static_cast<const zx::test::TestDatabase*>(&second)}) {
            set("cDsnData", Value(db->name()));
            vm.evalMacro(db == &second ? "CREAREMPRESA('0002')" : "CREAREMPRESA('0001')");
        }
    }
    void TearDown() override {
        vm.evalMacro("ZXCLOSEMYSQL()");
        setIdleClock({});
        closeProgram();
    }
    void admin(const std::string& sql) {
        zx::test::execSql(dbs.connection(), "USE `" + dbs.config().name() + "`");
        zx::test::execSql(dbs.connection(), sql);
    }
    std::string count(const std::string& view, const std::string& schemaColumn, const std::string& nameColumn,
                      const std::string& db, const std::string& name) {
        return zx::test::queryValue(dbs.connection(), "SELECT COUNT(*) FROM information_schema." + view + " WHERE " +
                                                          schemaColumn + " = '" + db + "' AND " + nameColumn + " = '" +
                                                          name + "'");
    }
};

TEST_F(CompanyDatabasesTest, CompanyRowsAreMadeOnceInOneTransaction) {
    admin("USE `" + dbs.config().name() + "`");
    EXPECT_EQ(zx::test::queryValue(dbs.connection(), "SELECT COUNT(*) FROM ZXEMPRESA"), "2");
    EXPECT_EQ(zx::test::queryValue(dbs.connection(), "SELECT EMP_BD FROM ZXEMPRESA WHERE EMP_CODIGO='0002'"),
              second.name());
    EXPECT_EQ(zx::test::queryValue(dbs.connection(), "SELECT EMP_CODSER FROM ZXEMPRESA WHERE EMP_CODIGO='0001'"),
              "0000");
    // Again with a code that needs escaping: one row more, nothing else.
    set("cDsnData", Value(second.name()));
    EXPECT_EQ(vm.evalMacro("CREAREMPRESA(\"0001\")").text(), "0001");
    vm.evalMacro("CREAREMPRESA(\"9'9\")");
    EXPECT_EQ(zx::test::queryValue(dbs.connection(), "SELECT COUNT(*) FROM ZXEMPRESA"), "3");
}

TEST_F(CompanyDatabasesTest, TriggerViewAndRoutineInEveryCompany) {
    for (const zx::test::TestDatabase* db : {&dbs.company(), static_cast<const zx::test::TestDatabase*>(&second)}) {
        zx::test::execSql(dbs.connection(), "CREATE TABLE `" + db->name() + "`.NOTAS (ID INT, TXT CHAR(20))");
        admin("INSERT INTO ZXMYFUNCPROC (FUN_DSN, FUN_CODIGO, FUN_NOMBRE, FUN_RETURN, FUN_COMENT, FUN_DEFINE) VALUES ('" +
              db->name() + "', 'DOBLE', 'ZXDOBLE(n INT)', 'INT', 'Dos veces n, \\'doble\\' -- sin cortes', " +
              "'RETURN n * 2;')");
    }
    admin("INSERT INTO ZXVISTAS (VIS_CODIGO, VIS_VISTA, VIS_NOMBRE, VIS_DEFINE) VALUES "
          "('V1', 'NOTAS', 'Notas', 'SELECT ID, TXT FROM NOTAS\r\nWHERE ID > 0')");
    const std::string trigger = "CREATE TRIGGER TRG_NOTAS BEFORE INSERT ON NOTAS FOR EACH ROW SET NEW.TXT = UPPER(NEW.TXT)";

    EXPECT_TRUE(vm.evalMacro("TRIGXEMP(\"" + trigger + "\", 'TRG_NOTAS')").logical());
    EXPECT_TRUE(vm.evalMacro("VISTAXEMP(, 'V1')").logical());
    EXPECT_TRUE(vm.evalMacro("FUNXEMP(, 'DOBLE')").logical());
    for (const zx::test::TestDatabase* db : {&dbs.company(), static_cast<const zx::test::TestDatabase*>(&second)}) {
        EXPECT_EQ(count("TRIGGERS", "TRIGGER_SCHEMA", "TRIGGER_NAME", db->name(), "TRG_NOTAS"), "1") << db->name();
        EXPECT_EQ(count("VIEWS", "TABLE_SCHEMA", "TABLE_NAME", db->name(), "VIEW_NOTAS"), "1") << db->name();
        EXPECT_EQ(count("ROUTINES", "ROUTINE_SCHEMA", "ROUTINE_NAME", db->name(), "ZXDOBLE"), "1") << db->name();
        // The comment kept as written, quotes and all.
        EXPECT_EQ(zx::test::queryValue(dbs.connection(), "SELECT ROUTINE_COMMENT FROM information_schema.ROUTINES "
                                                         "WHERE ROUTINE_SCHEMA = '" + db->name() + "'"),
                  "Dos veces n, 'doble' -- sin cortes");
        zx::test::execSql(dbs.connection(), "INSERT INTO `" + db->name() + "`.NOTAS VALUES (1, 'hola')");
        EXPECT_EQ(zx::test::queryValue(dbs.connection(), "SELECT TXT FROM `" + db->name() + "`.VIEW_NOTAS"), "HOLA");
        EXPECT_EQ(zx::test::queryValue(dbs.connection(), "SELECT `" + db->name() + "`.ZXDOBLE(21)"), "42");
    }

    // Made again: the old ones are dropped first.
    const std::string db = dbs.company().name();
    EXPECT_TRUE(vm.evalMacro("EXISTTRG('" + db + "', 'TRG_NOTAS')").logical());
    EXPECT_TRUE(vm.evalMacro("SETTRIG('" + db + "', \"" + trigger + "\", , 'TRG_NOTAS')").isNil());
    EXPECT_TRUE(vm.evalMacro("SETFUNC('" + db + "', , , 'DOBLE')").isNil());
    EXPECT_TRUE(vm.evalMacro("EXISTFUNC('" + db + "', 'ZXDOBLE')").logical());
    EXPECT_TRUE(vm.evalMacro("RESETFUNC('" + db + "', 'ZXDOBLE', , .T.)").logical());
    EXPECT_FALSE(vm.evalMacro("EXISTFUNC('" + db + "', 'ZXDOBLE')").logical());
    // A routine that is not there: false, and no box outside debug mode.
    const std::size_t said = prompts->transcript().size();
    EXPECT_FALSE(vm.evalMacro("RESETFUNC('" + db + "', 'ZXDOBLE', , .T.)").logical());
    EXPECT_EQ(prompts->transcript().size(), said);
    EXPECT_TRUE(vm.evalMacro("RESETTRG('" + db + "', 'TRG_NOTAS')").logical());
    EXPECT_FALSE(vm.evalMacro("EXISTTRG('" + db + "', 'TRG_NOTAS')").logical());
}

TEST_F(CompanyDatabasesTest, ServerConnectionsAreKeptPerWholeHostAndExpire) {
    const Value first = vm.evalMacro("ZXMYSQLSTART()");
    ASSERT_TRUE(first.isObject());
    EXPECT_TRUE(same(vm.evalMacro("ZXMYSQLSTART()"), first));
    // Another host whose name begins with this one's is another server.
    xbase::Array& list = kit::ZxSettings(vm).get("aMySql").array();
    list.at(1).array().at(1) = Value("127.0.0.10:" + std::to_string(zx::test::MariadbEnv::get().port));
    const Value other = vm.evalMacro("ZXMYSQLSTART()");
    ASSERT_TRUE(other.isObject());
    EXPECT_FALSE(same(other, first));
    // Idle for more than five hours: made again.
    clock += 18001;
    const Value later = vm.evalMacro("ZXMYSQLSTART()");
    ASSERT_TRUE(later.isObject());
    EXPECT_FALSE(same(later, other));

    // Databases on it: a missing one is a box and nil; a present one twice is the same object.
    EXPECT_TRUE(vm.evalMacro("ZXMYSQLBD('zx_no_such_db')").isNil());
    EXPECT_NE(prompts->transcriptText().find("Base de Datos zx_no_such_db no Existe en Servidor: 127.0.0.1"),
              std::string::npos);
    const Value a = vm.evalMacro("ZXMYSQLBD('" + second.name() + "')");
    ASSERT_TRUE(a.isObject());
    EXPECT_TRUE(same(vm.evalMacro("ZXMYSQLBD('" + second.name() + "')"), a));
    EXPECT_TRUE(vm.evalMacro("ZXCLOSEMYSQL()").logical());
    EXPECT_EQ(kit::ZxSettings(vm).get("aZxMySqlBd").array().size(), 0u);
}

}  // namespace
}  // namespace zx::db
