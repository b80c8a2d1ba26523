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

// The fields of a key list: commas and plus signs separate, blanks around
// are cut and anything after a blank inside an item (DESC) is dropped.
std::vector<std::string> splitKeyFields(std::string_view list);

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

    // DbSeek over a key of one or more fields ("A", "A+B" or "A,B"). A
    // compound text value is cut into slices as long as the fields; a row
    // whose key fields' texts (trimmed) join into the sought key is found.
    // A single text field finds, the first way that succeeds, a row
    // beginning with the value, a row equal to it upper case, a row whose
    // start upper case equals it. Rows sorted on the field (in the order
    // Sort leaves them) are searched by halving; the row found is the same. A value of another type finds an equal
    // row. Found: the pointer moves there. Not found: a compound key
    // leaves the pointer, a single one goes to the last row.
    bool dbSeek(const xbase::Value& sought, std::string_view keyFields);

    // Sorts the rows by the listed fields ("A,B" or "A+B") compared as a
    // tuple of typed values (numbers as numbers, dates as dates), ascending
    // or descending; equal keys keep their order. The pointer stays on the
    // same row number. False when no listed field exists.
    bool sortRows(std::string_view keyFields, bool descending);

    // The key fields' positions (from 0), unknown names left out.
    std::vector<std::size_t> keyPositions(std::string_view keyFields) const;

private:
    bool seekText(std::string_view sought, std::size_t field);
    // Whether a text column's cells stand in ascending byte order with no
    // value that begins with blanks, so that the rows beginning with a
    // text are found by halving. Learnt once per state of the rows.
    bool textColumnInOrder(std::size_t field);
    // The first row (from 1) whose text in the column begins with `value`,
    // found by halving a column in order; 0 when none.
    std::int64_t firstBeginningWith(std::size_t field, std::string_view value) const;

    ResultBuffer rows_;
    std::int64_t recno_ = 0;
    struct ColumnOrder {
        std::size_t field = 0;
        std::uint64_t generation = 0;
        bool inOrder = false;
    };
    ColumnOrder order_{static_cast<std::size_t>(-1), 0, false};
};

}  // namespace zx::table
