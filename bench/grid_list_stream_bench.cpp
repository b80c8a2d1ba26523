// The list window on a large clients table, against the raw client library:
//
// - first page: from the list's constructor to its first painted page,
//   against the raw library running the list's own statement with LIMIT 50
//   (ordered along the key, as the `mariadb` client would), on 1,000,000
//   and 10,000,000 rows;
// - whole load: a cursor opened as the list opens it until its last row is
//   in, against the raw library storing the whole result
//   (mysql_store_result), time and memory at the peak; and the bytes a row
//   takes in the cursor against the widths of its columns.
//
// Medians of alternating runs; ratio = ours / peer. The tables are built
// once in the database zxbench_clients of the bench server and kept there
// for later runs (the program is set up as in grid_list_bench.cpp: every
// area, not the table benchmarks' TableBenchServer, which registers only
// the table's).
//
// Needs a running server: the connection file named by ZX_TEST_MARIADB_ENV.
// Runs on the offscreen platform: QT_QPA_PLATFORM=offscreen.
// Run: ZX_TEST_MARIADB_ENV=<file> QT_QPA_PLATFORM=offscreen build/default/bench/zx_bench_grid_list_stream [runs]
#include <memory>

#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "support/mariadb_env.h"
#include "xbase/vm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "db/data_dictionary.h"
#include "kit/qt_app.h"
#include "kit/window.h"
#include "kit/zx_settings.h"
#include "peak_memory.h"
#include "shared/program_setup.h"
#include "support/native_access.h"
#include "support/temp_folder.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "xbase/memvars.h"

namespace {

using zx::xbase::Value;
using Clock = std::chrono::steady_clock;

constexpr const char* kDatabase = "zxbench_clients";
constexpr const char* kSelect = "C_ID, C_CODIGO, C_NOMBRE, C_NIF, C_SALDO, C_ALTA, C_CIUDAD, C_TELEFONO";

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void run(MYSQL* m, const std::string& sql) {
    if (mysql_real_query(m, sql.data(), sql.size()) != 0) throw std::runtime_error(mysql_error(m));
    if (MYSQL_RES* r = mysql_store_result(m)) mysql_free_result(r);
}

std::int64_t countOf(MYSQL* m, const std::string& sql) {
    if (mysql_real_query(m, sql.data(), sql.size()) != 0) return -1;
    MYSQL_RES* r = mysql_store_result(m);
    std::int64_t n = -1;
    if (r != nullptr) {
        if (MYSQL_ROW row = mysql_fetch_row(r); row != nullptr && row[0] != nullptr) n = std::atoll(row[0]);
        mysql_free_result(r);
    }
    return n;
}

// The bench server's private database for the list's settings, the
// database kept across runs for the tables, and a program with every area
// (as the list runs in it).
class Server {
public:
    zx::xbase::Vm vm;
    std::unique_ptr<zx::test::TestDatabase> database;
    zx::test::MysqlHandle raw;
    zx::test_support::WorkFolder folder{"zx-bench-stream"};
    zx::test::MysqlHandle kept;  // on the database kept across runs

    Server() : prompter_(std::make_shared<zx::kit::ScriptedPrompter>()), scope_(prompter_) {
        zx::kit::test::qtApp();
        database = std::make_unique<zx::test::TestDatabase>("zxbstream");
        raw = database->connect();
        run(raw.get(), std::string("CREATE DATABASE IF NOT EXISTS ") + kDatabase + " CHARACTER SET latin1");
        kept = zx::test::connectMysql(database->env(), zx::test::Transport::Socket, kDatabase);
        zx::programs::registerAllAreas(vm);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.evalMacro("TPublic():New(.T.)"));
        zx::test::setNativeAccess(vm, *database);
        zx::kit::ZxSettings(vm).set("cPathLbx", Value("FORMS\\"));
        vm.call("ADD_DSN", {Value(kDatabase), Value(""), Value(""), Value("MYSQL")});
        std::filesystem::create_directories(folder.path() / "FORMS");
    }

    // The clients table of `rows` rows, made once.
    std::string table(std::int64_t rows) {
        const std::string name = "ZXCLI" + std::to_string(rows);
        if (countOf(kept.get(), "SELECT COUNT(*) FROM " + name) != rows) {
            std::fprintf(stderr, "building %s (%lld rows)...\n", name.c_str(), static_cast<long long>(rows));
            run(kept.get(), "DROP TABLE IF EXISTS " + name);
            run(kept.get(), "CREATE TABLE " + name +
                                " (C_ID INT(11) PRIMARY KEY, C_CODIGO CHAR(10), C_NOMBRE VARCHAR(40), C_NIF CHAR(12), "
                                "C_SALDO DECIMAL(12,2), C_ALTA DATE, C_CIUDAD VARCHAR(20), C_TELEFONO VARCHAR(15)) "
                                "ENGINE=InnoDB");
            for (std::int64_t from = 1; from <= rows; from += 1000000) {
                const std::int64_t to = std::min(rows, from + 999999);
                run(kept.get(), "INSERT INTO " + name + " SELECT seq, LPAD(seq, 10, '0'), CONCAT('Cliente numero ', seq), "
                                "CONCAT(LPAD(seq % 100000000, 8, '0'), 'X'), seq * 1.25, "
                                "DATE_ADD('2000-01-01', INTERVAL seq % 9000 DAY), "
                                "ELT(1 + seq % 5, 'Madrid', 'Sevilla', 'Bogota', 'Lima', 'Valencia'), "
                                "CONCAT('91', LPAD(seq % 10000000, 7, '0')) FROM seq_" + std::to_string(from) +
                                "_to_" + std::to_string(to));
            }
        }
        zx::db::DataDictionary::of(vm).addTable("0200", name, kDatabase);
        std::ofstream(folder.path() / "FORMS" / (name + ".LBX"))
            << "TITLE:=Clientes\nTABLE:=" << name << "\nSELECT:=" << kSelect
            << "\nORDER BY:=C_ID\nPRIMARYKEY:=C_ID\nCOL05_PICTURE:=999,999,999.99\nLCHKSQL:=.F.\n";
        return name;
    }

private:
    std::shared_ptr<zx::kit::ScriptedPrompter> prompter_;
    zx::kit::ScopedPrompter scope_;
};

struct Figures {
    double ours = 0, peer = 0;
};

// The list from its constructor to its first painted page.
double listFirstPage(Server& s, const std::string& name) {
    const auto t0 = Clock::now();
    const Value lbx = s.vm.evalMacro("TZxLbx():New('" + name + "')");
    s.vm.send(lbx, "Activate");
    zx::kit::Window* w = zx::kit::Window::of(s.vm.send(lbx, "oWnd"));
    if (w == nullptr || w->widget() == nullptr) throw std::runtime_error("the list did not open");
    const QPixmap shot = w->widget()->grab();
    const double took = seconds(t0);
    if (shot.isNull()) throw std::runtime_error("nothing painted");
    // The rows still coming are not wanted: the cursor is ended with them.
    const Value cursor = s.vm.send(lbx, "oCursor");
    s.vm.send(lbx, "End");
    if (cursor.isObject()) s.vm.send(cursor, "End", {Value(true)});
    QCoreApplication::processEvents();
    return took;
}

// The raw library: the list's statement, its first 50 rows.
double rawFirstPage(Server& s, const std::string& name) {
    const std::string sql = std::string("SELECT ") + kSelect + " FROM " + name + " ORDER BY C_ID LIMIT 50";
    const auto t0 = Clock::now();
    MYSQL* m = s.kept.get();
    if (mysql_real_query(m, sql.data(), sql.size()) != 0) throw std::runtime_error(mysql_error(m));
    MYSQL_RES* r = mysql_store_result(m);
    while (MYSQL_ROW row = mysql_fetch_row(r)) asm volatile("" : : "r"(row) : "memory");
    mysql_free_result(r);
    return seconds(t0);
}

// The `mariadb` client: a process that connects, runs the list's statement
// with LIMIT 50 and prints the rows (to nowhere).
double clientFirstPage(Server& s, const std::string& name) {
    const zx::test::MariadbEnv& env = s.database->env();
    const std::string command = "MYSQL_PWD='" + env.password + "' mariadb --socket='" + env.socket + "' -u'" +
                                env.user + "' " + kDatabase + " -e \"SELECT " + kSelect + " FROM " + name +
                                " ORDER BY C_ID LIMIT 50\" > /dev/null";
    const auto t0 = Clock::now();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("the mariadb client failed");
    return seconds(t0);
}

struct Load {
    double seconds = 0;
    double peakMb = 0;
    double bytesPerRow = 0;
    double widthPerRow = 0;
};

// A cursor opened as the list opens it, until its last row is in.
Load cursorWholeLoad(Server& s, const std::string& name) {
    zx::bench::resetPeak();
    const long before = zx::bench::statusKb("VmRSS:");
    const auto t0 = Clock::now();
    Value cursor;
    {
        const zx::table::StreamedOpening streamed(s.vm);
        cursor = zx::table::openCursor(s.vm, std::string("SELECT ") + kSelect + " FROM " + name + " ORDER BY C_ID",
                                       Value());
    }
    zx::table::CursorHandle* h = zx::table::cursorHandleOf(cursor);
    if (h == nullptr) throw std::runtime_error("no cursor");
    const std::int64_t rows = h->cursor.recCount();
    Load out;
    out.seconds = seconds(t0);
    out.peakMb = static_cast<double>(zx::bench::statusKb("VmHWM:") - before) / 1024.0;
    out.bytesPerRow = static_cast<double>(h->cursor.rows().bytesUsed()) / static_cast<double>(std::max<std::int64_t>(rows, 1));
    for (const zx::table::FieldInfo& f : h->cursor.rows().fields()) out.widthPerRow += f.length;
    s.vm.send(cursor, "End", {Value(true)});
    return out;
}

// The raw library storing the whole result.
Load rawWholeLoad(Server& s, const std::string& name) {
    zx::bench::resetPeak();
    const long before = zx::bench::statusKb("VmRSS:");
    const std::string sql = std::string("SELECT ") + kSelect + " FROM " + name + " ORDER BY C_ID";
    const auto t0 = Clock::now();
    MYSQL* m = s.kept.get();
    if (mysql_real_query(m, sql.data(), sql.size()) != 0) throw std::runtime_error(mysql_error(m));
    MYSQL_RES* r = mysql_store_result(m);
    Load out;
    out.seconds = seconds(t0);
    out.peakMb = static_cast<double>(zx::bench::statusKb("VmHWM:") - before) / 1024.0;
    const std::uint64_t rows = mysql_num_rows(r);
    unsigned long width = 0;
    for (unsigned i = 0; i < mysql_num_fields(r); ++i) width += mysql_fetch_field_direct(r, i)->length;
    out.widthPerRow = static_cast<double>(width);
    (void)rows;
    mysql_free_result(r);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    try {
        Server s;
        struct Size {
            std::int64_t rows;
            std::string name;
        };
        std::vector<Size> sizes;
        for (std::int64_t rows : {1000000LL, 10000000LL}) sizes.push_back({rows, s.table(rows)});

        std::printf("\nList window on a clients table (medians of %d alternating runs; ratio = ours / peer)\n\n", runs);
        std::printf("%-12s %-34s %12s %12s %8s\n", "rows", "measure", "ours", "peer", "ratio");
        for (const Size& z : sizes) {
            // Warm the server's pages first: both sides read the same ones.
            rawFirstPage(s, z.name);
            listFirstPage(s, z.name);
            std::vector<double> ours, peer, client;
            for (int i = 0; i < runs; ++i) {
                peer.push_back(rawFirstPage(s, z.name));
                client.push_back(clientFirstPage(s, z.name));
                ours.push_back(listFirstPage(s, z.name));
            }
            const double o = median(ours), p = median(peer), c = median(client);
            std::printf("%-12lld %-34s %10.2f ms %10.2f ms %7.2fx\n", static_cast<long long>(z.rows),
                        "first page (peer: mariadb LIMIT 50)", o * 1e3, c * 1e3, o / c);
            std::printf("%-12lld %-34s %10.2f ms %10.2f ms %7.2fx\n", static_cast<long long>(z.rows),
                        "first page (peer: libmariadb)", o * 1e3, p * 1e3, o / p);
        }
        for (const Size& z : sizes) {
            const int n = z.rows > 5000000 ? std::max(1, std::min(runs, 3)) : runs;
            std::vector<double> ot, pt, om, pm;
            Load last{};
            double width = 0;
            for (int i = 0; i < n; ++i) {
                const Load p = rawWholeLoad(s, z.name);
                const Load o = cursorWholeLoad(s, z.name);
                pt.push_back(p.seconds);
                pm.push_back(p.peakMb);
                ot.push_back(o.seconds);
                om.push_back(o.peakMb);
                last = o;
                width = p.widthPerRow;
            }
            const double o = median(ot), p = median(pt);
            std::printf("%-12lld %-34s %10.2f s  %10.2f s  %7.2fx\n", static_cast<long long>(z.rows),
                        "whole load (peer: store_result)", o, p, o / p);
            std::printf("%-12lld %-34s %9.0f MiB %9.0f MiB %7.2fx\n", static_cast<long long>(z.rows),
                        "whole load, peak memory", median(om), median(pm), median(om) / median(pm));
            std::printf("%-12lld %-34s %10.1f B  %10.1f B  %7.2fx\n", static_cast<long long>(z.rows),
                        "bytes a row (peer: column widths)", last.bytesPerRow, width, last.bytesPerRow / width);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
