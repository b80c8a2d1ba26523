// One statement sent on a connection object of either kind (a native
// database object or a TOdbc), the server's error text kept when it is
// refused.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::table {

struct StatementResult {
    bool ok = false;
    std::string error;  // the server's text of a refusal
    explicit operator bool() const noexcept { return ok; }
};

// Sends the statement (a native database selected first); any result set
// it gives is dropped. `label` names the step in the ODBC error list.
StatementResult runStatement(xbase::Vm& vm, const xbase::Value& connection, std::string_view sql,
                             std::string_view label = "Execute");

// The same inside one transaction of its own on that connection, or inside
// the script's transaction when one is open there (a refusal then marks
// it).
StatementResult runInTransaction(xbase::Vm& vm, const xbase::Value& connection, std::string_view sql,
                                 std::string_view label = "Execute");

}  // namespace zx::table
