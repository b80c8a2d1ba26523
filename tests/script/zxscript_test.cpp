// The zxscript program: output, error reports, exit codes and compiled files.
#include <filesystem>

#include "platform/process.h"
#include "support/comma_locale.h"
#include "script_fixture.h"

namespace zx::script::test {
namespace {

struct Outcome {
    int exitCode = 0;
    std::string out;
    std::string err;
};

class ZxScriptTest : public ScriptTest {
protected:
    Outcome run(std::vector<std::string> args, const std::vector<std::string>& environment = {}) {
        args.insert(args.begin(), ZXSCRIPT_PROGRAM);
        platform::ProcessOptions options;
        options.workingDir = dir();
        options.stderrFile = dir() / "stderr.txt";
        options.timeout = std::chrono::seconds(60);
        // Headless whatever the desktop: boxes go to stderr.
        options.extraEnvironment = {"QT_QPA_PLATFORM=offscreen"};
        options.extraEnvironment.insert(options.extraEnvironment.end(), environment.begin(), environment.end());
        const platform::ProcessOutput r = platform::runProcessCapture(args, options);
        return {r.exitCode, r.out, fileText(dir() / "stderr.txt")};
    }

    void write(const std::string& name, const std::string& text) { platform::writeFileAtomic(dir() / name, text); }
};

const std::string kDemo =
    "// Primer programa\n"
    "FUNCTION Main(cN)\n"
    "   LOCAL n := VAL(cN), i, nTot := 0\n"
    "   FOR i := 1 TO n\n"
    "      nTot := nTot + Fact(i)\n"
    "   NEXT\n"
    "   ? \"Suma hasta\", LTRIM(STR(n)), \"=\", LTRIM(STR(nTot))\n"
    "   ?? \"Año\", \"ñandú\"\n"
    "RETURN nTot\n"
    "\n"
    "FUNCTION Fact(n)\n"
    "   IF n <= 1\n"
    "      RETURN 1\n"
    "   ENDIF\n"
    "RETURN n * Fact(n - 1)\n";

// Code run by MACROEJE with its safe flag reaches the program's own
// functions.
TEST_F(ZxScriptTest, SafeMacroReachesTheProgramsFunctions) {
    write("macro.scr",
          "FUNCTION Main()\n"
          "   LOCAL nRes := 0\n"
          "   ? MACROEJE(\"nRes := Doble(21)\", .T.), nRes\n"
          "RETURN NIL\n"
          "FUNCTION Doble(x)\n"
          "RETURN x * 2\n");
    const Outcome o = run({"macro.scr"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.out.find(".T.         42"), std::string::npos) << o.out;
}

// -s makes the settings object first, as the main program does: a script
// sees oZx and each call publishes the function it runs (the one called
// last stays published); without it there is no oZx.
TEST_F(ZxScriptTest, SettingsObjectMadeFirst) {
    write("zx.scr",
          "FUNCTION Main()\n"
          "   ? ValType(oZx), Quien(), oZx:cScrFunc\n"
          "RETURN NIL\n"
          "FUNCTION Quien()\n"
          "RETURN oZx:cScrFunc\n");
    const Outcome o = run({"-s", "zx.scr"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "\nO QUIEN QUIEN\n");
    const Outcome plain = run({"zx.scr"});
    EXPECT_EQ(plain.exitCode, 3);
    EXPECT_NE(plain.err.find("OZX"), std::string::npos) << plain.err;
}

TEST_F(ZxScriptTest, RunsTheFirstFunctionWithArguments) {
    write("demo.scr", kDemo);
    const Outcome o = run({"demo.scr", "5"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "\nSuma hasta 5 = 153Año ñandú\n");
    EXPECT_EQ(o.err, "");
}

TEST_F(ZxScriptTest, RunsANamedFunctionAndPrintsTheResult) {
    write("demo.scr", kDemo);
    const Outcome o = run({"-f", "fact", "-r", "demo.scr", "6"});
    // The argument arrives as text: "6" * ... is a type error, reported.
    EXPECT_EQ(o.exitCode, 3);
    write("calc.scr", "FUNCTION Main()\nRETURN 1\nFUNCTION Doble(c)\nRETURN VAL(c) * 2\n");
    const Outcome d = run({"-f", "DOBLE", "-r", "calc.scr", "21"});
    EXPECT_EQ(d.exitCode, 0) << d.err;
    EXPECT_EQ(d.out, "        42\n");
}

// Every area's functions reach the scripts zxscript runs: the standard
// library, objects, memory files, files and I/O, tables, the common
// library, the shell, the window kit, the database classes and the script
// engine; a hook (MSGOFF) runs the
// program's own function of that name.
TEST_F(ZxScriptTest, EveryAreaIsRegistered) {
    write("areas.scr",
          "FUNCTION Main()\n"
          "   LOCAL cOut := \"\"\n"
          "   __MVPUBLIC(\"OZX\")\n"
          "   oZx := TPUBLIC():New(.T.)\n"
          "   oZx:lMsgOff := .T.\n"
          "   cOut += UPPER(\"a\")\n"
          "   cOut += IIF(__objHasMsg(oZx, \"lMsgOff\"), \"O\", \"-\")\n"
          "   cOut += IIF(__MVSAVE(\"vars\", \"COUT\", .T.), \"M\", \"-\")\n"
          "   cOut += HB_BASE64ENCODE(\"hola\")\n"
          "   DBCREATE(\"tabla\", {{\"NOMBRE\", \"C\", 10, 0}})\n"
          "   cOut += IIF(DBUSEAREA(.T., NIL, \"tabla\") .AND. FCOUNT() == 1, \"T\", \"-\")\n"
          "   cOut += CTOO(12, \"C\")\n"
          "   cOut += oZx:ClassName()\n"
          "   cOut += STR(TOKENCOUNT(\"a,b\", \",\"), 1)\n"
          "   cOut += MENSAJEERR(\"aviso\", \"titulo\")\n"
          "   cOut += TDIALOG():ClassName() + TMSCONNECT():ClassName()\n"
          "   ? cOut\n"
          "RETURN NIL\n"
          "\n"
          "FUNCTION MsgOff(cText, cTitle)\n"
          "RETURN \"[\" + cTitle + \":\" + cText + \"]\"\n");
    const Outcome o = run({"areas.scr"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "\nAOMaG9sYQ==T12TPUBLIC2[titulo:aviso]TDIALOGTMSCONNECT\n") << o.err;
    EXPECT_TRUE(std::filesystem::exists(dir() / "vars.mem"));
}

// Without a function of the hook's name the box is shown (no window system
// here: the prompter writes it to standard error) and its trace file names
// the script line being run.
TEST_F(ZxScriptTest, HookWithoutScriptFunctionAndCurrentLine) {
    write("linea.scr",
          "FUNCTION Main()\n"
          "   __MVPUBLIC(\"OZX\")\n"
          "   oZx := TPUBLIC():New(.T.)\n"
          "   oZx:lMsgOff := .T.\n"
          "   ? MENSAJEERR(\"sin gancho\", \"titulo\")\n"
          "   oZx:lMsgOff := .F.\n"
          "   MENSAJEERR(\"con caja\", \"titulo\")\n"
          "RETURN NIL\n");
    const Outcome o = run({"linea.scr"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "\n.T.\n");  // no MSGOFF function: the condition's verdict
    EXPECT_NE(o.err.find("con caja"), std::string::npos) << o.err;
    const auto traces = filesStartingWith("TEMP", "MensajeErr");
    ASSERT_EQ(traces.size(), 1u);
    const std::string trace = fileText(traces[0]);
    EXPECT_NE(trace.find("LINEA:MAIN(MENSAJEERR(\"con caja\", \"titulo\"))"), std::string::npos) << trace;
}

TEST_F(ZxScriptTest, CompileErrorExitsWithOne) {
    write("bad.scr", "FUNCTION Main()\nIF .T.\n? 1\n");
    const Outcome o = run({"bad.scr"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("IF-ENDIF unbalanced structures on line: 3:"), std::string::npos) << o.err;
}

TEST_F(ZxScriptTest, RunTimeErrorIsReportedAndTheWalkGoesOn) {
    write("err.scr", "FUNCTION Main()\n? \"antes\"\nx := 1 / \"a\"\n? \"despues\"\nRETURN NIL\n");
    const Outcome o = run({"err.scr"});
    EXPECT_EQ(o.exitCode, 3);
    EXPECT_EQ(o.out, "\nantes\ndespues\n");
    EXPECT_NE(o.err.find("DarUrav Error [ERR]"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("BASE/1084"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("linea: 3:"), std::string::npos) << o.err;
    EXPECT_TRUE(std::filesystem::exists(resolved("TEMP\\ERR.ERR")));
}

TEST_F(ZxScriptTest, WritesAndLoadsCompiledFiles) {
    write("demo.scr", kDemo);
    const Outcome c = run({"-c", "-o", "darurav/DEMO.KWS", "-x", "demo.scr"});
    EXPECT_EQ(c.exitCode, 0) << c.err;
    EXPECT_EQ(c.out, "");
    EXPECT_TRUE(std::filesystem::exists(resolved("darurav\\DEMO.KWS")));
    EXPECT_TRUE(std::filesystem::exists(resolved("darurav\\demo.kwsx")));
    std::filesystem::remove(resolved("darurav\\DEMO.KWS"));
    const Outcome o = run({"-k", "DEMO.KWS", "4"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "\nSuma hasta 4 = 33Año ñandú\n");
}

// -o with -x writes the compressed program beside the compiled one, for a
// bare name (the current folder, not the scripts' folder) as for a folder,
// and -k runs it as the source runs.
TEST_F(ZxScriptTest, CompressedProgramBesideTheCompiledOne) {
    write("demo.scr", kDemo);
    const Outcome source = run({"demo.scr", "4"});
    ASSERT_EQ(source.exitCode, 0) << source.err;
    std::filesystem::create_directories(dir() / "sub");
    struct Case {
        const char* compiled;
        const char* compressed;
    };
    for (const Case& c : {Case{"T13.KWS", "T13.kwsx"}, Case{"sub/T13.KWS", "sub/T13.kwsx"}}) {
        SCOPED_TRACE(c.compiled);
        const Outcome w = run({"-c", "-o", c.compiled, "-x", "demo.scr"});
        EXPECT_EQ(w.exitCode, 0) << w.err;
        EXPECT_EQ(w.err, "");
        EXPECT_TRUE(std::filesystem::exists(dir() / c.compiled));
        EXPECT_TRUE(std::filesystem::exists(dir() / c.compressed));
        std::filesystem::remove(dir() / c.compiled);
        const Outcome k = run({"-k", c.compressed, "4"});
        EXPECT_EQ(k.exitCode, 0) << k.err;
        EXPECT_EQ(k.out, source.out);
    }
    // A file that is not a compressed program is refused, and says so.
    write("malo.kwsx", "no es un programa");
    const Outcome bad = run({"-k", "malo.kwsx"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("Programa malo.kwsx no Compatible"), std::string::npos) << bad.err;
}

TEST_F(ZxScriptTest, IncludeFoldersAndPreprocessor) {
    std::filesystem::create_directories(dir() / "inc");
    write("inc/mio.ch", "#define SALUDO \"hola\"\n#command DI <x> => QOut(<x>)\n");
    write("pp.scr", "#include \"mio.ch\"\nFUNCTION Main()\nDI SALUDO\nRETURN NIL\n");
    const Outcome o = run({"-I", "inc", "pp.scr"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "\nhola\n");
    const Outcome n = run({"-n", "pp.scr"});
    EXPECT_EQ(n.exitCode, 1);
    EXPECT_NE(n.err.find("The pre-processor engine must be turned ON"), std::string::npos) << n.err;
}

// The demonstration program README's demo command runs: a local table with
// its index, a seek and an invoice with its total in words.
TEST_F(ZxScriptTest, DemoProgramRuns) {
    const Outcome o = run({std::string(ZX_SOURCE_DIR) + "/demo/SCRIPT/DEMO.SCR"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.out.find("000002 Álvarez Ibáñez, José           28/02/2024       0,00\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Buscar PE: Peña Hermanos, S.L.\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Son: TRESCIENTOS VEINTIOCHO CON 58/100 EUROS\n"), std::string::npos) << o.out;
}

// ? ends the line in progress and then writes its values; ?? writes on the
// line in progress.
TEST_F(ZxScriptTest, QuestionMarkStartsItsLine) {
    write("order.scr",
          "PROCEDURE Main()\n"
          "   ?? \"a\"\n"
          "   ? \"b\"\n"
          "   ?? \"c\", 1\n"
          "   ?\n"
          "   ? \"d\"\n"
          "RETURN\n");
    const Outcome o = run({"order.scr"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "a\nbc          1\n\nd\n");
}

// Under the users' Spanish locale numbers still read and show with a point:
// literals, VAL, STR and a fractional FOR step.
TEST_F(ZxScriptTest, NumbersIgnoreTheUsersLocale) {
    const std::string& locale = test_support::commaDecimalLocale();
    ASSERT_FALSE(locale.empty()) << "no comma-decimal locale could be found or made with localedef";
    write("num.scr",
          "PROCEDURE Main()\n"
          "   LOCAL n := 1.5, x\n"
          "   ?? Str( 4.5, 12, 2 ), Str( 42 ), n * 2, Val( \"12.50\" ) + 1\n"
          "   FOR x := 0 TO 1 STEP 0.5\n"
          "      ? Str( x, 4, 1 )\n"
          "   NEXT\n"
          "RETURN\n");
    const Outcome o = run({"num.scr"}, {"LC_ALL=" + locale, "LANG=" + locale});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "        4.50         42          3.0         13.50\n 0.0\n 0.5\n 1.0\n");
}

TEST_F(ZxScriptTest, BadCommandLine) {
    EXPECT_EQ(run({}).exitCode, 2);
    EXPECT_EQ(run({"-z", "x.scr"}).exitCode, 2);
    EXPECT_EQ(run({"noexiste.scr"}).exitCode, 1);
}

}  // namespace
}  // namespace zx::script::test
