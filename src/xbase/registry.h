// The registry of functions and classes that scripts call by name (names
// compared without case, any length). One line per function:
//
//     reg.add("SUBSTR", &fnSubstr);
//
// A name is registered once: add() of a name that already has a function
// throws (std::logic_error naming it), so the program refuses to start when
// two areas register the same name by mistake. An area that means to take
// a name over says so with replace(): the new function then serves
// everywhere, compiled code included (this is how the program turns a
// standard function into a no-op).
#pragma once

#include <string>
#include <string_view>
#include <vector>
#include <memory>
#include <type_traits>

#include "xbase/args.h"
#include "xbase/object.h"
#include "xbase/symbol.h"

namespace zx::xbase {

class Vm;

class Registry {
public:
    explicit Registry(Vm& vm) : vm_(vm) {}
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    void add(std::string_view name, NativeFn fn);
    void add(std::string_view name, NativeClosure fn);
    // Lambdas: captureless ones become plain function pointers.
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, NativeFn> && !std::is_same_v<std::decay_t<F>, NativeClosure> &&
                 std::is_invocable_v<F&, Args&>)
    void add(std::string_view name, F&& f) {
        if constexpr (std::is_convertible_v<F, NativeFn>) add(name, static_cast<NativeFn>(f));
        else add(name, NativeClosure(std::forward<F>(f)));
    }
    // An intended override: the name's function (if any) is replaced.
    void replace(std::string_view name, NativeFn fn);
    void replace(std::string_view name, NativeClosure fn);
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, NativeFn> && !std::is_same_v<std::decay_t<F>, NativeClosure> &&
                 std::is_invocable_v<F&, Args&>)
    void replace(std::string_view name, F&& f) {
        if constexpr (std::is_convertible_v<F, NativeFn>) replace(name, static_cast<NativeFn>(f));
        else replace(name, NativeClosure(std::forward<F>(f)));
    }
    // Registered, but a function of that name that the running script
    // program defines itself is called first (inside that program).
    void addProgramFirst(std::string_view name, NativeFn fn);
    // Removes the function: later calls raise "undefined function".
    bool remove(std::string_view name);
    bool has(std::string_view name) const;
    // The symbol of a registered function, or null.
    Symbol* function(std::string_view name) const;
    std::vector<std::string> functionNames() const;

    // Declares a class (and its class function NAME(), which answers a new
    // object). The parent, when named, must exist already.
    ClassBuilder defineClass(std::string_view name, std::string_view parent = {});
    ClassBuilder defineClass(std::string_view name, Class* parent);
    Class* findClass(std::string_view name) const;
    std::vector<Class*> classes() const;
    // Every class declared, in declaration order, those whose name was
    // declared again included (their objects live on).
    const std::vector<std::unique_ptr<Class>>& allClasses() const noexcept { return classes_; }

    Vm& vm() const noexcept { return vm_; }

private:
    // The symbol of a name not registered yet (throws when it is).
    Symbol* freeSymbol(std::string_view name);
    Vm& vm_;
    std::vector<std::unique_ptr<Class>> classes_;
};

}  // namespace zx::xbase
