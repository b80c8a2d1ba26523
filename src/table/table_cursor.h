// The table cursor's engine: the rows of one query held in memory, the row
// pointer over them and its one move, the edits pending on the current
// row, the in-memory seek. It knows nothing of the script classes; the
// script-facing Ttable and the data grid's source both go through it.
//
// Rows are numbered from 1. The pointer is 0 on an empty result; above the
// row count it stands at the end of file, below 1 at the beginning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/result_buffer.h"
#include "xbase/value.h"

namespace zx::table {

// The fields of a key list: commas and plus signs separate, blanks around
// are cut and anything after a blank inside an item (DESC) is dropped.
std::vector<std::string> splitKeyFields(std::string_view list);

// The engine of one cursor. It owns the rows, the current row, the edits
// pending on that row and the one move every caller goes through (the
// script members, the data grid, the list's find and its actions):
//
// - a move settles the pending edits: the field members and the write
//   buffers follow the new row (what Replace put in the row stays in the
//   row); the listeners are told once, with where the move came from;
// - a look (painting, counting the page) walks other rows without moving:
//   while it lasts, reads answer the row looked at, the pending edits stay
//   with the current row and nobody is told; it ends back on that row.
class TableCursor {
public:
    // Who moved the cursor: the listeners skip their own moves.
    enum class Origin { Script, Grid };
    struct Move {
        std::int64_t from = 0;
        std::int64_t to = 0;
        Origin origin = Origin::Script;
    };
    using Listener = std::function<void(const Move&)>;

    TableCursor() = default;
    explicit TableCursor(ResultBuffer rows) : rows_(std::move(rows)) { arrive(rows_.hasRow(0) ? 1 : 0, true); }
    TableCursor(const TableCursor&) = delete;
    TableCursor& operator=(const TableCursor&) = delete;

    ResultBuffer& rows() noexcept { return rows_; }
    const ResultBuffer& rows() const noexcept { return rows_; }
    // Takes new rows (a reload) and goes to the top.
    void reset(ResultBuffer rows);

    // The number of rows (rows still coming are waited for).
    std::int64_t recCount() const { return static_cast<std::int64_t>(rows_.rowCount()); }
    // The rows there now: all of them unless rows are still coming.
    std::int64_t countSoFar() const {
        rows_.takeArrived();
        return static_cast<std::int64_t>(rows_.loadedRows());
    }
    // Whether there are no rows (known from the first row alone).
    bool empty() const { return !hasRow(1); }
    // Whether row n (from 1) exists; waits only for that row.
    bool hasRow(std::int64_t n) const { return n >= 1 && rows_.hasRow(static_cast<std::size_t>(n - 1)); }
    // The current row (during a look: the row looked at).
    std::int64_t recno() const noexcept { return recno_; }
    bool eof() const { return !hasRow(recno_ < 1 ? 1 : recno_); }
    bool bof() const noexcept { return recno_ < 1; }
    // Whether the pointer stands on a row.
    bool onRow() const { return hasRow(recno_); }

    // ---- the move -------------------------------------------------------------------
    // Every change of the current row comes here. A move to another row,
    // or any move a script asks for, settles the pending edits and tells
    // the listeners once.
    void moveTo(std::int64_t n, Origin origin = Origin::Script);
    void goTop(Origin origin = Origin::Script) { moveTo(hasRow(1) ? 1 : 0, origin); }
    void goBottom(Origin origin = Origin::Script) { moveTo(recCount(), origin); }
    // Any number: above the count is the end of file, below 1 the beginning.
    void goTo(std::int64_t n, Origin origin = Origin::Script) { moveTo(n, origin); }
    // The pointer is first brought into 1..count, then moved by n; past the
    // last row it stands at count + 1, before the first at 0.
    void skip(std::int64_t n, Origin origin = Origin::Script);

    // Listeners of the moves; the token takes one off again.
    int listen(Listener l);
    void unlisten(int token);

    // ---- looking at other rows -------------------------------------------------------
    void beginLook() noexcept;
    void endLook() noexcept;
    bool looking() const noexcept { return looks_ > 0; }
    // While looking: the row looked at, moved freely (no settling).
    void lookAt(std::int64_t n) noexcept { if (looks_ > 0) recno_ = n; }

    // ---- what scripts see of the row ------------------------------------------------
    // nArrayAt: follows every move; a script may set it (for _FieldGet).
    std::int64_t arrayAt() const noexcept { return looks_ > 0 ? recno_ : arrayAt_; }
    void setArrayAt(std::int64_t n) noexcept { arrayAt_ = n; }
    // lEof, lBof: what the last move left, or what GotoMax/GotoSkip said.
    bool edgeEof() const noexcept { return edgeEof_; }
    bool edgeBof() const noexcept { return edgeBof_; }
    void setEdges(bool eof, bool bof) noexcept { edgeEof_ = eof; edgeBof_ = bof; }

    // The current row's value of a field (from 0): the empty value of the
    // field's type off the rows.
    xbase::Value value(std::size_t field) const;
    xbase::Value value(std::string_view name) const;
    // Changes the current row's value (nothing off the rows).
    void setValue(std::size_t field, const xbase::Value& v);

    // ---- pending edits ----------------------------------------------------------------
    // A field member: as a script assigned it since the last move, else the
    // row's value. While looking at another row: that row's value.
    xbase::Value member(std::size_t field);
    void assign(std::size_t field, const xbase::Value& v);
    // Whether a script assigned the field member since the last move.
    bool isAssigned(std::size_t field) const noexcept { return field < assigned_.size() && assigned_[field].has_value(); }
    // Whether buffers were set apart from the row (a write since the move).
    bool buffersApart() const noexcept { return !buffer_.empty(); }
    // Sets the buffers apart: each holds what the member holds.
    void setBuffersApart();
    // What the next Commit writes of a field: NIL when left out.
    xbase::Value bufferValue(std::size_t field);
    void setBuffer(std::size_t field, const xbase::Value& v);
    // The buffers a write sent are left out of the next one.
    void written(const std::vector<std::size_t>& fields);
    // The field list grew (a field added in memory).
    void fieldsGrew();
    // Drops every pending edit (the members follow the row again).
    void settle();

    // ---- the arrays scripts hold ---------------------------------------------------
    // aRecord and aBuffers: arrays shared with the script and kept in step
    // with the row; what a script writes into them is taken as an edit of
    // the row (aRecord: the member; aBuffers[n][1]: the buffer).
    xbase::Value recordArray();
    xbase::Value buffersArray();

    // The in-memory seek (SeekBin) over one field, rows taken to be in
    // ascending order. Answers what happened; the pointer moves as the
    // outcome says.
    enum class Seek { Found, NotFound, NoSuchField, TypeMismatch };
    Seek seekBin(const xbase::Value& sought, std::string_view field, Origin origin = Origin::Script);
    // The first row from the top for which `match(row from 1)` holds
    // becomes current; none leaves the pointer where it was.
    template <class F>
    bool seekFirst(F&& match, Origin origin = Origin::Script) {
        const std::int64_t r = firstRow(match);
        if (r > 0) moveTo(r, origin);
        return r > 0;
    }
    template <class F>
    std::int64_t firstRow(F&& match) const {
        for (std::int64_t r = 1; r <= recCount(); ++r)
            if (match(r)) return r;
        return 0;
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
    bool dbSeek(const xbase::Value& sought, std::string_view keyFields, Origin origin = Origin::Script);

    // Sorts the rows by the listed fields ("A,B" or "A+B") compared as a
    // tuple of typed values (numbers as numbers, dates as dates), ascending
    // or descending; equal keys keep their order. The pointer stays on the
    // same row number. False when no listed field exists.
    bool sortRows(std::string_view keyFields, bool descending);

    // The key fields' positions (from 0), unknown names left out.
    std::vector<std::size_t> keyPositions(std::string_view keyFields) const;

private:
    void arrive(std::int64_t to, bool settleAlways, Origin origin = Origin::Script);
    // The rows found by a seek (0: none), without moving.
    std::int64_t seekRow(const xbase::Value& sought, std::string_view keyFields);
    std::int64_t seekTextRow(std::string_view sought, std::size_t field) const;
    // Whether a text column's cells stand in ascending byte order with no
    // value that begins with blanks, so that the rows beginning with a
    // text are found by halving. Learnt once per state of the rows.
    bool textColumnInOrder(std::size_t field);
    // The first row (from 1) whose text in the column begins with `value`,
    // found by halving a column in order; 0 when none.
    std::int64_t firstBeginningWith(std::size_t field, std::string_view value) const;
    // What a script wrote into aRecord or aBuffers becomes an edit; what
    // the engine holds goes back into them.
    void pullMirrors();
    void pushMirrors();
    bool onHome() const noexcept { return looks_ == 0 || recno_ == home_; }

    ResultBuffer rows_;
    std::int64_t recno_ = 0;
    std::int64_t arrayAt_ = 0;
    bool edgeEof_ = true;
    bool edgeBof_ = false;
    int looks_ = 0;
    std::int64_t home_ = 0;
    // A field member assigned since the pointer last moved.
    std::vector<std::optional<xbase::Value>> assigned_;
    // The write buffers since the last move (empty: the current row's
    // values): per field what the next Commit writes, none when left out.
    std::vector<std::optional<xbase::Value>> buffer_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextToken_ = 0;
    // The shared arrays and what the engine last put in them.
    xbase::Value record_;
    xbase::Value buffers_;
    std::vector<xbase::Value> pushedRecord_;
    std::vector<xbase::Value> pushedBuffers_;
    bool pulling_ = false;
    struct ColumnOrder {
        std::size_t field = 0;
        std::uint64_t generation = 0;
        bool inOrder = false;
    };
    ColumnOrder order_{static_cast<std::size_t>(-1), 0, false};
};

// Whether two values are the same value (same type and contents; arrays,
// objects and blocks the same body).
bool sameValue(const xbase::Value& a, const xbase::Value& b) noexcept;

}  // namespace zx::table
