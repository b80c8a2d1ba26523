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
// Once a script asks for the rows as an array (aDataFill), the rows are
// made into that array once and the buffer keeps them there from then on:
// the script and the cursor share one set of rows, so what the script
// writes into it (a cell, a row added) is the cursor's, and a later read
// copies nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

class ResultBuffer {
public:
    ResultBuffer() = default;
    explicit ResultBuffer(std::vector<FieldInfo> fields) { setFields(std::move(fields)); }

    // Replaces the fields (and drops every row).
    void setFields(std::vector<FieldInfo> fields);
    // A new last field, empty in every row; answers its position.
    std::size_t addField(FieldInfo field);
    const std::vector<FieldInfo>& fields() const noexcept { return fields_; }
    std::size_t fieldCount() const noexcept { return fields_.size(); }
    // The field's position (from 0), or -1. Upper case and trimming are
    // applied to the name asked.
    int fieldIndex(std::string_view name) const;

    std::size_t rowCount() const noexcept { return shared_.isArray() ? shared_.array().size() : rows_; }
    void clearRows() noexcept;
    void reserve(std::size_t rows);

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
    struct Column {
        Store store = Store::Other;
        std::uint32_t width = 0;
        std::string text;                  // Text: rows * width bytes
        std::vector<xbase::Value> values;  // Memo and Other
        std::vector<std::int64_t> ints;    // Integer
        std::vector<double> reals;         // Real
        std::vector<std::int32_t> dates;   // Date
        std::vector<std::uint8_t> flags;   // Logical
    };
    static Store storeOf(const FieldInfo& f) noexcept;
    void growColumn(Column& c, std::size_t rows);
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
};

// The name as fields are found: upper case, blanks around it cut.
std::string fieldKey(std::string_view name);

}  // namespace zx::table
