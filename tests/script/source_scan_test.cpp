// Scanning of script text: literals, brackets, separators, comments, the
// "=" assignment rewrite and the parts of a FOR statement.
#include <gtest/gtest.h>

#include "script/source_scan.h"

namespace zx::script {
namespace {

TEST(SourceScan, BalanceTable) {
    struct Case {
        const char* text;
        Balance want;
    } cases[] = {
        {"a(b[1], {2, 3})", Balance::Ok},
        {"\"(\" + ')' + [[]", Balance::Ok},  // brackets inside literals do not count
        {"a[1] + [lit]", Balance::Ok},
        {"SUBSTR(x, 1", Balance::Brackets},
        {"a)", Balance::Brackets},
        {"(a]", Balance::Brackets},
        {"{1, 2", Balance::Brackets},
        {"\"abc", Balance::Quotes},
        {"'abc\"", Balance::Quotes},
        {"x := [abc", Balance::Quotes},
        {"", Balance::Ok},
    };
    for (const Case& c : cases) EXPECT_EQ(checkBalance(c.text), c.want) << c.text;
}

TEST(SourceScan, SplitAtTopLevelSeparators) {
    const SplitResult r = splitTopLevel("a := 1; f(\"x;y\", {1;2}); b[1;2] ;", ";");
    ASSERT_EQ(r.balance, Balance::Ok);
    ASSERT_EQ(r.pieces.size(), 4u);
    EXPECT_EQ(r.pieces[0], "a := 1");
    EXPECT_EQ(r.pieces[1], " f(\"x;y\", {1;2})");
    EXPECT_EQ(r.pieces[2], " b[1;2] ");
    EXPECT_EQ(r.pieces[3], "");

    const SplitResult lead = splitTopLevel(",a,b", ",");
    ASSERT_EQ(lead.pieces.size(), 3u);
    EXPECT_EQ(lead.pieces[0], "");

    EXPECT_TRUE(splitTopLevel("f(a, b", ",").pieces.empty());
    EXPECT_EQ(splitTopLevel("f(a, b", ",").balance, Balance::Brackets);
    EXPECT_EQ(splitTopLevel("'a, b", ",").balance, Balance::Quotes);
}

TEST(SourceScan, InlineCommentsOutsideLiterals) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"x := 1 // comment", "x := 1 "},
        {"x := 1\t// comment", "x := 1\t"},
        {"x := 1 && comment", "x := 1 "},
        {"x := /* inline */ 1", "x :=  1"},
        {"cUrl := \"http://host\" // c", "cUrl := \"http://host\" "},
        {"? \"a // b\", 'c && d'", "? \"a // b\", 'c && d'"},
        {"x := a//b", "x := a//b"},
        {"x := /* not closed", "x := /* not closed"},
    };
    for (const Case& c : cases) EXPECT_EQ(stripInlineComments(c.in), c.out) << c.in;
}

TEST(SourceScan, AssignmentRewriteTable) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"x = 5", "x := 5"},
        {"x=5", "x:=5"},
        {"nTotal = nTotal + 1", "nTotal := nTotal + 1"},
        {"a[i] = v", "a[i] := v"},
        {"a[i, j][2] = v", "a[i, j][2] := v"},
        {"o:x = v", "o:x := v"},
        {"o:a[1]:b = v", "o:a[1]:b := v"},
        {"::cName = \"x\"", "::cName := \"x\""},
        {"M->x = 1", "M->x := 1"},
        {"x := 5", "x := 5"},
        {"x == 5", "x == 5"},
        {"x += 5", "x += 5"},
        {"x <= 5", "x <= 5"},
        {"f(x) = 5", "f(x) = 5"},
        {"o:m() = 5", "o:m() = 5"},
        {"x = y = 2", "x := y = 2"},
        {"\"a\" = b", "\"a\" = b"},
        {"cText = 'a=b'", "cText := 'a=b'"},
    };
    for (const Case& c : cases) EXPECT_EQ(rewriteAssignment(c.in), c.out) << c.in;
}

TEST(SourceScan, ForStatementParts) {
    struct Case {
        const char* text;
        bool ok;
        const char* var;
        const char* start;
        const char* end;
        const char* step;
    } cases[] = {
        {"i := 1 TO 10", true, "I", "1", "10", ""},
        {"nContador := 1 TO nTotal", true, "NCONTADOR", "1", "nTotal", ""},  // the whole name
        {"i = 3 TO 1 STEP -1", true, "I", "3", "1", "-1"},
        {"i := 1 to 9 step nPaso", true, "I", "1", "9", "nPaso"},
        {"i := nTOTAL TO LEN(aSTEPS) STEP 2", true, "I", "nTOTAL", "LEN(aSTEPS)", "2"},
        {"i := f(1, \" TO \") TO 5", true, "I", "f(1, \" TO \")", "5", ""},
        {"i := 1", false, "", "", "", ""},
        {"i := TO 5", false, "", "", "", ""},
        {"1 := 1 TO 5", false, "", "", "", ""},
        {"i 1 TO 5", false, "", "", "", ""},
        {"i := 1 TO 5 STEP", false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        const ForParts p = parseForStatement(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(p.variable, c.var) << c.text;
        EXPECT_EQ(p.start, c.start) << c.text;
        EXPECT_EQ(p.end, c.end) << c.text;
        EXPECT_EQ(p.step, c.step) << c.text;
    }
}

}  // namespace
}  // namespace zx::script
