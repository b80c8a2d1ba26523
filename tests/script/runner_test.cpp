// The script runner: where a program is found, what it writes on the way,
// how arguments and results travel, and what is put back after a run.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "kit/scripted_prompter.h"
#include "xbase/io/script_functions.h"
#include "runner_fixture.h"

namespace zx::script::test {
namespace {

// ---- where a program is found ----------------------------------------------------

struct LookupCase {
    // Goes into the failure message of the checks, since the cases share one test body.
    const char* what;
    // What exists before the run: the two compiled forms in DARURAV, the source in SCRIPT, and a
    // row in the script table.
    bool kws, kwsx, scr, row;
    const char* result;      // EJECUTAR("PRUEBA") shown
    bool writesKws;          // DARURAV\PRUEBA.KWS written by the run
    bool writesScr;          // SCRIPT\PRUEBA.SCR written by the run
};

// Adds the case parameter to the runner fixture, so each case starts with its own SetUp and no
// program loaded by an earlier one.
class LookupOrder : public RunnerTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupOrder, TheFirstFormFoundRunsAndOnlyMissingFilesAreWritten) {
    const LookupCase& c = GetParam();
    auto table = std::make_shared<TableSource>();
    // The row is put in for each case and taken out again further down when the case has none. The
    // runner holds the same table object, so both changes reach it.
    table->rows["PRUEBA"] = answering("row");
    setProgramSource(vm, table);
    // The tests that expect the script table to be read set this member first.
    eval("oZx:cIp := 'servidor'");
    if (c.kws) writeKws("PRUEBA", answering("kws"));
    if (c.kwsx) writeKwsx("PRUEBA", answering("kwsx"));
    // The source is written last and would count as newer than the compiled copies. A newer source
    // is compiled again, so without the step back of 60 seconds the case "compiled file before the
    // source" could answer "scr" instead of "kws".
    if (c.scr) writeSource("PRUEBA", answering("scr"));
    // The compiled copies are current: made after their source.
    if (c.scr && (c.kws || c.kwsx))
        std::filesystem::last_write_time(resolved("SCRIPT\\PRUEBA.SCR"),
                                         std::filesystem::file_time_type::clock::now() - std::chrono::seconds(60));
    if (!c.row) table->rows.clear();

    // Asked in lower case with a trailing blank, while the files and the row are named PRUEBA: the
    // runner has to bring the name to one form before it looks anywhere.
    EXPECT_EQ(shown("EJECUTAR('prueba ')"), c.result) << c.what;
    // Holds for a file that was there and for one the run wrote. With only the compressed form
    // both flags are false, so running it must not leave an unpacked .KWS behind.
    EXPECT_EQ(exists("DARURAV\\PRUEBA.KWS"), c.kws || c.writesKws) << c.what;
    EXPECT_EQ(exists("SCRIPT\\PRUEBA.SCR"), c.scr || c.writesScr) << c.what;
    if (c.writesScr) {
        // The row has to reach the source file unchanged, byte for byte.
        EXPECT_EQ(fileText(resolved("SCRIPT\\PRUEBA.SCR")), answering("row"));
    }
    // The table is read only for a program that has no file at all.
    EXPECT_EQ(table->reads("PRUEBA"), !c.kws && !c.kwsx && !c.scr ? 1 : 0) << c.what;
}

// The four flags are kws, kwsx, scr and row; the two after the result are writesKws and writesScr.
// The last case still counts one read of the table: with no file present the table is asked, and
// it has no row to give.
INSTANTIATE_TEST_SUITE_P(
    Runner, LookupOrder,
    ::testing::Values(LookupCase{"compiled file", true, false, false, true, "C:kws", false, false},
                      LookupCase{"compressed compiled file", false, true, false, true, "C:kwsx", false, false},
                      LookupCase{"both compiled forms: the compressed one is read", true, true, false, true, "C:kwsx",
                                 false, false},
                      LookupCase{"compiled file before the source", true, false, true, true, "C:kws", false, false},
                      LookupCase{"source compiled into the compiled file", false, false, true, true, "C:scr", true,
                                 false},
                      LookupCase{"source before the script table", false, false, true, true, "C:scr", true, false},
                      LookupCase{"script table row written as source, then compiled", false, false, false, true,
                                 "C:row", true, true},
                      LookupCase{"nothing anywhere", false, false, false, false, "L:.F.", false, false}));

// The product scripts asked about a program found nowhere note what they
// were given in the settings object.
std::string noting(std::string_view member, std::string_view parameters, std::string_view text) {
    // The text is a script expression over the parameters, not a literal, so the caller decides
    // how the arguments are joined. The result stays in oZx after the script has ended, where the
    // test can read it.
    return src({"FUNCTION Main(" + std::string(parameters) + ")",
                "oZx:" + std::string(member) + " := " + std::string(text), "RETURN .F."});
}

TEST_F(RunnerTest, AProgramFoundNowhereAsksTheProductScriptsThenAnswersFalseWithOneMessage) {
    // Each request to this server is recorded and answered false, so nothing is ever delivered and
    // the program stays missing.
    auto fetch = std::make_shared<FetchLog>();
    setVendorFetch(vm, fetch);
    // The two logical arguments are noted as letters, so that "FT" at the end of the note means
    // the first was false and the second true.
    writeSource("ZXDIRAPLDOWN", noting("cDir", "cFile, cFolder, lA, lB",
                                       "cFile + '|' + cFolder + '|' + IIF(lA, 'T', 'F') + IIF(lB, 'T', 'F')"));
    writeSource("ZXREGSOPORTEAUTO", noting("cTicket", "cKind, cPath, cText", "cKind + '|' + cPath + '|' + cText"));
    // Both passes use the same engine and the same missing name, so the second also shows that a
    // miss is looked up and reported afresh.
    for (const bool ticket : {false, true}) {
        // The notes, reports and steps are emptied on each pass; otherwise the second could
        // succeed on what the first left behind.
        eval("oZx:cDir := ''");
        eval("oZx:cTicket := ''");
        // Decides whether the ticket script runs: with .F. its note must stay empty, with .T. it
        // must hold the kind, the path and the text.
        eval(ticket ? "oZx:lRegSopAuto := .T." : "oZx:lRegSopAuto := .F.");
        reports.clear();
        fetch->steps.clear();
        EXPECT_EQ(shown("EJECUTAR('FALTA', 1)"), "L:.F.");
        // The message ends in a blank, which is part of the expected text; the ticket further down
        // gets the same sentence without it.
        EXPECT_EQ(shown("oZx:cScriptErr"), "C:Programa FALTA no Existe ");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].text, "Programa FALTA no Existe ");
        // The directory script is asked for the compressed form, FALTA.KWSx, and gets the folder
        // as a separate argument with its closing backslash.
        EXPECT_EQ(shown("oZx:cDir"), "C:FALTA.KWSx|DARURAV\\|FT");
        EXPECT_EQ(shown("oZx:cTicket"), ticket ? "C:KWS|DARURAV\\FALTA.KWS|Programa FALTA no Existe" : "C:");
        // The scripts were found: the vendor's server was asked only for the missing program.
        ASSERT_FALSE(fetch->steps.empty());
        // The server is asked with the whole path in lower case, unlike the names handed to the
        // product scripts.
        EXPECT_EQ(fetch->steps.front(), "FTP darurav\\falta.kwsx");
        for (const std::string& step : fetch->steps)
            EXPECT_EQ(step.find("darurav\\zx"), std::string::npos) << step;
        // The program that asked is the one running again afterwards.
        EXPECT_EQ(shown("oZx:cScript"), "C:");
    }
}

// An installation without those scripts skips them: each is looked for
// as any program is, never again from inside its own look-up, and nothing
// else is reported.
TEST_F(RunnerTest, MissingProductScriptsForAMissingProgramAreSkipped) {
    auto fetch = std::make_shared<FetchLog>();
    setVendorFetch(vm, fetch);
    // An empty table: it answers nothing, but keeps the names it was asked for, in order.
    auto table = std::make_shared<TableSource>();
    setProgramSource(vm, table);
    eval("oZx:cIp := 'servidor'");
    // Without this the ticket script would not be wanted, and the third entry of both lists below
    // would not be expected.
    eval("oZx:lRegSopAuto := .T.");
    EXPECT_EQ(shown("EJECUTAR('FALTA')"), "L:.F.");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "Programa FALTA no Existe ");
    EXPECT_EQ(shown("oZx:cScriptErr"), "C:Programa FALTA no Existe ");
    // One request each, in this order: the program, the directory script, the ticket script. If a
    // missing product script set off the product scripts in turn, there would be more entries.
    EXPECT_EQ(fetch->steps, (std::vector<std::string>{"FTP darurav\\falta.kwsx", "FTP darurav\\zxdirapldown.kwsx",
                                                      "FTP darurav\\zxregsoporteauto.kwsx"}));
    EXPECT_EQ(table->asked, (std::vector<std::string>{"FALTA", "ZXDIRAPLDOWN", "ZXREGSOPORTEAUTO"}));
    // The failed look-up must not leave an entry for the script among the loaded programs.
    EXPECT_EQ(shown("ZXSCRIPTRUN('ZXDIRAPLDOWN')"), "N:0");
}

// A product script kept only in the script table is found there and runs.
TEST_F(RunnerTest, AProductScriptKeptInTheScriptTableRunsForAMissingProgram) {
    auto table = std::make_shared<TableSource>();
    // The row is the only place this script exists, so a note in oZx:cDir proves that it was
    // fetched from the table and run.
    table->rows["ZXDIRAPLDOWN"] = noting("cDir", "cFile", "cFile");
    setProgramSource(vm, table);
    eval("oZx:cIp := 'servidor'");
    EXPECT_EQ(shown("EJECUTAR('FALTA')"), "L:.F.");
    EXPECT_EQ(shown("oZx:cDir"), "C:FALTA.KWSx");
    ASSERT_EQ(reports.size(), 1u);
}

// A file that appears during a look-up (the vendor's directory delivers it)
// or between two runs is found: nothing of an earlier answer is kept.
TEST_F(RunnerTest, AProgramDeliveredOrWrittenLaterIsFound) {
    // The delivery script below tests, reads and writes files, so it needs these functions.
    xbase::io::registerFileFunctions(vm.registry());
    // The compiled program waits in a folder of its own and can be run only after the delivery
    // script has copied it to DARURAV.
    ASSERT_TRUE(writeNamedFile("ENTREGA\\LLEGA.KWS", compiled(answering("llega"))));
    // Called with LLEGA.KWSx, it turns the name into LLEGA.KWS, because the waiting file is the
    // uncompressed form, and copies that. It answers .T. even when it copied nothing, as for
    // LUEGO, so its answer alone does not make a program found: the file has to be there.
    writeSource("ZXDIRAPLDOWN",
                src({"FUNCTION Main(cFile, cFolder)", "IF FILE('ENTREGA\\' + STRTRAN(cFile, '.KWSx', '.KWS'))",
                     "   MEMOWRIT(cFolder + STRTRAN(cFile, '.KWSx', '.KWS'), MEMOREAD('ENTREGA\\' + STRTRAN(cFile, '.KWSx', '.KWS')))",
                     "ENDIF", "RETURN .T."}));
    EXPECT_EQ(shown("EJECUTAR('LLEGA')"), "C:llega");
    EXPECT_TRUE(reports.empty());

    // No file waits for LUEGO, so this run fails. The source written next must be found by the
    // same engine, without any reset.
    EXPECT_EQ(shown("EJECUTAR('LUEGO')"), "L:.F.");
    writeSource("LUEGO", answering("luego"));
    EXPECT_EQ(shown("EJECUTAR('LUEGO')"), "C:luego");
}

// With oZx:lTracerIni a program runs inside a wait message naming it and
// the program that called it.
TEST_F(RunnerTest, TracedRunsShowWhichProgramRunsFromWhere) {
    auto prompter = std::make_shared<kit::ScriptedPrompter>();
    kit::ScopedPrompter scoped(prompter);
    writeSource("HIJO", answering("hijo"));
    writeSource("PADRE", src({"FUNCTION Main()", "RETURN EJECUTAR('HIJO')"}));
    EXPECT_EQ(shown("EJECUTAR('PADRE')"), "C:hijo");
    // The first run is made without the setting and must show nothing; it also leaves both
    // programs loaded, so the traced run below shows that loaded programs are traced too.
    EXPECT_TRUE(prompter->transcript().empty());

    eval("oZx:lTracerIni := .T.");
    // The mixed case tells two names apart: the message text has the program as PADRE, while the
    // title of the inner run repeats Padre as the caller wrote it.
    EXPECT_EQ(shown("EJECUTAR('Padre')"), "C:hijo");
    std::vector<std::string> waits;
    // Only wait messages are compared; other kinds of prompt would not disturb the check.
    for (const kit::TranscriptEntry& e : prompter->transcript())
        if (e.prompt.kind == kit::PromptKind::Wait) waits.push_back(e.prompt.text + " / " + e.prompt.title);
    // The outer run has no calling program, so its title ends after "desde " with the blank.
    EXPECT_EQ(waits, (std::vector<std::string>{"Programa PADRE / Ejecutando desde ", "Programa HIJO / Ejecutando desde Padre"}));
    EXPECT_TRUE(reports.empty());
}

TEST_F(RunnerTest, ALoadedProgramRunsWithoutReadingAnyFile) {
    writeSource("MEMO", answering("uno"));
    EXPECT_EQ(shown("EJECUTAR('MEMO')"), "C:uno");
    // The loaded program is found under a lower case name as well.
    EXPECT_EQ(shown("ZXSCRIPTRUN('memo')"), "N:1");
    // Both folders have to go: the first run compiled the source into DARURAV, so removing SCRIPT
    // alone would leave a copy to read.
    std::filesystem::remove_all(resolved("SCRIPT"));
    std::filesystem::remove_all(resolved("DARURAV"));
    EXPECT_EQ(shown("EJECUTAR('MEMO')"), "C:uno");
    EXPECT_TRUE(reports.empty());
}

TEST_F(RunnerTest, APcodeModuleIsReportedOnceAndTheScriptRunsInstead) {
    writeSource("MODULO", answering("script"));
    // A few bytes are enough here, because the module is expected to be reported and not run.
    ASSERT_TRUE(writeNamedFile("zxxhrb\\MODULO.HRB", "HRB"));
    EXPECT_EQ(shown("EJECUTAR('MODULO')"), "C:script");
    EXPECT_EQ(shown("EJECUTAR('MODULO')"), "C:script");
    // Two runs, one report: the module is remembered as reported, and the script runs both times.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].text.find("no soportado"), std::string::npos) << reports[0].text;
    // Loading the same module by name answers 0 and stays silent, as it has been reported already.
    // OTRO.HRB below is a different name, so it gets a message of its own.
    EXPECT_EQ(shown("ZXXHRBLOAD('zxxhrb\\MODULO.HRB')"), "N:0");
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(shown("ZXXHRBLOAD('zxxhrb\\OTRO.HRB')"), "N:0");
    ASSERT_EQ(reports.size(), 2u);
    // Reports are in code page 1252, where the accented letter is one byte; the literal here is
    // UTF-8 and must be converted before the comparison.
    EXPECT_EQ(reports[1].text, platform::utf8ToCp1252("Modulo zxxhrb\\OTRO.HRB no fué encontrado"));
}

TEST_F(RunnerTest, ASourceFoundOnlyAsAFileIsStoredInTheScriptTable) {
    auto table = std::make_shared<TableSource>();
    setProgramSource(vm, table);
    // Lets the runner add a source file to the table. The table starts empty, so the row compared
    // below can only come from this run.
    eval("oZx:lScrAppend := .T.");
    writeSource("SOLO", answering("solo"));
    EXPECT_EQ(shown("EJECUTAR('SOLO')"), "C:solo");
    // The description names the file the text was recovered from. A single entry shows that the
    // row was added once.
    EXPECT_EQ(table->appended, (std::vector<std::string>{"SOLO|Recuperado SCRIPT\\SOLO.SCR"}));
    EXPECT_EQ(table->rows["SOLO"], answering("solo"));
}

TEST_F(RunnerTest, AProgramMissingFromThePackageComesFromTheScriptTable) {
    auto table = std::make_shared<TableSource>();
    table->rows["TABLA"] = answering("t");
    setProgramSource(vm, table);
    eval("oZx:cIp := 'servidor'");
    // The look-up is set without naming an engine, so it is not tied to this test's one. The
    // previous look-up is kept and put back before the first check, so a failing check cannot
    // leave it changed for later tests.
    common::ScriptSourceLookup previous = common::setScriptSourceLookup(&packagedProgramSource);
    common::StandardFileOptions options;
    options.message = false;
    options.force = true;
    const std::string text = common::standardFileText(vm, "DARURAV\\TABLA.KWS", options);
    common::setScriptSourceLookup(std::move(previous));
    EXPECT_EQ(text, answering("t"));  // the source, compiled and saved under the asked file
    EXPECT_TRUE(exists("DARURAV\\TABLA.KWS"));
    // The file saved by the call above is now in DARURAV, and the program runs through RUNSTD too.
    EXPECT_EQ(shown("RUNSTD('TABLA')"), "C:t");
}

// ---- arguments, functions and results ------------------------------------------------

TEST_F(RunnerTest, AScriptChangesTheCallersVariablePassedToIt) {
    // Both parameters are assigned, but only n is passed with @. So n goes from 21 to 42 in the
    // caller while c keeps 'si', and STR(n, 2) gives "42" without padding: "42si".
    writeSource("DOBLA", src({"FUNCTION Main(x, y)", "x := x * 2", "y := 'no'", "RETURN .T."}));
    writeSource("LLAMA", src({"FUNCTION Main()", "LOCAL n := 21, c := 'si'", "EJECUTAR('DOBLA', @n, c)",
                              "RETURN STR(n, 2) + c"}));
    EXPECT_EQ(shown("EJECUTAR('LLAMA')"), "C:42si");
}

TEST_F(RunnerTest, ScrRunPassesOnlyTheFirstTenByReference) {
    // Eleven parameters, one more than the limit. The last two are assigned the same text, so the
    // only difference between them is their position.
    writeSource("DIEZ", src({"FUNCTION Main(a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11)", "a10 := 'r'", "a11 := 'r'",
                             "RETURN .T."}));
    // The nine numbers put @x in tenth place and @y in eleventh. x comes back as 'r', y keeps 'v'
    // although it has the @ too, and the answer is "rv".
    writeSource("LLAMA", src({"FUNCTION Main()", "LOCAL x := 'v', y := 'v'",
                              "SCRRUN('DIEZ', 1,2,3,4,5,6,7,8,9, @x, @y)", "RETURN x + y"}));
    EXPECT_EQ(shown("EJECUTAR('LLAMA')"), "C:rv");
}

TEST_F(RunnerTest, RunFuncRunsTheNamedFunctionOnceThenTheFirstAgain) {
    writeSource("VARIAS", src({"FUNCTION Main()", "RETURN 'main'", "FUNCTION Otra(c)", "RETURN 'otra' + c"}));
    // The function is asked for as OTRA and declared as Otra: case does not matter. The next run
    // must start at Main again, so the choice may not stay with the loaded program.
    EXPECT_EQ(shown("RUNFUNC('VARIAS', 'OTRA', '!')"), "C:otra!");
    EXPECT_EQ(shown("EJECUTAR('VARIAS')"), "C:main");
}

TEST_F(RunnerTest, WithoutMultiEveryRunLoadsTheProgramAgain) {
    writeSource("VARIAS", answering("v"));
    EXPECT_EQ(shown("EJECUTAR('VARIAS')"), "C:v");
    // The script object of the first run is held so that its identity can be compared with that of
    // the second.
    const Value kept = setting("oScript");
    EXPECT_EQ(shown("EJECUTAR('VARIAS')"), "C:v");
    EXPECT_EQ(setting("oScript").identity(), kept.identity());  // loaded once
    EXPECT_EQ(shown("ZXSCRIPTRUN('VARIAS')"), "N:1");

    eval("oZx:lScrMulti := .F.");
    // Without a name this empties the loaded list. It is needed because the program was loaded
    // while the setting was still on, and the next run could use that copy.
    eval("SHUTDOWNSCR()");
    EXPECT_EQ(shown("EJECUTAR('VARIAS')"), "C:v");
    const Value first = setting("oScript");
    // The run succeeded, yet the program is not in the loaded list afterwards, which is why the
    // next run has to load it again.
    EXPECT_EQ(shown("ZXSCRIPTRUN('VARIAS')"), "N:0");
    EXPECT_EQ(shown("EJECUTAR('VARIAS')"), "C:v");
    EXPECT_NE(setting("oScript").identity(), first.identity());  // loaded twice
    EXPECT_EQ(shown("ZXSCRIPTRUN('VARIAS')"), "N:0");
}

// ---- what a run puts back ------------------------------------------------------------

TEST_F(RunnerTest, ANestedRunPutsTheStateBackAfterAnInnerError) {
    // Dividing by a text raises a script error, so the inner run ends before its RETURN .T. and
    // answers .F. to its caller.
    writeSource("INTERNO", src({"FUNCTION Main()", "x := 1 / 'a'", "RETURN .T."}));
    // The state is gathered inside the outer program, after the inner one has failed: each name
    // must be EXTERNO again, and lScrRun still true because the outer run has not ended.
    writeSource("EXTERNO", src({"FUNCTION Main()", "LOCAL r := EJECUTAR('INTERNO')",
                                "RETURN {r, oZx:cScript, VP('SCRPROGRAM'), GETSCRIPT():cProgram, VP('lScrRun')}"}));
    // A value from before the run, so that putting it back can be told from simply emptying it.
    eval("oZx:cScript := 'MENU'");
    EXPECT_EQ(shown("EJECUTAR('EXTERNO')"), "{L:.F.,C:EXTERNO,C:EXTERNO,C:EXTERNO,L:.T.}");
    EXPECT_EQ(shown("oZx:cScript"), "C:MENU");
    // SCRPROGRAM had no value before the run and has none after it, whereas lScrRun is left as
    // false.
    EXPECT_EQ(shown("VP('SCRPROGRAM')"), "U");
    EXPECT_EQ(shown("VP('lScrRun')"), "L:.F.");
    EXPECT_TRUE(currentScript(vm).isNil());
    // The error text is not put back: it still names the inner program after both runs have ended.
    EXPECT_NE(textOf(setting("cScriptErr")).find("INTERNO"), std::string::npos);
}

TEST_F(RunnerTest, AnExceptionOutOfARunPutsTheStateBack) {
    // A native function that throws a C++ exception, which leaves the run by another way than the
    // script error of the test above.
    vm.registry().add("ROMPE", [](xbase::Args&) { throw std::runtime_error("roto"); });
    writeSource("ROMPE1", src({"FUNCTION Main()", "ROMPE()", "RETURN .T."}));
    // The script object, oZx:cScript and SCRPROGRAM all get a value before the run. Restoring them
    // then differs from clearing them, and a run that only cleared its state would fail.
    const Value caller = Value(makeScriptObject(vm));
    setCurrentScript(vm, caller);
    eval("oZx:cScript := 'MENU'");
    common::valueList(vm).put("SCRPROGRAM", Value("MENU"));
    // The exception may come out of the call or be handled inside it; the test accepts both and
    // checks only the state left behind.
    try {
        run("ROMPE1");
    } catch (const std::exception&) {
    }
    EXPECT_EQ(currentScript(vm).identity(), caller.identity());
    EXPECT_EQ(shown("oZx:cScript"), "C:MENU");
    EXPECT_EQ(shown("VP('SCRPROGRAM')"), "C:MENU");
    EXPECT_EQ(shown("VP('lScrRun')"), "L:.F.");
}

// ---- hooks -------------------------------------------------------------------------

struct HookCase {
    // Followed in the program by RETURN .T., so the last case would give a true verdict if its
    // error did not end the run.
    const char* body;     // Main's statements
    bool verdict;         // hookVerdict
    bool errorText;       // oZx:cScriptErr names the program
};

TEST_F(RunnerTest, TheFourHookOutcomes) {
    // A logical answer is the verdict itself, another value such as 5 counts as true, and an error
    // counts as false.
    const HookCase cases[] = {
        {"RETURN .T.", true, false},
        {"RETURN .F.", false, false},
        {"RETURN 5", true, false},
        {"x := 1 / 'a'", false, true},
    };
    int n = 0;
    for (const HookCase& c : cases) {
        // A new name for each case, GANCHO1 to GANCHO4; under one name the program loaded by the
        // first case would be run again.
        const std::string program = "GANCHO" + std::to_string(++n);
        writeSource(program, src({"FUNCTION Main(o)", c.body, "RETURN .T."}));
        eval("oZx:cScriptErr := ''");
        const common::HookResult r = common::runScriptHook(vm, program, {Value("objeto")});
        // Found is true even for the hook that fails, so a caller can tell a failed hook from a
        // missing one, though the verdict is false for both.
        EXPECT_TRUE(r.found) << c.body;
        EXPECT_EQ(common::hookVerdict(r), c.verdict) << c.body;
        EXPECT_EQ(textOf(setting("cScriptErr")).find(program) != std::string::npos, c.errorText) << c.body;
    }
    // A hook found nowhere gives its caller false and shows nothing.
    const common::HookResult missing = common::runScriptHook(vm, "NINGUNO", {});
    EXPECT_FALSE(missing.found);
    EXPECT_FALSE(common::hookVerdict(missing));
    // The reports are not cleared in this test, so this covers the failing hook too: its error is
    // in oZx:cScriptErr and is not shown.
    EXPECT_TRUE(reports.empty());
}

TEST_F(RunnerTest, AHookFoundNowhereIsAnsweredByALoadedProgramsFunction) {
    // Compiled in memory and never written to a file. Main answers NIL, so the text in brackets
    // can only come from MsgOff, found under the name MSGOFF.
    ScriptProgram p(vm, "PROPIO");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "RETURN NIL", "FUNCTION MsgOff(c)", "RETURN '[' + c + ']'"})));
    const common::HookResult r = common::runScriptHook(vm, "MSGOFF", {Value("aviso")});
    EXPECT_TRUE(r.found);
    EXPECT_EQ(test_support::show(r.value), "C:[aviso]");
}

// A compiled file that is there but is no program says so, for a program
// run by name and for a hook (whose missing program is silent), and the
// run answers false.
TEST_F(RunnerTest, ADamagedCompiledFileIsReportedAsDamagedNotAsMissing) {
    struct Damage {
        const char* name;
        std::string bytes;
    };
    // Three ways to be no program: arbitrary bytes, a text that breaks off, and an empty file. The
    // first gives its length because it contains a zero byte, where a plain literal would end.
    const Damage cases[] = {
        {"BASURA", std::string("\x1f\x8b\x08\x00\xff\xfe garbage \x00\x01\x02", 17)},
        {"CORTADO", "FUNCTION MAIN\x01\r\n 9"},
        {"VACIO", ""},
    };
    for (const Damage& d : cases) {
        reports.clear();
        ASSERT_TRUE(writeNamedFile("DARURAV\\" + std::string(d.name) + ".KWS", d.bytes));
        EXPECT_EQ(shown("EJECUTAR('" + std::string(d.name) + "')"), "L:.F.") << d.name;
        // The accented letters are written as code page 1252 bytes. The literal is split before
        // "ado" because the a would otherwise be read as another digit of the hexadecimal escape.
        const std::string said = "Programa " + std::string(d.name) + ": el archivo DARURAV\\" + d.name +
                                 ".KWS est\xE1 da\xF1" "ado";
        ASSERT_FALSE(reports.empty()) << d.name;
        // Only the last report must be this message; others may come before it, but the loop below
        // allows none that calls the program missing.
        EXPECT_EQ(reports.back().text, said) << d.name;
        for (const Report& r : reports) EXPECT_EQ(r.text.find("no Existe"), std::string::npos) << r.text;
        EXPECT_EQ(textOf(setting("cScriptErr")), said);
    }
    // The installation's start-up script, run as a hook.
    reports.clear();
    // The length is needed here as well: the first byte is zero, and without it the file would be
    // empty.
    ASSERT_TRUE(writeNamedFile("DARURAV\\ZXSETVAR.KWS", std::string("\x00\x01\x02\x03", 4)));
    const common::HookResult r = common::runScriptHook(vm, "ZXSETVAR", {});
    EXPECT_FALSE(common::hookVerdict(r));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "Programa ZXSETVAR: el archivo DARURAV\\ZXSETVAR.KWS est\xE1 da\xF1" "ado");
}

// A source edited after its compiled copy was made is compiled again when
// the program is next loaded; an older source leaves the compiled copy in
// use; a newer source that does not compile leaves it too, the compiler's
// error shown.
TEST_F(RunnerTest, ASourceNewerThanItsCompiledCopyIsCompiledAgain) {
    namespace fs = std::filesystem;
    // Sets a file's time back by the given seconds. The tests need a clear gap, since two files
    // written one after the other may get the same time.
    const auto age = [&](std::string_view file, int seconds) {
        fs::last_write_time(resolved(file), fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
    };
    writeSource("EDITADO", answering("antes"));
    EXPECT_EQ(shown("EJECUTAR('EDITADO')"), "C:antes");
    ASSERT_TRUE(exists("DARURAV\\EDITADO.KWS"));
    // Makes the compiled copy a minute old, so the source written next is surely newer.
    age("DARURAV\\EDITADO.KWS", 60);

    // In memory: no file is looked at.
    writeSource("EDITADO", answering("despues"));
    EXPECT_EQ(shown("EJECUTAR('EDITADO')"), "C:antes");
    // Loaded again: the newer source wins and is the compiled copy now.
    EXPECT_EQ(shown("SHUTDOWNSCR('EDITADO')"), "L:.T.");
    EXPECT_EQ(shown("EJECUTAR('EDITADO')"), "C:despues");
    EXPECT_EQ(shown("SHUTDOWNSCR('EDITADO')"), "L:.T.");
    // With the source gone only the compiled file is left to load. Answering "despues" proves that
    // the file itself was rewritten, not just the program in memory.
    fs::remove(resolved("SCRIPT\\EDITADO.SCR"));
    EXPECT_EQ(shown("EJECUTAR('EDITADO')"), "C:despues");

    // An older source: the compiled copy runs.
    writeKws("COPIA", answering("compilado"));
    writeSource("COPIA", answering("fuente"));
    // The source was written after the copy, so its time is set back; otherwise it would be
    // compiled again and answer "fuente".
    age("SCRIPT\\COPIA.SCR", 60);
    EXPECT_EQ(shown("EJECUTAR('COPIA')"), "C:compilado");

    // A newer source with an error: the copy runs, the error is shown.
    writeKws("ROTO", answering("sano"));
    age("DARURAV\\ROTO.KWS", 60);
    // The IF has no ENDIF, so this source cannot be compiled, and the older copy must stay as it
    // is and run.
    writeSource("ROTO", src({"FUNCTION Main()", "IF .T.", "RETURN 1"}));
    reports.clear();
    EXPECT_EQ(shown("EJECUTAR('ROTO')"), "C:sano");
    EXPECT_FALSE(reports.empty());
    // The check before it does not stop the test, so an empty list is let through here rather than
    // reading its first entry.
    EXPECT_TRUE(reports.empty() || reports[0].text.find("no Existe") == std::string::npos);
}

// ---- companions ----------------------------------------------------------------------

TEST_F(RunnerTest, CompanionsKeepTheLoadedList) {
    writeSource("UNO", answering("1"));
    writeSource("DOS", answering("2"));
    // A list of names parted by commas loads several programs in one call.
    EXPECT_EQ(shown("COMPILA('UNO,DOS')"), "L:.T.");
    EXPECT_EQ(shown("COMPILA('UNO')"), "L:.F.");  // loaded already
    // The second argument compiles a loaded program again. The new one takes the place of the old:
    // the list still has 2 entries, not 3.
    EXPECT_EQ(shown("COMPILA('UNO', .T.)"), "L:.T.");
    EXPECT_EQ(shown("LEN(GETASCRIPT())"), "N:2");
    EXPECT_EQ(shown("LEN(oZx:aScripts)"), "N:2");
    EXPECT_EQ(shown("GETSCRIPT('DOS'):cProgram"), "C:DOS");
    // Without a name the answer is DOS, although UNO was the last one compiled.
    EXPECT_EQ(shown("GETSCRIPT():cProgram"), "C:DOS");
    EXPECT_EQ(shown("SHUTDOWNSCR('UNO')"), "L:.T.");
    // The first call removed the program, so the second has nothing to remove and answers false.
    EXPECT_EQ(shown("SHUTDOWNSCR('UNO')"), "L:.F.");
    // Closing UNO left DOS loaded and able to run.
    EXPECT_EQ(shown("GETRUNSCRIP('DOS'):Run()"), "C:2");
    SCOPED_TRACE("SCRCLOSE");
    eval("SCRCLOSE()");
    EXPECT_EQ(shown("LEN(GETASCRIPT())"), "N:0");
}

TEST_F(RunnerTest, XCompilaCompilesTheSourceAndCompilaScrWritesTheCompiledFile) {
    writeSource("FUENTE", answering("f"));
    // The object can be run at once, but no compiled file is written; COMPILA_SCR below does the
    // same and writes it.
    EXPECT_EQ(shown("XCOMPILA('FUENTE'):Run()"), "C:f");
    EXPECT_FALSE(exists("DARURAV\\FUENTE.KWS"));
    EXPECT_EQ(shown("COMPILA_SCR('FUENTE'):Run()"), "C:f");
    EXPECT_TRUE(exists("DARURAV\\FUENTE.KWS"));
    EXPECT_EQ(shown("RUNNEW('FUENTE')"), "C:f");
    // A missing program answers false with one report, titled with the function that was called.
    // The count also shows that the calls before it reported nothing.
    EXPECT_EQ(shown("RUNNEW('NADA')"), "L:.F.");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "FUNCTION RUNNEW");
    EXPECT_EQ(shown("GETFILEPPO('FUENTE')"), "C:DARURAV\\FUENTE.KWS");
}

}  // namespace
}  // namespace zx::script::test
