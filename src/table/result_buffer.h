// The rows of a table cursor, held whole in memory.
//
// A result buffer is a list of fields and, per field, one typed column of
// values: text fields as one block of fixed-width bytes (every value padded
// or cut to the field's length), memos as their own texts, numbers as
// integers or floating numbers, dates as day numbers and logicals as bytes.
// No runtime value is kept per cell: a cell becomes a value only when it is
// read, so a large result costs what its data costs.
//
// Fields are found by name in constant time (names upper case, trimmed).
// Rows are counted from 0 here; the cursor above counts them from 1.
//
// Columns are held in blocks of kBlockRows rows: a column grows a block at
// a time (the first block as the rows need it), so a large result is never
// copied to grow and never holds more than one block it does not use.
//
// Rows may still be coming when the buffer is handed over (a result read
// from the server while the first rows are shown): a feed appends them in
// order. Whatever needs the whole result (the row count, a change of the
// rows, the rows as an array) waits for the feed to end; reading a row
// waits only until that row is there. The buffer is then exactly what a
// whole load would have made.
//
// Once a script asks for the rows as an array (aDataFill), the rows are
// made into that array once and the buffer keeps them there from then on:
// the script and the cursor share one set of rows, so what the script
// writes into it (a cell, a row added) is the cursor's, and a later read
// copies nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xbase/array.h"
#include "xbase/value.h"

namespace zx::table {

// A field's description as the cursor shows it: name (upper case, trimmed),
// type letter ("C", "M", "N", "D", "L" or another), length and decimals.
struct FieldInfo {
    std::string name;
    char type = 'C';
    std::uint32_t length = 0;
    int decimals = 0;
};

class ResultBuffer;

// Rows still coming into a buffer, handed over in order.
class RowFeed {
public:
    virtual ~RowFeed() = default;
    // Appends to `into` the rows that have come. With `wait`, first waits
    // until `into` holds more than `row` rows or nothing more will come.
    // Answers whether more rows may still come.
    virtual bool feed(ResultBuffer& into, std::size_t row, bool wait) = 0;
};

class ResultBuffer {
public:
    static constexpr unsigned kBlockShift = 13;
    static constexpr std::size_t kBlockRows = std::size_t{1} << kBlockShift;

    ResultBuffer() = default;
    explicit ResultBuffer(std::vector<FieldInfo> fields) { setFields(std::move(fields)); }
    ResultBuffer(const ResultBuffer& other);
    ResultBuffer& operator=(const ResultBuffer& other);
    ResultBuffer(ResultBuffer&&) noexcept = default;
    ResultBuffer& operator=(ResultBuffer&&) noexcept = default;
    ~ResultBuffer() = default;

    // Replaces the fields (and drops every row).
    void setFields(std::vector<FieldInfo> fields);
    // A new last field, empty in every row; answers its position.
    std::size_t addField(FieldInfo field);
    const std::vector<FieldInfo>& fields() const noexcept { return fields_; }
    std::size_t fieldCount() const noexcept { return fields_.size(); }
    // The field's position (from 0), or -1. Upper case and trimming are
    // applied to the name asked.
    int fieldIndex(std::string_view name) const;

    // The number of rows: waits for rows still coming.
    std::size_t rowCount() const {
        if (feed_) complete();
        return shared_.isArray() ? shared_.array().size() : rows_;
    }
    void clearRows() noexcept;
    void reserve(std::size_t rows);

    // ---- rows still coming ----------------------------------------------------------
    // The feed the rest of the rows come from (a buffer that already holds
    // the first ones). `ended` is run once, when the last row is in, with
    // the buffer that holds them (the rows may have moved meanwhile).
    void setFeed(std::shared_ptr<RowFeed> feed, std::function<void(const ResultBuffer&)> ended = {});
    // Runs `f` when the last row is in (at once when no rows are coming).
    void onComplete(std::function<void(const ResultBuffer&)> f);
    // Whether rows may still come.
    bool streaming() const noexcept { return feed_ != nullptr; }
    // The rows held now, without waiting.
    std::size_t loadedRows() const noexcept { return shared_.isArray() ? shared_.array().size() : rows_; }
    // Whether row `row` (from 0) exists: waits only until it has come.
    bool hasRow(std::size_t row) const;
    // Takes in what has come, without waiting; answers whether rows may
    // still come.
    bool takeArrived() const;
    // Waits for the last row.
    void complete() const;
    // What a wait for rows shows (the program's busy pointer): called with
    // true before a wait that may be long and with false after it.
    static void setWaitShown(std::function<void(bool)> shown);

    // Appends the rows of `more` (as many fields); whole blocks move over.
    // The fields listed in `blank` are not taken from `more`: they get
    // their empty value (for a filling by putText after).
    void appendRows(ResultBuffer&& more, std::span<const std::size_t> blank = {});
    // Blank rows at the end, for a fill by putText; and dropping the rows
    // past `rows` again.
    void growRows(std::size_t count);
    void truncateRows(std::size_t rows);

    // The value of a cell; NIL out of range.
    xbase::Value cell(std::size_t row, std::size_t field) const;
    // The empty value of a field's type (blanks of its length for "C").
    xbase::Value emptyValue(std::size_t field) const;
    // The whole row in field order.
    std::vector<xbase::Value> row(std::size_t row) const;

    // Row edits. A value of another type than the field's stores the
    // field's empty value; texts are padded or cut to the field's length.
    void setCell(std::size_t row, std::size_t field, const xbase::Value& value);
    // Appends a row of empty values; answers its index.
    std::size_t appendBlankRow();
    // Appends a row from values in field order (missing ones empty).
    std::size_t appendRow(std::span<const xbase::Value> values);
    void deleteRow(std::size_t row);
    // Reorders the rows: the new row i is the old row order[i].
    void permute(const std::vector<std::size_t>& order);

    // Fast filling from the server's texts: one call per cell, in field
    // order, after appendBlankRow(). `data` null is SQL NULL.
    void putText(std::size_t row, std::size_t field, const char* data, std::size_t size);

    // The bytes a text cell holds (fixed width), without making a value.
    std::string_view textCell(std::size_t row, std::size_t field) const;

    // A cell as text: texts as held, numbers with their decimals, dates
    // as YYYYMMDD, logicals as T or F.
    std::string cellText(std::size_t row, std::size_t field) const;

    // Memory the rows take (for the measures).
    std::size_t bytesUsed() const noexcept;

    // Gives a field another type, length and decimals (its name stays);
    // every cell becomes what `convert` makes of its old value.
    void retypeField(std::size_t field, FieldInfo info,
                     const std::function<xbase::Value(const xbase::Value&)>& convert);

    // A number that changes with every change of the rows or fields (cells
    // filled by putText after appendBlankRow count with the append), so
    // that what was learnt about them (a column found in order) can be
    // known to be still true.
    std::uint64_t generation() const noexcept;

    // The rows as an array of rows (each an array of values in field
    // order), shared with the buffer from then on.
    xbase::Value sharedRows();
    bool rowsShared() const noexcept { return shared_.isArray(); }

private:
    enum class Store : std::uint8_t { Text, Memo, Integer, Real, Date, Logical, Other };
    // A column in blocks of kBlockRows rows. Text: `width` bytes a row;
    // numbers 8 bytes, dates 4, logicals 1 (in `raw`); memos and other
    // values as values (in `values`).
    struct Column {
        Store store = Store::Other;
        std::uint32_t width = 0;
        std::uint32_t elem = 0;  // bytes a row in `raw`; 0: held in `values`
        std::size_t rows = 0;
        std::vector<std::vector<char>> raw;
        std::vector<std::vector<xbase::Value>> values;

        char* at(std::size_t row) noexcept { return raw[row >> kBlockShift].data() + (row & (kBlockRows - 1)) * elem; }
        const char* at(std::size_t row) const noexcept {
            return raw[row >> kBlockShift].data() + (row & (kBlockRows - 1)) * elem;
        }
        xbase::Value& val(std::size_t row) noexcept { return values[row >> kBlockShift][row & (kBlockRows - 1)]; }
        const xbase::Value& val(std::size_t row) const noexcept {
            return values[row >> kBlockShift][row & (kBlockRows - 1)];
        }
        template <class T>
        T get(std::size_t row) const noexcept {
            T t;
            std::memcpy(&t, at(row), sizeof t);
            return t;
        }
        template <class T>
        void put(std::size_t row, T t) noexcept {
            std::memcpy(at(row), &t, sizeof t);
        }
    };
    static Store storeOf(const FieldInfo& f) noexcept;
    static Column makeColumn(const FieldInfo& f);
    // Grows (or cuts) a column to `rows` rows; new rows hold the empty value.
    void growColumn(Column& c, std::size_t rows);
    void copyCell(Column& to, std::size_t toRow, const Column& from, std::size_t fromRow);
    void fillFromFeed(std::size_t row, bool wait) const;
    void touch() noexcept;
    // setCell without marking a change (the caller marks it once).
    void storeCell(std::size_t row, std::size_t field, const xbase::Value& v);

    // The shared rows: a cell as held (null when the row or the cell is
    // missing), a value made as the field's column would hold it, and a
    // cell's text form.
    const xbase::Value* sharedCell(std::size_t row, std::size_t field) const noexcept;
    xbase::Value normalized(std::size_t field, const xbase::Value& v) const;
    std::string textOf(std::size_t field, const xbase::Value& v) const;

    std::vector<FieldInfo> fields_;
    std::vector<Column> columns_;
    xbase::Value shared_;
    std::unordered_map<std::string, int> index_;
    std::size_t rows_ = 0;
    std::uint64_t generation_ = 0;
    // Rows still coming, and what runs when the last has come.
    mutable std::shared_ptr<RowFeed> feed_;
    mutable std::vector<std::function<void(const ResultBuffer&)>> ended_;
};

// The name as fields are found: upper case, blanks around it cut.
std::string fieldKey(std::string_view name);

}  // namespace zx::table
