#include "shell/open_members.h"

#include "platform/codec.h"
#include "xbase/error.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::shell {

using xbase::Value;

namespace {

std::string_view trimmed(std::string_view s) noexcept {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Raises what the run time raises for an assignment no object can take.
Value refuseAssignment(xbase::Vm& vm, const Value& object, const std::string& name, const Value& value) {
    xbase::ErrorSpec spec;
    spec.genCode = xbase::gen::NoVarMethod;
    spec.subCode = xbase::sub::NoMember;
    spec.operation = name;
    spec.args = {object, value};
    spec.hasArgs = true;
    spec.flags = xbase::CanSubstitute;
    return xbase::raiseSubstitute(vm, std::move(spec));
}

}  // namespace

std::string memberName(std::string_view name) { return platform::cp1252Upper(trimmed(name)); }

int memberSlot(const Value& object, std::string_view name) {
    if (!object.isObject()) return -1;
    return object.object().cls().slotIndex(memberName(name));
}

namespace {

// The accessor of a member the object's class answers by name (class data
// included); null when the name is no member.
const xbase::Method* accessorOf(xbase::Vm& vm, const Value& object, const std::string& upper) {
    const xbase::Symbol* s = vm.findSymbol(upper);
    const xbase::Method* m = s ? object.object().cls().find(s) : nullptr;
    if (m && (m->kind == xbase::MethodKind::Getter || m->kind == xbase::MethodKind::ClassGetter)) return m;
    return nullptr;
}

}  // namespace

Value readMember(xbase::Vm& vm, const Value& object, std::string_view name) {
    if (!object.isObject()) return Value();
    const std::string upper = memberName(name);
    const int slot = object.object().cls().slotIndex(upper);
    if (slot >= 0) return object.object().slot(slot);
    if (accessorOf(vm, object, upper)) return vm.send(object, upper, {});
    return Value();
}

Value assignMember(xbase::Vm& vm, const Value& object, std::string_view name, const Value& value) {
    if (!object.isObject()) return Value();
    const std::string upper = memberName(name);
    if (upper.empty()) return refuseAssignment(vm, object, upper, value);
    xbase::Class& cls = object.object().cls();
    if (cls.slotIndex(upper) < 0 && !accessorOf(vm, object, upper)) {
        const xbase::Symbol* s = vm.findSymbol(upper);
        if (s && cls.find(s)) return refuseAssignment(vm, object, upper, value);
        cls.addData(upper);
    }
    return vm.send(object, "_" + upper, {value});
}

void openRecordHandler(xbase::Args& a) {
    const std::string_view message = a.text(1);
    if (message.size() > 1 && message.front() == '_')
        return a.ret(assignMember(a.vm(), a.self(), message.substr(1), a[2]));
    a.ret(Value());
}

}  // namespace zx::shell
