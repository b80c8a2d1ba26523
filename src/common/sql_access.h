// How the common library and the shell reach a data source's tables: the
// database area sits above them and installs this access on a VM when it
// registers. A data source is named as the connection registry names it
// ("" the data database, "." the configuration database, "-" the
// dictionary, or a data-source name). Statements are the caller's own
// text; every value in them comes through quote(), escaped by the data
// source's connection.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::common {

using SqlRow = std::vector<xbase::Value>;

// The configuration database, where the program's own tables live (users,
// value sets, workstations, companies).
inline constexpr std::string_view kConfigDataSource = ".";

class SqlAccess {
public:
    virtual ~SqlAccess() = default;

    // Every row of a query, each cell a typed value; nothing when the data
    // source cannot be opened or the statement fails.
    virtual std::optional<std::vector<SqlRow>> rows(xbase::Vm& vm, std::string_view dataSource,
                                                    std::string_view sql) = 0;
    // Runs a statement that gives no rows; false when it failed.
    virtual bool execute(xbase::Vm& vm, std::string_view dataSource, std::string_view sql) = 0;
    // The text as an SQL text literal (between single quotes), escaped by
    // the data source's connection.
    virtual std::string quote(xbase::Vm& vm, std::string_view dataSource, std::string_view text) = 0;
    // The upper-case column names of a table; nothing when it cannot be read.
    virtual std::optional<std::vector<std::string>> columns(xbase::Vm& vm, std::string_view dataSource,
                                                            std::string_view table) = 0;
};

// Installs the access on the VM (an empty pointer removes it); answers the
// previous one, so a test can wrap the real access and put it back.
std::shared_ptr<SqlAccess> setSqlAccess(xbase::Vm& vm, std::shared_ptr<SqlAccess> access);
// The VM's access; null when no database area serves it.
std::shared_ptr<SqlAccess> sqlAccess(xbase::Vm& vm);

// Whether a table or column name is a plain SQL name (letters, digits, "_"
// and "$", not starting with a digit, at most 64 characters): names that
// reach statements from scripts are checked with it.
bool isPlainSqlName(std::string_view name) noexcept;

}  // namespace zx::common
