/*
 * Turns the buffers of a row into the text of INSERT, REPLACE and UPDATE statements. Each value
 * passes through renderValue(), which picks a form from the column's type and the value's own type
 * and leaves the quoting to the SqlBuilder. The statement functions skip buffers that are not
 * physical or hold no value, and report the positions they rendered, so a caller can tell which
 * were written. For a multi-row INSERT, the first row's insertStatement() starts an InsertBatch,
 * and later rows come from insertValues() with that batch's columns, so that the values line up.
 */
#include "table/row_writer.h"

#include <cmath>
#include <cstdio>

#include "platform/codec.h"

namespace zx::table {

using xbase::Value;

namespace {

// Line ends are dropped, not replaced by a blank: "AB\r\nCD" becomes "ABCD".
void removeLineEnds(std::string& s) {
    std::erase_if(s, [](char ch) { return ch == '\r' || ch == '\n'; });
}

// A value is a server call only when it is one of the listed calls, whole
// (blanks around and the case of its letters aside). A list entry names the
// call as "CURDATE()", "CURDATE(" or "CURDATE": the call without arguments.
// A text that merely begins with one is data like any other, quoted.
bool isListedFunction(std::string_view trimmed, const WriteOptions& o) {
    if (trimmed.empty()) return false;
    const std::string value = platform::cp1252Upper(trimmed);
    for (const std::string& f : o.functions) {
        std::string call = platform::cp1252Upper(trimBlanksOf(f));
        // A blank entry would otherwise be completed to "()", and a text of just that would go out
        // unquoted.
        if (call.empty()) continue;
        if (call.back() == '(') call += ')';
        else if (call.find('(') == std::string::npos) call += "()";
        if (call == value) return true;
    }
    return false;
}

// Writes the number with the column's fixed decimals. Infinity and NaN are refused because their
// printed form is no SQL number.
std::string numberText(const WriteColumn& c, double v) {
    const int decimals = std::max(c.decimals, 0);
    if (!std::isfinite(v)) throw WriteError("El valor del campo " + c.name + " no es un número");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string text(buf);
    // A small negative number can round to zero and keep its sign: -0.004 with 2 decimals prints
    // "-0.00" and becomes "0.00". A text such as "-0.05" has another digit and keeps the sign.
    if (text == "-0" || text.starts_with("-0.") && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    // The sign and the decimal point count towards the width. With length 5 and 2 decimals the
    // limit is 7 characters: 1234.56 fits and 12345.67 is refused. A length of 0 means no limit.
    const std::size_t width = c.length == 0 ? 0 : c.length + static_cast<std::size_t>(decimals);
    if (width != 0 && text.size() > width)
        throw WriteError("El valor " + text + " no cabe en el campo " + c.name + " (" + std::to_string(c.length) +
                         "," + std::to_string(decimals) + ")");
    return text;
}

// A value that is not text, such as nil, is written as an empty text. The order matters: line ends
// go first, then blanks, then the cut to the column's length, so the characters removed do not use
// up room.
std::string textValue(const SqlBuilder& b, const WriteColumn& c, const Value& v, const WriteOptions& o) {
    std::string s(v.isText() ? v.text() : std::string_view());
    const bool memo = c.type == 'M';
    if (c.type == 'C') removeLineEnds(s);
    s = std::string(trimBlanksOf(s));
    if (c.type == 'C' && c.length != 0 && s.find('\r') == std::string::npos && s.size() > c.length) {
        s.resize(c.length);
        // The cut can leave a blank at the end: "AB CD" with length 3 becomes "AB ", then "AB".
        s = std::string(trimBlanksOf(s));
    }
    // Outside SQL Server a memo ends with a line feed, so an empty one is written as a single line
    // feed. Having got that ending it no longer equals a listed call, so it is quoted below.
    if (memo && !o.mssql && (s.empty() || s.back() != '\n')) s += '\n';
    if (o.mysql && isListedFunction(trimBlanksOf(s), o)) return std::string(trimBlanksOf(s));
    return b.quote(s);
}

}  // namespace

// A text in a date column is read in the dialect's form first and as DD/MM/AAAA second; if neither
// fits, it becomes the empty date. Nil is an empty text in C and M columns and NULL in the others.
std::string renderValue(const SqlBuilder& b, const WriteColumn& c, const WriteOptions& o) {
    Value v = c.value;
    if (c.type == 'D' && v.isText()) {
        std::int32_t day = sqlTextToDate(v.text(), b.dialect().dateForm);
        if (day == 0) day = sqlTextToDate(v.text(), "DD/MM/AAAA");
        v = Value::date(day);
    }
    // A text given for a number or logical column also goes out as a quoted literal, without being
    // cut to the column's length.
    const bool asText = (c.type == 'C' || c.type == 'M') ? v.isText() || v.isNil() : v.isText();
    if (asText) return textValue(b, c, v, o);
    if ((c.type == 'C' || c.type == 'M') && !v.isText()) {
        // A value of another type in a text field: its own type decides.
        if (!v.isNumber() && !v.isDate() && !v.isLogical()) return textValue(b, c, Value(""), o);
    }
    if (v.isLogical()) return v.logical() ? "1" : "0";
    if (v.isNumber()) return numberText(c, v.num());
    if (v.isDate()) return b.literal(v, o.dateNull);
    return "NULL";
}

// When a name comes twice the first buffer wins, and the later one is not listed in written.
RowStatement insertStatement(const SqlBuilder& b, std::string_view table, const std::vector<WriteColumn>& cols,
                             bool replace, const WriteOptions& o) {
    RowStatement out;
    std::vector<std::size_t> use;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const WriteColumn& c = cols[i];
        if (!c.physical || !c.present) continue;
        bool listed = false;
        for (const std::string& n : out.columns) listed = listed || n == c.name;
        if (listed) continue;
        out.columns.push_back(c.name);
        use.push_back(i);
    }
    if (use.empty()) return out;
    std::string names;
    for (const std::string& n : out.columns) names += (names.empty() ? "" : ",") + n;
    std::string values;
    for (std::size_t k = 0; k < use.size(); ++k) values += (k ? ", " : "") + renderValue(b, cols[use[k]], o);
    // InsertBatch::start() looks for " VALUES " with a blank on both sides, so this wording has to
    // stay in step with it.
    out.text = std::string(replace ? "REPLACE INTO " : "INSERT INTO ") + std::string(table) + " (" + names +
               ") VALUES (" + values + " )";
    out.written = std::move(use);
    return out;
}

// Walks the given columns in their order, not the row's, so that each value lands under its name.
// For columns A,B and a row holding just B=2 the text is "(DEFAULT, 2 )". A buffer whose name is
// not among the columns is left out of both the text and written.
RowStatement insertValues(const SqlBuilder& b, const std::vector<std::string>& columns,
                          const std::vector<WriteColumn>& cols, const WriteOptions& o) {
    RowStatement out;
    std::string values;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        std::string rendered = "DEFAULT";
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (cols[i].physical && cols[i].present && cols[i].name == columns[k]) {
                rendered = renderValue(b, cols[i], o);
                out.written.push_back(i);
                break;
            }
        values += (k ? ", " : "") + rendered;
    }
    out.columns = columns;
    out.text = "(" + values + " )";
    return out;
}

RowStatement updateStatement(const SqlBuilder& b, std::string_view table, const std::vector<WriteColumn>& cols,
                             std::string_view condition, const WriteOptions& o) {
    RowStatement out;
    std::string sets;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const WriteColumn& c = cols[i];
        if (!c.physical || !c.present) continue;
        sets += (sets.empty() ? "" : ", ") + c.name + "=" + renderValue(b, c, o);
        out.written.push_back(i);
    }
    if (sets.empty()) return out;
    std::string where(trimBlanksOf(condition));
    std::string upper = where;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The word is looked for anywhere in the condition and in either case, so the answer of
    // keyCondition() is kept as it is, while ID=1 becomes WHERE ID=1.
    if (upper.find("WHERE ") == std::string::npos) where = "WHERE " + where;
    out.text = "UPDATE " + std::string(table) + " SET " + sets + " " + where;
    return out;
}

// For "A+B" with the values 1 and "x" the answer is " WHERE A=1 AND B='x'". The comma added to the
// list closes the last field without a second copy of that step after the loop.
std::string keyCondition(const SqlBuilder& b, std::string_view keyFields, const KeyValue& valueOf,
                         std::string_view qualifier) {
    std::string out;
    std::string item;
    std::vector<std::string> fields;
    for (char ch : std::string(keyFields) + ",") {
        if (ch == ',' || ch == '+') {
            std::string_view f = trimBlanksOf(item);
            // Just the first word of an item is the field, so "NAME DESC" counts as NAME.
            if (const auto blank = f.find(' '); blank != std::string_view::npos) f = f.substr(0, blank);
            if (!f.empty()) fields.emplace_back(f);
            item.clear();
        } else {
            item += ch;
        }
    }
    if (fields.empty()) return {};
    for (const std::string& f : fields) {
        Value v;
        // One unknown field empties the whole condition: a partial key could match more rows than
        // the current one.
        if (!valueOf(f, v)) return {};
        out += (out.empty() ? " WHERE " : " AND ") + (qualifier.empty() ? f : std::string(qualifier) + "." + f) +
               b.where("=", v);
    }
    return out;
}

void InsertBatch::start(const RowStatement& first) {
    columns_ = first.columns;
    text_ = first.text;
    // Only the first match is split over lines, the one in the statement's head, so values holding
    // the same word stay as they are.
    if (const auto p = text_.find(" VALUES "); p != std::string::npos) text_.replace(p, 8, "\r\n VALUES \r\n");
    rows_ = 1;
}

// Each further row brings its own leading comma, so the text is a complete statement after start()
// and after each add().
void InsertBatch::add(const RowStatement& values) {
    text_ += "\r\n,\r\n\r\n" + values.text;
    ++rows_;
}

void InsertBatch::clear() noexcept {
    columns_.clear();
    text_.clear();
    rows_ = 0;
}

}  // namespace zx::table
