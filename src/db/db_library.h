// Registers everything scripts reach of this area: the MM* client layer,
// the MySQL connection and command classes, the small connection pieces,
// the ODBC connection class and the connection registry.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::db {

void registerDbLibrary(xbase::Registry& reg);

}  // namespace zx::db
