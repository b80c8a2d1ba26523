// Values to other types and to display texts: the one conversion every part
// of the program uses (CTOO) and the display text of any value (TOTXT).
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::common {

// CTOO(value, type): the value in the type asked by its letter ("C", "N",
// "D" or "F", "L"...). Texts are trimmed first (an empty text becomes one
// blank); what cannot be converted comes back unchanged (trimmed when
// text). Text to date goes through the settings object's bFecha block when
// there is one, else CTOD.
xbase::Value convertValue(xbase::Vm& vm, const xbase::Value& value, std::string_view type);

// The Spanish writing of a number in the program's: thousands points
// dropped, the decimal comma made a point ("1.234,5" -> "1234.5").
std::string commaToPoint(std::string_view text);

// The text-to-number rule of CTOO: "-" anywhere makes the number negative;
// when the first "." stands before the first "," (or there is only a ","),
// points are dropped and the comma is the decimal mark; then commas and
// minus signs are dropped and the rest is read as VAL reads it. So
// "1.234,56", "1234,56", "1,234.56" and "1234.56" all give 1234.56.
xbase::Value textToNumber(std::string_view text);

// TOTXT(value): text unchanged, dates by DTOC, ".T."/".F.", numbers as
// LTRIM(STR()), "{|| ... }" for blocks, "{ ... }" for lists, "{=>}" for
// hashes, an object's cClassName (or its class name), else "".
std::string displayText(xbase::Vm& vm, const xbase::Value& value);

// The type letter VALTYPE gives ("U" for NIL).
std::string typeLetterOf(const xbase::Value& v);

}  // namespace zx::common
