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

// The engine behind a Ttable or MySqlTable object: the cursor (which owns
// the current row and the edits pending on it) and the members scripts
// hung on the object.
class CursorHandle : public xbase::Handle {
public:
    std::string_view typeName() const noexcept override { return "TABLECURSOR"; }

    TableCursor cursor;
    std::unordered_map<std::string, xbase::Value> extra;  // upper-case names

    // The field member's value: as assigned, else the current row's.
    xbase::Value member(std::size_t field) { return cursor.member(field); }
    void assign(std::size_t field, const xbase::Value& v) { cursor.assign(field, v); }
    // A buffer's value: NIL when left out.
    xbase::Value bufferValue(std::size_t field) { return cursor.bufferValue(field); }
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
    // Above 0 while an opening may show its first rows before the rest
    // have come (a list window); the openings made so far.
    int streamed = 0;
    std::uint64_t openings = 0;
    // Above 0 while a caller that reports a refused write itself (and may
    // try it again) runs: the cursor's own alert is not shown.
    int quietWriteAlerts = 0;

    std::int64_t limitOf(std::string_view table) const;
    void setLimit(std::string_view table, std::int64_t n);
    void forget(const xbase::Value& cursor);
};

TableState& tableState(xbase::Vm& vm);

// While it lives, a native opening of a plain SELECT reads its rows on a
// connection of its own and answers with the first ones: the rest come in
// as they are asked for (see ResultBuffer, RowStream).
class StreamedOpening {
public:
    explicit StreamedOpening(xbase::Vm& vm) : state_(tableState(vm)) { ++state_.streamed; }
    ~StreamedOpening() { --state_.streamed; }
    StreamedOpening(const StreamedOpening&) = delete;
    StreamedOpening& operator=(const StreamedOpening&) = delete;

private:
    TableState& state_;
};

// For its life, a cursor whose write the server refuses shows no alert of
// its own (its error text, trace file and report script stay): the caller
// tells the user once, after its last attempt.
class QuietWriteAlerts {
public:
    explicit QuietWriteAlerts(xbase::Vm& vm) : state_(tableState(vm)) { ++state_.quietWriteAlerts; }
    ~QuietWriteAlerts() { --state_.quietWriteAlerts; }
    QuietWriteAlerts(const QuietWriteAlerts&) = delete;
    QuietWriteAlerts& operator=(const QuietWriteAlerts&) = delete;

private:
    TableState& state_;
};

}  // namespace zx::table
