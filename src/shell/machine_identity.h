// What the settings object says about the machine: its name and its local
// IP address.
#pragma once

#include <string>

namespace zx::shell {

// The host name ("" when the system gives none).
std::string computerName();

// The first IPv4 address of an interface that is up and not the loopback;
// "127.0.0.1" when there is none.
std::string localIpAddress();

}  // namespace zx::shell
