// What the files of the native MySQL query, cursor, table and database
// classes share: the slots of their objects, the statement and connection
// behind an object, the error holder's boxes, and the writes of one row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/mysql_row_statements.h"
#include "xbase/value.h"

namespace zx::xbase {
class Args;
class Class;
class ClassBuilder;
class Object;
class Vm;
}  // namespace zx::xbase

namespace zx::db {

class MysqlConnection;
class MysqlStatement;

// Slots of TMSCommand and TMSQuery (set when the classes are registered).
struct QuerySlots {
    int hMySt = -1, lInit = -1, cStatement = -1, oConnect = -1, oDataBase = -1;
    int nBookRow = -1, lOpened = -1, oCmd = -1, nColFind = -1, lOkFind = -1, uValFind = -1;
};
extern QuerySlots querySlots;

// The members TMSCursor and TMSTable both keep for writing rows back.
struct RowSlots {
    int cName = -1, oCmd = -1, oConnect = -1, hMySt = -1;
    int aBuffer = -1, axBuffer = -1, aStruct = -1, axStruct = -1, aKey = -1, nFieldAutoInc = -1, lAutoInc = -1,
        lKey = -1;
};

// TMSCursor's own slots (its row slots included).
struct CursorSlots {
    RowSlots row;
    int hResult = -1, nRecNo = -1, nFieldCount = -1, nRowCount = -1, lClientOpened = -1, lOpened = -1,
        lDinamic = -1, lEof = -1, lBof = -1, cStatement = -1, cCursorBased = -1, Cursor = -1, oTable = -1;
};
extern CursorSlots cursorSlots;

// TMSTable's own slots.
struct TableSlots {
    RowSlots row;
    int cWhere = -1, cHaving = -1, cOrderBy = -1, nLimit = -1, lExist = -1, aColumns = -1;
};
extern TableSlots tableSlots;

// The statement record an object's hMySt names; null when none.
MysqlStatement* statementOf(xbase::Vm& vm, xbase::Object& o, int hMyStSlot);
// The open connection of a connection (TMSConnect) or database object.
MysqlConnection* connectionOfObject(xbase::Vm& vm, const xbase::Value& connectionOrDatabase);
// The handle behind it (0 for none); mysqlHandles(vm).connection(handle)
// answers null once the session is closed.
std::int64_t connectionHandleOfObject(xbase::Vm& vm, const xbase::Value& connectionOrDatabase);

// The columns of a table's primary key joined with " + " (what IndexKey
// names "PRIMARY"), read from SHOW CREATE TABLE on a native connection;
// "" when it has none or cannot be read.
std::string primaryKeyColumns(xbase::Vm& vm, const xbase::Value& connection, std::string_view table);

// The connection's error box when the connection has an error (the error
// holder's Show).
void showConnectionError(xbase::Vm& vm, const xbase::Value& connection);
// Whether the connection's error holder shows errors (true without one).
bool autoErrorsOn(xbase::Vm& vm, const xbase::Value& connection);
// The class's own box through the connection's error holder: always, or
// only while automatic errors are on.
void sayBox(xbase::Vm& vm, const xbase::Value& connection, std::string_view text, bool onlyWhenAuto);

// A TMSCommand on a connection or database object (NIL when the class is
// not there).
xbase::Value newCommand(xbase::Vm& vm, const xbase::Value& connectionOrDatabase);
// TMSCommand's New, for the classes that extend it.
void commandNew(xbase::Args& a);

// The row shape of an object with row slots: its table, the columns of
// axStruct, the auto-increment column and the key columns.
RowShape rowShapeOf(xbase::Object& o, const RowSlots& s);
// How an object's connection writes literals.
LiteralWriter literalWriterOf(xbase::Vm& vm, xbase::Object& o, const RowSlots& s);

// The statement trace: while oZx:lTracerSql is on, each statement sent
// by the native classes is appended (secrets masked) to the one trace file
// oZx:cTrazaSql ("TEMP\TRAZASQL.TXT" when empty).
// The entry is headed by `kind` + " " + `name` (made only while tracing).
bool statementTraceOn(xbase::Vm& vm);
void traceStatement(xbase::Vm& vm, std::string_view kind, std::string_view name, std::string_view sql);

// The values of a list (its items), or none.
std::vector<xbase::Value> listItems(const xbase::Value& list);

// What a generated write did.
struct RowWrite {
    bool ran = false;            // the statement was made and sent
    bool ok = false;             // the server took it
    std::uint64_t rows = 0;      // rows affected (for UPDATE: rows matched)
};
enum class RowWriteKind { Insert, Update, Delete };
// Builds the statement for the object's buffer (`buffer`) and current row
// (`row`) and sends it through the object's oCmd. `limit`: for UPDATE the
// LIMIT of UPDATE and DELETE (0: none).
RowWrite writeRow(xbase::Vm& vm, const xbase::Value& self, const RowSlots& s, RowWriteKind kind,
                  const std::vector<xbase::Value>& buffer, const std::vector<xbase::Value>& row, std::int64_t limit);

// " WHERE ..." of the row (its values as read) for an object with row
// slots; "" when a name cannot be used.
xbase::Value rowConditionText(xbase::Vm& vm, xbase::Object& o, const RowSlots& s, const std::vector<xbase::Value>& row);

// GetxBuffer / SetxBuffer and their kin: element n (the first argument) of
// the list in a slot; the assignment answers the value.
void answerListItem(xbase::Args& a, int listSlot);
void assignListItem(xbase::Args& a, int listSlot);

// Adds to the object's class, for each column of its structure, the
// message of the column's name (GetxBuffer of its number) and its
// assignment (SetxBuffer); names the class answers already are left alone.
void addColumnMessages(xbase::Vm& vm, const xbase::Value& object);
// Whether the object's class was made by MYGENCLASS.
bool isGeneratedClass(xbase::Vm& vm, const xbase::Class& cls);

// The empty value of a column of a typed structure entry {name, letter,
// length, decimals}.
xbase::Value blankValue(const xbase::Value& structEntry);
// Blanks of an entry's length.
xbase::Value blankText(const xbase::Value& structEntry);
// A buffer for a structure: blanks of each length, or (typed) the empty
// value of each column.
xbase::Value blankBuffer(const xbase::Value& structure, bool typed);
// Blank / xBlank: the object's aBuffer (or typed axBuffer) made blank, and
// answered.
void answerBlankBuffer(xbase::Args& a, const RowSlots& s, bool typed);

}  // namespace zx::db
