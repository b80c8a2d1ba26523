// The data grid's source over a cursor: moves that stop at the first and
// last rows, bookmarks, counts and the seek, with no runtime at all.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/grid_source.h"
#include "support/value_show.h"
#include "table/cursor_grid_source.h"

namespace zx::table {
namespace {

using test_support::show;

TableCursor names(std::initializer_list<const char*> list) {
    ResultBuffer b({{"NOMBRE", 'C', 8, 0}});
    for (const char* n : list) b.putText(b.appendBlankRow(), 0, n, std::strlen(n));
    return TableCursor(std::move(b));
}

TEST(CursorGridSource, MovesCountsAndBookmarks) {
    TableCursor cursor = names({"ANA", "BEA", "CARLOS", "DANI"});
    CursorGridSource source(cursor, "NOMBRE");
    source.goTop();
    EXPECT_EQ(source.keyNo(), 1);
    EXPECT_EQ(source.keyCount(), 4);
    EXPECT_EQ(source.skip(10), 3);  // stops on the last row
    EXPECT_EQ(show(source.cell(0)), "C:DANI    ");
    EXPECT_EQ(source.skip(-10), -3);
    EXPECT_EQ(source.keyNo(), 1);
    source.skip(2);
    const xbase::Value mark = source.bookmark();
    {
        kit::RowKeeper keep(source);
        keep.skip(-2);
        EXPECT_EQ(source.keyNo(), 1);
    }
    EXPECT_EQ(source.keyNo(), 3);
    source.goBottom();
    source.goTo(mark);
    EXPECT_EQ(show(source.cell(0)), "C:CARLOS  ");
    EXPECT_TRUE(source.canSeek());
    EXPECT_TRUE(source.seek("BE"));
    EXPECT_EQ(source.keyNo(), 2);
    EXPECT_FALSE(source.seek("ZZ"));
}

TEST(CursorGridSource, EmptyCursor) {
    TableCursor cursor = names({});
    CursorGridSource source(cursor);
    source.goTop();
    EXPECT_TRUE(source.eof());
    EXPECT_EQ(source.skip(1), 0);
    EXPECT_EQ(source.keyNo(), 0);
    EXPECT_EQ(source.keyCount(), 0);
    EXPECT_FALSE(source.canSeek());
}

}  // namespace
// The grid's moves are the cursor's own (the edit pending on the row is
// settled); its looks at the page move nothing and settle nothing; a
// script's move is told to the grid, the grid's own are not.
TEST(CursorGridSource, MovesSettleLooksLeaveTheRowAndScriptMovesAreTold) {
    TableCursor cursor = names({"ANA", "BEA", "CARLOS", "DANI"});
    int scriptMoves = 0;
    CursorGridSource source(cursor, "NOMBRE", [&] { ++scriptMoves; });
    source.skip(1);
    cursor.assign(0, xbase::Value("EDITADO"));
    {
        kit::RowKeeper keep(source);
        keep.skip(-1);
        EXPECT_EQ(show(cursor.member(0)), "C:ANA     ");
        keep.skip(2);
        EXPECT_EQ(show(source.cell(0)), "C:CARLOS  ");
        EXPECT_EQ(cursor.arrayAt(), 3);
    }
    EXPECT_EQ(source.keyNo(), 2);
    EXPECT_EQ(cursor.arrayAt(), 2);
    EXPECT_EQ(show(cursor.member(0)), "C:EDITADO");
    EXPECT_EQ(scriptMoves, 0);
    source.skip(1);
    EXPECT_EQ(show(cursor.member(0)), "C:CARLOS  ");
    EXPECT_EQ(scriptMoves, 0);
    cursor.goTop();
    cursor.skip(1);
    EXPECT_EQ(scriptMoves, 2);
    EXPECT_EQ(source.keyNo(), 2);
}

}  // namespace zx::table
