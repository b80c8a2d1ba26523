// The table cursor's engine: the rows of one query held in memory, the row
// pointer over them, the in-memory seek and the row edits. It knows nothing
// of the script classes; the script-facing Ttable and the data grid's
// source both read it directly.
//
// Rows are numbered from 1. The pointer is 0 on an empty result; above the
// row count it stands at the end of file, below 1 at the beginning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/result_buffer.h"
#include "xbase/value.h"

namespace zx::table {

class TableCursor {
public:
    TableCursor() = default;
    explicit TableCursor(ResultBuffer rows) : rows_(std::move(rows)) { goTop(); }

    ResultBuffer& rows() noexcept { return rows_; }
    const ResultBuffer& rows() const noexcept { return rows_; }
    // Takes new rows (a reload) and goes to the top.
    void reset(ResultBuffer rows);

    std::int64_t recCount() const noexcept { return static_cast<std::int64_t>(rows_.rowCount()); }
    std::int64_t recno() const noexcept { return recno_; }
    bool eof() const noexcept { return recCount() == 0 || recno_ > recCount(); }
    bool bof() const noexcept { return recno_ < 1; }
    // Whether the pointer stands on a row.
    bool onRow() const noexcept { return recno_ >= 1 && recno_ <= recCount(); }

    void goTop() noexcept { recno_ = recCount() > 0 ? 1 : 0; }
    void goBottom() noexcept { recno_ = recCount(); }
    // Any number: above the count is the end of file, below 1 the beginning.
    void goTo(std::int64_t n) noexcept { recno_ = n; }
    // The pointer is first brought into 1..count, then moved by n; past the
    // last row it stands at count + 1, before the first at 0.
    void skip(std::int64_t n) noexcept;

    // The current row's value of a field (from 0): the empty value of the
    // field's type off the rows.
    xbase::Value value(std::size_t field) const;
    xbase::Value value(std::string_view name) const;
    // Changes the current row's value (nothing off the rows).
    void setValue(std::size_t field, const xbase::Value& v);

    // The in-memory seek (SeekBin) over one field, rows taken to be in
    // ascending order. Answers what happened; the pointer moves as the
    // outcome says.
    enum class Seek { Found, NotFound, NoSuchField, TypeMismatch };
    Seek seekBin(const xbase::Value& sought, std::string_view field);
    // The first row from the top for which `match(row from 1)` holds
    // becomes current; none leaves the pointer where it was.
    template <class F>
    bool seekFirst(F&& match) {
        for (std::int64_t r = 1; r <= recCount(); ++r)
            if (match(r)) {
                recno_ = r;
                return true;
            }
        return false;
    }

private:
    bool seekText(std::string_view sought, std::size_t field);

    ResultBuffer rows_;
    std::int64_t recno_ = 0;
};

}  // namespace zx::table
