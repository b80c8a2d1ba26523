#include "table/cursor_grid_source.h"

namespace zx::table {

std::int64_t CursorGridSource::skip(std::int64_t n) {
    const std::int64_t count = cursor_.recCount();
    if (count == 0) return 0;
    const std::int64_t from = cursor_.onRow() ? cursor_.recno() : (cursor_.bof() ? 1 : count);
    std::int64_t to = from + n;
    if (to < 1) to = 1;
    if (to > count) to = count;
    cursor_.goTo(to);
    return to - from;
}

void CursorGridSource::goTo(const xbase::Value& mark) {
    if (mark.isNumber()) cursor_.goTo(mark.int64());
}

bool CursorGridSource::seek(std::string_view text) {
    if (seekField_.empty()) return false;
    return cursor_.seekBin(xbase::Value(text), seekField_) == TableCursor::Seek::Found;
}

}  // namespace zx::table
