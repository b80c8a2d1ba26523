// The SELECT statement of a list window, made from its definition's keys,
// the caller's condition, the INIGET result, the scope and the logical
// filter's condition.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "table/sql_conditions.h"

namespace zx::grid {

// The byte that marks the end of the condition in the statement handed to
// the statement scripts (removed before the statement is sent).
inline constexpr char kEndOfCondition = '\x1c';

struct ListStatementParts {
    std::string select = "*";
    std::string table;                 // upper case
    std::array<std::string, 5> inner;  // INNER, INNER2 ... INNER5, already evaluated
    std::string definitionWhere;       // WHERE, already evaluated
    std::string callerWhere;           // the caller's condition
    std::optional<std::string> iniGet; // the INIGET result (never an empty text)
    std::string scope;                 // cScope
    std::string groupBy;
    std::string having;
    std::string orderBy;
    std::array<std::string, 20> subs;  // SUB01 ... SUB20
    std::string whereLog;              // what the logical filter's script left
};

struct ListStatement {
    std::string condition;  // the condition part (" WHERE ... ") without the marker
    std::string marked;     // the statement with the end-of-condition marker
};

using table::addWhere;
using table::killWhere;

// The condition and the statement, marker included (what the WHERE_VAR
// script receives).
ListStatement assembleListStatement(const ListStatementParts& parts);

struct FinishedStatement {
    std::string sql;     // what is opened
    std::string filter;  // cSqlFilter: the script's statement, marker included
};
// After the statement script: the marker removed and, with an initial
// one-row filter (a text not holding ".F."), " LIMIT 1" appended.
FinishedStatement finishListStatement(std::string_view marked, std::string_view iniFilter);

// The statement ordered by other keys: its own ORDER BY (the last one
// outside parentheses and quotes) gives way to " ORDER BY " + `orderBy`;
// a statement without one gets it before its LIMIT, or at its end.
std::string reorderedStatement(std::string_view sql, std::string_view orderBy);

// Whether a text is a plain SQL name (letters, digits, "_", "$", one "."
// between two names); used for the names a definition gives.
bool isSqlName(std::string_view name);
// Whether an ORDER BY or key list is made of names, each optionally
// followed by ASC or DESC.
bool isNameList(std::string_view list);

}  // namespace zx::grid
