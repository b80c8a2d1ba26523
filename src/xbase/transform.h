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

class Vm;

// Nothing for a value TRANSFORM does not take (NIL, arrays, objects...).
std::optional<std::string> transformValue(const Value& value, std::string_view picture, const Settings& settings);

// TRANSFORM as a script's call gives it, for C++ code working for a script:
// the VM's settings apply, and a value TRANSFORM does not take raises its
// argument error (genCode 1, subCode 1122, operation "TRANSFORM"); the
// handler's answer is the text (empty when it is not a text).
std::string transformText(Vm& vm, const Value& value, std::string_view picture);

}  // namespace zx::xbase
