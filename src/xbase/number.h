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

// The most decimals a number's text shows. A double carries about 17
// significant digits, so more places only spell out its binary expansion;
// a number that carries more decimals (a literal written with hundreds)
// shows this many.
inline constexpr int kMaxShownDecimals = 60;

// Rounds half away from zero at `decimals` (negative: tens, hundreds...).
double roundHalfAway(double value, int decimals) noexcept;

// The value with exactly `decimals` places (at most kMaxShownDecimals),
// without padding: "-12.50". The value is used as given (not rounded
// first); "" for a value that is not finite.
std::string fixedText(double value, int decimals);

// STR(value, length, decimals): right-aligned in `length` characters;
// asterisks when the integer part does not fit; decimals rounded half away
// (at most kMaxShownDecimals of them).
std::string formatNumber(double value, int length, int decimals);
// STR(value, length, decimals) as a text value, made in place; with
// `leadingZeros` STRZERO's text.
Value strValue(double value, int length, int decimals, bool leadingZeros = false);
// STR(n) with the value's own width and decimals (at most
// kMaxShownDecimals).
std::string formatNumber(const Value& n);
// LTRIM(STR(n)).
std::string numberText(const Value& n);
// STRZERO from STR's text: leading blanks become zeros and a minus sign
// goes first ("  -12" -> "-0012"); an overflow (asterisks) stays.
std::string zeroFill(std::string_view strText);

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

// VAL(text) before SET FIXED: the number parseNumber reads, with the
// decimals written and the width of the text read (so STR(VAL(x)) gives x
// back); 0 (width 10) when the text holds no number.
Value valNumber(std::string_view text);

}  // namespace zx::xbase
