// The statements that write one row of a result back to its table: INSERT,
// UPDATE and DELETE, and the row condition that finds the row again.
//
// Values go into the text as SQL literals made here, never pasted: texts
// between single quotes escaped by the connection (so the statements work
// under ANSI_QUOTES too), numbers as numbers (a text in a numeric column
// only when it is a number, otherwise quoted like any text), dates as
// 'YYYY-MM-DD', logicals as 1 or 0, NIL as NULL. An empty date is NULL
// when the session refuses zero dates, else '0000-00-00'. Table and column
// names are checked and written between backquotes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::db {

class MysqlConnection;

struct RowColumn {
    std::string name;
    char letter = 'C';  // "N", "D", "C", "M" (the result's type letters)
};

struct RowShape {
    std::string table;
    std::vector<RowColumn> columns;
    int autoIncrement = 0;       // column number (from 1) of the auto-increment column, 0 when none
    std::vector<int> keyColumns;  // column numbers (from 1) of the key columns
};

// How values are written: the connection escapes texts; zero dates follow
// its session.
struct LiteralWriter {
    const MysqlConnection* connection = nullptr;  // null: texts as hex literals
    bool zeroDatesRefused = false;

    // The value as an SQL literal for a column of that letter.
    std::string literal(const xbase::Value& value, char letter) const;
    std::string quoted(std::string_view text) const;
};

// Whether a text (blanks around it allowed) is a plain decimal number:
// sign, digits, one point, an exponent.
bool isNumberText(std::string_view text) noexcept;

// " WHERE " + the condition of the row whose values (as read from the
// result: texts, NIL for NULL) are `row`: the auto-increment column alone,
// else the key columns, else every column; "name IS NULL" for a NULL.
// Nothing when a name cannot be used.
std::optional<std::string> rowCondition(const LiteralWriter& w, const RowShape& shape,
                                        std::span<const xbase::Value> row);

// "INSERT INTO t VALUES ( ... )": NULL for NIL and for the auto-increment
// column.
std::optional<std::string> insertStatement(const LiteralWriter& w, const RowShape& shape,
                                           std::span<const xbase::Value> buffer);

// "UPDATE t SET c = v, ... WHERE ... LIMIT n" (n of 0: no LIMIT).
std::optional<std::string> updateStatement(const LiteralWriter& w, const RowShape& shape,
                                           std::span<const xbase::Value> buffer, std::span<const xbase::Value> row,
                                           std::int64_t limit);

// "DELETE FROM t WHERE ... LIMIT n" (n of 0: no LIMIT).
std::optional<std::string> deleteStatement(const LiteralWriter& w, const RowShape& shape,
                                           std::span<const xbase::Value> row, std::int64_t limit);

// The text a column keeps for a value written to it (what the row list
// of a cursor holds after a write): texts as they are, numbers as
// numbers, dates 'YYYY-MM-DD' (NIL for the empty date), logicals "1"/"0".
xbase::Value storedText(const xbase::Value& value);

}  // namespace zx::db
