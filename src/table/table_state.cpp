/*
 * Keeps the per-VM limits and open-cursor list by linear search; limits are stored and looked up
 * under fieldKey of the table name.
 */
#include "table/table_state.h"

#include <algorithm>

#include "xbase/vm.h"

namespace zx::table {

using xbase::Value;

std::int64_t TableState::limitOf(std::string_view table) const {
    const std::string key = fieldKey(table);
    for (const auto& [name, n] : limits)
        if (name == key) return n;
    // A stored limit of 0 reads the same as none.
    return 0;
}

void TableState::setLimit(std::string_view table, std::int64_t n) {
    const std::string key = fieldKey(table);
    for (auto& [name, value] : limits)
        if (name == key) {
            value = n;
            return;
        }
    limits.emplace_back(key, n);
}

// Compares object identity, not contents; an unlisted cursor changes nothing.
void TableState::forget(const Value& cursor) {
    std::erase_if(open, [&](const OpenCursor& c) { return c.cursor.identity() == cursor.identity(); });
}

TableState& tableState(xbase::Vm& vm) { return vm.extension<TableState>(); }

}  // namespace zx::table
