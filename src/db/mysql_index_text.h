// The indexes of a table as "SHOW CREATE TABLE" writes them: one line per
// index, "PRIMARY KEY (`a`,`b`)" or "KEY `name` (`a`,`b`)". UNIQUE and
// FULLTEXT lines are not read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zx::db {

struct IndexLine {
    bool primary = false;
    std::string name;  // between the line's first backquotes ("" when none)
    std::string key;   // the columns joined with " + " ("PRIMARY" for the primary key)
    std::string columns;  // the columns joined with " + ", the primary key's too
};

// The PRIMARY lines, and with `withKeys` the KEY lines, in their order.
std::vector<IndexLine> indexLines(std::string_view createText, bool withKeys);

}  // namespace zx::db
