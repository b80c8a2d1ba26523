#include "db/class_support.h"

#include "db/mysql_classes.h"

#include "xbase/object.h"
#include "xbase/symbol.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Value;

Value memberOf(xbase::Vm& vm, const Value& obj, std::string_view member) {
    if (!obj.isObject()) return Value();
    return memberOf(vm, obj, *vm.symbol(member));
}

Value memberOf(xbase::Vm& vm, const Value& obj, const xbase::Symbol& member) {
    if (!obj.isObject()) return Value();
    const xbase::Method* m = obj.object().cls().find(&member);
    if (m == nullptr) return Value();
    // A data member answers its slot without a send.
    if (m->kind == xbase::MethodKind::Getter) return obj.object().slot(m->index);
    return vm.send(obj, member.name);
}

std::int64_t handleOf(const Value& v) noexcept { return v.isNumber() ? v.int64() : 0; }

std::string_view trimBlanks(std::string_view s) noexcept {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

std::string numberText(std::int64_t n) { return std::to_string(n); }

bool isObjectOfClass(xbase::Vm& vm, const Value& v, std::string_view className) {
    if (!v.isObject()) return false;
    const xbase::Class* cls = vm.registry().findClass(className);
    return cls != nullptr && v.object().cls().isKindOf(cls);
}

}  // namespace zx::db
