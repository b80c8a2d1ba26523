// The cursor's one move: the edits pending on the row are settled by every
// move, the listeners are told once with where the move came from, and a
// look at other rows (the grid painting) moves nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/table_cursor.h"
#include "xbase/array.h"

namespace zx::table {
namespace {

using xbase::Value;

ResultBuffer names() {
    ResultBuffer b({{"COD", 'C', 2, 0}, {"NOM", 'C', 8, 0}});
    const char* rows[][2] = {{"01", "Ana"}, {"02", "Beto"}, {"03", "Carla"}};
    for (const auto& r : rows) b.appendRow(std::vector<Value>{Value(r[0]), Value(r[1])});
    return b;
}

std::string trimmed(const Value& v) {
    std::string s(v.text());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(CursorMove, EveryMoveSettlesThePendingEditsAndTellsOnce) {
    TableCursor c(names());
    std::vector<std::string> told;
    c.listen([&](const TableCursor::Move& m) {
        told.push_back(std::to_string(m.from) + ">" + std::to_string(m.to) +
                       (m.origin == TableCursor::Origin::Grid ? " grid" : " script"));
    });
    struct Step {
        const char* what;
        void (*move)(TableCursor&);
        std::int64_t row;
        const char* told;  // "" : nobody told
    };
    const Step steps[] = {
        {"skip", [](TableCursor& t) { t.skip(1); }, 2, "1>2 script"},
        {"grid down", [](TableCursor& t) { t.skip(1, TableCursor::Origin::Grid); }, 3, "2>3 grid"},
        // The grid standing still (a key at the last row) is no move.
        {"grid same row", [](TableCursor& t) { t.goTo(3, TableCursor::Origin::Grid); }, 3, ""},
        // A script's move to its own row still makes the members follow it.
        {"script same row", [](TableCursor& t) { t.goTo(3); }, 3, "3>3 script"},
        {"seek", [](TableCursor& t) { t.dbSeek(Value("Ana"), "NOM"); }, 1, "3>1 script"},
        {"seek not found", [](TableCursor& t) { t.dbSeek(Value("Zoe"), "NOM"); }, 3, "1>3 script"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        c.assign(1, Value("EDITADO"));
        c.setBuffer(1, Value("EDITADO"));
        told.clear();
        s.move(c);
        EXPECT_EQ(c.recno(), s.row);
        EXPECT_EQ(told.size(), *s.told ? 1u : 0u);
        if (*s.told) {
            EXPECT_EQ(told.front(), s.told);
            EXPECT_EQ(trimmed(c.member(1)), trimmed(c.value(1)));
            EXPECT_FALSE(c.buffersApart());
            EXPECT_EQ(c.arrayAt(), s.row);
        } else {
            EXPECT_EQ(c.member(1).text(), "EDITADO");
        }
    }
}

TEST(CursorMove, ALookReadsOtherRowsAndEndsWhereItBegan) {
    TableCursor c(names());
    int told = 0;
    c.listen([&](const TableCursor::Move&) { ++told; });
    c.goTo(2);
    told = 0;
    c.assign(1, Value("EDITADO"));
    c.beginLook();
    std::vector<std::string> seen;
    for (std::int64_t r = 1; r <= c.recCount(); ++r) {
        c.lookAt(r);
        seen.push_back(trimmed(c.member(1)));
    }
    // A move asked for while looking only moves the look.
    c.goTo(1);
    EXPECT_EQ(c.arrayAt(), 1);
    c.endLook();
    EXPECT_EQ(seen, (std::vector<std::string>{"Ana", "EDITADO", "Carla"}));
    EXPECT_EQ(told, 0);
    EXPECT_EQ(c.recno(), 2);
    EXPECT_EQ(c.arrayAt(), 2);
    EXPECT_EQ(c.member(1).text(), "EDITADO");
}

TEST(CursorMove, TheSharedRowsAreTheCursorsRows) {
    TableCursor c(names());
    Value rows = c.rows().sharedRows();
    ASSERT_EQ(rows.array().size(), 3u);
    EXPECT_EQ(trimmed(rows.array().at(2).array().at(2)), "Beto");
    // Taken again: the same array, nothing copied.
    EXPECT_EQ(c.rows().sharedRows().identity(), rows.identity());
    // A script's writes and rows added are the cursor's.
    rows.array().at(1).array().at(2) = Value("Ane");
    rows.array().push(Value(xbase::Array::of({Value("04"), Value("Dora")})));
    EXPECT_EQ(c.recCount(), 4);
    EXPECT_EQ(c.value(1).text(), "Ane");
    EXPECT_TRUE(c.dbSeek(Value("Dora"), "NOM"));
    EXPECT_EQ(c.recno(), 4);
    // The cursor's writes, sorts and deletions show in the array.
    c.setValue(1, Value("Doris"));
    EXPECT_EQ(trimmed(rows.array().at(4).array().at(2)), "Doris");
    ASSERT_TRUE(c.sortRows("NOM", true));
    EXPECT_EQ(trimmed(rows.array().at(1).array().at(2)), "Doris");
    c.rows().deleteRow(0);
    EXPECT_EQ(rows.array().size(), 3u);
    // A short row reads as empty fields; a row that is no array too.
    rows.array().push(Value(xbase::Array::of({Value("05")})));
    rows.array().push(Value::integer(7));
    EXPECT_EQ(c.rows().cell(3, 1).text(), std::string(8, ' '));
    EXPECT_EQ(c.rows().cell(4, 0).text(), std::string(2, ' '));
}

}  // namespace
}  // namespace zx::table
