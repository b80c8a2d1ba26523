#include "common/number_rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "xbase/number.h"

namespace zx::common {

using xbase::Value;

namespace {

constexpr int kMaxDecimals = 15;

int clampDecimals(int d) noexcept { return std::clamp(d, -kMaxDecimals, kMaxDecimals); }

}  // namespace

Value roundAmount(const Value& number, int decimals) {
    decimals = clampDecimals(decimals);
    const double d = number.num();
    if (!std::isfinite(d)) return number;
    const double r = xbase::roundHalfAway(d, decimals);
    if (r == d) return number;
    return Value::numberDec(r, std::max(decimals, 0));
}

double truncateDecimals(double number, int decimals) noexcept {
    decimals = clampDecimals(decimals);
    if (!std::isfinite(number)) return number;
    if (decimals < 0) {
        const double scale = std::pow(10.0, -decimals);
        return std::trunc(number / scale) * scale;
    }
    // The shortest text that reads back as the same double: its digits are
    // the number's decimal digits.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed);
    if (res.ec != std::errc()) return std::trunc(number);
    std::string s(buf, res.ptr);
    const std::size_t point = s.find('.');
    if (point != std::string::npos) {
        const std::size_t keep = decimals == 0 ? point : std::min(s.size(), point + 1 + static_cast<std::size_t>(decimals));
        s.erase(keep);
    }
    double out = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), out);
    return out == 0.0 ? 0.0 : out;  // no negative zero
}

Value roundWithBias(double number, int decimals, double upTenths) {
    decimals = clampDecimals(decimals);
    const int shown = std::max(decimals, 0);
    if (!std::isfinite(number)) return Value::numberDec(number, shown);
    double r = xbase::roundHalfAway(number, decimals);
    if (upTenths != 0.0 && r < number) {
        const double unit = std::pow(10.0, -decimals);
        if (xbase::roundHalfAway((number - r) / unit, 9) < 0.5) {
            // The added part may reach below the last place: show what it adds.
            const bool tenths = std::fmod(upTenths, 1.0) == 0.0;
            const int extra = std::fmod(upTenths, 10.0) == 0.0 ? 0 : tenths ? 1 : 2;
            r = xbase::roundHalfAway(r + upTenths / 10.0 * unit, decimals + extra);
            return Value::numberDec(r, shown + extra);
        }
    }
    return Value::numberDec(r, shown);
}

}  // namespace zx::common
