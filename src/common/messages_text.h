// Small text helpers of the message, box, macro and value-list functions:
// a value as the boxes show it, name lists, LSTR numbers, emptiness and the
// one-line text of an error object.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::common {

inline constexpr std::string_view kCrLf = "\r\n";

// The value as the boxes show it: CTOO(value, "C") (NIL as "NIL", a text
// trimmed, an empty one as a single blank...); values CTOO leaves as they
// are (blocks, objects, hashes) show as TOTXT gives them.
std::string valueText(xbase::Vm& vm, const xbase::Value& v);

// LSTR(n, width, decimals): trimmed STR; decimals < 0 takes 2 for a number
// with a fractional part and 0 otherwise.
std::string lstrText(double n, int width = 16, int decimals = -1);

// A comma list of names (split as _VECTOR splits): each field trimmed,
// empty ones dropped.
std::vector<std::string> splitNames(std::string_view text);

// The one-line text of an error object ("Error BASE/1340  División por
// cero: /"); empty for anything that is not an error object.
std::string errorMessage(const xbase::Value& error);

}  // namespace zx::common
