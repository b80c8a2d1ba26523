#include "common/timer_registry_switch.h"

namespace zx::common {

namespace {
// The program's windows and timers all run on the main thread.
int suspensions = 0;
}  // namespace

void suspendTimers() noexcept { ++suspensions; }

void resumeTimers() noexcept {
    if (suspensions > 0) --suspensions;
}

int timerSuspensions() noexcept { return suspensions; }

}  // namespace zx::common
