// Members of the settings object oZx changed for a while (the message, box
// and macro functions quiet the error boxes this way). Reads and writes of
// oZx go through the one view (common/zx_settings.h), which this includes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/zx_settings.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::common {

// Gives members of oZx new values for the life of the object and puts the
// earlier values back on every exit path (return, BREAK, unresolved error).
class ZxMembersScope {
public:
    ZxMembersScope(xbase::Vm& vm, std::initializer_list<std::pair<std::string_view, xbase::Value>> members);
    ~ZxMembersScope();
    ZxMembersScope(const ZxMembersScope&) = delete;
    ZxMembersScope& operator=(const ZxMembersScope&) = delete;

private:
    xbase::Vm& vm_;
    xbase::Value object_;
    std::vector<std::pair<std::string, xbase::Value>> saved_;
};

}  // namespace zx::common
