/*
 * Builds, as text only, the SELECTs that step through a table page by page and the count that goes
 * with them. uniqueOrder yields a field list fit for PagedQuery::order, and pageStatement joins
 * the head, the key range, the conditions, the grouping, the order and the limit. Conditions and
 * key literals enter the text unescaped, so the caller must supply valid SQL.
 */
#include "grid/paged_statement.h"

#include <algorithm>
#include <cctype>

namespace zx::grid {

namespace {

std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string joined(const std::vector<std::string>& parts, std::string_view suffix) {
    std::string out;
    // The suffix follows each field, since DESC in SQL covers only the term before it: "a DESC,b
    // DESC".
    for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p + std::string(suffix);
    return out;
}

// The rows after (">") or before ("<") a key of several fields, spelled
// out field by field: "(a>1 OR (a=1 AND b>2))". The server reads this as
// ranges of the order's index; a row value "(a,b)>(1,2)" would be read by
// walking the index from its start.
std::string beyond(const std::vector<std::string>& fields, const std::vector<std::string>& key, std::string_view op) {
    if (fields.size() == 1) return fields.front() + std::string(op) + key.front();
    std::string out, equal;
    // Each round adds one alternative, then pins its field for the next. Three fields give "(a>1
    // OR (a=1 AND b>2) OR (a=1 AND b=2 AND c>3))".
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string step = fields[i] + std::string(op) + key[i];
        out += (out.empty() ? "" : " OR ") + (equal.empty() ? step : "(" + equal + " AND " + step + ")");
        equal += (equal.empty() ? "" : " AND ") + fields[i] + "=" + key[i];
    }
    return "(" + out + ")";
}

std::string whereOf(const PagedQuery& q, const std::string& bound) {
    std::string cond = trim(q.condition);
    if (bound.empty()) return cond.empty() ? std::string() : " WHERE " + cond;
    // The parentheses keep an OR inside the condition from escaping the bound: "a>1 AND (x=1 OR
    // y=2)".
    return " WHERE " + bound + (cond.empty() ? std::string() : " AND (" + cond + ")");
}

std::string tail(const PagedQuery& q) {
    std::string out;
    if (!trim(q.groupBy).empty()) out += " GROUP BY " + trim(q.groupBy);
    if (!trim(q.having).empty()) out += " HAVING " + trim(q.having);
    return out;
}

}  // namespace

std::vector<std::string> uniqueOrder(const std::string& orderField, const std::string& keyFields) {
    std::vector<std::string> out;
    auto add = [&](std::string f) {
        f = trim(f);
        // A direction in the list is cut off, because the page sets it. The position found in the
        // upper-case copy fits the original, as both have the same length.
        if (const std::size_t d = upper(f).find(" DESC"); d != std::string::npos) f = trim(f.substr(0, d));
        if (f.empty()) return;
        const std::string u = upper(f);
        // Names are compared without case and the first spelling stays: "Id" then "ID" leaves
        // "Id".
        if (std::none_of(out.begin(), out.end(), [&](const std::string& o) { return upper(o) == u; }))
            out.push_back(f);
    };
    for (const std::string* list : {&orderField, &keyFields}) {
        std::size_t from = 0;
        while (from <= list->size()) {
            const std::size_t comma = list->find(',', from);
            add(list->substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    return out;
}

std::string pageStatement(const PagedQuery& q, PageDirection dir, const std::vector<std::string>& bound) {
    std::string boundCond;
    // beyond reads one key value per field, so a bound of another size adds no range.
    if ((dir == PageDirection::After || dir == PageDirection::Before) && !bound.empty() &&
        bound.size() == q.order.size())
        boundCond = beyond(q.order, bound, dir == PageDirection::After ? ">" : "<");
    // Before needs the rows nearest the bound: with keys 1 to 30, bound 20 and limit 13,
    // descending order reads 19 down to 7, where ascending would read 1 to 13.
    const bool descending = dir == PageDirection::Before || dir == PageDirection::Last;
    std::string sql = trim(q.head) + whereOf(q, boundCond) + tail(q);
    if (!q.order.empty()) sql += " ORDER BY " + joined(q.order, descending ? " DESC" : "");
    if (q.limit > 0) sql += " LIMIT " + std::to_string(q.limit);
    return sql;
}

std::string countStatement(const PagedQuery& q) {
    std::string from = "FROM " + trim(q.table);
    if (!trim(q.joins).empty()) from += " " + trim(q.joins);
    // With grouping, a plain COUNT(*) would give one row per group, so the groups are counted from
    // outside.
    if (!trim(q.groupBy).empty())
        return "SELECT COUNT(*) FROM (SELECT 1 AS ZXONE " + from + whereOf(q, "") + tail(q) + ") AS ZXCOUNT";
    return "SELECT COUNT(*) " + from + whereOf(q, "");
}

}  // namespace zx::grid
