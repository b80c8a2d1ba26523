// Reading whole results over a connection object of either kind (the
// native database object or TOdbc), for C++ code that needs every row of a
// statement with its column names: the data dictionary's loads, the
// structure of a table on its server.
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
    std::vector<std::string> columns;             // upper case, as the server names them
    std::vector<std::vector<xbase::Value>> rows;  // typed values, one per column

    // The column's position (from 0); nothing when it is not there.
    std::optional<std::size_t> column(std::string_view upperName) const noexcept;
};

// Every row of a statement on the connection (its database selected
// first); nothing when the statement fails or the object is no
// connection.
std::optional<SelectedRows> selectRows(xbase::Vm& vm, const xbase::Value& connection, std::string_view sql);

// A text as an SQL literal between single quotes, escaped by the
// connection (the single-byte rules when it has no client handle).
std::string sqlLiteral(xbase::Vm& vm, const xbase::Value& connection, std::string_view text);

}  // namespace zx::db
