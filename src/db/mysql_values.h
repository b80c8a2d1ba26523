// A statement's rows and columns as the runtime's values: what the MM*
// functions answer and what the query and cursor classes answer through
// the same statement.
#pragma once

#include <cstdint>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::db {

class MysqlStatement;

// The current row's column texts (NIL for NULL), one per field.
xbase::Value rowTexts(const MysqlStatement& st);
// Up to `count` rows from the first, each a list of texts; elements beyond
// the last row stay NIL.
xbase::Value rowsFromFirst(MysqlStatement& st, std::int64_t count);
// {name, table, default, length, max length, flags, decimals, type code} of
// a column; NIL for a column out of range.
xbase::Value fieldInfo(const MysqlStatement& st, std::int64_t column);
// {name, "C", length, 0} per column ({name, "M", 10, 0} for long text).
xbase::Value textStructure(const MysqlStatement& st);
// {name, letter, length, decimals} per column (a "U" column shows its box).
xbase::Value typedStructure(const MysqlStatement& st);
// The first auto-increment column (from 1), 0 when none.
std::int64_t autoIncrementColumn(const MysqlStatement& st);
// The numbers of the key columns.
xbase::Value keyColumnList(const MysqlStatement& st);
// Writes a column's bytes to a new file; false for NULL or a file that
// cannot be written.
bool columnToFile(const MysqlStatement& st, std::int64_t column, std::string_view file);
// A file's bytes escaped for SQL through the statement's connection; NIL
// when it cannot be read.
xbase::Value escapedFile(xbase::Vm& vm, const MysqlStatement* st, std::string_view file);

}  // namespace zx::db
