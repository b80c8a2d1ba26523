// Numbers as xBase shows and rounds them.
//
// A number carries a width (digits of the integer part as STR() pads them)
// and decimals. Rules (Clipper's):
//   - integer literals and integer results: width 10 (20 when large), 0
//     decimals; a literal too long for ten places is as wide as its digits
//     and a sign (5000000000 shows " 5000000000");
//   - a literal 1.5 has 1 decimal;
//   - + and - keep the larger decimal count, * adds them; whole numbers
//     stay integers;
//   - / and % give SET DECIMALS decimals whatever the operands (10 / 2
//     shows "5.00" under the default setting); ** and ^ too;
//   - VAL(text) is as wide as the text and has the decimals written there;
//   - STR(x) without a width uses the value's width and decimals: the text
//     is width + 1 + decimals long when decimals > 0, else width long.
// A fractional number shows 16 significant digits from 1 up (15 below 1),
// then zeros; rounding is half away from zero on those digits, so STR(1.005,
// 6, 2) is "  1.01" (ROUND works on 15 digits: ROUND(1.005, 2) is 1.01). Texts are written and read without the C library, whose numeric
// locale may write a comma.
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
// rounded half away from zero, without padding: "-12.50"; "" for a value
// that is not finite.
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
// The same appended to `out`, without a text of its own between.
void appendNumberText(std::string& out, const Value& n);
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

// VAL(text) before SET FIXED: the number parseNumber reads (0 when there is
// none), with the decimals written and as wide as the whole text less those
// decimals and their point (so STR(VAL(x)) is as long as x); the empty text
// gives 0 of width 10.
Value valNumber(std::string_view text);

}  // namespace zx::xbase
