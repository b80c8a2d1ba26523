// One-line statements: statement code, code text, the "=" rewrite and the
// split of a line into statements.
#include "script/source_scan.h"
#include "script/statement_code.h"
#include "script_fixture.h"

namespace zx::script::test {
namespace {

struct StatementCase {
    const char* statement;
    int code;
    const char* codeText;
};

// Each statement compiled inside a function with whatever it needs around
// it; the line checked is the one at `index`.
TEST(StatementCodes, KeywordTable) {
    const StatementCase cases[] = {
        {"x := 1", 1, "x := 1"},
        {"RETURN", 2, ""},
        {"RETURN x", 2, "x"},
        {"RETU x", 2, "x"},
        {"RETURN(x)", 2, "(x)"},
        {"return x + 1", 2, "x + 1"},
        {"ELSEIF a > 1", 3, "a > 1"},
        {"CASE a == 2", 3, "a == 2"},
        {"IF a > b", 4, "a > b"},
        {"DO CASE", 4, ".f."},
        {"DOCASE", 4, ".f."},
        {"DO WHILE n < 3", 5, "n < 3"},
        {"WHILE n < 3", 5, "n < 3"},
        {"ENDDO", 6, ""},
        {"END DO", 6, ""},
        {"ELSE", 7, ""},
        {"OTHERWISE", 7, ""},
        {"OTHER", 7, ""},
        {"EXIT", 8, ""},
        {"LOOP", 9, ""},
        {"FOR i := 1 TO 3", 10, "i := 1 TO 3"},
        {"NEXT", 11, ""},
        {"NEXT i", 11, ""},
        {"ENDIF", 14, ""},
        {"ENDCASE", 14, ""},
        {"END CASE", 14, ""},
        {"END", 14, ""},
        {"LOCAL a, b := 2", 17, "a, b := 2"},
        {"PRIVATE a", 17, "a"},
        {"STATIC s := 0", 18, "s := 0"},
        // Names that begin like a keyword are expressions.
        {"EXITO := .T.", 1, "EXITO := .T."},
        {"NEXTNUM := 1", 1, "NEXTNUM := 1"},
        {"ENDFECHA := DATE()", 1, "ENDFECHA := DATE()"},
        {"ELSEVAL := 2", 1, "ELSEVAL := 2"},
        {"RETURNED := 3", 1, "RETURNED := 3"},
        {"LOOPS := 4", 1, "LOOPS := 4"},
        {"IFX := 5", 1, "IFX := 5"},
        {"FORMA := 6", 1, "FORMA := 6"},
        {"CASES := 7", 1, "CASES := 7"},
        {"LOCALES := 8", 1, "LOCALES := 8"},
        {"STATICO := 9", 1, "STATICO := 9"},
        {"OTHERS := 1", 1, "OTHERS := 1"},
        {"IF(lOk, f1(), f2())", 1, "IF(lOk, f1(), f2())"},
        {"WHILE(.F.)", 1, "WHILE(.F.)"},
        // The "=" rewrite applies to expressions only.
        {"EXITO = 1", 1, "EXITO := 1"},
        {"a[2] = 7", 1, "a[2] := 7"},
        {"o:cName = 'x'", 1, "o:cName := 'x'"},
        {"x == 5", 1, "x == 5"},
    };
    for (const StatementCase& c : cases) {
        const Statement s = classifyStatement(c.statement);
        std::string text = s.text;
        if (s.code == code::Expression) text = rewriteAssignment(text);
        EXPECT_EQ(s.code, c.code) << c.statement;
        EXPECT_EQ(text, c.codeText) << c.statement;
    }
}

TEST(StatementCodes, DisplayKeywords) {
    const char* want[] = {"",     "",     "RETURN", "ELSEIF",  "IF",        "DO WHILE", "END DO",
                          "ELSE", "EXIT", "LOOP",   "FOR",     "NEXT",      "DO CASE",  "END CASE",
                          "ENDIF", "CASE", "OTHERWISE", "LOCAL", "STATIC"};
    for (int c = 0; c <= 18; ++c) EXPECT_EQ(keywordOfCode(c), want[c]) << c;
    EXPECT_EQ(keywordOfCode(19), "");
}

TEST(StatementCodes, FunctionHeaders) {
    EXPECT_TRUE(isFunctionHeader("FUNCTION Main()"));
    EXPECT_TRUE(isFunctionHeader("func Main()"));
    EXPECT_TRUE(isFunctionHeader("PROCEDURE Main()"));
    EXPECT_TRUE(isFunctionHeader("PROC Main()"));
    EXPECT_TRUE(isFunctionHeader("STATIC FUNCTION Aux(a)"));
    EXPECT_TRUE(isFunctionHeader("FUNCTION"));  // no name: reported by the header itself
    EXPECT_FALSE(isFunctionHeader("FUNCIONES := 1"));
    EXPECT_FALSE(isFunctionHeader("PROCESO := 2"));
    EXPECT_FALSE(isFunctionHeader("FUN Main()"));
    EXPECT_FALSE(isFunctionHeader("FUNC->x := 1"));
    EXPECT_FALSE(isFunctionHeader("STATIC nCount := 0"));
}

class StatementCompileTest : public ScriptTest {};

// A line holding several statements separated by ";" gives one statement
// line each; "=" assignments among them are rewritten.
TEST_F(StatementCompileTest, LineSplitAndRewrite) {
    ScriptProgram p(vm, "SPLIT");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "a = 1; b = 2", "c := \"x;y\"; RETURN a + b"}))) << p.error();
    const auto lines = linesOf(p, "MAIN");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].code, 1);
    EXPECT_EQ(lines[0].codeText, "a := 1");
    EXPECT_EQ(lines[1].codeText, "b := 2");
    EXPECT_EQ(lines[2].codeText, "c := \"x;y\"");
    EXPECT_EQ(lines[3].code, 2);
    EXPECT_EQ(lines[3].codeText, "a + b");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(lines[i].nLine, 2);
    EXPECT_EQ(lines[3].nLine, 3);
    EXPECT_EQ(p.run("").int64(), 3);
}

// An IF whose condition compares with "=" is left alone.
TEST_F(StatementCompileTest, ConditionsKeepTheirEquals) {
    ScriptProgram p(vm, "COND");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main(x)", "IF x = 1", "RETURN 10", "ENDIF", "RETURN 20"}))) << p.error();
    const auto lines = linesOf(p, "MAIN");
    EXPECT_EQ(lines[0].codeText, "x = 1");
    std::vector<Value> one{Value(1)};
    EXPECT_EQ(p.run("", one).int64(), 10);
    std::vector<Value> two{Value(2)};
    EXPECT_EQ(p.run("", two).int64(), 20);
}

TEST_F(StatementCompileTest, CommentsContinuationsAndMarkers) {
    ScriptProgram p(vm, "COMMENTS");
    const std::string text = src({
        "/* a block",          // 1
        "   still comment */", // 2
        "*/",                  // 3
        "* a star comment",    // 4
        "// a slash comment",  // 5
        "EXTERN Something",    // 6
        "FUNCTION Main()",     // 7
        "",                    // 8
        "x := 1 + ;",          // 9
        "     2  // two",      // 10
        "#line 40",            // 11: the next line is 40
        "RETURN x && done",    // 40
    });
    ASSERT_TRUE(p.compile(text)) << p.error();
    const auto lines = linesOf(p, "MAIN");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].codeText, "x := 1 + 2");
    EXPECT_EQ(lines[0].nLine, 10);
    EXPECT_EQ(lines[1].codeText, "x");
    EXPECT_EQ(lines[1].nLine, 40);
    EXPECT_EQ(p.run("").int64(), 3);
}

}  // namespace
}  // namespace zx::script::test
