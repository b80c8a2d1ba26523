// The script runner reading programs from the script table ZXPROGRA of the
// test server, and storing there a source found only as a file.
#include "runner_fixture.h"
#include "support/mariadb_env.h"

namespace zx::script::test {
namespace {

// Runs programs by name through EJECUTAR while their sources sit in the table ZXPROGRA of a test
// database. The fixture creates the table and one row over its own connection; the runner reaches
// the same database through the oZx settings or through a source installed on the VM. A source
// found in the table is written to SCRIPT, compiled into DARURAV and run. With lScrAppend on, a
// source that exists only as a file travels the other way, into the table.
constexpr const char* kProgramTable =
    "CREATE TABLE ZXPROGRA (PRG_CODIGO CHAR(30) NOT NULL DEFAULT '', PRG_DESCRI CHAR(120) NOT NULL DEFAULT '',"
    " PRG_TEXTO LONGTEXT NULL, PRG_MEMO LONGTEXT NULL, PRG_FECHA DATE NULL, PRG_FCHACT DATE NULL,"
    " PRG_HORA CHAR(8) NOT NULL DEFAULT '', PRG_ROW INT NOT NULL DEFAULT 0, PRG_COL INT NOT NULL DEFAULT 0,"
    " PRG_APLICA CHAR(2) NOT NULL DEFAULT '', PRG_CODADD CHAR(6) NOT NULL DEFAULT '',"
    " PRG_ALTER TINYINT(1) NOT NULL DEFAULT 0, PRIMARY KEY (PRG_CODIGO)) ENGINE=InnoDB";

class ProgramTableTest : public RunnerTest {
protected:
    void SetUp() override {
        RunnerTest::SetUp();
        admin_ = db_.connect();
        zx::test::execSql(admin_.get(), kProgramTable);
        // A text with a quote, a backslash and Windows-1252 letters, as the
        // editor stores it.
        source_ = src({"FUNCTION Main(n)", "RETURN 'a\\b' + \"'\" + 'Pe\xF1" "a' + STR(n, 1)"});
        const std::string escaped = [&] {
            // Escaping can double every byte and adds a terminating null, hence twice the size
            // plus one; the resize then trims to the length returned.
            std::string out(source_.size() * 2 + 1, '\0');
            out.resize(mysql_real_escape_string(admin_.get(), out.data(), source_.data(), source_.size()));
            return out;
        }();
        zx::test::execSql(admin_.get(),
                          "INSERT INTO ZXPROGRA (PRG_CODIGO, PRG_TEXTO) VALUES ('DESDEBD', '" + escaped + "')");
    }

    // The server of the settings: the configuration database named like
    // the configuration data source.
    void serverInSettings() {
        const zx::test::MariadbEnv& env = db_.env();
        eval("oZx:cIp := '" + env.host + "'");
        eval("oZx:nPort := " + std::to_string(env.port));
        eval("oZx:cLogin := '" + env.user + "'");
        // The password is sent as a value, not pasted into a macro text, so a quote in it cannot
        // break the expression.
        vm.send(eval("oZx"), "_cPass", {Value(env.password)});
        eval("oZx:cDsnConfig := '" + db_.name() + "'");
    }

    std::string column(const std::string& sql) { return zx::test::queryValue(admin_.get(), sql); }

    // Declared before admin_, so the connection closes before the database object is destroyed.
    zx::test::TestDatabase db_{"zxprg"};
    zx::test::MysqlHandle admin_;
    std::string source_;
};

TEST_F(ProgramTableTest, AProgramOnlyInTheTableIsWrittenCompiledAndRun) {
    serverInSettings();
    EXPECT_FALSE(exists("SCRIPT\\DESDEBD.SCR"));
    // The result carries its type letter, C: for text and L: for a logical. The literal is split
    // after \xF1 because the following a7 would be read as more hex digits.
    EXPECT_EQ(shown("EJECUTAR('DESDEBD', 7)"), platform::cp1252ToUtf8("C:a\\b'Pe\xF1" "a7"));
    // The file holds the same Windows-1252 bytes as the row; only the shown result is converted to
    // UTF-8.
    EXPECT_EQ(fileText(resolved("SCRIPT\\DESDEBD.SCR")), source_);
    EXPECT_TRUE(exists("DARURAV\\DESDEBD.KWS"));
    EXPECT_TRUE(reports.empty());
    // The next run finds it in memory, the one after a restart in its file.
    EXPECT_EQ(shown("EJECUTAR('DESDEBD', 8)"), platform::cp1252ToUtf8("C:a\\b'Pe\xF1" "a8"));
}

TEST_F(ProgramTableTest, PlaceholdersOfStoredTextsAreTurnedBack) {
    serverInSettings();
    // In this row CHAR(29) takes the place of the quote and CHAR(28) that of the backslash, so the
    // stored line becomes RETURN 'a\b'.
    zx::test::execSql(admin_.get(), "INSERT INTO ZXPROGRA (PRG_CODIGO, PRG_TEXTO) VALUES ('VIEJO', "
                                    "CONCAT('FUNCTION Main()', CHAR(13,10), 'RETURN ', CHAR(29), 'a', CHAR(28), 'b', "
                                    "CHAR(29), CHAR(13,10)))");
    EXPECT_EQ(shown("EJECUTAR('VIEJO')"), "C:a\\b");
    EXPECT_EQ(fileText(resolved("SCRIPT\\VIEJO.SCR")), src({"FUNCTION Main()", "RETURN 'a\\b'"}));
}

TEST_F(ProgramTableTest, ANameIsAValueNeverPartOfTheStatement) {
    serverInSettings();
    // Pasted into the SQL, this name would make the condition true for every row and bring back
    // DESDEBD. Used as a value it matches none, giving .F. and one report.
    EXPECT_EQ(shown("EJECUTAR(\"X' OR '1'='1\")"), "L:.F.");
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(exists("SCRIPT\\DESDEBD.SCR"));
}

TEST_F(ProgramTableTest, AnInstalledSourceServesWithoutTheSettingsServer) {
    const zx::test::MariadbEnv& env = db_.env();
    const std::string database = db_.name();
    // Only cIp is set in oZx below, so the connection details come from this function. Its
    // optional result leaves room for having no server to offer.
    setProgramSource(vm, makeMysqlProgramSource([&env, database](Vm&) {
        db::ConnectParams p;
        p.host = "localhost";
        p.socket = env.socket;
        p.user = env.user;
        p.password = env.password;
        p.database = database;
        return std::optional<db::ConnectParams>(p);
    }));
    eval("oZx:cIp := 'localhost'");
    EXPECT_EQ(shown("EJECUTAR('desdebd', 1)"), platform::cp1252ToUtf8("C:a\\b'Pe\xF1" "a1"));
}

TEST_F(ProgramTableTest, ASourceFoundOnlyAsAFileIsAppendedToTheTable) {
    serverInSettings();
    eval("oZx:lScrAppend := .T.");
    // The row's date is taken from this setting, which makes PRG_FECHA predictable. The test does
    // not fix the time, so only the length of PRG_HORA is checked.
    eval("oZx:dFecha := STOD('20261217')");
    writeSource("NUEVO", answering("nuevo"));
    EXPECT_EQ(shown("EJECUTAR('NUEVO')"), "C:nuevo");
    EXPECT_EQ(column("SELECT PRG_TEXTO FROM ZXPROGRA WHERE PRG_CODIGO='NUEVO'"), answering("nuevo"));
    EXPECT_EQ(column("SELECT PRG_DESCRI FROM ZXPROGRA WHERE PRG_CODIGO='NUEVO'"), "Recuperado SCRIPT\\NUEVO.SCR");
    EXPECT_EQ(column("SELECT PRG_FECHA FROM ZXPROGRA WHERE PRG_CODIGO='NUEVO'"), "2026-12-17");
    EXPECT_EQ(column("SELECT LENGTH(PRG_HORA) FROM ZXPROGRA WHERE PRG_CODIGO='NUEVO'"), "8");
    // A row already there is left as it is.
    writeSource("DESDEBD", answering("fichero"));
    // When both exist the file wins over the table, and lScrAppend does not overwrite the row.
    EXPECT_EQ(shown("EJECUTAR('DESDEBD', 1)"), "C:fichero");
    EXPECT_EQ(column("SELECT PRG_TEXTO FROM ZXPROGRA WHERE PRG_CODIGO='DESDEBD'"), source_);
}

}  // namespace
}  // namespace zx::script::test
