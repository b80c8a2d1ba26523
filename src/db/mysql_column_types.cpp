#include "db/mysql_column_types.h"

#include <algorithm>

namespace zx::db {

namespace {
// MySQL type codes (enum_field_types).
constexpr int kTimestamp = 7;
constexpr int kDate = 10;
constexpr int kTime = 11;
constexpr int kDateTime = 12;
constexpr int kYear = 13;
constexpr int kNewDate = 14;
constexpr int kNewDecimal = 246;
constexpr int kEnum = 247;
constexpr int kSet = 248;
constexpr int kTinyBlob = 249;
constexpr int kBlob = 252;
constexpr int kVarString = 253;
constexpr int kString = 254;
constexpr int kGeometry = 255;
}  // namespace

char typeLetter(int typeCode) noexcept {
    if (typeCode == kTimestamp) return 'C';
    if ((typeCode >= 0 && typeCode <= 9) || typeCode == kYear || typeCode == kNewDecimal || typeCode == kEnum)
        return 'N';
    if (typeCode == kDate) return 'D';
    if (typeCode == kTime || typeCode == kDateTime || typeCode == kNewDate) return 'C';
    if (typeCode == kSet || typeCode == kVarString || typeCode == kString || typeCode == kGeometry) return 'C';
    if (typeCode >= kTinyBlob && typeCode <= kBlob) return 'M';
    return 'U';
}

bool isNumericType(int typeCode) noexcept {
    if (typeCode == kTimestamp) return false;
    return (typeCode >= 0 && typeCode < 10) || typeCode == kYear || typeCode == kNewDecimal;
}

ColumnShape typedShape(int typeCode, std::uint64_t length, unsigned decimals) noexcept {
    ColumnShape s;
    s.letter = typeLetter(typeCode);
    s.length = length;
    s.decimals = 0;
    switch (s.letter) {
        case 'C':
        case 'M':
            if (length > kLongTextLength) {
                s.letter = 'M';
                s.length = 10;
            }
            break;
        case 'D':
            s.length = 8;
            break;
        case 'N':
            s.length = std::min<std::uint64_t>(length, 19);
            s.decimals = static_cast<int>(std::min(decimals, 4u));
            break;
        default:
            break;
    }
    return s;
}

ColumnShape textShape(std::uint64_t length) noexcept {
    if (length > kLongTextLength) return {'M', 10, 0};
    return {'C', length, 0};
}

std::string columnTypeText(std::string_view letter, std::int64_t length, std::int64_t decimals) {
    const char first = letter.empty() ? ' ' : letter.front();
    switch (first) {
        case 'D':
            return "DATE";
        case 'L':
            return "TINYINT(1)";
        case 'M':
            return "LONGTEXT";
        case 'N':
            if (decimals > 0)
                return "DECIMAL( " + std::to_string(length - decimals) + ", " + std::to_string(decimals) + " )";
            return "INT( " + std::to_string(length) + " )";
        default:
            return "CHAR( " + std::to_string(length) + " )";
    }
}

}  // namespace zx::db
