#include "script/vm_state.h"

#include <array>
#include <cstdint>
#include <memory>

#include "script/engine.h"
#include "xbase/object.h"
#include "xbase/symbol.h"
#include "xbase/vm.h"

namespace zx::script {

using xbase::Value;

namespace {

// Kept in the VM's extension slot: made on first use, gone with the VM.
class VmState;
// The state last asked for on this thread (every script call asks).
struct LastVmState {
    const xbase::Vm* vm = nullptr;
    VmState* state = nullptr;
};
thread_local LastVmState lastVmState;
using detail::hotSymbols;

struct VmState {
    explicit VmState(xbase::Vm& vm) : vm(&vm), function(vm.symbol("OSCRFUN")) {}
    const xbase::Vm* vm;
    xbase::Symbol* function;
    ~VmState() {
        if (lastVmState.state == this) lastVmState = {};
        if (hotSymbols.vm == vm) hotSymbols = {};
        if (detail::hotEngine.state == &engine) detail::hotEngine = {};
        // A program never reset (kept in a variable, a cache of the
        // settings object...) still holds its functions, which point back
        // at it: break those links so the objects go with the VM.
        for (const Value& p : programs)
            if (p.isObject()) detachProgram(p.object());
    }
    VmState(const VmState&) = delete;
    VmState& operator=(const VmState&) = delete;
    std::array<detail::NameEntry, detail::kNameEntries> names{};
    std::vector<Value> programs;                             // loaded programs, oldest first
    std::shared_ptr<CallTrace> callTrace;
    EngineState engine;
};

VmState& stateOf(xbase::Vm& vm) {
    LastVmState& last = lastVmState;
    if (last.vm == &vm) [[likely]]
        return *last.state;
    VmState& st = vm.extension<VmState>();
    last = {&vm, &st};
    hotSymbols = {&vm, st.names.data(), st.function};
    detail::hotEngine = {&vm, &st.engine};
    return st;
}

}  // namespace

namespace detail {

xbase::Symbol& symbolOfNameSlow(xbase::Vm& vm, const xbase::Value& upperName) {
    VmState& st = stateOf(vm);
    const std::string_view text = upperName.text();
    const void* key = upperName.textBody();
    NameEntry& entry = st.names[(reinterpret_cast<std::uintptr_t>(key) >> 4) % st.names.size()];
    if (key && entry.text.textBody() == key) return *entry.symbol;
    xbase::Symbol* s = vm.symbol(text);
    if (key) entry = NameEntry{upperName, s};
    return *s;
}

xbase::Symbol& functionSymbolSlow(xbase::Vm& vm) { return *stateOf(vm).function; }

EngineState& engineStateSlow(xbase::Vm& vm) { return stateOf(vm).engine; }

}  // namespace detail

xbase::Object* programOfFunctionSlow(xbase::Vm& vm, xbase::Object& fn) {
    if (!isFunctionObject(Value(xbase::Rc<xbase::Object>(&fn)))) return nullptr;
    stateOf(vm).engine.functionClass = &fn.cls();
    const Value& v = fn.slot(fun::oScript);
    return v.isObject() ? &v.object() : nullptr;
}

void noteLoadedProgram(xbase::Vm& vm, xbase::Object& program) {
    std::vector<Value>& programs = stateOf(vm).programs;
    for (const Value& p : programs)
        if (&p.object() == &program) return;
    programs.emplace_back(xbase::Rc<xbase::Object>(&program));
}

void forgetLoadedProgram(xbase::Vm& vm, const xbase::Object& program) {
    std::vector<Value>& programs = stateOf(vm).programs;
    std::erase_if(programs, [&](const Value& p) { return &p.object() == &program; });
}

std::vector<Value> loadedPrograms(xbase::Vm& vm) { return stateOf(vm).programs; }

std::shared_ptr<CallTrace>& callTraceOf(xbase::Vm& vm) { return stateOf(vm).callTrace; }

}  // namespace zx::script
