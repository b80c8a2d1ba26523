// Reading the arguments of the report classes' messages.
#pragma once

#include "xbase/args.h"

namespace zx::output {

// A whole-number argument, or `otherwise` when it is not a number.
inline int intArg(const xbase::Args& a, int n, int otherwise = 0) {
    return a.isNumber(n) ? static_cast<int>(a.integer(n)) : otherwise;
}

}  // namespace zx::output
