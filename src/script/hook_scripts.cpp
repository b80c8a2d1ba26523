#include "script/hook_scripts.h"

#include <vector>

#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::script {

using xbase::Value;

Value runRegisteredFunction(xbase::Vm& vm, std::string_view name, std::initializer_list<Value> args) {
    if (!vm.registry().has(name)) return Value();
    return vm.call(name, args);
}

Value runHookScript(xbase::Vm& vm, std::string_view program, std::initializer_list<Value> args) {
    if (!vm.registry().has("EJECUTAR")) return Value();
    std::vector<Value> all;
    all.reserve(args.size() + 1);
    all.emplace_back(program);
    all.insert(all.end(), args.begin(), args.end());
    return vm.call("EJECUTAR", std::span<const Value>(all.data(), all.size()));
}

}  // namespace zx::script
