/*
 * Keeps the rows, the field names and a copy of the current row in step as the row pointer moves.
 * Moves end in goTo, which cuts the pointer, sets the end-of-file flag and reloads the members
 * from the row. Changes that add, remove or filter rows therefore finish with goTo too, except
 * zap, which resets the state by hand. The members and the field names must have equal length,
 * because setEmpty walks both with one index.
 */
#include "table/rdd_array.h"

#include <cstdio>
#include <set>

#include "platform/codec.h"
#include "xbase/array.h"

namespace zx::table {

using xbase::Array;
using xbase::Value;

namespace {

// Text keeps its width: "ABC" becomes three blanks, so a new row has the column width of the first
// row. Types not listed become NIL.
Value emptyLike(const Value& v) {
    if (v.isText()) return Value(std::string(v.text().size(), ' '));
    if (v.isNumber()) return Value::integer(0);
    if (v.isDate()) return Value::emptyDate();
    if (v.isLogical()) return Value(false);
    return Value();
}

// A value as a key for distinct values.
std::string keyOf(const Value& v) {
    // The type letter in front keeps values of different types apart, such as an empty text and
    // NIL. A type without a branch below has only its letter as key, so its values count as equal.
    std::string key(1, v.typeLetter());
    if (v.isText()) key += v.text();
    else if (v.isNumber()) key += std::to_string(v.num());
    else if (v.isDate()) key += std::to_string(v.julian());
    else if (v.isLogical()) key += v.logical() ? "T" : "F";
    return key;
}

}  // namespace

Array& RddArray::rows() { return data_.array(); }
const Array& RddArray::rows() const { return data_.array(); }

std::int64_t RddArray::recCount() const noexcept { return static_cast<std::int64_t>(rows().size()); }

// Changes only the member, not the row, and the next goTo overwrites it; replace writes both. The
// index counts from 0, unlike fieldPos, and one out of range is ignored.
void RddArray::setMember(std::size_t field, const Value& v) {
    if (field < members_.size()) members_[field] = v;
}

bool RddArray::setArray(const Value& given) {
    fields_.clear();
    members_.clear();
    // A fresh outer array is filled here, so adding or removing rows later leaves the given list's
    // own length alone.
    data_ = Value::newArray(0);
    recno_ = 0;
    eof_ = true;
    if (!given.isArray() || given.array().empty()) return false;
    for (const Value& row : given.array().items())
        rows().push(row.isArray() ? row : Value(Array::of({row})));
    const std::size_t columns = rows().at(1).array().size();
    char name[16];
    for (std::size_t c = 1; c <= columns; ++c) {
        std::snprintf(name, sizeof name, "COL%02zu", c);
        fields_.emplace_back(name);
    }
    members_.assign(fields_.size(), Value());
    goTop();
    return true;
}

void RddArray::assign(std::vector<std::string> fields, const Value& given) {
    fields_ = std::move(fields);
    members_.assign(fields_.size(), Value());
    // Unlike setArray, this takes the given array itself as the row store, with no check that its
    // rows fit the field names.
    data_ = given.isArray() ? given : Value::newArray(0);
    goTop();
}

void RddArray::goTo(std::int64_t n) {
    const std::int64_t count = recCount();
    // With 3 rows, goTo(5) gives end of file with the pointer on 3 and the members of row 3.
    // goTo(0) gives pointer 0, blank members and no end of file.
    eof_ = n > count;
    recno_ = n > count ? count : n;
    if (recno_ >= 1) {
        const Array& row = rows().at(static_cast<std::size_t>(recno_)).array();
        for (std::size_t f = 0; f < members_.size(); ++f) members_[f] = f < row.size() ? row.at(f + 1) : Value();
    } else {
        setEmpty();
    }
}

std::vector<Value> RddArray::setEmpty() {
    std::vector<Value> empty(fields_.size());
    // Without rows there is no value to judge a type by, so the members show the field names while
    // the answer stays all NIL.
    if (rows().empty()) {
        for (std::size_t f = 0; f < fields_.size(); ++f) members_[f] = Value(fields_[f]);
        return empty;
    }
    const Array& first = rows().at(1).array();
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        empty[f] = f < first.size() ? emptyLike(first.at(f + 1)) : Value();
        members_[f] = empty[f];
    }
    return empty;
}

std::size_t RddArray::fieldPos(std::string_view name) const {
    const std::string key = platform::cp1252Upper(name);
    for (std::size_t f = 0; f < fields_.size(); ++f)
        if (platform::cp1252Upper(fields_[f]) == key) return f + 1;
    return 0;
}

Value RddArray::fieldGet(const Value& which) const {
    // A negative position becomes a huge unsigned number and an unknown name gives 0, so the
    // bounds test below answers NIL for both.
    const std::size_t f = which.isNumber() ? static_cast<std::size_t>(which.int64()) : fieldPos(which.text());
    if (f < 1 || f > fields_.size() || recno_ < 1 || recno_ > recCount()) return Value();
    const Array& row = rows().at(static_cast<std::size_t>(recno_)).array();
    return f <= row.size() ? row.at(f) : Value();
}

void RddArray::addField(std::string_view name, bool toRows, const Value& value) {
    if (fieldPos(name) != 0) return;
    fields_.push_back(platform::cp1252Upper(name));
    members_.push_back(value);
    if (toRows)
        for (Value& row : rows().items()) row.array().push(value);
}

Value RddArray::replace(std::string_view name, const Value& value) {
    if (fieldPos(name) == 0) addField(name, true, value);
    // This comes after addField, so the first row is made with the new column already counted.
    if (rows().empty()) append();
    const std::size_t f = fieldPos(name);
    members_[f - 1] = value;
    if (recno_ >= 1 && recno_ <= recCount()) {
        Array& row = rows().at(static_cast<std::size_t>(recno_)).array();
        // A row can be shorter than the field list, for instance after addField without toRows; it
        // is widened before the cell is written.
        if (row.size() < f) row.resize(f);
        row.at(f) = value;
    }
    return value;
}

void RddArray::append() {
    std::vector<Value> empty = setEmpty();
    if (rows().empty()) empty.assign(fields_.size(), Value());
    rows().push(Value(Array::of(std::move(empty))));
    // Moving to the new last row also reloads the members from it.
    goTo(recCount());
}

void RddArray::deleteRow(std::int64_t n) {
    if (n == 0) n = recno_;
    if (n < 1 || n > recCount()) return;
    rows().items().erase(rows().items().begin() + (n - 1));
    // The row that followed is now at n. After deleting the last row, n is past the count, which
    // gives end of file on the new last row.
    goTo(n);
}

void RddArray::zap() {
    rows().items().clear();
    recno_ = 0;
    eof_ = true;
    setEmpty();
}

void RddArray::setUnique(std::size_t column) {
    std::set<std::string> seen;
    std::vector<Value> kept;
    for (const Value& row : rows().items()) {
        // A cell that is missing counts as NIL, so a column number outside the rows leaves just
        // the first row.
        const Value v = column >= 1 && column <= row.array().size() ? row.array().at(column) : Value();
        if (seen.insert(keyOf(v)).second) kept.push_back(row);
    }
    rows().items() = std::move(kept);
    goTop();
}

}  // namespace zx::table
