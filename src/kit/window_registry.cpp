#include "kit/window_registry.h"

#include <algorithm>
#include <unordered_map>

#include <QCoreApplication>

#include "kit/kit_slots.h"
#include "kit/window.h"
#include "xbase/array.h"
#include "xbase/object.h"

namespace zx::kit {

namespace {

struct Registry {
    xbase::Rc<xbase::Array> list = xbase::Array::make();
    std::unordered_map<int, Window*> byHandle;
    std::unordered_map<const xbase::Object*, Window*> peers;
    std::vector<Window*> order;  // peers in creation order
    int nextHandle = 1;
    xbase::Value defaultWindow;
    Window* main = nullptr;
};

// Never destroyed: windows may outlive the static objects at exit.
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

}  // namespace

int linkWindow(Window& window) {
    Registry& r = registry();
    const int handle = r.nextHandle++;
    auto& items = r.list->items();
    auto freeSlot = std::find_if(items.begin(), items.end(), [](const xbase::Value& v) { return !v.isObject(); });
    if (freeSlot != items.end()) *freeSlot = window.self();
    else items.push_back(window.self());
    r.byHandle[handle] = &window;
    return handle;
}

void unlinkWindow(Window& window) {
    Registry& r = registry();
    for (auto& v : r.list->items())
        if (v.isObject() && &v.object() == &window.object()) v = xbase::Value(0);
    r.byHandle.erase(window.handle());
    if (r.defaultWindow.isObject() && &r.defaultWindow.object() == &window.object()) r.defaultWindow = xbase::Value();
    if (r.main == &window) r.main = nullptr;
}

Window* windowOfHandle(int handle) {
    Registry& r = registry();
    auto it = r.byHandle.find(handle);
    return it == r.byHandle.end() ? nullptr : it->second;
}

xbase::Value windowList() { return xbase::Value(registry().list); }

int windowSlotCount() { return static_cast<int>(registry().list->size()); }

void addPeer(const xbase::Object& object, Window& peer) {
    Registry& r = registry();
    r.peers[&object] = &peer;
    r.order.push_back(&peer);
}

void removePeer(const xbase::Object& object) {
    Registry& r = registry();
    auto it = r.peers.find(&object);
    if (it == r.peers.end()) return;
    Window* peer = it->second;
    r.peers.erase(it);
    r.order.erase(std::remove(r.order.begin(), r.order.end(), peer), r.order.end());
}

Window* peerOf(const xbase::Object& object) {
    Registry& r = registry();
    auto it = r.peers.find(&object);
    return it == r.peers.end() ? nullptr : it->second;
}

Window* peerOf(const xbase::Value& value) {
    const xbase::Value& v = value.deref();
    return v.isObject() ? peerOf(v.object()) : nullptr;
}

std::vector<Window*> livePeers() { return registry().order; }

xbase::Value defaultWindow() { return registry().defaultWindow; }

void setDefaultWindow(const xbase::Value& window) {
    const xbase::Value& v = window.deref();
    registry().defaultWindow = v.isObject() ? v : xbase::Value();
}

Window* mainWindow() { return registry().main; }

void setMainWindow(Window* window) { registry().main = window; }

void destroyAllWindows() {
    Registry& r = registry();
    // Top-level windows first: they destroy their own controls.
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<Window*> peers = r.order;
        for (Window* w : peers) {
            if (w->destroyed()) continue;
            if (pass == 0 && w->isChild()) continue;
            w->destroy();
        }
    }
    r.list = xbase::Array::make();
    r.byHandle.clear();
    r.defaultWindow = xbase::Value();
    r.main = nullptr;
    if (QCoreApplication::instance() != nullptr) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace zx::kit
