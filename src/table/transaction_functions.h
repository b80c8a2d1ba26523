// Transactions as scripts run them (ZXSQLBEGIN, ZXSQLCOMMIT, ZXSQLROLLBACK,
// SQLEJECUTAR) on the connection the program's statements go through, and
// the way C++ code finds that connection's transaction target.
#pragma once

#include "table/transaction_scope.h"
#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::table {

// The transaction target of a connection object: the native connection of
// a database or server object (TMSDataBase, TMSConnect), or the session of
// a TOdbc; empty for anything else or a closed connection.
TransactionTarget transactionTargetOf(xbase::Vm& vm, const xbase::Value& connection);

void registerTransactionFunctions(xbase::Registry& reg);

}  // namespace zx::table
