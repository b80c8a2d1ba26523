// Whole programs: joining continued lines, the line map, and the script
// engine's process-wide preprocessor and include folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "xbase/pp/line_joiner.h"
#include "xbase/pp/script_preprocessor.h"
#include "xbase/pp/source_text.h"

namespace zx::xbase::pp {
namespace {

namespace fs = std::filesystem;
const fs::path kData = ZX_TEST_DATA_DIR;

struct JoinCase {
    const char* name;
    std::vector<std::string> physical;
    std::vector<std::string> logical;
    std::vector<int> firstLines;
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class Joining : public ::testing::TestWithParam<JoinCase> {};

TEST_P(Joining, GivesTheLogicalLines) {
    const JoinCase& c = GetParam();
    const auto lines = joinContinuedLines(c.physical);
    std::vector<std::string> texts;
    std::vector<int> firsts;
    for (const auto& l : lines) {
        texts.push_back(l.text);
        firsts.push_back(l.firstLine);
    }
    EXPECT_EQ(texts, c.logical);
    EXPECT_EQ(firsts, c.firstLines);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Joining,
    ::testing::Values(
        JoinCase{"Trimmed", {"  a := 1\t", "\tb := 2  "}, {"a := 1", "b := 2"}, {1, 2}},
        JoinCase{"ContinuedWithABlank", {"x := a +;", "  b"}, {"x := a + b"}, {1}},
        JoinCase{"BlankAlreadyThere", {"x := a + ;", "b"}, {"x := a + b"}, {1}},
        JoinCase{"SeveralLines", {"USE cli ;", "  ALIAS c ;", "  NEW", "SKIP"}, {"USE cli ALIAS c NEW", "SKIP"},
                 {1, 4}},
        JoinCase{"CommentAfterTheSemicolon", {"x := a + ; // sigue", "b && fin"}, {"x := a + b && fin"}, {1}},
        JoinCase{"SemicolonInsideAComment", {"x := 1 // uno;", "y := 2"}, {"x := 1 // uno;", "y := 2"}, {1, 2}},
        JoinCase{"SemicolonInsideText", {"x := \"a;\"", "y := 2"}, {"x := \"a;\"", "y := 2"}, {1, 2}},
        JoinCase{"StatementsOnOneLine", {"a := 1; b := 2"}, {"a := 1; b := 2"}, {1}},
        JoinCase{"ACommentLineNeverContinues", {"* nota;", "x := 1"}, {"* nota;", "x := 1"}, {1, 2}},
        JoinCase{"LastLineContinuedIntoNothing", {"x := 1 ;"}, {"x := 1"}, {1}},
        JoinCase{"EmptyLines", {"", "a", ""}, {"", "a", ""}, {1, 2, 3}}));

TEST(Joining, CutsLongLinesWhenAsked) {
    const std::string longLine(300, 'x');
    const auto whole = joinContinuedLines({longLine});
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].text.size(), 300u);
    const auto cut = joinContinuedLines({longLine}, JoinOptions{254});
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].text.size(), 254u);
    EXPECT_EQ(cut[1].text.size(), 46u);
    EXPECT_EQ(cut[1].firstLine, 1);
}

TEST(ProgramText, KeepsOneOutputLinePerSourceLine) {
    Preprocessor pp;
    const std::string source =
        "#define TOPE 10\r\n"
        "FUNCTION Main()\r\n"
        "   USE clientes ;\r\n"
        "      ALIAS cli NEW\r\n"
        "   /* un comentario\r\n"
        "      de dos lineas */\r\n"
        "   GO TOP ; SKIP TOPE\r\n"
        "RETURN NIL\n";
    const PreprocessedText out = preprocessText(pp, source, "MAIN.SCR");
    EXPECT_EQ(out.text,
              "\r\n"
              "FUNCTION Main()\r\n"
              "dbUseArea( .T., , \"clientes\", \"cli\", IIF( .F. .OR. .F., !.F., NIL ), .F. )\r\n"
              "\r\n"
              "\r\n"
              "\r\n"
              "dbGoTop() ; dbSkip( 10 )\r\n"
              "RETURN NIL\r\n");
    ASSERT_EQ(out.lines.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out.lines[static_cast<std::size_t>(i)].file, "MAIN.SCR");
        EXPECT_EQ(out.lines[static_cast<std::size_t>(i)].line, i + 1);
    }
}

TEST(ProgramText, ErrorsNameTheSourceLine) {
    Preprocessor pp;
    try {
        preprocessText(pp, "FUNCTION Main()\n  x := 1 ;\n    + 2\n  USE\tclientes ALIAS\nRETURN NIL\n", "P.SCR");
        FAIL();
    } catch (const PreprocessError& e) {
        EXPECT_EQ(e.file(), "P.SCR");
        EXPECT_EQ(e.line(), 4);
    }
    try {
        preprocessText(pp, "#ifdef NADA\nx := 1\n", "Q.SCR");
        FAIL();
    } catch (const PreprocessError& e) {
        EXPECT_EQ(e.located(), "Q.SCR(2): Falta #endif");
    }
    // The next program starts clean.
    EXPECT_EQ(preprocessText(pp, "GO TOP", "R.SCR").text, "dbGoTop()\r\n");
}

TEST(ProgramText, CutLinesMapToTheirSourceLine) {
    Preprocessor pp;
    const std::string source = "a := 1\r\n" + std::string(254, ' ') + "b := 2\r\nc := 3\r\n";
    const PreprocessedText out = preprocessText(pp, source, "C.SCR", TextOptions{254});
    EXPECT_EQ(out.text, "a := 1\r\n\r\nb := 2\r\nc := 3\r\n");
    ASSERT_EQ(out.lines.size(), 4u);
    EXPECT_EQ(out.lines[1].line, 2);
    EXPECT_EQ(out.lines[2].line, 2);
    EXPECT_EQ(out.lines[3].line, 3);
}

TEST(ScriptPreprocessor, IsOneForTheProcessWithFivescriptDefined) {
    releaseScriptPreprocessor();
    EXPECT_FALSE(scriptPreprocessorReady());
    Preprocessor& first = scriptPreprocessor({kData / "inc1"});
    EXPECT_TRUE(scriptPreprocessorReady());
    EXPECT_TRUE(first.isDefined("__FIVESCRIPT__"));
    EXPECT_EQ(first.processLine("GO TOP"), "dbGoTop()");
    preprocessText(first, "#include \"comunes.ch\"\n", "A.SCR");
    // A later program, even with other folders, sees the same rules.
    Preprocessor& second = scriptPreprocessor({kData / "inc2"});
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(preprocessText(second, "SALUDA \"Eva\"", "B.SCR").text, "MsgInfo( \"Hola \" + \"Eva\" )\r\n");
    releaseScriptPreprocessor();
    EXPECT_FALSE(scriptPreprocessorReady());
    EXPECT_EQ(scriptPreprocessor({}).processLine("SALUDA \"Eva\""), "SALUDA \"Eva\"");
    releaseScriptPreprocessor();
}

TEST(ScriptIncludeFolders, FromTheCompilerFlags) {
    const std::string flags = "/n /i" + (kData / "inc1").string() + ";" + (kData / "INC2").string() + " /w";
    EXPECT_EQ(scriptIncludeFolders(flags, "ignored", kData / "prog"),
              (std::vector<fs::path>{kData / "inc1", kData / "inc2"}));
    EXPECT_EQ(scriptIncludeFolders("/I" + (kData / "sub").string(), "", {}), (std::vector<fs::path>{kData / "sub"}));
}

TEST(ScriptIncludeFolders, FromTheIncludeVariable) {
    const std::string variable = (kData / "inc2").string() + ";;" + (kData / "inc1").string() + ";";
    EXPECT_EQ(scriptIncludeFolders("/n /w", variable, kData / "prog"),
              (std::vector<fs::path>{kData / "inc2", kData / "inc1"}));
}

TEST(ScriptIncludeFolders, TheProgramFolderAndItsTestFolder) {
    EXPECT_EQ(scriptIncludeFolders("", "", kData / "prog"),
              (std::vector<fs::path>{kData / "prog", kData / "prog" / "Test"}));
    EXPECT_EQ(scriptIncludeFolders("", "  ", kData / "sub"), (std::vector<fs::path>{kData / "sub"}));
}

TEST(ScriptIncludeFolders, AMissingFolderIsAnError) {
    const std::string missing = (kData / "noexiste").string();
    try {
        scriptIncludeFolders("", (kData / "inc1").string() + ";" + missing, {});
        FAIL();
    } catch (const PreprocessError& e) {
        EXPECT_EQ(e.message(), "Include Directory " + missing + " not found");
    }
}

}  // namespace
}  // namespace zx::xbase::pp
