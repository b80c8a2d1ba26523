// The statements of a browse that pages through a table by key: each page
// is one SELECT bounded by the key of a row already shown, never by a row
// offset, so a step costs the same wherever the page lies.
#pragma once

#include <string>
#include <vector>

namespace zx::grid {

struct PagedQuery {
    std::string head;        // "SELECT list FROM table joins"
    std::string table;       // the main table
    std::string joins;       // the join clauses, for the count
    std::string condition;   // the fixed condition, without WHERE
    std::string groupBy;
    std::string having;
    // The order: the order field first, then the key fields that make every
    // row's position unique (a field named twice counts once).
    std::vector<std::string> order;
    long limit = 13;         // rows per page; 0 all rows at once
};

enum class PageDirection {
    First,   // the first page
    After,   // the rows after the bound, ascending
    Before,  // the rows before the bound, read descending (to be reversed)
    Last,    // the last page, read descending (to be reversed)
};

// The page's statement. `bound` holds the SQL literals of the bounding
// row's order values, one per order field (After and Before only).
std::string pageStatement(const PagedQuery& q, PageDirection dir, const std::vector<std::string>& bound);

// The count of the rows the browse can show, joins and condition included.
std::string countStatement(const PagedQuery& q);

// The order fields made unique: the order field, then each key field that
// is not already there.
std::vector<std::string> uniqueOrder(const std::string& orderField, const std::string& keyFields);

}  // namespace zx::grid
