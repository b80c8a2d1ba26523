// The runtime core: compiling, evaluating blocks, calls and message sends,
// text building, and ASCAN/ASORT over 100,000 elements.
#include <benchmark/benchmark.h>

#include <random>

#include "xbase/runtime.h"

namespace {

using namespace zx::xbase;

// A typical 45-character expression of a menu condition or a list column.
constexpr const char* kTypical = "IIF(nTotal > 100, ROUND(nTotal * 0.16, 2), 0)";

void BM_CompileTypicalExpression(benchmark::State& state) {
    Vm vm;
    for (auto _ : state) {
        vm.macro().clearCache();  // always a real compile
        benchmark::DoNotOptimize(vm.macro().compile(kTypical));
    }
}
BENCHMARK(BM_CompileTypicalExpression);

void BM_CompileCachedExpression(benchmark::State& state) {
    Vm vm;
    for (auto _ : state) benchmark::DoNotOptimize(vm.macro().compile(kTypical));
}
BENCHMARK(BM_CompileCachedExpression);

void BM_EvalTypicalExpression(benchmark::State& state) {
    Vm vm;
    vm.memvars().declarePublic(*vm.symbol("NTOTAL"), Value(250));
    Value block = vm.compileBlock(kTypical);
    for (auto _ : state) benchmark::DoNotOptimize(vm.eval(block));
}
BENCHMARK(BM_EvalTypicalExpression);

void BM_EvalBlockPlusOne(benchmark::State& state) {
    Vm vm;
    Value block = vm.compileBlock("{|x| x + 1}");
    Value arg(41);
    for (auto _ : state) benchmark::DoNotOptimize(vm.eval(block, std::span<const Value>(&arg, 1)));
}
BENCHMARK(BM_EvalBlockPlusOne);

void BM_MemoryVariableRead(benchmark::State& state) {
    Vm vm;
    vm.memvars().declarePublic(*vm.symbol("NVAR"), Value(1));
    Value block = vm.compileBlock("{|| nVar + 1}");
    for (auto _ : state) benchmark::DoNotOptimize(vm.eval(block));
}
BENCHMARK(BM_MemoryVariableRead);

void BM_RegisteredFunctionCall(benchmark::State& state) {
    Vm vm;
    vm.registry().add("ONE", [](Args& a) { a.ret(Value(1)); });
    Value block = vm.compileBlock("{|x| ONE(x)}");
    Value arg(1);
    for (auto _ : state) benchmark::DoNotOptimize(vm.eval(block, std::span<const Value>(&arg, 1)));
}
BENCHMARK(BM_RegisteredFunctionCall);

struct Objects {
    Vm vm;
    Value obj;
    Objects() {
        vm.registry()
            .defineClass("TBENCH")
            .data("cName", Value("x"))
            .method("Twice", [](Args& a) { a.ret(Value(a.integer(1) * 2)); })
            .inlineMethod("Inline", "{|Self, n| n + 1}");
        obj = vm.evalMacro("TBENCH()");
    }
};

void BM_MessageSendData(benchmark::State& state) {
    Objects o;
    Value block = o.vm.compileBlock("{|o| o:cName}");
    for (auto _ : state) benchmark::DoNotOptimize(o.vm.eval(block, std::span<const Value>(&o.obj, 1)));
}
BENCHMARK(BM_MessageSendData);

void BM_MessageSendNativeMethod(benchmark::State& state) {
    Objects o;
    Value block = o.vm.compileBlock("{|o| o:Twice(21)}");
    for (auto _ : state) benchmark::DoNotOptimize(o.vm.eval(block, std::span<const Value>(&o.obj, 1)));
}
BENCHMARK(BM_MessageSendNativeMethod);

void BM_MessageSendInlineMethod(benchmark::State& state) {
    Objects o;
    Value block = o.vm.compileBlock("{|o| o:Inline(21)}");
    for (auto _ : state) benchmark::DoNotOptimize(o.vm.eval(block, std::span<const Value>(&o.obj, 1)));
}
BENCHMARK(BM_MessageSendInlineMethod);

// s += SUBSTR(src, i, 1) for 1,000 characters, then LEN(s).
void BM_ConcatAndSubstrLoop(benchmark::State& state) {
    Vm vm;
    if (!vm.registry().has("SUBSTR")) {
        state.SkipWithError("SUBSTR is not registered");
        return;
    }
    vm.memvars().declarePublic(*vm.symbol("SRC"), Value("Zentrix: facturas, pedidos y nominas."));
    vm.memvars().declarePublic(*vm.symbol("S"), Value(""));
    Value step = vm.compileBlock("{|i| s += SUBSTR(src, i % 37 + 1, 1)}");
    Value reset = vm.compileBlock("s := ''");
    for (auto _ : state) {
        vm.eval(reset);
        for (int i = 0; i < 1000; ++i) {
            Value arg(i);
            vm.eval(step, std::span<const Value>(&arg, 1));
        }
        benchmark::DoNotOptimize(vm.evalMacro("LEN(s)"));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ConcatAndSubstrLoop);

}  // namespace
