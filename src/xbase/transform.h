// TRANSFORM for C++ callers: the display text of a value through a picture
// (the rules are described at the top of lib_transform.cpp). Dates follow
// the date format and century of the settings given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xbase/settings.h"
#include "xbase/value.h"

namespace zx::xbase {

// Nothing for a value TRANSFORM does not take (NIL, arrays, objects...).
std::optional<std::string> transformValue(const Value& value, std::string_view picture, const Settings& settings);

}  // namespace zx::xbase
