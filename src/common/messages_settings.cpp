#include "common/messages_settings.h"

#include "xbase/memvars.h"
#include "xbase/reflection.h"
#include "xbase/vm.h"

namespace zx::common {

using xbase::Value;

Value settingsObject(xbase::Vm& vm) {
    const xbase::Symbol* name = vm.findSymbol("OZX");
    if (name == nullptr) return Value();
    const xbase::Cell* cell = xbase::Memvars::find(*name);
    if (cell == nullptr || !cell->value.isObject()) return Value();
    return cell->value;
}

Value readMember(xbase::Vm& vm, const Value& object, std::string_view member) {
    return xbase::sendQuietly(vm, object, member);
}

bool writeMember(xbase::Vm& vm, const Value& object, std::string_view member, const Value& value) {
    bool delivered = false;
    xbase::sendQuietly(vm, object, "_" + std::string(member), std::span<const Value>(&value, 1), &delivered);
    return delivered;
}

Value zxGet(xbase::Vm& vm, std::string_view member) { return readMember(vm, settingsObject(vm), member); }

bool zxSet(xbase::Vm& vm, std::string_view member, const Value& value) {
    return writeMember(vm, settingsObject(vm), member, value);
}

bool zxLogical(xbase::Vm& vm, std::string_view member, bool otherwise) {
    const Value v = zxGet(vm, member);
    return v.isLogical() ? v.logical() : otherwise;
}

std::string zxText(xbase::Vm& vm, std::string_view member, std::string_view otherwise) {
    const Value v = zxGet(vm, member);
    return v.isText() ? std::string(v.text()) : std::string(otherwise);
}

bool zxSwitch(xbase::Vm& vm, std::string_view member, bool otherwise) {
    const Value v = zxGet(vm, member);
    if (v.isLogical()) return v.logical();
    if (v.isNil()) zxSet(vm, member, Value(otherwise));
    return otherwise;
}

std::string zxTextDefaulted(xbase::Vm& vm, std::string_view member, std::string_view otherwise) {
    const Value v = zxGet(vm, member);
    if (v.isText()) return std::string(v.text());
    if (v.isNil()) zxSet(vm, member, Value(otherwise));
    return std::string(otherwise);
}

ZxMembersScope::ZxMembersScope(xbase::Vm& vm,
                               std::initializer_list<std::pair<std::string_view, Value>> members)
    : vm_(vm), object_(settingsObject(vm)) {
    if (!object_.isObject()) return;
    saved_.reserve(members.size());
    for (const auto& [name, value] : members) {
        saved_.emplace_back(std::string(name), readMember(vm_, object_, name));
        writeMember(vm_, object_, name, value);
    }
}

ZxMembersScope::~ZxMembersScope() {
    // Put back in reverse order, so a member named twice ends as it began.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        try {
            writeMember(vm_, object_, it->first, it->second);
        } catch (...) {
            // A BREAK out of an assignment method: the other members still go back.
        }
    }
}

}  // namespace zx::common
