// Numbers shown the Spanish way ("." thousands, "," decimals) and the
// display pictures of numeric fields.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::common {

struct FzxOptions {
    bool decimals = true;     // false: a whole number shows no decimals
    bool leftTrim = false;    // drop the leading blanks
    bool emptyBlank = false;  // an empty value shows as blanks of the picture's width
};

// FZX: TRANSFORM with the picture, then "." and "," exchanged. A text comes
// back unchanged. Without decimals a whole number has its decimal part cut
// and is padded back on the left to the width TRANSFORM gave.
xbase::Value formatSpanish(xbase::Vm& vm, const xbase::Value& value, const xbase::Value& picture,
                           const FzxOptions& options = {});

// BUILDPICTURE: length - decimals + 1 nines when there are decimals (length
// nines otherwise), then "." and a nine per decimal; with the thousands flag
// a "," every three digits of the integer part.
std::string buildPicture(long long length, long long decimals, bool thousands);

// ZXBUILDPICTURE: ",999" once per whole three digits, then the decimal
// part; a "9" in front when the picture would begin with ",".
std::string groupedPicture(long long digits, long long decimals);

// FDEC: "" for a whole number, else "." and a nine per significant decimal
// digit (trailing zeros ignored), at most `maxDecimals`.
std::string decimalPicture(double number, int maxDecimals);

}  // namespace zx::common
