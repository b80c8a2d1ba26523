#include "script/vm_state.h"

#include <array>
#include <cstdint>
#include <memory>

#include "xbase/args.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/symbol.h"
#include "xbase/vm.h"

namespace zx::script {

using xbase::Value;

namespace {

struct VmState {
    ~VmState();
    xbase::Symbol* settings = nullptr;
    xbase::Symbol* function = nullptr;
    // Text body -> symbol, one entry per hash position (a later name takes
    // the position over).
    struct Name {
        const void* body = nullptr;
        xbase::Symbol* symbol = nullptr;
    };
    std::array<Name, 1024> names{};
    std::vector<Value> programs;                             // loaded programs, oldest first
    std::shared_ptr<CallTrace> callTrace;
};

constexpr std::string_view kStateFunction = "__ZXSCRIPTSTATE";

// The state of the last VM asked about (expires with that VM's registry).
struct Cached {
    xbase::Vm* vm = nullptr;
    VmState* raw = nullptr;
    std::weak_ptr<VmState> state;
};
thread_local Cached cached;

// The state ends with its VM's registry, on the VM's thread: a VM made
// later at the same address must not find it.
VmState::~VmState() {
    if (cached.raw == this) cached = Cached{};
}

std::shared_ptr<VmState>& handedOver() {
    thread_local std::shared_ptr<VmState> slot;
    return slot;
}

VmState& stateOf(xbase::Vm& vm) {
    // Kept alive by the registry while the VM lives; a VM at a reused
    // address finds the old state expired.
    if (cached.vm == &vm && cached.raw) [[likely]]
        return *cached.raw;
    // Ask the registered function for its state.
    if (!vm.registry().has(kStateFunction)) registerVmState(vm.registry());
    vm.call(kStateFunction);
    std::shared_ptr<VmState> s = std::move(handedOver());
    cached.vm = &vm;
    cached.raw = s.get();
    cached.state = s;
    return *s;
}

}  // namespace

void registerVmState(xbase::Registry& reg) {
    auto state = std::make_shared<VmState>();
    state->settings = reg.vm().symbol("OZX");
    state->function = reg.vm().symbol("OSCRFUN");
    reg.add(kStateFunction, xbase::NativeClosure([state](xbase::Args&) { handedOver() = state; }));
    cached = Cached{};
}

xbase::Symbol& symbolOfName(xbase::Vm& vm, const xbase::Value& upperName) {
    VmState& st = stateOf(vm);
    const std::string_view text = upperName.text();
    const void* key = upperName.textBody();
    VmState::Name& entry = st.names[(reinterpret_cast<std::uintptr_t>(key) >> 4) % st.names.size()];
    // The body may have been freed and its address reused by another text:
    // the symbol's name must still match.
    if (key && entry.body == key && entry.symbol->name == text) [[likely]]
        return *entry.symbol;
    xbase::Symbol* s = vm.symbol(text);
    if (key) entry = VmState::Name{key, s};
    return *s;
}

xbase::Symbol& settingsSymbol(xbase::Vm& vm) { return *stateOf(vm).settings; }
xbase::Symbol& functionSymbol(xbase::Vm& vm) { return *stateOf(vm).function; }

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
