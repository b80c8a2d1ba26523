#include "xbase/rdd/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zx::xbase::rdd {

namespace {

// Sign, integer digits and fraction digits of the shortest decimal form.
struct Decimal {
    bool negative = false;
    std::string integer;   // without leading zeros except a single "0"
    std::string fraction;  // may be empty
};

Decimal decimalOf(double value) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    Decimal d;
    if (!text.empty() && text[0] == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    const auto dot = text.find('.');
    d.integer = std::string(text.substr(0, dot));
    if (dot != std::string_view::npos) d.fraction = std::string(text.substr(dot + 1));
    if (d.integer.empty()) d.integer = "0";
    return d;
}

// Rounds the decimal half away from zero to `decimals` places.
void roundTo(Decimal& d, int decimals) {
    const auto places = static_cast<std::size_t>(decimals);
    if (d.fraction.size() <= places) {
        d.fraction.append(places - d.fraction.size(), '0');
        return;
    }
    const bool up = d.fraction[places] >= '5';
    d.fraction.resize(places);
    if (!up) return;
    std::string digits = d.integer + d.fraction;
    std::size_t i = digits.size();
    while (i > 0) {
        --i;
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            break;
        }
        if (i == 0) digits.insert(digits.begin(), '1');
    }
    d.integer = digits.substr(0, digits.size() - places);
    d.fraction = digits.substr(digits.size() - places);
}

bool isZero(const Decimal& d) {
    for (char c : d.integer)
        if (c != '0') return false;
    for (char c : d.fraction)
        if (c != '0') return false;
    return true;
}

}  // namespace

std::optional<std::string> formatNumber(double value, int width, int decimals) {
    if (!std::isfinite(value) || width <= 0 || decimals < 0) return std::nullopt;
    Decimal d = decimalOf(value);
    roundTo(d, decimals);
    std::string text;
    if (d.negative && !isZero(d)) text += '-';
    text += d.integer;
    if (decimals > 0) {
        text += '.';
        text += d.fraction;
    }
    if (text.size() > static_cast<std::size_t>(width)) return std::nullopt;
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

double roundDecimal(double value, int decimals) {
    if (!std::isfinite(value) || decimals < 0) return value;
    Decimal d = decimalOf(value);
    roundTo(d, decimals);
    std::string text = (d.negative ? "-" : "") + d.integer + (decimals > 0 ? "." + d.fraction : "");
    double out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out == 0 ? 0.0 : out;
}

double parseNumber(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\0')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    if (text.empty()) return 0;
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

}  // namespace zx::xbase::rdd
