// Symbols: one per name (case-blind, any length), owned by the VM and never
// freed. A symbol carries the current bindings of its name, so compiled code
// reaches a function, a memory variable or a class in O(1) without looking
// the name up again:
//  - the function registered under the name (changed by Registry::add, so a
//    later override is seen by every call site at once);
//  - the memory variable visible now (PUBLIC/PRIVATE are dynamically scoped:
//    a PRIVATE frame saves and restores the binding);
//  - the class of that name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "xbase/value.h"

namespace zx::xbase {

class Args;
class Class;

// A function callable from scripts: reads its arguments from Args and
// leaves its result there.
using NativeFn = void (*)(Args&);
using NativeClosure = std::function<void(Args&)>;

struct Symbol {
    std::string name;  // upper case (Windows-1252 folding)
    std::uint32_t id = 0;

    // Function binding (both empty: not a known function).
    NativeFn fn = nullptr;
    std::shared_ptr<const NativeClosure> closure;
    bool isFunction() const noexcept { return fn != nullptr || closure != nullptr; }

    // Memory-variable binding: the cell visible now, or empty.
    Rc<Cell> memvar;
    // -1: the visible variable is PUBLIC; otherwise the call-stack depth of
    // the frame whose PRIVATE it is.
    std::int32_t privateLevel = -1;

    // The class registered under this name, or null.
    Class* cls = nullptr;

    // Free for the table engine's field hook to cache a field position.
    std::uintptr_t fieldHookData = 0;
    std::uint32_t fieldHookStamp = 0;
};

}  // namespace zx::xbase
