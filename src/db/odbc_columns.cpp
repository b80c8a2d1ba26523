#include "db/odbc_columns.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "db/class_support.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/date.h"
#include "xbase/number.h"

namespace zx::db {

using xbase::Value;

namespace {

char letterOf(int type, bool datesAsText) noexcept {
    switch (type) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_TIME:
        case SQL_WCHAR:
        case SQL_WVARCHAR: return 'C';
        case SQL_BIT:
        case SQL_TINYINT: return 'L';
        case SQL_NUMERIC:
        case SQL_DECIMAL:
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
        case SQL_BIGINT: return 'N';
        case SQL_DATE:
        case SQL_TIMESTAMP: return datesAsText ? 'C' : 'D';
        case SQL_LONGVARCHAR:
        case SQL_LONGVARBINARY:
        case SQL_WLONGVARCHAR: return 'M';
        default: return 'U';
    }
}

CellKind kindOf(int type) noexcept {
    switch (type) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR: return CellKind::Padded;
        case SQL_LONGVARCHAR:
        case SQL_LONGVARBINARY:
        case SQL_WLONGVARCHAR: return CellKind::Text;
        case SQL_BIT:
        case SQL_TINYINT: return CellKind::Logical;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
        case SQL_BIGINT: return CellKind::Number;
        case SQL_DATE: return CellKind::Date;
        case SQL_TIMESTAMP: return CellKind::Timestamp;
        default: return CellKind::Plain;
    }
}

Value logicalOf(const OdbcColumn& c, std::string_view text) {
    if (c.mysql) {
        const std::string_view t = trimBlanks(text);
        if (t == "1") return Value(true);
        const xbase::ParsedNumber n = xbase::parseNumber(t);
        return Value(n.consumed > 0 && n.value == 1.0);
    }
    return Value(text.empty() || text.front() != '0');
}

}  // namespace

int programSqlType(int driverType) noexcept {
    switch (driverType) {
        case SQL_TYPE_DATE: return SQL_DATE;
        case SQL_TYPE_TIME: return SQL_TIME;
        case SQL_TYPE_TIMESTAMP: return SQL_TIMESTAMP;
        default: return driverType;
    }
}

OdbcColumn describeOdbcColumn(std::string_view name, int driverType, std::uint64_t size, int decimals, bool nullable,
                              const OdbcColumnOptions& options) {
    OdbcColumn c;
    c.name = std::string(trimBlanks(name));
    c.sqlType = programSqlType(driverType);
    c.letter = letterOf(c.sqlType, options.datesAsText);
    c.kind = kindOf(c.sqlType);
    c.mysql = options.mysql;
    c.datesAsText = options.datesAsText;
    c.nullable = nullable;
    c.cType = c.sqlType == SQL_TIMESTAMP ? SQL_TIMESTAMP : SQL_C_CHAR;
    switch (c.sqlType) {
        case SQL_TIMESTAMP: c.fetch = CellFetch::Timestamp; break;
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT:
        case SQL_BIT: c.fetch = CellFetch::Integer; break;
        case SQL_FLOAT:
        case SQL_DOUBLE: c.fetch = CellFetch::Double; break;
        default: c.fetch = CellFetch::Text; break;
    }

    std::int64_t n = size > static_cast<std::uint64_t>(kMaxOdbcColumnSize) * 3 ? kMaxOdbcColumnSize * 3
                                                                               : static_cast<std::int64_t>(size);
    int dec = std::max(decimals, 0);
    if ((c.sqlType == SQL_FLOAT || c.sqlType == SQL_REAL || c.sqlType == SQL_DOUBLE) && dec == 0)
        dec = xbase::currentDecimals();
    if (c.sqlType == SQL_BINARY && n == 8) n = 16;
    if (c.sqlType <= SQL_WCHAR && c.sqlType >= SQL_WLONGVARCHAR) n *= 3;  // national characters
    n = std::min(n, kMaxOdbcColumnSize);
    if (c.letter == 'N') n = std::min(n, kMaxOdbcNumericSize);
    c.size = n;
    c.decimals = dec;
    c.number = conversionFor('N', n, dec);
    c.padded = conversionFor('C', n, 0);
    return c;
}

Value odbcTextCell(const OdbcColumn& c, const char* data, std::size_t size) {
    if (data == nullptr) return Value();
    const std::string_view text(data, size);
    switch (c.kind) {
        case CellKind::Padded: return typedValue(c.padded, data, size);
        case CellKind::Logical: return logicalOf(c, text);
        case CellKind::Number: return typedValue(c.number, data, size);
        case CellKind::Date:
            if (c.datesAsText) return Value(text);
            return Value::date(julianFromSqlDate(text));
        case CellKind::Timestamp: {
            // Read as text (a driver that cannot give the structure).
            if (c.datesAsText) return Value(text);
            return Value::date(julianFromSqlDate(text));
        }
        case CellKind::Text:
        case CellKind::Plain: return Value(text);
    }
    return Value(text);
}

Value odbcTimestampCell(const OdbcColumn& c, const SQL_TIMESTAMP_STRUCT& ts) {
    if (c.datesAsText) {
        char buf[40];
        const int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u.%03u", static_cast<int>(ts.year),
                                    static_cast<unsigned>(ts.month), static_cast<unsigned>(ts.day),
                                    static_cast<unsigned>(ts.hour), static_cast<unsigned>(ts.minute),
                                    static_cast<unsigned>(ts.second), static_cast<unsigned>(ts.fraction / 1000000u));
        return Value(std::string_view(buf, static_cast<std::size_t>(std::max(n, 0))));
    }
    if (ts.year <= 0 || ts.month == 0 || ts.day == 0) return Value::emptyDate();
    return Value::date(xbase::julianFromYmd(ts.year, ts.month, ts.day));
}

Value odbcIntegerCell(const OdbcColumn& c, std::int64_t v) {
    if (c.kind == CellKind::Logical) return Value(c.mysql ? v == 1 : v != 0);
    if (c.kind == CellKind::Number && c.number.decimals > 0)
        return Value::numberDec(static_cast<double>(v), c.number.displayDecimals);
    if (c.kind == CellKind::Number) return Value::integer(v);
    const std::string text = std::to_string(v);
    return odbcTextCell(c, text.data(), text.size());
}

Value odbcDoubleCell(const OdbcColumn& c, double v) {
    if (c.kind == CellKind::Number) return Value::numberDec(v, c.number.displayDecimals);
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%.17g", v);
    return odbcTextCell(c, buf, static_cast<std::size_t>(std::max(n, 0)));
}

Value odbcColumnDescription(const OdbcColumn& c) {
    auto a = xbase::Array::make(9);
    a->at(1) = Value(c.name);
    a->at(2) = Value(std::string_view(&c.letter, 1));
    a->at(3) = Value::integer(c.size);
    a->at(4) = Value::integer(c.decimals);
    a->at(5) = Value(c.nullable);
    a->at(6) = Value::integer(c.sqlType);
    a->at(7) = Value::integer(c.cType);
    a->at(8) = Value(xbase::Block::native(
        [c](xbase::Vm&, std::span<const Value> args) -> Value {
            if (args.empty() || !args[0].isText()) return args.empty() ? Value() : args[0];
            const std::string_view t = args[0].text();
            return odbcTextCell(c, t.data(), t.size());
        },
        "{|cText| ...}"));
    a->at(9) = Value(false);
    return Value(a);
}

}  // namespace zx::db
