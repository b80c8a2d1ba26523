#include "common/format_picture.h"

#include <algorithm>
#include <cmath>

#include "common/messages_text.h"
#include "xbase/number.h"
#include "platform/text_helpers.h"
#include "xbase/transform.h"
#include "xbase/vm.h"

namespace zx::common {

using platform::trimLeft;
using xbase::Value;

namespace {

constexpr long long kMaxPictureDigits = 64;

long long clampDigits(long long n) noexcept { return std::clamp(n, 0LL, kMaxPictureDigits); }

std::string decimalPart(long long decimals) {
    decimals = clampDigits(decimals);
    if (decimals == 0) return std::string();
    return "." + std::string(static_cast<std::size_t>(decimals), '9');
}

}  // namespace

Value formatSpanish(xbase::Vm& vm, const Value& value, const Value& picture, const FzxOptions& options) {
    if (value.isText()) return value;
    if (options.emptyBlank && isEmptyValue(value))
        return Value(std::string(picture.isText() ? picture.text().size() : 0, ' '));
    std::string s = xbase::transformText(vm, value, picture.isText() ? picture.text() : std::string_view());
    if (!options.decimals && value.isNumber() && value.num() == std::trunc(value.num())) {
        const std::size_t point = s.rfind('.');
        if (point != std::string::npos) {
            const std::size_t width = s.size();
            s.erase(point);
            s.insert(0, width - s.size(), ' ');
        }
    }
    for (char& c : s) c = c == '.' ? ',' : c == ',' ? '.' : c;
    if (options.leftTrim) s = std::string(trimLeft(s));
    return Value(s);
}

std::string buildPicture(long long length, long long decimals, bool thousands) {
    decimals = clampDigits(decimals);
    const long long digits = clampDigits(decimals > 0 ? length - decimals + 1 : length);
    std::string whole;
    for (long long i = 0; i < digits; ++i) {
        if (thousands && i > 0 && (digits - i) % 3 == 0) whole += ',';
        whole += '9';
    }
    return whole + decimalPart(decimals);
}

std::string groupedPicture(long long digits, long long decimals) {
    std::string s;
    for (long long i = 0; i < clampDigits(digits) / 3; ++i) s += ",999";
    s += decimalPart(decimals);
    if (!s.empty() && s[0] == ',') s.insert(0, 1, '9');
    return s;
}

std::string decimalPicture(double number, int maxDecimals) {
    if (!std::isfinite(number) || number == std::trunc(number) || maxDecimals <= 0) return std::string();
    const int dec = static_cast<int>(std::min<long long>(maxDecimals, 15));
    std::string s = xbase::formatNumber(number, 40, dec);
    const std::size_t point = s.find('.');
    if (point == std::string::npos) return std::string();
    std::size_t end = s.size();
    while (end > point + 1 && s[end - 1] == '0') --end;
    const std::size_t count = end - point - 1;
    if (count == 0) return std::string();
    return "." + std::string(count, '9');
}

}  // namespace zx::common
