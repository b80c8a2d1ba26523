// What the one-row SQL functions share: opening a statement as a cursor and
// ending it, the connection of a table, the settings object, the trace and
// message helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/zx_settings.h"
#include "table/table_classes.h"
#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::table {

inline kit::ZxSettings zxSettings(xbase::Vm& vm) { return kit::ZxSettings(vm); }

// OPENTABLE (statement, fill, connection): the cursor, or NIL when the
// table is not in the dictionary.
xbase::Value openCursor(xbase::Vm& vm, std::string_view sql, bool fill, const xbase::Value& connection = {});
// The cursor's rows; null for anything that is not a cursor.
const ResultBuffer* rowsOf(const xbase::Value& cursor);
// Whether the cursor's statement gave a structure (fields).
bool hasStructure(const xbase::Value& cursor);
// End (with the full release when asked); nothing for NIL.
void endCursor(xbase::Vm& vm, const xbase::Value& cursor, bool release = false);

// The connection of a table's data source (GETODBC); of a data-source name
// when a text is given in place of a connection object.
xbase::Value tableConnection(xbase::Vm& vm, std::string_view table);
xbase::Value connectionArg(xbase::Vm& vm, const xbase::Value& given, std::string_view table);

// The first table of a comma list, trimmed and upper case.
std::string firstTableOfList(std::string_view list);
// " WHERE " + condition unless it already holds WHERE (a blank in front
// then); "" for an empty condition.
std::string withWhere(std::string_view condition);

// The window kit's list output (WQOUT) when the program has it.
void listOut(xbase::Vm& vm, std::string_view text);
// ZXTRAZASQL (statement, table, DSN, seconds, nil, call stack, script
// line) with the line tracer off, when oZx:lTracerSql is set.
void traceSql(xbase::Vm& vm, std::string_view sql, std::string_view table, std::string_view dsn, double seconds);
// The script check MYSQLCHKCONN, when oZx:lMySqlChkConn is set.
void checkConnection(xbase::Vm& vm);
// The data-source name a connection object answers (cDsn, else cName).
std::string dsnOf(xbase::Vm& vm, const xbase::Value& connection);

// The text on the clipboard (nothing without a window system).
void copyToClipboard(std::string_view text);
// MSGERRSQL: the statement to the clipboard, "ERROR.SQL" and the call
// stack to "ERROR.TXT", and shown under the title.
void showSqlMessage(xbase::Vm& vm, std::string_view sql, std::string_view title);

// STRSQL for a text on the configured engine: escaped through the data
// connection (placeholders on SQL Server).
std::string escapedText(xbase::Vm& vm, std::string_view text, bool mssql);
// SQLDATE.
xbase::Value sqlDateValue(xbase::Vm& vm, const xbase::Value& date, bool mssql, bool nullFlag);

// SQLGET (table, fields, condition, show flag, connection).
xbase::Value sqlGet(xbase::Vm& vm, std::string_view table, std::string_view fields, std::string_view condition,
                    bool show, const xbase::Value& connection);
// SQLGETMAX, or SQLGETMIN when not descending.
xbase::Value sqlGetMax(xbase::Vm& vm, std::string_view table, std::string_view field, std::string_view condition,
                       std::int64_t count, bool descending, const xbase::Value& connection);
// COUNT (table, condition, connection or data-source name, show flag).
std::int64_t countRows(xbase::Vm& vm, std::string_view table, std::string_view condition,
                       const xbase::Value& connection, bool show);
// The length of a field of a statement "SELECT field FROM table" + where.
std::int64_t fieldLength(xbase::Vm& vm, std::string_view table, std::string_view field, std::string_view where);
// ISFIELDZERO.
bool isFieldZero(xbase::Vm& vm, std::string_view table, std::string_view field);

// Registration of each file's functions.
void registerLiteralFunctions(xbase::Registry& reg);
void registerOneRowReads(xbase::Registry& reg);
void registerRowWrites(xbase::Registry& reg);
void registerKeyFunctions(xbase::Registry& reg);
void registerConditionFunctions(xbase::Registry& reg);
void registerTableCopyFunctions(xbase::Registry& reg);

}  // namespace zx::table
