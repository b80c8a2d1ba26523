#include "common/timer_registry.h"

#include <chrono>
#include <cmath>
#include <unordered_map>

#include <QCoreApplication>

#include "common/calendar_dates.h"
#include "common/frame_title.h"
#include "common/macro_eval.h"
#include "common/messages_boxes.h"
#include "kit/zx_settings.h"
#include "common/messages_text.h"
#include "common/timer_registry_switch.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::common {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Value;

std::int64_t steadySeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool timersMayRun(xbase::Vm& vm) { return !timersSuspended() && kit::ZxSettings(vm).logical("lRunTimer", true); }

// ---- the registry ------------------------------------------------------------------

bool TimerRegistry::remove(std::string_view prefix) {
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
        if (!(*it)->name.starts_with(prefix)) continue;
        jobs_.erase(it);
        return true;
    }
    return false;
}

void TimerRegistry::add(xbase::Vm& vm, std::string name, Value block, double period) {
    remove(name);
    makeKitTimer(vm);
    auto job = std::make_shared<TimerJob>();
    job->name = std::move(name);
    job->block = std::move(block);
    job->period = period;
    jobs_.push_back(std::move(job));
}

Value TimerRegistry::list() const {
    auto out = Array::make();
    for (const auto& job : jobs_) {
        out->push(Value(Array::of({Value(job->name), job->block, Value::numberDec(job->period, 0),
                                   Value::integer(job->lastRun.value_or(0))})));
    }
    return Value(std::move(out));
}

void TimerRegistry::makeKitTimer(xbase::Vm& vm) {
    if (kitTimer_.isObject() || QCoreApplication::instance() == nullptr ||
        vm.registry().findClass("TTIMER") == nullptr)
        return;
    // On the main frame, so that it ends with it.
    kit::Window* frame = kit::mainWindow(vm);
    const Value owner = frame != nullptr ? frame->self() : Value();
    Value timer = vm.call("TTIMER");
    timer = vm.send(timer, "New", {Value::integer(kTickMilliseconds), vm.compileBlock("{|| RUNTIMER()}"), owner});
    vm.send(timer, "Activate");
    kitTimer_ = timer;
    kit::ZxSettings(vm).set("oTimer", timer);
}

namespace {

class TickScope {
public:
    explicit TickScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TickScope() { flag_ = false; }
    TickScope(const TickScope&) = delete;
    TickScope& operator=(const TickScope&) = delete;

private:
    bool& flag_;
};

bool isJobOf(const std::vector<std::shared_ptr<TimerJob>>& jobs, const TimerJob* job) {
    for (const auto& j : jobs)
        if (j.get() == job) return true;
    return false;
}

}  // namespace

int TimerRegistry::tick(xbase::Vm& vm) {
    if (ticking_ || !isEmptyValue(kit::ZxSettings(vm).get("cFileToScr"))) return 0;
    const bool say = kit::ZxSettings(vm).logical("lSayTimer", false);
    const std::string head = say ? timeOfDay(vm) + " #" + std::to_string(jobs_.size()) : std::string();
    if (!timersMayRun(vm)) {
        if (say) setFrameTitle(vm, head + " Desactivado");
        return 0;
    }
    if (say) setFrameTitle(vm, head);

    TickScope scope(ticking_);
    // A job may register or remove jobs: walk the list as it was.
    const std::vector<std::shared_ptr<TimerJob>> due = jobs_;
    int ran = 0;
    for (const auto& job : due) {
        if (!isJobOf(jobs_, job.get())) continue;  // removed by an earlier job
        const std::int64_t now = clock_();
        const std::int64_t elapsed = job->lastRun ? now - *job->lastRun : 0;
        if (say) {
            setFrameTitle(vm, head + " / RunTimer " + job->name + " / " + std::to_string(elapsed) + " >= " +
                                  lstrText(job->period, 16, 0));
        }
        if (job->lastRun && static_cast<double>(elapsed) < job->period) continue;
        job->lastRun = now;
        ++ran;
        vm.eval(job->block);
    }
    return ran;
}

// ---- the script functions --------------------------------------------------------------

namespace {

constexpr int kTimerArg = 4021;
constexpr std::string_view kNotCompiled = "La tarea no se registró: su acción no compila."_w;

void publish(xbase::Vm& vm, const TimerRegistry& timers) { kit::ZxSettings(vm).set("aTimers", timers.list()); }

void runTimersAgain(xbase::Vm& vm) { kit::ZxSettings(vm).set("lRunTimer", Value(true)); }

std::string countText(std::size_t n) { return std::to_string(n); }

// ZXSETTIMER(action, [name], [period])
void setTimer(TimerRegistry& timers, Args& a) {
    xbase::Vm& vm = a.vm();
    if (!a.isBlock(1) && !a.isText(1)) return a.argError(kTimerArg);
    Value message;
    Value block = bloqueCod(vm, a[1], &message);
    if (!block.isBlock()) {
        std::string text(kNotCompiled);
        text += kCrLf;
        text += valueText(vm, a[1]);
        text += kCrLf;
        text += valueText(vm, message);
        showMensajeErr(vm, text, "Temporizador");
        return a.ret(Value(false));
    }
    std::string name = a.isText(2) && !a.text(2).empty() ? std::string(a.text(2)) : countText(timers.jobs().size() + 1);
    double period = a.isNumber(3) ? a.num(3) : TimerRegistry::kDefaultPeriod;
    if (!std::isfinite(period) || period < 0) period = 0;

    kit::ZxSettings(vm).logicalDefaulted("lSayTimer", false);
    if (kit::ZxSettings(vm).get("nTimerSeconds").isNil()) kit::ZxSettings(vm).set("nTimerSeconds", Value::integer(300));
    timers.add(vm, std::move(name), std::move(block), period);
    runTimersAgain(vm);
    publish(vm, timers);
    a.ret(Value(true));
}

// ZXKILLTIMER([name])
void killTimer(TimerRegistry& timers, Args& a) {
    if (a.has(1) && !a.isText(1)) return a.argError(kTimerArg);
    timers.remove(a.isText(1) ? std::string(a.text(1)) : countText(timers.jobs().size()));
    runTimersAgain(a.vm());
    publish(a.vm(), timers);
    a.ret(Value(true));
}

}  // namespace

// In the VM's extension slot: made when the functions are registered, gone
// with the VM.
TimerRegistry* timerRegistry(xbase::Vm& vm) { return vm.findExtension<TimerRegistry>(); }

void registerTimerFunctions(xbase::Registry& reg) {
    reg.vm().extension<TimerRegistry>();
    reg.add("ZXSETTIMER", [](Args& a) { setTimer(a.vm().extension<TimerRegistry>(), a); });
    reg.add("ZXKILLTIMER", [](Args& a) { killTimer(a.vm().extension<TimerRegistry>(), a); });
    reg.add("RUNTIMER", [](Args& a) {
        a.vm().extension<TimerRegistry>().tick(a.vm());
        a.ret(Value(true));
    });
    reg.add("SETTIMEROFF", [](Args& a) {
        kit::ZxSettings(a.vm()).set("lRunTimer", Value(false));
        a.ret(Value(true));
    });
    reg.add("SETTIMERON", [](Args& a) {
        runTimersAgain(a.vm());
        a.ret(Value(true));
    });
}

}  // namespace zx::common
