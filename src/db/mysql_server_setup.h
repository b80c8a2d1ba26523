// The MySQL set-up of an installation: the server settings taken from
// "MYSQL.MEM" or asked for in the connection dialog (MYDSN), the first
// connection that creates the databases of the connection definitions
// (MYSQLCONECT), the user's ODBC data sources (MYCREADSN) and the start
// of a local server.
//
// A local server is the installation's private MariaDB: it is started only
// by the start program the settings name (oZx:cMySqlStart), never as a
// system service. ODBC data sources go to the user's odbc.ini without the
// password; the connection file gets the server, login and date pattern,
// never the password.
#pragma once

#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::db {

// bSqlDate: {|d, m, y| oZx:cSqlDate with AAAA, MM and DD filled in}.
xbase::Value sqlDateBlock();

// Runs the installation's start program of its private server
// (oZx:cMySqlStart) under a wait message and waits for it; false when no
// program is named or it failed.
bool startPrivateServer(xbase::Vm& vm);

// Whether a host names this machine ("localhost" or 127.0.0.x).
bool isLocalHost(std::string_view host) noexcept;

// MYSQLINI, MYDSN, MYSQLCONECT, CHKSERVER, MYSQLSERVER, MYSQLRUN, COPYDIR,
// MYCOPYDLL, MYCREADSN, MYCREATEDSN, PUTODBCINI, INSTALLSERV, MDEBUG,
// SAVEINI, MYSQLPRIVILEGIOS, and ADSINI and MSSQLINI (engines without a
// driver here).
void registerMysqlSetup(xbase::Registry& reg);

}  // namespace zx::db
