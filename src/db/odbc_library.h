// The ODBC driver manager (unixODBC), opened the first time the program
// touches an ODBC data source: a start that only uses native MySQL
// connections never loads it. Every call into the driver manager goes
// through odbc(): `odbc().SQLFetch(statement)`.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "platform/shared_library.h"

namespace zx::db {

#define ZX_ODBC_FUNCTIONS(X) \
    X(SQLAllocHandle)        \
    X(SQLBindCol)            \
    X(SQLDataSources)        \
    X(SQLDescribeCol)        \
    X(SQLDisconnect)         \
    X(SQLDriverConnect)      \
    X(SQLEndTran)            \
    X(SQLExecDirect)         \
    X(SQLFetch)              \
    X(SQLFreeHandle)         \
    X(SQLFreeStmt)           \
    X(SQLGetConnectAttr)     \
    X(SQLGetData)            \
    X(SQLGetDiagRec)         \
    X(SQLGetInfo)            \
    X(SQLNumResultCols)      \
    X(SQLSetConnectAttr)     \
    X(SQLSetEnvAttr)         \
    X(SQLSetStmtAttr)        \
    X(SQLStatistics)         \
    X(SQLTables)

struct OdbcLibrary {
    OdbcLibrary();
    platform::SharedLibrary library;
#define ZX_ODBC_DECLARE(name) decltype(&::name) name;
    ZX_ODBC_FUNCTIONS(ZX_ODBC_DECLARE)
#undef ZX_ODBC_DECLARE
};

// The driver manager, opened on the first call. platform::LibraryError
// (a Spanish text) when it cannot be opened; the next call tries again.
const OdbcLibrary& odbc();

}  // namespace zx::db
