// Many users on one table through the record form: two users changing one
// row, numbers and memos drawn by concurrent stations, the audit row as
// part of the save, and twenty stations (processes of this test program,
// each with its own connection) including and modifying at once, checked
// afterwards with SQL.
#include "database_form_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "db/data_dictionary.h"
#include "common/hooks_runner.h"
#include "kit/zx_settings.h"
#include "support/native_access.h"
#include "table/statement_runner.h"

extern char** environ;

namespace zx::forms::test {
namespace {

// The audit row written on the form's own connection, inside its save.
constexpr std::string_view kAudit = R"zx(FUNCTION Main(cCode, cTable, cKey, oForm)
IF oZx:lAuditFails
   RETURN .F.
ENDIF
RETURN oForm:oDb:Execute("INSERT INTO ZXAUDITORIA (AUD_EVENTO, AUD_TABLA, AUD_CLAVE) VALUES ('" + cCode + "', '" + ;
   AllTrim(cTable) + "', '" + AllTrim(cKey) + "')")
)zx";

constexpr std::string_view kHooks = R"(FUNCTION Main()
RETURN NIL
)";

// The table's commit hook sees every statement a form's save sends.
constexpr std::string_view kCommitHook = R"(FUNCTION Main(cSql, oDb, cType, oTable)
oZx:cCommitSeen := oZx:cCommitSeen + cSql + ";"
RETURN NIL
)";

void makeTables(const std::function<void(const std::string&)>& sql) {
    sql("CREATE TABLE CLIENTES (CLI_CODIGO CHAR(6) NOT NULL PRIMARY KEY, CLI_NOMBRE VARCHAR(30) NOT NULL DEFAULT '',"
        " CLI_CIUDAD VARCHAR(20) NOT NULL DEFAULT '', CLI_SALDO INT NOT NULL DEFAULT 0, CLI_MEMO INT NOT NULL DEFAULT 0)"
        " ENGINE=InnoDB");
    sql("INSERT INTO CLIENTES VALUES ('000000','Cliente compartido','Lima',0,0)");
    sql("CREATE TABLE ZXMEMO (MEM_NUMERO INT PRIMARY KEY, MEM_ID VARCHAR(20), MEM_DESCRI VARCHAR(100),"
        " MEM_MEMO TEXT) ENGINE=InnoDB");
    sql("CREATE TABLE ZXAUDITORIA (AUD_NUMERO INT NOT NULL AUTO_INCREMENT, AUD_EVENTO CHAR(4) NOT NULL DEFAULT '',"
        " AUD_TABLA CHAR(40) NOT NULL DEFAULT '', AUD_CLAVE CHAR(100) NOT NULL DEFAULT '',"
        " PRIMARY KEY (AUD_NUMERO)) ENGINE=InnoDB");
}

// The record form's settings over one database of the test server.
void connectForms(xbase::Vm& vm, const std::string& database,
                  const zx::test::MariadbEnv& env = zx::test::MariadbEnv::get()) {
    zx::test::setNativeAccess(vm, env, database);
    kit::ZxSettings zx(vm);
    zx.set("cIdMemo", Value("EMP01"));
    zx.set("lAuditFails", Value(false));
    vm.call("ADD_DSN", {Value(database), Value(""), Value(""), Value("MYSQL")});
    for (const char* t : {"CLIENTES", "ZXMEMO", "ZXAUDITORIA"})
        db::DataDictionary::of(vm).addTable("0100", t, database);
}

class ManyUsersTest : public DatabaseFormTest {
protected:
    ManyUsersTest() : DatabaseFormTest("zxmany") {}

    void SetUp() override {
        DatabaseFormTest::SetUp();
        makeTables([this](const std::string& s) { sql(s); });
        connectForms(*vm, database.name());
        writeScript("AUDITORIA", kAudit);
        writeScript("CLIHOOKS", kHooks);
        writeScript("TTABLE_COMMIT", kCommitHook);
        kit::ZxSettings(*vm).set("cCommitSeen", Value(""));
    }
    // A browsing form over the clients chosen by `where`, without a window.
    void openForm(std::string_view name, std::string_view where) {
        run({std::string(name) + " := ZXEDIT():New('Clientes', , '" + std::string(name) + "')",
             std::string(name) + ":nMode := 1", std::string(name) + ":SetScript('CLIHOOKS')",
             std::string(name) + ":SetTable([SELECT * FROM CLIENTES WHERE " + std::string(where) + "], .F.)"});
    }
    std::string lastBox() const { return boxes().empty() ? std::string() : boxes().back(); }
};

// Two users on one row: different fields both land; the same field changed
// by both is refused for the second, who keeps the values typed and
// writes nothing (not even the audit row).
TEST_F(ManyUsersTest, ChangesOfOneRowByTwoUsers) {
    openForm("oA", "CLI_CODIGO='000000'");
    openForm("oB", "CLI_CODIGO='000000'");
    run({"oA:Load(3)", "oB:Load(3)", "oA:CLI_NOMBRE := 'Nombre de A'", "oB:CLI_CIUDAD := 'Cusco'"});
    ASSERT_TRUE(eval("oA:Save()").logical()) << lastBox();
    ASSERT_TRUE(eval("oB:Save()").logical()) << lastBox();
    EXPECT_EQ(one("SELECT CONCAT(CLI_NOMBRE,'|',CLI_CIUDAD) FROM CLIENTES WHERE CLI_CODIGO='000000'"),
              "Nombre de A|Cusco");
    // Each modify went through the table's commit hook, writing its own column only.
    const std::string seen(kit::ZxSettings(*vm).text("cCommitSeen"));
    EXPECT_NE(seen.find("SET CLI_NOMBRE='Nombre de A' WHERE"), std::string::npos) << seen;
    EXPECT_NE(seen.find("SET CLI_CIUDAD='Cusco' WHERE"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("CLI_SALDO="), std::string::npos) << seen;

    openForm("oC", "CLI_CODIGO='000000'");
    openForm("oD", "CLI_CODIGO='000000'");
    run({"oC:Load(3)", "oD:Load(3)", "oC:CLI_SALDO := oC:CLI_SALDO + 1", "oD:CLI_SALDO := oD:CLI_SALDO + 1",
         "oD:CLI_NOMBRE := 'Nombre de D'"});
    ASSERT_TRUE(eval("oC:Save()").logical()) << lastBox();
    const std::string audits = one("SELECT COUNT(*) FROM ZXAUDITORIA");
    prompts->clear();
    EXPECT_FALSE(eval("oD:Save()").logical());
    EXPECT_EQ(countShown("Otro usuario modificó"), 1) << lastBox();
    EXPECT_EQ(eval("oD:nOption").num(), 3);
    EXPECT_EQ(text("AllTrim(oD:CLI_NOMBRE)"), "Nombre de D");
    EXPECT_EQ(one("SELECT CONCAT(CLI_NOMBRE,'|',CLI_SALDO) FROM CLIENTES WHERE CLI_CODIGO='000000'"),
              "Nombre de A|1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM ZXAUDITORIA"), audits);
    EXPECT_EQ(one("SELECT @@in_transaction"), "0");
}

// An include draws its code and its memo number from the counters inside
// its transaction; a code another station wrote meanwhile is skipped; the
// code offered on screen stays zero-filled.
TEST_F(ManyUsersTest, NumbersAndMemosComeFromTheCounters) {
    openForm("oA", "1=0");
    run({"oA:Load(1)", "oA:CLI_CODIGO := oA:Incremental('CLI_CODIGO', .T.)", "oA:SetMemo('CLI_MEMO')",
         "oA:CLI_NOMBRE := 'Primero'", "oA:aMemo[8] := 'memo Primero'"});
    EXPECT_EQ(text("oA:CLI_CODIGO"), "000001");
    ASSERT_TRUE(eval("oA:Save()").logical()) << lastBox();
    EXPECT_EQ(text("oA:CLI_CODIGO"), "000002");  // the next include is offered
    EXPECT_EQ(one("SELECT CNT_VALOR FROM ZXCONTADOR WHERE CNT_CLAVE='CLIENTES.CLI_CODIGO'"), "000001");
    // Another program writes the offered code and a memo number behind the counters' back.
    sql("INSERT INTO CLIENTES VALUES ('000002','Ajeno','',0,2)");
    sql("INSERT INTO ZXMEMO VALUES (2,'EMP01','','memo Ajeno')");
    run({"oA:CLI_NOMBRE := 'Segundo'", "oA:aMemo[8] := 'memo Segundo'"});
    ASSERT_TRUE(eval("oA:Save()").logical()) << lastBox();
    EXPECT_EQ(one("SELECT CONCAT(c.CLI_CODIGO,'|',m.MEM_MEMO) FROM CLIENTES c JOIN ZXMEMO m ON m.MEM_NUMERO=c.CLI_MEMO"
                  " WHERE c.CLI_NOMBRE='Segundo'"),
              "000003|memo Segundo");
    EXPECT_EQ(one("SELECT MEM_MEMO FROM ZXMEMO WHERE MEM_NUMERO=2"), "memo Ajeno");
    EXPECT_EQ(one("SELECT COUNT(*) FROM ZXAUDITORIA WHERE AUD_EVENTO='DINC'"), "2");
    // A memo edited on a modify is written under the number its row holds.
    openForm("oB", "CLI_CODIGO='000001'");
    run({"oB:Load(3)", "oB:SetMemo('CLI_MEMO')", "oB:aMemo[8] := 'memo Primero cambiado'"});
    ASSERT_TRUE(eval("oB:Save()").logical()) << lastBox();
    EXPECT_EQ(one("SELECT MEM_MEMO FROM ZXMEMO m JOIN CLIENTES c ON c.CLI_MEMO=m.MEM_NUMERO WHERE c.CLI_CODIGO='000001'"),
              "memo Primero cambiado");
    EXPECT_EQ(one("SELECT COUNT(*) FROM ZXMEMO"), "3");
}

// The audit row is part of the save: an audit program that cannot write
// it fails the save, and neither the row nor its memo stays.
TEST_F(ManyUsersTest, AnAuditThatFailsFailsTheSave) {
    set("lAuditFails", Value(true));
    openForm("oA", "1=0");
    run({"oA:Load(1)", "oA:CLI_CODIGO := oA:Incremental('CLI_CODIGO', .T.)", "oA:SetMemo('CLI_MEMO')",
         "oA:CLI_NOMBRE := 'Sin auditoria'", "oA:aMemo[8] := 'memo'"});
    prompts->clear();
    EXPECT_FALSE(eval("oA:Save()").logical());
    EXPECT_EQ(countShown("No se pudo registrar la auditoría"), 1) << lastBox();
    EXPECT_EQ(one("SELECT COUNT(*) FROM CLIENTES WHERE CLI_NOMBRE='Sin auditoria'"), "0");
    EXPECT_EQ(one("SELECT COUNT(*) FROM ZXMEMO"), "0");
    EXPECT_EQ(eval("oA:nOption").num(), 1);
    // The same save once the audit can be written.
    set("lAuditFails", Value(false));
    ASSERT_TRUE(eval("oA:Save()").logical()) << lastBox();
    EXPECT_EQ(one("SELECT COUNT(*) FROM CLIENTES c JOIN ZXMEMO m ON m.MEM_NUMERO=c.CLI_MEMO"
                  " WHERE c.CLI_NOMBRE='Sin auditoria' AND m.MEM_MEMO='memo'"),
              "1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM ZXAUDITORIA WHERE AUD_EVENTO='DINC'"), "1");
}

// ---- twenty stations at once ------------------------------------------------------------------

constexpr int kStations = 20;
constexpr int kOperations = 16;  // per station: half includes, half modifies

// The last box shown, on one line.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

const char* envText(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// One station: a process of this program with its own VM and connection,
// run by the test below through the environment.
class StationTest : public RecordFormTest {};

TEST_F(StationTest, Station) {
    const std::string database = envText("ZX_STATION_DATABASE");
    if (database.empty()) GTEST_SKIP() << "run by ManyUsersTest.TwentyStationsIncludeAndModifyAtOnce";
    db::registerDbLibrary(vm->registry());
    table::registerTableLibrary(vm->registry());
    grid::registerGridLibrary(vm->registry());
    connectForms(*vm, database);
    writeScript("AUDITORIA", kAudit);
    writeScript("CLIHOOKS", kHooks);
    const std::string station = envText("ZX_STATION_NAME");
    std::ofstream out(envText("ZX_STATION_OUT"), std::ios::binary);
    for (int op = 0; op < kOperations; ++op) {
        const std::string name = station + "-" + std::to_string(op);
        prompts->clear();
        if (op % 2 == 0) {
            run({"oF := ZXEDIT():New('Clientes', , 'oF')", "oF:nMode := 1", "oF:SetScript('CLIHOOKS')",
                 "oF:SetTable([SELECT * FROM CLIENTES WHERE 1=0], .F.)", "oF:Load(1)",
                 "oF:CLI_CODIGO := oF:Incremental('CLI_CODIGO', .T.)", "oF:SetMemo('CLI_MEMO')",
                 "oF:CLI_NOMBRE := '" + name + "'", "oF:aMemo[8] := 'memo " + name + "'"});
            const bool ok = eval("oF:Save()").logical();
            out << "INC " << name << " " << (ok ? "OK" : "FAIL") << " "
                << (ok || boxes().empty() ? std::string() : oneLine(boxes().back())) << "\n";
        } else {
            run({"oF := ZXEDIT():New('Clientes', , 'oF')", "oF:nMode := 1", "oF:SetScript('CLIHOOKS')",
                 "oF:SetTable([SELECT * FROM CLIENTES WHERE CLI_CODIGO='000000'], .F.)", "oF:Load(3)",
                 "oF:CLI_SALDO := oF:CLI_SALDO + 1"});
            const bool ok = eval("oF:Save()").logical();
            const bool refused = !ok && countShown("Otro usuario modificó") > 0;
            out << "MOD " << name << " " << (ok ? "OK" : refused ? "REFUSED" : "FAIL") << " "
                << (ok || boxes().empty() ? std::string() : oneLine(boxes().back())) << "\n";
        }
        run({"oF:End()", "oF := NIL"});
        out.flush();
    }
}

// Twenty stations include clients (zero-filled code and memo) and add 1
// to one shared client's balance, a bounded number of times each; then
// the database holds exactly what the stations were told.
TEST_F(ManyUsersTest, TwentyStationsIncludeAndModifyAtOnce) {
    std::vector<pid_t> children;
    std::vector<std::filesystem::path> outputs;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (int s = 0; s < kStations; ++s) {
        const std::filesystem::path out = work.path() / ("station" + std::to_string(s) + ".txt");
        outputs.push_back(out);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        env.push_back("ZX_STATION_DATABASE=" + database.name());
        env.push_back("ZX_STATION_NAME=E" + std::to_string(s));
        env.push_back("ZX_STATION_OUT=" + out.string());
        env.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string a0 = self, a1 = "--gtest_filter=StationTest.Station";
        char* argv[] = {a0.data(), a1.data(), nullptr};
        pid_t pid = 0;
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid, self.c_str(), &quiet, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(spawned, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a station ended with " << status;
    }
    std::map<std::string, int> counts;
    std::vector<std::string> included, failed;
    for (const auto& path : outputs) {
        std::ifstream in(path);
        std::string line;
        int lines = 0;
        while (std::getline(in, line)) {
            ++lines;
            std::istringstream words(line);
            std::string kind, name, result;
            words >> kind >> name >> result;
            ++counts[kind + " " + result];
            if (kind == "INC" && result == "OK") included.push_back(name);
            if (result == "FAIL") failed.push_back(line);
        }
        EXPECT_EQ(lines, kOperations) << path;
    }
    // No save failed (a refused modify is not a failure): none lost to a deadlock.
    EXPECT_TRUE(failed.empty()) << failed.size() << " failed, first: " << failed.front();
    const int includes = counts["INC OK"];
    const int modifies = counts["MOD OK"];
    std::printf("includes %d, modifies %d, refused %d, failed %zu\n", includes, modifies, counts["MOD REFUSED"],
                failed.size());
    EXPECT_EQ(includes, kStations * kOperations / 2);
    EXPECT_GT(modifies, 0);
    EXPECT_EQ(modifies + counts["MOD REFUSED"] + counts["MOD FAIL"], kStations * kOperations / 2);
    // Every include that answered success is there once, with its own memo.
    EXPECT_EQ(one("SELECT COUNT(*) FROM CLIENTES WHERE CLI_CODIGO<>'000000'"), std::to_string(includes));
    EXPECT_EQ(one("SELECT COUNT(DISTINCT CLI_NOMBRE) FROM CLIENTES WHERE CLI_CODIGO<>'000000'"), std::to_string(includes));
    EXPECT_EQ(one("SELECT COUNT(DISTINCT CLI_MEMO) FROM CLIENTES WHERE CLI_CODIGO<>'000000'"), std::to_string(includes));
    EXPECT_EQ(one("SELECT COUNT(*) FROM CLIENTES c JOIN ZXMEMO m ON m.MEM_NUMERO=c.CLI_MEMO"
                  " WHERE m.MEM_MEMO=CONCAT('memo ', c.CLI_NOMBRE)"),
              std::to_string(includes));
    EXPECT_EQ(one("SELECT COUNT(*) FROM ZXMEMO"), std::to_string(includes));
    // Codes zero-filled and without gaps: the counter handed out each once.
    EXPECT_EQ(one("SELECT MAX(CLI_CODIGO) FROM CLIENTES"), [&] {
        char code[8];
        std::snprintf(code, sizeof code, "%06d", includes);
        return std::string(code);
    }());
    // Every increment that answered success is in the balance: none lost.
    EXPECT_EQ(one("SELECT CLI_SALDO FROM CLIENTES WHERE CLI_CODIGO='000000'"), std::to_string(modifies));
    // One audit row per successful save, none for the others.
    EXPECT_EQ(one("SELECT COUNT(*) FROM ZXAUDITORIA WHERE AUD_EVENTO='DINC'"), std::to_string(includes));
    EXPECT_EQ(one("SELECT COUNT(*) FROM ZXAUDITORIA WHERE AUD_EVENTO='DMOD'"), std::to_string(modifies));
}


// ---- the server killed during saves ------------------------------------------------------------

// A private server of the test's own (the shared one serves other tests),
// killed inside the saves and started again as the fixture starts it.
class ServerKillTest : public RecordFormTest {
protected:
    void SetUp() override {
        RecordFormTest::SetUp();
        db::registerDbLibrary(vm->registry());
        table::registerTableLibrary(vm->registry());
        grid::registerGridLibrary(vm->registry());
        folder = work.path() / "srv";
        envFile = work.path() / "srv.env";
        ASSERT_EQ(server("start"), 0);
        env = zx::test::MariadbEnv::fromFile(envFile.string());
        auto admin = zx::test::connectMysql(env, zx::test::Transport::Socket);
        zx::test::execSql(admin.get(), "CREATE DATABASE zxkill CHARACTER SET latin1");
        raw = zx::test::connectMysql(env, zx::test::Transport::Socket, "zxkill");
        makeTables([this](const std::string& s) { zx::test::execSql(raw.get(), s); });
        connectForms(*vm, "zxkill", env);
    }
    void TearDown() override {
        vm->call("CLOSEALLTABLE");
        vm->call("MYSQLCLOSEDATABASE");
        raw.reset();
        server("stop", " --remove");
        RecordFormTest::TearDown();
    }
    int server(const std::string& verb, const std::string& more = "") {
        const std::string command = "bash '" + std::string(ZX_SOURCE_DIR) + "/scripts/mariadb.sh' " + verb + " --dir '" +
                                    folder.string() + "'" + (verb == "start" ? " --env-file '" + envFile.string() + "'" : "") +
                                    more + " >/dev/null 2>&1";
        return std::system(command.c_str());
    }
    // SIGKILL to the server, and the wait for it to be gone.
    void killServer() {
        std::ifstream in(folder / "mariadbd.pid");
        pid_t pid = 0;
        in >> pid;
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        for (int i = 0; i < 2000 && ::kill(pid, 0) == 0; ++i) ::usleep(5000);
        ++kills;
    }
    std::string one(const std::string& s) {
        try {
            return zx::test::queryValue(raw.get(), s);
        } catch (const std::exception& e) {
            return std::string("<error> ") + e.what();
        }
    }

    std::filesystem::path folder, envFile;
    zx::test::MariadbEnv env;
    zx::test::MysqlHandle raw;
    int kills = 0;
};

// Includes with a memo in a loop; the server is killed inside some saves
// (after the row and the memo were sent, before the commit) and between
// others, then started again. Every save that answered true has its row,
// its own memo and its audit row; no other save left any of them; the same
// form saves again once the server is back, without a new program.
TEST_F(ServerKillTest, EverySaveThatAnsweredTrueIsWholeAndNoOtherLeftAnything) {
    constexpr int kSaves = 24;
    const std::set<int> killInside = {4, 11, 17};
    const std::set<int> killBefore = {8, 20};
    int save = -1;
    common::ScopedHookRunner hooks([&](xbase::Vm& vm, std::string_view program,
                                       std::span<const Value> args) -> common::HookResult {
        if (program != "AUDITORIA" || args.size() < 4) return {};
        if (killInside.contains(save)) killServer();
        const Value db = xbase::readData(vm, args[3], "oDb");
        const auto r = table::runStatement(vm, db,
                                           "INSERT INTO ZXAUDITORIA (AUD_EVENTO, AUD_TABLA, AUD_CLAVE) VALUES ('" +
                                               std::string(args[0].text()) + "','" + std::string(args[1].text()) +
                                               "','" + std::string(args[2].text()) + "')");
        return {true, Value(r.ok)};
    });
    run({"oF := ZXEDIT():New('Clientes', , 'oF')", "oF:nMode := 1",
         "oF:SetTable([SELECT * FROM CLIENTES WHERE 1=0], .F.)", "oF:Load(1)",
         "oF:CLI_CODIGO := oF:Incremental('CLI_CODIGO', .T.)", "oF:SetMemo('CLI_MEMO')"});
    std::vector<std::pair<std::string, bool>> results;
    std::vector<std::string> why(kSaves);
    for (save = 0; save < kSaves; ++save) {
        if (killBefore.contains(save)) killServer();
        const std::string name = "K" + std::to_string(save);
        run({"oF:CLI_NOMBRE := '" + name + "'", "oF:aMemo[8] := 'memo " + name + "'"});
        prompts->clear();
        const bool ok = eval("oF:Save()").logical();
        results.emplace_back(name, ok);
        if (!ok && !boxes().empty()) why[static_cast<std::size_t>(save)] = oneLine(boxes().back());
        if (killInside.contains(save) || killBefore.contains(save)) {
            EXPECT_FALSE(ok) << name << " answered true with the server gone";
            ASSERT_EQ(server("start"), 0) << "the server did not start again";
            raw = zx::test::connectMysql(env, zx::test::Transport::Socket, "zxkill");
            // The form is still in its include, its values kept.
            EXPECT_EQ(eval("oF:nOption").num(), 1);
        }
    }
    EXPECT_EQ(kills, 5);
    int succeeded = 0;
    for (const auto& [name, ok] : results) {
        succeeded += ok;
        const std::string rows = one("SELECT COUNT(*) FROM CLIENTES WHERE CLI_NOMBRE='" + name + "'");
        const std::string memos = one("SELECT COUNT(*) FROM ZXMEMO WHERE MEM_MEMO='memo " + name + "'");
        const std::string whole =
            one("SELECT COUNT(*) FROM CLIENTES c JOIN ZXMEMO m ON m.MEM_NUMERO=c.CLI_MEMO"
                " JOIN ZXAUDITORIA a ON a.AUD_CLAVE=c.CLI_CODIGO AND a.AUD_EVENTO='DINC'"
                " WHERE c.CLI_NOMBRE='" + name + "' AND m.MEM_MEMO='memo " + name + "'");
        EXPECT_EQ(rows, ok ? "1" : "0") << name;
        EXPECT_EQ(memos, ok ? "1" : "0") << name;
        EXPECT_EQ(whole, ok ? "1" : "0") << name;
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM ZXAUDITORIA"), std::to_string(succeeded));
    EXPECT_EQ(one("SELECT COUNT(*) FROM ZXMEMO"), std::to_string(succeeded));
    // Back to work without a new program: the saves after the last kill land.
    for (int n = 21; n < kSaves; ++n) EXPECT_TRUE(results[static_cast<std::size_t>(n)].second) << results[n].first << ": " << why[n];
    EXPECT_GE(succeeded, kSaves - 5 - 3);
}

}  // namespace
}  // namespace zx::forms::test
