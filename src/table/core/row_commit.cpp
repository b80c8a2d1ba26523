/*
 * Decides what one commit of a cursor's row sends and builds its SQL. commitTarget first settles
 * whether the row is inserted or updated and under which condition; commitStatement then turns
 * that target and the buffers gathered by changedColumns into a statement. A caller has to look at
 * the target's refusal in between, since commitStatement does not check it.
 */
#include "table/core/row_commit.h"

namespace zx::table {

using xbase::Value;

namespace {

bool blankText(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

std::string rowKeyCondition(const TableCursor& c, const SqlBuilder& b, std::string_view keyFields,
                            std::string_view qualifier) {
    return keyCondition(
        b, keyFields,
        [&](std::string_view f, Value& out) {
            const int at = c.rows().fieldIndex(f);
            if (at < 0) return false;
            out = c.value(static_cast<std::size_t>(at));
            return true;
        },
        qualifier);
}

CommitTarget commitTarget(const TableCursor& c, const SqlBuilder& b, const CommitRequest& r, const WriteOptions& o) {
    CommitTarget t;
    t.insert = !r.update && !r.givenCondition;
    if (t.insert) return t;
    t.condition = r.condition;
    if (blankText(t.condition)) {
        t.condition = rowKeyCondition(c, b, r.primary);
        // An UPDATE without a condition would reach every row of the table, so a key that cannot
        // be built is a refusal.
        if (t.condition.empty()) {
            t.refusal = CommitTarget::Refusal::NoKey;
            return t;
        }
        // Added only to the condition built here; a caller's own condition is used as it came.
        if (o.mysql) t.condition += " LIMIT 1";
    }
    return t;
}

std::vector<WriteColumn> changedColumns(TableCursor& c, const std::vector<std::string>& physical) {
    const ResultBuffer& rows = c.rows();
    std::vector<WriteColumn> cols;
    cols.reserve(rows.fieldCount());
    for (std::size_t f = 0; f < rows.fieldCount(); ++f) {
        const FieldInfo& info = rows.fields()[f];
        WriteColumn col{info.name, info.type, info.length, info.decimals, false, false, Value()};
        // Names are compared with their case; a field missing from the list stays not physical.
        for (const std::string& p : physical) col.physical = col.physical || p == info.name;
        col.value = c.bufferValue(f);
        // Every field is returned, changed or not; a nil buffer marks one that is not present.
        col.present = !col.value.isNil();
        cols.push_back(std::move(col));
    }
    return cols;
}

RowStatement commitStatement(TableCursor& c, const SqlBuilder& b, const CommitTarget& t, const CommitRequest& r,
                             const WriteOptions& o, const std::vector<std::string>* batchColumns) {
    const std::vector<WriteColumn> cols = changedColumns(c, r.physical);
    if (t.insert && batchColumns != nullptr) return insertValues(b, *batchColumns, cols, o);
    if (t.insert) return insertStatement(b, r.table, cols, r.replaceInto, o);
    return updateStatement(b, r.table, cols, t.condition, o);
}

}  // namespace zx::table
