// Calls the engine makes by name to functions of parts of the program that
// come later. A name nobody registered does nothing. Product scripts are
// run through common::runScriptHook.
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

}  // namespace zx::script
