// A statement record: a result set of one connection and the position in
// it.
//
// Rows are counted from 1; row 0 is before the first row. A stored result
// (open) keeps every row in the client and is positioned with the
// library's row seek: after each move the library's row pointer stands on
// the new row, so that the next fetch reads it. A streamed result (stream)
// reads row by row and only moves forward. The current row is the row
// fetched last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <mysql.h>

#include "db/typed_value.h"
#include "xbase/value.h"

namespace zx::db {

class MysqlConnection;

struct ResultDeleter {
    void operator()(MYSQL_RES* r) const noexcept { mysql_free_result(r); }
};
using ResultPtr = std::unique_ptr<MYSQL_RES, ResultDeleter>;

class MysqlStatement {
public:
    explicit MysqlStatement(std::int64_t connectionId) noexcept : connectionId_(connectionId) {}
    ~MysqlStatement() { reset(); }
    MysqlStatement(const MysqlStatement&) = delete;
    MysqlStatement& operator=(const MysqlStatement&) = delete;

    std::int64_t connectionId() const noexcept { return connectionId_; }

    // Frees the result set and clears row number, counts and flags.
    void reset() noexcept;

    // Runs a statement; on success the row count is the affected-row count.
    bool execute(MysqlConnection& c, std::string_view sql);
    // Runs a query and stores its whole result: row count, field count, row 0.
    // False when the statement fails or gives no result set.
    bool open(MysqlConnection& c, std::string_view sql);
    // Runs a query and streams its result: with columns row count 1 and row
    // number 1; without, both 0 and both flags set.
    bool stream(MysqlConnection& c, std::string_view sql);
    bool isStreamed() const noexcept { return streamed_; }
    // The streamed result goes before its connection closes.
    void dropStream() noexcept;

    bool hasResult() const noexcept { return result_ != nullptr; }
    std::int64_t resultId() const noexcept { return result_ ? resultId_ : 0; }
    std::int32_t rowNumber() const noexcept { return rowNo_; }
    std::uint32_t rowCount() const noexcept { return rowCount_; }
    std::uint32_t fieldCount() const noexcept { return fieldCount_; }
    bool bof() const noexcept { return bof_; }
    bool eof() const noexcept { return eof_; }

    // The next row; the row number grows by one. At the end: the end flag.
    bool fetch();
    // The row at the library's pointer; the row number stays.
    bool read();
    void goTo(std::int64_t n);
    void goTop();
    void goBottom();
    void skip(std::int64_t n);
    // Moves for a browse (n of 0 counts as 1); answers the rows moved.
    std::int64_t skipper(std::int64_t n);
    // Positions as goTo (0: the current row) and fetches the row; false
    // (both flags set) when there are no rows.
    bool readRowNumber(std::int64_t n);
    // Fetches up to `max` rows from the first; calls row(index from 0) for
    // each. The library's pointer is left after the last row read.
    template <class F>
    std::size_t fetchFromFirst(std::size_t max, F&& row);

    bool hasRow() const noexcept { return row_ != nullptr; }
    // Column `column` (from 1) of the current row: the bytes, or null for
    // NULL, no row or no such column.
    const char* cell(int column, std::size_t& size) const noexcept;
    // Typed value of a column of the current row (an all-NULL row when no
    // row has been read); NIL for a column out of range.
    xbase::Value typedCell(int column) const;
    // Typed values of the whole current row, one per field.
    void loadTypedRow(std::vector<xbase::Value>& out) const;

    const MYSQL_FIELD* field(int column) const noexcept;
    const std::vector<ColumnConversion>& conversions() const noexcept { return conversions_; }

private:
    void takeResult(MYSQL_RES* res, bool streamed);
    void seekRow(std::int64_t rowNumber) noexcept;  // pointer onto that row
    bool fetchRaw() noexcept;

    std::int64_t connectionId_;
    ResultPtr result_;
    MysqlConnection* streamConnection_ = nullptr;
    bool streamed_ = false;
    std::int64_t resultId_ = 0;
    MYSQL_ROW row_ = nullptr;
    unsigned long* lengths_ = nullptr;
    std::int32_t rowNo_ = 0;
    std::uint32_t rowCount_ = 0;
    std::uint32_t fieldCount_ = 0;
    bool bof_ = false;
    bool eof_ = false;
    MYSQL_FIELD* fields_ = nullptr;
    std::vector<ColumnConversion> conversions_;
};

template <class F>
std::size_t MysqlStatement::fetchFromFirst(std::size_t max, F&& row) {
    if (!result_ || max == 0) return 0;
    if (!streamed_) mysql_data_seek(result_.get(), 0);
    std::size_t n = 0;
    while (n < max && fetchRaw()) row(n++);
    return n;
}

}  // namespace zx::db
