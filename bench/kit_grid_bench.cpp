// The data grid over a 100,000 x 20 array: opening it, the first paint and
// a jump to the last row (painted), against a plain QTableView over a
// QStandardItemModel holding the same data. The grid reads the owner's
// array in place; the table view needs its model filled first. Besides the
// time, "heap_bytes" counts the heap the open view holds (mallinfo2).
//
// Runs on the offscreen platform: QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include "kit/qt_app.h"
#include "kit/dialog_driver.h"
#include "kit/grid_control.h"
#include "kit/kit_classes.h"
#include "kit/qt_text.h"
#include "kit/window.h"
#include "xbase/array.h"
#include "xbase/runtime.h"

namespace {

using zx::xbase::Value;

constexpr int kRows = 100000;
constexpr int kCols = 20;

// Reads the bytes in use across the whole process, so only the difference between two readings
// taken around the same work says anything about a view.
std::size_t heapInUse() { return mallinfo2().uordblks; }

// The rows: even columns numbers, odd ones texts.
Value makeRows() {
    auto rows = zx::xbase::Array::make();
    rows->items().reserve(kRows);
    for (int r = 1; r <= kRows; ++r) {
        auto row = zx::xbase::Array::make();
        row->items().reserve(kCols);
        for (int c = 1; c <= kCols; ++c) {
            // Columns count from 1 here: row 3 holds the number 302 in column 2 and the text "Fila
            // 3 col 3" in column 3.
            if (c % 2 == 0) row->push(Value(r * 100 + c));
            else row->push(Value("Fila " + std::to_string(r) + " col " + std::to_string(c)));
        }
        rows->push(Value(row));
    }
    return Value(rows);
}

void BM_GridOpenPaintAndLast(benchmark::State& state) {
    zx::kit::test::qtApp();
    zx::xbase::Vm vm;
    zx::kit::registerKitClasses(vm.registry());
    const Value rows = makeRows();
    // The rows are built and stored before the timed loop, and the macro below reaches them as
    // aRows, so making the array costs the grid no time.
    vm.memvars().put(*vm.symbol("AROWS"), rows);
    std::size_t held = 0;
    for (auto _ : state) {
        // Taken once the array already exists, so the figure covers the dialog and the grid but
        // not the rows themselves.
        const std::size_t before = heapInUse();
        vm.evalMacro("oDlg := TDialog():New(0, 0, 600, 1000, 'Rejilla', , , , , , , , , .T.)");
        vm.evalMacro("oBrw := TXBrowse():New(oDlg)");
        // Edges 599 and 999 fill the 600 x 1000 dialog, which keeps the painted area close to the
        // 1000 x 600 of the table view below.
        vm.evalMacro("oBrw:nBottom := 599");
        vm.evalMacro("oBrw:nRight := 999");
        vm.evalMacro("oBrw:SetArray(aRows)");
        vm.evalMacro("oBrw:CreateFromCode()");
        vm.evalMacro("oDlg:Activate(, , , , , .F.)");
        auto* grid = zx::kit::GridControl::of(vm.evalMacro("oBrw"));
        // grab() renders the viewport at once, without waiting for the event loop; without it the
        // paint would fall outside the timing.
        benchmark::DoNotOptimize(grid->view()->viewport()->grab());
        vm.evalMacro("oBrw:GoBottom()");
        benchmark::DoNotOptimize(grid->view()->viewport()->grab());
        // Read while the dialog is still open and after both paints, so anything allocated by
        // painting or by the jump and still held is counted.
        held = heapInUse() - before;
        // Closing, resetting the kit and settling are left out of the time; the timer must run
        // again before the loop goes round.
        state.PauseTiming();
        vm.evalMacro("oDlg:End()");
        zx::kit::resetKitState(vm);
        zx::kit::DialogDriver::settle();
        state.ResumeTiming();
    }
    state.counters["heap_bytes"] = static_cast<double>(held);
}

void BM_QTableViewOpenPaintAndLast(benchmark::State& state) {
    zx::kit::test::qtApp();
    zx::xbase::Vm vm;
    const Value rows = makeRows();
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        {
            // The model and the view are children of this window, so leaving the block destroys
            // them, which happens after PauseTiming and is not timed.
            QWidget window;
            window.resize(1000, 600);
            // Filling the model is part of the measured work: 100,000 x 20 makes 2,000,000 items,
            // each owned by the model once set.
            auto* model = new QStandardItemModel(kRows, kCols, &window);
            const auto& items = rows.array().items();
            for (int r = 0; r < kRows; ++r) {
                const auto& row = items[static_cast<std::size_t>(r)].array().items();
                for (int c = 0; c < kCols; ++c)
                    model->setItem(r, c, new QStandardItem(zx::kit::toQString(zx::kit::displayText(vm, row[static_cast<std::size_t>(c)]))));
            }
            auto* view = new QTableView(&window);
            view->setModel(model);
            view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            view->resize(1000, 600);
            window.show();
            benchmark::DoNotOptimize(view->viewport()->grab());
            // Moves the current cell as well as the scroll position, to match GoBottom() on the
            // grid.
            view->setCurrentIndex(model->index(kRows - 1, 0));
            view->scrollToBottom();
            benchmark::DoNotOptimize(view->viewport()->grab());
            held = heapInUse() - before;
            state.PauseTiming();
        }
        zx::kit::DialogDriver::settle();
        state.ResumeTiming();
    }
    state.counters["heap_bytes"] = static_cast<double>(held);
}

// One iteration means one opening per benchmark, so the time is a single sample and the heap
// figure belongs to that one view.
BENCHMARK(BM_GridOpenPaintAndLast)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QTableViewOpenPaintAndLast)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
