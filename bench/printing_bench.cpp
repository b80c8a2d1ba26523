// The preview device: a report of 1,000 preview pages recorded by the report
// engine (one page file each) and its first page shown, against a plain
// QPainter loop drawing the same texts into QPicture pages.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPicture>

#include <filesystem>
#include <string>
#include <vector>

#include "common/common_functions.h"
#include "kit/font_desc.h"
#include "kit/kit_classes.h"
#include "output/printing/page_device.h"
#include "output/printing/printing_classes.h"
#include "output/report/report_classes.h"
#include "output/report/report_device.h"
#include "xbase/array.h"
#include "xbase/memvars.h"
#include "xbase/runtime.h"

namespace {

using zx::xbase::Array;
using zx::xbase::Value;
using zx::xbase::Vm;

// Times a thousand-page preview made by the report engine against the same amount of text drawn by
// hand. The first call of fixture() prepares a Vm and a work folder and runs a 500-row trial
// report, whose first page break tells how many rows a page holds. Both benchmarks size their work
// from that number, so each calls fixture() before reading rowsPerPage, which is 0 until then. The
// report's blocks and the C++ code share state through the script variables nPos and nFirst.
constexpr int kPages = 1000;

QApplication& app() {
    // QApplication keeps references to argc and argv, so these are static and outlive the call.
    static int argc = 1;
    static char name[] = "zx_bench_printing";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

// The rows one page holds, measured by the fixture's first report.
int rowsPerPage = 0;

// The preview report of the benchmark over `rows` rows; its page device.
zx::output::PageDevice* previewReport(Vm& vm, int rows) {
    // An earlier report leaves nPos past its last row, so each one starts again from row 1.
    vm.evalMacro("nPos := 1");
    vm.evalMacro("oRpt := TReport():New({{|| 'Ventas'}},,,,, .F.,,, .F., .T.)");
    vm.evalMacro("oRpt:bPreview := {|| NIL}");
    vm.evalMacro("oRpt:AddColumn(TRColumn():New({{|| 'Cliente'}},, {{|| 'Cliente ' + LTRIM(STR(nPos % 977))}}))");
    vm.evalMacro("oRpt:AddColumn(TRColumn():New({{|| 'Importe'}},, {{|| 100 + (nPos % 1000) * 1.25}},, "
                 "{'999,999.99'}))");
    vm.evalMacro("oRpt:bSkip := {|n| nPos += n}");
    // As page 2 starts, nPos stands on its first row: if that is row 61, nFirst becomes 60, the
    // rows of page 1. The test for 0 keeps this first measure through later reports.
    vm.evalMacro("oRpt:bStartPage := {|o| IIF(o:nPage == 2 .AND. nFirst == 0, nFirst := nPos - 1, NIL)}");
    vm.evalMacro("oRpt:Activate(, {|| nPos <= " + std::to_string(rows) + "})");
    return dynamic_cast<zx::output::PageDevice*>(zx::output::deviceOf(vm.evalMacro("oRpt:oDevice")));
}

void dropPages(zx::output::PageDevice* d) {
    d->end();
    std::error_code ec;
    std::filesystem::remove_all(d->pageFolder(), ec);
}

struct Fixture {
    Fixture() {
        app();
        zx::kit::registerKitClasses(vm.registry());
        zx::common::registerCommonFunctions(vm.registry());
        zx::output::registerReportClasses(vm.registry());
        zx::output::registerPrintingClasses(vm.registry());
        folder = std::filesystem::temp_directory_path() / ("zx_printing_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        // The report's blocks use both variables, so they exist before the trial report runs. That
        // report must reach a second page, or nFirst stays 0.
        vm.memvars().declarePublic(*vm.symbol("nPos"), Value(1));
        vm.memvars().declarePublic(*vm.symbol("nFirst"), Value(0));
        dropPages(previewReport(vm, 500));
        rowsPerPage = static_cast<int>(vm.evalMacro("nFirst").int64());
    }
    ~Fixture() {
        std::error_code ec;
        // Leaves the folder before deleting it; the error codes keep a failure from throwing out
        // of the destructor.
        std::filesystem::current_path("/", ec);
        std::filesystem::remove_all(folder, ec);
    }
    Vm vm;
    std::filesystem::path folder;
};

Fixture& fixture() {
    // Built before the timed loop of whichever benchmark comes first. The QApplication is
    // completed inside this constructor, so it is destroyed after the fixture.
    static Fixture f;
    return f;
}

QImage showFirst(const std::filesystem::path& file) {
    const auto page = zx::output::loadPageFile(file);
    // A quarter of the page each way: 2480 by 3508 would become 620 by 877, the size the plain
    // benchmark uses.
    QImage img(page->width / 4, page->height / 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(0.25, 0.25);
    p.drawPicture(0, 0, page->picture);
    return img;
}

void BM_ReportEngineToPreviewPages(benchmark::State& state) {
    Fixture& f = fixture();
    Vm& vm = f.vm;
    std::int64_t pages = 0;
    for (auto _ : state) {
        // At 60 rows a page this asks for 60,000 rows. Building, showing the first page and
        // deleting the files all count in the time.
        zx::output::PageDevice* d = previewReport(vm, rowsPerPage * kPages);
        pages = static_cast<std::int64_t>(d->pageFiles().size());
        benchmark::DoNotOptimize(showFirst(d->pageFiles().front()));
        dropPages(d);
    }
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_ReportEngineToPreviewPages)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same two texts per row drawn by a plain QPainter loop, the same rows
// per page, into QPicture pages kept in memory.
void BM_PlainQPainterPictures(benchmark::State& state) {
    // Called for its effect: it creates the QApplication that fonts need and sets rowsPerPage.
    fixture();
    const int perPage = rowsPerPage;
    const QFont font = zx::kit::toQFont(zx::kit::FontDesc{"Arial", 0, -41});
    const int line = QFontMetrics(font).height();
    for (auto _ : state) {
        std::vector<QPicture> pages;
        pages.reserve(kPages);
        int n = 1;
        for (int page = 0; page < kPages; ++page) {
            QPicture pic;
            QPainter p(&pic);
            p.setFont(font);
            for (int r = 0; r < perPage; ++r, ++n) {
                const int y = 200 + r * line;
                p.drawText(300, y, QString("Cliente %1").arg(n % 977));
                p.drawText(1200, y, QString::number(100 + (n % 1000) * 1.25, 'f', 2));
            }
            // Recording must finish before the picture is moved into the vector.
            p.end();
            pages.push_back(std::move(pic));
        }
        QImage img(620, 877, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.scale(0.25, 0.25);
        p.drawPicture(0, 0, pages.front());
        benchmark::DoNotOptimize(img);
    }
    state.counters["pages"] = kPages;
}
BENCHMARK(BM_PlainQPainterPictures)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
