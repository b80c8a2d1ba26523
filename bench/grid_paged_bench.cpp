// The browse that pages by key over 1,000,000 rows with repeated order
// values: one step across a page border near the top and near the bottom
// of the table, against the same page read with OFFSET in the same run;
// and the first page of a new browse, which pays for the row count.
//
// Needs a running server: the connection file named by ZX_TEST_MARIADB_ENV.
// Run: ZX_TEST_MARIADB_ENV=<file> QT_QPA_PLATFORM=offscreen build/default/bench/zx_bench_grid_paged
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <QApplication>

#include "kit/qt_app.h"
#include "db/data_dictionary.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "kit/zx_settings.h"
#include "shared/program_setup.h"
#include "support/mariadb_env.h"
#include "support/temp_folder.h"
#include "xbase/memvars.h"
#include "xbase/vm.h"

namespace {

using zx::xbase::Value;

constexpr int kRows = 1000000;

class Bench {
public:
    static Bench& get() {
        static Bench b;
        return b;
    }
    zx::xbase::Vm vm;
    std::unique_ptr<zx::test::TestDatabase> database;
    zx::test::MysqlHandle raw;
    zx::test_support::WorkFolder folder{"zx-bench-paged"};

private:
    Bench() : prompter_(std::make_shared<zx::kit::ScriptedPrompter>()), scope_(prompter_) {
        zx::kit::test::qtApp();
        database = std::make_unique<zx::test::TestDatabase>("zxbpag");
        raw = database->connect();
        zx::test::execSql(raw.get(), "CREATE TABLE ZXPAG (ID INT PRIMARY KEY, GRUPO INT, NOMBRE VARCHAR(30), "
                                     "KEY GRUPO_ID (GRUPO, ID)) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXPAG SELECT seq, seq % 1000, CONCAT('Fila ', seq) FROM seq_1_to_1000000");
        zx::programs::registerAllAreas(vm);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.evalMacro("TPublic():New(.T.)"));
        const auto& env = database->env();
        zx::kit::ZxSettings s(vm);
        s.set("cTypeBD", Value("MYSQL"));
        s.set("lNativo", Value(true));
        s.set("cIp", Value(env.host));
        s.set("nPort", Value::integer(env.port));
        s.set("cLogin", Value(env.user));
        s.set("cPass", Value(env.password));
        s.set("cDsnData", Value(database->name()));
        s.set("cDsnConfig", Value(database->name()));
        s.set("cDsnDicc", Value(database->name()));
        s.set("aLogico", Value::newArray(0));
        s.set("cPathLbx", Value("FORMS\\"));
        vm.call("ADD_DSN", {Value(database->name()), Value(""), Value(""), Value("MYSQL")});
        zx::db::DataDictionary::of(vm).addTable("0100", "ZXPAG", database->name());
        std::filesystem::create_directories(folder.path() / "FORMS");
        std::ofstream(folder.path() / "FORMS" / "PAG.BRW")
            << "TABLE:=ZXPAG\nORDER BY:=GRUPO\nLIMIT:=13\nCOL01_HEADER:=Grupo\nCOL01_FIELD:=GRUPO\n";
    }
    std::shared_ptr<zx::kit::ScriptedPrompter> prompter_;
    zx::kit::ScopedPrompter scope_;
};

Value browse(Bench& b) { return b.vm.send(b.vm.call("TZXBRWPAG"), "New", {Value("PAG.BRW")}); }

// One step down from the last row of a page near the top: a new page read.
void BM_KeysetStepTop(benchmark::State& state) {
    Bench& b = Bench::get();
    const Value brw = browse(b);
    b.vm.send(brw, "BuildArray");
    b.vm.send(brw, "Skip", {Value::integer(12)});
    for (auto _ : state)
        if (b.vm.send(brw, "Skip", {Value::integer(1)}).int64() != 1) state.SkipWithError("no step");
    b.vm.send(brw, "End");
}

// One step up from the first row of a page near the bottom.
void BM_KeysetStepBottom(benchmark::State& state) {
    Bench& b = Bench::get();
    const Value brw = browse(b);
    b.vm.send(brw, "Bottom");
    b.vm.send(brw, "Skip", {Value::integer(-12)});
    for (auto _ : state)
        if (b.vm.send(brw, "Skip", {Value::integer(-1)}).int64() != -1) state.SkipWithError("no step");
    b.vm.send(brw, "End");
}

// The peer: the page at a row offset, read raw.
void BM_OffsetPage(benchmark::State& state) {
    Bench& b = Bench::get();
    const std::string sql =
        "SELECT * FROM ZXPAG ORDER BY GRUPO,ID LIMIT 13 OFFSET " + std::to_string(state.range(0));
    for (auto _ : state) {
        MYSQL* m = b.raw.get();
        if (mysql_real_query(m, sql.data(), sql.size()) != 0) throw std::runtime_error(mysql_error(m));
        MYSQL_RES* res = mysql_store_result(m);
        benchmark::DoNotOptimize(mysql_num_rows(res));
        mysql_free_result(res);
    }
}

// A new browse's first page, with the row count it takes once.
void BM_FirstPageWithCount(benchmark::State& state) {
    Bench& b = Bench::get();
    for (auto _ : state) {
        const Value brw = browse(b);
        b.vm.send(brw, "BuildArray");
        state.PauseTiming();
        b.vm.send(brw, "End");
        state.ResumeTiming();
    }
}

BENCHMARK(BM_KeysetStepTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeysetStepBottom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetPage)->Arg(13)->Arg(kRows / 2)->Arg(kRows - 26)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPageWithCount)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
