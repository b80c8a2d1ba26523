#include "kit/set_key.h"

#include <unordered_map>
#include <vector>

#include <QPointer>

#include "kit/window.h"
#include "xbase/vm.h"

namespace zx::kit {

namespace {

struct OwnedKey {
    QPointer<Window> owner;
    int key = 0;
    xbase::Value block;
};

struct SetKeys {
    std::unordered_map<int, xbase::Value> blocks;
    std::vector<OwnedKey> owned;

    // Bindings of windows that are gone go with them.
    void prune() {
        std::erase_if(owned, [](const OwnedKey& k) { return k.owner.isNull() || k.owner->destroyed(); });
    }
};

SetKeys& keys(xbase::Vm& vm) { return vm.extension<SetKeys>(); }

const xbase::Value* ownedBinding(SetKeys& k, const Window* w, int key) {
    for (const OwnedKey& o : k.owned)
        if (o.owner.data() == w && o.key == key) return &o.block;
    return nullptr;
}

}  // namespace

xbase::Value setKeyHandler(xbase::Vm& vm, int virtualKey, const Window* from) {
    SetKeys& k = keys(vm);
    if (from != nullptr && !k.owned.empty()) {
        k.prune();
        // The window itself, then each window it lives in, up to its top
        // window.
        for (const Window* w = from; w != nullptr;) {
            if (const xbase::Value* b = ownedBinding(k, w, virtualKey)) return *b;
            if (!w->isChild()) break;
            const Window* up = w->parent();
            if (up == w) break;
            w = up;
        }
    }
    auto it = k.blocks.find(virtualKey);
    return it == k.blocks.end() ? xbase::Value() : it->second;
}

xbase::Value setSetKeyHandler(xbase::Vm& vm, int virtualKey, const xbase::Value& block) {
    xbase::Value previous = setKeyHandler(vm, virtualKey);
    auto& table = keys(vm).blocks;
    if (block.deref().isBlock()) table[virtualKey] = block.deref();
    else table.erase(virtualKey);
    return previous;
}

void setWindowKeyHandler(xbase::Vm& vm, Window& owner, int virtualKey, const xbase::Value& block) {
    SetKeys& k = keys(vm);
    k.prune();
    std::erase_if(k.owned, [&](const OwnedKey& o) { return o.owner.data() == &owner && o.key == virtualKey; });
    if (block.deref().isBlock()) k.owned.push_back({QPointer<Window>(&owner), virtualKey, block.deref()});
}

void clearSetKeys(xbase::Vm& vm) {
    keys(vm).blocks.clear();
    keys(vm).owned.clear();
}

}  // namespace zx::kit
