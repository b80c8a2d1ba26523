// Reading whole results and writing text literals through a connection
// object of either kind (the native MySQL database object or TOdbc), for
// C++ callers that need every row of a SELECT with its column names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::db {

struct SelectedRows {
    bool ok = false;
    std::string error;                 // the server's text when not ok
    std::vector<std::string> columns;  // as the server names them
    std::vector<std::vector<xbase::Value>> rows;

    // The position of a column (no case), or none.
    std::optional<std::size_t> column(std::string_view name) const;
    // A row's value of a column; NIL when the column is missing.
    xbase::Value cell(std::size_t row, std::string_view name) const;
};

// Every row of the statement on the connection object.
SelectedRows selectRows(xbase::Vm& vm, const xbase::Value& connection, std::string_view sql);

// The text as an SQL literal between single quotes, escaped by the
// connection (a native connection asks its server session; an ODBC one
// escapes for its engine's type).
std::string textLiteral(xbase::Vm& vm, const xbase::Value& connection, std::string_view text);

}  // namespace zx::db
