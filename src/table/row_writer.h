// The statements that write a cursor's row back to its table: INSERT INTO,
// REPLACE INTO and UPDATE ... SET of the buffers that hold a value, the key
// condition of the current row, and the rows collected for one multi-row
// INSERT.
//
// Values become SQL through the builder given (the connection's escaping,
// every text quoted); a number that does not fit its column is refused
// with an error instead of reaching the statement as an overflow mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "table/sql_conditions.h"
#include "xbase/value.h"

namespace zx::table {

// A value that cannot be written (a number too wide for its column).
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One buffer of the row: the field's description, whether it is a column
// of the stored table, and the value to write (`present` false: left out).
struct WriteColumn {
    std::string name;
    char type = 'C';
    std::uint32_t length = 0;
    int decimals = 0;
    bool physical = true;
    bool present = false;
    xbase::Value value;
};

struct WriteOptions {
    bool mysql = true;                    // the cursor's engine is MySQL
    bool mssql = false;                   // the cursor's engine is SQL Server
    bool dateNull = false;                // empty dates are written NULL
    std::vector<std::string> functions;   // server calls without arguments a value may be, whole
};

// A buffer's value as it goes into the statement. Throws WriteError.
std::string renderValue(const SqlBuilder& b, const WriteColumn& c, const WriteOptions& o);

struct RowStatement {
    std::string text;                 // empty: nothing to write
    std::vector<std::size_t> written;  // positions of the buffers rendered
    std::vector<std::string> columns;  // insert: the column list
};

// "INSERT INTO t (a,b) VALUES ('x', 1 )" (REPLACE INTO with `replace`):
// the physical buffers that hold a value, each name once.
RowStatement insertStatement(const SqlBuilder& b, std::string_view table, const std::vector<WriteColumn>& cols,
                             bool replace, const WriteOptions& o);
// The values of one more row of a multi-row INSERT, for the columns of its
// first row: "(v1, v2 )"; a column this row leaves out is DEFAULT.
RowStatement insertValues(const SqlBuilder& b, const std::vector<std::string>& columns,
                          const std::vector<WriteColumn>& cols, const WriteOptions& o);
// "UPDATE t SET a='x', b=1 " + condition (" WHERE " put in front when it
// has none); empty text when no buffer holds a value.
RowStatement updateStatement(const SqlBuilder& b, std::string_view table, const std::vector<WriteColumn>& cols,
                             std::string_view condition, const WriteOptions& o);

// " WHERE " + every key field compared with its value, joined by " AND "
// ("A+B" or "A,B"), fields prefixed with `qualifier` + "." when given.
// `valueOf` answers a field's value; false when it has no such field, and
// then the answer is empty.
using KeyValue = std::function<bool(std::string_view field, xbase::Value& out)>;
std::string keyCondition(const SqlBuilder& b, std::string_view keyFields, const KeyValue& valueOf,
                         std::string_view qualifier = {});

// The new rows of a cursor collected for one multi-row INSERT.
class InsertBatch {
public:
    std::size_t count() const noexcept { return rows_; }
    bool empty() const noexcept { return rows_ == 0; }
    const std::vector<std::string>& columns() const noexcept { return columns_; }
    // The first row: its statement's head and values.
    void start(const RowStatement& first);
    void add(const RowStatement& values);
    const std::string& text() const noexcept { return text_; }
    void clear() noexcept;

private:
    std::vector<std::string> columns_;
    std::string text_;
    std::size_t rows_ = 0;
};

}  // namespace zx::table
