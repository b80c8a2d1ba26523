// SQL text building and the cursor's in-memory reads, each beside a raw
// peer in the same run:
// - a WHERE of 30 comparisons (texts, numbers, dates) built by the
//   connection's escaping, against one loopback round trip to the server
//   (SELECT 1); the texts must cost a small part of the trip; what making
//   the builder alone costs (settings and connection looked up) beside it;
// - FieldGet by name on the cursor's engine against an index into a plain
//   std::vector of values;
// - DbSeek of a text key over 100,000 rows against std::lower_bound over
//   the same keys sorted.
//
// Needs a running server: the connection file named by ZX_TEST_MARIADB_ENV.
// Run: ZX_TEST_MARIADB_ENV=<file> build/default/bench/zx_bench_table_sql
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "table_bench_server.h"
#include "xbase/runtime.h"

#include "db/data_dictionary.h"
#include "db/db_library.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "kit/zx_settings.h"
#include "support/mariadb_env.h"
#include "support/native_access.h"
#include "table/result_buffer.h"
#include "table/sql_functions.h"
#include "table/table_cursor.h"
#include "table/table_library.h"
#include "xbase/date.h"
#include "xbase/reflection.h"

namespace {

using zx::xbase::Value;

struct Server : TableBenchServer {
    static Server& get() {
        static Server s;
        return s;
    }

private:
    Server() : TableBenchServer("zxbsql") {
        zx::test::execSql(raw.get(), "CREATE TABLE ZXBSQL (B_ID INT PRIMARY KEY) ENGINE=InnoDB");
        zx::kit::ZxSettings s(vm);
        zx::test::setNativeAccess(vm, *database);
        s.set("cSqlDate", Value("AAAA-MM-DD"));
        zx::db::DataDictionary::of(vm).addTable("0100", "ZXBSQL", database->name());
        // The data connection opened once: its session escapes the texts.
        const Value cursor = vm.call("OPENTABLE", {Value("ZXBSQL")});
        if (cursor.isObject()) vm.send(cursor, "End");
    }
};

std::vector<Value> whereValues() {
    std::vector<Value> v;
    for (int i = 0; i < 30; ++i) {
        if (i % 3 == 0) v.emplace_back("Cliente O'Brien número " + std::to_string(i));
        else if (i % 3 == 1) v.push_back(Value::numberDec(i * 12.25, 2));
        else v.push_back(Value::date(zx::xbase::julianFromYmd(2024, 1 + i % 12, 1 + i)));
    }
    return v;
}

void BM_Where30Fields(benchmark::State& state) {
    Server& s = Server::get();
    const std::vector<Value> values = whereValues();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < values.size(); ++i) names.push_back("CLI_CAMPO" + std::to_string(i));
    for (auto _ : state) {
        // The builder of the moment (settings and connection looked up) and
        // one text for the whole condition, as the cursor builds its key.
        const zx::table::SqlBuilder b = zx::table::sqlBuilder(s.vm);
        std::string where;
        where.reserve(2048);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) where += " AND ";
            where += names[i];
            b.appendWhere(where, "=", values[i]);
        }
        benchmark::DoNotOptimize(where);
    }
}
BENCHMARK(BM_Where30Fields);

// The builder alone: the engine, the date form and the data connection.
void BM_SqlBuilderMade(benchmark::State& state) {
    Server& s = Server::get();
    for (auto _ : state) benchmark::DoNotOptimize(zx::table::sqlBuilder(s.vm));
}
BENCHMARK(BM_SqlBuilderMade);

void BM_Where30FieldsScriptCalls(benchmark::State& state) {
    Server& s = Server::get();
    const std::vector<Value> values = whereValues();
    for (auto _ : state) {
        std::string where;
        for (std::size_t i = 0; i < values.size(); ++i)
            where += (i ? " AND F" : "F") + std::to_string(i) +
                     std::string(s.vm.call("GETWHERE", {Value("="), values[i]}).text());
        benchmark::DoNotOptimize(where);
    }
}
BENCHMARK(BM_Where30FieldsScriptCalls);

void BM_PeerLoopbackRoundTrip(benchmark::State& state) {
    MYSQL* m = Server::get().raw.get();
    for (auto _ : state) {
        if (mysql_query(m, "SELECT 1") != 0) state.SkipWithError(mysql_error(m));
        mysql_free_result(mysql_store_result(m));
    }
}
BENCHMARK(BM_PeerLoopbackRoundTrip);

// ---- field access --------------------------------------------------------------------------

zx::table::ResultBuffer twelveFields(std::size_t rows) {
    std::vector<zx::table::FieldInfo> fields;
    for (int f = 0; f < 12; ++f) fields.push_back({"B_FIELD" + std::to_string(f), f % 2 ? 'N' : 'C', 10, 0});
    zx::table::ResultBuffer b(std::move(fields));
    b.reserve(rows);
    char text[16];
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t i = b.appendBlankRow();
        std::snprintf(text, sizeof text, "%010zu", r);
        for (std::size_t f = 0; f < 12; ++f) b.putText(i, f, text, 10);
    }
    return b;
}

void BM_FieldGetByName(benchmark::State& state) {
    zx::table::TableCursor cursor(twelveFields(100));
    cursor.goTo(50);
    for (auto _ : state) benchmark::DoNotOptimize(cursor.value("B_FIELD7"));
}
BENCHMARK(BM_FieldGetByName);

void BM_PeerVectorIndex(benchmark::State& state) {
    const zx::table::ResultBuffer b = twelveFields(100);
    std::vector<std::vector<Value>> rows;
    for (std::size_t r = 0; r < b.rowCount(); ++r) rows.push_back(b.row(r));
    std::size_t at = 49;
    benchmark::DoNotOptimize(at);
    for (auto _ : state) benchmark::DoNotOptimize(Value(rows[at][7]));
}
BENCHMARK(BM_PeerVectorIndex);

// ---- seeking -------------------------------------------------------------------------------

constexpr std::size_t kSeekRows = 100000;

void BM_DbSeek100k(benchmark::State& state) {
    zx::table::TableCursor cursor(twelveFields(kSeekRows));
    char key[16];
    std::size_t n = 0;
    for (auto _ : state) {
        std::snprintf(key, sizeof key, "%010zu", (n++ * 7919) % kSeekRows);
        benchmark::DoNotOptimize(cursor.dbSeek(Value(key), "B_FIELD0"));
    }
}
BENCHMARK(BM_DbSeek100k);

void BM_PeerLowerBound100k(benchmark::State& state) {
    std::vector<std::string> keys(kSeekRows);
    char key[16];
    for (std::size_t r = 0; r < kSeekRows; ++r) {
        std::snprintf(key, sizeof key, "%010zu", r);
        keys[r] = key;
    }
    std::size_t n = 0;
    for (auto _ : state) {
        std::snprintf(key, sizeof key, "%010zu", (n++ * 7919) % kSeekRows);
        benchmark::DoNotOptimize(std::lower_bound(keys.begin(), keys.end(), std::string_view(key)));
    }
}
BENCHMARK(BM_PeerLowerBound100k);

}  // namespace
