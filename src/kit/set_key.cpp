#include "kit/set_key.h"

#include <unordered_map>

namespace zx::kit {

namespace {
std::unordered_map<int, xbase::Value>& table() {
    static auto* keys = new std::unordered_map<int, xbase::Value>;
    return *keys;
}
}  // namespace

xbase::Value setKeyHandler(int virtualKey) {
    auto it = table().find(virtualKey);
    return it == table().end() ? xbase::Value() : it->second;
}

xbase::Value setSetKeyHandler(int virtualKey, const xbase::Value& block) {
    xbase::Value previous = setKeyHandler(virtualKey);
    if (block.deref().isBlock()) table()[virtualKey] = block.deref();
    else table().erase(virtualKey);
    return previous;
}

void clearSetKeys() { table().clear(); }

}  // namespace zx::kit
