/*
 * Reads the fields of a table from the dictionary rows or from the server's column catalog and
 * brings both into FieldShape lists, which can be turned into script field lists and back. Column
 * values arrive as script values, so small helpers first reduce them to a number, a type letter or
 * a width. The dictionary side already stores type letters; the server side derives them from the
 * SQL type name through an ordered chain of tests. Dictionary reading answers a missing connection
 * with an empty list, while server reading keeps a failed query apart from a table without
 * columns.
 */
#include "db/table_structure.h"

#include <charconv>

#include "db/class_support.h"
#include "db/dictionary_support.h"
#include "platform/codec.h"
#include "xbase/array.h"

namespace zx::db {

using dict::cellText;
using dict::item;
using xbase::Array;
using xbase::Value;

namespace {

// Text is read up to the first character that is no digit, so "12.5" gives 12. When no number
// starts the text, `n` keeps its 0.
int toInt(const Value& v) {
    if (v.isNumber()) return static_cast<int>(v.int64());
    const std::string t = cellText(v);
    int n = 0;
    std::from_chars(t.data(), t.data() + t.size(), n);
    return n;
}

// Only the first letter counts, in upper case: "numeric" gives 'N'. A missing type is taken as
// character.
char letterOf(const Value& v) {
    const std::string t = platform::cp1252Upper(cellText(v));
    return t.empty() ? 'C' : t.front();
}

// The display width of "int(11)"; 0 when none is written.
int displayWidth(std::string_view columnType) {
    const std::size_t open = columnType.find('(');
    if (open == std::string_view::npos) return 0;
    int n = 0;
    // Reading stops at the closing bracket, so "int(11) unsigned" gives 11.
    std::from_chars(columnType.data() + open + 1, columnType.data() + columnType.size(), n);
    return n;
}

}  // namespace

std::vector<FieldShape> dictionaryStructure(xbase::Vm& vm, std::string_view table) {
    DataDictionary& d = DataDictionary::of(vm);
    // The connection is that of the ZXCAMPOS table, which need not be the one holding the table
    // described.
    const Value conn = dict::connectionFor(vm, d.dataSource("ZXCAMPOS", false, false));
    if (!conn.isObject()) return {};
    const SelectedRows rows = dict::rowsOrNone(
        vm, conn,
        "SELECT CAM_NAME,CAM_TYPE,CAM_LEN,CAM_DEC,CAM_EXTRA FROM ZXCAMPOS WHERE CAM_TABLE=" +
            sqlLiteral(vm, conn, dict::upperName(table)) + " ORDER BY CAM_ORDEN,CAM_NAME");
    std::vector<FieldShape> out;
    for (const auto& r : rows.rows) {
        // The five cells are read by position below, so a shorter row is skipped.
        if (r.size() < 5) continue;
        FieldShape f;
        f.name = cellText(r[0]);
        f.type = letterOf(r[1]);
        f.length = toInt(r[2]);
        f.decimals = toInt(r[3]);
        f.extra = cellText(r[4]);
        out.push_back(std::move(f));
    }
    return out;
}

std::optional<std::vector<FieldShape>> serverStructure(xbase::Vm& vm, const Value& connection,
                                                       std::string_view table) {
    auto read = [&](std::string_view name) {
        return selectRows(vm, connection,
                          "SELECT COLUMN_NAME,DATA_TYPE,CHARACTER_MAXIMUM_LENGTH,NUMERIC_PRECISION,NUMERIC_SCALE,"
                          "COLUMN_TYPE,IS_NULLABLE,EXTRA,COLUMN_KEY,COLUMN_DEFAULT,COLUMN_COMMENT FROM information_schema.COLUMNS "
                          "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" +
                              sqlLiteral(vm, connection, name) + " ORDER BY ORDINAL_POSITION");
    };
    const std::string given(trimBlanks(table));
    auto rows = read(given);
    // No value means the query itself failed. An unknown table passes this point with zero rows
    // and ends as an empty list.
    if (!rows) return std::nullopt;
    if (rows->rows.empty()) {
        // Some servers compare table names by case. When the given spelling finds no columns,
        // upper and then lower case are tried; a failed retry is ignored and the first, empty
        // answer stands.
        for (const std::string& other : {platform::cp1252Upper(given), platform::cp1252Lower(given)}) {
            if (other == given) continue;
            auto again = read(other);
            if (again && !again->rows.empty()) {
                rows = std::move(again);
                break;
            }
        }
    }
    std::vector<FieldShape> out;
    for (const auto& r : rows->rows) {
        if (r.size() < 11) continue;
        FieldShape f;
        f.name = platform::cp1252Upper(cellText(r[0]));
        const std::string type = platform::cp1252Lower(cellText(r[1]));
        f.sqlType = platform::cp1252Lower(cellText(r[5]));
        f.nullable = platform::cp1252Upper(cellText(r[6])) == "YES";
        f.autoIncrement = platform::cp1252Lower(cellText(r[7])).find("auto_increment") != std::string::npos;
        f.primary = platform::cp1252Upper(cellText(r[8])) == "PRI";
        if (r[9].isText()) {
            // MariaDB writes a text default as its literal ('Sin nota').
            std::string d(r[9].text());
            while (!d.empty() && d.back() == ' ') d.pop_back();
            if (d.size() >= 2 && d.front() == '\'' && d.back() == '\'') d = d.substr(1, d.size() - 2);
            // A default written as the word NULL leaves defaultValue unset, while an empty literal
            // '' sets it to an empty text.
            if (platform::cp1252Upper(d) != "NULL") f.defaultValue = d;
        }
        f.comment = cellText(r[10]);
        // The order of these tests matters, since several look for part of a name: "longtext" is
        // caught by "text" and "varbinary" by "binary" before the later cases are reached.
        if (type == "char" || type == "varchar") {
            f.type = 'C';
            f.length = toInt(r[2]);
        } else if (type.find("text") != std::string::npos) {
            f.type = 'M';
            f.length = 10;
        } else if (type.find("blob") != std::string::npos || type.find("binary") != std::string::npos) {
            f.type = 'B';
        } else if (type == "date") {
            f.type = 'D';
            f.length = 8;
        } else if (type == "tinyint" && f.sqlType.starts_with("tinyint(1)")) {
            // Tested ahead of the general "int" case, which would match tinyint too. A tinyint(4)
            // fails here and becomes an 'I' of width 4.
            f.type = 'L';
            f.length = 1;
        } else if (type.find("int") != std::string::npos) {
            f.type = 'I';
            // The length is 0 when the server writes the type without a width, as in plain "int".
            f.length = displayWidth(f.sqlType);
        } else if (type == "decimal" || type == "numeric" || type == "float" || type == "double") {
            f.type = 'N';
            f.length = toInt(r[3]);
            f.decimals = toInt(r[4]);
        } else {
            f.type = 'C';
            // Date with time is handled as text of 19 characters, the length of "2005-01-20
            // 10:30:00".
            f.length = type == "datetime" || type == "timestamp" ? 19 : toInt(r[2]);
        }
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<FieldShape> fieldsFromList(const Value& list) {
    std::vector<FieldShape> out;
    if (!list.isArray()) return out;
    for (const Value& f : list.array().items()) {
        if (!f.isArray()) continue;
        FieldShape s;
        s.name = cellText(item(f, 1));
        s.type = letterOf(item(f, 2));
        s.length = toInt(item(f, 3));
        s.decimals = toInt(item(f, 4));
        s.extra = cellText(item(f, 5));
        out.push_back(std::move(s));
    }
    return out;
}

// The positions are those fieldsFromList reads, so name, letter, length, decimals and the optional
// extra survive a round trip. SQL type, key, default and comment are not carried over.
Value fieldsToList(const std::vector<FieldShape>& fields, bool withExtra) {
    Value out(Array::make(0));
    for (const FieldShape& f : fields) {
        std::vector<Value> v{Value(f.name), Value(std::string(1, f.type)), Value(f.length), Value(f.decimals)};
        if (withExtra) v.push_back(Value(f.extra));
        out.array().push(Value(Array::of(std::move(v))));
    }
    return out;
}

}  // namespace zx::db
