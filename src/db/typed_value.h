// Column texts to typed values.
//
// A row crosses the client library as one text per column (none for SQL
// NULL). By the column's letter:
//   "C"  the text padded with blanks to the column length; NULL gives that
//        many blanks. Padding stops at 65535 characters (no CHAR or VARCHAR
//        is longer).
//   "M"  the text as it is (long text is never padded); NULL gives "".
//   "D"  "YYYY-MM-DD" becomes a date; NULL or a zero date the empty date.
//   "N"  with decimals a floating number, otherwise an integer; NULL is 0.
//   other letters give NIL.
// The conversion of a column is worked out once per result
// (ColumnConversion) and applied to every row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xbase/value.h"

namespace zx::db {

inline constexpr std::uint32_t kMaxPadLength = 65535;

struct ColumnConversion {
    char letter = 'U';
    std::uint32_t padLength = 0;  // "C": blanks up to this length
    int decimals = 0;             // "N": above 0 a floating number
    int displayDecimals = 0;      // "N": decimals the number shows
};

// The conversion of a letter, length and decimals. Decimals of 31 and more
// (floating columns without fixed decimals) show SET DECIMALS places.
ColumnConversion conversionFor(char letter, std::int64_t length, std::int64_t decimals) noexcept;

// The typed value of one column text; `data` null is SQL NULL.
xbase::Value typedValue(const ColumnConversion& c, const char* data, std::size_t size);

// The typed values of a whole row: texts[i] (null for NULL) of sizes[i]
// bytes converted by conversions[i] into out[i], for i below n. Null
// `texts` converts a row of NULLs.
void typedRow(const ColumnConversion* conversions, std::size_t n, char* const* texts, const unsigned long* sizes,
              xbase::Value* out);

// The date of a "YYYY-MM-DD" text (characters 1-4, 6-7 and 9-10); 0 (the
// empty date) when the text holds no valid date.
std::int32_t julianFromSqlDate(std::string_view text) noexcept;

}  // namespace zx::db
