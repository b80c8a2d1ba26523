// The configuration database as the menus and the button bar read it: the
// connection of the configuration data source, whole results, text
// literals escaped by that connection, and table names checked before
// they go into a statement.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/connection_rows.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::shell {

class ConfigTables {
public:
    // Opens (or finds open) the configuration data source.
    explicit ConfigTables(xbase::Vm& vm);

    bool connected() const { return connection_.isObject(); }
    // Every row of the statement; none without a connection or when it fails.
    db::SelectedRows select(std::string_view sql) const;
    // 'text' escaped by the connection.
    std::string literal(std::string_view text) const;
    // The column names of a table ({} when it cannot be read).
    std::vector<std::string> columnsOf(std::string_view table) const;

private:
    xbase::Vm& vm_;
    xbase::Value connection_;
};

// A cell's text ("" for a value that is not text), and the same without
// the blanks around it.
std::string cellText(const xbase::Value& v);
std::string trimmedCellText(const xbase::Value& v);

// A table name taken from the settings: the name when it is a plain
// identifier, else nothing (it never reaches a statement).
std::optional<std::string> checkedTableName(std::string_view name);

}  // namespace zx::shell
