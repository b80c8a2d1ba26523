// The statements of the browse that pages by key.
#include <gtest/gtest.h>

#include "grid/paged_statement.h"

namespace zx::grid {
namespace {

// Each call returns a fresh copy, so a test can change its query without touching the others. The
// order goes through uniqueOrder so that the key field ends the sort and rows of the same GRUPO
// still have a fixed place.
PagedQuery query() {
    PagedQuery q;
    q.head = "SELECT * FROM ZXPAG";
    q.table = "ZXPAG";
    q.order = uniqueOrder("GRUPO", "ID");
    q.limit = 1000;
    return q;
}

TEST(PagedStatement, PagesCompareRowValuesOfTheOrderAndKey) {
    struct Case {
        PageDirection dir;
        std::vector<std::string> bound;
        const char* sql;
    };
    // First and Last take no bound values and get no WHERE. After and Before need one value per
    // order field, in the same sequence: with 3 and 40, After accepts GRUPO 3 with ID 41 and also
    // GRUPO 4 with ID 1. Before and Last sort descending so that LIMIT keeps the rows nearest the
    // bound or the end, which means those pages arrive in reverse order.
    const Case cases[] = {
        {PageDirection::First, {}, "SELECT * FROM ZXPAG ORDER BY GRUPO,ID LIMIT 1000"},
        {PageDirection::After, {"3", "40"}, "SELECT * FROM ZXPAG WHERE (GRUPO>3 OR (GRUPO=3 AND ID>40)) ORDER BY GRUPO,ID LIMIT 1000"},
        {PageDirection::Before, {"3", "40"},
         "SELECT * FROM ZXPAG WHERE (GRUPO<3 OR (GRUPO=3 AND ID<40)) ORDER BY GRUPO DESC,ID DESC LIMIT 1000"},
        {PageDirection::Last, {}, "SELECT * FROM ZXPAG ORDER BY GRUPO DESC,ID DESC LIMIT 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(pageStatement(query(), c.dir, c.bound), c.sql);
    }
}

TEST(PagedStatement, ConditionJoinsAndCount) {
    PagedQuery q = query();
    q.head = "SELECT * FROM ZXPAG INNER JOIN ZXGRU ON ZXPAG.GRUPO=ZXGRU.GRUPO";
    q.joins = "INNER JOIN ZXGRU ON ZXPAG.GRUPO=ZXGRU.GRUPO";
    // The OR is deliberate: AND binds tighter, so without the parentheses expected below, rows
    // with ID<5 would get past the page bound.
    q.condition = "ACTIVO=1 OR ID<5";
    q.order = {"ZXPAG.GRUPO", "ZXPAG.ID"};
    // A limit of zero leaves out the LIMIT clause.
    q.limit = 0;
    EXPECT_EQ(pageStatement(q, PageDirection::After, {"1", "2"}),
              "SELECT * FROM ZXPAG INNER JOIN ZXGRU ON ZXPAG.GRUPO=ZXGRU.GRUPO WHERE (ZXPAG.GRUPO>1 OR (ZXPAG.GRUPO=1 AND ZXPAG.ID>2)) "
              "AND (ACTIVO=1 OR ID<5) ORDER BY ZXPAG.GRUPO,ZXPAG.ID");
    // The count is built from table, joins and condition instead of head, and carries neither page
    // bound nor order.
    EXPECT_EQ(countStatement(q),
              "SELECT COUNT(*) FROM ZXPAG INNER JOIN ZXGRU ON ZXPAG.GRUPO=ZXGRU.GRUPO WHERE ACTIVO=1 OR ID<5");
    // With GROUP BY, a plain COUNT(*) would give one count per group, so the grouped select is
    // wrapped and its rows are counted.
    q.groupBy = "ZXPAG.GRUPO";
    EXPECT_EQ(countStatement(q), "SELECT COUNT(*) FROM (SELECT 1 AS ZXONE FROM ZXPAG INNER JOIN ZXGRU ON "
                                 "ZXPAG.GRUPO=ZXGRU.GRUPO WHERE ACTIVO=1 OR ID<5 GROUP BY ZXPAG.GRUPO) AS ZXCOUNT");
}

TEST(PagedStatement, UniqueOrderAddsKeyFieldsOnce) {
    EXPECT_EQ(uniqueOrder("GRUPO", "ID"), (std::vector<std::string>{"GRUPO", "ID"}));
    // Names are compared without regard to case, and the first spelling is kept.
    EXPECT_EQ(uniqueOrder("ID", "id"), (std::vector<std::string>{"ID"}));
    // Directions and blanks are stripped, which lets the statement apply one direction to the
    // whole order. B is already there when the key adds it, so only C is appended.
    EXPECT_EQ(uniqueOrder("A DESC, B", "B,C"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(uniqueOrder("", "").empty());
}

}  // namespace
}  // namespace zx::grid
