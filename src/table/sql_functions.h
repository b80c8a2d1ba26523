// The SQL text functions scripts call (GETWHERE, CTOSQL, SQLTODATE, the
// one-shot reads...) over the data connection's escaping.
#pragma once

#include <string_view>

#include "table/sql_conditions.h"
#include "xbase/value.h"

namespace zx::db {
class MysqlConnection;
}

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::table {

// The builder of the program's configured engine: texts escaped by the
// data connection (cDsnData) when it is open, by the engine's rules
// otherwise; dates in cSqlDate.
SqlBuilder sqlBuilder(xbase::Vm& vm);
// The same over a given native session (which must outlive the builder).
SqlBuilder sqlBuilder(xbase::Vm& vm, const db::MysqlConnection& session);
// The configured engine and SQL date form (cTypeBD, cSqlDate).
SqlDialect sqlDialect(xbase::Vm& vm);

// The first column of the first row of a statement; NIL when it fails or
// gives no row.
xbase::Value firstValueOf(xbase::Vm& vm, std::string_view sql);
// The same on a given connection (the table's by the dictionary when NIL).
xbase::Value firstValueOf(xbase::Vm& vm, std::string_view sql, const xbase::Value& connection);

// A statement opened as a cursor, on a given connection when it is one
// (nothing shown on failure); NIL when no cursor could be made.
xbase::Value openQuiet(xbase::Vm& vm, std::string_view sql, const xbase::Value& connection = xbase::Value());

// ISREPORTE: whether the report table has the code; a number is the code
// zero-filled to the column's width.
bool reportExists(xbase::Vm& vm, const xbase::Value& code);

void registerSqlFunctions(xbase::Registry& reg);

}  // namespace zx::table
