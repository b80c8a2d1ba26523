// Fetching rows through TOdbc (Query + Load: every row into typed values)
// against raw SQLFetch loops on the same statement and the same connection
// settings.
//
// 100,000 rows of 12 mixed columns (numbers, decimals, texts padded and not,
// dates, date-times, a logical, NULLs), once with a TEXT column (read a row
// at a time) and once without it (read in blocks of rows). Needs a running
// server: the connection file named by ZX_TEST_MARIADB_ENV
// (scripts/mariadb.sh start writes one); the data source lives in a
// temporary odbc.ini.
//
// The raw loops turn nothing into values: "GetData" reads each column of
// each row as text with SQLGetData into a buffer; "Bound" binds every column
// as text once and only calls SQLFetch. TOdbc builds a list of typed values
// per row (texts padded, numbers, dates, logicals) and frees them again at
// the end of each iteration.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/db_library.h"
#include "db/todbc_class.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "support/mariadb_env.h"
#include "xbase/runtime.h"

#ifndef ZX_MARIADB_ODBC_DRIVER
#define ZX_MARIADB_ODBC_DRIVER ""
#endif

namespace {

namespace fs = std::filesystem;
using zx::xbase::Value;

constexpr int kRows = 100000;
constexpr const char* kWithText = "SELECT * FROM bench_rows";
constexpr const char* kBounded =
    "SELECT id, big, price, ratio, code, name, day, stamp, changed, active, city, label FROM bench_rows";

class BenchData {
public:
    static BenchData& get() {
        static BenchData data;
        return data;
    }
    const zx::test::MariadbEnv& env() const { return db_->env(); }
    std::string connectString() const { return "DSN=zx_bench;UID={" + env().user + "};PWD={" + env().password + "}"; }

private:
    BenchData() {
        db_ = std::make_unique<zx::test::TestDatabase>("zxodbcbench");
        auto m = db_->connect();
        zx::test::execSql(m.get(),
                          "CREATE TABLE bench_rows (id INT PRIMARY KEY, big BIGINT, price DECIMAL(12,2), "
                          "ratio DOUBLE, code CHAR(10), name VARCHAR(40), notes TEXT, day DATE, "
                          "stamp DATETIME, changed TIMESTAMP NULL DEFAULT NULL, active TINYINT(1), "
                          "city VARCHAR(20), label VARCHAR(30)) CHARACTER SET latin1");
        zx::test::execSql(m.get(),
                          "INSERT INTO bench_rows SELECT seq, seq * 1000003, seq / 7, seq / 3.0, "
                          "CONCAT('C', seq % 1000), CONCAT('Nombre del cliente ', seq), "
                          "IF(seq % 5 = 0, NULL, CONCAT('Notas sobre el pedido numero ', seq)), "
                          "'2024-01-01' + INTERVAL (seq % 365) DAY, "
                          "'2024-01-01 08:00:00' + INTERVAL seq SECOND, "
                          "IF(seq % 3 = 0, NULL, '2024-02-01 10:00:00' + INTERVAL seq MINUTE), "
                          "seq % 2, IF(seq % 7 = 0, NULL, 'Malaga'), CONCAT('Etiqueta ', seq % 97) "
                          "FROM seq_1_to_" +
                              std::to_string(kRows));
        std::string pattern = (fs::temp_directory_path() / "zx-odbc-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        ini_ = pattern;
        const std::string driver = ZX_MARIADB_ODBC_DRIVER;
        if (driver.empty() || !fs::exists(driver)) throw std::runtime_error("the MariaDB ODBC driver was not found");
        std::ofstream(ini_ / "odbcinst.ini") << "[ZX MariaDB]\nDriver=" << driver << "\n";
        std::ofstream(ini_ / "odbc.ini") << "[zx_bench]\nDriver=ZX MariaDB\nServer=" << env().host
                                         << "\nPort=" << env().port << "\nDatabase=" << db_->name()
                                         << "\nCharset=latin1\n";
        ::setenv("ODBCSYSINI", ini_.c_str(), 1);
        ::setenv("ODBCINI", (ini_ / "odbc.ini").c_str(), 1);
    }
    ~BenchData() {
        std::error_code ec;
        fs::remove_all(ini_, ec);
    }
    std::unique_ptr<zx::test::TestDatabase> db_;
    fs::path ini_;
};

void check(SQLRETURN rc, const char* what) {
    if (!SQL_SUCCEEDED(rc)) throw std::runtime_error(std::string(what) + " failed");
}

// ---- the raw loops ------------------------------------------------------------------

class RawConnection {
public:
    RawConnection() {
        std::string cs = BenchData::get().connectString();
        check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), "SQLAllocHandle(ENV)");
        check(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), "version");
        check(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), "SQLAllocHandle(DBC)");
        check(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              "SQLDriverConnect");
    }
    ~RawConnection() {
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    SQLHDBC dbc() const { return dbc_; }

private:
    SQLHENV env_ = SQL_NULL_HANDLE;
    SQLHDBC dbc_ = SQL_NULL_HANDLE;
};

SQLHSTMT execute(SQLHDBC dbc, const char* sql) {
    SQLHSTMT st = SQL_NULL_HANDLE;
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st), "SQLAllocHandle(STMT)");
    check(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS), "SQLExecDirect");
    return st;
}

void rawGetData(benchmark::State& state, const char* sql) {
    RawConnection c;
    char buffer[4096];
    for (auto _ : state) {
        SQLHSTMT st = execute(c.dbc(), sql);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(st, &columns);
        std::size_t rows = 0, bytes = 0;
        while (SQL_SUCCEEDED(SQLFetch(st))) {
            ++rows;
            for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
                SQLLEN indicator = 0;
                if (SQL_SUCCEEDED(SQLGetData(st, i, SQL_C_CHAR, buffer, sizeof buffer, &indicator)) && indicator > 0)
                    bytes += static_cast<std::size_t>(indicator);
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        if (rows != kRows) throw std::runtime_error("rows missing");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void rawBound(benchmark::State& state, const char* sql) {
    RawConnection c;
    for (auto _ : state) {
        SQLHSTMT st = execute(c.dbc(), sql);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(st, &columns);
        std::vector<std::vector<char>> buffers(static_cast<std::size_t>(columns), std::vector<char>(256));
        std::vector<SQLLEN> indicators(static_cast<std::size_t>(columns));
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i)
            SQLBindCol(st, i, SQL_C_CHAR, buffers[i - 1].data(), 256, &indicators[i - 1]);
        std::size_t rows = 0, bytes = 0;
        while (SQL_SUCCEEDED(SQLFetch(st))) {
            ++rows;
            for (const SQLLEN n : indicators)
                if (n > 0) bytes += static_cast<std::size_t>(n);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        if (rows != kRows) throw std::runtime_error("rows missing");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// ---- TOdbc ------------------------------------------------------------------------

void todbcLoad(benchmark::State& state, const char* sql) {
    zx::kit::ScopedPrompter prompter(std::make_shared<zx::kit::ScriptedPrompter>());
    zx::xbase::Vm vm;
    zx::db::registerDbLibrary(vm.registry());
    const auto& env = BenchData::get().env();
    const Value conn = zx::db::newOdbcConnection(vm, "zx_bench", env.user, env.password);
    if (!vm.send(conn, "lSuccess").logical()) throw std::runtime_error("TOdbc did not connect");
    for (auto _ : state) {
        const Value rs = vm.send(conn, "Query", {Value(sql)});
        vm.send(rs, "Load");
        const Value rows = vm.send(rs, "aFill");
        if (!rows.isArray() || rows.array().size() != kRows) throw std::runtime_error("rows missing");
        benchmark::DoNotOptimize(rows.array().at(kRows).array().at(1).num());
        vm.send(rs, "End", {Value(true)});
    }
    vm.send(conn, "End");
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawGetData_WithText(benchmark::State& s) { rawGetData(s, kWithText); }
void BM_RawBound_WithText(benchmark::State& s) { rawBound(s, kWithText); }
void BM_TOdbcLoad_WithText(benchmark::State& s) { todbcLoad(s, kWithText); }
void BM_RawGetData_Bounded(benchmark::State& s) { rawGetData(s, kBounded); }
void BM_RawBound_Bounded(benchmark::State& s) { rawBound(s, kBounded); }
void BM_TOdbcLoad_Bounded(benchmark::State& s) { todbcLoad(s, kBounded); }

BENCHMARK(BM_RawGetData_WithText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawBound_WithText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TOdbcLoad_WithText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawGetData_Bounded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawBound_Bounded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TOdbcLoad_Bounded)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
