#include "xbase/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <system_error>

namespace zx::xbase {

namespace {

// The most significant digits a double holds exactly in decimal.
constexpr int kExactDigits = 15;

// A finite number as decimal digits: digit[0] stands at 10^exponent; no
// trailing zeros; count 0 for zero.
struct Digits {
    char digit[24];
    int count = 0;
    int exponent = 0;
    bool negative = false;
    bool exact = false;  // the digits read back as the same double
};

// Reads the "-d.ddde+XX" that to_chars writes in scientific form.
void readScientific(const char* p, const char* end, Digits& out) noexcept {
    out.negative = *p == '-';
    if (out.negative) ++p;
    out.count = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.' && out.count < static_cast<int>(sizeof out.digit)) out.digit[out.count++] = *p;
    int e = 0;
    bool negativeExponent = false;
    if (p < end) {
        ++p;
        if (p < end && (*p == '-' || *p == '+')) negativeExponent = *p++ == '-';
        for (; p < end; ++p) e = e * 10 + (*p - '0');
    }
    out.exponent = negativeExponent ? -e : e;
    while (out.count > 0 && out.digit[out.count - 1] == '0') --out.count;
}

// The value to `limit` significant digits. The shortest text that reads
// back as the same double is that rounding whenever it has `limit` digits or
// fewer (the double lies nearer to it than half a unit of the last digit),
// which is the common case and the cheap one.
Digits significantDigits(double value, int limit = kExactDigits) noexcept {
    Digits d;
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    readScientific(buf, r.ptr, d);
    d.exact = d.count <= limit;
    if (!d.exact) {
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, limit - 1);
        readScientific(buf, r.ptr, d);
    }
    return d;
}

// The digits a number's text shows before zeros follow: 16 significant
// digits from 1 up (fifteen decimals for 1.x), 15 below 1.
int shownDigits(double value) noexcept { return std::fabs(value) >= 1.0 ? kExactDigits + 1 : kExactDigits; }

// Rounds half away from zero, keeping the digits down to 10^-decimals.
void roundDigits(Digits& d, int decimals) noexcept {
    const int keep = d.exponent + decimals + 1;  // digits kept
    if (keep >= d.count) return;
    if (keep < 0) {
        d.count = 0;
        return;
    }
    const bool up = d.digit[keep] >= '5';
    d.count = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digit[i] == '9') --i;
        if (i < 0) {  // 99.9 became 100
            d.digit[0] = '1';
            d.count = 1;
            ++d.exponent;
        } else {
            ++d.digit[i];
            d.count = i + 1;
        }
    }
    while (d.count > 0 && d.digit[d.count - 1] == '0') --d.count;
}

// Writes the digits with `decimals` places ("-12.50") at `out`; answers the
// end. Room needed: 2 + max(exponent + 1, 1) + 1 + decimals.
char* writeFixed(const Digits& d, int decimals, char* out) noexcept {
    if (d.negative && d.count > 0) *out++ = '-';
    if (d.count == 0 || d.exponent < 0) {
        *out++ = '0';
    } else {
        for (int i = 0; i <= d.exponent; ++i) *out++ = i < d.count ? d.digit[i] : '0';
    }
    if (decimals > 0) {
        *out++ = '.';
        for (int k = 1; k <= decimals; ++k) {
            const int i = d.exponent + k;
            *out++ = (i >= 0 && i < d.count) ? d.digit[i] : '0';
        }
    }
    return out;
}

// Whole numbers a 64-bit integer holds show every digit.
constexpr double kExactWhole = 9.0e18;

// The text of `value` with `decimals` places (at most kMaxShownDecimals),
// rounded half away from zero, into `out` (room for 330 + decimals bytes).
char* writeNumber(double value, int decimals, char* out) noexcept {
    if (value == std::trunc(value)) {
        if (std::fabs(value) < kExactWhole) {
            out = std::to_chars(out, out + 24, static_cast<std::int64_t>(value)).ptr;
        } else {  // every digit of a whole number beyond 64 bits too
            out = std::to_chars(out, out + 320, value, std::chars_format::fixed, 0).ptr;
        }
        if (decimals > 0) {
            *out++ = '.';
            std::memset(out, '0', static_cast<std::size_t>(decimals));
            out += decimals;
        }
        return out;
    }
    // A value that is whole in units of its last place (12.5 with two
    // decimals) lies within a unit of its last bit of that decimal, so its 15
    // digits are those of the scaled whole number: written as an integer.
    static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (decimals < static_cast<int>(std::size(kScale))) {
        const double scaled = value * kScale[decimals];
        if (scaled == std::trunc(scaled) && std::fabs(scaled) < 1e15) {
            const auto units = static_cast<std::int64_t>(scaled);
            if (units < 0) *out++ = '-';
            char digits[24];
            const char* end = std::to_chars(digits, digits + sizeof digits, units < 0 ? -units : units).ptr;
            const auto count = static_cast<int>(end - digits);
            const int whole = count - decimals;
            if (whole > 0) {
                std::memcpy(out, digits, static_cast<std::size_t>(whole));
                out += whole;
            } else {
                *out++ = '0';
            }
            *out++ = '.';
            for (int k = whole; k < 0; ++k) *out++ = '0';
            const int shown = whole > 0 ? whole : 0;
            std::memcpy(out, digits + shown, static_cast<std::size_t>(count - shown));
            return out + (count - shown);
        }
    }
    Digits d = significantDigits(value, shownDigits(value));
    roundDigits(d, decimals);
    return writeFixed(d, decimals, out);
}

}  // namespace

double roundHalfAway(double value, int decimals) noexcept {
    if (!std::isfinite(value) || value == 0.0) return value;
    if (decimals > kExactDigits) return value;
    Digits d = significantDigits(value);
    const int before = d.count;
    const int exponent = d.exponent;
    roundDigits(d, decimals);
    if (d.exact && d.count == before && d.exponent == exponent) return value;  // nothing beyond the place
    if (d.count == 0) return 0.0;
    char buf[48];
    char* p = buf;
    if (d.negative) *p++ = '-';
    std::memcpy(p, d.digit, static_cast<std::size_t>(d.count));
    p += d.count;
    *p++ = 'e';
    p = std::to_chars(p, buf + sizeof buf, d.exponent - (d.count - 1)).ptr;
    double out = 0.0;
    std::from_chars(buf, p, out);
    return out;
}

std::string fixedText(double value, int decimals) {
    if (!std::isfinite(value)) return std::string();
    decimals = std::clamp(decimals, 0, kMaxShownDecimals);
    char buf[kMaxShownDecimals + 340];
    char* end = writeNumber(value, decimals, buf);
    return std::string(buf, static_cast<std::size_t>(end - buf));
}

namespace {

// STR's length and decimals as it takes them: no length gives 10 places (and
// the decimals); decimals leave at least one place before them.
struct StrLayout {
    std::size_t width;
    int decimals;
};

StrLayout strLayout(int length, int decimals) noexcept {
    decimals = std::clamp(decimals, 0, kMaxShownDecimals);
    if (length <= 0) length = decimals > 0 ? 11 + decimals : 10;
    if (decimals > 0 && decimals >= length) decimals = length - 1;
    return {static_cast<std::size_t>(length), decimals};
}

// Lays STR's text into the `layout.width` bytes at `out`.
void layNumber(double value, StrLayout layout, char* out) noexcept {
    if (!std::isfinite(value)) {
        std::memset(out, '*', layout.width);
        return;
    }
    char buf[kMaxShownDecimals + 340];
    const char* end = writeNumber(value, layout.decimals, buf);
    const auto size = static_cast<std::size_t>(end - buf);
    if (size > layout.width) {
        std::memset(out, '*', layout.width);
        return;
    }
    std::memset(out, ' ', layout.width - size);
    std::memcpy(out + (layout.width - size), buf, size);
}

// STRZERO's text in place of STR's (see zeroFill).
void fillZeros(char* s, std::size_t size) noexcept {
    if (std::memchr(s, '*', size) != nullptr) return;
    std::size_t blanks = 0;
    while (blanks < size && s[blanks] == ' ') ++blanks;
    if (blanks < size && s[blanks] == '-') {
        s[0] = '-';
        std::memset(s + 1, '0', blanks);
        return;
    }
    std::memset(s, '0', blanks);
}

}  // namespace

std::string formatNumber(double value, int length, int decimals) {
    const StrLayout layout = strLayout(length, decimals);
    std::string out(layout.width, ' ');
    layNumber(value, layout, out.data());
    return out;
}

Value strValue(double value, int length, int decimals, bool leadingZeros) {
    const StrLayout layout = strLayout(length, decimals);
    TextBody* body = TextBody::makeUninitialised(layout.width, layout.width);
    layNumber(value, layout, body->data());
    if (leadingZeros) fillZeros(body->data(), layout.width);
    return Value::fromBody(body);
}

namespace {

// STR's layout of a value with its own width and decimals.
StrLayout ownLayout(const Value& n) noexcept {
    const int dec = std::min(n.decimals(), kMaxShownDecimals);
    int width = n.width();
    if (width <= 0) width = defaultNumberWidth(n.num());
    return strLayout(dec > 0 ? width + 1 + dec : width, dec);
}

}  // namespace

std::string formatNumber(const Value& n) {
    const StrLayout layout = ownLayout(n);
    std::string out(layout.width, ' ');
    layNumber(n.num(), layout, out.data());
    return out;
}

void appendNumberText(std::string& out, const Value& n) {
    const StrLayout layout = ownLayout(n);
    const double value = n.num();
    // STR's text without its leading blanks: the digits as written, or the
    // row of asterisks when they do not fit.
    if (std::isfinite(value)) {
        char buf[kMaxShownDecimals + 340];
        const auto size = static_cast<std::size_t>(writeNumber(value, layout.decimals, buf) - buf);
        if (size <= layout.width) {
            out.append(buf, size);
            return;
        }
    }
    out.append(layout.width, '*');
}

std::string numberText(const Value& n) {
    std::string s;
    appendNumberText(s, n);
    return s;
}

std::string zeroFill(std::string_view s) {
    std::string out(s);
    fillZeros(out.data(), out.size());
    return out;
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
    const std::size_t startDigits = i;
    std::uint64_t whole = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (r.intDigits < 19) whole = whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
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
    double value;
    if (r.intDigits + r.decimals <= kExactDigits) {
        // At most 15 digits: the digits as a whole number and the power of
        // ten are exact doubles, so their quotient is the correctly rounded
        // value of the text.
        static constexpr double kPower[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        std::uint64_t units = whole;
        for (std::size_t k = i - static_cast<std::size_t>(r.decimals); k < i; ++k)
            units = units * 10 + static_cast<std::uint64_t>(text[k] - '0');
        value = static_cast<double>(units) / kPower[r.decimals];
    } else {
        // The decimal text read exactly (correctly rounded), whatever the
        // C library's numeric locale.
        value = 0.0;
        std::from_chars(text.data() + startDigits, text.data() + i, value);
    }
    r.value = negative ? -value : value;
    r.consumed = i;
    return r;
}

namespace {

// VAL's decimals: those written, or, when the number stops at another
// character (a blank, a letter), every character after its decimal point
// up to the last that is not a blank ("12. 00" has 3, "15.1A1" has 3); a
// number that stops before any point takes the decimals after the first
// point further on ("12abc.5" has 1).
int valDecimals(std::string_view text, const ParsedNumber& p) noexcept {
    if (p.consumed == 0 || p.consumed >= text.size()) return p.isInteger ? 0 : p.decimals;
    std::size_t end = text.find_last_not_of(' ');
    end = end == std::string_view::npos ? 0 : end + 1;
    if (p.consumed >= end) return p.isInteger ? 0 : p.decimals;
    const std::size_t point = p.isInteger ? text.find('.', p.consumed) : text.rfind('.', p.consumed - 1);
    if (point == std::string_view::npos || point >= end) return p.isInteger ? 0 : p.decimals;
    return static_cast<int>(std::min<std::size_t>(end - point - 1, 0xFFFF));
}

}  // namespace

Value valNumber(std::string_view text) {
    const ParsedNumber p = parseNumber(text);
    if (text.empty()) return Value::integer(0);
    const int dec = valDecimals(text, p);
    auto width = static_cast<std::int64_t>(text.size()) - (dec > 0 ? dec + 1 : 0);
    width = std::clamp<std::int64_t>(width, 1, 0xFFFF);
    return Value::number(p.value, static_cast<int>(width), dec);
}

}  // namespace zx::xbase
