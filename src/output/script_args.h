// Reading the arguments of the output functions and methods: a text, or
// nothing when the argument is not one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xbase/args.h"

namespace zx::output {

inline std::string textOf(const xbase::Value& v, std::string_view otherwise = {}) {
    return v.isText() ? std::string(v.text()) : std::string(otherwise);
}
inline std::string textArg(xbase::Args& a, int n, std::string_view otherwise = {}) { return textOf(a[n], otherwise); }
inline std::optional<std::string> optText(xbase::Args& a, int n) {
    if (a.isText(n)) return std::string(a.text(n));
    return std::nullopt;
}
inline std::optional<double> optNum(xbase::Args& a, int n) {
    if (a.isNumber(n)) return a.num(n);
    return std::nullopt;
}

}  // namespace zx::output
