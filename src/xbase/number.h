// Numbers as xBase shows and rounds them.
//
// A number carries a width (digits of the integer part as STR() pads them)
// and decimals. Rules (Clipper's):
//   - integer literals and integer results: width 10 (20 when large), 0 decimals;
//   - a literal 1.5 has 1 decimal;
//   - + and - keep the larger decimal count, * adds them;
//   - / gives SET DECIMALS decimals, except integer / integer with an
//     integral quotient, which is an integer; % of two integers is an
//     integer, otherwise SET DECIMALS decimals; ** and ^ give SET DECIMALS
//     decimals;
//   - STR(x) without a width uses the value's width and decimals: the text
//     is width + 1 + decimals long when decimals > 0, else width long.
// Rounding is half away from zero on the decimal representation (15
// significant digits), so ROUND(1.005, 2) is 1.01.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {

// Rounds half away from zero at `decimals` (negative: tens, hundreds...).
double roundHalfAway(double value, int decimals) noexcept;

// STR(value, length, decimals): right-aligned in `length` characters;
// asterisks when the integer part does not fit; decimals rounded half away.
std::string formatNumber(double value, int length, int decimals);
// STR(n) with the value's own width and decimals.
std::string formatNumber(const Value& n);
// LTRIM(STR(n)).
std::string numberText(const Value& n);

// Parses a number as VAL() does: leading blanks, a sign, digits, one
// decimal point, stopping at the first other character. Answers the value,
// the decimals seen and the bytes consumed (0 when there is no number).
struct ParsedNumber {
    double value = 0.0;
    int decimals = 0;
    int intDigits = 0;
    std::size_t consumed = 0;
    bool isInteger = true;  // no decimal point
};
ParsedNumber parseNumber(std::string_view text) noexcept;

}  // namespace zx::xbase
