// Loading a cursor's rows over the MySQL client library: the query's
// fields as the cursor describes them and every row converted once into
// the result buffer's typed columns, streamed from the server so that no
// second copy of the result is kept while it is read.
//
// Field descriptions: text fields keep their length; a numeric field or
// one of length 1 loses its decimals from the length, then a numeric field
// longer than 1 without decimals loses the sign place (INT(11) is N 10;
// DECIMAL(12,2) is N 12,2); long text is a memo "M"; dates are "D" of
// length 8; a numeric field of length 1 is logical "L" where the caller's
// rule says so. Values: logicals are the text "1"; texts are padded or cut
// to their length; numbers and dates as the client layer converts them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <mysql.h>

#include "table/result_buffer.h"

namespace zx::db {
class MysqlConnection;
}

namespace zx::table {

struct LoadError {
    unsigned code = 0;  // the server's error number; 0 for our own refusals
    std::string text;
    explicit operator bool() const noexcept { return !text.empty() || code != 0; }
};

struct MysqlLoad {
    // Whether a numeric field of length 1 is logical (table, field name).
    std::function<bool(std::string_view table, std::string_view field)> isLogical;
    std::string table;
    // Asked once when the session was lost (2006, 2013) before or while
    // the rows came: a connection made again, or null to give up.
    std::function<db::MysqlConnection*()> reconnect;
};

// The field description of a column of a result (before the logical rule).
FieldInfo describeColumn(const MYSQL_FIELD& field);

// Runs `sql` and loads its fields and rows into `out`. On failure `out`
// holds no rows and the error says why: the server's error, or a column
// without name or length (a column the cursor cannot hold).
LoadError loadMysql(db::MysqlConnection& connection, std::string_view sql, const MysqlLoad& how, ResultBuffer& out);

// Whether a server error means the session is gone.
bool isLostSession(unsigned code) noexcept;

}  // namespace zx::table
