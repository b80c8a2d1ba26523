// The allowed working hours (oZx:aHorario) and REV_HORA.
//
// aHorario: {morning start, morning end, afternoon start, afternoon end,
// day allowed}; the limits are "hh:mm" texts in 12-hour form and are
// included. An empty list means no limit. The verdict is kept in
// oZx:lHorario.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::shell {

// What the hours check reads of the clock: the day of the week (1 Sunday
// to 7 Saturday) and the local time.
struct ClockReading {
    int weekday = 1;
    int hour = 0;
    int minute = 0;
};
using ShellClock = std::function<ClockReading()>;

// The clock of the program (the system's local time unless one was set);
// answers the previous one. An empty clock goes back to the system's.
ShellClock setShellClock(xbase::Vm& vm, ShellClock clock);
ClockReading readShellClock(xbase::Vm& vm);

// "hh:mmA" or "hh:mmP": hours 13 to 23 become 01 to 11 with "P", hours 00
// to 12 keep their number with "A".
std::string twelveHourTime(int hour, int minute);

// REV_HORA(show, code): records the use of the entry `code` (the script
// AUDITARMNU; nothing for an empty code), then answers whether the system
// may be used now, showing why not when `show`.
bool checkAllowedHours(xbase::Vm& vm, bool show, std::string_view code);

void registerAllowedHours(xbase::Registry& reg);

}  // namespace zx::shell
