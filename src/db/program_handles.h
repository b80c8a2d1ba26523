// The handle tables of one running program (one VM): the MySQL connections
// and statements of the MM* functions and the connection objects, and the
// ODBC handles, all known to scripts by number. They live in the VM's
// extension slot, so two VMs in one process never see each other's
// numbers. An object holding a handle shares the table: a handle freed
// after its VM ended still finds it.
#pragma once

#include <memory>

#include "db/mysql_handles.h"
#include "db/odbc_handles.h"

namespace zx::xbase {
class Vm;
}

namespace zx::db {

MysqlHandles& mysqlHandles(xbase::Vm& vm);
const std::shared_ptr<MysqlHandles>& sharedMysqlHandles(xbase::Vm& vm);
const std::shared_ptr<OdbcHandleTable>& odbcHandles(xbase::Vm& vm);

}  // namespace zx::db
