// The cursor's writing beside raw peers in the same run:
// - Commit of one replaced field of a row (an UPDATE of that field alone)
//   against the same UPDATE built with the connection's escaping and sent
//   through the client library;
// - 100 new rows through a cursor collecting them (SetInsert(100): one
//   statement) against the same 100 rows committed one by one;
// - 100 new rows through TINSERTINTO with 100 rows per statement against
//   the same multi-row INSERT built with the connection's escaping and sent
//   through the client library.
//
// Needs a running server: the connection file named by ZX_TEST_MARIADB_ENV.
// Run: ZX_TEST_MARIADB_ENV=<file> build/rel/bench/zx_bench_table_writing
#include <benchmark/benchmark.h>

#include <cstdio>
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

struct Server : TableBenchServer {
    static Server& get() {
        static Server s;
        return s;
    }

private:
    Server() : TableBenchServer("zxbwrite") {
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXBW (W_ID INT PRIMARY KEY, W_NOMBRE VARCHAR(40), W_SALDO DECIMAL(12,2), "
                          "W_ALTA DATE, W_ACTIVO TINYINT(1)) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXBW VALUES (1,'Uno',1,'2024-01-01',1),(2,'Dos',2,NULL,0)");
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXBI (I_DOC CHAR(8), I_NOMBRE VARCHAR(40), I_CANT DECIMAL(12,2)) ENGINE=InnoDB");
        zx::kit::ZxSettings s(vm);
        zx::test::setNativeAccess(vm, *database);
        s.set("cSqlDate", Value("AAAA-MM-DD"));
        zx::db::DataDictionary::of(vm).addTable("0100", "ZXBW", database->name());
        zx::db::DataDictionary::of(vm).addTable("0100", "ZXBI", database->name());
    }
};

// A text escaped by the raw connection, as a peer builds its statements.
std::string escapedBy(MYSQL* m, const std::string& text) {
    std::string out(text.size() * 2 + 1, '\0');
    out.resize(mysql_real_escape_string(m, out.data(), text.data(), text.size()));
    return out;
}

void BM_CommitUpdateOneField(benchmark::State& state) {
    Server& s = Server::get();
    const Value t = s.vm.call("OPENTABLE", {Value("SELECT * FROM ZXBW WHERE W_ID=1")});
    s.vm.send(t, "_cPrimary", {Value("W_ID")});
    s.vm.send(t, "_cWhere", {Value("")});
    s.vm.send(t, "Commit");
    std::int64_t n = 0;
    for (auto _ : state) {
        s.vm.send(t, "Replace", {Value("W_NOMBRE"), Value("Cliente O'Brien " + std::to_string(n++ % 1000))});
        if (!s.vm.send(t, "Commit").logical()) state.SkipWithError("Commit refused");
    }
    s.vm.send(t, "End");
}
BENCHMARK(BM_CommitUpdateOneField)->UseRealTime();

void BM_PeerRawUpdateOneField(benchmark::State& state) {
    MYSQL* m = Server::get().raw.get();
    std::int64_t n = 0;
    for (auto _ : state) {
        const std::string name = "Cliente O'Brien " + std::to_string(n++ % 1000);
        const std::string sql = "UPDATE ZXBW SET W_NOMBRE='" + escapedBy(m, name) + "' WHERE W_ID=2 LIMIT 1";
        if (mysql_real_query(m, sql.data(), sql.size()) != 0) state.SkipWithError(mysql_error(m));
    }
}
BENCHMARK(BM_PeerRawUpdateOneField)->UseRealTime();

// 100 new rows through an object that answers AppendBlank, Replace and
// Commit; false when a Commit was refused.
bool commitHundred(zx::xbase::Vm& vm, const Value& o, std::int64_t& doc) {
    bool ok = true;
    for (int r = 0; r < 100; ++r) {
        vm.send(o, "AppendBlank");
        vm.send(o, "Replace", {Value("I_DOC"), Value(std::to_string(doc++))});
        vm.send(o, "Replace", {Value("I_NOMBRE"), Value("Artículo de prueba")});
        vm.send(o, "Replace", {Value("I_CANT"), Value::numberDec(r * 1.5, 2)});
        ok = vm.send(o, "Commit").logical() && ok;
    }
    return ok;
}

// 100 new rows through a cursor that sends `perStatement` rows at a time.
void insertHundred(benchmark::State& state, std::int64_t perStatement) {
    Server& s = Server::get();
    std::int64_t doc = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Value t = s.vm.call("OPENTABLE", {Value("SELECT * FROM ZXBI WHERE 1=0")});
        state.ResumeTiming();
        s.vm.send(t, "SetInsert", {Value::integer(perStatement)});
        if (!commitHundred(s.vm, t, doc)) state.SkipWithError("Commit refused");
        s.vm.send(t, "End");
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

void BM_SetInsert100(benchmark::State& state) { insertHundred(state, 100); }
BENCHMARK(BM_SetInsert100)->UseRealTime();

void BM_RowByRow100(benchmark::State& state) { insertHundred(state, 0); }
BENCHMARK(BM_RowByRow100)->UseRealTime();

// 100 new rows through TINSERTINTO, one statement of 100 rows.
void BM_InsertInto100(benchmark::State& state) {
    Server& s = Server::get();
    std::int64_t doc = 0;
    for (auto _ : state) {
        const Value o = s.vm.call("INSERTINTO", {Value("ZXBI"), Value(), Value::integer(100)});
        if (!commitHundred(s.vm, o, doc)) state.SkipWithError("Commit refused");
        if (!s.vm.send(o, "End").logical()) state.SkipWithError("End refused");
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_InsertInto100)->UseRealTime();

void BM_PeerRawMultiRowInsert100(benchmark::State& state) {
    MYSQL* m = Server::get().raw.get();
    std::int64_t doc = 0;
    const std::string name = "Artículo de prueba";
    for (auto _ : state) {
        std::string sql = "INSERT INTO ZXBI (I_DOC,I_NOMBRE,I_CANT) VALUES ";
        for (int r = 0; r < 100; ++r) {
            char cant[32];
            std::snprintf(cant, sizeof cant, "%.2f", r * 1.5);
            sql += (r ? ",('" : "('") + escapedBy(m, std::to_string(doc++)) + "','" + escapedBy(m, name) + "'," +
                   cant + ")";
        }
        if (mysql_real_query(m, sql.data(), sql.size()) != 0) state.SkipWithError(mysql_error(m));
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_PeerRawMultiRowInsert100)->UseRealTime();

}  // namespace
