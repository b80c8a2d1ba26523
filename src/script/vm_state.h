// State the script engine keeps per VM: the symbols it uses on every call,
// found once. It lives as long as the VM's registry (a registered function
// owns it), so a later VM never sees another's symbols.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Object;
class Registry;
struct Symbol;
}  // namespace zx::xbase

namespace zx::script {

struct CallTrace;

// Creates the state of the VM behind `reg` (called when the engine is
// registered).
void registerVmState(xbase::Registry& reg);

// The symbol of a name held in a text value (upper case, as variable and
// function names are stored): found once per text body.
xbase::Symbol& symbolOfName(xbase::Vm& vm, const xbase::Value& upperName);
// The symbols of OZX and OSCRFUN.
xbase::Symbol& settingsSymbol(xbase::Vm& vm);
xbase::Symbol& functionSymbol(xbase::Vm& vm);

// The loaded programs: a program counts from its first function (compile
// or load) until it has none (Reset, End). Oldest first.
void noteLoadedProgram(xbase::Vm& vm, xbase::Object& program);
void forgetLoadedProgram(xbase::Vm& vm, const xbase::Object& program);
std::vector<xbase::Value> loadedPrograms(xbase::Vm& vm);

// The VM's call trace (call_trace.h; empty until first used).
std::shared_ptr<CallTrace>& callTraceOf(xbase::Vm& vm);

}  // namespace zx::script
