/*
 * Builds the pieces of SQL that carry values: literals, comparisons, LIKE patterns, lists and
 * dates, along with small helpers that cut conditions and tables out of statement text. The
 * comparisons meet in appendWhere(), which chooses the form by type and passes texts to
 * putQuoted(), where the session or a given function does the escaping. Placeholder characters are
 * turned back and wildcards escaped before that quoting, since either done later would break the
 * literal. DateForm finds the year, month and day once and then writes dates by position.
 */
#include "table/sql_conditions.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "db/mysql_connection.h"
#include "platform/codec.h"
#include "table/sql_text.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/number.h"

namespace zx::table {

using xbase::Value;

std::string numberLiteral(const Value& v);

// Two control characters stand for the quote and the backslash inside a text. They are turned back
// before quoting, so that the real characters are then escaped like any other.
std::string undoPlaceholders(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\x1D') c = '\'';
        else if (c == '\x1C') c = '\\';
    }
    return out;
}

namespace {

bool holdsPlaceholder(std::string_view t) noexcept {
    return std::memchr(t.data(), '\x1D', t.size()) != nullptr || std::memchr(t.data(), '\x1C', t.size()) != nullptr;
}

}  // namespace

// Only blanks are removed, not tabs or line ends. The answer is a view into the caller's text and
// is valid no longer than that text.
std::string_view trimBlanksOf(std::string_view s) noexcept {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

namespace {

std::string_view trimBlanksAndTabs(std::string_view s) noexcept {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool beginsWithWhere(std::string_view text) {
    return platform::cp1252Upper(trimBlanksAndTabs(text)).starts_with("WHERE");
}

}  // namespace

std::string addWhere(std::string_view condition, std::string_view addition, std::string_view joiner) {
    if (beginsWithWhere(addition))
        return beginsWithWhere(condition) ? std::string(condition) : " WHERE " + std::string(condition);
    // Without an earlier condition there is nothing to join, so the addition stands alone, without
    // the joiner.
    if (trimBlanksAndTabs(condition).empty()) return std::string(addition);
    return std::string(condition) + std::string(joiner) + std::string(addition);
}

// Takes the word off as often as it is repeated: "WHERE WHERE (A=1)" leaves "(A=1)". The character
// after it is checked, so a field such as WHEREABOUTS keeps its name.
std::string killWhere(std::string_view text) {
    std::string_view t = trimBlanksAndTabs(text);
    while (t.size() >= 5 && platform::cp1252Upper(t.substr(0, 5)) == "WHERE" &&
           (t.size() == 5 || t[5] == ' ' || t[5] == '\t' || t[5] == '('))
        t = trimBlanksAndTabs(t.substr(5));
    return std::string(t);
}

// A number's digits appended: integral numbers written directly.
void appendNumber(std::string& out, const Value& v) {
    if (v.isIntegral()) {
        // The longest 64-bit integer takes 20 characters with its sign, so 24 are enough and
        // to_chars cannot fail here.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.int64());
        out.append(buf, r.ptr);
        return;
    }
    out += xbase::numberText(v);
}

std::string numberLiteral(const Value& v) {
    std::string out;
    appendNumber(out, v);
    return out;
}

// The value as bare text without quotes: dates as eight digits, logicals as T or F, and empty for
// the other types. The callers quote it.
std::string plainText(const Value& v) {
    if (v.isText()) return std::string(v.text());
    if (v.isNumber()) return numberLiteral(v);
    if (v.isDate()) return xbase::dateToDtos(v.julian());
    if (v.isLogical()) return v.logical() ? "T" : "F";
    return {};
}

// The marks are looked up once here, so writing a date needs no search. In "DD/MM/AAAA" the day is
// at 0, the month at 3 and the year at 6; a missing mark is kNone and is skipped when writing.
DateForm::DateForm(std::string_view form) : text_(form) {
    const auto at = [&](std::string_view mark) {
        const std::size_t p = form.find(mark);
        return p == std::string_view::npos ? kNone : p;
    };
    // A form of printable ASCII without quotes or backslash needs no escaping once digits replace
    // its marks, which lets appendLiteral() write such a date straight into the statement.
    for (const char c : form)
        if (c < 0x20 || c > 0x7E || c == '\'' || c == '"' || c == '\\') plain_ = false;
    year_ = at("AAAA");
    month_ = at("MM");
    day_ = at("DD");
}

namespace {

struct DayDate {
    unsigned year, month, day;
};

// The Gregorian date of a day number of years 1 to 9999 in straight
// arithmetic: days counted from 1 March of year 0 split into 400-year
// cycles, years of the cycle, and months of 153 days per five (March
// first, so the leap day falls last); zeros outside those years.
DayDate dateOfDay(std::int32_t julian) noexcept {
    constexpr std::int32_t kFirst = 1721426, kLast = 5373484;  // 0001-01-01, 9999-12-31
    if (julian < kFirst || julian > kLast) return {0, 0, 0};
    const auto n = static_cast<std::uint32_t>(julian - 1721120);  // from 0000-03-01
    const std::uint32_t cycle = n / 146097;
    const std::uint32_t dayOfCycle = n - cycle * 146097;
    // The subtractions take out the leap days, one every 4 years except one every 100, and keep
    // the last day of the 400 years from counting as a year of its own. Example: 2024-02-29 is day
    // 2460370, so n is 739250, the cycle 5, the day of the cycle 8765 and the year of the cycle
    // 23.
    const std::uint32_t yearOfCycle =
        (dayOfCycle - dayOfCycle / 1460 + dayOfCycle / 36524 - dayOfCycle / 146096) / 365;
    const std::uint32_t dayOfYear = dayOfCycle - (365 * yearOfCycle + yearOfCycle / 4 - yearOfCycle / 100);
    // In the same example the day of the year is 365, which gives month 11 counted from March, day
    // 29 and month 2.
    const std::uint32_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::uint32_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const std::uint32_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    // Years here begin in March, so January and February belong to the next calendar year: 23 +
    // 2000 + 1 is 2024.
    return {yearOfCycle + cycle * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Takes n below 100; a larger one would give a character that is no digit.
void putTwo(char* at, unsigned n) noexcept {
    at[0] = static_cast<char>('0' + n / 10);
    at[1] = static_cast<char>('0' + n % 10);
}

}  // namespace

// Copies the form and writes digits over its marks, leaving the separators. The caller provides
// size() bytes, and no terminating zero is added. A day outside years 1 to 9999, the empty date 0
// included, is written in zeros, as 0000-00-00 for AAAA-MM-DD.
void DateForm::write(std::int32_t julian, char* out) const noexcept {
    const DayDate d = dateOfDay(julian);
    std::memcpy(out, text_.data(), text_.size());
    if (year_ != kNone) {
        putTwo(out + year_, d.year / 100);
        putTwo(out + year_ + 2, d.year % 100);
    }
    if (month_ != kNone) putTwo(out + month_, d.month);
    if (day_ != kNone) putTwo(out + day_, d.day);
}

std::string DateForm::text(std::int32_t julian) const {
    std::string out(text_.size(), '\0');
    write(julian, out.data());
    return out;
}

std::string sqlDateText(std::int32_t julian, std::string_view form) { return DateForm(form).text(julian); }

// Reads each part at the position its mark has in the form: "05/03/2024" with DD/MM/AAAA gives day
// 5, month 3, year 2024. The separators are not compared. A part that is missing, cut short or not
// all digits counts as 0. A blank text answers 0, the empty date.
std::int32_t sqlTextToDate(std::string_view text, std::string_view form) noexcept {
    const auto number = [&](std::string_view mark) -> int {
        const std::size_t p = form.find(mark);
        if (p == std::string_view::npos || p + mark.size() > text.size()) return 0;
        int n = 0;
        for (char c : text.substr(p, mark.size())) {
            if (c < '0' || c > '9') return 0;
            n = n * 10 + (c - '0');
        }
        return n;
    };
    if (trimBlanksOf(text).empty()) return 0;
    return xbase::julianFromYmd(number("AAAA"), number("MM"), number("DD"));
}

// ---- literals and comparisons ----------------------------------------------------------------

void SqlBuilder::putQuoted(std::string& out, std::string_view text) const {
    // With a session the escaping follows that connection; without one the given quote function
    // does it. The session is asked for at each call and not kept.
    if (findSession_) return db::MysqlConnection::appendLiteral(findSession_(), out, text);
    out += quote_(text);
}

// Texts lose their outer blanks, logicals become 1 or 0, and types without a form of their own
// become NULL. An empty date is NULL for SQL Server or when nullFlag is set, and a date of zeros
// otherwise.
void SqlBuilder::appendLiteral(std::string& out, const Value& v, bool nullFlag) const {
    if (v.isText()) return putQuoted(out, trimBlanksOf(v.text()));
    if (v.isNumber()) return appendNumber(out, v);
    if (v.isLogical()) {
        out += v.logical() ? '1' : '0';
        return;
    }
    if (v.isDate()) {
        if (v.julian() == 0 && (dialect_.mssql || nullFlag)) {
            out += "NULL";
            return;
        }
        if (findSession_ && dateForm_.plain()) {
            // The old length is kept before the resize, and data() is taken after it, because
            // growing the string can move its characters. The two extra places are for the quotes.
            const std::size_t at = out.size();
            out.resize(at + dateForm_.size() + 2);
            out[at] = '\'';
            dateForm_.write(v.julian(), out.data() + at + 1);
            out.back() = '\'';
            return;
        }
        // The date's text is short: made on the stack, then quoted.
        if (dateForm_.size() <= kShortDate) {
            char text[kShortDate];
            dateForm_.write(v.julian(), text);
            return putQuoted(out, std::string_view(text, dateForm_.size()));
        }
        return putQuoted(out, dateForm_.text(v.julian()));
    }
    out += "NULL";
}

std::string SqlBuilder::literal(const Value& v, bool nullFlag) const {
    std::string out;
    appendLiteral(out, v, nullFlag);
    return out;
}

// Makes the wildcards in a value stand for themselves, so that "50%" finds a percent sign; for SQL
// Server it becomes "50[%]". Elsewhere the escape character is put in front, and in front of
// itself too. The result is not quoted yet.
std::string SqlBuilder::likeLiteral(std::string_view value) const {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (dialect_.mssql) {
            // SQL Server has no escape character by default: a wildcard
            // stands for itself inside brackets.
            if (c == '%' || c == '_' || c == '[') {
                out += '[';
                out += c;
                out += ']';
                continue;
            }
        } else if (c == '%' || c == '_' || c == kLikeEscape) {
            out += kLikeEscape;
        }
        out += c;
    }
    return out;
}

std::string SqlBuilder::likeEscapeClause() const {
    // Named in the statement: a server in NO_BACKSLASH_ESCAPES has no
    // escape character of its own.
    if (dialect_.mssql) return {};
    return std::string(" ESCAPE '") + kLikeEscape + "'";
}

// The operator carries its pattern in brackets: "LIKE[%X%]" with the value ab gives LIKE '%ab%'
// followed by the escape clause. It must hold an opening bracket, which appendWhere() checks
// first. Without a closing one, the rest of the operator is the pattern and nothing follows it.
std::string SqlBuilder::likeForm(std::string_view op, std::string_view value) const {
    const std::size_t open = op.find('[');
    const std::size_t close = op.find(']', open);
    std::string head(op.substr(0, open));
    if (const std::size_t p = head.find("NOT_LIKE"); p != std::string::npos) head.replace(p, 8, " NOT LIKE");
    std::string pattern(op.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
    // The value is escaped before it goes into the pattern, so the pattern's own wildcards keep
    // their meaning.
    const std::string literal = likeLiteral(value);
    std::string filled;
    // The loop walks the pattern and not the text being filled, so an X inside the value is not
    // replaced in turn.
    for (char c : pattern) {
        if (c == 'X') filled += literal;
        else filled += c;
    }
    const std::string tail = close == std::string_view::npos ? std::string() : std::string(op.substr(close + 1));
    return " " + head + " " + quote(filled) + likeEscapeClause() + tail + " ";
}

void SqlBuilder::appendWhere(std::string& out, std::string_view op, const Value& v, char type) const {
    // Type 0 means the value's own type. A given type can change the form: the number 5 compared
    // as type C becomes the quoted '5'.
    if (type == 0) type = v.typeLetter();
    if (type == 'N' || type == 'L') {
        out += op;
        if (v.isNumber()) return appendNumber(out, v);
        if (v.isLogical()) {
            out += v.logical() ? '1' : '0';
            return;
        }
        // A text given as a number is still a literal of its own.
        return putQuoted(out, trimBlanksOf(v.text()));
    }
    if (type == 'D' && v.isDate()) {
        // SQL Server's empty date is NULL, which "=" and "<>" do not match, so these two become IS
        // and IS NOT. Other operators are kept.
        const bool null = v.julian() == 0 && dialect_.mssql;
        if (null && trimBlanksOf(op) == "=") out += " IS ";
        else if (null && trimBlanksOf(op) == "<>") out += " IS NOT ";
        else out += op;
        return appendLiteral(out, v);
    }
    if (op.find("LIKE[") != std::string_view::npos) {
        out += likeForm(op, undoPlaceholders(trimBlanksOf(plainText(v))));
        return;
    }
    out += op;
    if (v.isText()) {
        const std::string_view t = trimBlanksOf(v.text());
        // Only a text holding a placeholder is copied to turn it back.
        if (!holdsPlaceholder(t)) putQuoted(out, t);
        else putQuoted(out, undoPlaceholders(t));
    } else {
        putQuoted(out, trimBlanksOf(plainText(v)));
    }
}

std::string SqlBuilder::where(std::string_view op, const Value& v, char type) const {
    std::string out;
    appendWhere(out, op, v, type);
    return out;
}

// A plain LIKE with a text looks for it anywhere in the field: "ab" becomes '%ab%'. Other
// operators and value types go through where() as usual.
std::string SqlBuilder::whereGet(const Value& v, std::string_view op) const {
    if (platform::cp1252Upper(trimBlanksOf(op)) == "LIKE" && v.isText())
        return " LIKE " + quote("%" + likeLiteral(undoPlaceholders(trimBlanksOf(v.text()))) + "%") +
               likeEscapeClause();
    return where(op, v);
}

std::string SqlBuilder::whereOr(std::string_view field, const Value& list, std::string_view op,
                                std::string_view prefix) const {
    // An empty list answers an empty text, without the prefix, so a caller can append the result
    // and add no condition.
    if (!list.isArray() || list.array().empty()) return {};
    std::string text;
    for (const Value& item : list.array().items()) {
        // An item that is itself an array counts by its first element, and an empty one as nil.
        // The reference keeps the temporary alive for this turn of the loop.
        const Value& v = item.isArray() ? (item.array().empty() ? Value() : item.array().at(1)) : item;
        if (!text.empty()) text += " OR ";
        text += std::string(field) + where(op, v);
    }
    // The parentheses hold the ORs together when more conditions follow: F with the values 1 and 2
    // and the prefix " AND " gives " AND (F=1 OR F=2)".
    return std::string(prefix) + "(" + text + ")";
}

std::string SqlBuilder::whereIn(std::string_view field, const Value& list, bool notIn) const {
    std::string values;
    if (list.isArray())
        for (const Value& item : list.array().items()) {
            if (!values.empty()) values += ",";
            // literal() does not turn placeholders back, so texts take their own way here, the
            // same treatment appendWhere() gives them.
            values += item.isText() ? quote(undoPlaceholders(trimBlanksOf(item.text()))) : literal(item);
        }
    // IN of no values matches no row (and NOT IN every row with a value).
    if (values.empty()) values = "NULL";
    return std::string(field) + (notIn ? " NOT IN (" : " IN (") + values + ")";
}

std::string SqlBuilder::whereMemo(std::string_view op, const Value& v, bool mssql) const {
    // Nil and a blank text both count as an empty memo, which for SQL Server is compared with IS
    // NULL or IS NOT NULL.
    const bool empty = v.isNil() || (v.isText() && trimBlanksOf(v.text()).empty());
    if (mssql && empty) {
        const std::string_view o = trimBlanksOf(op);
        if (o == "=") return " IS NULL ";
        if (o == "<>") return " IS NOT NULL ";
        return " NULL ";
    }
    return where(op, v);
}

// The value's own type decides first; a text is then read as the column's type. With 2 decimals
// the number 3.5 on field F gives "F = 3.50".
std::string SqlBuilder::seekCondition(std::string_view field, char type, std::uint32_t length, int decimals,
                                      const Value& v) const {
    const std::string f(field);
    const auto dateForm = [&](std::int32_t julian) {
        // The {d '...'} form is the ODBC date escape, which the driver translates for its server,
        // so the dialect's date form is not needed here.
        return f + " = {d '" + sqlDateText(julian, "AAAA-MM-DD") + "'}";
    };
    const auto numberForm = [&](double n) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 0 : decimals, n);
        return f + " = " + buf;
    };
    if (v.isNumber()) return numberForm(v.num());
    if (v.isDate()) return dateForm(v.julian());
    if (v.isLogical()) return f + " = " + (v.logical() ? "1" : "0");
    std::string text(v.text());
    // A text longer than the column could not equal anything stored in it, so it is cut before it
    // is read or compared.
    if (length > 0 && text.size() > length) text.resize(length);
    switch (type) {
        case 'N': return numberForm(xbase::valNumber(trimBlanksOf(text)).num());
        case 'D': {
            std::int32_t julian = sqlTextToDate(trimBlanksOf(text), dialect_.dateForm);
            // A text that does not fit the dialect's form is tried as eight digits, the way
            // plainText() writes dates.
            if (julian == 0) julian = xbase::dtosToJulian(trimBlanksOf(text));
            return dateForm(julian);
        }
        case 'L': return f + " = " + (text.find('T') != std::string::npos ? "1" : "0");
        default:
            // A text shorter than the column searches by its beginning: "AB" for a length of 5
            // gives LIKE 'AB%'. A full one is compared with "=", and so is any text when the
            // length is 0.
            if (text.size() < length) return f + " LIKE  " + quote(likeLiteral(text) + "%") + likeEscapeClause();
            return f + " = " + quote(text);
    }
}

// ---- pieces of statements ---------------------------------------------------------------------

std::string firstTableOf(std::string_view sql) {
    std::string text;
    text.reserve(sql.size());
    // Line ends become blanks so that FROM at the start or end of a line is still found between
    // blanks, and opening parentheses are dropped so that "FROM (T" gives T. The answer is in
    // upper case, and empty when there is no FROM.
    for (char c : sql) {
        if (c == '\r' || c == '\n') text += ' ';
        else if (c != '(') text += c;
    }
    text = platform::cp1252Upper(text);
    const std::size_t p = text.find(" FROM ");
    if (p == std::string::npos) return {};
    std::string_view rest = trimBlanksOf(std::string_view(text).substr(p + 6));
    // The name ends at the first blank, so a list written without blanks, such as "A,B", comes
    // back whole.
    return std::string(rest.substr(0, rest.find(' ')));
}

// Just ORDER BY ends the condition; other clauses after it stay part of the answer. "SELECT * FROM
// T WHERE A=1 ORDER BY B" gives " WHERE A=1 ", with one blank on each side so it can be joined to
// other text.
std::string wherePartOf(std::string_view sql) {
    const std::size_t w = findNoCase(sql, " WHERE ");
    if (w == std::string_view::npos) return {};
    const std::size_t order = findNoCase(sql, "ORDER BY ", w);
    const std::string_view part = sql.substr(w, order == std::string_view::npos ? std::string_view::npos : order - w);
    return " " + std::string(trimBlanksOf(part)) + " ";
}

// "A+B" and "A,B" both become "CONCAT(A,B)", because in MySQL a plus would add the fields as
// numbers. A single field is just trimmed, and a text that already calls CONCAT is returned
// unchanged.
std::string concatOfKeys(std::string_view fields) {
    if (containsNoCase(fields, "CONCAT(")) return std::string(fields);
    if (fields.find_first_of("+,") == std::string_view::npos) return std::string(trimBlanksOf(fields));
    std::string list(fields);
    for (char& c : list)
        if (c == '+') c = ',';
    return "CONCAT(" + list + ")";
}

}  // namespace zx::table
