// The ODBC connection that stands in for an ADO connection.
//
// ADO does not exist here: a script's ADO connection descriptor opens an
// ODBC connection with its DRIVER= connect string instead. The ODBC
// connection class installs the opener; while none is installed, opening
// answers "no soportado".
#pragma once

#include <functional>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::db {

// Answers the connection object, or NIL when it could not be made.
using OdbcOpener = std::function<xbase::Value(xbase::Vm& vm, std::string_view connectString)>;

// Installs the opener (an empty one removes it); answers the previous one.
OdbcOpener setOdbcOpener(OdbcOpener opener);
const OdbcOpener& odbcOpener() noexcept;

}  // namespace zx::db
