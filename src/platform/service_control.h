// System services (systemd units): queried with "systemctl is-active",
// started and stopped with "systemctl start" and "systemctl stop".
// The unit name is one argument of its own, after "--"; nothing is ever
// handed to a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zx::platform {

// Whether a text can be a unit name: letters, digits and ":-_.@\", not
// beginning with "-", at most 255 bytes.
bool isUnitName(std::string_view name) noexcept;

// The program asked (argv[0] and any leading arguments): "systemctl" by
// default. Answers the previous one. Tests put a stand-in here.
std::vector<std::string> setServiceProgram(std::vector<std::string> program);

// Whether the system runs under systemd (its run-time folder exists).
bool systemdRunning() noexcept;

// Whether the unit is active (the program answers "active" and exit code
// 0). False for a name that is not a unit name, an unknown unit, or a
// program that cannot be run.
bool serviceIsActive(std::string_view unit);

// Starts or stops a unit and waits; whether the program succeeded. The
// caller decides which units it may control (a setting names them).
bool startService(std::string_view unit);
bool stopService(std::string_view unit);

}  // namespace zx::platform
