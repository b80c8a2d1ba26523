// The connection protocol: what every connection object answers, whether it
// reaches its data source through ODBC (TOdbc) or natively (the MySQL
// database object). The connection registry, the data dictionary, the table
// cursor and the scripts use a connection only through these messages (and
// the shared members below), so either kind serves them.
//
// A connection class implements ConnectionProtocol once (a stateless
// object: the state is the connection object's own) and binds it to its
// class with defineProtocolMessages(), which also defines the messages:
//
//   Execute(statement, label, third)  logical; third: an ODBC statement
//                                     handle, or the native show-errors flag
//   QueryRow(statement, table)        the first row as a list ({} when none);
//                                     native connections require the table
//   QueryData(statement)              the first value of the first row, or NIL
//   File(table)                       whether the table exists (no case)
//   GetTables(mask, views)            table names
//   GetIndex(table, flag)             index names
//   IndexKey(table, n, flag)          the key of index n, fields joined by " + "
//   CreateTableZx(table, fields, indexFile, flag)   logical
//   Commit(), RollBack()              the server call's result
//   Use()                             selects the database (ODBC: nothing)
//   AllocStatement()                  a statement or server handle
//   End()                             closes the connection
//   GetVersion()                      the server version text
//
// Members both kinds carry: cType, cPath, cQuery (last statement), cEngine,
// lDateAsStr, cDsn, cVersion, lSuccess, lAbort, lCsrDyn, lTableLower,
// lDateNull, aTables.
//
// C++ callers reach the same operations through protocolOf(connection).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class ClassBuilder;
}  // namespace zx::xbase

namespace zx::db {

inline constexpr std::array<std::string_view, 13> kSharedConnectionMembers{
    "cType",    "cPath",  "cQuery",  "cEngine",     "lDateAsStr", "cDsn",   "cVersion",
    "lSuccess", "lAbort", "lCsrDyn", "lTableLower", "lDateNull",  "aTables"};

class ConnectionProtocol {
public:
    virtual ~ConnectionProtocol() = default;

    virtual bool execute(xbase::Vm& vm, const xbase::Value& self, std::string_view statement, std::string_view label,
                         const xbase::Value& third) = 0;
    virtual std::vector<xbase::Value> queryRow(xbase::Vm& vm, const xbase::Value& self, std::string_view statement,
                                               std::string_view table) = 0;
    virtual xbase::Value queryData(xbase::Vm& vm, const xbase::Value& self, std::string_view statement) = 0;
    virtual bool hasTable(xbase::Vm& vm, const xbase::Value& self, std::string_view table) = 0;
    virtual std::vector<std::string> tables(xbase::Vm& vm, const xbase::Value& self, const xbase::Value& mask,
                                            const xbase::Value& withViews) = 0;
    virtual std::vector<std::string> indexes(xbase::Vm& vm, const xbase::Value& self, std::string_view table,
                                             const xbase::Value& flag) = 0;
    virtual std::string indexKey(xbase::Vm& vm, const xbase::Value& self, std::string_view table, int number,
                                 const xbase::Value& flag) = 0;
    virtual bool createTable(xbase::Vm& vm, const xbase::Value& self, const xbase::Value& table,
                             const xbase::Value& fields, const xbase::Value& indexFile, const xbase::Value& flag) = 0;
    virtual xbase::Value commit(xbase::Vm& vm, const xbase::Value& self) = 0;
    virtual xbase::Value rollBack(xbase::Vm& vm, const xbase::Value& self) = 0;
    virtual void use(xbase::Vm& vm, const xbase::Value& self) = 0;
    virtual xbase::Value allocStatement(xbase::Vm& vm, const xbase::Value& self) = 0;
    virtual void end(xbase::Vm& vm, const xbase::Value& self) = 0;
    virtual std::string version(xbase::Vm& vm, const xbase::Value& self) = 0;
};

// Binds the implementation to the class being built and defines the
// protocol's messages on it. The implementation must live as long as the
// program (a static object).
void defineProtocolMessages(xbase::ClassBuilder& cls, ConnectionProtocol& impl);

// The implementation bound to the connection object's class (or a parent
// of it); null for anything else.
ConnectionProtocol* protocolOf(const xbase::Value& connection) noexcept;

}  // namespace zx::db
