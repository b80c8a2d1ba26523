// What the table cursors of one running program share (the VM's extension
// slot): the open-cursor registry and its serial counter, the record
// limits, the native databases opened by data-source name, the logical
// fields of the dictionary and the cached structures of ODBCSTRUCT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "table/table_cursor.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::table {

// The engine behind a Ttable or MySqlTable object: the cursor, the values
// scripts assigned to field members since the last move, and the members
// scripts hung on the object.
class CursorHandle : public xbase::Handle {
public:
    std::string_view typeName() const noexcept override { return "TABLECURSOR"; }

    TableCursor cursor;
    // A field member assigned since the pointer last moved.
    std::vector<std::optional<xbase::Value>> assigned;
    std::unordered_map<std::string, xbase::Value> extra;  // upper-case names
    // The write buffers since the last move (empty: the current row's
    // values): per field what the next Commit writes, none when left out.
    std::vector<std::optional<xbase::Value>> buffer;

    // The field member's value: as assigned, else the current row's.
    xbase::Value member(std::size_t field) const;
    void assign(std::size_t field, const xbase::Value& v);
    // After every move: members follow the new row.
    void moved() {
        assigned.assign(cursor.rows().fieldCount(), std::nullopt);
        buffer.clear();
    }
    // A buffer's value: NIL when left out.
    xbase::Value bufferValue(std::size_t field) const;
};

struct TableState {
    struct OpenCursor {
        xbase::Value cursor;
        std::int64_t serial = 0;
    };
    std::vector<OpenCursor> open;
    std::int64_t serial = 0;
    std::vector<std::pair<std::string, std::int64_t>> limits;  // {TABLE, n}
    std::vector<std::pair<std::string, xbase::Value>> databases;  // {DSN, TMSDataBase}
    std::optional<std::vector<std::pair<std::string, std::string>>> logicalFields;  // {TABLE, FIELD}
    std::unordered_map<std::string, xbase::Value> structures;  // ODBCSTRUCT, by table

    std::int64_t limitOf(std::string_view table) const;
    void setLimit(std::string_view table, std::int64_t n);
    void forget(const xbase::Value& cursor);
};

TableState& tableState(xbase::Vm& vm);

}  // namespace zx::table
