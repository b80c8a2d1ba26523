// Statements per second through the native database object's ExecSQL, with
// the statement trace off and on, against mysql_real_query on a plain
// connection to the same server.
//
// Needs a running server: the connection file named by ZX_TEST_MARIADB_ENV
// (scripts/mariadb.sh start writes one; ctest's fixture does the same).
// Run: ZX_TEST_MARIADB_ENV=<file> build/default/bench/zx_bench_db_native
// The trace goes to TEMP/TRAZASQL.TXT of a temporary working folder.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "xbase/runtime.h"

#include "db/db_library.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "support/mariadb_env.h"
#include "support/temp_folder.h"
#include "xbase/reflection.h"

namespace {

using zx::xbase::Value;

// The statements measured: one the server does nothing for, and a
// one-row update of an InnoDB table.
const char* const kStatements[] = {"DO 1", "UPDATE bench_exec SET n = n + 1 WHERE id = 1"};

class Native {
public:
    static Native& get() {
        static Native n;
        return n;
    }
    zx::xbase::Vm vm;
    Value settings, con, db;
    std::unique_ptr<zx::test::TestDatabase> database;
    zx::test::MysqlHandle raw;
    zx::test_support::WorkFolder folder{"zx-bench-native"};

private:
    Native() : prompter_(std::make_shared<zx::kit::ScriptedPrompter>()), scope_(prompter_) {
        database = std::make_unique<zx::test::TestDatabase>("zxbnat");
        raw = database->connect();
        zx::test::execSql(raw.get(), "CREATE TABLE bench_exec (id INT PRIMARY KEY, n BIGINT) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO bench_exec VALUES (1, 0)");
        zx::db::registerDbLibrary(vm.registry());
        vm.registry().defineClass("TZXBENCHSETTINGS").onError(&zx::xbase::openRecordOnError);
        settings = vm.call("TZXBENCHSETTINGS");
        vm.memvars().declarePublic(*vm.symbol("OZX"), settings);
        const auto& env = database->env();
        con = vm.send(vm.call("TMSCONNECT"), "New");
        if (!vm.send(con, "Connect",
                     {Value("localhost"), Value(env.user), Value(env.password), Value(database->name()), Value(0),
                      Value(env.socket), Value()})
                 .logical())
            throw std::runtime_error("the native connection to the bench server failed");
        db = vm.send(vm.call("TMSDATABASE"), "New", {con, Value(database->name()), Value(true)});
    }
    std::shared_ptr<zx::kit::ScriptedPrompter> prompter_;
    zx::kit::ScopedPrompter scope_;
};

void BM_RawRealQuery(benchmark::State& state) {
    Native& n = Native::get();
    const std::string sql = kStatements[state.range(0)];
    for (auto _ : state) {
        if (mysql_real_query(n.raw.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0)
            state.SkipWithError(mysql_error(n.raw.get()));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(sql);
}

void execSqlBench(benchmark::State& state, bool trace) {
    Native& n = Native::get();
    n.vm.send(n.settings, "_lTracerSql", {Value(trace)});
    const Value sql(kStatements[state.range(0)]);
    for (auto _ : state) {
        if (!n.vm.send(n.db, "ExecSQL", {sql}).logical()) state.SkipWithError("ExecSQL failed");
    }
    n.vm.send(n.settings, "_lTracerSql", {Value(false)});
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(sql.text()));
}

void BM_ExecSqlTraceOff(benchmark::State& state) { execSqlBench(state, false); }
void BM_ExecSqlTraceOn(benchmark::State& state) { execSqlBench(state, true); }

// Statements per second of wall time: the server's work is most of it.
BENCHMARK(BM_RawRealQuery)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_ExecSqlTraceOff)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_ExecSqlTraceOn)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
