#include "shell/shell_classes.h"

#include "shell/error_system.h"
#include "shell/exit_sequence.h"
#include "shell/menu_functions.h"
#include "shell/schema_install.h"
#include "shell/settings_object.h"
#include "shell/startup.h"
#include "shell/value_set.h"

namespace zx::shell {

void registerShellClasses(xbase::Registry& reg) {
    defineTPublic(reg);
    defineTVar(reg);
    registerMenuFunctions(reg);
    registerValueSets(reg);
    registerExitFunctions(reg);
    registerErrorFunctions(reg);
    registerSchemaInstall(reg);
    registerStartupFunctions(reg);
}

}  // namespace zx::shell
