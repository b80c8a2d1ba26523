// Shared helpers of the standard-library tests: expressions written in UTF-8
// evaluated with no error block installed and shown as one short text (see
// support/value_show.h); `withFormat` adds a number's width and decimals:
// "N:1.01 (10,2)".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/value_show.h"
#include "xbase/runtime.h"

namespace zx::xbase::libtest {

using test_support::Case;
using test_support::showError;

inline std::string show(const Value& v, bool withFormat = false) { return test_support::show(v, {.format = withFormat}); }

inline std::string eval(Vm& vm, std::string_view utf8Expression, bool withFormat = false) {
    return test_support::evalShown(vm, utf8Expression, {.format = withFormat});
}

template <std::size_t N>
void expectCases(Vm& vm, const Case (&cases)[N], bool withFormat = false) {
    test_support::expectTable(vm, cases, {.format = withFormat});
}

}  // namespace zx::xbase::libtest
