// What a Commit of a cursor's row writes, decided by the cursor's engine:
// insert or update, the row's key condition, which buffers changed since
// the last write, and the statement. The script class around the cursor
// only runs the hooks and sends what is decided here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "table/row_writer.h"
#include "table/table_cursor.h"

namespace zx::table {

// What a Commit of the row asks for.
struct CommitRequest {
    std::string table;
    // The caller's condition (an update); else, in update mode, the
    // cursor's own condition (cWhere); "" for none.
    std::string condition;
    bool givenCondition = false;  // the caller gave it
    bool update = false;          // the buffer holds an existing row (lUpdate)
    std::string primary;          // the key fields, for the row's own condition
    std::vector<std::string> physical;  // the stored table's fields; only these are written
    bool replaceInto = false;
};

// The mode and the condition of a Commit, settled before the table's hooks run.
struct CommitTarget {
    enum class Refusal { None, NoKey };
    Refusal refusal = Refusal::None;
    bool insert = false;
    std::string condition;
};

CommitTarget commitTarget(const TableCursor& c, const SqlBuilder& b, const CommitRequest& r, const WriteOptions& o);

// The buffers of the row as the statement builders take them.
std::vector<WriteColumn> changedColumns(TableCursor& c, const std::vector<std::string>& physical);

// The statement of the row: INSERT (or REPLACE) INTO, one more row of a
// multi-row INSERT (`batchColumns` not null), or UPDATE; empty when no
// buffer changed since the last write. Throws WriteError.
RowStatement commitStatement(TableCursor& c, const SqlBuilder& b, const CommitTarget& t, const CommitRequest& r,
                             const WriteOptions& o, const std::vector<std::string>* batchColumns);

// The current row's key condition (" WHERE K='v' AND ..."), fields
// qualified with `qualifier` when given; "" when a key field is missing.
std::string rowKeyCondition(const TableCursor& c, const SqlBuilder& b, std::string_view keyFields,
                            std::string_view qualifier = {});

}  // namespace zx::table
