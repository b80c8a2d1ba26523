// MySQL column types as the program sees them: the type letter of each
// type code, which columns count as numeric, the column shapes that the
// structure lists report, and the column type text for CREATE TABLE.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zx::db {

// Column flags the layer reads.
inline constexpr unsigned kKeyColumnFlags = 2u | 4u | 8u;  // primary, unique, multiple key
inline constexpr unsigned kAutoIncrementFlag = 512u;

// Lengths above this make a text column a memo in the structure lists.
inline constexpr std::uint64_t kLongTextLength = 65534;

// The type letter of a MySQL type code: "N", "D", "C", "M" or "U".
// TIMESTAMP columns hold date-time text, so they are "C" like DATETIME.
char typeLetter(int typeCode) noexcept;

// Numeric columns: codes below 10 (TIMESTAMP excepted), 13 and 246.
bool isNumericType(int typeCode) noexcept;

struct ColumnShape {
    char letter = 'U';
    std::uint64_t length = 0;
    int decimals = 0;
};

// The shape with a type letter: long text becomes "M" of length 10, dates
// have length 8, numbers at most 19 places and 4 decimals; only numbers
// keep decimals.
ColumnShape typedShape(int typeCode, std::uint64_t length, unsigned decimals) noexcept;

// The shape with every column as text: "C" of its length, or "M" of length
// 10 for long text.
ColumnShape textShape(std::uint64_t length) noexcept;

// The column type for CREATE TABLE of a letter, length and decimals:
// "DATE", "TINYINT(1)", "LONGTEXT", "DECIMAL( 8, 2 )", "INT( 10 )",
// "CHAR( 20 )".
std::string columnTypeText(std::string_view letter, std::int64_t length, std::int64_t decimals);

}  // namespace zx::db
