// TTimer: runs its action every nInterval milliseconds while it is active,
// through the callback guard. A tick that comes while the action still runs
// (it opened a box, or let pending messages through) is skipped. A timer
// of a window ends with the window.
#include <memory>
#include <vector>
#include <unordered_map>

#include <QTimer>

#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/safe_callback.h"
#include "kit/window.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace tmr = slot::timer;

namespace {

class TimerPeer {
public:
    TimerPeer(xbase::Vm& vm, const Value& self) : vm_(vm), object_(self.deref().objectRc()) {
        timer_.setTimerType(Qt::CoarseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }

    void activate() {
        const Value& interval = object_->slot(tmr::nInterval);
        timer_.start(interval.isNumber() ? std::max<int>(1, static_cast<int>(interval.int64())) : 1000);
        object_->slot(tmr::lActive) = Value(true);
    }

    void deactivate() {
        timer_.stop();
        object_->slot(tmr::lActive) = Value(false);
    }

private:
    void tick();

    xbase::Vm& vm_;
    xbase::Rc<xbase::Object> object_;
    QTimer timer_;
    bool running_ = false;
};

// The timers of one program; they end with it.
struct Timers {
    ~Timers() {
        for (auto& [object, peer] : map) peer->deactivate();
    }
    std::unordered_map<const xbase::Object*, std::unique_ptr<TimerPeer>> map;
};

std::unordered_map<const xbase::Object*, std::unique_ptr<TimerPeer>>& timers(xbase::Vm& vm) {
    return vm.extension<Timers>().map;
}

// `deferred`: the timer may be inside its own tick (End from its action):
// it is freed once that event is over.
void endTimer(const xbase::Object& o, bool deferred) {
    Timers* program = o.cls().vm().findExtension<Timers>();
    if (program == nullptr) return;
    auto& map = program->map;
    auto it = map.find(&o);
    if (it == map.end()) return;
    it->second->deactivate();
    auto peer = std::shared_ptr<TimerPeer>(std::move(it->second));
    map.erase(it);
    if (deferred) QTimer::singleShot(0, [peer] {});
}

void TimerPeer::tick() {
    if (running_) return;
    const Value self(object_);
    // A timer of a window that is gone ends.
    const Value& owner = object_->slot(tmr::oWnd);
    if (owner.isObject() && Window::of(owner) == nullptr) {
        object_->slot(tmr::lActive) = Value(false);
        timer_.stop();
        return;
    }
    const Value action = object_->slot(tmr::bAction);
    if (!action.isBlock()) return;
    running_ = true;
    object_->slot(tmr::lRunning) = Value(true);
    runGuarded("TTimer", [&] { vm_.eval(action, {self}); });
    running_ = false;
    object_->slot(tmr::lRunning) = Value(false);
}

TimerPeer* timerOf(Args& a) {
    auto& map = timers(a.vm());
    auto it = map.find(&a.object());
    return it == map.end() ? nullptr : it->second.get();
}

int nextTimerId() {
    static int next = 1;
    return next++;
}

// TTimer():New(nInterval, bAction, oWnd)
void timerNew(Args& a) {
    xbase::Object& o = a.object();
    o.slot(tmr::nInterval) = a.isNumber(1) ? a[1] : Value(1000);
    o.slot(tmr::bAction) = a.isBlock(2) ? a[2] : Value();
    o.slot(tmr::oWnd) = a[3];
    o.slot(tmr::nId) = Value(nextTimerId());
    endTimer(o, true);
    timers(a.vm())[&o] = std::make_unique<TimerPeer>(a.vm(), a.self());
    a.ret(a.self());
}

}  // namespace

void defineTimerClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TTimer");
    declareMembers(b, 0, tmr::names,
                   {{tmr::nInterval, Value(1000)}, {tmr::lActive, Value(false)}, {tmr::lRunning, Value(false)}});
    b.method("New", &timerNew)
        .method("Activate", [](Args& a) {
            if (TimerPeer* t = timerOf(a)) t->activate();
        })
        .method("DeActivate", [](Args& a) {
            if (TimerPeer* t = timerOf(a)) t->deactivate();
        })
        .method("End", [](Args& a) {
            endTimer(a.object(), true);
            a.object().slot(tmr::lActive) = Value(false);
        })
        .method("SetTime", [](Args& a) {
            a.object().slot(tmr::nInterval) = a.isNumber(1) ? a[1] : Value(1000);
            TimerPeer* t = timerOf(a);
            if (t != nullptr && a.object().slot(tmr::lActive).logical()) t->activate();
        });
}

void endTimersOf(const xbase::Object& window) {
    Timers* program = window.cls().vm().findExtension<Timers>();
    if (program == nullptr) return;
    std::vector<const xbase::Object*> ending;
    for (const auto& [object, peer] : program->map) {
        const Value& owner = const_cast<xbase::Object*>(object)->slot(tmr::oWnd);
        if (owner.isObject() && &owner.object() == &window) ending.push_back(object);
    }
    // A timer may be ending its own window from its tick.
    for (const xbase::Object* o : ending) endTimer(*o, true);
}

void endAllTimers(xbase::Vm& vm) {
    auto& map = timers(vm);
    while (!map.empty()) endTimer(*map.begin()->first, false);
}

}  // namespace zx::kit
