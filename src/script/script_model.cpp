/*
 * Creates the objects of a script program and tells them apart by class name. While a ClassScope
 * lives, the function and line makers take their classes from it instead of searching the registry
 * for each object, provided the scope belongs to the same Vm. Scopes nest per thread through
 * activeScope, so they must end in the reverse order of their creation.
 */
#include "script/script_model.h"

#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::script {

namespace {

thread_local const ClassScope* activeScope = nullptr;

Rc<Object> instantiate(Vm& vm, std::string_view className) {
    xbase::Class* cls = vm.registry().findClass(className);
    if (!cls) throw std::logic_error("script classes are not registered");
    return cls->instantiate();
}

bool isOf(const Value& v, std::string_view className) noexcept {
    return v.isObject() && v.object().cls().symbol() && v.object().cls().symbol()->name == className;
}

}  // namespace

ClassScope::ClassScope(Vm& vm)
    : vm_(vm),
      function_(vm.registry().findClass("TSCRFUN")),
      line_(vm.registry().findClass("TSCRLIN")),
      outer_(activeScope) {
    activeScope = this;
}

ClassScope::~ClassScope() { activeScope = outer_; }

Rc<Object> makeScriptObject(Vm& vm) { return instantiate(vm, "TSCRIPT"); }

Rc<Object> makeFunctionObject(Vm& vm) {
    // A class the scope did not find is null; the call then falls through to instantiate, which
    // throws if the class is still not registered.
    if (activeScope && &activeScope->vm() == &vm && activeScope->function()) return activeScope->function()->instantiate();
    return instantiate(vm, "TSCRFUN");
}

Rc<Object> makeLineObject(Vm& vm) {
    if (activeScope && &activeScope->vm() == &vm && activeScope->line()) return activeScope->line()->instantiate();
    return instantiate(vm, "TSCRLIN");
}

bool isScriptObject(const Value& v) noexcept { return isOf(v, "TSCRIPT"); }
bool isFunctionObject(const Value& v) noexcept { return isOf(v, "TSCRFUN"); }
bool isLineObject(const Value& v) noexcept { return isOf(v, "TSCRLIN"); }

xbase::Array& madeSlotArray(Value& v) {
    v = Value(xbase::Array::make());
    return v.array();
}

// oScript is slot 0 of a function but slot 1 of a line, so the class decides the index first.
// Another class, or a slot that holds no object, gives null.
Object* programOf(Object& functionOrLine) {
    using namespace std::string_view_literals;
    const xbase::Symbol* s = functionOrLine.cls().symbol();
    int index = -1;
    if (s && s->name == "TSCRFUN"sv) index = fun::oScript;
    else if (s && s->name == "TSCRLIN"sv) index = lin::oScript;
    if (index < 0) return nullptr;
    const Value& v = functionOrLine.slot(index);
    return v.isObject() ? &v.object() : nullptr;
}

void setProgramError(Object& program, std::string_view text) { program.slot(scr::cError) = Value(text); }

}  // namespace zx::script
