// A window of 150 controls laid out from a layout file (read once and then
// from the cache, or read again each time) against the same 150 kit
// controls created plainly, with no layout, in the same run.
//
// Runs on the offscreen platform: QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>

#include "kit/qt_app.h"
#include "forms/forms_library.h"
#include "forms/layout_runtime.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/window.h"
#include "support/open_members.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/runtime.h"

namespace {

using zx::xbase::Value;
namespace fs = std::filesystem;

constexpr int kControls = 150;

// The layout of the window: every control moved and coloured.
fs::path writeLayout() {
    const fs::path file = fs::temp_directory_path() / "zx_bench_layout.edt";
    std::ofstream out(file, std::ios::binary);
    out << "TDIALOG|1|0|0|900|700|0|0|0|1|Bench|.f.|";
    for (int i = 1; i <= kControls; ++i) {
        const bool say = i % 2 == 0;
        const int id = ((i + 1) / 2) * 5;
        out << "\r\n" << (say ? "TSAY" : "TGET") << "|" << id << "|" << (i * 4) % 650 << "|" << (i * 7) % 800
            << "|90|20|16777215|0|0|1|" << (say ? "Etiqueta" : "") << "|.f.|";
    }
    return file;
}

struct Bench {
    Bench() {
        zx::kit::test::qtApp();
        zx::kit::registerKitClasses(vm.registry());
        zx::forms::registerFormsFunctions(vm.registry());
        vm.registry().defineClass("TBENCHOBJ").onError(&zx::test_support::openMembersOnError);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.call("TBENCHOBJ"));
        form = vm.call("TBENCHOBJ");
        file = writeLayout().string();
        make = vm.evalMacro(
            "{|n| oDlg := TDialog():New(0, 0, 699, 899, 'Bench', , , , , , , , , .T.),"
            " AEval(Array(n), {|x, i| IIF(i % 2 == 0,"
            " TSay():New(i, 1, 'Etiqueta', oDlg, , , , , , .T., , , 80, 18),"
            " TGet():New(i, 1, , oDlg, 80, 20, , , , , , , , .T.))}),"
            " oZx:aId := {}, AUTOID(oDlg), oDlg:Activate(, , , , , .F.), oDlg}");
    }
    ~Bench() { zx::kit::resetKitState(vm); }

    zx::xbase::Vm vm;
    Value form;
    Value make;
    std::string file;
};

// What the layout does, done from C++ with the same values and no lookup:
// each control moved, coloured and given its font.
void rawPeer(zx::kit::Window& w) {
    int i = 0;
    for (zx::kit::Window* c : w.controls()) {
        ++i;
        c->move((i * 4) % 650, (i * 7) % 800, 90, 20);
        c->member(zx::kit::slot::win::nClrPane) = Value(16777215);
        c->member(zx::kit::slot::win::nClrText) = Value(0);
        c->applyColors();
        c->applyFont();
    }
}

void run(benchmark::State& state, int mode) {
    Bench b;
    for (auto _ : state) {
        const Value dlg = b.vm.eval(b.make, {Value(kControls)});
        zx::kit::Window* w = zx::kit::Window::of(dlg);
        if (mode == 3) rawPeer(*w);
        if (mode == 1 || mode == 2) {
            if (mode == 2) zx::forms::layoutCache(b.vm).clear();
            zx::forms::loadLayoutFile(b.vm, b.file, b.form);
            zx::forms::putControls(b.vm, *w, true, false, b.form);
        }
        benchmark::DoNotOptimize(w->controls().size());
        w->destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations() * kControls);
}

// The 150 controls created, numbered and shown, no layout.
void BM_Plain150(benchmark::State& state) { run(state, 0); }
// The same, then each control placed and coloured from C++ (the raw peer
// of applying a layout).
void BM_Plain150RawPeer(benchmark::State& state) { run(state, 3); }
// The same, then the layout applied from the cache.
void BM_Layout150Cached(benchmark::State& state) { run(state, 1); }
// The same, the layout read and parsed again each time.
void BM_Layout150Uncached(benchmark::State& state) { run(state, 2); }

// Applying alone on a window that stays: the layout from the cache, read
// again, and the raw peer (each control moved and coloured from C++ with
// the same values, no lookup).
void apply(benchmark::State& state, int mode) {
    Bench b;
    const Value dlg = b.vm.eval(b.make, {Value(kControls)});
    zx::kit::Window* w = zx::kit::Window::of(dlg);
    zx::forms::loadLayoutFile(b.vm, b.file, b.form);
    for (auto _ : state) {
        if (mode == 0) {
            rawPeer(*w);
            continue;
        }
        if (mode == 2) zx::forms::layoutCache(b.vm).clear();
        zx::forms::loadLayoutFile(b.vm, b.file, b.form);
        zx::forms::putControls(b.vm, *w, true, false, b.form);
    }
    state.SetItemsProcessed(state.iterations() * kControls);
}
void BM_ApplyRawPeer150(benchmark::State& state) { apply(state, 0); }
void BM_ApplyCached150(benchmark::State& state) { apply(state, 1); }
void BM_ApplyUncached150(benchmark::State& state) { apply(state, 2); }

}  // namespace

BENCHMARK(BM_Plain150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain150RawPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout150Cached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout150Uncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyRawPeer150)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyCached150)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyUncached150)->Unit(benchmark::kMicrosecond);
