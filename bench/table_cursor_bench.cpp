// OPENTABLE of 100,000 rows of 12 mixed columns, against raw loops over the
// client library (mysql_store_result, mysql_fetch_row) with the same
// conversions, in the same run: one making a runtime value of every cell,
// one filling the cursor's typed columns directly; OPENTABLE with the
// statement trace off and on. Rows per second, and the memory each load
// takes at its peak (the process's high-water mark, reset before each load
// through /proc/self/clear_refs after freed memory is given back, less what
// was resident before it). A script's walk of aDataFill over the same rows
// (one block call per cell), against the same walk over a plain array of
// the same values.
//
// Needs a running server: the connection file named by ZX_TEST_MARIADB_ENV.
// Run: ZX_TEST_MARIADB_ENV=<file> build/default/bench/zx_bench_table_cursor
#include <benchmark/benchmark.h>

#include "peak_memory.h"

#include <malloc.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "xbase/runtime.h"

#include "db/data_dictionary.h"
#include "db/db_library.h"
#include "db/mysql_column_types.h"
#include "db/typed_value.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "kit/zx_settings.h"
#include "support/mariadb_env.h"
#include "support/native_access.h"
#include "support/temp_folder.h"
#include "table/mysql_loader.h"
#include "table/result_buffer.h"
#include "table/table_library.h"
#include "xbase/array.h"
#include "xbase/reflection.h"

namespace {

using zx::xbase::Value;

constexpr int kRows = 100000;

using zx::bench::resetPeak;
using zx::bench::statusKb;

class Bench {
public:
    static Bench& get() {
        static Bench b;
        return b;
    }
    zx::xbase::Vm vm;
    Value settings;
    std::unique_ptr<zx::test::TestDatabase> database;
    zx::test::MysqlHandle raw;
    zx::test_support::WorkFolder folder{"zx-bench-table"};

private:
    Bench() : prompter_(std::make_shared<zx::kit::ScriptedPrompter>()), scope_(prompter_) {
        database = std::make_unique<zx::test::TestDatabase>("zxbtab");
        raw = database->connect();
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXBENCH (B_ID INT(11) PRIMARY KEY, B_CODIGO CHAR(10), B_NOMBRE VARCHAR(40), "
                          "B_SALDO DECIMAL(12,2), B_ALTA DATE, B_ACTIVO TINYINT(1), B_CIUDAD VARCHAR(20), "
                          "B_CANT INT(11), B_PRECIO DECIMAL(10,4), B_NOTA VARCHAR(60), B_BAJA DATE, B_TOTAL BIGINT(20)) "
                          "ENGINE=InnoDB");
        zx::test::execSql(raw.get(),
                          "INSERT INTO ZXBENCH SELECT seq, LPAD(seq, 10, '0'), CONCAT('Cliente número ', seq), "
                          "seq * 1.25, DATE_ADD('2020-01-01', INTERVAL seq % 2000 DAY), seq % 2, "
                          "ELT(1 + seq % 4, 'Madrid', 'Sevilla', 'Bogotá', 'Lima'), seq % 1000, seq / 7, "
                          "REPEAT('x', seq % 60), IF(seq % 3 = 0, NULL, '2025-06-30'), seq * 1000 "
                          "FROM seq_1_to_100000");
        zx::db::registerDbLibrary(vm.registry());
        zx::table::registerTableLibrary(vm.registry());
        vm.registry().defineClass("TZXBENCHSETTINGS").onError(&zx::xbase::openRecordOnError);
        settings = vm.call("TZXBENCHSETTINGS");
        vm.memvars().declarePublic(*vm.symbol("OZX"), settings);
        zx::test::setNativeAccess(vm, *database);
        const std::string dsn = database->name();
        zx::db::DataDictionary::of(vm).addTable("0100", "ZXBENCH", dsn);
    }
    std::shared_ptr<zx::kit::ScriptedPrompter> prompter_;
    zx::kit::ScopedPrompter scope_;
};

const char* const kSql = "SELECT * FROM ZXBENCH";

// The raw peer: every row stored by the client library, then each cell
// converted to a value by its column's type.
std::size_t rawLoad(MYSQL* m, std::vector<Value>& cells) {
    if (mysql_real_query(m, kSql, std::strlen(kSql)) != 0) throw std::runtime_error(mysql_error(m));
    MYSQL_RES* res = mysql_store_result(m);
    const unsigned n = mysql_num_fields(res);
    std::vector<zx::db::ColumnConversion> conv;
    for (unsigned i = 0; i < n; ++i) {
        const MYSQL_FIELD* f = mysql_fetch_field_direct(res, i);
        const zx::table::FieldInfo info = zx::table::describeColumn(*f);
        const char letter = info.type == 'N' && info.length == 1 ? 'L' : info.type;
        conv.push_back(zx::db::conversionFor(letter == 'L' ? 'N' : letter, info.length, info.decimals));
    }
    cells.reserve(static_cast<std::size_t>(mysql_num_rows(res)) * n);
    std::size_t rows = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* sizes = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < n; ++i) cells.push_back(zx::db::typedValue(conv[i], row[i], sizes[i]));
        ++rows;
    }
    mysql_free_result(res);
    return rows;
}

// The strict peer: the same loop converting into the cursor's typed
// columns (no value per cell), as the cursor's engine does.
std::size_t rawLoadTyped(MYSQL* m, zx::table::ResultBuffer& out) {
    if (mysql_real_query(m, kSql, std::strlen(kSql)) != 0) throw std::runtime_error(mysql_error(m));
    MYSQL_RES* res = mysql_store_result(m);
    const unsigned n = mysql_num_fields(res);
    std::vector<zx::table::FieldInfo> fields;
    for (unsigned i = 0; i < n; ++i) {
        zx::table::FieldInfo f = zx::table::describeColumn(*mysql_fetch_field_direct(res, i));
        if (f.type == 'N' && f.length == 1) f.type = 'L';
        fields.push_back(std::move(f));
    }
    out.setFields(std::move(fields));
    out.reserve(static_cast<std::size_t>(mysql_num_rows(res)));
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* sizes = mysql_fetch_lengths(res);
        const std::size_t r = out.appendBlankRow();
        for (unsigned i = 0; i < n; ++i) out.putText(r, i, row[i], sizes[i]);
    }
    mysql_free_result(res);
    return out.rowCount();
}

void BM_RawStoreFetchTyped(benchmark::State& state) {
    Bench& b = Bench::get();
    long peak = 0;
    for (auto _ : state) {
        zx::table::ResultBuffer rows;
        resetPeak();
        const long before = statusKb("VmRSS:");
        if (rawLoadTyped(b.raw.get(), rows) != kRows) state.SkipWithError("row count");
        peak = std::max(peak, statusKb("VmHWM:") - before);
        benchmark::DoNotOptimize(&rows);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

void BM_RawStoreFetch(benchmark::State& state) {
    Bench& b = Bench::get();
    long peak = 0;
    for (auto _ : state) {
        std::vector<Value> cells;
        resetPeak();
        const long before = statusKb("VmRSS:");
        const std::size_t rows = rawLoad(b.raw.get(), cells);
        peak = std::max(peak, statusKb("VmHWM:") - before);
        if (rows != kRows) state.SkipWithError("row count");
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

void openTableBench(benchmark::State& state, bool trace) {
    Bench& b = Bench::get();
    zx::kit::ZxSettings(b.vm).set("lTracerSql", Value(trace));
    long peak = 0;
    const Value sql(kSql);
    for (auto _ : state) {
        resetPeak();
        const long before = statusKb("VmRSS:");
        Value t = b.vm.call("OPENTABLE", {sql});
        peak = std::max(peak, statusKb("VmHWM:") - before);
        if (!t.isObject() || b.vm.send(t, "RecCount").int64() != kRows) state.SkipWithError("OPENTABLE failed");
        b.vm.send(t, "End", {Value(true)});
    }
    zx::kit::ZxSettings(b.vm).set("lTracerSql", Value(false));
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

void BM_OpenTableTraceOff(benchmark::State& state) { openTableBench(state, false); }
void BM_OpenTableTraceOn(benchmark::State& state) { openTableBench(state, true); }

BENCHMARK(BM_RawStoreFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_RawStoreFetchTyped)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_OpenTableTraceOff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_OpenTableTraceOn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_RawStoreFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);


// A script's walk of every cell of aDataFill: the rows are made into the
// shared array by the first read, then read in place.
void dataFillWalk(benchmark::State& state, bool plain) {
    Bench& b = Bench::get();
    const Value t = b.vm.call("OPENTABLE", {Value(kSql)});
    if (!t.isObject()) return state.SkipWithError("OPENTABLE failed");
    b.vm.memvars().declarePublic(*b.vm.symbol("OTWALK"), t);
    if (plain) b.vm.memvars().declarePublic(*b.vm.symbol("APLAINWALK"), zx::xbase::cloneDeep(b.vm.send(t, "aDataFill")));
    const Value cell = b.vm.compileBlock(plain ? "{|i,j| aPlainWalk[i][j]}" : "{|i,j| oTWalk:aDataFill[i][j]}");
    for (auto _ : state) {
        for (int i = 1; i <= kRows; ++i)
            for (int j = 1; j <= 12; ++j) benchmark::DoNotOptimize(b.vm.eval(cell, {Value::integer(i), Value::integer(j)}));
    }
    b.vm.send(t, "End", {Value(true)});
    state.SetItemsProcessed(state.iterations() * kRows * 12);
}

void BM_DataFillWalk(benchmark::State& state) { dataFillWalk(state, false); }
void BM_PlainArrayWalk(benchmark::State& state) { dataFillWalk(state, true); }

// The first read of one cell of aDataFill: the one conversion of the rows.
void BM_DataFillFirstRead(benchmark::State& state) {
    Bench& b = Bench::get();
    const Value sql(kSql);
    for (auto _ : state) {
        state.PauseTiming();
        const Value t = b.vm.call("OPENTABLE", {sql});
        state.ResumeTiming();
        const Value rows = b.vm.send(t, "aDataFill");
        benchmark::DoNotOptimize(rows.array().at(kRows).array().at(12));
        state.PauseTiming();
        b.vm.send(t, "End", {Value(true)});
        state.ResumeTiming();
    }
}

BENCHMARK(BM_DataFillFirstRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataFillWalk)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainArrayWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
