// A small table held in an array of rows (each row an array of values),
// with named fields and a row pointer. Rows live in one shared array value,
// so a script that holds the rows sees every change.
//
// Rows are numbered from 1; the pointer is 0 when the table is empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::table {

class RddArray {
public:
    RddArray() : data_(xbase::Value::newArray(0)) {}

    // The rows (an array of arrays) and the field names.
    const xbase::Value& data() const noexcept { return data_; }
    const std::vector<std::string>& fields() const noexcept { return fields_; }
    // The field members: the current row's values, or the empty values.
    const std::vector<xbase::Value>& members() const noexcept { return members_; }
    void setMember(std::size_t field, const xbase::Value& v);

    // Takes an array as rows: false (and an empty table) for anything
    // else or no rows. Rows that are not arrays become one-column rows;
    // fields COL01, COL02... one per column of the first row.
    bool setArray(const xbase::Value& rows);
    // Takes rows and field names as they are (a cursor's copy).
    void assign(std::vector<std::string> fields, const xbase::Value& rows);

    std::int64_t recCount() const noexcept;
    std::int64_t recno() const noexcept { return recno_; }
    bool eof() const noexcept { return eof_ || recCount() == 0; }

    // n beyond the rows: end of file; the pointer is n cut to the count.
    void goTo(std::int64_t n);
    void goTop() { goTo(1); }
    void goBottom() { goTo(recCount()); }
    void skip(std::int64_t n) { goTo(recno_ + n); }

    // The empty value of each column's type (judged by the first row);
    // without rows every member takes its field's name (the answer holds
    // NILs).
    std::vector<xbase::Value> setEmpty();

    // 1-based position of a field (upper case); 0 when absent.
    std::size_t fieldPos(std::string_view name) const;
    xbase::Value fieldGet(const xbase::Value& nameOrPosition) const;

    // A field not yet there is added; with `toRows` every row gets the
    // value as its new last column.
    void addField(std::string_view name, bool toRows, const xbase::Value& value);
    // Puts the value in the current row (a first row made when empty; an
    // unknown field added to every row).
    xbase::Value replace(std::string_view name, const xbase::Value& value);
    // A row of empty values, made current.
    void append();
    // Removes row n (0: the current) and goes to the same position.
    void deleteRow(std::int64_t n);
    void zap();
    // Keeps the first row of each distinct value of column n (from 1).
    void setUnique(std::size_t column);

private:
    xbase::Array& rows();
    const xbase::Array& rows() const;

    xbase::Value data_;
    std::vector<std::string> fields_;
    std::vector<xbase::Value> members_;
    std::int64_t recno_ = 0;
    bool eof_ = true;
};

}  // namespace zx::table
