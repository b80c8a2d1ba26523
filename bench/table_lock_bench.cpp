// ZXSQLBEGIN with a table list on a table of 1,000,000 rows (the table
// locked for the transaction, then rolled back), beside the same
// ZXSQLBEGIN without a list (a bare BEGIN and ROLLBACK) in the same run:
// taking the lock must cost a round trip or two, not a walk of the table.
//
// Needs a running server: the connection file named by ZX_TEST_MARIADB_ENV.
// Run: ZX_TEST_MARIADB_ENV=<file> build/default/bench/zx_bench_table_lock
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "table_bench_server.h"
#include "xbase/runtime.h"

#include "db/data_dictionary.h"
#include "db/db_library.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "kit/zx_settings.h"
#include "support/mariadb_env.h"
#include "support/native_access.h"
#include "table/table_library.h"
#include "xbase/reflection.h"

namespace {

using zx::xbase::Value;

constexpr int kRows = 1'000'000;

struct Server : TableBenchServer {
    static Server& get() {
        static Server s;
        return s;
    }

private:
    Server() : TableBenchServer("zxblock") {
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXBLOCK (B_ID INT PRIMARY KEY, B_CANT INT, B_TEXTO VARCHAR(20)) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXBLOCK SELECT seq, seq % 97, CONCAT('fila ', seq) FROM seq_1_to_" +
                                         std::to_string(kRows));
        zx::test::setNativeAccess(vm, *database);
        zx::db::DataDictionary::of(vm).addTable("0100", "ZXBLOCK", database->name());
        vm.call("ADD_DSN", {Value(database->name()), Value(""), Value(""), Value("MYSQL")});
    }
};

void BM_BeginLockingTheTable(benchmark::State& state) {
    Server& s = Server::get();
    for (auto _ : state) {
        if (!s.vm.call("ZXSQLBEGIN", {Value(), Value(), Value("ZXBLOCK WRITE")}).logical())
            state.SkipWithError("ZXSQLBEGIN refused");
        s.vm.call("ZXSQLROLLBACK");
    }
}
BENCHMARK(BM_BeginLockingTheTable)->Unit(benchmark::kMillisecond);

void BM_PeerBeginWithoutLocks(benchmark::State& state) {
    Server& s = Server::get();
    for (auto _ : state) {
        if (!s.vm.call("ZXSQLBEGIN").logical()) state.SkipWithError("ZXSQLBEGIN refused");
        s.vm.call("ZXSQLROLLBACK");
    }
}
BENCHMARK(BM_PeerBeginWithoutLocks)->Unit(benchmark::kMillisecond);

}  // namespace
