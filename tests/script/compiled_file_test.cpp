// Compiled script files: the .KWS text byte for byte, the .KWSX zlib form,
// save and load keeping codes, texts and jumps, and every failure path.
#include "script_fixture.h"
#include "common/hooks_runner.h"
#include "xbase/io/zlib_codec.h"

namespace zx::script::test {
namespace {

using namespace platform::literals;

const std::string kTotalSource = src({
    "FUNCTION TOTAL(a, b)",
    "LOCAL n := 0",
    "IF a > b",
    "n := a",
    "ELSE",
    "n := b",
    "ENDIF",
    "RETURN n",
});

const std::string kTotalCompiled =
    "FUNCTION TOTAL\x01" "a, b\r\n"
    " 17\x01n := 0\r\n"
    "  4\x01" "a > b\r\n"
    "  1\x01n := a\r\n"
    "  7\x01\r\n"
    "  1\x01n := b\r\n"
    " 14\x01\r\n"
    "  2\x01n\r\n";

// A program that uses every flow statement.
const std::string kFlowSource = src({
    "STATIC nCalls := 0, aLog",                   // 1
    "FUNCTION Main(nMax, cMode)",                 // 2
    "LOCAL i, j, n := 0, cOut := \"\"",           // 3
    "PRIVATE nPriv := 1",                         // 4
    "STATIC nRuns := 0",                          // 5
    "nCalls++; nRuns++",                          // 6
    "FOR i := 1 TO nMax",                         // 7
    "   IF i % 2 == 0",                           // 8
    "      LOOP",                                 // 9
    "   ELSEIF i > 7",                            // 10
    "      EXIT",                                 // 11
    "   ELSE",                                    // 12
    "      n += i",                               // 13
    "   ENDIF",                                   // 14
    "NEXT",                                       // 15
    "FOR j := 30 TO 1 STEP -3",                   // 16
    "   n += j",                                  // 17
    "NEXT",                                       // 18
    "DO WHILE n > 50",                            // 19
    "   n := n - 7",                              // 20
    "   IF n % 2 == 0",                           // 21
    "      LOOP",                                 // 22
    "   ENDIF",                                   // 23
    "   IF n < 60",                               // 24
    "      EXIT",                                 // 25
    "   END",                                     // 26
    "ENDDO",                                      // 27
    "DO CASE",                                    // 28
    "CASE cMode == \"A\"",                        // 29
    "   cOut := \"a\"",                           // 30
    "CASE cMode == \"B\"",                        // 31
    "   cOut := \"b\"",                           // 32
    "OTHERWISE",                                  // 33
    "   cOut := Helper(n)",                       // 34
    "ENDCASE",                                    // 35
    "RETURN cOut + \"/\" + LTRIM(STR(n)) + \"/\" + LTRIM(STR(nRuns))",  // 36
    "FUNCTION Helper(x)",                         // 37
    "RETURN \"h\" + LTRIM(STR(x))",               // 38
});

class CompiledFileTest : public ScriptTest {
protected:
    // Codes, code texts and jumps of every function, in order.
    static std::string shape(const ScriptProgram& p) {
        std::string out;
        const Value fns = p.object().object().slot(scr::aFunctions);
        for (const Value& pair : fns.array().items()) {
            out += std::string(pair.array().at(1).text()) + ":\n";
            for (const LineView& l : linesOf(p, pair.array().at(1).text()))
                out += std::to_string(l.code) + "|" + l.codeText + "|" + jumpText(l.jump) + "\n";
        }
        return out;
    }

    void writeFile(std::string_view pathText, std::string_view bytes) {
        const auto p = resolved(pathText);
        std::filesystem::create_directories(p.parent_path());
        platform::writeFileAtomic(p, bytes);
    }
};

TEST_F(CompiledFileTest, GoldenBytesOfTheWorkedExample) {
    ScriptProgram p(vm, "TOTAL");
    ASSERT_TRUE(p.compile(kTotalSource)) << p.getError();
    EXPECT_EQ(p.compiledText(), kTotalCompiled);
    // SavePCode without a path answers the text; with one, the empty text.
    Object& prog = p.object().object();
    EXPECT_EQ(programSavePCode(vm, prog, Value(), false).text(), kTotalCompiled);
    EXPECT_EQ(programSavePCode(vm, prog, Value("darurav\\TOTAL.KWS"), false).text(), "");
    EXPECT_EQ(fileText(resolved("darurav\\TOTAL.KWS")), kTotalCompiled);
    // Nothing but the file itself is left in the folder.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(resolved("darurav"))) ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(CompiledFileTest, ProgramVariablesAndFunctionsWithoutParameters) {
    ScriptProgram p(vm, "PUB");
    ASSERT_TRUE(p.compile(src({"STATIC nTotal := 0, aLista", "STATIC cName := \"x\"", "FUNCTION Main()", "RETURN nTotal"})))
        << p.getError();
    EXPECT_EQ(p.compiledText(), "PUBLIC nTotal := 0, aLista,cName := \"x\"\r\nFUNCTION MAIN\x01\r\n  2\x01nTotal\r\n");

    ScriptProgram none(vm, "NONE");
    ASSERT_TRUE(none.compile(src({"FUNCTION Main()", "RETURN 1"})));
    EXPECT_EQ(none.compiledText().rfind("FUNCTION MAIN\x01\r\n", 0), 0u);
}

TEST_F(CompiledFileTest, SaveLoadKeepsCodesTextsAndJumps) {
    ScriptProgram compiled(vm, "FLOW");
    ASSERT_TRUE(compiled.compile(kFlowSource)) << compiled.getError();
    ASSERT_TRUE(compiled.save("darurav\\FLOW.KWS"));

    ScriptProgram loaded(vm, "FLOW");
    ASSERT_TRUE(loaded.load("darurav\\FLOW.KWS")) << loaded.error();
    EXPECT_EQ(shape(loaded), shape(compiled));
    EXPECT_EQ(loaded.compiledText(), compiled.compiledText());

    // The rebuilt text: STATIC for program variables, keywords from codes
    // (DO CASE comes back as IF with ELSEIF and ELSE).
    const std::string_view text = loaded.object().object().slot(scr::cText).text();
    EXPECT_EQ(text.rfind("STATIC nCalls := 0, aLog\r\nFUNCTION MAIN(nMax, cMode)\r\nLOCAL i,", 0), 0u) << text;
    EXPECT_NE(text.find("LOCAL nPriv := 1\r\nSTATIC nRuns := 0\r\n"), std::string_view::npos);
    EXPECT_NE(text.find("IF .f.\r\nELSEIF cMode == \"A\"\r\n"), std::string_view::npos);
    EXPECT_NE(text.find("END DO\r\n"), std::string_view::npos);

    // Both run the same way, line for line.
    for (const char* mode : {"A", "B", "C"}) {
        std::vector<Value> a1{Value(12), Value(mode)};
        std::vector<Value> a2{Value(12), Value(mode)};
        traceLines(compiled);
        const Value r1 = compiled.run("", a1);
        const std::vector<int> lines1 = executed;
        traceLines(loaded);
        const Value r2 = loaded.run("", a2);
        EXPECT_EQ(r1.text(), r2.text()) << mode;
        EXPECT_EQ(compiled.error(), "");
        EXPECT_EQ(loaded.error(), "");
        // Source line numbers differ (the file's own lines), the count does not.
        EXPECT_EQ(executed.size(), lines1.size()) << mode;
    }
    std::vector<Value> args{Value(12), Value("C")};
    EXPECT_EQ(loaded.run("", args).text(), "h55/55/4");
}

TEST_F(CompiledFileTest, CompressedFormRoundTrip) {
    ScriptProgram p(vm, "TOTAL");
    ASSERT_TRUE(p.compile(kTotalSource));
    ASSERT_TRUE(p.save("darurav\\TOTAL.KWS"));
    ASSERT_TRUE(compressCompiledScript(vm, "darurav\\TOTAL.KWS"));
    const std::string packed = fileText(resolved("darurav\\TOTAL.kwsx"));
    ASSERT_GT(packed.size(), 3u);
    EXPECT_EQ(packed.back(), 'x');
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);  // a zlib stream
    EXPECT_EQ(xbase::io::inflateZlib(std::string_view(packed).substr(0, packed.size() - 1), 1 << 20), kTotalCompiled);
    EXPECT_EQ(fileText(resolved("DARURAV\\PP.PPO")), kTotalCompiled);

    // Loading prefers the compressed file ("darurav\" + name + ".kwsx").
    std::filesystem::remove(resolved("darurav\\TOTAL.KWS"));
    ScriptProgram loaded(vm, "TOTAL");
    ASSERT_TRUE(loaded.load("C:\\otra\\carpeta\\TOTAL.KWS")) << loaded.error();
    std::vector<Value> args{Value(3), Value(9)};
    EXPECT_EQ(loaded.run("", args).int64(), 9);
}

TEST_F(CompiledFileTest, CompressWithoutFolderAndMissingFile) {
    writeFile("DARURAV\\P.KWS", kTotalCompiled);
    EXPECT_TRUE(compressCompiledFile(vm, "P.KWS", false));
    EXPECT_TRUE(std::filesystem::exists(resolved("DARURAV\\P.kwsx")));

    EXPECT_FALSE(compressCompiledFile(vm, "NADA.KWS", false));
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(compressCompiledFile(vm, "NADA.KWS", true));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text.rfind("NADA.KWS no Existe en FUNCTION CTOKWSX() DARURAV\\<-cDir", 0), 0u);
}

// Saving the plain file erases its compressed twin, so the plain file is
// the current one.
TEST_F(CompiledFileTest, SaveErasesTheCompressedTwin) {
    writeFile("darurav\\p.kwsx", "old");
    ScriptProgram p(vm, "P");
    ASSERT_TRUE(p.compile(kTotalSource));
    ASSERT_TRUE(p.save("darurav\\P.KWS"));
    EXPECT_FALSE(std::filesystem::exists(resolved("darurav\\p.kwsx")));
}

TEST_F(CompiledFileTest, SaveFailureAnswersFalseAndKeepsTheOldFile) {
    writeFile("blocked", "a file, not a folder");
    ScriptProgram p(vm, "P");
    ASSERT_TRUE(p.compile(kTotalSource));
    EXPECT_TRUE(programSavePCode(vm, p.object().object(), Value("blocked\\P.KWS"), false).isLogical());
    EXPECT_FALSE(p.save("blocked\\P.KWS"));
    EXPECT_EQ(fileText(resolved("blocked")), "a file, not a folder");
}

// Hook scripts run through the hook runner.
TEST_F(CompiledFileTest, SaveRunsTheHookScripts) {
    std::vector<std::string> calls;
    common::ScopedHookRunner runner([&](Vm&, std::string_view program, std::span<const Value> args) {
        std::string call(program);
        for (const Value& v : args) call += "|" + (v.isText() ? std::string(v.text()) : std::string("?"));
        calls.push_back(call);
        return common::HookResult{true, Value()};
    });
    // The settings object: a language other than Spanish asks for ZXTRANSLATOR.
    vm.registry().defineClass("TSETTINGSTEST").data("nLang", Value(1));
    vm.memvars().declarePublic(*vm.symbol("OZX")).value = vm.call("TSETTINGSTEST");
    ScriptProgram p(vm, "P");
    ASSERT_TRUE(p.compile(kTotalSource));
    EXPECT_EQ(programSavePCode(vm, p.object().object(), Value("darurav\\P.KWS"), true).text(), "");
    EXPECT_EQ(calls, (std::vector<std::string>{"ZXTRANSLATOR|P|?", "KWSTOKWSX|darurav\\P.KWS"}));
    vm.memvars().release(*vm.symbol("OZX"));
}

// Loading leaves no variables behind in the caller's scope.
TEST_F(CompiledFileTest, LoadingDeclaresNothingOutside) {
    ScriptProgram p(vm, "SCOPE");
    ASSERT_TRUE(p.load("FUNCTION MAIN\x01pParam\r\n 17\x01nLocal := 1\r\n 18\x01nStat := 2\r\n  2\x01pParam\r\n"));
    for (const char* name : {"PPARAM", "NLOCAL", "NSTAT"}) EXPECT_FALSE(vm.memvars().exists(*vm.symbol(name))) << name;
    std::vector<Value> args{Value(4)};
    EXPECT_EQ(p.run("", args).int64(), 4);
}

TEST_F(CompiledFileTest, LoadingTwiceReplacesFunctions) {
    ScriptProgram p(vm, "TWICE");
    ASSERT_TRUE(p.load("FUNCTION MAIN\x01\r\n  2\x01" "1\r\nFUNCTION AUX\x01\r\n  2\x01" "2\r\n"));
    ASSERT_TRUE(p.load("FUNCTION MAIN\x01\r\n  2\x01" "10\r\n"));
    EXPECT_EQ(p.functionCount(), 2u);
    EXPECT_EQ(p.run("MAIN").int64(), 10);
    EXPECT_EQ(p.run("AUX").int64(), 2);
}

struct BadFile {
    const char* name;
    std::string text;
    std::string_view error;
};

class BadCompiledFileTest : public ScriptTest, public ::testing::WithParamInterface<BadFile> {};

// A file that fails to load leaves no half-loaded program: the functions
// read before the bad line are gone too.
TEST_P(BadCompiledFileTest, LeavesNothingLoaded) {
    const BadFile& c = GetParam();
    ScriptProgram p(vm, "BAD");
    ASSERT_TRUE(p.load("FUNCTION OLD\x01\r\n  2\x01" "0\r\n"));
    EXPECT_FALSE(p.load(c.text));
    EXPECT_EQ(p.error().substr(0, c.error.size()), c.error) << p.error();
    EXPECT_EQ(p.functionCount(), 0u);
    EXPECT_TRUE(reports.empty());  // reporting is off by default
}

using namespace std::string_literals;
const BadFile kBadFiles[] = {
    {"Brackets", "FUNCTION A\x01\r\n  2\x01" "1\r\nFUNCTION B\x01\r\n  1\x01x := (1\r\n"s, "Descuadre de Paréntesis"_w},
    {"Quotes", "FUNCTION A\x01\r\n  4\x01x == \"a\r\n 14\x01\r\n"s, "Descuadre literal de cadenas"_w},
    {"ElseWithoutIf", "FUNCTION A\x01\r\n  7\x01\r\n"s, "ELSE does not match IF"},
    {"EndDoWithoutWhile", "FUNCTION A\x01\r\n  6\x01\r\n"s, "END DO does not match DO WHILE"},
    {"ForSyntax", "FUNCTION A\x01\r\n 10\x01i := 1\r\n 11\x01\r\n"s, "Syntax error on FOR statement"},
    {"MissingFile", "darurav\\NOEXISTE.KWS"s, "Programa darurav\\NOEXISTE.KWS no Existe"},
};

INSTANTIATE_TEST_SUITE_P(All, BadCompiledFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// A compressed file that would inflate past 1,638,400 bytes is unreadable:
// never a cut program.
TEST_F(CompiledFileTest, InflateLimit) {
    // Exactly at the limit: loads.
    std::string text = "FUNCTION MAIN\x01\r\n";
    const std::string line = "  1\x01x := 1\r\n";
    std::size_t lineCount = 1;
    while (text.size() + line.size() <= xbase::io::kScriptInflateLimit - 16) {
        text += line;
        ++lineCount;
    }
    std::string last = "  2\x01x";
    last.append(xbase::io::kScriptInflateLimit - text.size() - last.size() - 2, ' ');
    text += last + "\r\n";
    ASSERT_EQ(text.size(), xbase::io::kScriptInflateLimit);
    writeFile("darurav\\EDGE.kwsx", xbase::io::deflateZlib(text) + "x");
    ScriptProgram edge(vm, "EDGE");
    EXPECT_TRUE(edge.load("EDGE.KWS")) << edge.error();
    EXPECT_EQ(edge.functionCount(), 1u);
    EXPECT_EQ(linesOf(edge, "MAIN").size(), lineCount);

    // One byte more: unreadable, nothing loaded.
    writeFile("darurav\\OVER.kwsx", xbase::io::deflateZlib(text + " ") + "x");
    ScriptProgram over(vm, "OVER");
    ASSERT_TRUE(over.load("FUNCTION STALE\x01\r\n  2\x01" "0\r\n"));
    EXPECT_FALSE(over.load("OVER.KWS"));
    EXPECT_EQ(over.error(), "Programa darurav\\OVER.kwsx no Compatible DaRurav");
    EXPECT_EQ(over.functionCount(), 0u);
}

// An unreadable compressed file: compiled again through COMPILA_SCR when
// the runner offers it, else the plain file serves.
TEST_F(CompiledFileTest, UnreadableCompressedFileFallsBack) {
    writeFile("darurav\\FB.kwsx", "not zlib at allx");
    writeFile("FB.KWS", kTotalCompiled);
    ScriptProgram plain(vm, "FB");
    EXPECT_TRUE(plain.load("FB.KWS")) << plain.error();
    EXPECT_TRUE(plain.isFunction("TOTAL"));

    // Compiled again from its source (none above: the unreadable file was
    // erased and the plain one served); the compressor (the script
    // KWSTOKWSX) makes the compressed form of the new compiled file.
    writeFile("darurav\\FB.kwsx", "not zlib at allx");
    writeFile("SCRIPT\\FB.SCR", "FUNCTION Fresh()\r\nRETURN 5\r\n");
    int recompiled = 0;
    common::ScopedHookRunner compressor([&](Vm&, std::string_view program, std::span<const Value> args) {
        if (program != "KWSTOKWSX" || args.empty()) return common::HookResult{};
        ++recompiled;
        platform::writeFileAtomic(resolved("darurav\\FB.kwsx"),
                                  xbase::io::deflateZlib(platform::readFile(resolved(args[0].text()))) + "x");
        return common::HookResult{true, Value(true)};
    });
    ScriptProgram fresh(vm, "FB");
    EXPECT_TRUE(fresh.load("FB.KWS")) << fresh.error();
    EXPECT_EQ(recompiled, 1) << (reports.empty() ? std::string() : reports[0].title + ": " + reports[0].text);
    EXPECT_EQ(fresh.run("").int64(), 5);
}

// A loaded line's block is compiled when the line first runs: a text that
// passes the bracket check but does not compile fails as that line.
TEST_F(CompiledFileTest, LoadedLineCompiledWhenFirstRun) {
    ScriptProgram p(vm, "LAZY");
    ASSERT_TRUE(p.load("FUNCTION MAIN\x01\r\n 17\x01n := 1\r\n  1\x01n := n +* 2\r\n  1\x01n := n + 10\r\n  2\x01n\r\n"));
    const Value fn = programFunction(p.object().object(), "MAIN");
    Object& second = slotArray(fn.object(), fun::aLines).at(2).object();
    EXPECT_TRUE(second.slot(lin::bLine).isNil());
    EXPECT_EQ(p.run("").int64(), 11);
    EXPECT_NE(p.error().find("BASE/1449"), std::string::npos) << p.error();
    EXPECT_EQ(slotInt(p.object().object(), scr::nLine), 3);
}

}  // namespace
}  // namespace zx::script::test
