// Every compile error: its text, the line it names, the trace files, and
// that nothing of a failed compile stays registered.
#include "script_fixture.h"

namespace zx::script::test {
namespace {

using namespace platform::literals;

struct ErrorCase {
    const char* name;
    std::string source;
    std::string_view error;  // the beginning of cError
    int line;           // nLine
};

class CompileErrorTest : public ScriptTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CompileErrorTest, ReportsTextAndLine) {
    const ErrorCase& c = GetParam();
    ScriptProgram p(vm, "ERRS");
    EXPECT_FALSE(p.compile(c.source));
    const std::string error = p.error();
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    EXPECT_EQ(slotInt(p.object().object(), scr::nLine), c.line);
    // GetError names the line.
    EXPECT_NE(p.getError().find(" on line: " + std::to_string(c.line) + ":"), std::string::npos) << p.getError();
    // The error text is written to TEMP\COMPILA_ERR<seconds>.ERR and the
    // last line handled to temp\compile_line.txt.
    EXPECT_EQ(filesStartingWith("TEMP", "COMPILA_ERR").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(resolved("temp\\compile_line.txt")));
}

const ErrorCase kCases[] = {
    {"NoFunctionName", src({"FUNCTION"}), "No function name", 1},
    {"StartBracket", src({"", "FUNCTION Main"}), "Start bracket missing on FUNCTION statement", 2},
    {"EndBracket", src({"FUNCTION Main(a"}), "End bracket missing on FUNCTION statement", 1},
    {"OutsideFunction", src({"x := 1"}), "Statement outside of procedure or function", 1},
    {"NestedComment", src({"/* a", "/* b", "*/"}), "Comments can not be nested", 2},
    {"EndComment", src({"FUNCTION Main()", "*/", "RETURN 1"}), "End comment does not match beginning of comment", 2},
    {"NotPreprocessed", src({"#define X 1", "FUNCTION Main()", "RETURN X"}),
     "The pre-processor engine must be turned ON to compile this source line: #define X 1", 1},
    {"StaticAfterCode", src({"FUNCTION Main()", "x := 1", "STATIC s := 0"}),
     "STATIC declaration follows executable statement", 3},
    {"LocalAfterCode", src({"FUNCTION Main()", "x := 1", "LOCAL y"}), "LOCAL declaration follows executable statement", 3},
    {"Brackets", src({"FUNCTION Main()", "x := SUBSTR(\"abc\", 1", "RETURN x"}), "Descuadre de Paréntesis"_w, 2},
    {"Quotes", src({"FUNCTION Main()", "x := \"abc", "RETURN x"}), "Descuadre literal de cadenas", 2},
    {"SplitBrackets", src({"FUNCTION Main()", "x := 1; y := (2", "RETURN x"}), "Descuadre en Paréntesis ()"_w, 2},
    {"ElseWithoutIf", src({"FUNCTION Main()", "ELSE", "RETURN 1"}), "ELSE does not match IF", 2},
    {"ElseIfWithoutIf", src({"FUNCTION Main()", "ELSEIF x", "RETURN 1"}), "ELSE does not match IF", 2},
    {"ElseTwice", src({"FUNCTION Main()", "IF x", "ELSE", "ELSE", "ENDIF"}), "ELSE already declared on IF-ENDIF statement", 4},
    {"ElseAcrossLoop", src({"FUNCTION Main()", "IF x", "DO WHILE y", "ELSE"}), "Unclosed structures on IF-ENDIF statement", 4},
    {"EndifWithoutIf", src({"FUNCTION Main()", "ENDIF"}), "ENDIF does not match IF", 2},
    {"EndifAcrossFor", src({"FUNCTION Main()", "IF x", "FOR i := 1 TO 2", "ENDIF"}),
     "Unclosed structures on IF-ENDIF statement", 4},
    {"CaseWithoutDoCase", src({"FUNCTION Main()", "CASE x"}), "CASE does not match DOCASE", 2},
    {"OtherwiseWithoutDoCase", src({"FUNCTION Main()", "OTHERWISE"}), "OTHERWISE does not match DOCASE", 2},
    {"OtherwiseTwice", src({"FUNCTION Main()", "DO CASE", "OTHERWISE", "OTHERWISE"}),
     "OTHERWISE already declared on DOCASE-ENDCASE statement", 4},
    {"CaseAcrossIf", src({"FUNCTION Main()", "DO CASE", "CASE a", "IF b", "CASE c"}),
     "Unclosed structures on DOCASE-ENDCASE statement", 5},
    {"EndCaseWithoutDoCase", src({"FUNCTION Main()", "ENDCASE"}), "ENDCASE does not match DOCASE", 2},
    {"EndCaseAcrossWhile", src({"FUNCTION Main()", "DO CASE", "CASE a", "DO WHILE b", "ENDCASE"}),
     "Unclosed structures on DOCASE-ENDCASE statement", 5},
    {"EndDoWithoutWhile", src({"FUNCTION Main()", "ENDDO"}), "END DO does not match DO WHILE", 2},
    {"EndDoClosingFor", src({"FUNCTION Main()", "DO WHILE a", "FOR i := 1 TO 2", "ENDDO"}),
     "END DO does not match DO WHILE", 4},
    {"NextWithoutFor", src({"FUNCTION Main()", "NEXT"}), "NEXT does not match FOR", 2},
    {"NextClosingWhile", src({"FUNCTION Main()", "FOR i := 1 TO 2", "DO WHILE a", "NEXT"}), "NEXT does not match FOR", 4},
    {"LoopOutside", src({"FUNCTION Main()", "LOOP"}), "LOOP does not match DO WHILE or FOR ", 2},
    {"ForSyntax", src({"FUNCTION Main()", "FOR i := 1", "NEXT"}), "Syntax error on FOR statement", 2},
    {"ForNoVariable", src({"FUNCTION Main()", "FOR := 1 TO 3", "NEXT"}), "Syntax error on FOR statement", 2},
    {"EmptyFunction", src({"FUNCTION Main()", "FUNCTION Other()", "RETURN 1"}), "Function without name or body", 2},
    {"OpenWhile", src({"FUNCTION Main()", "DO WHILE .F.", "x := 1"}), "DOWHILE-ENDDO unbalanced structures", 3},
    {"OpenFor", src({"FUNCTION Main()", "FOR i := 1 TO 2"}), "FOR-NEXT unbalanced structures", 2},
    {"OpenCase", src({"FUNCTION Main()", "DO CASE", "CASE .T."}), "DOCASE-ENDCASE unbalanced structures", 3},
    {"OpenIf", src({"FUNCTION Main()", "IF .T.", "x := 1"}), "IF-ENDIF unbalanced structures", 3},
    {"MacroSyntax", src({"FUNCTION Main()", "x := 1 +* 2"}), "ERRS\r\n", 2},
};

INSTANTIATE_TEST_SUITE_P(All, CompileErrorTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

class CompileFailureTest : public ScriptTest {};

// A function left open by an error is not registered; functions closed
// before it are.
TEST_F(CompileFailureTest, StopsAtTheFirstError) {
    ScriptProgram p(vm, "STOP");
    EXPECT_FALSE(p.compile(src({"FUNCTION A()", "RETURN 1", "FUNCTION B()", "ENDIF", "FUNCTION C()", "RETURN 3"})));
    EXPECT_TRUE(p.isFunction("A"));
    EXPECT_FALSE(p.isFunction("B"));
    EXPECT_FALSE(p.isFunction("C"));
}

// An expression that does not compile names the program and the error.
TEST_F(CompileFailureTest, MacroErrorText) {
    ScriptProgram p(vm, "MACRO");
    EXPECT_FALSE(p.compile(src({"FUNCTION Main()", "x := (1 + ) * 2"})));
    const std::string e = p.error();
    EXPECT_EQ(e.rfind("MACRO\r\nPrograma MACRO\r\nError BASE/1449", 0), 0u) << e;
    EXPECT_TRUE(xbase::isErrorObject(p.object().object().slot(scr::oError)));
}

TEST_F(CompileFailureTest, PreprocessorErrors) {
    {
        ScriptProgram p(vm, "INC");
        p.setPreprocess(true);
        EXPECT_FALSE(p.compile(src({"#include \"noexiste.ch\"", "FUNCTION Main()", "RETURN 1"})));
        EXPECT_EQ(p.error(), "Can't open #include file: 'noexiste.ch'");
        EXPECT_TRUE(std::filesystem::exists(resolved("TEMP\\COMPILA.ERR")));
        EXPECT_NE(fileText(resolved("temp\\compile_line.txt")).find("noexiste.ch"), std::string::npos);
    }
    {
        ScriptProgram p(vm, "DIRS");
        p.setPreprocess(true);
        p.setFlags("/i" + (dir() / "missing").string());
        EXPECT_FALSE(p.compile(src({"FUNCTION Main()", "RETURN 1"})));
        EXPECT_EQ(p.error(), "Include Directory " + (dir() / "missing").string() + " not found");
    }
    EXPECT_TRUE(reports.empty());
}

// With the show flag the error is reported too.
TEST_F(CompileFailureTest, ShowFlagReports) {
    ScriptProgram p(vm, "SHOW");
    EXPECT_FALSE(p.compile(src({"FUNCTION Main()", "ENDDO"}), true));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].text.find("END DO does not match DO WHILE"), std::string::npos);
}

// The last line handled is kept in memory: the trace file appears only when
// an error is reported.
TEST_F(CompileFailureTest, CompileLineWrittenOnlyOnError) {
    ScriptProgram ok(vm, "OK");
    ok.setPreprocess(true);
    ASSERT_TRUE(ok.compile(src({"FUNCTION Main()", "RETURN 1"}))) << ok.error();
    EXPECT_FALSE(std::filesystem::exists(resolved("temp\\compile_line.txt")));
    EXPECT_FALSE(std::filesystem::exists(resolved("TEMP")));

    ScriptProgram bad(vm, "BAD");
    EXPECT_FALSE(bad.compile(src({"FUNCTION Main()", "x := 1", "IF x > 0", "RETURN 1"})));
    EXPECT_EQ(fileText(resolved("temp\\compile_line.txt")), "RETURN 1");
}

// A 16-character name is stored whole: IsFunction (first 15 characters)
// does not find it, but it still runs as the first function.
TEST_F(CompileFailureTest, LongFunctionNames) {
    ScriptProgram p(vm, "LONG");
    ASSERT_TRUE(p.compile(src({"FUNCTION ABCDEFGHIJKLMNOP()", "RETURN 16"}))) << p.error();
    EXPECT_FALSE(p.isFunction("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(p.run("").int64(), 16);
}

}  // namespace
}  // namespace zx::script::test
