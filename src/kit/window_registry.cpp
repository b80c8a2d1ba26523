/*
 * Keeps track, per VM, of the C++ windows behind script objects and of those that are linked.
 * Being a peer and being linked are separate states: the first is found by the object's address,
 * the second adds a list slot and a handle. Code that may run during shutdown goes through
 * existing() and copes with null, while registry() makes the registry on demand. The maps hold
 * bare pointers and own nothing, so a window must be taken out before it is freed.
 */
#include "kit/window_registry.h"

#include <algorithm>
#include <unordered_map>

#include <QCoreApplication>

#include "kit/kit_slots.h"
#include "kit/window.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::kit {

namespace {

struct Registry {
    explicit Registry(xbase::Vm& vm) : vm(vm) {}
    // The program ends: its windows go with it.
    ~Registry() { destroyWindows(*this); }
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    static void destroyWindows(Registry& r);

    xbase::Vm& vm;
    xbase::Rc<xbase::Array> list = xbase::Array::make();
    std::unordered_map<int, Window*> byHandle;
    // Keyed by the object's address. An entry left behind by a freed object could be found by a
    // new object at the same address.
    std::unordered_map<const xbase::Object*, Window*> peers;
    // The map has no order of its own, and teardown and livePeers() need a stable one.
    std::vector<Window*> order;  // peers in creation order
    std::uint64_t made = 0;      // peers made so far
    xbase::Value defaultWindow;
    Window* main = nullptr;
};

// Handles are never reused in the process, so a handle from another
// program's window finds nothing either.
int g_nextHandle = 1;

Registry& registry(xbase::Vm& vm) { return vm.extension<Registry>(); }
// The registry when the program has one (not while it ends).
Registry* existing(xbase::Vm& vm) { return vm.findExtension<Registry>(); }
Registry* existing(const xbase::Object& object) { return existing(object.cls().vm()); }

void Registry::destroyWindows(Registry& r) {
    // Top-level windows first: they destroy their own controls.
    for (int pass = 0; pass < 2; ++pass) {
        // Works on a copy, because destroying a window can take it and its controls out of r.order
        // during the loop.
        const std::vector<Window*> peers = r.order;
        for (Window* w : peers) {
            // The search comes before destroyed(): a pointer no longer in r.order may belong to a
            // freed window and must not be followed. The second pass takes the children that no
            // top-level window destroyed.
            if (std::find(r.order.begin(), r.order.end(), w) == r.order.end() || w->destroyed()) continue;
            if (pass == 0 && w->isChild()) continue;
            w->destroy();
        }
    }
    // A new array replaces the list, so one that a script got from GETALLWIN keeps its contents.
    r.list = xbase::Array::make();
    r.byHandle.clear();
    r.defaultWindow = xbase::Value();
    r.main = nullptr;
    // Carries out deletions Qt has put off, as no event loop may run again to do it. Without an
    // application object there is nothing to send them through.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

int linkWindow(Window& window) {
    Registry& r = registry(window.vm());
    const int handle = g_nextHandle++;
    auto& items = r.list->items();
    // With a list of A, 0, C a new window takes the second slot and the size stays 3; with A, B, C
    // it is appended.
    auto freeSlot = std::find_if(items.begin(), items.end(), [](const xbase::Value& v) { return !v.isObject(); });
    if (freeSlot != items.end()) *freeSlot = window.self();
    else items.push_back(window.self());
    r.byHandle[handle] = &window;
    return handle;
}

void unlinkWindow(Window& window) {
    Registry* found = existing(window.vm());
    if (found == nullptr) return;
    Registry& r = *found;
    for (auto& v : r.list->items())
        if (v.isObject() && &v.object() == &window.object()) v = xbase::Value(0);
    // Needs the handle linkWindow() gave, so the window must not reset it before unlinking.
    r.byHandle.erase(window.handle());
    if (r.defaultWindow.isObject() && &r.defaultWindow.object() == &window.object()) r.defaultWindow = xbase::Value();
    if (r.main == &window) r.main = nullptr;
}

Window* windowOfHandle(xbase::Vm& vm, int handle) {
    Registry& r = registry(vm);
    auto it = r.byHandle.find(handle);
    return it == r.byHandle.end() ? nullptr : it->second;
}

xbase::Value windowList(xbase::Vm& vm) { return xbase::Value(registry(vm).list); }

// Counts slots and not windows: A, 0, C answers 3.
int windowSlotCount(xbase::Vm& vm) { return static_cast<int>(registry(vm).list->size()); }

void addPeer(const xbase::Object& object, Window& peer) {
    Registry& r = registry(object.cls().vm());
    r.peers[&object] = &peer;
    r.order.push_back(&peer);
    ++r.made;
}

std::uint64_t peersMade(xbase::Vm& vm) {
    Registry* r = existing(vm);
    return r ? r->made : 0;
}

void removePeer(const xbase::Object& object) {
    Registry* found = existing(object);
    if (found == nullptr) return;
    Registry& r = *found;
    auto it = r.peers.find(&object);
    // A second removal finds nothing and returns.
    if (it == r.peers.end()) return;
    Window* peer = it->second;
    r.peers.erase(it);
    r.order.erase(std::remove(r.order.begin(), r.order.end(), peer), r.order.end());
}

Window* peerOf(const xbase::Object& object) {
    Registry* found = existing(object);
    if (found == nullptr) return nullptr;
    Registry& r = *found;
    auto it = r.peers.find(&object);
    return it == r.peers.end() ? nullptr : it->second;
}

Window* peerOf(const xbase::Value& value) {
    // Looks through a by-reference argument to the value behind it.
    const xbase::Value& v = value.deref();
    return v.isObject() ? peerOf(v.object()) : nullptr;
}

std::vector<Window*> livePeers(xbase::Vm& vm) {
    Registry* r = existing(vm);
    // A copy, so the caller can loop over it while windows come and go, though its pointers may
    // then be stale.
    return r ? r->order : std::vector<Window*>();
}

xbase::Value defaultWindow(xbase::Vm& vm) {
    Registry* r = existing(vm);
    return r ? r->defaultWindow : xbase::Value();
}

void setDefaultWindow(xbase::Vm& vm, const xbase::Value& window) {
    const xbase::Value& v = window.deref();
    if (v.isObject()) registry(vm).defaultWindow = v;
    else if (Registry* r = existing(vm)) r->defaultWindow = xbase::Value();
}

Window* mainWindow(xbase::Vm& vm) {
    Registry* r = existing(vm);
    return r ? r->main : nullptr;
}

void setMainWindow(xbase::Vm& vm, Window* window) { registry(vm).main = window; }

void destroyAllWindows(xbase::Vm& vm) {
    if (Registry* r = existing(vm)) Registry::destroyWindows(*r);
}

}  // namespace zx::kit
