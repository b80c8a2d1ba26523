/*
 * Reads and rewrites SELECT statements as plain text, with no parser behind it. Keyword lookups go
 * through findNoCase, which searches an upper-cased copy and gives an offset used to cut or insert
 * in the original, so upper-casing has to keep each byte in its place. Renames go through
 * replaceIdentifier, a scanner that steps over quoted literals; applyFieldAliases and
 * lowerTableNames are loops over it. No state is shared, and edited text comes back as a new
 * string, leaving the caller's text untouched.
 */
#include "table/sql_text.h"

#include <algorithm>

#include "platform/codec.h"

namespace zx::table {

namespace {

constexpr auto npos = std::string_view::npos;

std::string upper(std::string_view s) { return platform::cp1252Upper(s); }

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Bytes from 0x80 up count as letters, so accented names in code page 1252 stay one identifier. A
// dot does not count, so the two parts of t.cod are compared separately.
bool isIdentifierByte(unsigned char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$' ||
           c >= 0x80;
}

bool sameName(std::string_view a, std::string_view b, bool ignoreCase) {
    return ignoreCase ? platform::cp1252EqualsNoCase(a, b) : a == b;
}

}  // namespace

std::size_t findNoCase(std::string_view text, std::string_view word, std::size_t from) {
    // An empty word matches at the start position itself, the end of the text included; a start
    // beyond the end gives npos.
    if (word.empty()) return from <= text.size() ? from : npos;
    const std::string t = upper(text);
    const std::string w = upper(word);
    return t.find(w, from);
}

bool containsNoCase(std::string_view text, std::string_view word) { return findNoCase(text, word) != npos; }

std::string tableOfSelect(std::string_view sql) {
    // This test leaves out the blank after FROM, so a line break there still passes and is then
    // turned into a blank: "select a from\r\n clients c" gives "CLIENTS".
    if (findNoCase(sql, " FROM") == npos) return {};
    std::string t(sql);
    std::replace(t.begin(), t.end(), '\r', ' ');
    std::replace(t.begin(), t.end(), '\n', ' ');
    const std::string u = upper(t);
    const std::size_t at = u.find(" FROM ");
    std::string rest = at == npos ? std::string() : u.substr(at + 6);
    const std::size_t first = rest.find_first_not_of(' ');
    rest = first == npos ? std::string() : rest.substr(first);
    rest = rest.substr(0, rest.find(' '));
    for (std::size_t p; (p = rest.find("FROM")) != npos;) rest.erase(p, 4);
    rest.erase(std::remove(rest.begin(), rest.end(), '('), rest.end());
    return rest;
}

std::string whereOfSelect(std::string_view sql, bool cutLimit) {
    const std::size_t at = findNoCase(sql, " WHERE ");
    if (at == npos) return {};
    std::string w(sql.substr(at));
    // Erases from the word to the end, so what follows it goes too: with cutLimit false, " WHERE
    // a=1 ORDER BY b LIMIT 5" still loses its LIMIT to the ORDER cut.
    const auto cut = [&w](std::string_view word) {
        const std::size_t p = findNoCase(w, word);
        if (p != npos) w.erase(p);
    };
    if (cutLimit) cut(" LIMIT ");
    cut(" ORDER ");
    cut(" GROUP ");
    return w;
}

std::string selectListOf(std::string_view sql, bool toWhere) {
    const std::size_t at = findNoCase(sql, toWhere ? " WHERE " : " FROM ");
    return std::string(at == npos ? sql : sql.substr(0, at));
}

std::string afterFrom(std::string_view sql) {
    const std::size_t at = findNoCase(sql, " FROM ");
    return at == npos ? std::string() : std::string(trim(sql.substr(at + 6)));
}

std::string firstTableName(std::string_view sql) {
    const std::size_t at = findNoCase(sql, " FROM ");
    if (at == npos) {
        const std::size_t inner = findNoCase(sql, " INNER ");
        return inner == npos ? std::string() : std::string(sql.substr(0, inner));
    }
    const std::string_view rest = trim(sql.substr(at + 6));
    // A name that ends the text gives npos here, and substr then takes all the rest. Unlike
    // tableOfSelect, the name keeps its case.
    return std::string(rest.substr(0, rest.find_first_of(" \r\n")));
}

std::string selectText(std::string_view textOrTable) {
    std::string t(textOrTable);
    if (!containsNoCase(t, "SELECT ") && !containsNoCase(t, "SHOW")) t = "SELECT * FROM " + t;
    std::replace(t.begin(), t.end(), '\n', ' ');
    if (!t.empty() && (t.back() == '\0')) t.pop_back();
    return t;
}

std::string addExclusion(std::string_view sql, std::string_view condition, std::string_view op) {
    if (condition.empty()) return std::string(sql);
    std::string t(sql);
    const std::string clause = std::string(op) + std::string(condition);
    const std::size_t where = findNoCase(t, " WHERE ");
    if (where != npos) {
        // Keeps a second call from adding the same condition twice. Looking just in this branch is
        // enough, because a text that already got the condition also got a WHERE. The comparison
        // is case-sensitive.
        if (t.find(condition) != npos) return t;
        t.replace(where, 7, " WHERE (" + clause + ") AND ");
    } else {
        std::size_t before = npos;
        // The words stand in the order SQL requires of these clauses, so the first one found is
        // the earliest and the WHERE lands before all of them.
        for (std::string_view word : {" GROUP BY ", " HAVING ", " ORDER BY "}) {
            before = findNoCase(t, word);
            if (before != npos) break;
        }
        if (before != npos)
            t.insert(before, " WHERE (" + clause + ") ");
        else
            t += " WHERE " + clause;
    }
    // Needed because the append above may have put the WHERE after the limit: "SELECT * FROM t
    // LIMIT 5" is by now "SELECT * FROM t LIMIT 5 WHERE x", and moving the clause gives "SELECT *
    // FROM t WHERE x LIMIT 5".
    const std::size_t limit = findNoCase(t, " LIMIT ");
    if (limit != npos) {
        // The clause is LIMIT and its number: taken out and put last.
        std::size_t p = limit + 1;
        std::size_t end = t.find(' ', p);          // after "LIMIT"
        end = t.find_first_not_of(' ', end);       // the number
        // npos means either that nothing follows LIMIT or, on the next line, that the number ends
        // the text; both make the clause run to the end.
        end = end == npos ? t.size() : t.find(' ', end);
        if (end == npos) end = t.size();
        const std::string part = t.substr(p, end - p);
        t.erase(limit, end - limit);
        t += " " + part;
    }
    return t;
}

std::string narrowedSelect(std::string_view sql, std::string_view condition) {
    std::string t(sql);
    std::size_t tail = t.size();
    // A missing word gives npos, the largest size_t, so min ignores it and tail stays at the
    // earliest clause found or at the end of the text.
    for (std::string_view word : {" ORDER BY ", " LIMIT "}) tail = std::min(tail, findNoCase(t, word));
    t.resize(tail);
    std::size_t end = t.size();
    for (std::string_view word : {" GROUP BY ", " HAVING "}) end = std::min(end, findNoCase(t, word));
    const std::size_t where = findNoCase(t, " WHERE ");
    const std::string added = "(" + std::string(condition) + ")";
    // A WHERE beyond `end` lies inside the GROUP BY or HAVING part, so it is not taken as the
    // statement's own.
    if (where != npos && where < end) {
        // The later position is filled first, since inserting at `where` would shift `end`. With
        // condition id=7, " WHERE a=1 OR b=2" becomes " WHERE (a=1 OR b=2) AND (id=7) "; without
        // the parentheses AND would bind to b=2 alone.
        t.insert(end, ") AND " + added + " ");
        t.insert(where + 7, "(");
    } else {
        t.insert(end, " WHERE " + added + " ");
    }
    return t;
}

std::string addRecordLimit(std::string_view sql, std::int64_t limit) {
    if (limit <= 0 || containsNoCase(sql, "LIMIT")) return std::string(sql);
    return std::string(sql) + " \r\n LIMIT " + std::to_string(limit);
}

std::string structureOnly(std::string_view sql) {
    std::string t(trim(sql));
    // A LIMIT clause at the end (LIMIT n or LIMIT m,n or LIMIT n OFFSET m)
    // becomes LIMIT 0.
    const std::string u = upper(t);
    // The last LIMIT is the candidate, and it is the statement's own only if nothing but numbers,
    // commas, blanks and the letters of OFFSET follow. "LIMIT 10 OFFSET 20" is replaced, while
    // "(SELECT a FROM t LIMIT 5) x" fails on the parenthesis and gets " LIMIT 0" appended.
    const std::size_t at = u.rfind(" LIMIT ");
    if (at != npos) {
        const std::string_view tail = std::string_view(u).substr(at + 7);
        const bool plain = std::all_of(tail.begin(), tail.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == ' ' || c == ',' || c == 'O' || c == 'F' || c == 'S' || c == 'E' ||
                   c == 'T' || c == '\r' || c == '\n';
        });
        const bool balanced = std::count(u.begin() + static_cast<std::ptrdiff_t>(at), u.end(), ')') == 0;
        if (plain && balanced) return t.substr(0, at) + " LIMIT 0";
    }
    return t + " LIMIT 0";
}

// Copies the text in one pass, taking a literal, a backquoted name, a run of identifier bytes or a
// single other byte at a time. What is written to `out` is not scanned again, so `to` may contain
// `from`; applyFieldAliases depends on this when it turns a name into "physical AS name".
std::string replaceIdentifier(std::string_view sql, std::string_view from, std::string_view to, bool ignoreCase) {
    if (from.empty()) return std::string(sql);
    std::string out;
    out.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            // A quoted literal, copied as it is (doubled quotes and
            // backslash escapes stay inside it).
            std::size_t j = i + 1;
            while (j < sql.size()) {
                // A backslash takes the next byte with it, and a doubled quote is stepped over as
                // a pair, so neither 'a\'b' nor 'it''s' ends early.
                if (sql[j] == '\\' && j + 1 < sql.size()) {
                    j += 2;
                    continue;
                }
                if (sql[j] == c) {
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Takes in the closing quote; the min covers a literal left open, which is copied to
            // the end of the text.
            j = std::min(j + 1, sql.size());
            out.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '`') {
            const std::size_t close = sql.find('`', i + 1);
            const std::size_t end = close == npos ? sql.size() : close;
            // Everything between the backquotes is one name, so names with blanks or punctuation
            // can match too. The quotes are kept around the replacement.
            const std::string_view name = sql.substr(i + 1, end - i - 1);
            out += '`';
            out.append(sameName(name, from, ignoreCase) ? to : name);
            if (close != npos) out += '`';
            i = close == npos ? sql.size() : close + 1;
        } else if (isIdentifierByte(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < sql.size() && isIdentifierByte(static_cast<unsigned char>(sql[j]))) ++j;
            // The whole run is compared, so replacing cod leaves codigo and cod2 alone.
            const std::string_view word = sql.substr(i, j - i);
            out.append(sameName(word, from, ignoreCase) ? to : word);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

namespace {

// Whether the whole identifier occurs outside literals.
bool hasIdentifier(std::string_view sql, std::string_view name) {
    // Reuses the scanner as a search: the name is swapped for a marker byte, and finding the
    // marker in the result means the name occurred.
    const std::string marked = replaceIdentifier(sql, name, std::string(1, '\x01'), true);
    return marked.find('\x01') != npos;
}

}  // namespace

std::string applyFieldAliases(std::string_view sql, const std::vector<std::pair<std::string, std::string>>& aliases) {
    const std::size_t from = findNoCase(sql, " FROM ");
    std::string list(from == npos ? sql : sql.substr(0, from));
    std::string rest(from == npos ? std::string_view() : sql.substr(from));
    for (const auto& [physical, logical] : aliases) {
        if (physical.empty() || logical.empty()) continue;
        // A list that already names the physical field is left alone, which keeps "cli_cod AS cod"
        // from being aliased again. For the pair {cli_cod, cod}, "SELECT cod FROM t WHERE cod=1"
        // becomes "SELECT cli_cod AS cod FROM t WHERE cli_cod=1". Pairs are applied in order, each
        // on the result of the one before.
        if (!hasIdentifier(list, physical)) list = replaceIdentifier(list, logical, physical + " AS " + logical, true);
        rest = replaceIdentifier(rest, logical, physical, true);
    }
    return list + rest;
}

std::string lowerTableNames(std::string_view sql, const std::vector<std::string>& tables) {
    std::string t(sql);
    for (const std::string& name : tables) {
        const std::string up = upper(trim(name));
        if (up.empty()) continue;
        // The comparison is exact against the upper-cased name, so CLIENTES becomes clientes while
        // Clientes stays as written.
        t = replaceIdentifier(t, up, platform::cp1252Lower(up), false);
    }
    return t;
}

}  // namespace zx::table
