// The MySQL set-up of an installation against the test server: the first
// run's connection dialog, driven as a user fills it, creates the databases
// of the connection definitions once, saves the settings and writes the
// user's data sources without the password; later runs go straight on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../shell/program_vm.h"
#include "db/mysql_settings_file.h"
#include "kit/dialog_driver.h"
#include "platform/codec.h"
#include "shell/exit_sequence.h"
#include "support/temp_folder.h"
#include "xbase/array.h"

namespace zx::db {
namespace {

using xbase::Value;

// A database name for the set-up to create: unique, and gone at the end.
class FreshDatabase {
public:
    // The test database is made first to reserve a unique name, then dropped over the admin
    // connection, so the name is free for the set-up to create. The DROP has no IF EXISTS and so
    // relies on the database being there.
    explicit FreshDatabase(std::string_view prefix) : db_(prefix), admin_(zx::test::connectMysql(db_.env(), zx::test::Transport::Socket)) {
        zx::test::execSql(admin_.get(), "DROP DATABASE `" + db_.name() + "`");
    }
    const std::string& name() const { return db_.name(); }
    bool exists() const {
        // Asks the server's own catalogue, so the answer does not depend on what the program
        // believes it created. An empty result means there is no such database.
        return !zx::test::queryValue(admin_.get(), "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                                                     db_.name() + "'")
                    .empty();
    }

private:
    // Must stay declared before admin_, whose initializer uses db_.env(). Destruction runs the
    // other way, so the connection closes before the database object goes.
    zx::test::TestDatabase db_;
    zx::test::MysqlHandle admin_;
};

// A missing file gives 0, which fails a comparison with 0600 without a separate check.
unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Each test gets a work folder, two unused database names, a definitions file naming them, and a
// program whose settings are those of an installation not yet connected. The tests then call the
// program's functions through evalMacro and look at the settings, the files and the server.
class MysqlSetupTest : public ::testing::Test, protected shell::test::ProgramVm {
protected:
    test_support::WorkFolder work{"zxsetup"};
    FreshDatabase config{"zxmycfg"}, data{"zxmydat"};
    // Exit codes the program asked for; empty means it never tried to quit.
    std::vector<int> quits;

    void SetUp() override {
        std::filesystem::create_directories(work.path() / "ZX");
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before the program can read it.
        std::ofstream(work.path() / "ZX" / "ODBC.INI")
            << "[" << config.name() << "]\r\nTYPE=MYSQL\r\nDATABASE=" << config.name() << "\r\n\r\n[" << data.name()
            << "]\r\nTYPE=MYSQL\r\nDATABASE=" << data.name() << "\r\n";
        ::setenv("ODBCINI", (work.path() / "odbc.ini").c_str(), 1);
        // ODBCINI points to this empty file, so the data sources are written in the work folder
        // and not in the real user's own list.
        std::ofstream(work.path() / "odbc.ini") << "";
        set("cFileOdbc", Value("ZX\\ODBC.INI"));
        set("cDsnConfig", Value(platform::cp1252Upper(config.name())));
        set("cDsnData", Value(platform::cp1252Upper(data.name())));
        set("cZxSys", Value("Zentrix"));
        set("cTypeBD", Value("MYSQL"));
        set("lNativo", Value(true));
        // Blank texts and port 0 stand for an installation where nothing has been entered yet.
        for (const char* m : {"cIp", "cLogin", "cPass"}) set(m, Value(""));
        set("nPort", Value::integer(0));
        // Quitting is recorded instead of carried out, since a real exit would end the test
        // process.
        shell::setQuitAction(vm, [this](int code) { quits.push_back(code); });
    }
    void TearDown() override {
        // The program closes while ODBCINI still names the work folder, so nothing it does on the
        // way out can reach the real list.
        closeProgram();
        ::unsetenv("ODBCINI");
    }

    // Returns a copy with its padding kept, which is why some checks compare only the start of the
    // text.
    std::string text(std::string_view member) { return std::string(kit::ZxSettings(vm).text(member)); }
};

TEST_F(MysqlSetupTest, FirstRunDialogCreatesTheDatabasesOnceAndSavesTheSettings) {
    const auto& env = zx::test::MariadbEnv::get();
    int dialogs = 0;
    {
        kit::DialogScript script(20000);
        // This only registers the handler. It runs inside the MYSQLINI call below, when the dialog
        // with this title opens, so the script has to outlive that call.
        script.when("MySql-Server", [&](kit::DialogDriver& d) {
            ++dialogs;
            d.setValue("cIp", Value("localhost"));
            d.setValue("cLogin", Value(env.user));
            d.setValue("cPass", Value(env.password));
            d.setValue("nPort", Value::integer(env.port));
            d.setValue("cSqlDate", Value("dd/mm/aaaa"));
            d.press("Aceptar");
        });
        EXPECT_TRUE(vm.evalMacro("MYSQLINI()").logical());
        // The streamed part is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    }
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(quits.empty());
    EXPECT_TRUE(config.exists());
    EXPECT_TRUE(data.exists());
    EXPECT_EQ(text("cIp").substr(0, 9), "127.0.0.1");
    EXPECT_EQ(text("cSqlDate"), "DD/MM/AAAA");
    // The block takes day, month and year: 7, 3, 2024 under DD/MM/AAAA gives 07/03/2024, with day
    // and month filled to two digits.
    EXPECT_EQ(vm.evalMacro("EVAL(oZx:bSqlDate, 7, 3, 2024)").text(), "07/03/2024");

    // The settings file: the user's own, read back as typed.
    const auto mem = work.path() / "MYSQL.MEM";
    EXPECT_EQ(modeOf(mem), 0600u);
    const auto saved = readMysqlSettings(mem);
    ASSERT_TRUE(saved);
    // The file holds the converted address without the padding that cIp carries in memory.
    EXPECT_EQ(saved->host, "127.0.0.1");
    EXPECT_EQ(saved->login, env.user);
    EXPECT_EQ(saved->password, env.password);
    EXPECT_EQ(saved->port, env.port);
    EXPECT_TRUE(std::filesystem::exists(work.path() / "MYSQL.CHK"));

    // Data sources and the connection file: server and login, no password.
    const std::string odbc = test_support::slurp(work.path() / "odbc.ini");
    EXPECT_NE(odbc.find("[" + platform::cp1252Upper(config.name()) + "]"), std::string::npos) << odbc;
    EXPECT_NE(odbc.find(data.name()), std::string::npos) << odbc;
    EXPECT_EQ(odbc.find(env.password), std::string::npos);
    const std::string definitions = test_support::slurp(work.path() / "ZX" / "ODBC.INI");
    EXPECT_NE(definitions.find("SERVER=127.0.0.1"), std::string::npos) << definitions;
    EXPECT_NE(definitions.find("SQLDATE=DD/MM/AAAA"), std::string::npos);
    // Neither a password key nor, below, the password itself may appear in the definitions.
    EXPECT_EQ(definitions.find("PASS"), std::string::npos);
    EXPECT_EQ(definitions.find(env.password), std::string::npos);

    // A later start: no dialog, nothing created again.
    closeProgram();
    set("cIp", Value(""));
    int later = 0;
    {
        kit::DialogScript script(500);
        // An unexpected dialog is counted and accepted, so the test reports it instead of waiting
        // on it.
        script.when("MySql-Server", [&](kit::DialogDriver& d) {
            ++later;
            d.press("Aceptar");
        });
        EXPECT_TRUE(vm.evalMacro("MYSQLINI()").logical());
    }
    EXPECT_EQ(later, 0);
    // cIp was blanked before this run, so the address must have been loaded again.
    EXPECT_EQ(text("cIp").substr(0, 9), "127.0.0.1");
    EXPECT_TRUE(kit::ZxSettings(vm).get("oMySqlCon").isObject());
}

TEST_F(MysqlSetupTest, TestRunTakesTheFirstDefinitionOrTheSavedFile) {
    // Replaces the definitions from SetUp. Only the first section names a server and a user, and
    // neither gives a port or a date mask.
    std::ofstream(work.path() / "ZX" / "ODBC.INI", std::ios::trunc)
        << "[CFG]\r\nTYPE=MYSQL\r\nSERVER=LocalHost\r\nUSER=ana\r\nDATABASE=cfg\r\n[DAT]\r\nDATABASE=dat\r\n";
    set("cSqlDate", Value("dd-mm-aaaa"));
    EXPECT_TRUE(vm.evalMacro("MYSQLINI(.T.)").logical());
    // The tenth character is a space, which shows the padding after the nine of the address.
    EXPECT_EQ(text("cIp").substr(0, 10), "127.0.0.1 ");
    EXPECT_EQ(text("cIp").size(), 40u);
    EXPECT_EQ(text("cLogin").substr(0, 4), "ana ");
    // SetUp left the port at 0 and the definition has none, so the default applies.
    EXPECT_EQ(kit::ZxSettings(vm).number("nPort", -1), 3306);
    EXPECT_EQ(text("cSqlDate"), "DD-MM-AAAA");

    // A saved port of 0 is 3306; the saved texts come back 40 wide.
    writeMysqlSettings(work.path() / "MYSQL.MEM", {"10.0.0.9", "x", "luis", "AAAA/MM/DD", 0});
    EXPECT_TRUE(vm.evalMacro("MYSQLINI(.T.)").logical());
    EXPECT_EQ(text("cIp"), std::string("10.0.0.9") + std::string(32, ' '));
    EXPECT_EQ(kit::ZxSettings(vm).number("nPort", -1), 3306);
    // The mask from the file replaces DD-MM-AAAA, so the same date now comes out year first.
    EXPECT_EQ(vm.evalMacro("EVAL(oZx:bSqlDate, 7, 3, 2024)").text(), "2024/03/07");
}

TEST_F(MysqlSetupTest, ConnectingCreatesOnlyMissingDatabasesWithoutRegardToCase) {
    // The settings are filled by hand because this test calls the loading and connecting steps
    // directly, without MYSQLINI.
    const auto& env = zx::test::MariadbEnv::get();
    set("cIp", Value("127.0.0.1"));
    set("cLogin", Value(env.user));
    set("cPass", Value(env.password));
    set("nPort", Value::integer(env.port));
    // The configuration database exists already, named in upper case here.
    std::ofstream(work.path() / "ZX" / "ODBC.INI", std::ios::trunc)
        << "[A]\r\nDATABASE=" << platform::cp1252Upper(config.name()) << "\r\n[B]\r\nDATABASE=" << data.name()
        << "\r\n";
    // Created under the name as it stands, while the definition has it in upper case. On a server
    // with case-sensitive names an exact comparison would miss it and create a second one.
    zx::test::execSql(zx::test::connectMysql(env, zx::test::Transport::Socket).get(),
                      "CREATE DATABASE `" + config.name() + "`");
    // The definitions must be loaded first, as MYSQLCONECT works from them.
    vm.evalMacro("LOADDSN()");
    EXPECT_TRUE(vm.evalMacro("MYSQLCONECT()").logical());
    EXPECT_TRUE(data.exists());
    // Counting without regard to case would give 2 if a twin had been created.
    EXPECT_EQ(zx::test::queryValue(zx::test::connectMysql(env, zx::test::Transport::Socket).get(),
                                   "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE UPPER(SCHEMA_NAME) = UPPER('" +
                                       config.name() + "')"),
              "1");

    // No definitions: the box and false.
    std::ofstream(work.path() / "ZX" / "ODBC.INI", std::ios::trunc) << "";
    // Emptying the file is not enough, since the program still holds the definitions loaded
    // earlier; they are loaded again before connecting.
    vm.evalMacro("LOADDSN(, .T.)");
    EXPECT_FALSE(vm.evalMacro("MYSQLCONECT()").logical());
    EXPECT_NE(prompts->transcriptText().find("No hay Bases de Datos Definidas"), std::string::npos);
}

TEST_F(MysqlSetupTest, EnginesWithoutADriverSaySo) {
    EXPECT_FALSE(vm.evalMacro("ADSINI()").logical());
    EXPECT_FALSE(vm.evalMacro("MSSQLINI()").logical());
    // Read once after both calls, so the transcript must hold both messages. Each call returns
    // false instead of throwing.
    const std::string said = prompts->transcriptText();
    EXPECT_NE(said.find("ADS no soportado"), std::string::npos) << said;
    EXPECT_NE(said.find("MSSQL no soportado"), std::string::npos) << said;
}

}  // namespace
}  // namespace zx::db
