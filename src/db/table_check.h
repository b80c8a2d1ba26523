// Bringing a table's physical structure in line with its dictionary
// definition (CHECKTABLE), field and next-value questions on a table
// (ISFIELD, INCREMENTAL), opening a dictionary table as an ODBC table
// (OPENTABLA) and the temporary tables (SQLCREATEMPO, SQLZAP,
// SQLDROPTEMPO).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/data_dictionary.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::db {

// What CHECKTABLE is asked.
struct TableCheckRequest {
    xbase::Value table;                // a name, or a table number
    std::optional<bool> reload;        // default oZx:lLoadTablas (true)
    std::optional<bool> show;          // default oZx:lSayCheckTab (false)
    std::string dataSource;            // default the table's
    xbase::Value connection;           // default the data source's
};

// What a check did.
struct TableCheckResult {
    bool known = false;                   // the table is in the dictionary with a structure
    bool created = false;                 // the table was missing and was created
    std::vector<std::string> statements;  // the ALTER TABLE statements sent, in order
    std::vector<std::string> failed;      // those the server refused
};

// CHECKTABLE: creates the table when missing, adds the dictionary's
// fields it lacks and changes those whose type, length or decimals
// differ. Columns the dictionary lacks are never dropped.
TableCheckResult checkTable(xbase::Vm& vm, const TableCheckRequest& request);

// ISFIELD: whether the table on its server has a field whose name begins
// with `field` (without regard to case).
bool tableHasField(xbase::Vm& vm, std::string_view table, std::string_view field);

// INCREMENTAL: the next value of a column from its maximum: numbers and
// dates plus one, a text of digits the next number of the same width
// (leading zeros, or blanks when `zeros` is false). Two stations may get
// the same value: the column's unique key refuses the second insert and
// that caller asks again.
xbase::Value nextValue(xbase::Vm& vm, std::string_view table, std::string_view field, bool zeros = true);

// SQLCREATEMPO: a temporary table on a data source made from a SELECT,
// registered in the dictionary as "TEMPO"; answers its name ("" when it
// could not be made).
std::string createTemporaryTable(xbase::Vm& vm, std::string_view name, std::string_view source,
                                 std::string_view condition, std::string_view dataSource, bool force);

// MODYSTRUCT: closes the list windows and every connection.
void modifyStructureClose(xbase::Vm& vm);

// Registers CHECKTABLE, ISFIELD, INCREMENTAL, OPENTABLA, SQLCREATEMPO,
// SQLZAP and SQLDROPTEMPO.
void registerTableCheck(xbase::Registry& reg);

}  // namespace zx::db
