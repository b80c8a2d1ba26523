// The cursor's in-memory seek on a text key: the same row whether the rows
// stand in the key's order (searched by halving) or not (read in turn).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/table_cursor.h"

namespace zx::table {
namespace {

using xbase::Value;

ResultBuffer keys(const std::vector<std::string>& texts) {
    ResultBuffer b({{"K", 'C', 4, 0}, {"N", 'N', 3, 0}});
    int n = 0;
    for (const std::string& t : texts) {
        const std::size_t r = b.appendBlankRow();
        b.putText(r, 0, t.data(), t.size());
        const std::string number = std::to_string(++n);
        b.putText(r, 1, number.data(), number.size());
    }
    return b;
}

struct Case {
    const char* sought;
    bool found;
    std::int64_t number;  // the N of the row found (not found: the last row's)
};

void expectSeeks(TableCursor& c, std::initializer_list<Case> cases) {
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sought);
        EXPECT_EQ(c.dbSeek(Value(k.sought), "K"), k.found);
        EXPECT_EQ(c.value(1).int64(), k.number);
    }
}

TEST(CursorSeek, SortedTextKeyFindsTheRowsAScanWould) {
    const std::vector<std::string> rows = {"abd", "BA", "ABD", "", "B", "ABC"};
    TableCursor sorted(keys(rows));
    ASSERT_TRUE(sorted.sortRows("K", false));  // "", ABC, ABD, B, BA, abd
    expectSeeks(sorted, {{"AB", true, 6}, {"ABD", true, 3}, {"B", true, 5}, {"BA", true, 2}, {"abd", true, 1},
                         {"ba", false, 1}, {"Z", false, 1}, {"ABDX", false, 1}});
    // The same rows out of order, read in turn: the same answers.
    TableCursor unsorted(keys({"", "ABC", "ABD", "B", "BA", "abd"}));
    expectSeeks(unsorted, {{"AB", true, 2}, {"ABD", true, 3}, {"ba", false, 6}, {"abd", true, 6}});
}

TEST(CursorSeek, ValuesWithBlanksBeforeThemAndChangedRowsAreStillFound) {
    TableCursor c(keys({"  X", "A", "X"}));
    ASSERT_TRUE(c.sortRows("K", false));  // "  X" sorts first
    expectSeeks(c, {{"X", true, 1}, {"A", true, 2}});
    // A row changed after the sort: the order learnt before is not used.
    TableCursor d(keys({"A", "B", "C"}));
    ASSERT_TRUE(d.sortRows("K", false));
    expectSeeks(d, {{"C", true, 3}});
    d.rows().setCell(0, 0, Value("Z"));
    expectSeeks(d, {{"Z", true, 1}, {"B", true, 2}});
}

}  // namespace
}  // namespace zx::table
