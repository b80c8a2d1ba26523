// TScript as a whole: the settings object it reads and writes, the line
// transformer, compiling the program's own source file, and functions built
// message by message.
#include "script/call_trace.h"
#include "script_fixture.h"
#include "xbase/number.h"
#include "xbase/pp/script_preprocessor.h"
#include "xbase/reflection.h"

namespace zx::script::test {
namespace {

using namespace platform::literals;

class ProgramTest : public ScriptTest {
protected:
    // A stand-in for the settings object: the members the engine uses.
    void publishSettings(bool tracer, std::string_view traceFile) {
        vm.memvars().declarePublic(*vm.symbol("OZX")).value = settingsStub(tracer, traceFile);
    }
    Value settingsStub(bool tracer, std::string_view traceFile) {
        auto cls = vm.registry().defineClass("TSETTINGSSTUB");
        for (const char* m : {"cScript", "cScrFunc", "cScrLine", "cDaRuravLine", "cScrError", "cMsgError",
                              "cDaRuravTraza", "cTracer", "cCompile"})
            cls.data(m, Value(""));
        cls.data("oRunLine", Value())
            .data("lTracer", Value(tracer))
            .data("cFileToScr", Value(traceFile))
            .data("lScrError", Value(true))
            .data("lLines", Value(true))
            .data("lCallar", Value(false))
            .data("lBotar", Value(true))
            .data("lInitPP", Value(false))
            .data("nLang", Value(3));
        return vm.call("TSETTINGSSTUB");
    }
    Value setting(std::string_view member) { return vm.send(vm.evalMacro("oZx"), member, {}); }

    void TearDown() override {
        if (vm.memvars().exists(*vm.symbol("OZX"))) vm.memvars().release(*vm.symbol("OZX"));
        ScriptTest::TearDown();
    }
};

TEST_F(ProgramTest, WritesTheSettingsObject) {
    publishSettings(false, "");
    ScriptProgram p(vm, "SET");
    EXPECT_TRUE(setting("lCallar").logical());   // New sets it
    EXPECT_FALSE(setting("lBotar").logical());
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL a := 1", "a := a + NOVAR", "RETURN Sub()",
                               "FUNCTION Sub()", "RETURN 2"})));
    EXPECT_EQ(p.run("").int64(), 2);
    EXPECT_EQ(setting("cScript").text(), "SET");
    EXPECT_EQ(setting("cScrFunc").text(), "SUB");
    // The position of the failing line, published with the error.
    EXPECT_EQ(setting("cScrLine").text(), "a := a + NOVAR");
    EXPECT_EQ(setting("cDaRuravLine").text(), "SET:MAIN(a := a + NOVAR)");
    EXPECT_TRUE(setting("oRunLine").isObject());
    EXPECT_EQ(setting("cDaRuravTraza").text(), "SET:MAIN(SET:SUB(RETURN 2))\r\nRETURN Sub()))\r\n");
    EXPECT_TRUE(p.report());
    EXPECT_NE(setting("cScrError").text().find(" linea: 3:"), std::string::npos);
}

// Without a settings object, a function whose parameter is named like it
// makes its argument the settings object of its call: its lines (and
// those of the functions it calls) are traced as that object asks and its
// calls are published on it; its caller's lines are not traced.
TEST_F(ProgramTest, ParameterNamedLikeTheSettingsObject) {
    const Value stub = settingsStub(true, "trazaparam.txt");
    ScriptProgram p(vm, "PARAMZX");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main(o)", "Otra()", "Sub(o)", "Otra()", "RETURN o:cScrFunc",
                               "FUNCTION Sub(oZx)", "Dentro()", "RETURN NIL", "FUNCTION Dentro()", "RETURN 1",
                               "FUNCTION Otra()", "RETURN 2"})))
        << p.getError();
    std::vector<Value> args{stub};
    EXPECT_EQ(p.run("", args).text(), "DENTRO") << p.error();
    EXPECT_EQ(vm.send(stub, "cScript", {}).text(), "PARAMZX");
    EXPECT_FALSE(vm.memvars().exists(*vm.symbol("OZX")));
    std::string traced;
    for (const char* line : {"PARAMZX/SUB/Dentro()", "PARAMZX/DENTRO/RETURN 1", "PARAMZX/SUB/RETURN NIL"}) {
        std::string text = line;
        text.resize(80, ' ');
        traced += text + "\r\n";
    }
    EXPECT_EQ(fileText(resolved("trazaparam.txt")), traced);
}

TEST_F(ProgramTest, TraceFileOfEveryLineRun) {
    publishSettings(true, "traza.txt");
    ScriptProgram p(vm, "TRAZA");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "x := 1", "RETURN x"})));
    const std::string compiled = fileText(resolved("traza.txt"));
    EXPECT_EQ(compiled, "TRAZA/x := 1\r\nTRAZA/RETURN x\r\n");
    std::filesystem::remove(resolved("traza.txt"));
    p.run("");
    const std::string ran = fileText(resolved("traza.txt"));
    std::string want = "TRAZA/MAIN/x := 1";
    want.resize(80, ' ');
    want += "\r\n";
    std::string second = "TRAZA/MAIN/RETURN x";
    second.resize(80, ' ');
    EXPECT_EQ(ran, want + second + "\r\n");
    // Programs listed in cScrNoTracer are not traced.
    ScriptProgram quiet(vm, "ZXTRAZASQL");
    ASSERT_TRUE(quiet.compile(src({"FUNCTION Main()", "RETURN 1"})));
    std::filesystem::remove(resolved("traza.txt"));
    quiet.run("");
    EXPECT_FALSE(std::filesystem::exists(resolved("traza.txt")));
}

// Statement tracing switched on and off by a running function: each call it
// makes afterwards follows the settings as they are then (the running
// function itself keeps what it found when it began).
TEST_F(ProgramTest, TracingSwitchedWhileRunning) {
    publishSettings(false, "");
    ScriptProgram p(vm, "TRZM");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "Sub()", "oZx:cFileToScr := 'trazamedio.txt'",
                               "oZx:lTracer := .T.", "Sub()", "oZx:lTracer := .F.", "oZx:cFileToScr := ''", "Sub()",
                               "RETURN 1", "FUNCTION Sub()", "RETURN 2"})));
    EXPECT_EQ(p.run("").int64(), 1) << p.error();
    std::string want = "TRZM/SUB/RETURN 2";
    want.resize(80, ' ');
    EXPECT_EQ(fileText(resolved("trazamedio.txt")), want + "\r\n");
    EXPECT_EQ(setting("cDaRuravTraza").text(),
              "TRZM:MAIN(TRZM:SUB(RETURN 2))\r\nTRZM:SUB(RETURN 2))\r\nTRZM:SUB(RETURN 2))\r\nRETURN 1))\r\n");
}

// The call trace keeps only its latest part however many calls run; an
// assignment to the member starts it again.
TEST_F(ProgramTest, CallTraceKeepsItsLatestPart) {
    publishSettings(false, "");
    ScriptProgram p(vm, "TRZ");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL i", "FOR i := 1 TO 8000", "Sub()", "NEXT", "RETURN 1",
                               "FUNCTION Sub()", "RETURN 2"})));
    EXPECT_EQ(p.run("").int64(), 1);
    const std::string trace(setting("cDaRuravTraza").text());
    EXPECT_GE(trace.size(), kCallTraceKept);
    EXPECT_LE(trace.size(), 2 * kCallTraceKept);
    EXPECT_TRUE(trace.ends_with("TRZ:SUB(RETURN 2))\r\nRETURN 1))\r\n")) << trace.substr(trace.size() - 60);
    // Read twice: the same text.
    EXPECT_EQ(setting("cDaRuravTraza").text(), trace);

    vm.evalMacro("oZx:cDaRuravTraza := ''");
    ScriptProgram q(vm, "OTRO");
    ASSERT_TRUE(q.compile(src({"FUNCTION Main()", "RETURN 3"})));
    EXPECT_EQ(q.run("").int64(), 3);
    EXPECT_EQ(setting("cDaRuravTraza").text(), "OTRO:MAIN(RETURN 3))\r\n");
}

// A settings object whose class lacks the call-trace member gets no trace;
// once the member is added, calls are traced.
TEST_F(ProgramTest, CallTraceStartsWhenTheMemberIsAdded) {
    vm.registry().defineClass("TOPENSTUB").onError(&xbase::openRecordOnError);
    vm.memvars().declarePublic(*vm.symbol("OZX")).value = vm.call("TOPENSTUB");
    ScriptProgram p(vm, "ABIERTO");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "RETURN Sub()", "FUNCTION Sub()", "RETURN 2"})));
    EXPECT_EQ(p.run("").int64(), 2);
    EXPECT_EQ(p.run("").int64(), 2);
    EXPECT_TRUE(setting("cDaRuravTraza").isNil());
    vm.evalMacro("oZx:cDaRuravTraza := ''");
    EXPECT_EQ(p.run("").int64(), 2);
    EXPECT_EQ(setting("cDaRuravTraza").text(), "ABIERTO:MAIN(ABIERTO:SUB(RETURN 2))\r\nRETURN Sub()))\r\n");
}

// What a run leaves in the settings object: the call trace (each call's
// program and function on entry, its last line on exit), the program and
// the function started last.
struct TraceCase {
    const char* name;
    const char* program;
    const char* before;  // run on the settings object first ("" for none)
    std::string source;
    const char* result;
    const char* trace;
    const char* script;
    const char* scrFunc;
};

class CallTraceTable : public ProgramTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(CallTraceTable, SettingsAfterTheRun) {
    const TraceCase& c = GetParam();
    publishSettings(false, "");
    if (*c.before) vm.evalMacro(c.before);
    ScriptProgram p(vm, c.program);
    ASSERT_TRUE(p.compile(c.source)) << p.getError();
    const Value result = p.run("");
    const std::string shown = result.isNil()      ? std::string("NIL")
                              : result.isNumber() ? xbase::numberText(result)
                                                  : std::string(result.text());
    EXPECT_EQ(shown, c.result);
    EXPECT_EQ(setting("cDaRuravTraza").text(), c.trace);
    EXPECT_EQ(setting("cScript").text(), c.script);
    EXPECT_EQ(setting("cScrFunc").text(), c.scrFunc);
}

const TraceCase kTraces[] = {
    {"NestedCalls", "NIDO", "",
     src({"FUNCTION Main()", "RETURN A( 1 ) + B( 2 )", "FUNCTION A( n )", "RETURN B( n ) * 2", "FUNCTION B( n )",
          "RETURN n + 1"}),
     "7",
     "NIDO:MAIN(NIDO:A(NIDO:B(RETURN n + 1))\r\nRETURN B( n ) * 2))\r\nNIDO:B(RETURN n + 1))\r\n"
     "RETURN A( 1 ) + B( 2 )))\r\n",
     "NIDO", "B"},
    {"CallEndingInAnError", "ERR", "", src({"FUNCTION Main()", "RETURN Falla()", "FUNCTION Falla()", "RETURN 1 + NOVAR"}),
     "NIL", "ERR:MAIN(ERR:FALLA(RETURN 1 + NOVAR))\r\nRETURN Falla()))\r\n", "ERR", "FALLA"},
    {"LinesOff", "SIN", "oZx:lLines := .F.", src({"FUNCTION Main()", "RETURN Sub()", "FUNCTION Sub()", "RETURN 2"}),
     "2", "", "SIN", "SUB"},
    {"TraceKeptBeforeTheRun", "MAS", "oZx:cDaRuravTraza := 'antes' + Chr( 13 ) + Chr( 10 )",
     src({"FUNCTION Main()", "RETURN 3"}), "3", "antes\r\nMAS:MAIN(RETURN 3))\r\n", "MAS", "MAIN"},
    {"ScriptNamedAgainAfterAnAssignment", "CS", "",
     src({"FUNCTION Main()", "oZx:cScript := 'OTRO'", "RETURN Sub()", "FUNCTION Sub()", "RETURN oZx:cScript"}), "CS",
     "CS:MAIN(CS:SUB(RETURN oZx:cScript))\r\nRETURN Sub()))\r\n", "CS", "SUB"},
    {"ProgramNameTrimmed", "  BLANCO ", "", src({"FUNCTION Main()", "RETURN oZx:cScript"}), "BLANCO",
     "BLANCO:MAIN(RETURN oZx:cScript))\r\n", "BLANCO", "MAIN"},
    // A function's last line, a function's name and the program's name
    // changed between two calls: the next call shows the change.
    {"LastLineEdited", "ED", "",
     src({"FUNCTION Main()", "Sub()", "ATail( ATail( oScrFun:oScript:aFunctions )[2]:aLines ):cLine := 'RETURN 3'",
          "Sub()", "RETURN 0", "FUNCTION Sub()", "RETURN 2"}),
     "0", "ED:MAIN(ED:SUB(RETURN 2))\r\nED:SUB(RETURN 3))\r\nRETURN 0))\r\n", "ED", "SUB"},
    {"FunctionRenamed", "REN", "",
     src({"FUNCTION Main()", "Sub()", "ATail( oScrFun:oScript:aFunctions )[2]:cName := 'OTRA'", "Sub()", "RETURN 0",
          "FUNCTION Sub()", "RETURN 2"}),
     "0", "REN:MAIN(REN:SUB(RETURN 2))\r\nREN:OTRA(RETURN 2))\r\nRETURN 0))\r\n", "REN", "OTRA"},
    {"ProgramRenamed", "PR", "",
     src({"FUNCTION Main()", "Sub()", "oScrFun:oScript:cProgram := 'NUEVO '", "Sub()", "RETURN 0", "FUNCTION Sub()",
          "RETURN oZx:cScript"}),
     "0", "PR:MAIN(PR:SUB(RETURN oZx:cScript))\r\nNUEVO:SUB(RETURN oZx:cScript))\r\nRETURN 0))\r\n", "NUEVO",
     "SUB"},
    // Lines switched off and on again while running.
    {"LinesSwitchedWhileRunning", "LS", "",
     src({"FUNCTION Main()", "Sub()", "oZx:lLines := .F.", "Sub()", "oZx:lLines := .T.", "Sub()", "RETURN 0",
          "FUNCTION Sub()", "RETURN 2"}),
     "0", "LS:MAIN(LS:SUB(RETURN 2))\r\nLS:SUB(RETURN 2))\r\nRETURN 0))\r\n", "LS", "SUB"},
};

INSTANTIATE_TEST_SUITE_P(All, CallTraceTable, ::testing::ValuesIn(kTraces),
                         [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

// However long it runs, the kept trace is the text of every call with the
// same parts cut as when the text is kept whole: appended to, and cut to its
// last kCallTraceKept bytes whenever it grows past twice that. Lines longer
// and shorter, the trace read and assigned while running.
TEST_F(ProgramTest, CallTraceKeptByteForByte) {
    publishSettings(false, "");
    const std::string longLine = "RETURN '" + std::string(300, 'x') + "'";
    ScriptProgram p(vm, "LARGO");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL i, n := 0", "FOR i := 1 TO 3000",
                               "n += Len( IIf( i % 3 == 0, Largo(), Corto() ) )",
                               "IF i % 700 == 0", "n += Len( oZx:cDaRuravTraza )", "ENDIF", "IF i == 1500",
                               "oZx:cDaRuravTraza := Replicate( 'z', 150000 )", "ENDIF", "NEXT", "RETURN 1",
                               "FUNCTION Largo()", longLine, "FUNCTION Corto()", "RETURN 'y'"})))
        << p.getError();
    std::string want;
    const auto add = [&](std::string_view piece) {
        want += piece;
        if (want.size() > 2 * kCallTraceKept) want.erase(0, want.size() - kCallTraceKept);
    };
    add("LARGO:MAIN(");
    for (int i = 1; i <= 3000; ++i) {
        if (i % 3 == 0) {
            add("LARGO:LARGO(");
            add(longLine + "))\r\n");
        } else {
            add("LARGO:CORTO(");
            add("RETURN 'y'))\r\n");
        }
        if (i == 1500) want.assign(kCallTraceKept, 'z');  // what is kept of the text assigned
    }
    add("RETURN 1))\r\n");
    EXPECT_EQ(p.run("").int64(), 1) << p.error();
    const std::string trace(setting("cDaRuravTraza").text());
    EXPECT_EQ(trace.size(), want.size());
    EXPECT_TRUE(trace == want);
}

// A settings class whose members are answered by its methods: each call
// goes through them, and the trace is kept as with plain members.
TEST_F(ProgramTest, SettingsMembersAnsweredByMethods) {
    std::string scrFunc;
    int linesAsked = 0;
    vm.registry()
        .defineClass("TAJUSTESMET")
        .data("cScript", Value(""))
        .data("cDaRuravTraza", Value(""))
        .method("cScrFunc", [&](xbase::Args& a) { a.ret(Value(scrFunc)); })
        .method("_cScrFunc", [&](xbase::Args& a) {
            scrFunc = std::string(a.arg(1).text());
            a.ret(a.arg(1));
        })
        .method("lLines", [&](xbase::Args& a) {
            ++linesAsked;
            a.ret(Value(true));
        });
    vm.memvars().declarePublic(*vm.symbol("OZX")).value = vm.call("TAJUSTESMET");
    ScriptProgram p(vm, "MET");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "RETURN A() + A()", "FUNCTION A()", "RETURN 1"})));
    EXPECT_EQ(p.run("").int64(), 2) << p.error();
    EXPECT_EQ(setting("cDaRuravTraza").text(),
              "MET:MAIN(MET:A(RETURN 1))\r\nMET:A(RETURN 1))\r\nRETURN A() + A()))\r\n");
    EXPECT_EQ(scrFunc, "A");
    EXPECT_EQ(linesAsked, 6);  // on entry and on exit of each call
}

// The settings object replaced while a function runs: the calls made
// afterwards are published on the new object; each call ends on the object
// it began with, and the trace follows the object last traced (the new
// object's member keeps what it held).
TEST_F(ProgramTest, SettingsObjectReplacedWhileRunning) {
    publishSettings(false, "");
    const Value first = vm.evalMacro("oZx");
    ScriptProgram p(vm, "CAMBIO");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "Sub()", "oZx := oNuevo", "Sub()", "RETURN 0", "FUNCTION Sub()",
                               "RETURN 2"})));
    vm.memvars().declarePublic(*vm.symbol("ONUEVO")).value = vm.call("TSETTINGSSTUB");
    EXPECT_EQ(p.run("").int64(), 0) << p.error();
    EXPECT_EQ(setting("cScrFunc").text(), "SUB");
    EXPECT_EQ(setting("cScript").text(), "CAMBIO");
    EXPECT_EQ(setting("cDaRuravTraza").text(), "");
    EXPECT_EQ(vm.send(first, "cDaRuravTraza", {}).text(), "RETURN 0))\r\n");
    vm.memvars().release(*vm.symbol("ONUEVO"));
}

// Programs called one after another: each call names its own program.
TEST_F(ProgramTest, EachCallNamesItsProgram) {
    publishSettings(false, "");
    ScriptProgram a(vm, "UNO"), b(vm, "DOS");
    ASSERT_TRUE(a.compile(src({"FUNCTION Main()", "RETURN oZx:cScript"})));
    ASSERT_TRUE(b.compile(src({"FUNCTION Main()", "RETURN oZx:cScript"})));
    for (const char* want : {"UNO", "DOS", "UNO"}) {
        ScriptProgram& p = std::string_view(want) == "UNO" ? a : b;
        EXPECT_EQ(p.run("").text(), want);
        EXPECT_EQ(setting("cScript").text(), want);
    }
}

// The line transformer replaces each line; an error it sets ends the
// compile.
TEST_F(ProgramTest, LineTransformer) {
    ScriptProgram p(vm, "BC");
    std::vector<long long> numbers;
    p.object().object().slot(scr::bCompile) = Value(xbase::Block::native([&](Vm&, std::span<const Value> a) -> Value {
        numbers.push_back(a[1].int64());
        std::string line(a[0].text());
        if (line == "x := DOBLE") line = "x := 2 * 21";
        return Value(line);
    }));
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "x := DOBLE", "RETURN x"}))) << p.error();
    EXPECT_EQ(numbers, (std::vector<long long>{1, 2, 3}));
    EXPECT_EQ(p.run("").int64(), 42);

    ScriptProgram q(vm, "BC2");
    Object& prog = q.object().object();
    prog.slot(scr::bCompile) = Value(xbase::Block::native([&](Vm&, std::span<const Value> a) -> Value {
        if (a[1].int64() == 2) setProgramError(prog, "rechazada");
        return a[0];
    }));
    EXPECT_FALSE(q.compile(src({"FUNCTION Main()", "x := 1", "RETURN x"})));
    EXPECT_EQ(q.error(), "rechazada");
}

// Compile without a text reads "SCRIPT\" + program + ".scr".
TEST_F(ProgramTest, CompilesItsSourceFile) {
    std::filesystem::create_directories(dir() / "script");
    platform::writeFileAtomic(dir() / "script" / "auto.scr", src({"FUNCTION Main()", "RETURN \"desde archivo\""}));
    vm.memvars().declarePublic(*vm.symbol("OS")).value = vm.evalMacro("TScript():New()");
    vm.evalMacro("oS:cProgram := 'AUTO'");
    EXPECT_TRUE(vm.evalMacro("oS:Compile()").logical());
    EXPECT_EQ(vm.evalMacro("oS:Run()").text(), "desde archivo");
    vm.evalMacro("oS:End()");
    vm.memvars().release(*vm.symbol("OS"));
}

TEST_F(ProgramTest, ExactIsOffWhileCompiling) {
    vm.settings().exact = true;
    ScriptProgram p(vm, "EXACT");
    // A static initialiser evaluated while compiling compares without EXACT.
    ASSERT_TRUE(p.compile(src({"STATIC lIgual := (\"abc\" = \"a\")", "FUNCTION Main()", "RETURN lIgual"})));
    EXPECT_TRUE(vm.settings().exact);
    EXPECT_TRUE(p.run("").logical());
}

// A function built message by message, as the step debugger and the
// loader do.
TEST_F(ProgramTest, FunctionBuiltByMessages) {
    vm.memvars().declarePublic(*vm.symbol("OS")).value = vm.evalMacro("TScript():New()");
    vm.memvars().declarePublic(*vm.symbol("OF")).value = vm.evalMacro("TScrFun():New('FUNCTION Suma(a, b)', oS)");
    EXPECT_EQ(vm.evalMacro("oF:cName").text(), "SUMA");
    EXPECT_EQ(vm.evalMacro("LEN(oF:aParams)").int64(), 2);
    EXPECT_TRUE(vm.evalMacro("oF:AddLine('LOCAL n := 0')").logical());
    EXPECT_TRUE(vm.evalMacro("oF:AddLine('IF a > b')").logical());
    EXPECT_TRUE(vm.evalMacro("oF:AddLine('n := a')").logical());
    EXPECT_TRUE(vm.evalMacro("oF:AddLine('ELSE')").logical());
    EXPECT_TRUE(vm.evalMacro("oF:AddLine('n := b')").logical());
    EXPECT_TRUE(vm.evalMacro("oF:AddLine('ENDIF')").logical());
    EXPECT_TRUE(vm.evalMacro("oF:AddLine('RETURN n')").logical());
    EXPECT_TRUE(vm.evalMacro("oF:Close()").logical());
    EXPECT_EQ(vm.evalMacro("oS:Run('SUMA', 3, 9)").int64(), 9);
    EXPECT_EQ(vm.evalMacro("oF:GetPCode()").text(),
              "FUNCTION SUMA\x01" "a, b\r\n 17\x01n := 0\r\n  4\x01" "a > b\r\n  1\x01n := a\r\n  7\x01\r\n  1\x01n := b\r\n"
              " 14\x01\r\n  2\x01n\r\n");
    EXPECT_EQ(vm.evalMacro("oF:aLines[2]:nJump").int64(), 5);
    EXPECT_EQ(vm.evalMacro("oF:aLines[4]:nJump").int64(), 7);
    // The same through the compiled form.
    vm.memvars().declarePublic(*vm.symbol("OG")).value = vm.evalMacro("TScrFun():NewPCode('DOS' + CHR(1), oS)");
    EXPECT_TRUE(vm.evalMacro("oG:AddPLine('  2' + CHR(1) + '2')").logical());
    EXPECT_TRUE(vm.evalMacro("oG:PClose()").logical());
    EXPECT_EQ(vm.evalMacro("oS:Run('DOS')").int64(), 2);
    vm.evalMacro("oS:End()");
    for (const char* n : {"OS", "OF", "OG"}) vm.memvars().release(*vm.symbol(n));
}

TEST_F(ProgramTest, VariablesForTheDebugger) {
    ScriptProgram p(vm, "VARS");
    ASSERT_TRUE(p.compile(src({"STATIC nProg := 1", "FUNCTION Main(a)", "STATIC s := 2", "LOCAL b := 3",
                               "RETURN oScrFun:GetVars()"})));
    std::vector<Value> args{Value(7)};
    const Value rows = p.run("", args);
    ASSERT_TRUE(rows.isArray()) << p.error();
    std::vector<std::string> got;
    for (const Value& r : rows.array().items())
        got.push_back(std::string(r.array().at(1).text()) + " " + std::string(r.array().at(2).text()) + "=" +
                      std::to_string(r.array().at(3).int64()));
    EXPECT_EQ(got, (std::vector<std::string>{"Public NPROG=1", "Param A=7", "Static S=2", "Local B=3"}));
}

TEST_F(ProgramTest, ResetReleasesProgramVariables) {
    ScriptProgram p(vm, "RESET");
    ASSERT_TRUE(p.compile(src({"STATIC nGlobalR := 5", "FUNCTION Main()", "RETURN nGlobalR"})));
    EXPECT_EQ(p.run("").int64(), 5);
    EXPECT_TRUE(vm.memvars().exists(*vm.symbol("NGLOBALR")));
    programReset(vm, p.object().object());
    EXPECT_FALSE(vm.memvars().exists(*vm.symbol("NGLOBALR")));
    EXPECT_EQ(p.functionCount(), 0u);
    EXPECT_EQ(p.object().object().slot(scr::cPublics).text(), "");
}

TEST_F(ProgramTest, ExitPreprocessorFreesIt) {
    ScriptProgram p(vm, "PP");
    p.setPreprocess(true);
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "RETURN 1"})));
    EXPECT_TRUE(xbase::pp::scriptPreprocessorReady());
    vm.evalMacro("__EXITPP()");
    EXPECT_FALSE(xbase::pp::scriptPreprocessorReady());
    ScriptProgram again(vm, "PP2");
    again.setPreprocess(true);
    EXPECT_TRUE(again.compile(src({"FUNCTION Main()", "? 1", "RETURN 1"}))) << again.error();
}

}  // namespace
}  // namespace zx::script::test
