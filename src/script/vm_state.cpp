#include "script/vm_state.h"

#include <unordered_map>

#include "xbase/object.h"
#include "xbase/symbol.h"
#include "xbase/vm.h"

namespace zx::script {

using xbase::Value;

namespace {

// Kept in the VM's extension slot: made on first use, gone with the VM.
struct VmState {
    explicit VmState(xbase::Vm& vm) : function(vm.symbol("OSCRFUN")) {}
    xbase::Symbol* function;
    std::unordered_map<const void*, xbase::Symbol*> names;  // text body -> symbol
    std::vector<Value> programs;                             // loaded programs, oldest first
};

VmState& stateOf(xbase::Vm& vm) { return vm.extension<VmState>(); }

}  // namespace

xbase::Symbol& symbolOfName(xbase::Vm& vm, const xbase::Value& upperName) {
    VmState& st = stateOf(vm);
    const std::string_view text = upperName.text();
    const void* key = upperName.textBody();
    if (key) {
        auto it = st.names.find(key);
        // The body may have been freed and its address reused by another
        // text: the symbol's name must still match.
        if (it != st.names.end() && it->second->name == text) return *it->second;
    }
    xbase::Symbol* s = vm.symbol(text);
    if (key) {
        if (st.names.size() > 8192) st.names.clear();
        st.names[key] = s;
    }
    return *s;
}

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

}  // namespace zx::script
