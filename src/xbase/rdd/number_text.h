// Numbers as a DBF record holds them: right-aligned decimal text of a fixed
// width with a fixed count of decimals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zx::xbase::rdd {

// The text of `value` rounded to `decimals` places (half away from zero, on
// the shortest decimal form of the double, so 1.005 rounds to 1.01) and
// right-aligned in `width` characters. Empty when it does not fit, or when
// the value is not finite.
std::optional<std::string> formatNumber(double value, int width, int decimals);

// The value of a numeric field's text: blanks around it are ignored; blank
// or unreadable text (an overflow written as asterisks) reads as 0.
double parseNumber(std::string_view text) noexcept;

// `value` rounded to `decimals` places by the same rule as formatNumber.
double roundDecimal(double value, int decimals);

}  // namespace zx::xbase::rdd
