// The SELECT texts a cursor opens: finding the table, the WHERE part and the
// select list, adding a record limit or an exclusion condition, asking for
// no rows, and renaming tables and fields.
//
// Keywords are found without regard to case. Renames replace whole
// identifiers only, never a piece of a longer name and never inside a
// quoted literal ('...' or "...").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zx::table {

// Position of `word` in `text` compared upper case; npos when absent.
std::size_t findNoCase(std::string_view text, std::string_view word, std::size_t from = 0);
bool containsNoCase(std::string_view text, std::string_view word);

// CTABLE: the table of a SELECT, upper case ("" without " FROM").
std::string tableOfSelect(std::string_view sql);
// GETSQLWHERE: the text from " WHERE " on, cut before " LIMIT " (when asked),
// " ORDER " and " GROUP "; "" without " WHERE ".
std::string whereOfSelect(std::string_view sql, bool cutLimit);
// GETSQLSELECT: the text before " FROM " (before " WHERE " when asked).
std::string selectListOf(std::string_view sql, bool toWhere);
// SQLTABLE: the text after " FROM ", trimmed.
std::string afterFrom(std::string_view sql);
// TABLENAME: the first word after " FROM "; a text without it but with
// " INNER " gives its text before " INNER ".
std::string firstTableName(std::string_view sql);

// A bare table name becomes "SELECT * FROM " + name; a text with "SELECT "
// or "SHOW" stays. LF become blanks; a last LF or NUL is cut.
std::string selectText(std::string_view textOrTable);

// BUILDEXCLUYE: the condition (with its operator) put in the WHERE part,
// before GROUP BY, HAVING and ORDER BY; a LIMIT clause kept last.
std::string addExclusion(std::string_view sql, std::string_view condition, std::string_view op);

// The record limit of a table appended (" \r\n LIMIT n") to a text that has
// no LIMIT; n of 0 or less changes nothing.
std::string addRecordLimit(std::string_view sql, std::int64_t limit);

// The statement narrowed to the rows that also meet `condition`: its own
// WHERE part kept whole in parentheses and " AND (condition)" added,
// before GROUP BY, HAVING, ORDER BY and LIMIT; the ORDER BY and LIMIT
// clauses are dropped (the rows asked for are few and found by key).
std::string narrowedSelect(std::string_view sql, std::string_view condition);

// The text asking for the structure alone: its LIMIT clause made LIMIT 0,
// or " LIMIT 0" appended when it has none. Whatever its WHERE, the server
// sends no rows.
std::string structureOnly(std::string_view sql);

// Replaces every whole identifier `from` (compared without case when
// `ignoreCase`) outside quoted literals by `to`.
std::string replaceIdentifier(std::string_view sql, std::string_view from, std::string_view to, bool ignoreCase);

// SETFIELDAS: {physical, logical} pairs. In the select list each logical
// name whose physical name does not occur there becomes
// "physical AS logical"; in the rest of the text each logical name becomes
// its physical name.
std::string applyFieldAliases(std::string_view sql, const std::vector<std::pair<std::string, std::string>>& aliases);

// TABLELOWER: each table name written in upper case becomes lower case.
std::string lowerTableNames(std::string_view sql, const std::vector<std::string>& tables);

}  // namespace zx::table
