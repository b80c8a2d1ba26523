// TOdbc: the connection object of a data source reached through the ODBC
// driver manager (unixODBC), and TDbOdbcDirect, the result set its Query
// answers.
//
// A TOdbc connects with "DSN=" + source + ";UID=" + user + ";PWD=" +
// password (values quoted as connect strings require), switches autocommit
// on, runs statements, reads rows, lists tables and indexes, creates
// tables from field lists and keeps a list of its errors (aErrors, at most
// 101 entries). It answers the connection protocol (connection_protocol.h).
// The password is used for the connect and kept nowhere a script can read:
// cPassword stays empty and cConnect is the completed connect string
// without its password. Handles cross to scripts as numbers (hEnv, hDbc,
// statement handles).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::db {

// TODBC, TDBODBCDIRECT, SQLERROR32 and MSISODBC; installs the ODBC opener of
// the ADO connection descriptor.
void registerOdbcClasses(xbase::Registry& reg);

// TOdbc():New(source, user, password) (a user given as nothing is left out
// of the connect string).
xbase::Value newOdbcConnection(xbase::Vm& vm, std::string_view source, const std::optional<std::string>& user,
                               std::string_view password);

// A TOdbc connected with a whole connect string ("DRIVER={...};SERVER=...").
// NIL when the class is not registered.
xbase::Value newOdbcConnectionFromString(xbase::Vm& vm, std::string_view connectString);

// A TOdbc that was not connected: lSuccess false and the reason recorded in
// its error list (and oZx:cMsgOdbc). NIL when the class is not registered.
xbase::Value newRefusedOdbcConnection(xbase::Vm& vm, std::string_view source, std::string_view reason);

// TOdbc:Query(statement): the result-set object of the statement.
xbase::Value newOdbcResultSet(xbase::Vm& vm, const xbase::Value& connection, std::string_view statement);

}  // namespace zx::db
