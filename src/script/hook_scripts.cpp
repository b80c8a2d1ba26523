#include "script/hook_scripts.h"

#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::script {

using xbase::Value;

Value runRegisteredFunction(xbase::Vm& vm, std::string_view name, std::initializer_list<Value> args) {
    if (!vm.registry().has(name)) return Value();
    return vm.call(name, args);
}

}  // namespace zx::script
