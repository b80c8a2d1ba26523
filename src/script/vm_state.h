// State the script engine keeps per VM: the symbols it uses on every call,
// found once, and the loaded programs. It lives in the VM's extension slot,
// so a later VM never sees another's symbols.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "script/engine.h"
#include "xbase/symbol.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Object;
struct Symbol;
}  // namespace zx::xbase

namespace zx::script {

struct CallTrace;

namespace detail {
// Text body -> symbol, one entry per hash position (a later name takes the
// position over). The entry holds the text, so its body is not freed and
// reused for another text while the entry stands.
struct NameEntry {
    xbase::Value text;
    xbase::Symbol* symbol = nullptr;
};
inline constexpr std::size_t kNameEntries = 1024;
// The symbols of the VM whose state was asked for last on this thread
// (every script call asks): read without a call.
struct HotSymbols {
    const xbase::Vm* vm = nullptr;
    NameEntry* names = nullptr;
    xbase::Symbol* function = nullptr;  // OSCRFUN
};
inline thread_local constinit HotSymbols hotSymbols{};
xbase::Symbol& symbolOfNameSlow(xbase::Vm& vm, const xbase::Value& upperName);
xbase::Symbol& functionSymbolSlow(xbase::Vm& vm);
}  // namespace detail

// The symbol of a name held in a text value (upper case, as variable and
// function names are stored): found once per text body.
inline xbase::Symbol& symbolOfName(xbase::Vm& vm, const xbase::Value& upperName) {
    const detail::HotSymbols& hot = detail::hotSymbols;
    if (const void* key = upperName.textBody(); key && hot.vm == &vm) [[likely]] {
        const detail::NameEntry& e = hot.names[(reinterpret_cast<std::uintptr_t>(key) >> 4) % detail::kNameEntries];
        if (e.text.textBody() == key) [[likely]]
            return *e.symbol;
    }
    return detail::symbolOfNameSlow(vm, upperName);
}
// The symbol of OSCRFUN.
inline xbase::Symbol& functionSymbol(xbase::Vm& vm) {
    const detail::HotSymbols& hot = detail::hotSymbols;
    if (hot.vm == &vm) [[likely]]
        return *hot.function;
    return detail::functionSymbolSlow(vm);
}
// The program of a function object (programOf for a TScrFun; null for an
// object of another class), with the class compared by address.
xbase::Object* programOfFunctionSlow(xbase::Vm& vm, xbase::Object& fn);
inline xbase::Object* programOfFunction(xbase::Vm& vm, xbase::Object& fn) {
    if (&fn.cls() != engineState(vm).functionClass) [[unlikely]]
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
