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
#include <string_view>
#include <vector>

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
    // A running script program's own function of this name is called in
    // place of the registered one (names that scripts commonly define
    // themselves, such as MAIN).
    bool programFirst = false;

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

// The VM's symbols by upper-case name. A look-up folds and hashes the name
// in one pass and compares it with the stored names in place, so finding a
// known name builds no string; the symbols live in fixed blocks, so their
// addresses never change.
class SymbolTable {
public:
    SymbolTable();
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;
    ~SymbolTable();

    // The symbol of `name` (any case), made on first use.
    Symbol* intern(std::string_view name);
    // The symbol of `name` (any case), or null.
    Symbol* find(std::string_view name) const noexcept;
    std::size_t size() const noexcept { return count_; }

    template <class F>
    void forEach(F&& f) const {
        for (std::size_t i = 0; i < count_; ++i) f(static_cast<const Symbol&>(at(i)));
    }

private:
    static constexpr std::size_t kBlock = 256;
    struct Entry {
        std::uint32_t hash = 0;
        Symbol* symbol = nullptr;
    };
    Symbol& at(std::size_t i) const noexcept { return blocks_[i / kBlock][i % kBlock]; }
    std::size_t locate(std::string_view name, std::uint32_t hash) const noexcept;
    void grow();

    std::vector<Entry> entries_;  // open addressing, size a power of two
    std::vector<std::unique_ptr<Symbol[]>> blocks_;
    std::size_t count_ = 0;
};

}  // namespace zx::xbase
