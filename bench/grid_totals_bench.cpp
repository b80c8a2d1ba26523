// The footer totals of a list window over 1,000,000 rows: the engine's one
// pass over the rows the cursor holds (every numeric field), against the
// server summing the same column (SELECT SUM(...)) and sending one row.
//
// Needs a running server: the connection file named by ZX_TEST_MARIADB_ENV.
// Run: ZX_TEST_MARIADB_ENV=<file> build/default/bench/zx_bench_grid_totals
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "grid/list_totals.h"
#include "support/mariadb_env.h"
#include "table/mysql_loader.h"
#include "table/result_buffer.h"

namespace {

constexpr int kRows = 1000000;

class Bench {
public:
    static Bench& get() {
        static Bench b;
        return b;
    }
    std::unique_ptr<zx::test::TestDatabase> database;
    zx::test::MysqlHandle raw;
    zx::table::ResultBuffer rows;

private:
    Bench() {
        database = std::make_unique<zx::test::TestDatabase>("zxbtot");
        raw = database->connect();
        zx::test::execSql(raw.get(), "CREATE TABLE ZXTOT (T_ID INT PRIMARY KEY, T_SALDO DECIMAL(12,2), "
                                     "T_CANTIDAD INT, T_NOMBRE CHAR(20)) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXTOT SELECT seq, (seq % 1000) * 1.25 - 300, seq % 7, "
                                     "CONCAT('Fila ', seq) FROM seq_1_to_" + std::to_string(kRows));
        // The list's rows, loaded once as the cursor holds them.
        const char* sql = "SELECT * FROM ZXTOT";
        MYSQL* m = raw.get();
        if (mysql_real_query(m, sql, std::strlen(sql)) != 0) throw std::runtime_error(mysql_error(m));
        MYSQL_RES* res = mysql_store_result(m);
        const unsigned n = mysql_num_fields(res);
        std::vector<zx::table::FieldInfo> fields;
        for (unsigned i = 0; i < n; ++i) fields.push_back(zx::table::describeColumn(*mysql_fetch_field_direct(res, i)));
        rows.setFields(std::move(fields));
        rows.reserve(static_cast<std::size_t>(mysql_num_rows(res)));
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            const unsigned long* sizes = mysql_fetch_lengths(res);
            const std::size_t r = rows.appendBlankRow();
            for (unsigned i = 0; i < n; ++i) rows.putText(r, i, row[i], sizes[i]);
        }
        mysql_free_result(res);
    }
};

// The engine: every numeric field of the rows held, summed in one pass.
void BM_ListTotals(benchmark::State& state) {
    Bench& b = Bench::get();
    for (auto _ : state) {
        const std::vector<double> sums = zx::grid::sumFields(b.rows);
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The peer: the server sums the amount column and sends the one row.
void BM_ServerSum(benchmark::State& state) {
    Bench& b = Bench::get();
    const char* sql = "SELECT SUM(T_SALDO), SUM(T_CANTIDAD) FROM ZXTOT";
    for (auto _ : state) {
        MYSQL* m = b.raw.get();
        if (mysql_real_query(m, sql, std::strlen(sql)) != 0) throw std::runtime_error(mysql_error(m));
        MYSQL_RES* res = mysql_store_result(m);
        MYSQL_ROW row = mysql_fetch_row(res);
        benchmark::DoNotOptimize(row);
        mysql_free_result(res);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_ListTotals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerSum)->Unit(benchmark::kMillisecond);

}  // namespace
