#include "table/table_state.h"

#include <algorithm>

#include "xbase/vm.h"

namespace zx::table {

using xbase::Value;

Value CursorHandle::member(std::size_t field) const {
    if (field < assigned.size() && assigned[field]) return *assigned[field];
    return cursor.value(field);
}

void CursorHandle::assign(std::size_t field, const Value& v) {
    if (assigned.size() < cursor.rows().fieldCount()) assigned.resize(cursor.rows().fieldCount());
    if (field < assigned.size()) assigned[field] = v;
    // Once buffers were set apart (a write), an assigned member is written.
    if (field < buffer.size()) buffer[field] = v;
}

Value CursorHandle::bufferValue(std::size_t field) const {
    if (buffer.empty()) return member(field);
    return field < buffer.size() && buffer[field] ? *buffer[field] : Value();
}

std::int64_t TableState::limitOf(std::string_view table) const {
    const std::string key = fieldKey(table);
    for (const auto& [name, n] : limits)
        if (name == key) return n;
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

void TableState::forget(const Value& cursor) {
    std::erase_if(open, [&](const OpenCursor& c) { return c.cursor.identity() == cursor.identity(); });
}

TableState& tableState(xbase::Vm& vm) { return vm.extension<TableState>(); }

}  // namespace zx::table
