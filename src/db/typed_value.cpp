#include "db/typed_value.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "xbase/date.h"

namespace zx::db {

using xbase::Value;

namespace {

constexpr int kFloatingDecimals = 31;

Value paddedText(const char* data, std::size_t size, std::uint32_t padLength) {
    const std::size_t total = std::max<std::size_t>(size, padLength);
    if (total == 0) return Value(std::string_view());
    if (total == size) return Value(std::string_view(data, size));
    xbase::TextBody* body = xbase::TextBody::makeUninitialised(total, total);
    char* out = body->data();
    if (size > 0) std::memcpy(out, data, size);
    std::memset(out + size, ' ', total - size);
    return Value::fromBody(body);
}

double parseDouble(const char* data, std::size_t size) noexcept {
    double d = 0.0;
    const char* end = data + size;
    const char* p = data;
    while (p < end && *p == ' ') ++p;
    if (p < end && *p == '+') ++p;
    std::from_chars(p, end, d);
    return d;
}

Value numberValue(const ColumnConversion& c, const char* data, std::size_t size) {
    if (c.decimals <= 0) {
        std::int64_t i = 0;
        const auto [ptr, ec] = std::from_chars(data, data + size, i);
        if (ec == std::errc{} && ptr == data + size) return Value::integer(i);
        return Value::numberDec(parseDouble(data, size), 0);
    }
    return Value::numberDec(parseDouble(data, size), c.displayDecimals);
}

int digits(std::string_view text, std::size_t from, std::size_t count) noexcept {
    if (text.size() < from + count) return -1;
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9') return -1;
        n = n * 10 + (ch - '0');
    }
    return n;
}

}  // namespace

ColumnConversion conversionFor(char letter, std::int64_t length, std::int64_t decimals) noexcept {
    ColumnConversion c;
    c.letter = letter;
    if (letter == 'C')
        c.padLength = static_cast<std::uint32_t>(std::clamp<std::int64_t>(length, 0, kMaxPadLength));
    if (letter == 'N') {
        c.decimals = static_cast<int>(std::clamp<std::int64_t>(decimals, 0, 255));
        c.displayDecimals = c.decimals >= kFloatingDecimals ? xbase::currentDecimals() : c.decimals;
    }
    return c;
}

std::int32_t julianFromSqlDate(std::string_view text) noexcept {
    const int y = digits(text, 0, 4);
    const int m = digits(text, 5, 2);
    const int d = digits(text, 8, 2);
    if (y <= 0 || m <= 0 || d <= 0) return 0;
    return xbase::julianFromYmd(y, m, d);
}

namespace {

inline Value convert(const ColumnConversion& c, const char* data, std::size_t size) {
    switch (c.letter) {
        case 'C':
            if (data == nullptr) return paddedText("", 0, c.padLength);
            return paddedText(data, size, c.padLength);
        case 'M':
            if (data == nullptr) return Value(std::string_view());
            return Value(std::string_view(data, size));
        case 'D':
            if (data == nullptr) return Value::emptyDate();
            return Value::date(julianFromSqlDate(std::string_view(data, size)));
        case 'N':
            if (data == nullptr)
                return c.decimals > 0 ? Value::numberDec(0.0, c.displayDecimals) : Value::integer(0);
            return numberValue(c, data, size);
        default:
            return Value();
    }
}

}  // namespace

Value typedValue(const ColumnConversion& c, const char* data, std::size_t size) { return convert(c, data, size); }

void typedRow(const ColumnConversion* conversions, std::size_t n, char* const* texts, const unsigned long* sizes,
              Value* out) {
    if (texts == nullptr) {
        for (std::size_t i = 0; i < n; ++i) out[i] = convert(conversions[i], nullptr, 0);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = convert(conversions[i], texts[i], texts[i] ? sizes[i] : 0);
}

}  // namespace zx::db
