#include "xbase/number.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zx::xbase {

namespace {

// The number as 15 significant decimal digits and the power of ten of the
// first digit.
struct Decimal {
    char digits[16];
    int exponent;
    bool negative;
};

Decimal toDecimal(double value) noexcept {
    Decimal d{};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    const char* p = buf;
    d.negative = *p == '-';
    if (d.negative) ++p;
    int n = 0;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && n < 15) d.digits[n++] = *p;
    d.digits[n] = '\0';
    d.exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    return d;
}

}  // namespace

double roundHalfAway(double value, int decimals) noexcept {
    if (!std::isfinite(value) || value == 0.0) return value;
    if (decimals > 15) return value;
    Decimal d = toDecimal(value);
    int keep = d.exponent + decimals + 1;  // digits kept
    if (keep >= 15) return value;
    if (keep < 0) return 0.0;
    char out[40];
    int carry = (d.digits[keep] >= '5') ? 1 : 0;
    char kept[17];
    std::memcpy(kept, d.digits, static_cast<std::size_t>(keep));
    int exponent = d.exponent;
    for (int i = keep - 1; i >= 0 && carry; --i) {
        if (kept[i] == '9') {
            kept[i] = '0';
        } else {
            ++kept[i];
            carry = 0;
        }
    }
    int len = keep;
    if (carry) {  // 999.. became 1000..
        std::memmove(kept + 1, kept, static_cast<std::size_t>(len));
        kept[0] = '1';
        ++len;
        ++exponent;
    }
    if (len == 0) return 0.0;
    kept[len] = '\0';
    // digits d0 d1 ... with d0 at 10^exponent
    std::snprintf(out, sizeof out, "%s0.%se%d", d.negative ? "-" : "", kept, exponent + 1);
    return std::strtod(out, nullptr);
}

std::string fixedText(double value, int decimals) {
    if (!std::isfinite(value)) return std::string();
    decimals = std::clamp(decimals, 0, kMaxShownDecimals);
    // Sized for the largest double: 309 integer digits, a sign, the point.
    char buf[kMaxShownDecimals + 320];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n), '\0');  // never with the sizes above; kept safe anyway
    std::snprintf(out.data(), out.size() + 1, "%.*f", decimals, value);
    return out;
}

std::string formatNumber(double value, int length, int decimals) {
    decimals = std::clamp(decimals, 0, kMaxShownDecimals);
    if (length <= 0) length = decimals > 0 ? 11 + decimals : 10;
    if (decimals > 0 && decimals >= length) decimals = length - 1;
    if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(length), '*');
    double r = roundHalfAway(value, decimals);
    if (r == 0.0) r = 0.0;  // no "-0"
    const std::string digits = fixedText(r, decimals);
    if (digits.empty() || digits.size() > static_cast<std::size_t>(length))
        return std::string(static_cast<std::size_t>(length), '*');
    std::string out(static_cast<std::size_t>(length) - digits.size(), ' ');
    out += digits;
    return out;
}

std::string formatNumber(const Value& n) {
    const int dec = std::min(n.decimals(), kMaxShownDecimals);
    int width = n.width();
    if (width <= 0) width = defaultNumberWidth(n.num());
    return formatNumber(n.num(), dec > 0 ? width + 1 + dec : width, dec);
}

std::string numberText(const Value& n) {
    std::string s = formatNumber(n);
    std::size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}

std::string zeroFill(std::string_view s) {
    if (s.find('*') != std::string_view::npos) return std::string(s);
    std::size_t blanks = s.find_first_not_of(' ');
    if (blanks == std::string_view::npos) blanks = s.size();
    if (blanks < s.size() && s[blanks] == '-')
        return "-" + std::string(blanks, '0') + std::string(s.substr(blanks + 1));
    return std::string(blanks, '0') + std::string(s.substr(blanks));
}

ParsedNumber parseNumber(std::string_view text) noexcept {
    ParsedNumber r;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t startDigits = i;
    double value = 0.0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10.0 + (text[i] - '0');
        ++r.intDigits;
        ++i;
    }
    bool any = r.intDigits > 0;
    if (i < text.size() && text[i] == '.') {
        std::size_t j = i + 1;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        if (j > i + 1 || any) {
            r.isInteger = false;
            r.decimals = static_cast<int>(j - i - 1);
            any = any || r.decimals > 0;
            i = j;
        }
    }
    if (!any) return ParsedNumber{};
    if (!r.isInteger) {
        // Exact decimal conversion of the scanned digits.
        std::string digits(text.substr(startDigits, i - startDigits));
        value = std::strtod(digits.c_str(), nullptr);
    }
    r.value = negative ? -value : value;
    r.consumed = i;
    return r;
}

Value valNumber(std::string_view text) {
    const ParsedNumber p = parseNumber(text);
    if (p.consumed == 0) return Value::integer(0);
    const int dec = p.isInteger ? 0 : p.decimals;
    auto width = static_cast<std::int64_t>(p.consumed) - (p.isInteger ? 0 : p.decimals + 1);
    width = std::clamp<std::int64_t>(width, 1, 0xFFFF);
    return Value::number(p.value, static_cast<int>(width), dec);
}

}  // namespace zx::xbase
