// The data grid's source over a table cursor: the grid moves the cursor's
// row pointer and reads its cells straight from the rows, with no runtime
// object made per row or per cell.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/grid_source.h"
#include "table/table_cursor.h"

namespace zx::table {

class CursorGridSource final : public kit::GridSource {
public:
    // The cursor must outlive the source. `seekField` names the field the
    // grid's incremental seek searches ("" : no seek).
    explicit CursorGridSource(TableCursor& cursor, std::string seekField = {})
        : cursor_(cursor), seekField_(std::move(seekField)) {}

    void goTop() override { cursor_.goTop(); }
    void goBottom() override { cursor_.goBottom(); }
    std::int64_t skip(std::int64_t n) override;
    bool bof() override { return cursor_.bof(); }
    bool eof() override { return cursor_.eof(); }
    std::int64_t keyNo() override { return cursor_.onRow() ? cursor_.recno() : 0; }
    std::int64_t keyCount() override { return cursor_.recCount(); }
    xbase::Value bookmark() override { return xbase::Value::integer(cursor_.recno()); }
    void goTo(const xbase::Value& mark) override;
    bool canSeek() override { return !seekField_.empty(); }
    bool seek(std::string_view text) override;

    // A cell of the current row, read from the rows.
    xbase::Value cell(std::size_t field) const { return cursor_.value(field); }

private:
    TableCursor& cursor_;
    std::string seekField_;
};

}  // namespace zx::table
