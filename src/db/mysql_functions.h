// The flat MM* functions over the MySQL client library, callable from the
// program's xBase code and from scripts. Connections and statements are
// numbers (mysql_handles.h); 0 means none. Failures answer through the
// logical or empty results; the error number and text stay on the
// connection for MMERRNO and MMERROR.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::db {

void registerMysqlFunctions(xbase::Registry& reg);

}  // namespace zx::db
