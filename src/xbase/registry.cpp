#include "xbase/registry.h"

#include <algorithm>
#include <stdexcept>

#include "xbase/args.h"
#include "xbase/vm.h"

namespace zx::xbase {

Symbol* Registry::freeSymbol(std::string_view name) {
    Symbol* s = vm_.symbol(name);
    if (s->isFunction())
        throw std::logic_error("la función " + s->name +
                               " se registra dos veces (una sustitución se declara con replace)");
    return s;
}

void Registry::add(std::string_view name, NativeFn fn) {
    Symbol* s = freeSymbol(name);
    s->fn = fn;
    s->closure.reset();
}

void Registry::add(std::string_view name, NativeClosure fn) {
    Symbol* s = freeSymbol(name);
    s->fn = nullptr;
    s->closure = std::make_shared<const NativeClosure>(std::move(fn));
}

void Registry::addProgramFirst(std::string_view name, NativeFn fn) {
    add(name, fn);
    vm_.symbol(name)->programFirst = true;
}

void Registry::replace(std::string_view name, NativeFn fn) {
    Symbol* s = vm_.symbol(name);
    s->fn = fn;
    s->closure.reset();
}

void Registry::replace(std::string_view name, NativeClosure fn) {
    Symbol* s = vm_.symbol(name);
    s->fn = nullptr;
    s->closure = std::make_shared<const NativeClosure>(std::move(fn));
}

bool Registry::remove(std::string_view name) {
    Symbol* s = vm_.findSymbol(name);
    if (!s || !s->isFunction()) return false;
    s->fn = nullptr;
    s->closure.reset();
    return true;
}

bool Registry::has(std::string_view name) const { return function(name) != nullptr; }

Symbol* Registry::function(std::string_view name) const {
    Symbol* s = vm_.findSymbol(name);
    return s && s->isFunction() ? s : nullptr;
}

std::vector<std::string> Registry::functionNames() const {
    std::vector<std::string> out;
    vm_.symbols_.forEach([&](const Symbol& sym) {
        if (sym.isFunction()) out.push_back(sym.name);
    });
    std::sort(out.begin(), out.end());
    return out;
}

ClassBuilder Registry::defineClass(std::string_view name, std::string_view parent) {
    Class* p = nullptr;
    if (!parent.empty()) {
        p = findClass(parent);
        if (!p) throw std::invalid_argument("parent class not registered: " + std::string(parent));
    }
    return defineClass(name, p);
}

ClassBuilder Registry::defineClass(std::string_view name, Class* parent) {
    Symbol* s = vm_.symbol(name);
    classes_.push_back(std::make_unique<Class>(vm_, s, std::string(name), parent));
    Class* cls = classes_.back().get();
    s->cls = cls;
    if (!s->isFunction()) {
        add(name, NativeClosure([s](Args& a) { a.ret(s->cls ? Value(s->cls->instantiate()) : Value()); }));
    }
    vm_.bumpMethodEpoch();
    return ClassBuilder(vm_, cls);
}

Class* Registry::findClass(std::string_view name) const {
    Symbol* s = vm_.findSymbol(name);
    return s ? s->cls : nullptr;
}

std::vector<Class*> Registry::classes() const {
    std::vector<Class*> out;
    for (const auto& c : classes_)
        if (c->symbol()->cls == c.get()) out.push_back(c.get());
    return out;
}

}  // namespace zx::xbase
