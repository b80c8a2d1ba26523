// Closing the main frame with many forms open: the frame's End with 10 and
// with 400 MDI children, each shaped as a record form's window (a child
// holding a dialog with a dozen edit fields and their labels). Reports the
// time of each close and the ratio of the time per form (400 against 10):
// near 1 when the close grows linearly with the forms open.
//
// Runs on the offscreen platform: QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "kit/dialog_driver.h"
#include "kit/kit_classes.h"
#include "kit/qt_app.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "xbase/memvars.h"
#include "xbase/runtime.h"

namespace {

using zx::xbase::Value;

constexpr int kFields = 12;

// The frame with `forms` children open; answers the seconds its End took.
double closeWithForms(int forms) {
    zx::xbase::Vm vm;
    zx::kit::registerKitClasses(vm.registry());
    auto run = [&vm](const std::string& text) { vm.evalMacro(text); };
    run("aValues := Array(" + std::to_string(kFields) + ")");
    run("AFill(aValues, Space(20))");
    // A stand-in main window: the frame's Activate shows it without
    // running the program's event loop.
    run("oStandIn := TWindow():New(0, 0, 10, 10, 'principal')");
    zx::kit::setMainWindow(vm, zx::kit::Window::of(vm.evalMacro("oStandIn")));
    run("oFrame := TMdiFrame():New(0, 0, 700, 1000, 'Marco', , , , , , , , , , , , , , , .T.)");
    run("oFrame:Activate()");
    for (int f = 1; f <= forms; ++f) {
        run("oChild := TMdiChild():New(0, 0, 400, 600, 'Ficha " + std::to_string(f) +
            "', , , oFrame, , , , , , , .T.)");
        run("oDlg := TDialog():New(0, 0, 380, 580, '', , , , 1073741824, , , , oChild, .T.)");
        for (int g = 1; g <= kFields; ++g) {
            const std::string n = std::to_string(g);
            run("TSay():New(" + std::to_string(10 + g * 26) + ", 10, {|| 'Campo " + n + "'}, oDlg, , , , , , .T.)");
            run("TGet():New(" + std::to_string(10 + g * 26) + ", 140, {|u| IIF(u == NIL, aValues[" + n +
                "], aValues[" + n + "] := u)}, oDlg, 200, 22, , , , , , , , .T.)");
        }
        run("oDlg:Activate(, , , , , .F.)");
        run("oChild:Activate()");
    }
    zx::kit::DialogDriver::settle();
    const auto start = std::chrono::steady_clock::now();
    run("oFrame:End()");
    zx::kit::DialogDriver::settle();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run("oChild := NIL");
    run("oDlg := NIL");
    run("oFrame := NIL");
    run("oStandIn:End()");
    return seconds;
}

void BM_FrameCloseWithForms(benchmark::State& state) {
    zx::kit::test::qtApp();
    double few = 0, many = 0;
    for (auto _ : state) {
        few = closeWithForms(10);
        many = closeWithForms(400);
    }
    state.counters["close_10_ms"] = few * 1000;
    state.counters["close_400_ms"] = many * 1000;
    // Time per form with 400 open against time per form with 10 open.
    state.counters["per_form_ratio"] = few > 0 ? (many / 400) / (few / 10) : 0;
}
BENCHMARK(BM_FrameCloseWithForms)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
