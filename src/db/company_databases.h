// Connections to MySQL servers and databases outside the connection
// registry (ZXMYSQLSTART, ZXMYSQLBD, ZXCLOSEMYSQL), the company row of a
// new installation (CREAREMPRESA) and the stored objects every company
// database holds: triggers, views and routines, made from their
// definitions in every company's database (TRIGXEMP, VISTAXEMP, FUNXEMP).
//
// Server connections are kept per host and port (whole names, without
// case) and made again when idle longer than five hours, measured on a
// monotonic clock. Names placed into statements are checked and quoted;
// values are escaped by the connection.
#pragma once

#include <functional>

namespace zx::xbase {
class Registry;
}

namespace zx::db {

// The clock of the idle time (seconds); tests put their own. Answers the
// previous one; an empty one goes back to the steady clock.
using SecondsClock = std::function<double()>;
SecondsClock setIdleClock(SecondsClock clock);

void registerCompanyDatabases(xbase::Registry& reg);

}  // namespace zx::db
