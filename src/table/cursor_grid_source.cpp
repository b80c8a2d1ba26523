/*
 * Lets a grid move over a table cursor by row number. Real moves carry the grid's origin, so the
 * listener tells the script only about moves made by others. While the cursor is looking, skip and
 * goTo use lookAt instead of a move.
 */
#include "table/cursor_grid_source.h"

namespace zx::table {

CursorGridSource::CursorGridSource(TableCursor& cursor, std::string seekField, std::function<void()> scriptMoved,
                                   xbase::Value owner)
    : owner_(std::move(owner)), cursor_(cursor), seekField_(std::move(seekField)) {
    if (scriptMoved)
        token_ = cursor_.listen([told = std::move(scriptMoved)](const TableCursor::Move& m) {
            if (m.origin != TableCursor::Origin::Grid) told();
        });
}

CursorGridSource::~CursorGridSource() {
    // owner_ is released only after this body, so a cursor it keeps alive can still be reached
    // here.
    if (token_ != 0) cursor_.unlisten(token_);
}

std::int64_t CursorGridSource::skip(std::int64_t n) {
    if (!cursor_.hasRow(1)) return 0;
    // Rows still coming are waited for only as far as the move goes.
    const std::int64_t from = cursor_.onRow() ? cursor_.recno() : (cursor_.bof() ? 1 : cursor_.recCount());
    // From row 5 of 8, n = 10 stops at 8 and answers 3; n = -10 stops at 1 and answers -4.
    std::int64_t to = from + n;
    if (to < 1) to = 1;
    if (!cursor_.hasRow(to)) to = cursor_.recCount();
    if (cursor_.looking()) cursor_.lookAt(to);
    else cursor_.goTo(to, kGrid);
    return to - from;
}

void CursorGridSource::goTo(const xbase::Value& mark) {
    if (!mark.isNumber()) return;
    if (cursor_.looking()) cursor_.lookAt(mark.int64());
    else cursor_.goTo(mark.int64(), kGrid);
}

bool CursorGridSource::seek(std::string_view text) {
    if (seekField_.empty()) return false;
    return cursor_.seekBin(xbase::Value(text), seekField_, kGrid) == TableCursor::Seek::Found;
}

}  // namespace zx::table
