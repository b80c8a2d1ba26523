/*
 * Keeps a query's rows in memory under one pointer, and seeks, sorts and edits on top of them. A
 * move ends in arrive, which drops the pending edits, refreshes the script arrays and then tells
 * the listeners; during a look moveTo just sets the pointer. Edits wait in assigned_ (members) and
 * buffer_ (what a write sends). pullMirrors takes in what a script wrote into the shared arrays
 * and pushMirrors writes the engine's state back, so an edit pulls first and pushes last. dbSeek
 * and seekBin differ in where a miss leaves the pointer.
 */
#include "table/table_cursor.h"

#include <algorithm>

#include "db/typed_value.h"
#include "platform/codec.h"
#include "xbase/array.h"

namespace zx::table {

using xbase::Value;

namespace {

// The result is a view into s, so the text behind it must outlive it.
std::string_view trimmed(std::string_view s) noexcept {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// -1, 0 or 1 as a and b compare (numbers, dates, logicals).
int compareValues(const Value& a, const Value& b) noexcept {
    // The type of a picks the branch, so callers check first that both types agree. Texts fall
    // through to 0 and have to be compared by the caller.
    if (a.isNumber()) return a.num() < b.num() ? -1 : a.num() > b.num() ? 1 : 0;
    if (a.isDate()) return a.julian() < b.julian() ? -1 : a.julian() > b.julian() ? 1 : 0;
    if (a.isLogical()) return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
    return 0;
}

std::string upperText(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(platform::cp1252Upper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::vector<std::string> splitKeyFields(std::string_view list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // On "A+B DESC," the items are A, then B DESC cut to B, then an empty one that is dropped.
    // start may equal the size, as after a closing separator; the next step takes it past the end
    // and the loop stops.
    while (start <= list.size()) {
        std::size_t end = list.find_first_of(",+", start);
        if (end == std::string_view::npos) end = list.size();
        std::string_view item = trimmed(list.substr(start, end - start));
        item = item.substr(0, item.find(' '));
        if (!item.empty()) out.emplace_back(item);
        start = end + 1;
    }
    return out;
}

std::vector<std::size_t> TableCursor::keyPositions(std::string_view keyFields) const {
    std::vector<std::size_t> out;
    for (const std::string& name : splitKeyFields(keyFields))
        if (const int f = rows_.fieldIndex(name); f >= 0) out.push_back(static_cast<std::size_t>(f));
    return out;
}

bool TableCursor::dbSeek(const Value& sought, std::string_view keyFields, Origin origin) {
    const std::int64_t r = seekRow(sought, keyFields);
    const bool compound = keyFields.find_first_of(",+") != std::string_view::npos;
    // A miss on a compound key moves to the row already current, which for a script still drops
    // the edits and tells the listeners. A compound key with no known field goes to the last row,
    // like a single one.
    if (r > 0) moveTo(r, origin);
    else if (compound && !keyPositions(keyFields).empty()) moveTo(recno_, origin);
    else moveTo(recCount(), origin);
    return r > 0;
}

std::int64_t TableCursor::seekRow(const Value& sought, std::string_view keyFields) {
    const bool compound = keyFields.find_first_of(",+") != std::string_view::npos;
    const std::vector<std::size_t> keys = keyPositions(keyFields);
    const std::int64_t count = recCount();
    const auto rowText = [&](std::int64_t r, std::size_t f) {
        return rows_.cellText(static_cast<std::size_t>(r - 1), f);
    };
    if (compound && !keys.empty()) {
        // A value that is not text cannot be cut into slices, so it is compared with the first key
        // field alone.
        if (!sought.isText())
            return firstRow([&](std::int64_t r) {
                const Value cell = rows_.cell(static_cast<std::size_t>(r - 1), keys[0]);
                return cell.typeLetter() == sought.typeLetter() && compareValues(cell, sought) == 0 &&
                       (!cell.isText() || cell.text() == sought.text());
            });
        // The value cut into slices as long as the fields.
        const std::string_view value = sought.text();
        std::vector<std::string> slices;
        std::size_t at = 0;
        // With field lengths 3 and 4, "001 X12" is cut into 001 and X12 and joined as 001X12. A
        // shorter value such as "001" gives one slice, and rows are then compared on their first
        // field alone. A length of 0 takes the rest of the value.
        for (std::size_t f : keys) {
            if (at >= value.size()) break;
            const std::size_t len = rows_.fields()[f].length;
            slices.emplace_back(trimmed(value.substr(at, len == 0 ? std::string_view::npos : len)));
            at += len == 0 ? value.size() : len;
        }
        if (slices.empty()) slices.emplace_back(trimmed(value));
        std::string key;
        for (const std::string& s : slices) key += s;
        // The scan starts at the first row whose first field equals the first slice. With no such
        // row it starts at 1, since the joined texts can still agree: slices A and BC match a row
        // holding AB and C.
        std::int64_t from = 1;
        for (std::int64_t r = 1; r <= count; ++r)
            if (trimmed(rowText(r, keys[0])) == slices[0]) {
                from = r;
                break;
            }
        for (std::int64_t r = from; r <= count; ++r) {
            std::string rowKey;
            for (std::size_t i = 0; i < slices.size() && i < keys.size(); ++i) rowKey += trimmed(rowText(r, keys[i]));
            if (rowKey == key) return r;
        }
        return 0;
    }
    std::int64_t found = 0;
    if (!keys.empty() && sought.isText()) {
        const std::string value(trimmed(sought.text()));
        const std::size_t f = keys[0];
        // Text fields are read in place, without a copy per row.
        const bool inPlace = rows_.fields()[f].type == 'C';
        const auto startsWith = [&](std::int64_t r) {
            if (inPlace) return trimmed(rows_.textCell(static_cast<std::size_t>(r - 1), f)).starts_with(value);
            return trimmed(rowText(r, f)).starts_with(value);
        };
        // Halving needs a text column in byte order. When it finds nothing, the plain prefix scan
        // is skipped, as it would find nothing either; the two upper-case scans still run.
        const bool halving = inPlace && !value.empty() && textColumnInOrder(f);
        if (halving)
            if (const std::int64_t r = firstBeginningWith(f, value); r > 0) return r;
        if (!halving) found = firstRow(startsWith);
        if (found == 0) found = firstRow([&](std::int64_t r) { return upperText(trimmed(rowText(r, f))) == value; });
        if (found == 0)
            found = firstRow([&](std::int64_t r) {
                const std::string text = rowText(r, f);
                return upperText(std::string_view(text).substr(0, value.size())) == value;
            });
    } else if (!keys.empty() && !sought.isNil()) {
        found = firstRow([&](std::int64_t r) {
            const Value cell = rows_.cell(static_cast<std::size_t>(r - 1), keys[0]);
            return cell.typeLetter() == sought.typeLetter() && compareValues(cell, sought) == 0;
        });
    }
    return found;
}

bool TableCursor::textColumnInOrder(std::size_t field) {
    // The answer is kept for one field and one generation of the rows, so repeated seeks on an
    // unchanged column skip the walk.
    if (order_.field == field && order_.generation == rows_.generation()) return order_.inOrder;
    bool inOrder = true;
    std::string_view previous;
    for (std::size_t r = 0; r < rows_.rowCount() && inOrder; ++r) {
        const std::string_view cell = rows_.textCell(r, field);
        // A value with blanks before it is found by its trimmed text, which
        // sorts elsewhere; a value of blanks alone begins with nothing.
        if (!cell.empty() && cell.front() == ' ' && cell.find_first_not_of(' ') != std::string_view::npos)
            inOrder = false;
        if (r > 0 && cell < previous) inOrder = false;
        previous = cell;
    }
    order_ = {field, rows_.generation(), inOrder};
    return inOrder;
}

std::int64_t TableCursor::firstBeginningWith(std::size_t field, std::string_view value) const {
    // In byte order the texts beginning with value stand together, from the first cell not less
    // than it. With cells AB, ABC, B: value AB ends at low 0 and gives row 1; value AC ends at low
    // 2, where B does not begin with AC, and gives 0.
    std::size_t low = 0, high = rows_.rowCount();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (rows_.textCell(mid, field) < value) low = mid + 1;
        else high = mid;
    }
    if (low < rows_.rowCount() && rows_.textCell(low, field).starts_with(value)) return static_cast<std::int64_t>(low) + 1;
    return 0;
}

bool TableCursor::sortRows(std::string_view keyFields, bool descending) {
    const std::vector<std::size_t> keys = keyPositions(keyFields);
    if (keys.empty()) return false;
    std::vector<std::size_t> order(rows_.rowCount());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto compare = [&](std::size_t a, std::size_t b) {
        for (std::size_t f : keys) {
            int c = 0;
            const char type = rows_.fields()[f].type;
            if (type == 'C') {
                const std::string_view x = rows_.textCell(a, f), y = rows_.textCell(b, f);
                c = x < y ? -1 : x > y ? 1 : 0;
            } else {
                // Other cells are compared as typed values, so 9 sorts before 10. Unlike types
                // with no text among them are ranked by type letter, which keeps the order
                // consistent.
                const Value x = rows_.cell(a, f), y = rows_.cell(b, f);
                if (x.isText() || y.isText()) c = x.text() < y.text() ? -1 : x.text() > y.text() ? 1 : 0;
                else if (x.typeLetter() != y.typeLetter()) c = x.typeLetter() < y.typeLetter() ? -1 : 1;
                else c = compareValues(x, y);
            }
            // Descending turns the comparison round instead of reversing the result, so equal rows
            // keep their order under stable_sort.
            if (c != 0) return descending ? c > 0 : c < 0;
        }
        return false;
    };
    std::stable_sort(order.begin(), order.end(), compare);
    rows_.permute(order);
    return true;
}

// The edits belong to the old rows and go with them. The move is forced because the new top can
// have the same row number as before, and arrive would otherwise return without refreshing
// anything.
void TableCursor::reset(ResultBuffer rows) {
    rows_ = std::move(rows);
    assigned_.clear();
    buffer_.clear();
    arrive(hasRow(1) ? 1 : 0, true);
}

void TableCursor::skip(std::int64_t n, Origin origin) {
    if (!hasRow(1)) return moveTo(0, origin);
    // Rows still coming are waited for only as far as the move goes.
    const std::int64_t from = recno_ < 1 ? 1 : hasRow(recno_) ? recno_ : recCount();
    std::int64_t to = from + n;
    if (to < 1) to = 0;
    else if (!hasRow(to)) to = recCount() + 1;
    moveTo(to, origin);
}

void TableCursor::moveTo(std::int64_t n, Origin origin) {
    if (looks_ > 0) {
        recno_ = n;
        return;
    }
    arrive(n, origin == Origin::Script, origin);
}

void TableCursor::arrive(std::int64_t to, bool settleAlways, Origin origin) {
    const std::int64_t from = recno_;
    recno_ = to;
    // A grid move to the row already current ends here and keeps the edits; a script's move goes
    // on even to the same row.
    if (from == to && !settleAlways) return;
    assigned_.clear();
    buffer_.clear();
    arrayAt_ = to;
    // Edges and arrays are brought up to date before the listeners run, so a listener reads the
    // new row.
    edgeEof_ = eof();
    edgeBof_ = bof();
    pushMirrors();
    const Move m{from, to, origin};
    // A listener may take itself off while being told.
    const auto listeners = listeners_;
    for (const auto& [token, l] : listeners)
        if (l) l(m);
}

int TableCursor::listen(Listener l) {
    listeners_.emplace_back(++nextToken_, std::move(l));
    return nextToken_;
}

void TableCursor::unlisten(int token) {
    std::erase_if(listeners_, [&](const auto& e) { return e.first == token; });
}

// Looks nest by count: the outermost one notes the row, and the endLook that brings the count to
// zero goes back to it.
void TableCursor::beginLook() noexcept {
    if (looks_++ == 0) home_ = recno_;
}

void TableCursor::endLook() noexcept {
    if (looks_ == 0) return;
    if (--looks_ == 0) recno_ = home_;
}

// Nothing is pulled first, so a script's change still waiting in the arrays is overwritten along
// with the edits.
void TableCursor::settle() {
    assigned_.clear();
    buffer_.clear();
    pushMirrors();
}

Value TableCursor::member(std::size_t field) {
    if (!onHome()) return value(field);
    pullMirrors();
    if (field < assigned_.size() && assigned_[field]) return *assigned_[field];
    return value(field);
}

void TableCursor::assign(std::size_t field, const Value& v) {
    // Pulled first, because the push at the end overwrites the arrays and a script's change to
    // another field would be lost.
    pullMirrors();
    if (assigned_.size() < rows_.fieldCount()) assigned_.resize(rows_.fieldCount());
    if (field < assigned_.size()) assigned_[field] = v;
    // Once buffers were set apart (a write), an assigned member is written.
    if (field < buffer_.size()) buffer_[field] = v;
    pushMirrors();
}

void TableCursor::setBuffersApart() {
    pullMirrors();
    // Buffers already apart are kept; filling them again would bring back the fields that written
    // took out.
    if (!buffer_.empty()) return;
    const std::size_t n = rows_.fieldCount();
    std::vector<std::optional<Value>> apart(n);
    for (std::size_t f = 0; f < n; ++f) apart[f] = member(f);
    buffer_ = std::move(apart);
}

Value TableCursor::bufferValue(std::size_t field) {
    pullMirrors();
    // Until the buffers are apart a field's buffer is its member; afterwards an emptied slot reads
    // as NIL, the mark for leaving it out.
    if (buffer_.empty()) return member(field);
    return field < buffer_.size() && buffer_[field] ? *buffer_[field] : Value();
}

void TableCursor::setBuffer(std::size_t field, const Value& v) {
    setBuffersApart();
    if (field < buffer_.size()) buffer_[field] = v;
    pushMirrors();
}

void TableCursor::written(const std::vector<std::size_t>& fields) {
    setBuffersApart();
    for (std::size_t f : fields)
        if (f < buffer_.size()) buffer_[f].reset();
    pushMirrors();
}

void TableCursor::fieldsGrew() {
    // An empty vector means no edits and stays empty. Otherwise the new slot holds no value, so
    // the field counts as unassigned and stays out of the next write until it is set.
    if (!assigned_.empty()) assigned_.resize(rows_.fieldCount());
    if (!buffer_.empty()) buffer_.resize(rows_.fieldCount());
    // The shared arrays take the new field at their end.
    if (record_.isArray()) record_.array().resize(rows_.fieldCount());
    if (buffers_.isArray()) buffers_.array().resize(rows_.fieldCount());
    pushMirrors();
}

Value TableCursor::recordArray() {
    // Made at the first request and then handed out as the same array. Until a script asks for one
    // of the two, pushMirrors and pullMirrors return at once.
    if (!record_.isArray()) {
        record_ = Value::newArray(0);
        pushMirrors();
    }
    pullMirrors();
    return record_;
}

Value TableCursor::buffersArray() {
    if (!buffers_.isArray()) {
        buffers_ = Value::newArray(0);
        pushMirrors();
    }
    pullMirrors();
    return buffers_;
}

void TableCursor::pushMirrors() {
    if (pulling_ || (!record_.isArray() && !buffers_.isArray())) return;
    // The flag guards this method too: member and bufferValue call pullMirrors, which would take
    // the half-filled arrays for a script's edits. The pushed copies record what was put in, for
    // the next pull to compare with.
    pulling_ = true;
    const std::size_t n = rows_.fieldCount();
    if (record_.isArray()) {
        xbase::Array& r = record_.array();
        r.resize(n);
        pushedRecord_.assign(n, Value());
        for (std::size_t f = 0; f < n; ++f) {
            const Value v = onRow() || (f < assigned_.size() && assigned_[f]) ? member(f) : rows_.emptyValue(f);
            r.at(f + 1) = v;
            pushedRecord_[f] = v;
        }
    }
    if (buffers_.isArray()) {
        xbase::Array& b = buffers_.array();
        b.resize(n);
        pushedBuffers_.assign(n, Value());
        for (std::size_t f = 0; f < n; ++f) {
            const FieldInfo& info = rows_.fields()[f];
            const Value v = bufferValue(f);
            // A whole entry gets just its first item replaced, so a script holding that inner
            // array still sees the new value. A new slot, or an entry a script cut short, is built
            // afresh.
            Value& entry = b.at(f + 1);
            if (!entry.isArray() || entry.array().size() < 5)
                entry = Value(xbase::Array::of({v, Value(info.name), Value(std::string(1, info.type)),
                                                Value::integer(info.length), rows_.emptyValue(f)}));
            else
                entry.array().at(1) = v;
            pushedBuffers_[f] = v;
        }
    }
    pulling_ = false;
}

void TableCursor::pullMirrors() {
    if (pulling_ || (!record_.isArray() && !buffers_.isArray())) return;
    pulling_ = true;
    bool changed = false;
    if (record_.isArray()) {
        const xbase::Array& r = record_.array();
        // An element that differs from what was last pushed is a script's write. If aRecord[2] was
        // pushed as A and now holds B, assigned_[1] becomes B, and the push at the end carries it
        // to aBuffers[2][1].
        for (std::size_t f = 0; f < pushedRecord_.size() && f < r.size(); ++f)
            if (!sameValue(r.at(f + 1), pushedRecord_[f])) {
                if (assigned_.size() < rows_.fieldCount()) assigned_.resize(rows_.fieldCount());
                if (f < assigned_.size()) assigned_[f] = r.at(f + 1);
                if (f < buffer_.size()) buffer_[f] = r.at(f + 1);
                pushedRecord_[f] = r.at(f + 1);
                changed = true;
            }
    }
    if (buffers_.isArray()) {
        const xbase::Array& b = buffers_.array();
        for (std::size_t f = 0; f < pushedBuffers_.size() && f < b.size(); ++f) {
            const Value& entry = b.at(f + 1);
            const Value v = entry.isArray() && !entry.array().empty() ? entry.array().at(1) : Value();
            if (!sameValue(v, pushedBuffers_[f])) {
                // On the first write through aBuffers the other fields are filled in too, or they
                // would read as NIL and be left out.
                if (buffer_.empty()) {
                    buffer_.resize(rows_.fieldCount());
                    for (std::size_t g = 0; g < buffer_.size(); ++g)
                        buffer_[g] = g < assigned_.size() && assigned_[g] ? *assigned_[g] : value(g);
                }
                if (f < buffer_.size()) buffer_[f] = v;
                pushedBuffers_[f] = v;
                changed = true;
            }
        }
    }
    pulling_ = false;
    // Comes after pulling_ is cleared, as pushMirrors does nothing while it is set.
    if (changed) pushMirrors();
}

bool sameValue(const Value& a, const Value& b) noexcept {
    if (a.kind() != b.kind()) return a.isText() && b.isText() && a.text() == b.text();
    if (a.isNil()) return true;
    if (a.isLogical()) return a.logical() == b.logical();
    if (a.isNumber()) return a.num() == b.num();
    if (a.isDate()) return a.julian() == b.julian();
    if (a.isText()) return a.text() == b.text();
    return a.identity() == b.identity();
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

std::int64_t TableCursor::seekTextRow(std::string_view sought, std::size_t field) const {
    const std::int64_t count = recCount();
    // First pass: the whole value, then ever shorter, equal to a row's
    // trimmed text; second pass: a row's text beginning with it. Texts are
    // scanned whole: the server's order of texts ignores case, so a greater
    // byte does not mean the rows are past the value.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass goes down to the empty text (a row left empty); a
        // prefix of nothing would match every row, so the second stops at one.
        const std::size_t shortest = pass == 0 ? 0 : 1;
        // The length is tested before it is lowered, so ABX is tried as ABX, AB, A and, in the
        // first pass, the empty text. With rows ABC and AB, row 2 is found: it equals AB in the
        // first pass, before prefixes are tried.
        for (std::size_t len = sought.size() + 1; len-- > shortest;) {
            const std::string_view key = sought.substr(0, len);
            for (std::int64_t r = 1; r <= count; ++r) {
                const std::string_view cell = trimmed(rows_.textCell(static_cast<std::size_t>(r - 1), field));
                const bool hit = pass == 0 ? cell == key : cell.substr(0, key.size()) == key;
                if (hit) return r;
            }
        }
    }
    return 0;
}

TableCursor::Seek TableCursor::seekBin(const Value& sought, std::string_view fieldName, Origin origin) {
    const int f = rows_.fieldIndex(fieldName);
    if (f < 0) return Seek::NoSuchField;
    const auto field = static_cast<std::size_t>(f);
    const char type = rows_.fields()[field].type;
    const std::int64_t before = recno_;
    if (sought.isText()) {
        if (type != 'C' && type != 'M') {
            goBottom(origin);
            return Seek::TypeMismatch;
        }
        if (const std::int64_t r = seekTextRow(trimmed(sought.text()), field); r > 0) {
            moveTo(r, origin);
            return Seek::Found;
        }
        // A text miss stays on the starting row, though for a script this move still settles the
        // edits; a miss on other types goes to the top.
        moveTo(before, origin);
        return Seek::NotFound;
    }
    const bool dateInText = sought.isDate() && (type == 'C' || type == 'M');
    for (std::int64_t r = 1; r <= recCount(); ++r) {
        const auto row = static_cast<std::size_t>(r - 1);
        Value cell = dateInText ? Value::date(db::julianFromSqlDate(rows_.textCell(row, field))) : rows_.cell(row, field);
        if (cell.typeLetter() != sought.typeLetter()) {
            goBottom(origin);
            return Seek::TypeMismatch;
        }
        const int c = compareValues(cell, sought);
        if (c == 0) {
            moveTo(r, origin);
            return Seek::Found;
        }
        // Rows are taken to ascend, so a cell past the sought value ends the search: seeking 5 in
        // 2, 4, 7, 9 stops at 7.
        if (c > 0) break;
    }
    goTop(origin);
    return Seek::NotFound;
}

}  // namespace zx::table
