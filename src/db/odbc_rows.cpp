#include "db/odbc_rows.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "db/odbc_library.h"

namespace zx::db {

using xbase::Value;

namespace {

// Rows fetched at once, and the most buffer memory a block may take.
constexpr std::size_t kBlockRows = 256;
constexpr std::size_t kBlockBytes = std::size_t{8} << 20;
// Character columns up to this size are bound; longer ones are read a row
// at a time.
constexpr std::int64_t kMaxBoundChars = 2048;
// Bytes bound for a number, logical, date or time read as text.
constexpr std::size_t kShortTextBytes = 72;
// Bytes bound for a long column when the driver lets a cell that did not fit
// be read again with SQLGetData.
constexpr std::size_t kLongCellBytes = 1024;

bool isShortText(const OdbcColumn& c) noexcept {
    return c.kind == CellKind::Number || c.kind == CellKind::Logical || c.kind == CellKind::Date;
}

bool isLong(const OdbcColumn& c) noexcept {
    return c.fetch == CellFetch::Text && !isShortText(c) &&
           (c.kind == CellKind::Text || c.size <= 0 || c.size > kMaxBoundChars);
}

// The C type a column is read as.
SQLSMALLINT targetType(const OdbcColumn& c) noexcept {
    switch (c.fetch) {
        case CellFetch::Timestamp: return SQL_C_TYPE_TIMESTAMP;
        case CellFetch::Integer: return SQL_C_SBIGINT;
        case CellFetch::Double: return SQL_C_DOUBLE;
        case CellFetch::Text: break;
    }
    return SQL_C_CHAR;
}

// Bytes a bound cell takes (a text with its NUL); 0 when the column is not
// to be bound. Four bytes a character leave room for any encoding the driver
// may hand back.
std::size_t boundBytes(const OdbcColumn& c, bool bindLong) noexcept {
    if (c.fetch == CellFetch::Timestamp) return sizeof(SQL_TIMESTAMP_STRUCT);
    if (c.fetch == CellFetch::Integer) return sizeof(SQLBIGINT);
    if (c.fetch == CellFetch::Double) return sizeof(SQLDOUBLE);
    if (isShortText(c)) return kShortTextBytes;
    if (isLong(c)) return bindLong ? kLongCellBytes : 0;
    return static_cast<std::size_t>(c.size) * 4 + 1;
}

}  // namespace

std::optional<std::vector<OdbcColumn>> describeResult(SQLHSTMT st, const OdbcColumnOptions& options,
                                                      const char** failedCall) {
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(odbc().SQLNumResultCols(st, &count))) {
        if (failedCall) *failedCall = "SQLNumResultCols";
        return std::nullopt;
    }
    std::vector<OdbcColumn> columns;
    columns.reserve(static_cast<std::size_t>(std::max<SQLSMALLINT>(count, 0)));
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(count, 0)); ++i) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT decimals = 0;
        SQLSMALLINT nullable = 0;
        if (!SQL_SUCCEEDED(odbc().SQLDescribeCol(st, i, name, sizeof name, &nameLength, &type, &size, &decimals, &nullable))) {
            if (failedCall) *failedCall = "SQLDescribeCol";
            return std::nullopt;
        }
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)), sizeof name - 1);
        columns.push_back(describeOdbcColumn(std::string_view(reinterpret_cast<const char*>(name), n), type, size,
                                             decimals, nullable == SQL_NULLABLE, options));
    }
    return columns;
}

SQLRETURN readCell(SQLHSTMT st, const OdbcColumn& c, SQLUSMALLINT column, Value& out) {
    SQLLEN indicator = 0;
    if (c.fetch == CellFetch::Timestamp) {
        SQL_TIMESTAMP_STRUCT ts{};
        const SQLRETURN rc = odbc().SQLGetData(st, column, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator);
        if (!SQL_SUCCEEDED(rc)) return rc;
        out = indicator == SQL_NULL_DATA ? Value() : odbcTimestampCell(c, ts);
        return rc;
    }
    if (c.fetch == CellFetch::Integer) {
        SQLBIGINT v = 0;
        const SQLRETURN rc = odbc().SQLGetData(st, column, SQL_C_SBIGINT, &v, sizeof v, &indicator);
        if (!SQL_SUCCEEDED(rc)) return rc;
        out = indicator == SQL_NULL_DATA ? Value() : odbcIntegerCell(c, v);
        return rc;
    }
    if (c.fetch == CellFetch::Double) {
        SQLDOUBLE v = 0;
        const SQLRETURN rc = odbc().SQLGetData(st, column, SQL_C_DOUBLE, &v, sizeof v, &indicator);
        if (!SQL_SUCCEEDED(rc)) return rc;
        out = indicator == SQL_NULL_DATA ? Value() : odbcDoubleCell(c, v);
        return rc;
    }
    char buffer[4096];
    std::string text;
    SQLRETURN last = SQL_SUCCESS;
    for (bool first = true;; first = false) {
        const SQLRETURN rc = odbc().SQLGetData(st, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA) break;  // every piece has been read
        if (!SQL_SUCCEEDED(rc)) return rc;
        last = rc;
        if (indicator == SQL_NULL_DATA) {
            if (first) {
                out = Value();
                return rc;
            }
            break;
        }
        const bool whole = indicator != SQL_NO_TOTAL && indicator < static_cast<SQLLEN>(sizeof buffer);
        text.append(buffer, whole ? static_cast<std::size_t>(indicator) : sizeof buffer - 1);
        if (whole) break;
    }
    out = odbcTextCell(c, text.data(), text.size());
    return last == SQL_SUCCESS_WITH_INFO ? SQL_SUCCESS : last;
}

SQLRETURN readRow(SQLHSTMT st, const std::vector<OdbcColumn>& columns, std::vector<Value>& out) {
    const SQLRETURN rc = odbc().SQLFetch(st);
    if (!SQL_SUCCEEDED(rc)) return rc;
    out.resize(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const SQLRETURN got = readCell(st, columns[i], static_cast<SQLUSMALLINT>(i + 1), out[i]);
        if (!SQL_SUCCEEDED(got)) return got;
    }
    return rc;
}

namespace {

SQLRETURN readRowByRow(SQLHSTMT st, const std::vector<OdbcColumn>& columns, const RowSink& row) {
    std::vector<Value> values;
    for (;;) {
        const SQLRETURN rc = readRow(st, columns, values);
        if (rc == SQL_NO_DATA) return SQL_SUCCESS;
        if (!SQL_SUCCEEDED(rc)) return rc;
        row(values);
    }
}

// The buffers of a block fetch, bound column by column.
class BlockBuffers {
public:
    BlockBuffers(const std::vector<OdbcColumn>& columns, std::size_t rows, bool bindLong) : rows_(rows) {
        for (const OdbcColumn& c : columns) {
            Column b;
            b.width = boundBytes(c, bindLong);
            if (b.width > 0) {
                b.data = std::make_unique<char[]>(b.width * rows);
                b.indicators = std::make_unique<SQLLEN[]>(rows);
            }
            columns_.push_back(std::move(b));
        }
        status_ = std::make_unique<SQLUSMALLINT[]>(rows);
    }

    bool bind(SQLHSTMT st, const std::vector<OdbcColumn>& columns) {
        if (!SQL_SUCCEEDED(
                odbc().SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)))
            return false;
        if (!SQL_SUCCEEDED(odbc().SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows_), 0)))
            return false;
        odbc().SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0);
        odbc().SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, status_.get(), 0);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns_[i].width == 0) continue;  // read with SQLGetData
            const SQLSMALLINT target = targetType(columns[i]);
            if (!SQL_SUCCEEDED(odbc().SQLBindCol(st, static_cast<SQLUSMALLINT>(i + 1), target, columns_[i].data.get(),
                                          static_cast<SQLLEN>(columns_[i].width), columns_[i].indicators.get())))
                return false;
        }
        return true;
    }

    static void release(SQLHSTMT st) noexcept {
        odbc().SQLFreeStmt(st, SQL_UNBIND);
        odbc().SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        odbc().SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        odbc().SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    }

    SQLULEN fetched() const noexcept { return fetched_; }
    bool isBound(std::size_t column) const noexcept { return columns_[column].width > 0; }
    // A bound cell longer than its buffer (its text is then read whole with
    // SQLGetData).
    bool overflowed(std::size_t column, std::size_t r) const noexcept {
        const SQLLEN indicator = columns_[column].indicators[r];
        return indicator == SQL_NO_TOTAL ||
               (indicator >= 0 && static_cast<std::size_t>(indicator) >= columns_[column].width);
    }
    bool rowPresent(std::size_t r) const noexcept { return status_[r] != SQL_ROW_NOROW; }
    bool rowFailed(std::size_t r) const noexcept { return status_[r] == SQL_ROW_ERROR; }

    Value cell(const OdbcColumn& c, std::size_t column, std::size_t r) const {
        const Column& b = columns_[column];
        const SQLLEN indicator = b.indicators[r];
        if (indicator == SQL_NULL_DATA) return Value();
        const char* data = b.data.get() + r * b.width;
        switch (c.fetch) {
            case CellFetch::Timestamp: {
                SQL_TIMESTAMP_STRUCT ts;
                std::memcpy(&ts, data, sizeof ts);
                return odbcTimestampCell(c, ts);
            }
            case CellFetch::Integer: {
                SQLBIGINT v;
                std::memcpy(&v, data, sizeof v);
                return odbcIntegerCell(c, v);
            }
            case CellFetch::Double: {
                SQLDOUBLE v;
                std::memcpy(&v, data, sizeof v);
                return odbcDoubleCell(c, v);
            }
            case CellFetch::Text: break;
        }
        // A text longer than its buffer: a long column's cell is read again
        // by the caller; any other column's cannot be longer than its
        // buffer, so what fits is all there is.
        std::size_t n = b.width - 1;
        if (indicator >= 0 && static_cast<std::size_t>(indicator) < b.width) n = static_cast<std::size_t>(indicator);
        return odbcTextCell(c, data, n);
    }

private:
    struct Column {
        std::size_t width = 0;
        std::unique_ptr<char[]> data;
        std::unique_ptr<SQLLEN[]> indicators;
    };
    std::size_t rows_;
    std::vector<Column> columns_;
    std::unique_ptr<SQLUSMALLINT[]> status_;
    SQLULEN fetched_ = 0;
};

}  // namespace

SQLRETURN readAllRows(SQLHSTMT st, const std::vector<OdbcColumn>& columns, const RowSink& row,
                      SQLUINTEGER getDataExtensions) {
    if (columns.empty()) return readRowByRow(st, columns, row);
    bool someLong = false;
    bool boundAfterLong = false;
    for (const OdbcColumn& c : columns) {
        if (isLong(c))
            someLong = true;
        else if (someLong)
            boundAfterLong = true;
    }
    const bool bindLong = someLong && (getDataExtensions & SQL_GD_BOUND) != 0;
    // Unbound long columns are read after the fetch: the driver must allow
    // SQLGetData on a column that stands before a bound one.
    if (someLong && !bindLong && boundAfterLong && (getDataExtensions & SQL_GD_ANY_COLUMN) == 0)
        return readRowByRow(st, columns, row);
    std::size_t rowBytes = 0;
    for (const OdbcColumn& c : columns) rowBytes += boundBytes(c, bindLong) + sizeof(SQLLEN);
    const std::size_t rows = someLong ? 1 : std::clamp<std::size_t>(kBlockBytes / rowBytes, 1, kBlockRows);
    BlockBuffers buffers(columns, rows, bindLong);
    if (!buffers.bind(st, columns)) {
        BlockBuffers::release(st);
        return readRowByRow(st, columns, row);
    }
    SQLRETURN result = SQL_SUCCESS;
    std::vector<Value> values(columns.size());
    for (;;) {
        const SQLRETURN rc = odbc().SQLFetch(st);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) {
            result = rc;
            break;
        }
        const std::size_t got = static_cast<std::size_t>(buffers.fetched());
        for (std::size_t r = 0; r < got && r < rows; ++r) {
            if (!buffers.rowPresent(r)) continue;
            if (buffers.rowFailed(r)) {
                // A row the driver could not read ends the reading as a
                // failure: nothing is left out silently.
                BlockBuffers::release(st);
                return SQL_ERROR;
            }
            values.resize(columns.size());
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (buffers.isBound(i) && !(someLong && isLong(columns[i]) && buffers.overflowed(i, r))) {
                    values[i] = buffers.cell(columns[i], i, r);
                    continue;
                }
                const SQLRETURN cellRc = readCell(st, columns[i], static_cast<SQLUSMALLINT>(i + 1), values[i]);
                if (!SQL_SUCCEEDED(cellRc)) {
                    BlockBuffers::release(st);
                    return cellRc;
                }
            }
            row(values);
        }
    }
    BlockBuffers::release(st);
    return result;
}

}  // namespace zx::db
