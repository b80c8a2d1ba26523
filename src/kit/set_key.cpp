#include "kit/set_key.h"

#include <unordered_map>

#include "xbase/vm.h"

namespace zx::kit {

namespace {
struct SetKeys {
    std::unordered_map<int, xbase::Value> blocks;
};
std::unordered_map<int, xbase::Value>& table(xbase::Vm& vm) { return vm.extension<SetKeys>().blocks; }
}  // namespace

xbase::Value setKeyHandler(xbase::Vm& vm, int virtualKey) {
    auto& keys = table(vm);
    auto it = keys.find(virtualKey);
    return it == keys.end() ? xbase::Value() : it->second;
}

xbase::Value setSetKeyHandler(xbase::Vm& vm, int virtualKey, const xbase::Value& block) {
    xbase::Value previous = setKeyHandler(vm, virtualKey);
    if (block.deref().isBlock()) table(vm)[virtualKey] = block.deref();
    else table(vm).erase(virtualKey);
    return previous;
}

void clearSetKeys(xbase::Vm& vm) { table(vm).clear(); }

}  // namespace zx::kit
