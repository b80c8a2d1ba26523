// Values as SQL literals and comparisons, in the dialect of the configured
// engine.
//
// Every text reaches the statement through one road: the live session's
// escaping (MysqlConnection::appendLiteral) when the builder has one, a hex
// literal when that session is gone, or the quoting function it is given
// (the data connection's own): nothing a user types can end a literal or
// be read as SQL, whatever the session's sql_mode or character set. A call of a
// server function (NOW(), CURDATE()...) is a value of its own kind
// (ServerFunction) and is the only thing written unquoted.
//
// Texts read back from old rows may carry the legacy placeholders of a
// quote (byte 29) and a backslash (byte 28); a comparison turns them back
// into the characters first and only then escapes the text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::db {
class MysqlConnection;
}

namespace zx::table {

// A text as an SQL literal, quotes included.
using QuoteText = std::function<std::string(std::string_view)>;

// The call of a server function, written as it is.
struct ServerFunction {
    std::string call;
};

struct SqlDialect {
    bool mssql = false;               // cTypeBD "MSSQL"
    std::string dateForm = "AAAA-MM-DD";  // cSqlDate: AAAA year, MM month, DD day
};

// The placeholders of a quote (29) and a backslash (28) turned back into
// those characters.
std::string undoPlaceholders(std::string_view text);
// Blanks cut at both ends.
std::string_view trimBlanksOf(std::string_view s) noexcept;
// ADDWHERE: the addition joined to the condition; an addition that is a
// WHERE of its own puts " WHERE " before a condition that lacks it.
std::string addWhere(std::string_view condition, std::string_view addition, std::string_view joiner = " AND ");
// KILLWHERE: leading WHERE words taken off, the text trimmed.
std::string killWhere(std::string_view text);
// A value as plain text: numbers as their digits, dates YYYYMMDD, logicals
// T or F, NIL empty.
std::string plainText(const xbase::Value& v);

// The date in the SQL date form; the empty date with zeros.
std::string sqlDateText(std::int32_t julian, std::string_view form);

// An SQL date form with the places of its year, month and day found once.
class DateForm {
public:
    explicit DateForm(std::string_view form);
    std::size_t size() const noexcept { return text_.size(); }
    // Whether the form is printable ASCII without quotes or backslashes: its
    // dates then read the same escaped or not, in every character set.
    bool plain() const noexcept { return plain_; }
    // The date written over the form's size() bytes at `out`.
    void write(std::int32_t julian, char* out) const noexcept;
    std::string text(std::int32_t julian) const;

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::string text_;
    std::size_t year_ = kNone, month_ = kNone, day_ = kNone;
    bool plain_ = true;
};
// The date of an SQL date text cut at the form's positions; 0 when the
// text is empty or not a date.
std::int32_t sqlTextToDate(std::string_view text, std::string_view form) noexcept;

class SqlBuilder {
public:
    SqlBuilder(QuoteText quote, SqlDialect dialect)
        : quote_(std::move(quote)), dialect_(std::move(dialect)), dateForm_(dialect_.dateForm) {}

    // The texts escaped by a native session directly. The finder is asked at
    // each escape: a statement that loses the server closes the session
    // meanwhile, and the texts are then written as hex literals.
    using SessionFinder = std::function<const db::MysqlConnection*()>;
    void escapeBy(SessionFinder find) { findSession_ = std::move(find); }

    std::string quote(std::string_view text) const {
        if (!findSession_) return quote_(text);
        std::string out;
        putQuoted(out, text);
        return out;
    }
    // What the quoting needs alive while the builder lives (a connection).
    void hold(xbase::Value keep) { held_ = std::move(keep); }
    const SqlDialect& dialect() const noexcept { return dialect_; }

    // CTOSQL: a text trimmed and quoted, a number's digits, a logical 1 or
    // 0, a date quoted in the SQL form; an empty date NULL on SQL Server or
    // with the null flag; NIL is NULL.
    std::string literal(const xbase::Value& v, bool nullFlag = false) const;
    void appendLiteral(std::string& out, const xbase::Value& v, bool nullFlag = false) const;
    static std::string literal(const ServerFunction& f) { return f.call; }

    // GETWHERE: the operator followed by the value. `type` 0 takes the
    // value's own type. An operator of the form LIKE[%X%] (or NOT_LIKE[...])
    // puts the value in place of X inside the brackets, its own %, _ and
    // escape character standing for themselves (likeLiteral).
    std::string where(std::string_view op, const xbase::Value& v, char type = 0) const;
    // The same appended to `out`: a statement of many comparisons is built
    // in one text.
    void appendWhere(std::string& out, std::string_view op, const xbase::Value& v, char type = 0) const;
    // WHEREGET: " LIKE '%value%'" for LIKE and a text (the value as
    // likeLiteral gives it), else where().
    std::string whereGet(const xbase::Value& v, std::string_view op) const;
    // A user's text inside a LIKE pattern: its wildcards % and _ and the
    // escape character mean themselves (kLikeEscape before each on MySQL,
    // brackets around % _ [ on SQL Server). Not yet quoted.
    std::string likeLiteral(std::string_view value) const;
    // What follows a LIKE pattern built by likeLiteral: " ESCAPE '!'" on
    // MySQL (the same in every sql_mode), nothing on SQL Server.
    std::string likeEscapeClause() const;
    static constexpr char kLikeEscape = '!';
    // GETWHEREOR: prefix + "(" + the field's comparisons joined by " OR " +
    // ")"; a nested list gives its first element; "" for no values.
    std::string whereOr(std::string_view field, const xbase::Value& list, std::string_view op,
                        std::string_view prefix) const;
    // GETWHEREIN / GETWHEREINNOT.
    std::string whereIn(std::string_view field, const xbase::Value& list, bool notIn) const;
    // GETWHEREMEMO: on SQL Server an empty value compares with NULL.
    std::string whereMemo(std::string_view op, const xbase::Value& v, bool mssql) const;

    // The condition finding a key value on the first field of an index:
    // the field's type (C, N, D, L), length and decimals decide the form;
    // a text shorter than a text field is sought as its beginning.
    std::string seekCondition(std::string_view field, char type, std::uint32_t length, int decimals,
                              const xbase::Value& v) const;

private:
    std::string likeForm(std::string_view op, std::string_view value) const;
    void putQuoted(std::string& out, std::string_view text) const;

    QuoteText quote_;
    SqlDialect dialect_;
    SessionFinder findSession_;
    DateForm dateForm_;
    xbase::Value held_;
    static constexpr std::size_t kShortDate = 32;
};

// CTABLE32: the first table after " FROM " upper case (line ends read as
// blanks, "(" dropped); "" without " FROM".
std::string firstTableOf(std::string_view sql);
// SQLGETWHERE: from " WHERE " up to "ORDER BY ", trimmed, one blank each side.
std::string wherePartOf(std::string_view sql);
// A key list written "A+B" or "A,B" (a CONCAT( list left alone) as
// "CONCAT(A,B)"; a single field as it is.
std::string concatOfKeys(std::string_view fields);

}  // namespace zx::table
