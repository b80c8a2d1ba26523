// Reads and writes of the program's settings object, the public variable
// oZx.
//
// Every access to an oZx member by this area goes through here. While the
// settings object does not exist (or lacks the member) the caller's
// default answers.
#pragma once

#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::db {

xbase::Value zxSetting(xbase::Vm& vm, std::string_view member, const xbase::Value& otherwise);

// oZx:member := value, when the settings object exists and takes the
// member (it has it, or a handler for unknown messages); else nothing.
void setZxSetting(xbase::Vm& vm, std::string_view member, const xbase::Value& value);

}  // namespace zx::db
