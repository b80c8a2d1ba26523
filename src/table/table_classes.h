// The table cursor as scripts see it, and what the classes' files share.
//
// Ttable keeps its rows in its engine (a CursorHandle in the slot hCursor);
// the members scripts read that mirror the engine (aDataFill, nRecno,
// aRecord, aBuffers and one member per field) are answered from it when
// read. MySqlTable, the native cursor, is built on the same engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/mysql_loader.h"
#include "table/table_state.h"
#include "xbase/value.h"

namespace zx::xbase {
class Args;
class ClassBuilder;
class Object;
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::db {
struct DictionaryEntry;
}

namespace zx::table {

inline constexpr std::string_view kCrLf = "\r\n";

// ALLTRIM and upper case.
std::string upperTrim(std::string_view s);
// The call stack as the boxes show it.
std::string stackText(xbase::Vm& vm);
// The SELECT with the exclusion of oZx:aExcluye for its table, when there
// is one.
std::string withExclusion(xbase::Vm& vm, std::string_view sql, std::string_view table);
// The SELECT on the table's physical name, its aliased fields named as
// the dictionary says (nothing changes for a table stored under its name).
std::string withStoredNames(std::string_view sql, std::string_view table, const db::DictionaryEntry& entry);

// The engine of a Ttable or MySqlTable object; null for anything else.
CursorHandle* cursorHandleOf(const xbase::Value& object) noexcept;

// Loads the rows of `sql` through a native database object (TMSDataBase)
// into `out`, selecting its database first and making a lost session
// again once.
LoadError loadNative(xbase::Vm& vm, const xbase::Value& database, std::string_view sql, std::string_view table,
                     ResultBuffer& out);

// Whether a numeric field of length 1 is logical: listed in oZx:aLogico,
// or any such field when the list is empty.
bool isLogicalField(xbase::Vm& vm, std::string_view table, std::string_view field);

// The native database object of a data source from the open-database
// cache (MYOPENDATABASE); NIL when there is no server connection.
xbase::Value nativeDatabase(xbase::Vm& vm, std::string_view dsnOrTable, bool byTable, const xbase::Value& server,
                            bool createMissing);

// The field descriptors {NAME, letter, length, decimals} as an array.
xbase::Value fieldsArray(const ResultBuffer& rows);
// Every row as an array of values in field order.
xbase::Value rowsArray(const ResultBuffer& rows);

// The moves, field access, keys, seeking, sorting and export of Ttable.
void addCursorMembers(xbase::ClassBuilder& cls);
// Replace, Commit, the batches, locks, Delete, CLONE and the rest of writing.
void addWritingMembers(xbase::ClassBuilder& cls);

// The row a modify read, by field: the cursor's next Commit writes only the
// columns whose buffer differs from it, each only where the stored row still
// holds what was read (MySQL).
void expectRow(const xbase::Value& cursor, std::vector<std::pair<std::string, xbase::Value>> row);
// Whether the cursor's last Commit refused because another user had changed
// (or removed) its row since it was read.
bool commitOvertaken(const xbase::Value& cursor);

// OPENTABLE of a statement (the table's connection found through the
// dictionary when none is given); NIL when the table is unknown.
xbase::Value openCursor(xbase::Vm& vm, std::string_view sql, const xbase::Value& connection, bool fill = true);
// CHKSQL: whether the statement names a table and, while oZx:lChkSql is
// on, opens without rows; `error` receives the cursor's error text.
bool checkSelect(xbase::Vm& vm, std::string_view sql, std::string* error = nullptr);

void registerTtable(xbase::Registry& reg);
void registerRddArray(xbase::Registry& reg);
void registerMySqlTable(xbase::Registry& reg);
// MYSQLGET, MYCOUNT, ISMYSQLGET and XDATA.
void registerNativeOneRowFunctions(xbase::Registry& reg);
void registerCopyToDbf(xbase::Registry& reg);

}  // namespace zx::table
