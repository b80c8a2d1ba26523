#include "table/result_buffer.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "xbase/array.h"
#include "xbase/date.h"

#include "db/typed_value.h"
#include "platform/codec.h"

namespace zx::table {

using xbase::Value;

std::string fieldKey(std::string_view name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return platform::cp1252Upper(name);
}

namespace {

Value textValue(std::string_view bytes) { return Value(bytes); }

double parseReal(const char* data, std::size_t size) noexcept {
    const char* end = data + size;
    while (data < end && *data == ' ') ++data;
    if (data < end && *data == '+') ++data;
    double d = 0.0;
    std::from_chars(data, end, d);
    return d;
}

std::int64_t parseInteger(const char* data, std::size_t size) noexcept {
    std::int64_t i = 0;
    const auto [p, ec] = std::from_chars(data, data + size, i);
    if (ec == std::errc{} && p == data + size) return i;
    return static_cast<std::int64_t>(parseReal(data, size));
}

// Every change takes a number no buffer had before, so a buffer moved into
// another's place never looks unchanged.
std::atomic<std::uint64_t> generations{0};

}  // namespace

void ResultBuffer::touch() noexcept { generation_ = generations.fetch_add(1, std::memory_order_relaxed) + 1; }

// Shared rows change behind the buffer's back: nothing learnt holds.
std::uint64_t ResultBuffer::generation() const noexcept {
    return shared_.isArray() ? generations.fetch_add(1, std::memory_order_relaxed) + 1 : generation_;
}

const Value* ResultBuffer::sharedCell(std::size_t row, std::size_t field) const noexcept {
    const xbase::Array& all = shared_.array();
    if (row >= all.size()) return nullptr;
    const Value& r = all.items()[row];
    if (!r.isArray() || field >= r.array().size()) return nullptr;
    return &r.array().items()[field];
}

Value ResultBuffer::normalized(std::size_t field, const Value& v) const {
    if (field >= columns_.size()) return v;
    const Column& c = columns_[field];
    switch (c.store) {
    case Store::Text: {
        std::string t(v.isText() ? v.text() : std::string_view());
        t.resize(c.width, ' ');
        return Value(t);
    }
    case Store::Memo: return v.isText() ? v : Value(std::string_view());
    case Store::Integer: return Value::integer(v.isNumber() ? v.int64() : 0);
    case Store::Real: return Value::numberDec(v.isNumber() ? v.num() : 0.0, fields_[field].decimals);
    case Store::Date: return v.isDate() ? v : Value::emptyDate();
    case Store::Logical: return Value(v.logical());
    case Store::Other: return v;
    }
    return v;
}

std::string ResultBuffer::textOf(std::size_t field, const Value& v) const {
    if (v.isText()) return std::string(v.text());
    if (v.isNumber()) {
        char buf[64];
        const int dec = field < fields_.size() ? fields_[field].decimals : 0;
        const int n = v.isIntegral() && dec == 0 ? std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.int64()))
                                                : std::snprintf(buf, sizeof buf, "%.*f", dec, v.num());
        return std::string(buf, static_cast<std::size_t>(std::max(n, 0)));
    }
    if (v.isDate()) {
        if (v.julian() == 0) return std::string(8, ' ');
        const xbase::Ymd d = xbase::ymdFromJulian(v.julian());
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
        return buf;
    }
    if (v.isLogical()) return v.logical() ? "T" : "F";
    return {};
}

Value ResultBuffer::sharedRows() {
    if (shared_.isArray()) return shared_;
    Value all = Value::newArray(0);
    xbase::Array& list = all.array();
    list.items().reserve(rows_);
    for (std::size_t r = 0; r < rows_; ++r) {
        std::vector<Value> cells;
        cells.reserve(fields_.size());
        for (std::size_t f = 0; f < fields_.size(); ++f) cells.push_back(cell(r, f));
        list.push(Value(xbase::Array::of(std::move(cells))));
    }
    // The columns' storage goes: the rows live in the array now.
    for (Column& c : columns_) {
        std::string().swap(c.text);
        std::vector<Value>().swap(c.values);
        std::vector<std::int64_t>().swap(c.ints);
        std::vector<double>().swap(c.reals);
        std::vector<std::int32_t>().swap(c.dates);
        std::vector<std::uint8_t>().swap(c.flags);
    }
    rows_ = 0;
    shared_ = all;
    touch();
    return shared_;
}

ResultBuffer::Store ResultBuffer::storeOf(const FieldInfo& f) noexcept {
    switch (f.type) {
    case 'C': return Store::Text;
    case 'M': return Store::Memo;
    case 'N': return f.decimals > 0 ? Store::Real : Store::Integer;
    case 'D': return Store::Date;
    case 'L': return Store::Logical;
    default: return Store::Other;
    }
}

void ResultBuffer::setFields(std::vector<FieldInfo> fields) {
    touch();
    shared_ = Value();
    fields_ = std::move(fields);
    columns_.clear();
    columns_.resize(fields_.size());
    index_.clear();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i].name = fieldKey(fields_[i].name);
        columns_[i].store = storeOf(fields_[i]);
        columns_[i].width = std::min<std::uint32_t>(fields_[i].length, db::kMaxPadLength);
        index_.emplace(fields_[i].name, static_cast<int>(i));  // the first of a repeated name wins
    }
    rows_ = 0;
}

std::size_t ResultBuffer::addField(FieldInfo field) {
    field.name = fieldKey(field.name);
    Column c;
    c.store = storeOf(field);
    c.width = std::min<std::uint32_t>(field.length, db::kMaxPadLength);
    growColumn(c, rows_);
    const std::size_t at = fields_.size();
    if (shared_.isArray())
        for (Value& r : shared_.array().items())
            if (r.isArray() && r.array().size() == at) r.array().push(Value());
    index_.emplace(field.name, static_cast<int>(at));
    fields_.push_back(std::move(field));
    columns_.push_back(std::move(c));
    return at;
}

int ResultBuffer::fieldIndex(std::string_view name) const {
    const auto it = index_.find(fieldKey(name));
    return it == index_.end() ? -1 : it->second;
}

void ResultBuffer::clearRows() noexcept {
    touch();
    if (shared_.isArray()) shared_.array().items().clear();
    for (Column& c : columns_) {
        c.text.clear();
        c.values.clear();
        c.ints.clear();
        c.reals.clear();
        c.dates.clear();
        c.flags.clear();
    }
    rows_ = 0;
}

void ResultBuffer::reserve(std::size_t rows) {
    if (shared_.isArray()) return shared_.array().items().reserve(rows);
    for (Column& c : columns_) {
        switch (c.store) {
        case Store::Text: c.text.reserve(rows * c.width); break;
        case Store::Memo:
        case Store::Other: c.values.reserve(rows); break;
        case Store::Integer: c.ints.reserve(rows); break;
        case Store::Real: c.reals.reserve(rows); break;
        case Store::Date: c.dates.reserve(rows); break;
        case Store::Logical: c.flags.reserve(rows); break;
        }
    }
}

void ResultBuffer::growColumn(Column& c, std::size_t rows) {
    switch (c.store) {
    case Store::Text: c.text.resize(rows * c.width, ' '); break;
    case Store::Memo: c.values.resize(rows, Value(std::string_view())); break;
    case Store::Other: c.values.resize(rows); break;
    case Store::Integer: c.ints.resize(rows, 0); break;
    case Store::Real: c.reals.resize(rows, 0.0); break;
    case Store::Date: c.dates.resize(rows, 0); break;
    case Store::Logical: c.flags.resize(rows, 0); break;
    }
}

std::size_t ResultBuffer::appendBlankRow() {
    touch();
    if (shared_.isArray()) {
        std::vector<Value> cells;
        for (std::size_t f = 0; f < fields_.size(); ++f) cells.push_back(emptyValue(f));
        shared_.array().push(Value(xbase::Array::of(std::move(cells))));
        return shared_.array().size() - 1;
    }
    for (Column& c : columns_) growColumn(c, rows_ + 1);
    return rows_++;
}

std::size_t ResultBuffer::appendRow(std::span<const Value> values) {
    const std::size_t r = appendBlankRow();
    for (std::size_t f = 0; f < fields_.size() && f < values.size(); ++f) storeCell(r, f, values[f]);
    return r;
}

void ResultBuffer::deleteRow(std::size_t row) {
    touch();
    if (shared_.isArray()) {
        auto& items = shared_.array().items();
        if (row < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(row));
        return;
    }
    if (row >= rows_) return;
    for (Column& c : columns_) {
        switch (c.store) {
        case Store::Text:
            c.text.erase(row * c.width, c.width);
            break;
        case Store::Memo:
        case Store::Other: c.values.erase(c.values.begin() + static_cast<std::ptrdiff_t>(row)); break;
        case Store::Integer: c.ints.erase(c.ints.begin() + static_cast<std::ptrdiff_t>(row)); break;
        case Store::Real: c.reals.erase(c.reals.begin() + static_cast<std::ptrdiff_t>(row)); break;
        case Store::Date: c.dates.erase(c.dates.begin() + static_cast<std::ptrdiff_t>(row)); break;
        case Store::Logical: c.flags.erase(c.flags.begin() + static_cast<std::ptrdiff_t>(row)); break;
        }
    }
    --rows_;
}

namespace {

template <class V>
void permuteVector(V& v, const std::vector<std::size_t>& order) {
    V out;
    out.reserve(v.size());
    for (std::size_t i : order) out.push_back(std::move(v[i]));
    v = std::move(out);
}

}  // namespace

void ResultBuffer::permute(const std::vector<std::size_t>& order) {
    touch();
    if (shared_.isArray()) {
        if (order.size() == shared_.array().size()) permuteVector(shared_.array().items(), order);
        return;
    }
    if (order.size() != rows_) return;
    for (Column& c : columns_) {
        switch (c.store) {
        case Store::Text: {
            std::string out;
            out.reserve(c.text.size());
            for (std::size_t i : order) out.append(c.text, i * c.width, c.width);
            c.text = std::move(out);
            break;
        }
        case Store::Memo:
        case Store::Other: permuteVector(c.values, order); break;
        case Store::Integer: permuteVector(c.ints, order); break;
        case Store::Real: permuteVector(c.reals, order); break;
        case Store::Date: permuteVector(c.dates, order); break;
        case Store::Logical: permuteVector(c.flags, order); break;
        }
    }
}

void ResultBuffer::putText(std::size_t row, std::size_t field, const char* data, std::size_t size) {
    // Filling goes on in the columns; shared rows take the text as it is.
    if (shared_.isArray()) return storeCell(row, field, data == nullptr ? Value() : Value(std::string_view(data, size)));
    Column& c = columns_[field];
    switch (c.store) {
    case Store::Text:
        if (data != nullptr && size > 0) std::memcpy(c.text.data() + row * c.width, data, std::min<std::size_t>(size, c.width));
        break;
    case Store::Memo:
        if (data != nullptr) c.values[row] = textValue(std::string_view(data, size));
        break;
    case Store::Integer: c.ints[row] = data ? parseInteger(data, size) : 0; break;
    case Store::Real: c.reals[row] = data ? parseReal(data, size) : 0.0; break;
    case Store::Date: c.dates[row] = data ? db::julianFromSqlDate(std::string_view(data, size)) : 0; break;
    case Store::Logical: c.flags[row] = (data != nullptr && size == 1 && data[0] == '1') ? 1 : 0; break;
    case Store::Other:
        c.values[row] = data ? textValue(std::string_view(data, size)) : Value();
        break;
    }
}

std::string_view ResultBuffer::textCell(std::size_t row, std::size_t field) const {
    if (shared_.isArray()) {
        const Value* v = sharedCell(row, field);
        return v != nullptr && v->isText() ? v->text() : std::string_view();
    }
    if (row >= rows_ || field >= columns_.size()) return {};
    const Column& c = columns_[field];
    if (c.store == Store::Text) return std::string_view(c.text.data() + row * c.width, c.width);
    if (c.store == Store::Memo) return c.values[row].text();
    return {};
}

std::string ResultBuffer::cellText(std::size_t row, std::size_t field) const {
    if (shared_.isArray()) {
        const Value* v = sharedCell(row, field);
        return v != nullptr ? textOf(field, *v) : std::string();
    }
    if (row >= rows_ || field >= columns_.size()) return {};
    const Column& c = columns_[field];
    switch (c.store) {
    case Store::Text:
    case Store::Memo: return std::string(textCell(row, field));
    case Store::Integer: return std::to_string(c.ints[row]);
    case Store::Real: {
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, "%.*f", fields_[field].decimals, c.reals[row]);
        return std::string(buf, static_cast<std::size_t>(std::max(n, 0)));
    }
    case Store::Date: {
        if (c.dates[row] == 0) return std::string(8, ' ');
        const xbase::Ymd d = xbase::ymdFromJulian(c.dates[row]);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
        return buf;
    }
    case Store::Logical: return c.flags[row] ? "T" : "F";
    case Store::Other: return std::string(c.values[row].text());
    }
    return {};
}

Value ResultBuffer::emptyValue(std::size_t field) const {
    if (field >= columns_.size()) return Value();
    const Column& c = columns_[field];
    switch (c.store) {
    case Store::Text: return Value(std::string(c.width, ' '));
    case Store::Memo: return Value(std::string_view());
    case Store::Integer: return Value::integer(0);
    case Store::Real: return Value::numberDec(0.0, fields_[field].decimals);
    case Store::Date: return Value::emptyDate();
    case Store::Logical: return Value(false);
    case Store::Other: return Value();
    }
    return Value();
}

Value ResultBuffer::cell(std::size_t row, std::size_t field) const {
    if (shared_.isArray()) {
        if (row >= shared_.array().size() || field >= fields_.size()) return Value();
        const Value* v = sharedCell(row, field);
        return v != nullptr ? *v : emptyValue(field);
    }
    if (row >= rows_ || field >= columns_.size()) return Value();
    const Column& c = columns_[field];
    switch (c.store) {
    case Store::Text: return textValue(std::string_view(c.text.data() + row * c.width, c.width));
    case Store::Memo:
    case Store::Other: return c.values[row];
    case Store::Integer: return Value::integer(c.ints[row]);
    case Store::Real: return Value::numberDec(c.reals[row], fields_[field].decimals);
    case Store::Date: return Value::date(c.dates[row]);
    case Store::Logical: return Value(c.flags[row] != 0);
    }
    return Value();
}

std::vector<Value> ResultBuffer::row(std::size_t r) const {
    std::vector<Value> out;
    out.reserve(fields_.size());
    for (std::size_t f = 0; f < fields_.size(); ++f) out.push_back(cell(r, f));
    return out;
}

void ResultBuffer::setCell(std::size_t row, std::size_t field, const Value& v) {
    touch();
    storeCell(row, field, v);
}

void ResultBuffer::storeCell(std::size_t row, std::size_t field, const Value& v) {
    if (shared_.isArray()) {
        auto& items = shared_.array().items();
        if (row >= items.size() || field >= fields_.size()) return;
        Value& r = items[row];
        if (!r.isArray()) r = Value::newArray(0);
        if (r.array().size() <= field) r.array().resize(fields_.size());
        r.array().items()[field] = normalized(field, v);
        return;
    }
    if (row >= rows_ || field >= columns_.size()) return;
    Column& c = columns_[field];
    switch (c.store) {
    case Store::Text: {
        char* out = c.text.data() + row * c.width;
        const std::string_view t = v.text();
        const std::size_t n = std::min<std::size_t>(t.size(), c.width);
        if (n > 0) std::memcpy(out, t.data(), n);
        std::memset(out + n, ' ', c.width - n);
        break;
    }
    case Store::Memo: c.values[row] = v.isText() ? v : Value(std::string_view()); break;
    case Store::Other: c.values[row] = v; break;
    case Store::Integer: c.ints[row] = v.isNumber() ? v.int64() : 0; break;
    case Store::Real: c.reals[row] = v.isNumber() ? v.num() : 0.0; break;
    case Store::Date: c.dates[row] = v.isDate() ? v.julian() : 0; break;
    case Store::Logical: c.flags[row] = v.logical() ? 1 : 0; break;
    }
}

std::size_t ResultBuffer::bytesUsed() const noexcept {
    std::size_t n = 0;
    if (shared_.isArray())
        for (const Value& r : shared_.array().items())
            if (r.isArray()) {
                n += sizeof(xbase::Array) + r.array().size() * sizeof(Value);
                for (const Value& v : r.array().items())
                    if (v.isText()) n += v.text().size();
            }
    for (const Column& c : columns_) {
        n += c.text.capacity() + c.values.capacity() * sizeof(Value) + c.ints.capacity() * sizeof(std::int64_t) +
             c.reals.capacity() * sizeof(double) + c.dates.capacity() * sizeof(std::int32_t) + c.flags.capacity();
        for (const Value& v : c.values)
            if (v.isText()) n += v.text().size();
    }
    return n;
}

void ResultBuffer::retypeField(std::size_t field, FieldInfo info, const std::function<Value(const Value&)>& convert) {
    if (field >= fields_.size()) return;
    const std::size_t count = rowCount();
    std::vector<Value> old;
    old.reserve(count);
    for (std::size_t r = 0; r < count; ++r) old.push_back(cell(r, field));
    info.name = fields_[field].name;
    fields_[field] = std::move(info);
    Column c;
    c.store = storeOf(fields_[field]);
    c.width = std::min<std::uint32_t>(fields_[field].length, db::kMaxPadLength);
    growColumn(c, rows_);
    columns_[field] = std::move(c);
    for (std::size_t r = 0; r < count; ++r) storeCell(r, field, convert(old[r]));
    touch();
}

}  // namespace zx::table
