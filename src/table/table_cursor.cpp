#include "table/table_cursor.h"

#include <algorithm>

#include "db/typed_value.h"

namespace zx::table {

using xbase::Value;

namespace {

std::string_view trimmed(std::string_view s) noexcept {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// -1, 0 or 1 as a and b compare (numbers, dates, logicals).
int compareValues(const Value& a, const Value& b) noexcept {
    if (a.isNumber()) return a.num() < b.num() ? -1 : a.num() > b.num() ? 1 : 0;
    if (a.isDate()) return a.julian() < b.julian() ? -1 : a.julian() > b.julian() ? 1 : 0;
    if (a.isLogical()) return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
    return 0;
}

}  // namespace

void TableCursor::reset(ResultBuffer rows) {
    rows_ = std::move(rows);
    goTop();
}

void TableCursor::skip(std::int64_t n) noexcept {
    const std::int64_t count = recCount();
    if (count == 0) {
        recno_ = 0;
        return;
    }
    recno_ = std::clamp<std::int64_t>(recno_, 1, count);
    recno_ += n;
    if (recno_ > count) recno_ = count + 1;
    if (recno_ < 1) recno_ = 0;
}

Value TableCursor::value(std::size_t field) const {
    if (!onRow()) return rows_.emptyValue(field);
    return rows_.cell(static_cast<std::size_t>(recno_ - 1), field);
}

Value TableCursor::value(std::string_view name) const {
    const int f = rows_.fieldIndex(name);
    return f < 0 ? Value() : value(static_cast<std::size_t>(f));
}

void TableCursor::setValue(std::size_t field, const Value& v) {
    if (onRow()) rows_.setCell(static_cast<std::size_t>(recno_ - 1), field, v);
}

bool TableCursor::seekText(std::string_view sought, std::size_t field) {
    const std::int64_t count = recCount();
    // First pass: the whole value, then ever shorter, equal to a row's
    // trimmed text; second pass: a row's text beginning with it. Texts are
    // scanned whole: the server's order of texts ignores case, so a greater
    // byte does not mean the rows are past the value.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass goes down to the empty text (a row left empty); a
        // prefix of nothing would match every row, so the second stops at one.
        const std::size_t shortest = pass == 0 ? 0 : 1;
        for (std::size_t len = sought.size() + 1; len-- > shortest;) {
            const std::string_view key = sought.substr(0, len);
            for (std::int64_t r = 1; r <= count; ++r) {
                const std::string_view cell = trimmed(rows_.textCell(static_cast<std::size_t>(r - 1), field));
                const bool hit = pass == 0 ? cell == key : cell.substr(0, key.size()) == key;
                if (hit) {
                    recno_ = r;
                    return true;
                }
            }
        }
    }
    return false;
}

TableCursor::Seek TableCursor::seekBin(const Value& sought, std::string_view fieldName) {
    const int f = rows_.fieldIndex(fieldName);
    if (f < 0) return Seek::NoSuchField;
    const auto field = static_cast<std::size_t>(f);
    const char type = rows_.fields()[field].type;
    const std::int64_t before = recno_;
    if (sought.isText()) {
        if (type != 'C' && type != 'M') {
            goBottom();
            return Seek::TypeMismatch;
        }
        if (seekText(trimmed(sought.text()), field)) return Seek::Found;
        recno_ = before;
        return Seek::NotFound;
    }
    const bool dateInText = sought.isDate() && (type == 'C' || type == 'M');
    for (std::int64_t r = 1; r <= recCount(); ++r) {
        const auto row = static_cast<std::size_t>(r - 1);
        Value cell = dateInText ? Value::date(db::julianFromSqlDate(rows_.textCell(row, field))) : rows_.cell(row, field);
        if (cell.typeLetter() != sought.typeLetter()) {
            goBottom();
            return Seek::TypeMismatch;
        }
        const int c = compareValues(cell, sought);
        if (c == 0) {
            recno_ = r;
            return Seek::Found;
        }
        if (c > 0) break;
    }
    goTop();
    return Seek::NotFound;
}

}  // namespace zx::table
