#include "db/db_library.h"

#include "db/company_databases.h"
#include "db/connection_pieces.h"
#include "db/connection_registry.h"
#include "db/data_dictionary.h"
#include "db/data_source_access.h"
#include "db/mysql_classes.h"
#include "db/mysql_functions.h"
#include "db/mysql_server_setup.h"
#include "db/todbc_class.h"
#include "xbase/registry.h"

namespace zx::db {

void registerDbLibrary(xbase::Registry& reg) {
    registerMysqlFunctions(reg);
    registerConnectionPieces(reg);
    registerTarselClasses(reg);
    registerMsError(reg);
    registerMsConnect(reg);
    registerMsQuery(reg);
    registerMsCursors(reg);
    registerMsDataBase(reg);
    registerMsTable(reg);
    registerOdbcClasses(reg);
    registerConnectionFunctions(reg);
    registerDataDictionary(reg);
    registerMysqlSetup(reg);
    registerCompanyDatabases(reg);
    installDataSourceAccess(reg.vm());
}

}  // namespace zx::db
