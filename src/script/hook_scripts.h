// Calls the engine makes by name to parts of the program that come later
// (the script runner, the update component) or to product scripts. A name
// nobody registered does nothing.
#pragma once

#include <initializer_list>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::script {

// Runs a registered function when there is one; NIL otherwise.
xbase::Value runRegisteredFunction(xbase::Vm& vm, std::string_view name, std::initializer_list<xbase::Value> args);

// Runs a product script program through the script runner (EJECUTAR) when
// the runner is registered; NIL otherwise.
xbase::Value runHookScript(xbase::Vm& vm, std::string_view program, std::initializer_list<xbase::Value> args);

}  // namespace zx::script
