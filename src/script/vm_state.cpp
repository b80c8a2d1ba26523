#include "script/vm_state.h"

#include <array>
#include <cstdint>
#include <memory>

#include "xbase/object.h"
#include "xbase/symbol.h"
#include "xbase/vm.h"

namespace zx::script {

using xbase::Value;

namespace {

// Kept in the VM's extension slot: made on first use, gone with the VM.
struct VmState {
    explicit VmState(xbase::Vm& vm) : settings(vm.symbol("OZX")), function(vm.symbol("OSCRFUN")) {}
    xbase::Symbol* settings;
    xbase::Symbol* function;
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

VmState& stateOf(xbase::Vm& vm) { return vm.extension<VmState>(); }

}  // namespace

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

xbase::Symbol& functionSymbol(xbase::Vm& vm) { return *stateOf(vm).function; }
xbase::Symbol& settingsSymbol(xbase::Vm& vm) { return *stateOf(vm).settings; }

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
