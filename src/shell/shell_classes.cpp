#include "shell/shell_classes.h"

#include "shell/settings_object.h"

namespace zx::shell {

void registerShellClasses(xbase::Registry& reg) {
    defineTPublic(reg);
    defineTVar(reg);
}

}  // namespace zx::shell
