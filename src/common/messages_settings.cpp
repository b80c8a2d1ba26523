#include "common/messages_settings.h"

#include "xbase/vm.h"

namespace zx::common {

using xbase::Value;

ZxMembersScope::ZxMembersScope(xbase::Vm& vm,
                               std::initializer_list<std::pair<std::string_view, Value>> members)
    : vm_(vm), object_(kit::ZxSettings(vm).object()) {
    if (!object_.isObject()) return;
    saved_.reserve(members.size());
    for (const auto& [name, value] : members) {
        saved_.emplace_back(std::string(name), kit::readMember(vm_, object_, name));
        kit::writeMember(vm_, object_, name, value);
    }
}

ZxMembersScope::~ZxMembersScope() {
    // Put back in reverse order, so a member named twice ends as it began.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        try {
            kit::writeMember(vm_, object_, it->first, it->second);
        } catch (...) {
            // A BREAK out of an assignment method: the other members still go back.
        }
    }
}

}  // namespace zx::common
