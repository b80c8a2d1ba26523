// Result columns of an ODBC statement as the program sees them: the type
// letter, size and decimals of each column, and the value of each cell.
//
// SQL type codes are kept in the numbering the program has always used:
// DATE 9, TIME 10, TIMESTAMP 11 (the driver's 91, 92 and 93 are mapped).
//
//   CHAR 1, VARCHAR 12, TIME 10, WCHAR -8, WVARCHAR -9        "C"
//   BIT -7, TINYINT -6                                        "L"
//   NUMERIC 2, DECIMAL 3, INTEGER 4, SMALLINT 5, FLOAT 6,
//   REAL 7, DOUBLE 8, BIGINT -5                               "N"
//   DATE 9, TIMESTAMP 11                                      "D" ("C" when dates are read as text)
//   LONGVARCHAR -1, LONGVARBINARY -4, WLONGVARCHAR -10        "M"
//   anything else                                             "U"
//
// Sizes: FLOAT, REAL and DOUBLE without decimals take SET DECIMALS decimals; a
// BINARY column of size 8 counts as 16; national-character columns count
// three times their size; sizes stop at 131072, numeric sizes at 19.
//
// Cells: CHAR and VARCHAR texts are padded with blanks to the column size
// (long texts are never padded); BIT and TINYINT are logicals (true unless
// the text begins with "0"; on MySQL true only for 1); numeric columns are
// numbers; DATE and TIMESTAMP cells are dates, or with dates as text
// "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS.mmm"; other columns stay text. SQL
// NULL is NIL.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/typed_value.h"
#include "xbase/value.h"

namespace zx::db {

inline constexpr std::int64_t kMaxOdbcColumnSize = 131072;
inline constexpr std::int64_t kMaxOdbcNumericSize = 19;

// The program's code of a driver's SQL type (91 -> 9, 92 -> 10, 93 -> 11).
int programSqlType(int driverType) noexcept;

struct OdbcColumnOptions {
    bool mysql = false;        // the connection's type is "MYSQL"
    bool datesAsText = false;  // dates read as text (lDateAsStr)
};

enum class CellKind : std::uint8_t { Text, Padded, Logical, Number, Date, Timestamp, Plain };

// How a cell is read from the driver: as text, or (where that loses
// nothing) as the timestamp structure, a 64-bit integer or a double.
enum class CellFetch : std::uint8_t { Text, Timestamp, Integer, Double };

struct OdbcColumn {
    std::string name;  // trimmed
    char letter = 'U';
    std::int64_t size = 0;
    int decimals = 0;
    bool nullable = false;
    int sqlType = 0;         // the program's code
    int cType = SQL_C_CHAR;  // 1, or 11 for timestamps
    CellKind kind = CellKind::Plain;
    CellFetch fetch = CellFetch::Text;
    bool mysql = false;
    bool datesAsText = false;
    ColumnConversion number;  // the conversion of "N" cells
    ColumnConversion padded;  // the conversion of padded texts
};

OdbcColumn describeOdbcColumn(std::string_view name, int driverType, std::uint64_t size, int decimals, bool nullable,
                              const OdbcColumnOptions& options);

// The value of a cell read as character data; null `data` is SQL NULL.
xbase::Value odbcTextCell(const OdbcColumn& c, const char* data, std::size_t size);
// The value of a timestamp cell read as the timestamp structure.
xbase::Value odbcTimestampCell(const OdbcColumn& c, const SQL_TIMESTAMP_STRUCT& ts);
// The value of an integer (or logical) cell read as a number, and of a
// floating cell read as a double.
xbase::Value odbcIntegerCell(const OdbcColumn& c, std::int64_t v);
xbase::Value odbcDoubleCell(const OdbcColumn& c, double v);

// The description list of a column: {name, letter, size, decimals,
// nullable, SQL type, C type, conversion block, .F.}. The block turns a
// cell's text into its value.
xbase::Value odbcColumnDescription(const OdbcColumn& c);

}  // namespace zx::db
