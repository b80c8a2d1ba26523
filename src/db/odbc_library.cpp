#include "db/odbc_library.h"

namespace zx::db {

OdbcLibrary::OdbcLibrary()
    : library(ZX_SONAME_ODBC, "las conexiones ODBC")
#define ZX_ODBC_LOAD(name) , name(library.symbol<decltype(&::name)>(#name))
      ZX_ODBC_FUNCTIONS(ZX_ODBC_LOAD)
#undef ZX_ODBC_LOAD
{
}

const OdbcLibrary& odbc() { return platform::loadedOnce<OdbcLibrary>(); }

}  // namespace zx::db
