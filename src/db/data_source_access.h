// The database area's service of common::SqlAccess: statements on the
// connection the registry keeps for a data-source name (native MySQL
// database objects and TOdbc alike), texts escaped by that connection and
// traced as the native classes trace theirs (oZx:lTracerSql).
#pragma once

namespace zx::xbase {
class Vm;
}

namespace zx::db {

// Installs the access on the VM (registerDbLibrary does).
void installDataSourceAccess(xbase::Vm& vm);

}  // namespace zx::db
