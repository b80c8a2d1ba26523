#include "table/table_library.h"

#include "table/sql_functions.h"
#include "table/table_classes.h"

namespace zx::table {

void registerTableLibrary(xbase::Registry& reg) {
    registerTtable(reg);
    registerMySqlTable(reg);
    registerSqlFunctions(reg);
    registerRddArray(reg);
    registerCopyToDbf(reg);
}

}  // namespace zx::table
