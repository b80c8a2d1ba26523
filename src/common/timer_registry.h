// The timer registry: the program's and the scripts' periodic work
// (refreshing the server's date, polling, reminders) as named jobs, run in
// registration order by one kit timer that ticks every second.
//
// A job has a name, a code block and a period in whole seconds; it is due at
// the first tick after it is registered and then once its period has passed
// since it last ran (period 0: every tick). Time is counted on a clock that
// never goes back, so midnight or a change of the machine's clock neither
// stalls nor hurries a job.
//
// A tick runs nothing while oZx:cFileToScr is set (the script trace), while
// oZx:lRunTimer is false (SETTIMEROFF) or while a box holds the jobs
// (TimerSuspension): timersMayRun() is the one test of the last two.
//
// Scripts see ZXSETTIMER(action, name, period), ZXKILLTIMER(name),
// RUNTIMER(), SETTIMEROFF() and SETTIMERON(); the registry is published in
// oZx:aTimers ({name, block, period, last run} each) and the kit timer in
// oZx:oTimer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::common {

// Seconds on a clock that only goes forward (not the time of day).
using MonotonicClock = std::function<std::int64_t()>;
std::int64_t steadySeconds();

struct TimerJob {
    std::string name;
    xbase::Value block;
    double period = 0;                     // seconds
    std::optional<std::int64_t> lastRun;   // on the registry's clock; none: never run
};

class TimerRegistry {
public:
    // The kit timer's interval, whatever the jobs' periods.
    static constexpr int kTickMilliseconds = 1000;
    static constexpr double kDefaultPeriod = 600;

    explicit TimerRegistry(MonotonicClock clock = &steadySeconds) : clock_(std::move(clock)) {}

    void setClock(MonotonicClock clock) { clock_ = std::move(clock); }

    // Registers a job after removing an earlier one whose name begins with
    // the name; makes the kit timer the first time (when the kit's timer
    // class and an application exist).
    void add(xbase::Vm& vm, std::string name, xbase::Value block, double period);
    // Removes the first job whose name begins with `prefix`; false when none does.
    bool remove(std::string_view prefix);

    const std::vector<std::shared_ptr<TimerJob>>& jobs() const noexcept { return jobs_; }
    // The jobs as scripts see them: {name, block, period, last run (0: never)}.
    xbase::Value list() const;
    // The kit timer (NIL until one was made).
    const xbase::Value& kitTimer() const noexcept { return kitTimer_; }

    // One tick: runs the due jobs in order and answers how many ran. A tick
    // that comes while another is running (a job let messages through, or
    // called RUNTIMER) does nothing. An error in a job goes to the error
    // handler as any other; the job then waits its period as if it had run.
    int tick(xbase::Vm& vm);

private:
    void makeKitTimer(xbase::Vm& vm);

    MonotonicClock clock_;
    std::vector<std::shared_ptr<TimerJob>> jobs_;
    xbase::Value kitTimer_;
    bool ticking_ = false;
};

// No box holds the jobs and oZx:lRunTimer is not false.
bool timersMayRun(xbase::Vm& vm);

// The registry of the VM's program; null before registerTimerFunctions.
TimerRegistry* timerRegistry(xbase::Vm& vm);

// The script functions, and the VM's one registry behind them.
void registerTimerFunctions(xbase::Registry& reg);

}  // namespace zx::common
