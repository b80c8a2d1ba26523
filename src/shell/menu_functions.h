// Registration of the menus, the button bar, the allowed hours and the
// rights predicates for scripts.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::shell {

void registerMenuFunctions(xbase::Registry& reg);

}  // namespace zx::shell
