// Objects: message sends to a C++ method and member reads by name, from a
// compiled call site, from C++ by name and through __objSendMsg; the
// reflection test __objHasMsg; a memory file of 100 variables written and
// read back.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "xbase/memory_file.h"
#include "xbase/reflection.h"
#include "xbase/runtime.h"

namespace {

using namespace zx::xbase;

struct Fixture {
    Vm vm;
    Value obj;
    int iName = -1;
    Fixture() {
        vm.registry()
            .defineClass("TOBJBENCH")
            .data("cName", Value("x"), &iName)
            .data("nValue", Value(0))
            .method("Twice", [](Args& a) { a.ret(Value(a.integer(1) * 2)); })
            .onError(&openRecordOnError);
        obj = vm.evalMacro("TOBJBENCH()");
    }
};

// Ten sends per block evaluation, so the block's own cost is spread: the
// time per item is the time of one send.
constexpr int kSendsPerBlock = 10;

std::string tenTimes(const std::string& expr) {
    std::string body;
    for (int i = 0; i < kSendsPerBlock; ++i) body += (i ? ", " : "") + expr;
    return "{|o| " + body + "}";
}

// A compiled call site running `expr` ten times per evaluation on the
// object `o` (after `prepare` ran on it, when given).
void BM_CompiledSite(benchmark::State& state, const char* expr, const char* prepare = nullptr) {
    Fixture f;
    if (prepare) f.vm.eval(f.vm.compileBlock(std::string("{|o| ") + prepare + "}"), std::span<const Value>(&f.obj, 1));
    Value block = f.vm.compileBlock(tenTimes(expr));
    for (auto _ : state) benchmark::DoNotOptimize(f.vm.eval(block, std::span<const Value>(&f.obj, 1)));
    state.SetItemsProcessed(state.iterations() * kSendsPerBlock);
}
BENCHMARK_CAPTURE(BM_CompiledSite, SendCppMethod, "o:Twice(21)");
BENCHMARK_CAPTURE(BM_CompiledSite, ReadMember, "o:cName");
BENCHMARK_CAPTURE(BM_CompiledSite, AssignMember, "o:nValue := 5");
// Scripts sending by a name held in a variable.
BENCHMARK_CAPTURE(BM_CompiledSite, ObjSendMsgFromScript, "__objSendMsg(o, 'cName')");
// An open-record object: reading a member created at run time.
BENCHMARK_CAPTURE(BM_CompiledSite, ReadRunTimeMember, "o:cAdded", "o:cAdded := 'v'");

// From C++ by name: the name is looked up (case folded, hashed) each call.
void BM_SendCppMethodByNameFromCpp(benchmark::State& state) {
    Fixture f;
    Value arg(21);
    for (auto _ : state) benchmark::DoNotOptimize(f.vm.send(f.obj, "Twice", std::span<const Value>(&arg, 1)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendCppMethodByNameFromCpp);

void BM_ReadMemberByNameFromCpp(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) benchmark::DoNotOptimize(f.vm.send(f.obj, "cName"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadMemberByNameFromCpp);

// From C++ with the message's symbol looked up once.
void BM_ReadMemberBySymbolFromCpp(benchmark::State& state) {
    Fixture f;
    Symbol& message = *f.vm.symbol("CNAME");
    for (auto _ : state) benchmark::DoNotOptimize(f.vm.sendSymbol(f.obj, message, {}));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadMemberBySymbolFromCpp);

// The C++ class's own way: the slot by index.
void BM_ReadMemberBySlotIndex(benchmark::State& state) {
    Fixture f;
    Object& o = f.obj.object();
    for (auto _ : state) benchmark::DoNotOptimize(Value(o.slot(f.iName)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadMemberBySlotIndex);

void BM_HasMessage(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hasMessage(f.obj, "cName"));
        benchmark::DoNotOptimize(hasMessage(f.obj, "cMissing"));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_HasMessage);

std::vector<MemoryVariable> hundredVariables() {
    std::vector<MemoryVariable> vars;
    for (int i = 0; i < 100; ++i) {
        std::string n = std::to_string(i);
        switch (i % 4) {
            case 0: vars.push_back({"C" + n, Value("texto de la variable " + n)}); break;
            case 1: vars.push_back({"N" + n, Value::number(i * 1.25, 10, 2)}); break;
            case 2: vars.push_back({"D" + n, Value::date(2460000 + i)}); break;
            default: vars.push_back({"L" + n, Value(i % 2 == 0)}); break;
        }
    }
    return vars;
}

void BM_MemoryFileEncode100(benchmark::State& state) {
    std::vector<MemoryVariable> vars = hundredVariables();
    for (auto _ : state) benchmark::DoNotOptimize(encodeMemoryFile(vars));
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_MemoryFileEncode100);

void BM_MemoryFileDecode100(benchmark::State& state) {
    std::string bytes = encodeMemoryFile(hundredVariables());
    for (auto _ : state) benchmark::DoNotOptimize(decodeMemoryFile(bytes));
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_MemoryFileDecode100);

}  // namespace
