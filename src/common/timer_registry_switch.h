// Whether the timer jobs may run now.
//
// Message boxes and the error handler suspend the timer jobs while they are
// open, so that no job runs behind a modal box. Suspensions nest: the jobs
// run again when the last one ends. The timer registry asks
// timersMayRun() (timer_registry.h) on every tick.
#pragma once

namespace zx::common {

// Suspends the jobs until the matching resumeTimers().
void suspendTimers() noexcept;
void resumeTimers() noexcept;
// Suspensions in force now.
int timerSuspensions() noexcept;
inline bool timersSuspended() noexcept { return timerSuspensions() > 0; }

// Suspends the jobs for the life of the object (every exit path resumes).
class TimerSuspension {
public:
    TimerSuspension() noexcept { suspendTimers(); }
    ~TimerSuspension() { resumeTimers(); }
    TimerSuspension(const TimerSuspension&) = delete;
    TimerSuspension& operator=(const TimerSuspension&) = delete;
};

}  // namespace zx::common
