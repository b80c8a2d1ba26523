/*
 * Builds and rewrites the list's SELECT as plain text, without parsing it into a tree.
 * assembleListStatement merges the conditions and clauses and puts a marker byte after the
 * condition; finishListStatement takes that text, possibly changed by a script, and strips the
 * marker. reorderedStatement exchanges the ORDER BY of an existing statement, and two checks tell
 * whether a text consists of plain names. No state is kept between calls.
 */
#include "grid/list_statement.h"

#include <cctype>
#include <vector>

#include "grid/list_definition.h"

namespace zx::grid {

namespace {

// Only the text is upper-cased, so the part must be given in upper case to match.
bool holds(std::string_view text, std::string_view part) { return upperText(text).find(part) != std::string::npos; }

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that contains the pattern does
    // not loop forever.
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
}

// The condition of a " WHERE " text split into what comes before its
// WHERE (joins a caller put first) and the condition after it.
std::pair<std::string, std::string> splitAtWhere(std::string_view condition) {
    // The search runs on an upper-cased copy but the cuts are made in the original, which keeps
    // the case of literals. "INNER JOIN B ON B.ID=A.ID WHERE A.X=1" gives the join and "A.X=1";
    // without WHERE the whole text is the condition.
    const std::string upper = upperText(condition);
    const std::size_t at = upper.find("WHERE ");
    if (at == std::string::npos) return {std::string(), std::string(trimmed(condition))};
    return {std::string(trimmed(condition.substr(0, at))), std::string(trimmed(condition.substr(at + 6)))};
}

// Where each top-level keyword starts: outside parentheses and quotes,
// preceded by a blank, the last one found.
struct TopLevel {
    // Each offset is that of the blank before the keyword, or npos when the clause is absent.
    std::size_t orderBy = std::string::npos;
    std::size_t limit = std::string::npos;
};

TopLevel topLevelClauses(std::string_view sql) {
    TopLevel at;
    const std::string upper = upperText(sql);
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const char c = upper[i];
        if (quote != 0) {
            // A backslash hides the next character inside quotes, so \' does not close the text;
            // backticks have no such escape. A doubled quote closes and reopens, which leaves the
            // state right.
            if (c == '\\' && quote != '`') ++i;
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') quote = c;
        else if (c == '(') ++depth;
        else if (c == ')') depth = depth > 0 ? depth - 1 : 0;
        else if (depth == 0 && std::isspace(static_cast<unsigned char>(c)) != 0) {
            const std::string_view rest = std::string_view(upper).substr(i + 1);
            if (rest.starts_with("ORDER BY ")) at.orderBy = i;
            else if (rest.starts_with("LIMIT ")) at.limit = i;
        }
    }
    return at;
}

}  // namespace

std::string reorderedStatement(std::string_view sql, std::string_view orderBy) {
    const TopLevel at = topLevelClauses(sql);
    const std::string clause = " ORDER BY " + std::string(trimmed(orderBy)) + " ";
    // A LIMIT counts only when it follows the ORDER BY. An earlier one would put the tail before
    // the cut and repeat part of the statement.
    const std::size_t limit = at.limit != std::string::npos && (at.orderBy == std::string::npos || at.limit > at.orderBy)
                                  ? at.limit
                                  : std::string::npos;
    if (at.orderBy != std::string::npos) {
        // What lies between the old ORDER BY and the LIMIT, or the end, is dropped: "... ORDER BY
        // A LIMIT 5" with key B keeps " LIMIT 5" behind the new clause.
        const std::size_t end = limit != std::string::npos ? limit : sql.size();
        return std::string(sql.substr(0, at.orderBy)) + clause + std::string(sql.substr(end));
    }
    if (limit != std::string::npos) return std::string(sql.substr(0, limit)) + clause + std::string(sql.substr(limit));
    return std::string(sql) + clause;
}

ListStatement assembleListStatement(const ListStatementParts& p) {
    const std::string& def = p.definitionWhere;
    const std::string& call = p.callerWhere;
    // Joins must precede the WHERE, so a caller's text holding a join goes before the definition's
    // condition; otherwise the definition's goes first. The INIGET result follows the same rule.
    std::string condition;
    if (!trimmed(def).empty() && !trimmed(call).empty())
        condition = holds(call, " JOIN ") ? call + " AND " + def : def + " AND " + call;
    else if (!trimmed(call).empty())
        condition = call;
    else
        condition = def;
    if (p.iniGet && !trimmed(condition).empty())
        condition = holds(*p.iniGet, "JOIN") ? addWhere(*p.iniGet, condition) : addWhere(condition, *p.iniGet);
    else if (p.iniGet)
        condition = *p.iniGet;
    // A caller's scope narrows the list as it narrows a deletion.
    if (!trimmed(p.scope).empty()) condition = addWhere(condition, p.scope);

    // Empty entries still leave their separating blanks, so the joined text is trimmed for the
    // test and cleared when nothing else is in it.
    std::string joins;
    for (std::size_t i = 0; i < p.inner.size(); ++i) joins += (i ? " " : "") + p.inner[i];
    if (!trimmed(joins).empty()) joins = " " + joins + " ";
    else joins.clear();

    // A bare "A=1" becomes " WHERE A=1 ", while a text that already has joins and a WHERE inside
    // stays as it is.
    if (!trimmed(condition).empty() && !holds(condition, " WHERE ")) {
        // A condition beginning with WHERE has no blank before it.
        condition = upperText(trimmed(condition)).starts_with("WHERE ") ? " " + condition + " "
                                                                        : " WHERE " + condition + " ";
    }
    const std::string order = trimmed(p.orderBy).empty() ? std::string() : " ORDER BY " + p.orderBy;
    std::string group;
    // The group text may bring its own GROUP BY. The order text must come without its keyword,
    // which is always added, and the having text must include its own, since it is inserted as
    // given.
    if (!trimmed(p.groupBy).empty()) group = (holds(p.groupBy, "GROUP BY") ? "" : " GROUP BY ") + (" " + p.groupBy + " ");

    // The logical filter's condition and the list's own go under one WHERE.
    std::string filtered = condition;
    const std::string log = killWhere(p.whereLog);
    if (!log.empty()) {
        // Joins stay in front of the new WHERE. The parentheses keep an OR on either side from
        // reaching across the AND: "A=1 OR A=2" with "B=3" gives "(A=1 OR A=2) AND (B=3)".
        auto [before, own] = splitAtWhere(condition);
        filtered = (before.empty() ? "" : " " + before) + " WHERE " +
                   (own.empty() ? log : "(" + log + ") AND (" + own + ")") + " ";
    }

    std::string sql = "SELECT " + p.select + " FROM " + upperText(p.table) + " " + joins + " " + filtered +
                      kEndOfCondition + " " + group + " " + p.having + " " + order + " ";
    // Fills &SUB01 to &SUB20 anywhere in the statement; a blank entry just removes its
    // placeholder. The order is ascending, so a &SUB05 inside the first text is still filled, but
    // a &SUB01 inside the fifth is not.
    for (int n = 1; n <= 20; ++n) {
        const std::string& sub = p.subs[static_cast<std::size_t>(n - 1)];
        replaceAll(sql, "&SUB" + twoDigits(n), trimmed(sub).empty() ? std::string() : "\r\n(" + sub + " LIMIT 1) ");
    }
    // The condition answered here lacks the logical filter's part and still holds its &SUB
    // placeholders.
    return {condition, sql};
}

FinishedStatement finishListStatement(std::string_view marked, std::string_view iniFilter) {
    FinishedStatement out;
    out.filter = std::string(marked);
    out.sql = out.filter;
    // Removes the marker byte wherever it occurs, while the filter text above keeps it.
    std::erase(out.sql, kEndOfCondition);
    if (!trimmed(iniFilter).empty() && !holds(iniFilter, ".F.")) out.sql += " LIMIT 1";
    return out;
}

bool isSqlName(std::string_view name) {
    name = trimmed(name);
    if (name.empty() || name.size() > 128) return false;
    // True at the beginning and again after a dot, when a character is still owed. So "A.B"
    // passes, while ".A", "A." and "A.B.C" fail.
    bool start = true;
    int dots = 0;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '.') {
            if (start || ++dots > 1) return false;
            start = true;
            continue;
        }
        if (!(std::isalnum(u) || c == '_' || c == '$')) return false;
        start = false;
    }
    return !start;
}

// Items are parted by "," or "+", and empty ones are skipped. "NAME DESC, CODE" passes, "NAME UP"
// fails, and a list with no name at all is false.
bool isNameList(std::string_view list) {
    std::size_t from = 0;
    const std::string text(list);
    bool any = false;
    while (from <= text.size()) {
        const std::size_t comma = text.find_first_of(",+", from);
        const std::string_view item =
            trimmed(std::string_view(text).substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (!item.empty()) {
            const std::size_t blank = item.find(' ');
            if (!isSqlName(item.substr(0, blank))) return false;
            if (blank != std::string_view::npos) {
                const std::string dir = upperText(trimmed(item.substr(blank)));
                if (dir != "DESC" && dir != "ASC") return false;
            }
            any = true;
        }
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return any;
}

}  // namespace zx::grid
