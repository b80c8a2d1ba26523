// Script engine: compiling, loading compiled files, the line walk and calls
// of script functions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "kit/zx_settings.h"
#include "script/script_engine.h"
#include "shell/settings_defaults.h"
#include "xbase/io/zlib_codec.h"
#include "xbase/runtime.h"

namespace {

using zx::script::ScriptProgram;

// The fastest repetition: the figure least disturbed by other work on the
// machine (run with --benchmark_repetitions=N).
double fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
using zx::xbase::Value;
using zx::xbase::Vm;

// A program of `lines` source lines written the way product scripts are:
// a header comment, blank lines between functions, indented code with
// comments, commands of the standard header (?, DEFAULT, STORE), string
// handling, arrays and every flow statement. Each function's texts differ.
std::string bigProgram(int lines) {
    std::string s =
        "/*\r\n"
        "   Programa de prueba: totales de documentos\r\n"
        "*/\r\n"
        "#include \"common.ch\"\r\n"
        "\r\n"
        "STATIC nLlamadas := 0\r\n"
        "\r\n";
    // Starts at the 7 header lines already in the text.
    int n = 7;
    // The count is tested between functions only, so the program ends on a whole one. Each adds 37
    // lines: asking for 5000 gives 135 functions and 7 + 135 * 37 = 5002 lines.
    for (int f = 0; n < lines; ++f) {
        const std::string k = std::to_string(f);
        const char* body[] = {
            "// ------------------------------------------------------------",
            "// Total del documento $K",
            "// ------------------------------------------------------------",
            "FUNCTION Total$K(a, b, c)",
            "   LOCAL n := 0, i, cText := \"Documento \", aItems := {}",
            "   DEFAULT c TO 1",
            "",
            "   nLlamadas++",
            "   n := a + b * 2 - c + $K",
            "   IF n > 10 .AND. a < 5          // importe alto",
            "      n := n - $K",
            "   ELSEIF n == 3",
            "      n := n + 1",
            "   ELSE",
            "      cText := cText + ALLTRIM(STR(n)) + \" ok\"",
            "   ENDIF",
            "",
            "   DO CASE",
            "   CASE a == $K",
            "      n := n * 2 + $K",
            "   CASE a == 2 .OR. SUBSTR(cText, 1, 3) == \"Doc\"",
            "      n := n * 3",
            "   OTHERWISE",
            "      n := n * 4",
            "   ENDCASE",
            "",
            "   FOR i := 1 TO 3",
            "      AADD(aItems, {i, i * $K})",
            "      n += i + $K",
            "   NEXT",
            "   DO WHILE n > 100",
            "      n := n / 2",
            "   ENDDO",
            "   STORE 0 TO a, b",
            "   ? \"Total\", n, LEN(aItems)",
            "RETURN n + LEN(cText) + $K",
            "",
        };
        for (const char* raw : body) {
            std::string line = raw;
            // Only the first mark on a line is replaced, so a template line may hold $K once.
            const std::size_t mark = line.find("$K");
            if (mark != std::string::npos) line.replace(mark, 2, k);
            s += line + "\r\n";
            ++n;
        }
    }
    return s;
}

std::string tempFolder() {
    // The name is fixed, so later runs use the same folder again; create_directories accepts one
    // that is already there.
    const auto dir = std::filesystem::temp_directory_path() / "zx_script_bench";
    std::filesystem::create_directories(dir / "darurav");
    return dir.string();
}

void BM_Compile5000Lines(benchmark::State& state) {
    Vm vm;
    zx::script::registerScriptEngine(vm.registry());
    const std::string source = bigProgram(5000);
    const bool preprocess = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied in each iteration, outside the time, so that nothing cached by the previous
        // compile shortens this one.
        vm.macro().clearCache();
        auto p = std::make_unique<ScriptProgram>(vm, "BIG");
        p->setPreprocess(preprocess);
        state.ResumeTiming();
        if (!p->compile(source)) state.SkipWithError(p->error().c_str());
        benchmark::DoNotOptimize(p->functionCount());
        // Destroying the program is kept out of the time. The clock must run again before the loop
        // goes on to its next iteration.
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
    state.SetLabel(preprocess ? "preprocessed" : "no preprocessor");
}
BENCHMARK(BM_Compile5000Lines)->Arg(1)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_LoadKwsx5000Lines(benchmark::State& state) {
    Vm vm;
    zx::script::registerScriptEngine(vm.registry());
    const std::string dir = tempFolder();
    // The script paths below are relative, so the process moves into the folder.
    std::filesystem::current_path(dir);
    {
        ScriptProgram p(vm, "BIG");
        p.setPreprocess(true);
        // Each step needs the one before it: the text is compiled, the result saved, and the saved
        // file compressed. The || stops at the first failure.
        if (!p.compile(bigProgram(5000)) || !p.save("darurav/BIG.KWS") ||
            !zx::script::compressCompiledScript(vm, "darurav/BIG.KWS")) {
            state.SkipWithError("could not build the compiled file");
            return;
        }
        // With the plain file gone, the timed load can't read it in place of the compressed one.
        // If it is already gone, remove just answers false.
        std::filesystem::remove(std::filesystem::path(dir) / "darurav" / "BIG.KWS");
    }
    for (auto _ : state) {
        state.PauseTiming();
        vm.macro().clearCache();
        auto p = std::make_unique<ScriptProgram>(vm, "BIG");
        state.ResumeTiming();
        // The load still asks for BIG.KWS, and with a backslash, so it has to find its way both to
        // the folder made with / and to the compressed file.
        if (!p->load("darurav\\BIG.KWS")) state.SkipWithError(p->error().c_str());
        benchmark::DoNotOptimize(p->functionCount());
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadKwsx5000Lines)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// FOR i := 1 TO 1000000 / n := n + i / NEXT: two statements per iteration
// (the body and NEXT).
void BM_ForLoopMillion(benchmark::State& state) {
    Vm vm;
    zx::script::registerScriptEngine(vm.registry());
    ScriptProgram p(vm, "LOOP");
    // Compiled once, outside the loop, so the figures cover only the running.
    if (!p.compile("FUNCTION Main()\r\nLOCAL n := 0, i\r\nFOR i := 1 TO 1000000\r\nn := n + i\r\nNEXT\r\nRETURN n\r\n")) {
        state.SkipWithError(p.error().c_str());
        return;
    }
    for (auto _ : state) {
        const Value r = p.run("");
        // 1000000 * 1000001 / 2, which a double holds exactly.
        if (r.num() != 500000500000.0) state.SkipWithError("wrong sum");
    }
    // kIsRate divides by the measured time and kInvert turns the result over, giving seconds per
    // statement, printed with a prefix such as n. A run of 100 ms gives 0.1 / 2,000,000 = 50n here
    // and 100n for the iteration below.
    state.counters["ns_per_statement"] = benchmark::Counter(
        2.0e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_iteration"] = benchmark::Counter(
        1.0e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ForLoopMillion)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// Runs a program's first function: `calls` script calls per run, with or
// without the settings object (present in every run of the program: each
// call then also publishes its position and adds to the call trace).
void runCalls(benchmark::State& state, bool withSettings, const char* source, double expected, double calls) {
    Vm vm;
    zx::script::registerScriptEngine(vm.registry());
    // Created before the program is compiled, so the object is there for every run.
    if (withSettings) zx::shell::createSettingsObject(vm, zx::shell::SettingsStart{});
    ScriptProgram p(vm, "CALLS");
    if (!p.compile(source)) {
        state.SkipWithError(p.error().c_str());
        return;
    }
    for (auto _ : state) {
        const Value r = p.run("");
        // The number shows that the calls did their work; the error text is checked first.
        if (!p.error().empty() || r.num() != expected) state.SkipWithError("wrong result");
    }
    // A run's whole time is shared among its calls, the calling loop included: 10 ms over 100,000
    // calls gives 100n.
    state.counters["ns_per_call"] = benchmark::Counter(
        calls * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 100,000 calls of a script function with three parameters and two locals.
constexpr const char* kSum3 =
    "FUNCTION Main()\r\nLOCAL i, n := 0\r\nFOR i := 1 TO 100000\r\nn := n + Sum3(i, 1, 2)\r\nNEXT\r\nRETURN n\r\n"
    "FUNCTION Sum3(a, b, c)\r\nLOCAL x := 0, y\r\nx := a + b + c\r\nRETURN x\r\n";
// The sum of i is 5,000,050,000, and the 1 + 2 added in each of 100,000 calls brings 300,000 more.
void BM_ScriptCalls(benchmark::State& state) { runCalls(state, false, kSum3, 5000350000.0, 1.0e5); }
BENCHMARK(BM_ScriptCalls)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
// Same program and expected result as above, so the gap between the two figures is the cost of
// having the settings object.
void BM_ScriptCallsWithSettings(benchmark::State& state) { runCalls(state, true, kSum3, 5000350000.0, 1.0e5); }
BENCHMARK(BM_ScriptCallsWithSettings)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// Recursive Fib(20): 21,891 calls.
constexpr const char* kFib = "FUNCTION Main()\r\nRETURN Fib(20)\r\nFUNCTION Fib(n)\r\nIF n < 2\r\nRETURN n\r\nENDIF\r\n"
                             "RETURN Fib(n - 1) + Fib(n - 2)\r\n";
// Fib(n) takes 2 * F(n + 1) - 1 calls, itself included: 2 * 10,946 - 1 = 21,891 for n = 20. Main
// is not counted.
void BM_RecursiveCalls(benchmark::State& state) { runCalls(state, false, kFib, 6765.0, 21891.0); }
BENCHMARK(BM_RecursiveCalls)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
void BM_RecursiveCallsWithSettings(benchmark::State& state) { runCalls(state, true, kFib, 6765.0, 21891.0); }
BENCHMARK(BM_RecursiveCallsWithSettings)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// The settings members a script call reads, on a settings object with data
// members: through the one view (accessors found once per class) against
// sending each member by name, as the areas did before.
constexpr const char* kSettingsMembers[] = {"lTracer", "cFileToScr", "cScrNoTracer", "lScrError", "lLines",
                                           "nLang",   "cScript",    "cScrFunc",     "cScrLine",  "cDaRuravLine"};

void settingsVm(Vm& vm) {
    // The members are declared before the object is made, and the object is then published as OZX,
    // the name the send benchmark looks up.
    auto b = vm.registry().defineClass("TBENCHZX");
    for (const char* m : kSettingsMembers) b.data(m, Value(1));
    vm.memvars().declarePublic(*vm.symbol("OZX")).value = vm.call("TBENCHZX");
}

void BM_SettingsReadBySend(benchmark::State& state) {
    Vm vm;
    settingsVm(vm);
    for (auto _ : state) {
        // The variable is fetched afresh in each iteration, and each member is then looked for in
        // the object's class before it is sent.
        const Value o = vm.memvars().get(*vm.symbol("OZX"));
        for (const char* m : kSettingsMembers)
            if (o.object().cls().find(vm.symbol(m)) != nullptr) benchmark::DoNotOptimize(vm.send(o, m));
    }
    // Ten members are read per iteration, so items per second counts single reads, here and in the
    // view benchmark.
    state.SetItemsProcessed(state.iterations() * std::size(kSettingsMembers));
}
BENCHMARK(BM_SettingsReadBySend)->ComputeStatistics("min", fastest);

void BM_SettingsReadByView(benchmark::State& state) {
    Vm vm;
    settingsVm(vm);
    for (auto _ : state) {
        // The view is made inside the timed loop, so its cost is spread over the ten reads that
        // follow.
        const zx::kit::ZxSettings settings(vm);
        for (const char* m : kSettingsMembers) benchmark::DoNotOptimize(settings.get(m));
    }
    state.SetItemsProcessed(state.iterations() * std::size(kSettingsMembers));
}
BENCHMARK(BM_SettingsReadByView)->ComputeStatistics("min", fastest);

}  // namespace
