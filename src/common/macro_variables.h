// Memory variables by name: PUBLICO, MOVER, SAVEVAR and RESTVAR.
#pragma once

#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::common {

// Creates the public variable(s) named (a comma list names several, each
// trimmed; empty names are skipped) and assigns the value to each.
void publico(xbase::Vm& vm, std::string_view names, const xbase::Value& value);

// Assigns the value to the memory variable of that name (an undeclared one
// becomes a PRIVATE of the calling frame). False for a NIL value or a name
// that is not a non-blank text.
bool mover(xbase::Vm& vm, const xbase::Value& value, const xbase::Value& name);

// {names, values} of the named memory variables that exist (a comma text or
// a list of names); list values are copied.
xbase::Value saveVar(xbase::Vm& vm, const xbase::Value& names);

// Assigns each saved value to its variable, creating it PUBLIC first when
// `create` is set. False for a pair that is empty or not a pair of lists.
bool restVar(xbase::Vm& vm, const xbase::Value& pair, bool create);

void registerMacroVariables(xbase::Registry& reg);

}  // namespace zx::common
