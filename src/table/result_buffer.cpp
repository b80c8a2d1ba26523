/*
 * Holds a query result by columns: fixed-size cells lie as bytes in blocks of kBlockRows rows,
 * memos and untyped values as Values in like blocks. Once sharedRows has been called, the rows
 * live in an array of row arrays that scripts may change, and the methods work on that instead.
 * Rows may also still be coming from a feed: the cell readers fetch up to the row they need, while
 * adding, deleting or reordering rows first waits for the whole result. Changes take a fresh
 * generation number, by which a caller can tell that what it remembers is out of date.
 */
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

// The one form in which field names are stored and looked up: " Name " and "NAME" give the same
// key. Only blanks and tabs at the ends are dropped.
std::string fieldKey(std::string_view name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return platform::cp1252Upper(name);
}

namespace {

Value textValue(std::string_view bytes) { return Value(bytes); }

// from_chars takes neither leading blanks nor a plus sign, so both are skipped first. Text that is
// no number leaves 0, and anything after the number is ignored.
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
    // The whole text must be an integer to be taken as such. "12.00" stops at the point, goes
    // through parseReal and is cut to 12; "-3.9" gives -3.
    if (ec == std::errc{} && p == data + size) return i;
    return static_cast<std::int64_t>(parseReal(data, size));
}

// Every change takes a number no buffer had before, so a buffer moved into
// another's place never looks unchanged.
std::atomic<std::uint64_t> generations{0};

}  // namespace

// fetch_add answers the number before the addition, hence the + 1. Relaxed order is enough, as the
// numbers only have to differ.
void ResultBuffer::touch() noexcept { generation_ = generations.fetch_add(1, std::memory_order_relaxed) + 1; }

// Shared rows change behind the buffer's back: nothing learnt holds.
std::uint64_t ResultBuffer::generation() const noexcept {
    return shared_.isArray() ? generations.fetch_add(1, std::memory_order_relaxed) + 1 : generation_;
}

// Scripts can shorten a shared row or put something else in its place, so each step is checked and
// a missing cell gives null. The caller must have made sure that shared_ is an array.
const Value* ResultBuffer::sharedCell(std::size_t row, std::size_t field) const noexcept {
    const xbase::Array& all = shared_.array();
    if (row >= all.size()) return nullptr;
    const Value& r = all.items()[row];
    if (!r.isArray() || field >= r.array().size()) return nullptr;
    return &r.array().items()[field];
}

// Gives a value the form the column would have kept, so that shared rows read like stored ones.
// With width 5, "AB" gets three blanks and "ABCDEFG" becomes "ABCDE"; a value of the wrong type
// becomes the field's empty value.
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

// The counterpart of cellText for shared rows; the two must write numbers, dates and logicals
// alike.
std::string ResultBuffer::textOf(std::size_t field, const Value& v) const {
    if (v.isText()) return std::string(v.text());
    if (v.isNumber()) {
        char buf[64];
        const int dec = field < fields_.size() ? fields_[field].decimals : 0;
        // A whole number in a field without decimals is printed as an integer, so large ones lose
        // no digits in a double. With two decimals, 5 gives "5.00".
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

// A one-way change: later calls answer the same array, and only setFields or an assignment takes
// the buffer out of this state. All rows must be in first, since the array is built from them
// once.
Value ResultBuffer::sharedRows() {
    if (shared_.isArray()) return shared_;
    complete();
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
        // Swapping with an empty vector gives the memory back, which clear would keep.
        std::vector<std::vector<char>>().swap(c.raw);
        std::vector<std::vector<Value>>().swap(c.values);
        c.rows = 0;
    }
    rows_ = 0;
    // Set only after the copying, because cell reads the columns for as long as shared_ is no
    // array.
    shared_ = all;
    touch();
    return shared_;
}

ResultBuffer::Store ResultBuffer::storeOf(const FieldInfo& f) noexcept {
    switch (f.type) {
    case 'C': return Store::Text;
    case 'M': return Store::Memo;
    // A numeric field with decimals is kept as a double and one without as a 64-bit integer: N
    // 10,2 is Real, N 10,0 Integer.
    case 'N': return f.decimals > 0 ? Store::Real : Store::Integer;
    case 'D': return Store::Date;
    case 'L': return Store::Logical;
    default: return Store::Other;
    }
}

// elem is the size of a cell in bytes and decides the storage: above zero the cells lie in raw, at
// zero they are Values in values.
ResultBuffer::Column ResultBuffer::makeColumn(const FieldInfo& f) {
    Column c;
    c.store = storeOf(f);
    c.width = std::min<std::uint32_t>(f.length, db::kMaxPadLength);
    switch (c.store) {
    case Store::Text: c.elem = c.width; break;
    case Store::Integer: c.elem = sizeof(std::int64_t); break;
    case Store::Real: c.elem = sizeof(double); break;
    case Store::Date: c.elem = sizeof(std::int32_t); break;
    case Store::Logical: c.elem = 1; break;
    case Store::Memo:
    case Store::Other: c.elem = 0; break;
    }
    return c;
}

ResultBuffer::ResultBuffer(const ResultBuffer& other) { *this = other; }

// The other buffer's feed is drained first, so the copy needs none. This buffer's own feed and
// waiting callbacks belong to the former result and are dropped uncalled. The generation goes
// along because the contents are the same.
ResultBuffer& ResultBuffer::operator=(const ResultBuffer& other) {
    if (this == &other) return *this;
    // A copy is of the whole result.
    other.complete();
    fields_ = other.fields_;
    columns_ = other.columns_;
    shared_ = other.shared_;
    index_ = other.index_;
    rows_ = other.rows_;
    generation_ = other.generation_;
    feed_.reset();
    ended_.clear();
    return *this;
}

// Starts an empty result with new fields; a feed still running is dropped and its callbacks are
// not called.
void ResultBuffer::setFields(std::vector<FieldInfo> fields) {
    touch();
    feed_.reset();
    ended_.clear();
    // The shared array is let go, not emptied, so a script that holds it keeps its rows;
    // clearRows, in contrast, empties it in place.
    shared_ = Value();
    fields_ = std::move(fields);
    columns_.clear();
    columns_.reserve(fields_.size());
    index_.clear();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i].name = fieldKey(fields_[i].name);
        columns_.push_back(makeColumn(fields_[i]));
        index_.emplace(fields_[i].name, static_cast<int>(i));  // the first of a repeated name wins
    }
    rows_ = 0;
}

std::size_t ResultBuffer::addField(FieldInfo field) {
    // Rows still coming have the old number of fields, and appendRows turns away a buffer whose
    // count differs, so they must all be in before the field is added.
    complete();
    field.name = fieldKey(field.name);
    Column c = makeColumn(field);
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

// The fields stay, and shared rows stay shared: their array is emptied in place, which whoever
// holds it sees too.
void ResultBuffer::clearRows() noexcept {
    touch();
    // Rows still coming are not wanted any more.
    feed_.reset();
    ended_.clear();
    if (shared_.isArray()) shared_.array().items().clear();
    for (Column& c : columns_) {
        c.raw.clear();
        c.values.clear();
        c.rows = 0;
    }
    rows_ = 0;
}

void ResultBuffer::reserve(std::size_t rows) {
    if (shared_.isArray()) return shared_.array().items().reserve(rows);
    // Rounded up, so one row more than a full block asks for two. Only the first block gets its
    // room here; growColumn reserves the later ones when it makes them.
    const std::size_t blocks = (rows + kBlockRows - 1) / kBlockRows;
    for (Column& c : columns_) {
        if (c.elem > 0) {
            c.raw.reserve(blocks);
            if (c.raw.empty()) c.raw.emplace_back();
            c.raw.front().reserve(std::min(rows, kBlockRows) * c.elem);
        } else {
            c.values.reserve(blocks);
            if (c.values.empty()) c.values.emplace_back();
            c.values.front().reserve(std::min(rows, kBlockRows));
        }
    }
}

// Brings a column to exactly this many rows, longer or shorter, and leaves every block but the
// last full. New cells are blank. The caller must treat all columns alike and set rows_ itself.
void ResultBuffer::growColumn(Column& c, std::size_t rows) {
    // Zero bytes read back as 0, 0.0, the empty date and false, so only text needs another
    // filling.
    const char fill = c.store == Store::Text ? ' ' : '\0';
    const Value empty = c.store == Store::Memo ? Value(std::string_view()) : Value();
    const std::size_t blocks = (rows + kBlockRows - 1) / kBlockRows;
    if (c.elem > 0) {
        if (c.raw.size() > blocks) c.raw.resize(blocks);
        while (c.raw.size() < blocks) {
            // A full block is made at its full size at once; the first
            // grows as the rows need it.
            c.raw.emplace_back();
            if (c.raw.size() > 1) c.raw.back().reserve(kBlockRows * c.elem);
        }
        for (std::size_t b = 0; b < blocks; ++b) {
            // With two full blocks and five rows more there are three blocks, and the last gets
            // min(kBlockRows, 5) = 5 rows. Blocks already full keep their size.
            const std::size_t inBlock = std::min(kBlockRows, rows - b * kBlockRows);
            c.raw[b].resize(inBlock * c.elem, fill);
        }
    } else {
        if (c.values.size() > blocks) c.values.resize(blocks);
        while (c.values.size() < blocks) {
            c.values.emplace_back();
            if (c.values.size() > 1) c.values.back().reserve(kBlockRows);
        }
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t inBlock = std::min(kBlockRows, rows - b * kBlockRows);
            c.values[b].resize(inBlock, empty);
        }
    }
    c.rows = rows;
}

void ResultBuffer::growRows(std::size_t count) {
    complete();
    touch();
    if (shared_.isArray()) {
        for (std::size_t i = 0; i < count; ++i) appendBlankRow();
        return;
    }
    for (Column& c : columns_) growColumn(c, rows_ + count);
    rows_ += count;
}

void ResultBuffer::truncateRows(std::size_t rows) {
    // Only ever shortens: a count at or above the present one changes nothing, and neither does a
    // call on shared rows.
    if (shared_.isArray() || rows >= rows_) return;
    touch();
    for (Column& c : columns_) growColumn(c, rows);
    rows_ = rows;
}

// Answers the new row's number, counted from 0. Waiting for the feed puts the row behind those
// still coming. When the feed itself appends, fillFromFeed has taken it off the buffer, so the
// wait ends at once.
std::size_t ResultBuffer::appendBlankRow() {
    complete();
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

// Values beyond the last field are ignored, and fields without a value stay blank.
std::size_t ResultBuffer::appendRow(std::span<const Value> values) {
    const std::size_t r = appendBlankRow();
    for (std::size_t f = 0; f < fields_.size() && f < values.size(); ++f) storeCell(r, f, values[f]);
    return r;
}

// The number of bytes is the target's, so both columns must store their cells the same way.
void ResultBuffer::copyCell(Column& to, std::size_t toRow, const Column& from, std::size_t fromRow) {
    if (to.elem > 0) std::memcpy(to.at(toRow), from.at(fromRow), to.elem);
    else to.val(toRow) = from.val(fromRow);
}

// Takes over the rows of more, leaving the fields listed in blank empty. A buffer with another
// number of fields is refused and keeps its rows.
void ResultBuffer::appendRows(ResultBuffer&& more, std::span<const std::size_t> blank) {
    if (more.fieldCount() != fieldCount()) return;
    more.complete();
    touch();
    const std::size_t count = more.loadedRows();
    if (count == 0) return;
    const auto taken = [&](std::size_t f) { return std::find(blank.begin(), blank.end(), f) == blank.end(); };
    // If either side is shared there are no blocks to move, so the rows go over one by one as
    // Values.
    if (shared_.isArray() || more.shared_.isArray()) {
        for (std::size_t r = 0; r < count; ++r) {
            std::vector<Value> cells = more.row(r);
            for (std::size_t f : blank)
                if (f < cells.size()) cells[f] = emptyValue(f);
            appendRow(cells);
        }
        return;
    }
    const std::size_t from = rows_;
    // The mask finds the remainder only because kBlockRows is a power of two. When the present
    // rows end on a block border, the incoming blocks can follow as they are and all but the last
    // stay full.
    const bool aligned = (from & (kBlockRows - 1)) == 0;
    for (std::size_t f = 0; f < columns_.size(); ++f) {
        Column& c = columns_[f];
        Column& m = more.columns_[f];
        if (aligned && taken(f) && c.elem == m.elem) {
            // Whole blocks move over as they are.
            if (c.elem > 0) {
                // Drops the empty first block that reserve may have made: with no rows yet this
                // leaves no blocks, and the incoming ones start at the front.
                c.raw.resize(from / kBlockRows);
                for (auto& b : m.raw) c.raw.push_back(std::move(b));
            } else {
                c.values.resize(from / kBlockRows);
                for (auto& b : m.values) c.values.push_back(std::move(b));
            }
            c.rows = from + count;
            continue;
        }
        // Columns that cannot take whole blocks grow by blank cells and are filled one by one;
        // fields in blank stop at the growing.
        growColumn(c, from + count);
        if (taken(f))
            for (std::size_t r = 0; r < count; ++r) copyCell(c, from + r, m, r);
    }
    rows_ = from + count;
    // The blocks of more may have been moved out, so it must not go on claiming its rows.
    more.clearRows();
}

void ResultBuffer::deleteRow(std::size_t row) {
    complete();
    touch();
    if (shared_.isArray()) {
        auto& items = shared_.array().items();
        if (row < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(row));
        return;
    }
    if (row >= rows_) return;
    for (Column& c : columns_) {
        // Each later cell moves up one place and the last is cut off. Deleting row 1 of 5 copies 2
        // to 1, 3 to 2 and 4 to 3, then shortens the column to 4.
        for (std::size_t r = row; r + 1 < rows_; ++r) copyCell(c, r, c, r + 1);
        growColumn(c, rows_ - 1);
    }
    --rows_;
}

namespace {

// order[i] is the old place of what comes to place i: {2, 0, 1} turns a, b, c into c, a, b. Each
// place must occur exactly once, because the elements are moved out.
template <class V>
void permuteVector(V& v, const std::vector<std::size_t>& order) {
    V out;
    out.reserve(v.size());
    for (std::size_t i : order) out.push_back(std::move(v[i]));
    v = std::move(out);
}

}  // namespace

void ResultBuffer::permute(const std::vector<std::size_t>& order) {
    complete();
    touch();
    if (shared_.isArray()) {
        if (order.size() == shared_.array().size()) permuteVector(shared_.array().items(), order);
        return;
    }
    // An order made for another number of rows is ignored.
    if (order.size() != rows_) return;
    for (Column& c : columns_) {
        Column out;
        out.store = c.store;
        out.width = c.width;
        out.elem = c.elem;
        // The new column gets its full size first, so the cells can be written by position.
        growColumn(out, rows_);
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (c.elem > 0) std::memcpy(out.at(i), c.at(order[i]), c.elem);
            else out.val(i) = std::move(c.val(order[i]));
        }
        c = std::move(out);
    }
}

// Fills a cell from the database's text, null data meaning no value. Row and field must exist, as
// the column path does not check them, and the generation is left to the caller.
void ResultBuffer::putText(std::size_t row, std::size_t field, const char* data, std::size_t size) {
    // Filling goes on in the columns; shared rows take the text as it is.
    if (shared_.isArray()) return storeCell(row, field, data == nullptr ? Value() : Value(std::string_view(data, size)));
    Column& c = columns_[field];
    switch (c.store) {
    case Store::Text:
        // Nothing is padded here: the blanks behind a short text are those growColumn put there,
        // so the cell must still be blank.
        if (data != nullptr && size > 0) std::memcpy(c.at(row), data, std::min<std::size_t>(size, c.width));
        break;
    case Store::Memo:
        if (data != nullptr) c.val(row) = textValue(std::string_view(data, size));
        break;
    case Store::Integer: c.put<std::int64_t>(row, data ? parseInteger(data, size) : 0); break;
    case Store::Real: c.put<double>(row, data ? parseReal(data, size) : 0.0); break;
    case Store::Date: c.put<std::int32_t>(row, data ? db::julianFromSqlDate(std::string_view(data, size)) : 0); break;
    // Only the single character "1" counts as true.
    case Store::Logical: *c.at(row) = (data != nullptr && size == 1 && data[0] == '1') ? 1 : 0; break;
    case Store::Other:
        c.val(row) = data ? textValue(std::string_view(data, size)) : Value();
        break;
    }
}

// The view points into the buffer and holds only until the cell or its storage changes. Fixed text
// comes with its padding, and types other than text and memo give an empty view.
std::string_view ResultBuffer::textCell(std::size_t row, std::size_t field) const {
    if (feed_ && row >= loadedRows()) hasRow(row);
    if (shared_.isArray()) {
        const Value* v = sharedCell(row, field);
        return v != nullptr && v->isText() ? v->text() : std::string_view();
    }
    if (row >= rows_ || field >= columns_.size()) return {};
    const Column& c = columns_[field];
    if (c.store == Store::Text) return std::string_view(c.at(row), c.width);
    if (c.store == Store::Memo) return c.val(row).text();
    return {};
}

std::string ResultBuffer::cellText(std::size_t row, std::size_t field) const {
    if (feed_ && row >= loadedRows()) hasRow(row);
    if (shared_.isArray()) {
        const Value* v = sharedCell(row, field);
        return v != nullptr ? textOf(field, *v) : std::string();
    }
    if (row >= rows_ || field >= columns_.size()) return {};
    const Column& c = columns_[field];
    switch (c.store) {
    case Store::Text:
    case Store::Memo: return std::string(textCell(row, field));
    case Store::Integer: return std::to_string(c.get<std::int64_t>(row));
    case Store::Real: {
        char buf[64];
        // The field's decimals fix the form: 3.5 with two decimals gives "3.50".
        const int n = std::snprintf(buf, sizeof buf, "%.*f", fields_[field].decimals, c.get<double>(row));
        return std::string(buf, static_cast<std::size_t>(std::max(n, 0)));
    }
    case Store::Date: {
        const std::int32_t day = c.get<std::int32_t>(row);
        if (day == 0) return std::string(8, ' ');
        const xbase::Ymd d = xbase::ymdFromJulian(day);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
        return buf;
    }
    case Store::Logical: return *c.at(row) ? "T" : "F";
    case Store::Other: return std::string(c.val(row).text());
    }
    return {};
}

// Must agree with the blanks growColumn writes, so that a new row reads the same whether the rows
// are shared or in columns.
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
    // The answer of hasRow is not needed: if the result ends before this row, the range checks
    // below give NIL.
    if (feed_ && row >= loadedRows()) hasRow(row);
    if (shared_.isArray()) {
        if (row >= shared_.array().size() || field >= fields_.size()) return Value();
        const Value* v = sharedCell(row, field);
        // A shared row that is too short or no array reads as the field's empty value; NIL for a
        // missing cell is kept for places outside the table.
        return v != nullptr ? *v : emptyValue(field);
    }
    if (row >= rows_ || field >= columns_.size()) return Value();
    const Column& c = columns_[field];
    switch (c.store) {
    case Store::Text: return textValue(std::string_view(c.at(row), c.width));
    case Store::Memo:
    case Store::Other: return c.val(row);
    case Store::Integer: return Value::integer(c.get<std::int64_t>(row));
    case Store::Real: return Value::numberDec(c.get<double>(row), fields_[field].decimals);
    case Store::Date: return Value::date(c.get<std::int32_t>(row));
    case Store::Logical: return Value(*c.at(row) != 0);
    }
    return Value();
}

std::vector<Value> ResultBuffer::row(std::size_t r) const {
    std::vector<Value> out;
    out.reserve(fields_.size());
    for (std::size_t f = 0; f < fields_.size(); ++f) out.push_back(cell(r, f));
    return out;
}

// The row must have arrived before it can be written, so the feed is asked for it first. storeCell
// does not change the generation, hence the touch here.
void ResultBuffer::setCell(std::size_t row, std::size_t field, const Value& v) {
    if (feed_ && row >= loadedRows()) hasRow(row);
    touch();
    storeCell(row, field, v);
}

// A place outside the table is ignored without a word. Callers see to the feed and the generation
// themselves.
void ResultBuffer::storeCell(std::size_t row, std::size_t field, const Value& v) {
    if (shared_.isArray()) {
        auto& items = shared_.array().items();
        if (row >= items.size() || field >= fields_.size()) return;
        Value& r = items[row];
        // A shared row that a script has replaced or shortened is repaired before the write, so
        // that the cell has its place.
        if (!r.isArray()) r = Value::newArray(0);
        if (r.array().size() <= field) r.array().resize(fields_.size());
        r.array().items()[field] = normalized(field, v);
        return;
    }
    if (row >= rows_ || field >= columns_.size()) return;
    Column& c = columns_[field];
    switch (c.store) {
    case Store::Text: {
        char* out = c.at(row);
        const std::string_view t = v.text();
        const std::size_t n = std::min<std::size_t>(t.size(), c.width);
        if (n > 0) std::memcpy(out, t.data(), n);
        // Blanks the rest of the cell, or an earlier, longer text would show through: "AB" in
        // width 5 writes two characters and three blanks.
        std::memset(out + n, ' ', c.width - n);
        break;
    }
    case Store::Memo: c.val(row) = v.isText() ? v : Value(std::string_view()); break;
    case Store::Other: c.val(row) = v; break;
    case Store::Integer: c.put<std::int64_t>(row, v.isNumber() ? v.int64() : 0); break;
    case Store::Real: c.put<double>(row, v.isNumber() ? v.num() : 0.0); break;
    case Store::Date: c.put<std::int32_t>(row, v.isDate() ? v.julian() : 0); break;
    case Store::Logical: *c.at(row) = v.logical() ? 1 : 0; break;
    }
}

// An estimate: blocks count with their reserved room, and texts held in Values with their length
// on top.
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
        n += c.raw.capacity() * sizeof(std::vector<char>) + c.values.capacity() * sizeof(std::vector<Value>);
        for (const auto& b : c.raw) n += b.capacity();
        for (const auto& b : c.values) {
            n += b.capacity() * sizeof(Value);
            for (const Value& v : b)
                if (v.isText()) n += v.text().size();
        }
    }
    return n;
}

void ResultBuffer::retypeField(std::size_t field, FieldInfo info, const std::function<Value(const Value&)>& convert) {
    if (field >= fields_.size()) return;
    const std::size_t count = rowCount();
    std::vector<Value> old;
    old.reserve(count);
    // All old values are read before the field is changed, because cell goes by the field's
    // present type and column.
    for (std::size_t r = 0; r < count; ++r) old.push_back(cell(r, field));
    // The name stays, so index_ needs no change.
    info.name = fields_[field].name;
    fields_[field] = std::move(info);
    Column c = makeColumn(fields_[field]);
    growColumn(c, rows_);
    columns_[field] = std::move(c);
    for (std::size_t r = 0; r < count; ++r) storeCell(r, field, convert(old[r]));
    touch();
}

// ---- rows still coming ------------------------------------------------------------------

namespace {

// One callback for all buffers, told true before a wait for rows and false after it.
std::function<void(bool)>& waitShown() {
    static std::function<void(bool)> shown;
    return shown;
}

}  // namespace

void ResultBuffer::setWaitShown(std::function<void(bool)> shown) { waitShown() = std::move(shown); }

void ResultBuffer::setFeed(std::shared_ptr<RowFeed> feed, std::function<void(const ResultBuffer&)> ended) {
    feed_ = std::move(feed);
    ended_.clear();
    if (ended) ended_.push_back(std::move(ended));
    // Takes what is already there. If that is the whole result, the ended callback runs before
    // setFeed returns.
    if (feed_) takeArrived();
}

// Without a feed the result is complete already and the callback runs at once; otherwise it waits
// its turn in fillFromFeed.
void ResultBuffer::onComplete(std::function<void(const ResultBuffer&)> f) {
    if (!f) return;
    if (feed_) ended_.push_back(std::move(f));
    else f(*this);
}

void ResultBuffer::fillFromFeed(std::size_t row, bool wait) const {
    if (!feed_) return;
    // The feed appends to this buffer: it is the same result growing. It
    // is taken off while it appends, so that nothing it does waits on it.
    auto* self = const_cast<ResultBuffer*>(this);
    std::shared_ptr<RowFeed> feed = std::move(feed_);
    feed_.reset();
    bool more = true;
    // A row that is already loaded is no reason to wait, even if the caller allows it; the feed
    // then only hands over what has arrived.
    if (!wait || loadedRows() > row) {
        more = feed->feed(*self, row, false);
    } else {
        const auto& shown = waitShown();
        if (shown) shown(true);
        more = feed->feed(*self, row, true);
        if (shown) shown(false);
    }
    if (more) {
        // More rows may come, so the feed goes back in its place for the next call.
        feed_ = std::move(feed);
        return;
    }
    // The list is taken off before the callbacks run, so one that registers another cannot disturb
    // the loop; with the feed gone, onComplete calls the new one directly.
    std::vector<std::function<void(const ResultBuffer&)>> ended = std::move(ended_);
    ended_.clear();
    for (const auto& f : ended)
        if (f) f(*this);
}

// Waits only when the row is not loaded yet. False means the result ended before it: row 10 needs
// eleven rows.
bool ResultBuffer::hasRow(std::size_t row) const {
    if (feed_ && loadedRows() <= row) fillFromFeed(row, true);
    return loadedRows() > row;
}

// Never waits; answers whether more rows may still come.
bool ResultBuffer::takeArrived() const {
    if (feed_) fillFromFeed(loadedRows(), false);
    return feed_ != nullptr;
}

// Asks for a row no result reaches, one below the largest number so that row + 1 does not wrap to
// 0. It repeats because one call may bring only part of the rows.
void ResultBuffer::complete() const {
    while (feed_) fillFromFeed(static_cast<std::size_t>(-1) - 1, true);
}

}  // namespace zx::table
