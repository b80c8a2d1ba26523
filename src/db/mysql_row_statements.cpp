#include "db/mysql_row_statements.h"

#include <charconv>
#include <cmath>

#include "db/mysql_connection.h"
#include "db/sql_identifier.h"
#include "xbase/date.h"
#include "xbase/number.h"

namespace zx::db {

using xbase::Value;

namespace {

std::string_view trimmed(std::string_view s) noexcept {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string numberLiteral(const Value& n) {
    if (n.isIntegral()) return std::to_string(n.int64());
    const double d = n.num();
    if (!std::isfinite(d)) return "NULL";
    if (n.decimals() > 0) return xbase::fixedText(d, n.decimals());
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return ec == std::errc{} ? std::string(buf, end) : std::string("NULL");
}

std::string sqlDate(std::int32_t julian) {
    const std::string dtos = xbase::dateToDtos(julian);
    return dtos.substr(0, 4) + "-" + dtos.substr(4, 2) + "-" + dtos.substr(6, 2);
}

std::optional<std::string> quotedName(std::string_view name) { return quoteIdentifier(trimmed(name)); }

const Value& at(std::span<const Value> values, std::size_t i) {
    static const Value nil;
    return i < values.size() ? values[i] : nil;
}

// "name = value" or "name IS NULL".
std::optional<std::string> term(const LiteralWriter& w, const RowColumn& c, const Value& v) {
    auto name = quotedName(c.name);
    if (!name) return std::nullopt;
    if (!v.isText()) return *name + " IS NULL";
    return *name + " = " + w.literal(v, c.letter);
}

}  // namespace

bool isNumberText(std::string_view text) noexcept {
    const std::string_view t = trimmed(text);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        std::size_t exp = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp;
        if (exp == 0) return false;
    }
    return i == t.size();
}

std::string LiteralWriter::quoted(std::string_view text) const {
    return MysqlConnection::literal(connection, text);
}

std::string LiteralWriter::literal(const Value& v, char letter) const {
    const std::string_view emptyDate = zeroDatesRefused ? "NULL" : "'0000-00-00'";
    switch (v.kind()) {
        case xbase::Kind::Logical:
            return v.logical() ? "1" : "0";
        case xbase::Kind::Number:
            return numberLiteral(v);
        case xbase::Kind::Date:
            return v.julian() == 0 ? std::string(emptyDate) : "'" + sqlDate(v.julian()) + "'";
        case xbase::Kind::Text:
        case xbase::Kind::Memo: {
            const std::string_view t = v.text();
            if (letter == 'N' && isNumberText(t)) return std::string(trimmed(t));
            if (letter == 'D' && trimmed(t).empty()) return std::string(emptyDate);
            return quoted(t);
        }
        default:
            return "NULL";
    }
}

std::optional<std::string> rowCondition(const LiteralWriter& w, const RowShape& shape, std::span<const Value> row) {
    std::vector<int> columns;
    if (shape.autoIncrement > 0) {
        columns.push_back(shape.autoIncrement);
    } else if (!shape.keyColumns.empty()) {
        columns = shape.keyColumns;
    } else {
        for (std::size_t i = 1; i <= shape.columns.size(); ++i) columns.push_back(static_cast<int>(i));
    }
    std::string out = " WHERE ";
    bool first = true;
    for (const int n : columns) {
        if (n < 1 || static_cast<std::size_t>(n) > shape.columns.size()) return std::nullopt;
        auto t = term(w, shape.columns[static_cast<std::size_t>(n - 1)], at(row, static_cast<std::size_t>(n - 1)));
        if (!t) return std::nullopt;
        if (!first) out += " AND ";
        first = false;
        out += *t;
    }
    return out;
}

std::optional<std::string> insertStatement(const LiteralWriter& w, const RowShape& shape,
                                           std::span<const Value> buffer) {
    auto table = quotedName(shape.table);
    if (!table) return std::nullopt;
    std::string out = "INSERT INTO " + *table + " VALUES ( ";
    for (std::size_t i = 0; i < shape.columns.size(); ++i) {
        if (i > 0) out += ", ";
        const Value& v = at(buffer, i);
        if (v.isNil() || static_cast<int>(i + 1) == shape.autoIncrement)
            out += "NULL";
        else
            out += w.literal(v, shape.columns[i].letter);
    }
    return out + " )";
}

std::optional<std::string> updateStatement(const LiteralWriter& w, const RowShape& shape,
                                           std::span<const Value> buffer, std::span<const Value> row,
                                           std::int64_t limit) {
    auto table = quotedName(shape.table);
    if (!table) return std::nullopt;
    std::string out = "UPDATE " + *table + " SET ";
    for (std::size_t i = 0; i < shape.columns.size(); ++i) {
        auto name = quotedName(shape.columns[i].name);
        if (!name) return std::nullopt;
        if (i > 0) out += ", ";
        out += *name + " = " + w.literal(at(buffer, i), shape.columns[i].letter);
    }
    auto where = rowCondition(w, shape, row);
    if (!where) return std::nullopt;
    out += *where;
    if (limit > 0) out += " LIMIT " + std::to_string(limit);
    return out;
}

std::optional<std::string> deleteStatement(const LiteralWriter& w, const RowShape& shape,
                                           std::span<const Value> row, std::int64_t limit) {
    auto table = quotedName(shape.table);
    auto where = rowCondition(w, shape, row);
    if (!table || !where) return std::nullopt;
    return "DELETE FROM " + *table + *where + (limit > 0 ? " LIMIT " + std::to_string(limit) : std::string());
}

Value storedText(const Value& v) {
    switch (v.kind()) {
        case xbase::Kind::Logical:
            return Value(v.logical() ? "1" : "0");
        case xbase::Kind::Number:
            return Value(numberLiteral(v));
        case xbase::Kind::Date:
            return v.julian() == 0 ? Value() : Value(sqlDate(v.julian()));
        case xbase::Kind::Text:
        case xbase::Kind::Memo:
            return v;
        default:
            return Value();
    }
}

}  // namespace zx::db
