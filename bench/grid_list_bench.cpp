// A list window opened on 100,000 rows: from the constructor to the first
// painted page (and the memory it takes at its peak), against loading the
// same rows raw into the cursor's typed columns; a find in a text column
// that matches nothing, against one case-blind scan of the same column; the
// list's Refresh after the save of one row on 1,000,000 rows (by the saved
// row's key, and whole), against reading that one row raw.
//
// Needs a running server: the connection file named by ZX_TEST_MARIADB_ENV.
// Runs on the offscreen platform: QT_QPA_PLATFORM=offscreen.
// Run: ZX_TEST_MARIADB_ENV=<file> QT_QPA_PLATFORM=offscreen build/default/bench/zx_bench_grid_list
#include <benchmark/benchmark.h>

#include "kit/qt_app.h"
#include "peak_memory.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QWidget>

#include "db/connection_registry.h"
#include "db/data_dictionary.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "kit/window.h"
#include "kit/zx_settings.h"
#include "shared/program_setup.h"
#include "support/mariadb_env.h"
#include "support/native_access.h"
#include "support/temp_folder.h"
#include "table/mysql_loader.h"
#include "table/result_buffer.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "xbase/memvars.h"
#include "xbase/vm.h"

namespace {

using zx::xbase::Value;

// Times list windows and cursor searches on generated tables, each beside a peer that does the
// bare minimum for the same result. One shared Bench holds the VM, the temporary database, a raw
// connection and the folder with the list definitions; it is built on first use and then reused by
// all the benchmarks. List benchmarks drive TZxLbx objects through the VM, while the peers use the
// client library or the cursor's rows directly. Where memory is measured, the peak mark is reset,
// the resident size is read as a base, and the growth above it is kept. The larger table is added
// only when a benchmark first asks for it.
constexpr int kRows = 100000;

using zx::bench::resetPeak;
using zx::bench::statusKb;

class Bench {
public:
    // The benchmarks call this before their timed loops, so the one-time setup falls outside the
    // measurements.
    static Bench& get() {
        static Bench b;
        return b;
    }
    zx::xbase::Vm vm;
    std::unique_ptr<zx::test::TestDatabase> database;
    // Declared after the database so that it is destroyed first, closing the connection before the
    // database object goes.
    zx::test::MysqlHandle raw;
    zx::test_support::WorkFolder folder{"zx-bench-list"};

private:
    // Members are initialised in the order they are declared, so prompter_ must stay above scope_,
    // which is built from it.
    Bench() : prompter_(std::make_shared<zx::kit::ScriptedPrompter>()), scope_(prompter_) {
        zx::kit::test::qtApp();
        database = std::make_unique<zx::test::TestDatabase>("zxblbx");
        raw = database->connect();
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXBENCH (B_ID INT(11) PRIMARY KEY, B_CODIGO CHAR(10), B_NOMBRE VARCHAR(40), "
                          "B_SALDO DECIMAL(12,2), B_ALTA DATE, B_CIUDAD VARCHAR(20)) ENGINE=InnoDB");
        // seq_1_to_100000 is a virtual table of MariaDB's Sequence engine, and its upper bound
        // must agree with kRows, which the item rates use. Row 5 gets the code 0000000005, the
        // name Cliente numero 5, a balance of 6.25, the date 2020-01-06 and, as 1 + 5 % 4 is 2,
        // the city Sevilla.
        zx::test::execSql(raw.get(),
                          "INSERT INTO ZXBENCH SELECT seq, LPAD(seq, 10, '0'), CONCAT('Cliente numero ', seq), "
                          "seq * 1.25, DATE_ADD('2020-01-01', INTERVAL seq % 2000 DAY), "
                          "ELT(1 + seq % 4, 'Madrid', 'Sevilla', 'Bogota', 'Lima') FROM seq_1_to_100000");
        // Registration comes first because the macro on the next line already creates a TPublic
        // object.
        zx::programs::registerAllAreas(vm);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.evalMacro("TPublic():New(.T.)"));
        zx::kit::ZxSettings s(vm);
        zx::test::setNativeAccess(vm, *database);
        s.set("cPathLbx", Value("FORMS\\"));
        vm.call("ADD_DSN", {Value(database->name()), Value(""), Value(""), Value("MYSQL")});
        zx::db::DataDictionary::of(vm).addTable("0100", "ZXBENCH", database->name());
        std::filesystem::create_directories(folder.path() / "FORMS");
        // The temporary stream closes at the end of the statement, so the definition is fully
        // written before a list opens it. Its order by B_ID matches the query of the raw load.
        std::ofstream(folder.path() / "FORMS" / "BENCH.LBX")
            << "TITLE:=Bench\nTABLE:=ZXBENCH\nORDER BY:=B_ID\nCOL04_PICTURE:=999,999,999.99\nLCHKSQL:=.F.\n";
    }
    std::shared_ptr<zx::kit::ScriptedPrompter> prompter_;
    zx::kit::ScopedPrompter scope_;
};

// The list window from its constructor to its first painted page.
void BM_ListOpenFirstPaint(benchmark::State& state) {
    Bench& b = Bench::get();
    long peak = 0;
    for (auto _ : state) {
        // The mark is reset before the base is read, so the later difference covers only this
        // pass. A base of 200000 kB and a peak of 260000 kB give 60000 kB, reported as about 58.6
        // MB.
        resetPeak();
        const long before = statusKb("VmRSS:");
        const Value lbx = b.vm.evalMacro("TZxLbx():New('BENCH')");
        b.vm.send(lbx, "Activate");
        zx::kit::Window* w = zx::kit::Window::of(b.vm.send(lbx, "oWnd"));
        // Stops here because the widget is dereferenced just below.
        if (w == nullptr || w->widget() == nullptr) {
            state.SkipWithError("no window");
            break;
        }
        // grab renders the widget at once into a pixmap, so the painting falls inside the timed
        // part without waiting for the event loop.
        benchmark::DoNotOptimize(w->widget()->grab());
        peak = std::max(peak, statusKb("VmHWM:") - before);
        // Closing the list is left out of the time, since the peer has no such step.
        state.PauseTiming();
        b.vm.send(lbx, "End");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

// The peer: the same rows loaded raw into the cursor's typed columns.
void BM_RawLoadTyped(benchmark::State& state) {
    Bench& b = Bench::get();
    long peak = 0;
    const char* sql = "SELECT * FROM ZXBENCH ORDER BY B_ID";
    for (auto _ : state) {
        resetPeak();
        const long before = statusKb("VmRSS:");
        zx::table::ResultBuffer out;
        MYSQL* m = b.raw.get();
        if (mysql_real_query(m, sql, std::strlen(sql)) != 0) throw std::runtime_error(mysql_error(m));
        // Fetches the whole result into client memory, which is what makes mysql_num_rows valid
        // for the reserve below. The measured peak therefore includes this copy as well as the
        // typed columns.
        MYSQL_RES* res = mysql_store_result(m);
        const unsigned n = mysql_num_fields(res);
        std::vector<zx::table::FieldInfo> fields;
        for (unsigned i = 0; i < n; ++i) fields.push_back(zx::table::describeColumn(*mysql_fetch_field_direct(res, i)));
        // The columns are set before rows are appended, since the cells are then filled by column
        // index.
        out.setFields(std::move(fields));
        out.reserve(static_cast<std::size_t>(mysql_num_rows(res)));
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            // The lengths belong to the current row only and must be fetched again after each
            // mysql_fetch_row. They are passed along because a cell may hold zero bytes and so
            // cannot be measured as a C string.
            const unsigned long* sizes = mysql_fetch_lengths(res);
            const std::size_t r = out.appendBlankRow();
            for (unsigned i = 0; i < n; ++i) out.putText(r, i, row[i], sizes[i]);
        }
        mysql_free_result(res);
        peak = std::max(peak, statusKb("VmHWM:") - before);
        benchmark::DoNotOptimize(&out);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

// A find on the name column that matches nothing.
void BM_DbSeekMiss(benchmark::State& state) {
    Bench& b = Bench::get();
    // The list is built once and never activated, so the loop times the search without any window
    // work.
    const Value lbx = b.vm.evalMacro("TZxLbx():New('BENCH')");
    for (auto _ : state) {
        // B_NOMBRE is the third column of the table, and its values all read Cliente numero and a
        // number, so this text cannot occur. A hit would mean the search did not do the work meant
        // to be timed, and is reported as an error.
        const Value found = b.vm.send(lbx, "DbSeek", {Value::integer(3), Value("zqxjwv")});
        if (found.logical()) state.SkipWithError("found");
    }
    b.vm.send(lbx, "End");
}

// The peer: one case-blind scan of the same column for the same text.
void BM_ScanColumnPeer(benchmark::State& state) {
    Bench& b = Bench::get();
    const Value cursor = zx::table::openCursor(b.vm, "SELECT * FROM ZXBENCH", Value());
    zx::table::CursorHandle* h = zx::table::cursorHandleOf(cursor);
    // Must be in capitals: the comparison raises only the cell's characters, so a lower-case
    // letter here would never match.
    const std::string sought = "ZQXJWV";
    // A reference into the cursor's own rows, so the cursor may be closed only after the loop.
    const auto& rows = h->cursor.rows();
    const std::size_t field = static_cast<std::size_t>(rows.fieldIndex("B_NOMBRE"));
    for (auto _ : state) {
        std::size_t hits = 0;
        for (std::size_t r = 0; r < rows.rowCount(); ++r) {
            const std::string_view cell = rows.textCell(r, field);
            hits += std::search(cell.begin(), cell.end(), sought.begin(), sought.end(), [](char a, char c) {
                        return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(c);
                    }) != cell.end();
        }
        benchmark::DoNotOptimize(hits);
    }
    b.vm.send(cursor, "End");
}

// The counts are fixed because a single pass over 100,000 rows is already long; the two scans
// below leave the count to the library.
BENCHMARK(BM_RawLoadTyped)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListOpenFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanColumnPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbSeekMiss)->Unit(benchmark::kMillisecond);


// 1,000,000 rows and their list, made once.
constexpr int kBigRows = 1000000;
// A key from the middle of the table, which holds the ids 1 to 1,000,000.
constexpr int kSavedId = 500000;

// Several benchmarks need this table, and the static flag lets only the first caller build it. The
// calls come before the timed loops, so the long insert is not measured.
void makeBigTable(Bench& b) {
    static bool made = false;
    if (made) return;
    made = true;
    zx::test::execSql(b.raw.get(),
                      "CREATE TABLE ZXBIG (B_ID INT(11) PRIMARY KEY, B_CODIGO CHAR(10), B_NOMBRE VARCHAR(40), "
                      "B_SALDO DECIMAL(12,2), B_ALTA DATE, B_CIUDAD VARCHAR(20)) ENGINE=InnoDB");
    zx::test::execSql(b.raw.get(),
                      "INSERT INTO ZXBIG SELECT seq, LPAD(seq, 10, '0'), CONCAT('Cliente numero ', seq), "
                      "seq * 1.25, DATE_ADD('2020-01-01', INTERVAL seq % 2000 DAY), "
                      "ELT(1 + seq % 4, 'Madrid', 'Sevilla', 'Bogota', 'Lima') FROM seq_1_to_1000000");
    zx::db::DataDictionary::of(b.vm).addTable("0101", "ZXBIG", b.database->name());
    std::ofstream(b.folder.path() / "FORMS" / "BIG.LBX")
        << "TITLE:=Big\nTABLE:=ZXBIG\nORDER BY:=B_ID\nPRIMARYKEY:=B_ID\nLCHKSQL:=.F.\n";
}

// One row saved (by another statement), then the list's Refresh: with the
// saved row's key it reads that row alone; without it the whole list.
void listRefresh(benchmark::State& state, bool byKey) {
    Bench& b = Bench::get();
    makeBigTable(b);
    const Value lbx = b.vm.evalMacro("TZxLbx():New('BIG')");
    // The list stays open over all passes, so opening it is not part of the time.
    b.vm.send(lbx, "Activate");
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Adding 1 gives the row a new balance on each pass, so a refresh always has a real change
        // to pick up.
        zx::test::execSql(b.raw.get(), "UPDATE ZXBIG SET B_SALDO = B_SALDO + 1 WHERE B_ID = " + std::to_string(kSavedId));
        // Hands freed heap pages back to the system. Otherwise memory left from the previous pass
        // would remain in the base and be reused, hiding what this refresh takes.
        malloc_trim(0);
        resetPeak();
        const long before = statusKb("VmRSS:");
        state.ResumeTiming();
        // An empty second argument stands for no key and leads to the whole refresh.
        const Value ok = b.vm.send(lbx, "Refresh", {Value(true), byKey ? Value::integer(kSavedId) : Value()});
        peak = std::max(peak, statusKb("VmHWM:") - before);
        if (!ok.logical()) state.SkipWithError("Refresh failed");
    }
    b.vm.send(lbx, "End");
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

void BM_ListRefreshSavedRow(benchmark::State& state) { listRefresh(state, true); }
void BM_ListRefreshWhole(benchmark::State& state) { listRefresh(state, false); }

// The peer: the one saved row read raw.
void BM_RawReadSavedRow(benchmark::State& state) {
    Bench& b = Bench::get();
    makeBigTable(b);
    // The condition is on the primary key, so the server finds the single row directly without
    // scanning the table.
    const std::string sql = "SELECT * FROM ZXBIG WHERE B_ID = " + std::to_string(kSavedId);
    for (auto _ : state) {
        MYSQL* m = b.raw.get();
        if (mysql_real_query(m, sql.data(), sql.size()) != 0) throw std::runtime_error(mysql_error(m));
        MYSQL_RES* res = mysql_store_result(m);
        while (MYSQL_ROW row = mysql_fetch_row(res)) benchmark::DoNotOptimize(row);
        mysql_free_result(res);
    }
}

// The counts fall as the passes get heavier: 20 for one raw row, 5 for the refresh by key and 2
// for the one that goes through the whole list.
BENCHMARK(BM_RawReadSavedRow)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ListRefreshSavedRow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListRefreshWhole)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
