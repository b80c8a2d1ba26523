// Number formatting and pictures under their script names: FZX, LTRAN,
// FDEC, LSTR, BUILDPICTURE, GETPICTURE, ZXBUILDPICTURE and VALSTRTRAN.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/common_functions.h"
#include "common/convert_value.h"
#include "common/format_picture.h"
#include "common/messages_text.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/number.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"
#include "xbase/transform.h"

namespace zx::common {

using xbase::Args;
using platform::trimBoth;
using xbase::Value;

namespace {

constexpr int kFormatArg = 4013;
constexpr std::int64_t kMaxWidth = 255;
constexpr std::int64_t kMaxDecimals = 15;

int decimalsArg(const Args& a, int n, std::int64_t otherwise) {
    return static_cast<int>(std::clamp<std::int64_t>(a.integer(n, otherwise), 0, kMaxDecimals));
}

// FZX(xValue, cPicture, [lDecimals], [lLeftTrim], [lEmptyBlank])
void fnFzx(Args& a) {
    if (a.has(2) && !a.isText(2)) return a.argError(kFormatArg);
    FzxOptions o;
    o.decimals = a.logical(3, true);
    o.leftTrim = a.logical(4, false);
    o.emptyBlank = a.logical(5, false);
    a.ret(formatSpanish(a.vm(), a[1], a[2], o));
}

// LTRAN(nNumber, xIgnored, [nDecimals]): FZX with "999,999,999,999" (and the
// decimals' nines), trimmed.
void fnLtran(Args& a) {
    if (!a.isNumber(1)) return a.argError(kFormatArg);
    std::string picture = "999,999,999,999";
    const int dec = decimalsArg(a, 3, 0);
    if (dec > 0) picture += "." + std::string(static_cast<std::size_t>(dec), '9');
    const Value shown = formatSpanish(a.vm(), a[1], Value(picture));
    a.ret(Value(trimBoth(shown.text())));
}

// FDEC(nNumber, [nMostDecimals]): the decimal part of a picture for the number.
void fnFdec(Args& a) {
    if (!a.isNumber(1)) return a.argError(kFormatArg);
    a.ret(Value(decimalPicture(a.num(1), decimalsArg(a, 2, a[1].decimals()))));
}

// LSTR(nNumber, [nWidth], [nDecimals]): STR trimmed; width 16, decimals 2
// for a number with a fractional part and 0 otherwise.
void fnLstr(Args& a) {
    if (!a.isNumber(1)) return a.argError(kFormatArg);
    const auto width = static_cast<int>(std::clamp<std::int64_t>(a.integer(2, 16), 1, kMaxWidth));
    a.ret(Value(lstrText(a.num(1), width, a.isNumber(3) ? decimalsArg(a, 3, 0) : -1)));
}

// BUILDPICTURE(nLength, nDecimals, [lThousands])
void fnBuildpicture(Args& a) {
    if (!a.isNumber(1)) return a.argError(kFormatArg);
    a.ret(Value(buildPicture(a.integer(1), a.integer(2, 0), a.logical(3, false))));
}

// GETPICTURE(aField, [lThousands]): BUILDPICTURE of the field description's
// length (third element) and decimals (fourth).
void fnGetpicture(Args& a) {
    if (!a.isArray(1)) return a.argError(kFormatArg);
    const xbase::Array& field = a[1].array();
    auto number = [&](std::size_t i) -> std::int64_t {
        return field.inRange(static_cast<std::int64_t>(i)) && field.at(i).isNumber() ? field.at(i).int64() : 0;
    };
    a.ret(Value(buildPicture(number(3), number(4), a.logical(2, false))));
}

// ZXBUILDPICTURE(nDigits, [nDecimals])
void fnZxbuildpicture(Args& a) {
    if (!a.isNumber(1)) return a.argError(kFormatArg);
    a.ret(Value(groupedPicture(a.integer(1), a.integer(2, 0))));
}

// VALSTRTRAN(nNumber, [cPicture]): the number through the picture and back,
// keeping its sign (rounded to the picture's decimals).
void fnValstrtran(Args& a) {
    if (!a.isNumber(1) || (a.has(2) && !a.isText(2))) return a.argError(kFormatArg);
    const Value picture = a.isText(2) ? a[2] : Value("9999999999999.99");
    std::string s = xbase::transformText(a.vm(), a[1], picture.text());
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ',' || c == '-'; }), s.end());
    Value n = xbase::valNumber(s);
    if (a.num(1) < 0 && n.num() != 0.0) n = Value::numberDec(-n.num(), n.decimals());
    a.ret(n);
}

}  // namespace

void registerFormatFunctions(xbase::Registry& reg) {
    reg.add("FZX", &fnFzx);
    reg.add("LTRAN", &fnLtran);
    reg.add("FDEC", &fnFdec);
    reg.add("LSTR", &fnLstr);
    reg.add("BUILDPICTURE", &fnBuildpicture);
    reg.add("GETPICTURE", &fnGetpicture);
    reg.add("ZXBUILDPICTURE", &fnZxbuildpicture);
    reg.add("VALSTRTRAN", &fnValstrtran);
}

}  // namespace zx::common
