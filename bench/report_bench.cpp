// The report engine on the text device: 100,000 rows of 8 columns in two
// group levels with totals, against a plain C++ loop writing the same rows
// formatted by the same picture function (FZX) to a file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/common_functions.h"
#include "common/format_picture.h"
#include "kit/kit_classes.h"
#include "output/report/report_classes.h"
#include "xbase/array.h"
#include "xbase/memvars.h"
#include "xbase/runtime.h"

namespace {

using zx::xbase::Array;
using zx::xbase::Value;
using zx::xbase::Vm;

// Compares the cost of a grouped, totalled report with that of writing the same data by hand. One
// fixture, built by the first benchmark to ask for it, fills the script variable aRows. The report
// benchmark builds a fresh report from script text in each iteration, and its blocks read aRows at
// the row number nPos; the plain loop walks the same array straight from C++ and leaves nPos
// alone. Each benchmark overwrites its own file in the fixture's folder every time round.
constexpr int kRows = 100000;

struct Column {
    const char* title;
    const char* picture;  // empty for text
};
// Region, city, customer, then five numbers.
const Column kColumns[8] = {{"Region", ""},        {"Ciudad", ""},        {"Cliente", ""},
                            {"Importe", "999,999.99"}, {"Unidades", "99999"}, {"Precio", "9,999.99"},
                            {"Dto", "99.99"},      {"Neto", "9,999,999.99"}};

class Fixture {
public:
    Fixture() {
        zx::kit::registerKitClasses(vm.registry());
        zx::common::registerCommonFunctions(vm.registry());
        zx::output::registerReportClasses(vm.registry());
        folder = std::filesystem::temp_directory_path() / ("zx_report_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        auto rows = Array::make(kRows);
        const char* regions[] = {"Norte", "Sur", "Este", "Oeste"};
        const char* cities[] = {"Leon", "Oviedo", "Cadiz", "Sevilla", "Girona", "Lleida", "Vigo", "Lugo"};
        for (int i = 0; i < kRows; ++i) {
            // Integer division cuts the rows into four equal runs, each split in two by city: i =
            // 37,500 gives region 1 and, as 300,000 / 100,000 = 3 is odd, city 3 (Sevilla). Equal
            // keys are thus adjacent, in 4 runs of regions and 8 of cities.
            const int region = i * 4 / kRows;
            const int city = region * 2 + (i * 8 / kRows) % 2;
            // Array positions count from 1, hence i + 1.
            rows->at(static_cast<std::size_t>(i + 1)) = Value(Array::of(
                {Value(regions[region]), Value(cities[city]), Value("Cliente " + std::to_string(i % 977)),
                 Value::numberDec(100 + (i % 1000) * 1.25, 2), Value(i % 50 + 1), Value::numberDec(9.95 + i % 7, 2),
                 Value::numberDec((i % 10) * 1.5, 2), Value::numberDec(1000 + i * 0.5, 2)}));
        }
        vm.memvars().declarePublic(*vm.symbol("aRows"), Value(rows));
        vm.memvars().declarePublic(*vm.symbol("nPos"), Value(1));
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    Vm vm;
    std::filesystem::path folder;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ReportToTextFile(benchmark::State& state) {
    Fixture& f = fixture();
    Vm& vm = f.vm;
    const std::string file = (f.folder / "informe.txt").string();
    for (auto _ : state) {
        // The previous iteration leaves nPos past the last row; without this reset the next report
        // would have no rows to print.
        vm.evalMacro("nPos := 1");
        vm.evalMacro("oRpt := TReport():New({{|| 'Ventas'}},,,,, .F.,,,,, '" + file + "')");
        for (int c = 0; c < 8; ++c) {
            const std::string data = "{{|| aRows[nPos, " + std::to_string(c + 1) + "]}}";
            // Either choice supplies exactly one comma, so the total flag keeps its place in the
            // argument list for columns without a picture.
            const std::string picture = *kColumns[c].picture ? std::string(", {'") + kColumns[c].picture + "'}" : ", ";
            // The first three columns are text; totals start with Importe.
            const std::string total = c >= 3 ? ".T." : ".F.";
            vm.evalMacro("oRpt:AddColumn(TRColumn():New({{|| '" + std::string(kColumns[c].title) + "'}},, " + data +
                         ",," + picture + ",, " + total + ",,,,,, oRpt))");
        }
        // Past the last row the group values are empty, as a table's are at its end.
        vm.evalMacro("oRpt:AddGroup(TRGroup():New({|| IIF(nPos <= LEN(aRows), aRows[nPos, 1], '')}, "
                     "{|| 'Region ' + aRows[nPos, 1]},,,, oRpt))");
        // The key joins region and city, so a city name found under two regions would still have
        // two different keys.
        vm.evalMacro("oRpt:AddGroup(TRGroup():New({|| IIF(nPos <= LEN(aRows), aRows[nPos, 1] + aRows[nPos, 2], '')}, "
                     "{|| 'Ciudad ' + aRows[nPos, 2]},,,, oRpt))");
        vm.evalMacro("oRpt:bSkip := {|n| nPos += n}");
        vm.evalMacro("oRpt:Activate(, {|| nPos <= LEN(aRows)})");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReportToTextFile)->Unit(benchmark::kMillisecond);

// The same rows, each cell formatted by FZX with its picture, padded to the
// column width and written with CR LF: no pages, groups or totals.
void BM_PlainLoopToTextFile(benchmark::State& state) {
    Fixture& f = fixture();
    Vm& vm = f.vm;
    const std::string file = (f.folder / "plano.txt").string();
    const Array& rows = vm.memvars().get(*vm.symbol("aRows")).array();
    // Each width is the longer of title and contents: Unidades needs 8 though its picture has 5,
    // and "Cliente 976" needs 11.
    const int widths[8] = {6, 7, 11, 10, 8, 8, 5, 12};
    Value pictures[8];
    for (int c = 0; c < 8; ++c) pictures[c] = Value(kColumns[c].picture);
    for (auto _ : state) {
        // The stream closes at the end of each iteration, so writing out the last of its buffer is
        // timed too.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        std::string line;
        for (int i = 1; i <= kRows; ++i) {
            const Array& row = rows.at(static_cast<std::size_t>(i)).array();
            line.clear();
            for (int c = 0; c < 8; ++c) {
                const Value shown = zx::common::formatSpanish(vm, row.at(static_cast<std::size_t>(c + 1)), pictures[c]);
                std::string cell(shown.text());
                // Pads short text, and would cut longer text. With a space after each cell and CR
                // LF, a line is 67 + 8 + 2 = 77 bytes.
                cell.resize(static_cast<std::size_t>(widths[c]), ' ');
                line += cell;
                line += ' ';
            }
            line += "\r\n";
            out << line;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PlainLoopToTextFile)->Unit(benchmark::kMillisecond);

}  // namespace
