// The data grid's source over a table cursor. The grid's moves are the
// cursor's own move (the pending edits settled, the script side told); its
// looks at other rows (painting, counting the page) never move the
// cursor's row: they read the rows by number and end where they began.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kit/grid_source.h"
#include "table/table_cursor.h"

namespace zx::table {

class CursorGridSource final : public kit::GridSource {
public:
    // The cursor must outlive the source: `owner`, when given, is kept
    // for as long as the source lives (the cursor's object). `seekField`
    // names the field the grid's incremental seek searches ("" : no
    // seek). `scriptMoved` is run when another than the grid moves the
    // cursor.
    explicit CursorGridSource(TableCursor& cursor, std::string seekField = {},
                              std::function<void()> scriptMoved = {}, xbase::Value owner = {});
    ~CursorGridSource() override;
    CursorGridSource(const CursorGridSource&) = delete;
    CursorGridSource& operator=(const CursorGridSource&) = delete;

    void goTop() override { cursor_.goTop(kGrid); }
    void goBottom() override { cursor_.goBottom(kGrid); }
    std::int64_t skip(std::int64_t n) override;
    bool bof() override { return cursor_.bof(); }
    bool eof() override { return cursor_.eof(); }
    std::int64_t keyNo() override { return cursor_.onRow() ? cursor_.recno() : 0; }
    // While rows are still coming: the rows there so far.
    std::int64_t keyCount() override { return cursor_.countSoFar(); }
    xbase::Value bookmark() override { return xbase::Value::integer(cursor_.recno()); }
    void goTo(const xbase::Value& mark) override;
    bool canSeek() override { return !seekField_.empty(); }
    bool seek(std::string_view text) override;
    void beginLook() override { cursor_.beginLook(); }
    void endLook() override { cursor_.endLook(); }

    // A cell of the row the grid stands on (or looks at), read from the rows.
    xbase::Value cell(std::size_t field) const { return cursor_.value(field); }

private:
    static constexpr TableCursor::Origin kGrid = TableCursor::Origin::Grid;
    xbase::Value owner_;
    TableCursor& cursor_;
    std::string seekField_;
    int token_ = 0;
};

}  // namespace zx::table
