#include "xbase/rdd/cdx_key.h"

#include <bit>
#include <cmath>

#include "xbase/rdd/rdd_error.h"

namespace zx::xbase::rdd {

namespace {

[[noreturn]] void keyTypeError(std::string_view fileName) {
    throw RddError(GenCode::DataType, SubCode::KeyType, std::string(describe(GenCode::DataType)),
                   std::string(fileName));
}

}  // namespace

std::string numericKey(double value) {
    if (value == 0 || std::isnan(value)) value = 0;  // -0 sorts with 0
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    if (bits >> 63)
        bits = ~bits;
    else
        bits |= 1ull << 63;
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((bits >> (8 * (7 - i))) & 0xFF);
    return out;
}

double numberFromKey(std::string_view key) noexcept {
    if (key.size() < 8) return 0;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(key[i]);
    if (bits >> 63)
        bits &= ~(1ull << 63);
    else
        bits = ~bits;
    return std::bit_cast<double>(bits);
}

KeyType keyTypeOf(const FieldValue& value, std::string_view fileName) {
    switch (value.kind()) {
        case FieldValue::Kind::Text:
        case FieldValue::Kind::Memo: return KeyType::Character;
        case FieldValue::Kind::Number: return KeyType::Numeric;
        case FieldValue::Kind::Date: return KeyType::Date;
        case FieldValue::Kind::Logical: return KeyType::Logical;
        case FieldValue::Kind::Null: break;
    }
    keyTypeError(fileName);
}

int keyLengthOf(const FieldValue& value) noexcept {
    switch (value.kind()) {
        case FieldValue::Kind::Text:
        case FieldValue::Kind::Memo:
            return static_cast<int>(
                std::min<std::size_t>(value.asText().size(), static_cast<std::size_t>(kMaxKeyLength)));
        case FieldValue::Kind::Logical: return 1;
        default: return 8;
    }
}

std::string keyBytes(const FieldValue& value, KeyType type, int length,
                     std::string_view fileName) {
    switch (type) {
        case KeyType::Character: {
            if (!value.isText()) keyTypeError(fileName);
            std::string k = value.asText().substr(0, static_cast<std::size_t>(length));
            k.resize(static_cast<std::size_t>(length), ' ');
            return k;
        }
        case KeyType::Numeric:
            if (!value.isNumber()) keyTypeError(fileName);
            return numericKey(value.asNumber());
        case KeyType::Date:
            if (!value.isDate()) keyTypeError(fileName);
            return numericKey(static_cast<double>(value.asJulian()));
        case KeyType::Logical:
            if (!value.isLogical()) keyTypeError(fileName);
            return value.asLogical() ? "T" : "F";
    }
    keyTypeError(fileName);
}

std::string seekBytes(const FieldValue& value, KeyType type, int length,
                      std::string_view fileName) {
    if (type == KeyType::Character) {
        if (!value.isText()) keyTypeError(fileName);
        return value.asText().substr(0, static_cast<std::size_t>(length));
    }
    return keyBytes(value, type, length, fileName);
}

FieldValue valueOfKey(std::string_view key, KeyType type) {
    switch (type) {
        case KeyType::Character: return FieldValue::text(std::string(key));
        case KeyType::Numeric: return FieldValue::number(numberFromKey(key));
        case KeyType::Date:
            return FieldValue::date(static_cast<std::int64_t>(numberFromKey(key)));
        case KeyType::Logical: return FieldValue::logical(!key.empty() && key[0] == 'T');
    }
    return {};
}

}  // namespace zx::xbase::rdd
