// The record form's save against the same statements sent raw, ratios
// printed in one run.
//
// 1. Modify: a form's save of one changed field (its transaction, the
//    UPDATE of the changed column, the audit row, the commit) against
//    START TRANSACTION / UPDATE / audit INSERT / COMMIT sent raw on the
//    form's own connection. Alternating rounds; medians.
// 2. Include: saves per second with 1, 10 and 50 stations at once (each a
//    process of this program with its own VM and connection, started
//    together once all are ready), against as many client-library threads
//    sending the same statements raw: the counter locked and moved on,
//    the row, the audit row, the commit.
//
// Needs a running server: the connection file named by ZX_TEST_MARIADB_ENV.
// Run: ZX_TEST_MARIADB_ENV=<file> build/default/bench/zx_bench_forms_save
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include "common/common_functions.h"
#include "common/hooks_runner.h"
#include "db/data_dictionary.h"
#include "db/db_library.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "forms/forms_library.h"
#include "kit/kit_classes.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "kit/zx_settings.h"
#include "script/script_engine.h"
#include "support/mariadb_env.h"
#include "support/native_access.h"
#include "table/statement_runner.h"
#include "table/table_library.h"
#include "xbase/memvars.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/runtime.h"

// Times a save made through form objects against the bare SQL for it, first for changing one field
// and then for adding rows from several stations at once. The main process creates a temporary
// database and its tables, runs the modify part on a form of its own, and then starts copies of
// itself with --station. Such a copy builds a Station on the same database, reports over a pipe
// that it is ready, waits for one byte and prints its times, from which the parent works out a
// rate. The raw side does its includes with threads inside the parent. Tables have to exist before
// a Station's form opens them.
extern char** environ;

namespace {

using zx::xbase::Value;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Start and end times from different processes are subtracted from one another in the parent, so
// they need a clock with an epoch all of them share. The steady clock used elsewhere promises no
// such epoch.
double wallNow() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Takes its own copy, so sorting leaves the caller's list in order. With the seven rounds used
// here it returns index 3, the fourth smallest; an even count would give the upper of the two
// middle values, and an empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// QApplication keeps referring to argc and argv for as long as it lives, so these are static and
// not locals that die on return. The object is built on the first call and never deleted, which
// keeps it out of the teardown of statics at exit.
QApplication& app() {
    static int argc = 3;
    static char name[] = "zx_bench_forms_save";
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    static auto* a = new QApplication(argc, argv);
    return *a;
}

void sql(MYSQL* m, const std::string& s) { zx::test::execSql(m, s); }

// A VM with the forms over one database; the audit hook writes its row on
// the form's own connection, as the product's audit program does.
struct Station {
    // Members are destroyed in reverse order, so the VM declared first outlives the prompter scope
    // and the hook below. The prompter likewise has to precede the scope that is built from it.
    zx::xbase::Vm vm;
    std::shared_ptr<zx::kit::ScriptedPrompter> prompter = std::make_shared<zx::kit::ScriptedPrompter>();
    zx::kit::ScopedPrompter scope{prompter};
    zx::common::ScopedHookRunner audit{[](zx::xbase::Vm& vm, std::string_view program,
                                          std::span<const Value> args) -> zx::common::HookResult {
        // Another program name, or a call with too few arguments, gets an empty result. The count
        // matters because args[3] is read next: it is the object whose oDb supplies the connection
        // for the audit row.
        if (program != "AUDITORIA" || args.size() < 4) return {};
        const Value db = zx::xbase::readData(vm, args[3], "oDb");
        const auto r = zx::table::runStatement(
            vm, db, "INSERT INTO ZXAUDITORIA (AUD_EVENTO, AUD_TABLA, AUD_CLAVE) VALUES ('" + std::string(args[0].text()) +
                        "','" + std::string(args[1].text()) + "','" + std::string(args[2].text()) + "')");
        return {true, Value(r.ok)};
    }};

    explicit Station(const std::string& database) {
        // The application comes before the kit classes are registered, and the registrations come
        // before the calls and macros that use them.
        app();
        zx::kit::registerKitClasses(vm.registry());
        zx::common::registerCommonFunctions(vm.registry());
        zx::db::registerDbLibrary(vm.registry());
        zx::table::registerTableLibrary(vm.registry());
        zx::script::registerScriptEngine(vm.registry());
        zx::forms::registerFormsFunctions(vm.registry());
        // The settings class is given no members here, only an error handler, and its one instance
        // becomes the public OZX.
        vm.registry().defineClass("TZXBENCHSETTINGS").onError(&zx::xbase::openRecordOnError);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.call("TZXBENCHSETTINGS"));
        zx::test::setNativeAccess(vm, zx::test::MariadbEnv::get(), database);
        vm.call("ADD_DSN", {Value(database), Value(""), Value(""), Value("MYSQL")});
        // The tables are listed under the same name the data source was just added with, so the
        // two must stay equal. ZXBIRAW is absent because only raw statements touch it.
        for (const char* t : {"ZXBS", "ZXBI", "ZXAUDITORIA"}) zx::db::DataDictionary::of(vm).addTable("0100", t, database);
    }
    Value eval(const std::string& e) { return vm.evalMacro(e); }
};

void makeTables(MYSQL* m) {
    // Two rows, so that the form can keep changing S_ID 1 while the raw peer changes S_ID 2.
    // InnoDB is needed for the transactions and row locks being measured.
    sql(m, "CREATE TABLE ZXBS (S_ID INT PRIMARY KEY, S_NOMBRE VARCHAR(40), S_CIUDAD VARCHAR(20)) ENGINE=InnoDB");
    sql(m, "INSERT INTO ZXBS VALUES (1,'Uno','Lima'),(2,'Dos','Cusco')");
    sql(m, "CREATE TABLE ZXBI (I_CODIGO CHAR(8) PRIMARY KEY, I_NOMBRE VARCHAR(40)) ENGINE=InnoDB");
    sql(m, "CREATE TABLE ZXAUDITORIA (AUD_NUMERO INT NOT NULL AUTO_INCREMENT, AUD_EVENTO CHAR(4) NOT NULL DEFAULT '',"
           " AUD_TABLA CHAR(40) NOT NULL DEFAULT '', AUD_CLAVE CHAR(100) NOT NULL DEFAULT '', PRIMARY KEY (AUD_NUMERO))"
           " ENGINE=InnoDB");
}

// ---- 1. modify ---------------------------------------------------------------------------------

void benchModify(const std::string& database) {
    Station s(database);
    s.eval("oB := ZXEDIT():New('Bench', , 'oB')");
    s.eval("oB:nMode := 1");
    s.eval("oB:SetTable('SELECT * FROM ZXBS WHERE S_ID=1', .F.)");
    s.eval("oB:Load(3)");
    // The handle is borrowed from the form's connection: it is not closed here and must not be
    // used after the Station is gone.
    MYSQL* raw = zx::db::connectionOfObject(s.vm, s.eval("oB:oDb"))->raw();
    constexpr int kRounds = 7, kSaves = 200;
    std::vector<double> form, peer;
    // One counter runs through both loops, so a save always writes a name unlike the one in its
    // row; the server can skip the write when the value is unchanged. Within a loop n % 7 steps by
    // one, and between rounds it jumps by 201, which is 5 modulo 7: the form ends round one at 199
    // % 7 = 3 and resumes at 400 % 7 = 1.
    std::int64_t n = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        for (int i = 0; i < kSaves; ++i) {
            s.eval("oB:S_NOMBRE := 'Nombre " + std::to_string(n++ % 7) + "'");
            // A refused save would make the timing meaningless, so the run stops after printing
            // the prompts that were recorded, which should tell why.
            if (!s.eval("oB:Save(.T.)").logical()) {
                std::fprintf(stderr, "the form's save was refused\n");
                for (const auto& e : s.prompter->transcript())
                    std::fprintf(stderr, "  %s: %s\n", e.prompt.title.c_str(), e.prompt.text.c_str());
                std::exit(1);
            }
        }
        // Each round adds one figure, the mean time of its 200 saves, and the median is later
        // taken over those means.
        form.push_back(seconds(t0, Clock::now()) / kSaves);
        t0 = Clock::now();
        for (int i = 0; i < kSaves; ++i) {
            sql(raw, "START TRANSACTION");
            sql(raw, "UPDATE ZXBS SET S_NOMBRE='Nombre " + std::to_string(n++ % 7) + "' WHERE S_ID=2 LIMIT 1");
            sql(raw, "INSERT INTO ZXAUDITORIA (AUD_EVENTO, AUD_TABLA, AUD_CLAVE) VALUES ('DMOD','ZXBS','2')");
            sql(raw, "COMMIT");
        }
        peer.push_back(seconds(t0, Clock::now()) / kSaves);
    }
    const double f = median(form), p = median(peer);
    // The times are in seconds, hence the factor 1e3. A form at 3 ms against 2 ms raw prints
    // 1.50x, so a larger ratio means a slower form.
    std::printf("modify save: form %.3f ms, raw %.3f ms, ratio %.2fx (goal <= 2x)\n", f * 1e3, p * 1e3, f / p);
}

// ---- 2. include --------------------------------------------------------------------------------

constexpr int kIncludes = 40;  // per station

// A station process: ready once set up, then on the go byte from stdin
// includes kIncludes rows; prints its start and end (wall clock).
int stationMain(const std::string& database, const std::string& name) {
    // Registration and setup happen before the ready line, which keeps them out of the measured
    // time.
    Station s(database);
    std::printf("ready\n");
    // Standard output is a pipe here and therefore buffered. Without the flush the parent would
    // wait for this line while the child waits for the go byte, and neither would move.
    std::fflush(stdout);
    char go = 0;
    if (read(0, &go, 1) != 1) return 2;
    const double start = wallNow();
    int failed = 0;
    for (int i = 0; i < kIncludes; ++i) {
        s.eval("oI := ZXEDIT():New('Bench', , 'oI')");
        s.eval("oI:nMode := 1");
        // The condition 1=0 selects no rows, so the query brings the table's columns but no data.
        s.eval("oI:SetTable('SELECT * FROM ZXBI WHERE 1=0', .F.)");
        s.eval("oI:Load(1)");
        s.eval("oI:I_CODIGO := oI:Incremental('I_CODIGO', .T.)");
        s.eval("oI:I_NOMBRE := '" + name + "-" + std::to_string(i) + "'");
        failed += !s.eval("oI:Save()").logical();
        s.eval("oI:End()");
    }
    // The parent reads this line back with sscanf as two doubles and an int, so the two formats
    // have to change together.
    std::printf("%.6f %.6f %d\n", start, wallNow(), failed);
    std::fflush(stdout);
    return 0;
}

struct Child {
    pid_t pid = 0;
    int in = -1;   // its stdin
    FILE* out = nullptr;
};

double formIncludesPerSecond(const std::string& database, int stations, const std::string& self) {
    std::vector<Child> children(static_cast<std::size_t>(stations));
    for (int k = 0; k < stations; ++k) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) std::exit(1);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // These actions run in the child in the order added: the pipe ends become descriptors 0
        // and 1, then the parent's ends are closed. Standard error stays shared with the parent.
        posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&fa, toChild[1]);
        posix_spawn_file_actions_addclose(&fa, fromChild[0]);
        // The last argument starts the names of the rows the station adds: station 3 of 10 is
        // S10_3, and its eighth row is named S10_3-7.
        std::string a0 = self, a1 = "--station", a2 = database, a3 = "S" + std::to_string(stations) + "_" + std::to_string(k);
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        if (posix_spawn(&children[k].pid, self.c_str(), &fa, nullptr, argv, environ) != 0) std::exit(1);
        posix_spawn_file_actions_destroy(&fa);
        // The parent drops the child's ends. If it kept the write end of the output pipe, fgets
        // would never see end of file when a child dies early.
        close(toChild[0]);
        close(fromChild[1]);
        children[k].in = toChild[1];
        children[k].out = fdopen(fromChild[0], "r");
    }
    char line[256];
    // All the ready lines are collected before the first go byte is sent, so no station starts
    // while another is still setting up.
    for (auto& c : children)
        if (!std::fgets(line, sizeof line, c.out)) std::exit(1);  // "ready"
    for (auto& c : children) {
        const char go = 'g';
        if (write(c.in, &go, 1) != 1) std::exit(1);
    }
    // The measured window runs from the earliest start to the latest end. Starts at 10.00 and
    // 10.02 with ends at 12.00 and 12.50 give 2.5 s, so two stations of 40 rows make 32 per
    // second. The seeds are extreme so that the first real values replace them.
    double first = 1e300, last = 0;
    int failed = 0;
    for (auto& c : children) {
        double a = 0, b = 0;
        int f = 0;
        if (std::fgets(line, sizeof line, c.out) && std::sscanf(line, "%lf %lf %d", &a, &b, &f) == 3) {
            first = std::min(first, a);
            last = std::max(last, b);
            failed += f;
        }
        std::fclose(c.out);
        close(c.in);
        int status = 0;
        waitpid(c.pid, &status, 0);
    }
    if (failed > 0) std::printf("  (%d form includes failed)\n", failed);
    return stations * kIncludes / (last - first);
}

// The same statements the form sends for one include, raw, by one thread
// per station on its own connection.
double rawIncludesPerSecond(const std::string& database, int stations) {
    // A connection cannot serve two threads at once, so each thread gets its own. They are opened
    // before the clock starts and outlive the threads, which are joined below.
    std::vector<zx::test::MysqlHandle> connections;
    for (int k = 0; k < stations; ++k)
        connections.push_back(zx::test::connectMysql(zx::test::MariadbEnv::get(), zx::test::Transport::Socket, database));
    // The counter row must exist before the threads try to lock it. IGNORE keeps its value on
    // later calls, so codes carry on: after 40 clean includes with one station, the ten-station
    // run starts at 00000041 and meets no duplicate key.
    sql(connections[0].get(), "INSERT IGNORE INTO ZXCONTADOR VALUES ('ZXBIRAW.I_CODIGO','00000000')");
    std::atomic<int> failed{0};
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (int k = 0; k < stations; ++k)
        threads.emplace_back([&, k] {
            MYSQL* m = connections[static_cast<std::size_t>(k)].get();
            for (int i = 0; i < kIncludes; ++i) {
                try {
                    // FOR UPDATE holds the counter row until the commit, so the threads take turns
                    // and no two can draw the same code.
                    sql(m, "START TRANSACTION");
                    const std::string last = zx::test::queryValue(
                        m, "SELECT CNT_VALOR FROM ZXCONTADOR WHERE CNT_CLAVE='ZXBIRAW.I_CODIGO' FOR UPDATE");
                    char code[24];
                    // Reads the text as a decimal number and pads it back to the eight characters
                    // of I_CODIGO: 00000041 becomes 00000042.
                    std::snprintf(code, sizeof code, "%08lld", std::atoll(last.c_str()) + 1);
                    sql(m, std::string("UPDATE ZXCONTADOR SET CNT_VALOR='") + code +
                               "' WHERE CNT_CLAVE='ZXBIRAW.I_CODIGO'");
                    sql(m, std::string("INSERT INTO ZXBIRAW (I_CODIGO,I_NOMBRE) VALUES ('") + code + "','R" +
                               std::to_string(k) + "-" + std::to_string(i) + "')");
                    sql(m, std::string("INSERT INTO ZXAUDITORIA (AUD_EVENTO, AUD_TABLA, AUD_CLAVE) VALUES "
                                       "('DINC','ZXBIRAW','") + code + "')");
                    sql(m, "COMMIT");
                } catch (const std::exception&) {
                    // The rollback frees the counter row for the other threads. It goes through
                    // mysql_query, which reports errors by its return value, because an exception
                    // leaving a thread function would end the program.
                    ++failed;
                    mysql_query(m, "ROLLBACK");
                }
            }
        });
    for (auto& t : threads) t.join();
    if (failed > 0) std::printf("  (%d raw includes failed)\n", failed.load());
    return stations * kIncludes / seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before the test database is made, so a station works on the parent's database and
    // creates none.
    if (argc == 4 && std::string(argv[1]) == "--station") return stationMain(argv[2], argv[3]);
    zx::test::TestDatabase database("zxbsave");
    auto admin = database.connect();
    makeTables(admin.get());
    // LIKE copies the columns and the primary key, so the raw side fills an equal table without
    // its codes clashing with the form's.
    sql(admin.get(), "CREATE TABLE ZXBIRAW LIKE ZXBI");
    sql(admin.get(), "CREATE TABLE IF NOT EXISTS ZXCONTADOR (CNT_CLAVE VARCHAR(250) NOT NULL, CNT_VALOR VARCHAR(100)"
                     " NOT NULL DEFAULT '', PRIMARY KEY (CNT_CLAVE)) ENGINE=InnoDB");
    benchModify(database.name());
    // posix_spawn does not search PATH, so the stations are started from the full path of the
    // running program, which Linux gives through this link.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (int stations : {1, 10, 50}) {
        const double form = formIncludesPerSecond(database.name(), stations, self);
        const double raw = rawIncludesPerSecond(database.name(), stations);
        // These are rates, not times, so the division is turned round: 50/s for the form against
        // 100/s raw prints 2.00x, and a larger figure again means a slower form.
        std::printf("include saves, %2d stations: form %.0f/s, raw %.0f/s, ratio %.2fx\n", stations, form, raw,
                    raw / form);
    }
    return 0;
}
