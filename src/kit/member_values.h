// Reading the members of the kit's objects, whatever a program put there.
#pragma once

#include "xbase/value.h"

namespace zx::kit {

// A whole number member, or `otherwise` when it holds no number.
inline int memberInt(const xbase::Value& v, int otherwise = 0) {
    return v.isNumber() ? static_cast<int>(v.int64()) : otherwise;
}
// A flag member set to true; anything but .T. is not.
inline bool isTrue(const xbase::Value& v) { return v.isLogical() && v.logical(); }
// A flag member set to false; anything but .F. is not.
inline bool isFalse(const xbase::Value& v) { return v.isLogical() && !v.logical(); }

}  // namespace zx::kit
