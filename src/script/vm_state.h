// State the script engine keeps per VM: the symbols it uses on every call,
// found once, and the loaded programs. It lives in the VM's extension slot,
// so a later VM never sees another's symbols.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "script/engine.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Object;
struct Symbol;
}  // namespace zx::xbase

namespace zx::script {

struct CallTrace;

// The symbol of a name held in a text value (upper case, as variable and
// function names are stored): found once per text body.
xbase::Symbol& symbolOfName(xbase::Vm& vm, const xbase::Value& upperName);
// The symbol of OSCRFUN.
xbase::Symbol& functionSymbol(xbase::Vm& vm);
// The program of a function object (programOf for a TScrFun; null for an
// object of another class), with the class compared by address.
xbase::Object* programOfFunctionSlow(xbase::Vm& vm, xbase::Object& fn);
inline xbase::Object* programOfFunction(xbase::Vm& vm, xbase::Object& fn) {
    const EngineState& st = engineState();
    if (&fn.cls() != st.functionClass || &vm != st.functionClassVm) [[unlikely]]
        return programOfFunctionSlow(vm, fn);
    const Value& v = fast(fn, fun::oScript);
    return v.isObject() ? &v.object() : nullptr;
}

// The loaded programs: a program counts from its first function (compile
// or load) until it has none (Reset, End). Oldest first.
void noteLoadedProgram(xbase::Vm& vm, xbase::Object& program);
void forgetLoadedProgram(xbase::Vm& vm, const xbase::Object& program);
std::vector<xbase::Value> loadedPrograms(xbase::Vm& vm);

// The VM's call trace (call_trace.h; empty until first used).
std::shared_ptr<CallTrace>& callTraceOf(xbase::Vm& vm);

}  // namespace zx::script
