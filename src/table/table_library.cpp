#include "table/table_library.h"

#include "table/table_classes.h"

namespace zx::table {

void registerTableLibrary(xbase::Registry& reg) {
    registerTtable(reg);
    registerMySqlTable(reg);
}

}  // namespace zx::table
