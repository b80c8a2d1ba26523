#include "db/program_handles.h"

#include "xbase/vm.h"

namespace zx::db {

namespace {
struct HandleTables {
    std::shared_ptr<MysqlHandles> mysql = std::make_shared<MysqlHandles>();
    std::shared_ptr<OdbcHandleTable> odbc = std::make_shared<OdbcHandleTable>();
};
}  // namespace

MysqlHandles& mysqlHandles(xbase::Vm& vm) { return *vm.extension<HandleTables>().mysql; }

const std::shared_ptr<MysqlHandles>& sharedMysqlHandles(xbase::Vm& vm) { return vm.extension<HandleTables>().mysql; }

const std::shared_ptr<OdbcHandleTable>& odbcHandles(xbase::Vm& vm) { return vm.extension<HandleTables>().odbc; }

}  // namespace zx::db
