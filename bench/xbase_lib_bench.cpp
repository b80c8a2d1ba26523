// Standard library speed: string concatenation with SUBSTR, ASCAN and
// ASORT over 100,000 elements, STR and VAL against the C library's
// snprintf and strtod.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "xbase/number.h"
#include "xbase/runtime.h"

namespace {

using namespace zx::xbase;

constexpr std::size_t kElements = 100000;

// s := s + SUBSTR(cSource, n, 3), 1,000 times per iteration, through a
// compiled block (the way scripts run it).
void BM_ConcatSubstrLoop(benchmark::State& state) {
    Vm vm;
    Value block = vm.compileBlock("{|s, n| s + SUBSTR('abcdefghijklmnopqrstuvwxyz', n, 3)}");
    for (auto _ : state) {
        Value s("");
        for (int i = 0; i < 1000; ++i) s = vm.eval(block, {s, Value(i % 24 + 1)});
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ConcatSubstrLoop);

// SUBSTR called directly through the registry.
void BM_SubstrCall(benchmark::State& state) {
    Vm vm;
    Value text(std::string(200, 'x'));
    Value from(50);
    Value count(20);
    for (auto _ : state) benchmark::DoNotOptimize(vm.call("SUBSTR", {text, from, count}));
}
BENCHMARK(BM_SubstrCall);

Value randomNumbers(std::size_t n) {
    std::mt19937 rng(12345);
    Rc<Array> arr = Array::make();
    arr->items().reserve(n);
    for (std::size_t i = 0; i < n; ++i) arr->push(Value(static_cast<int>(rng() % 1000000)));
    return Value(arr);
}

Value randomTexts(std::size_t n) {
    std::mt19937 rng(54321);
    Rc<Array> arr = Array::make();
    arr->items().reserve(n);
    for (std::size_t i = 0; i < n; ++i) arr->push(Value("K" + std::to_string(rng() % 10000000)));
    return Value(arr);
}

// ASCAN for a value that is not there: a full pass.
void BM_AscanNumbers100k(benchmark::State& state) {
    Vm vm;
    Value arr = randomNumbers(kElements);
    Value missing(-1);
    for (auto _ : state) benchmark::DoNotOptimize(vm.call("ASCAN", {arr, missing}));
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_AscanNumbers100k)->Unit(benchmark::kMillisecond);

void BM_AscanTexts100k(benchmark::State& state) {
    Vm vm;
    Value arr = randomTexts(kElements);
    Value missing("nothing");
    for (auto _ : state) benchmark::DoNotOptimize(vm.call("ASCAN", {arr, missing}));
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_AscanTexts100k)->Unit(benchmark::kMillisecond);

void BM_AscanBlock100k(benchmark::State& state) {
    Vm vm;
    Value arr = randomNumbers(kElements);
    Value block = vm.compileBlock("{|x| x < 0}");
    for (auto _ : state) benchmark::DoNotOptimize(vm.call("ASCAN", {arr, block}));
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_AscanBlock100k)->Unit(benchmark::kMillisecond);

// ASORT of a fresh copy each iteration (the copy is not timed).
template <Value (*Make)(std::size_t)>
void sortBench(benchmark::State& state, const char* blockText) {
    Vm vm;
    Value source = Make(kElements);
    Value block = blockText ? vm.compileBlock(blockText) : Value();
    for (auto _ : state) {
        state.PauseTiming();
        Value work(source.array().copy());
        state.ResumeTiming();
        if (blockText)
            vm.call("ASORT", {work, Value(), Value(), block});
        else
            vm.call("ASORT", {work});
        benchmark::DoNotOptimize(work);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_AsortNumbers100k(benchmark::State& state) { sortBench<randomNumbers>(state, nullptr); }
BENCHMARK(BM_AsortNumbers100k)->Unit(benchmark::kMillisecond);

void BM_AsortTexts100k(benchmark::State& state) { sortBench<randomTexts>(state, nullptr); }
BENCHMARK(BM_AsortTexts100k)->Unit(benchmark::kMillisecond);

void BM_AsortBlock100k(benchmark::State& state) { sortBench<randomNumbers>(state, "{|x, y| x > y}"); }
BENCHMARK(BM_AsortBlock100k)->Unit(benchmark::kMillisecond);

// STR(n, 12, 2) of 1,000 numbers with two decimals (half of them whole),
// against snprintf("%12.2f") of the same numbers into a text.
void BM_StrTwoDecimals(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 1; i <= 1000; ++i) benchmark::DoNotOptimize(strValue(i * 1.5, 12, 2));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StrTwoDecimals);

void BM_SnprintfTwoDecimalsPeer(benchmark::State& state) {
    char buf[32];
    for (auto _ : state) {
        for (int i = 1; i <= 1000; ++i) {
            std::snprintf(buf, sizeof buf, "%12.2f", i * 1.5);
            benchmark::DoNotOptimize(std::string(buf));
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SnprintfTwoDecimalsPeer);

// VAL of 1,000 texts "    1234.50", against strtod.
std::vector<std::string> numberTexts() {
    std::vector<std::string> texts;
    for (int i = 1; i <= 1000; ++i) texts.push_back(formatNumber(i * 1.5, 12, 2));
    return texts;
}

void BM_ValText(benchmark::State& state) {
    const std::vector<std::string> texts = numberTexts();
    for (auto _ : state) {
        for (const std::string& t : texts) benchmark::DoNotOptimize(valNumber(t));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ValText);

void BM_StrtodPeer(benchmark::State& state) {
    const std::vector<std::string> texts = numberTexts();
    for (auto _ : state) {
        for (const std::string& t : texts) benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StrtodPeer);

}  // namespace
