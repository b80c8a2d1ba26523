// Running script functions: results and the order of the lines run, for
// every flow statement, variables, calls between script functions and
// run-time errors.
#include "script_fixture.h"
#include "support/large_stack.h"
#include "xbase/number.h"

namespace zx::script::test {
namespace {

using namespace platform::literals;

std::string valueText(const Value& v) {
    if (v.isNil()) return "NIL";
    if (v.isLogical()) return v.logical() ? ".T." : ".F.";
    if (v.isNumber()) return xbase::numberText(v);
    if (v.isText()) return std::string(v.text());
    return std::string(1, v.typeLetter());
}

struct RunCase {
    const char* name;
    std::string source;
    std::vector<std::string> args;  // passed as numbers when they look like one
    const char* result;
    std::vector<int> lines;         // source lines run, in order (empty: not checked)
};

class RunTable : public ScriptTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunTable, ResultAndLineOrder) {
    const RunCase& c = GetParam();
    ScriptProgram p(vm, "RUN");
    ASSERT_TRUE(p.compile(c.source)) << p.getError();
    traceLines(p);
    std::vector<Value> args;
    for (const std::string& a : c.args) {
        const bool numeric = !a.empty() && a.find_first_not_of("-0123456789") == std::string::npos;
        args.push_back(numeric ? Value(std::stoll(a)) : Value(a));
    }
    const Value r = p.run("", args);
    EXPECT_EQ(p.error(), "");
    EXPECT_EQ(valueText(r), c.result);
    if (!c.lines.empty()) {
        EXPECT_EQ(executed, c.lines);
    }
}

const std::string kIfProgram = src({
    "FUNCTION Main(x)",  // 1
    "LOCAL r := 0",      // 2
    "IF x == 1",         // 3
    "   r := 10",        // 4
    "ELSEIF x == 2",     // 5
    "   r := 20",        // 6
    "ELSE",              // 7
    "   r := 30",        // 8
    "ENDIF",             // 9
    "RETURN r",          // 10
});

const std::string kCaseProgram = src({
    "FUNCTION Main(x)",     // 1
    "LOCAL r := \"\"",      // 2
    "DO CASE",              // 3
    "CASE x == 1",          // 4
    "   r := \"uno\"",      // 5
    "CASE x == 2",          // 6
    "   r := \"dos\"",      // 7
    "OTHERWISE",            // 8
    "   r := \"otro\"",     // 9
    "ENDCASE",              // 10
    "RETURN r",             // 11
});

const RunCase kRuns[] = {
    {"IfTrue", kIfProgram, {"1"}, "10", {2, 3, 4, 5, 10}},
    {"ElseIfTrue", kIfProgram, {"2"}, "20", {2, 3, 5, 6, 7, 10}},
    {"Else", kIfProgram, {"3"}, "30", {2, 3, 5, 8, 9, 10}},
    {"IfFalseNoElse", src({"FUNCTION Main(x)", "LOCAL r := 1", "IF x > 5", "r := 2", "ENDIF", "RETURN r"}), {"1"}, "1",
     {2, 3, 6}},
    {"CaseFirst", kCaseProgram, {"1"}, "uno", {2, 3, 4, 5, 6, 11}},
    {"CaseSecond", kCaseProgram, {"2"}, "dos", {2, 3, 4, 6, 7, 8, 11}},
    {"Otherwise", kCaseProgram, {"9"}, "otro", {2, 3, 4, 6, 9, 10, 11}},
    {"CaseNoMatch",
     src({"FUNCTION Main(x)", "LOCAL r := \"-\"", "DO CASE", "CASE x == 1", "r := \"uno\"", "ENDCASE", "RETURN r"}),
     {"5"}, "-", {2, 3, 4, 7}},
    // A CASE with an empty body runs no other branch.
    {"EmptyCaseBody",
     src({"FUNCTION Main(x)", "LOCAL r := \"\"", "DO CASE", "CASE x == 1", "CASE x == 2", "r := \"dos\"", "OTHERWISE",
          "r := \"otro\"", "ENDCASE", "RETURN r"}),
     {"1"}, "", {2, 3, 4, 5, 10}},
    {"EmptyIfBody",
     src({"FUNCTION Main(x)", "LOCAL r := 0", "IF x == 1", "ELSEIF x > 0", "r := 2", "ENDIF", "RETURN r"}), {"1"},
     "0", {2, 3, 4, 7}},
    {"WhileExitLoop",
     src({
         "FUNCTION Main()",       // 1
         "LOCAL n := 0, s := 0",  // 2
         "DO WHILE .T.",          // 3
         "   n := n + 1",         // 4
         "   IF n == 2",          // 5
         "      LOOP",            // 6
         "   ENDIF",              // 7
         "   IF n > 4",           // 8
         "      EXIT",            // 9
         "   ENDIF",              // 10
         "   s := s + n",         // 11
         "ENDDO",                 // 12
         "RETURN s",              // 13
     }),
     {}, "8", {2, 3, 4, 5, 8, 11, 12, 3, 4, 5, 6, 3, 4, 5, 8, 11, 12, 3, 4, 5, 8, 11, 12, 3, 4, 5, 8, 9, 13}},
    {"WhileFalseAtOnce", src({"FUNCTION Main()", "DO WHILE .F.", "x := 1", "ENDDO", "RETURN 7"}), {}, "7", {2, 5}},
    {"ForNegativeStepExit",
     src({
         "FUNCTION Main()",                // 1
         "LOCAL i, s := 0",                // 2
         "FOR i := 5 TO 1 STEP -1",        // 3
         "   IF i == 2",                   // 4
         "      EXIT",                     // 5
         "   ENDIF",                       // 6
         "   s := s + i",                  // 7
         "NEXT",                           // 8
         "RETURN s * 10 + i",              // 9
     }),
     {}, "122", {2, 3, 4, 7, 8, 4, 7, 8, 4, 7, 8, 4, 5, 9}},
    {"ForLeavesVariablePastEnd",
     src({"FUNCTION Main()", "LOCAL i, n := 0", "FOR i := 1 TO 3", "n := n + 1", "NEXT", "RETURN n * 10 + i"}), {}, "34",
     {2, 3, 4, 5, 4, 5, 4, 5, 6}},
    {"ForNotEntered", src({"FUNCTION Main()", "LOCAL i", "FOR i := 3 TO 1", "x := 1", "NEXT", "RETURN i"}), {}, "3",
     {2, 3, 6}},
    {"ForLoopNextValue",
     src({"FUNCTION Main()", "LOCAL i, s := 0", "FOR i := 1 TO 5", "IF i % 2 == 0", "LOOP", "ENDIF", "s := s + i", "NEXT",
          "RETURN s"}),
     {}, "9", {}},
    {"ForWholeVariableName",
     src({"FUNCTION Main()", "LOCAL nIndiceLargo, nIndiceLar := 100, s := 0", "FOR nIndiceLargo := 1 TO 3",
          "s := s + nIndiceLargo", "NEXT", "RETURN s * 1000 + nIndiceLargo * 10 + nIndiceLar"}),
     {}, "6140", {}},
    {"ForStepFromVariable",
     src({"FUNCTION Main(nPaso)", "LOCAL i, s := 0", "FOR i := 1 TO 9 STEP nPaso", "s := s + i", "NEXT", "RETURN s"}),
     {"2"}, "25", {}},
    {"ForNegativeStepFromVariable",
     src({"FUNCTION Main(nPaso)", "LOCAL i, s := 0", "FOR i := 9 TO 1 STEP nPaso", "s := s + i", "NEXT", "RETURN s"}),
     {"-3"}, "18", {}},
    {"StepEvaluatedWhenTheLoopStarts",
     src({"FUNCTION Main()", "LOCAL nPaso := 1, i, s := 0", "FOR i := 1 TO 10 STEP nPaso", "s := s + i", "nPaso := 5",
          "NEXT", "RETURN s"}),
     {}, "55", {}},
    {"StepPerEntryOfTheLoop",
     src({"FUNCTION Main()", "LOCAL k, i, s := 0", "FOR k := 1 TO 2", "FOR i := 0 TO 4 STEP k", "s := s + 1", "NEXT",
          "NEXT", "RETURN s"}),
     {}, "8", {}},
    {"NestedLoopsExit",
     src({
         "FUNCTION Main()",
         "LOCAL i, j, s := 0",
         "FOR i := 1 TO 3",
         "   IF i == 3",
         "      EXIT",
         "   ENDIF",
         "   FOR j := 1 TO 10",
         "      IF j > 2",
         "         EXIT",
         "      ENDIF",
         "      s := s + i * 10 + j",
         "   NEXT",
         "NEXT",
         "RETURN s",
     }),
     {}, "66", {}},
    {"NestedWhileInFor",
     src({"FUNCTION Main()", "LOCAL i, n, s := 0", "FOR i := 1 TO 3", "n := 0", "DO WHILE n < i", "n := n + 1",
          "s := s + 1", "ENDDO", "NEXT", "RETURN s"}),
     {}, "6", {}},
    {"ReturnInsideLoops",
     src({"FUNCTION Main()", "LOCAL i", "FOR i := 1 TO 10", "DO WHILE .T.", "IF i == 3", "RETURN i * 100", "ENDIF",
          "EXIT", "ENDDO", "NEXT", "RETURN 0"}),
     {}, "300", {}},
    {"CaseInsideWhile",
     src({"FUNCTION Main()", "LOCAL n := 0, s := \"\"", "DO WHILE n < 3", "n := n + 1", "DO CASE", "CASE n == 1",
          "s := s + \"a\"", "CASE n == 2", "s := s + \"b\"", "OTHERWISE", "s := s + \"c\"", "ENDCASE", "ENDDO",
          "RETURN s"}),
     {}, "abc", {}},
    {"PrivatesSeenByCallee",
     src({"FUNCTION Main()", "LOCAL cName := \"Ana\"", "RETURN Greet()", "FUNCTION Greet()", "RETURN \"Hola \" + cName"}),
     {}, "Hola Ana", {}},
    {"CallsAnotherScriptFunction",
     src({"FUNCTION Main(n)", "RETURN Fact(n)", "FUNCTION Fact(n)", "IF n <= 1", "RETURN 1", "ENDIF",
          "RETURN n * Fact(n - 1)"}),
     {"6"}, "720", {}},
    {"ParametersBeyondArguments", src({"FUNCTION Main(a, b)", "RETURN VALTYPE(b)"}), {"1"}, "U", {}},
    {"ArgumentsBeyondParameters", src({"FUNCTION Main(a)", "RETURN a"}), {"1", "2"}, "1", {}},
    {"AssignArrayElementWithEquals",
     src({"FUNCTION Main()", "LOCAL a := {1, 2, 3}", "a[2] = 20", "RETURN a[1] + a[2] + a[3]"}), {}, "24", {}},
    {"AssignMemberWithEquals",
     src({"FUNCTION Main()", "LOCAL o := ErrorNew()", "o:cargo = 5", "RETURN o:cargo"}), {}, "5", {}},
    {"ZeroDivisionYieldsZero", src({"FUNCTION Main()", "LOCAL a := 10", "a := a / 0", "RETURN a + 1"}), {}, "1", {}},
    // Declared names are kept whole, as every expression compares them: a
    // shorter name is another variable, and two names alike in their first
    // ten characters stay apart.
    {"LocalLongNameReadAndWritten",
     src({"FUNCTION Main()", "LOCAL CANTIDADTOTAL := 7", "CANTIDADTOTAL := CANTIDADTOTAL + 1",
          "RETURN CANTIDADTOTAL * 10 + IIF(TYPE(\"CANTIDADTO\") == \"U\", 1, 0)"}),
     {}, "81", {}},
    {"LongNamesAlikeInTenCharacters",
     src({"FUNCTION Main()", "LOCAL nImporteTotal := 1, nImporteTotalIva := 2", "PRIVATE cNombreCompleto := \"Ana\"",
          "nImporteTotalIva := nImporteTotalIva + 1",
          "RETURN STR(nImporteTotal * 10 + nImporteTotalIva, 2) + cNombreCompleto"}),
     {}, "13Ana", {}},
    {"LongLocalSeenAndSetByCallee",
     src({"FUNCTION Main()", "LOCAL nCantidadTotal := 7", "Doblar()", "RETURN nCantidadTotal", "FUNCTION Doblar()",
          "nCantidadTotal := nCantidadTotal * 2", "RETURN NIL"}),
     {}, "14", {}},
    {"LongParameterNames",
     src({"FUNCTION Main(nParametroLargo)", "RETURN Sumar(nParametroLargo, 10)", "FUNCTION Sumar(nPrimerSumando, nPrimerSumandoB)",
          "RETURN nPrimerSumando * 100 + nPrimerSumandoB"}),
     {"4"}, "410", {}},
    {"LocalArrayDeclaration", src({"FUNCTION Main()", "LOCAL a[3]", "RETURN LEN(a)"}), {}, "3", {}},
    {"PublishedFunction", src({"FUNCTION Main()", "RETURN oScrFun:cName"}), {}, "MAIN", {}},
    {"EmptyReturn", src({"FUNCTION Main()", "x := 1", "RETURN"}), {}, "NIL", {2, 3}},
    {"FallsOffTheEnd", src({"FUNCTION Main()", "x := 1"}), {}, "NIL", {2}},
};

INSTANTIATE_TEST_SUITE_P(All, RunTable, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

class RunTest : public ScriptTest {};

TEST_F(RunTest, StaticsKeptBetweenCalls) {
    ScriptProgram p(vm, "STATICS");
    ASSERT_TRUE(p.compile(src({"FUNCTION Counter()", "STATIC n := 0, aSeen := {}", "n := n + 1", "AADD(aSeen, n)",
                               "RETURN n * 10 + LEN(aSeen)"})))
        << p.getError();
    EXPECT_EQ(p.run("").int64(), 11);
    EXPECT_EQ(p.run("").int64(), 22);
    EXPECT_EQ(p.run("").int64(), 33);
    // The variable does not outlive the call.
    EXPECT_FALSE(vm.memvars().exists(*vm.symbol("N")));
}

TEST_F(RunTest, LongStaticAndProgramVariableNames) {
    ScriptProgram p(vm, "LONGNAMES");
    ASSERT_TRUE(p.compile(src({"STATIC nTotalPrograma := 100", "FUNCTION Main()", "STATIC nContadorLlamadas := 0",
                               "nContadorLlamadas := nContadorLlamadas + 1", "nTotalPrograma := nTotalPrograma + 1",
                               "RETURN nTotalPrograma * 10 + nContadorLlamadas"})))
        << p.getError();
    EXPECT_EQ(p.run("").int64(), 1011) << p.error();
    EXPECT_EQ(p.run("").int64(), 1022) << p.error();
    EXPECT_EQ(p.error(), "");
}

TEST_F(RunTest, ProgramVariablesKeptBetweenRuns) {
    ScriptProgram p(vm, "PUBLICS");
    ASSERT_TRUE(p.compile(src({"STATIC nTotal := 100", "FUNCTION Main()", "nTotal := nTotal + 1", "RETURN nTotal"})))
        << p.getError();
    EXPECT_EQ(p.run("").int64(), 101);
    EXPECT_EQ(p.run("").int64(), 102);
}

TEST_F(RunTest, LocalsInitialisedOnEveryCall) {
    ScriptProgram p(vm, "LOCALS");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL a := {}, b[2]", "AADD(a, 1)", "b[1] := LEN(a)",
                               "RETURN LEN(a) + b[1]"})))
        << p.getError();
    EXPECT_EQ(p.run("").int64(), 2);
    EXPECT_EQ(p.run("").int64(), 2);
}

// An initialiser is evaluated on every call with that call's parameters
// and may call the program's functions; the same initialiser in two
// functions, and a text changed while the program runs, give their own.
TEST_F(RunTest, LocalInitialisersEvaluatedAnewOnEveryCall) {
    ScriptProgram p(vm, "LOCALINIT");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL s := \"\", i",
                               "FOR i := 1 TO 3", "s := s + Twice(i) + \"/\"", "NEXT", "RETURN s",
                               "FUNCTION Twice(n)", "LOCAL d := n * 2, t := Tick(), k := n * 2",
                               "RETURN LTRIM(STR(d)) + LTRIM(STR(t)) + LTRIM(STR(k))",
                               "FUNCTION Tick()", "nTicks := nTicks + 1", "RETURN nTicks"})))
        << p.getError();
    vm.memvars().declarePublic(*vm.symbol("NTICKS")).value = Value(0);
    EXPECT_EQ(p.run("").text(), "212/424/636/");
    EXPECT_EQ(p.run("").text(), "242/454/666/");
    EXPECT_EQ(p.error(), "");

    ScriptProgram q(vm, "LOCALTEXT");
    ASSERT_TRUE(q.compile(src({"FUNCTION Main()", "LOCAL n := 10", "oScrFun:aLocals[1][5] := \"n2 + 1\"",
                               "RETURN n"})))
        << q.getError();
    vm.memvars().declarePublic(*vm.symbol("N2")).value = Value(19);
    EXPECT_EQ(q.run("").int64(), 10);
    EXPECT_EQ(q.run("").int64(), 20);
    vm.memvars().declarePublic(*vm.symbol("N2")).value = Value(29);
    EXPECT_EQ(q.run("").int64(), 30);
}

// A failing initialiser fails on every call: recorded like a failing line,
// the local starts as NIL and the function goes on.
TEST_F(RunTest, FailingLocalInitialiserFailsOnEveryCall) {
    ScriptProgram p(vm, "LOCALFAIL");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main(x)", "LOCAL a := x + 1, b := 5", "RETURN VALTYPE(a) + STR(b, 1)"})))
        << p.getError();
    std::vector<Value> text{Value("a")};
    EXPECT_EQ(p.run("", text).text(), "U5");
    EXPECT_NE(p.error().find("BASE/1081"), std::string::npos) << p.error();
    std::vector<Value> number{Value(1)};
    EXPECT_EQ(p.run("", number).text(), "N5");
    std::vector<Value> again{Value("a")};
    EXPECT_EQ(p.run("", again).text(), "U5");
    EXPECT_NE(p.error().find("BASE/1081"), std::string::npos) << p.error();
}

TEST_F(RunTest, ByReferenceArgumentsWrittenBack) {
    ScriptProgram p(vm, "BYREF");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main(a, b, c)", "a := a * 2", "b := \"cambiado\"", "c := 9", "RETURN NIL"})))
        << p.getError();
    auto ca = xbase::makeRc<xbase::Cell>(Value(21));
    auto cb = xbase::makeRc<xbase::Cell>(Value("original"));
    std::vector<Value> args{Value(ca), Value(cb), Value(3)};
    p.run("", args);
    EXPECT_EQ(ca->value.int64(), 42);
    EXPECT_EQ(ca->value.isNumber(), true);
    EXPECT_EQ(cb->value.text(), "cambiado");
    EXPECT_EQ(args[2].int64(), 3);  // by value: the caller's value stays
}

TEST_F(RunTest, ByReferenceBetweenScriptFunctions) {
    ScriptProgram p(vm, "REFS");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL n := 1", "Inc(@n)", "Inc(@n)", "RETURN n",
                               "FUNCTION Inc(x)", "x := x + 1", "RETURN NIL"})))
        << p.getError();
    EXPECT_EQ(p.run("").int64(), 3) << p.error();
}

// An error in line 3 of 5: the statement is abandoned, lines 4 and 5 run,
// the error is kept for the caller and, with reporting on, shown and dumped.
TEST_F(RunTest, ErrorInLineThreeOfFive) {
    ScriptProgram p(vm, "FIVE");
    const std::string text = src({"FUNCTION Main()", "LOCAL a := 1", "a := a + NOVARIABLE", "a := a + 10", "RETURN a"});
    ASSERT_TRUE(p.compile(text)) << p.getError();
    traceLines(p);
    EXPECT_EQ(p.run("").int64(), 11);
    EXPECT_EQ(executed, (std::vector<int>{2, 3, 4, 5}));
    const std::string error = p.error();
    EXPECT_NE(error.find("BASE/1003"), std::string::npos) << error;
    EXPECT_NE(error.find("NOVARIABLE"), std::string::npos) << error;
    EXPECT_NE(error.find("DaRurav: FIVE\r\n"), std::string::npos) << error;
    EXPECT_NE(error.find(" Función: MAIN Línea: a := a + NOVARIABLE"_w), std::string::npos) << error;
    EXPECT_NE(error.find("  Kernel: MAIN(3)"), std::string::npos) << error;
    EXPECT_NE(error.find("FIVE:MAIN(a := a + NOVARIABLE)"), std::string::npos) << error;
    EXPECT_EQ(slotInt(p.object().object(), scr::nLine), 3);
    EXPECT_EQ(slotText(p.object().object(), scr::cLine), "a := a + NOVARIABLE");
    EXPECT_TRUE(xbase::isErrorObject(p.object().object().slot(scr::oError)));
    EXPECT_EQ(filesStartingWith("TEMP", "FILE_ERR_").size(), 1u);

    // Reporting is off by default (lNoError).
    EXPECT_FALSE(programMsgError(vm, p.object().object()));
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(p.report());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "DarUrav Error [FIVE]");
    EXPECT_NE(reports[0].text.find(" linea: 3:\r\na := a + NOVARIABLE"), std::string::npos) << reports[0].text;
    EXPECT_NE(reports[0].text.find("\r\nMAIN\r\n"), std::string::npos);
    EXPECT_NE(reports[0].text.find("VER TEMP\\FIVE.ERR"), std::string::npos);
    EXPECT_EQ(fileText(resolved("TEMP\\FIVE.ERR")), text);
}

TEST_F(RunTest, ErrorTextHoldingHandleEventSkipsOneMoreLine) {
    ScriptProgram p(vm, "HE");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL a := 1", "HANDLEEVENTX()", "a := 2", "RETURN a"})));
    traceLines(p);
    p.run("");
    EXPECT_EQ(executed, (std::vector<int>{2, 3, 5}));
}

// A caller's recorded error survives a later call that runs cleanly.
TEST_F(RunTest, CalleeDoesNotClearCallersError) {
    ScriptProgram p(vm, "KEEP");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL a := 1", "a := a + NOVARIABLE", "a := Helper()", "RETURN a",
                               "FUNCTION Helper()", "RETURN 5"})));
    EXPECT_EQ(p.run("").int64(), 5);
    EXPECT_NE(p.error().find("NOVARIABLE"), std::string::npos);
}

// An error a nested call records and then clears leaves the program's
// error members as every caller found them.
TEST_F(RunTest, ClearedErrorOfANestedCallLeavesTheMembersAsFound) {
    ScriptProgram p(vm, "CLEARED");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL a := Middle()", "RETURN a", "FUNCTION Middle()",
                               "RETURN Inner() + 1", "FUNCTION Inner()", "LOCAL x := 1", "x := x + \"a\"",
                               "oScrFun:oScript:cError := \"\"", "RETURN x"})));
    EXPECT_EQ(p.run("").int64(), 2);
    Object& prog = p.object().object();
    EXPECT_EQ(slotText(prog, scr::cError), "");
    EXPECT_EQ(slotText(prog, scr::cLine).find("\"a\""), std::string_view::npos) << slotText(prog, scr::cLine);
    EXPECT_TRUE(prog.slot(scr::oError).isNil());
}

TEST_F(RunTest, ErrorInCalleeReachesTheProgram) {
    ScriptProgram p(vm, "INNER");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL a := Helper()", "RETURN \"fin\"", "FUNCTION Helper()",
                               "LOCAL x", "x := 1 + \"a\"", "RETURN 2"})));
    EXPECT_EQ(p.run("").text(), "fin");
    EXPECT_NE(p.error().find("BASE/1081"), std::string::npos) << p.error();
    EXPECT_NE(p.error().find("Kernel: HELPER(6)"), std::string::npos) << p.error();
}

TEST_F(RunTest, UndefinedFunctionIsAnError) {
    ScriptProgram p(vm, "UNDEF");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL r := 1", "r := NoExisteNada(1)", "RETURN r"})));
    EXPECT_EQ(p.run("").int64(), 1);
    EXPECT_NE(p.error().find("BASE/1001"), std::string::npos) << p.error();
    EXPECT_NE(p.error().find("NOEXISTENADA"), std::string::npos) << p.error();
}

TEST_F(RunTest, UnknownFunctionToRun) {
    ScriptProgram p(vm, "NOFN");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "RETURN 1"})));
    EXPECT_TRUE(p.run("Otra").isNil());
    EXPECT_EQ(p.error().rfind("Función : Otra no encontrada \r\nCant1\r\n\r\nPrograma: NOFN"_w, 0), 0u) << p.error();
}

TEST_F(RunTest, NamedFunctionRuns) {
    ScriptProgram p(vm, "NAMED");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "RETURN 1", "FUNCTION Second(x)", "RETURN x + 1"})));
    std::vector<Value> args{Value(41)};
    EXPECT_EQ(p.run("second", args).int64(), 42);
}

// With lDefError, the error block in force before the run receives the
// last error of the walk.
TEST_F(RunTest, DefErrorPassesTheErrorOn) {
    ScriptProgram p(vm, "DEF");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "x := NOVAR1", "x := NOVAR2", "RETURN 1"})));
    p.object().object().slot(scr::lDefError) = Value(true);
    std::vector<std::string> seen;
    vm.setErrorBlock(Value(xbase::Block::native([&](Vm&, std::span<const Value> args) -> Value {
        seen.emplace_back(xbase::ErrorView(args[0]).operation());
        return Value();
    })));
    EXPECT_EQ(p.run("").int64(), 1);
    vm.setErrorBlock(Value());
    EXPECT_EQ(seen, (std::vector<std::string>{"NOVAR2"}));
}

// The step hook ends the function when it answers false.
TEST_F(RunTest, StepHookStops) {
    ScriptProgram p(vm, "STEP");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "x := 1", "x := 2", "RETURN x"})));
    int calls = 0;
    p.object().object().slot(scr::bRun) = Value(xbase::Block::native([&](Vm&, std::span<const Value>) -> Value {
        return Value(++calls < 2);
    }));
    EXPECT_TRUE(p.run("").isNil());
    EXPECT_EQ(calls, 2);
}

// A condition that is not logical is reported and taken as false.
TEST_F(RunTest, ConditionNotLogical) {
    ScriptProgram p(vm, "COND");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "IF 1", "RETURN \"si\"", "ENDIF", "RETURN \"no\""})));
    EXPECT_EQ(p.run("").text(), "no");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "Error Condicional");
    EXPECT_EQ(reports[0].text, "IF 1");
}

// Deep recursion ends in an error of the line, not a crash.
TEST_F(RunTest, RunawayRecursionIsAnError) {
    ScriptProgram p(vm, "DEEP");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main(n)", "RETURN Main(n + 1)"})));
    std::vector<Value> args{Value(1)};
    EXPECT_TRUE(p.run("", args).isNil());
    EXPECT_FALSE(p.error().empty());
    EXPECT_EQ(vm.depth(), 0);
    EXPECT_EQ(vm.callStack().size(), 0u);
}

// A script recursion of 2,000 levels runs: a call level counts once
// towards the nesting limit.
// The run gets a thread with the 8 MB stack of a program's main thread, or
// in a sanitizer build, whose frames are several times larger, 256 MB.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kProgramStack = std::size_t{256} << 20;
#else
constexpr std::size_t kProgramStack = std::size_t{8} << 20;
#endif

TEST_F(RunTest, RecursionOfTwoThousandLevels) {
    test_support::runOnLargeStack(kProgramStack, [this] {
        xbase::Vm deep;
        registerScriptEngine(deep.registry());
        ScriptProgram p(deep, "LEVELS");
        ASSERT_TRUE(p.compile(src({"FUNCTION Main(n)", "IF n >= 2000", "RETURN n", "ENDIF", "RETURN Main(n + 1)"})));
        std::vector<Value> args{Value(1)};
        EXPECT_EQ(p.run("", args).int64(), 2000);
        EXPECT_EQ(p.error(), "");
        EXPECT_EQ(deep.depth(), 0);
    });
}

// A STATIC is one variable for every activation: each depth of a
// recursion sees the counter all the calls share, and the next run goes on
// counting.
TEST_F(RunTest, StaticSharedByEveryDepthOfARecursion) {
    ScriptProgram p(vm, "DEPTHS");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "RETURN Count(5)", "FUNCTION Count(n)", "STATIC nCalls := 0",
                               "LOCAL cSeen := \"\"", "nCalls := nCalls + 1", "IF n > 0", "cSeen := Count(n - 1)",
                               "ENDIF", "RETURN cSeen + LTRIM(STR(nCalls)) + \",\""})))
        << p.getError();
    EXPECT_EQ(p.run("").text(), "6,6,6,6,6,6,") << p.error();
    EXPECT_EQ(p.run("").text(), "12,12,12,12,12,12,") << p.error();
}

// Calls between script functions with no statement hook, settings object,
// STATIC or LOCAL take a shorter way: they see the same variables, the
// same published function and call stack, and answer the same as calls
// watched line by line.
struct CallCase {
    const char* name;
    std::string source;
    const char* result;
};

class CallTable : public ScriptTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(CallTable, SameAnswerWithAndWithoutTheStepHook) {
    const CallCase& c = GetParam();
    for (const bool hooked : {false, true}) {
        ScriptProgram p(vm, "CALLS");
        ASSERT_TRUE(p.compile(c.source)) << p.getError();
        if (hooked) traceLines(p);
        EXPECT_EQ(valueText(p.run("")), c.result) << (hooked ? "hooked" : "plain");
        EXPECT_EQ(p.error(), "");
        EXPECT_EQ(vm.depth(), 0);
    }
}

const CallCase kCalls[] = {
    {"CalleeReadsTheCallersPrivate",
     src({"FUNCTION Main()", "PRIVATE p := 5", "RETURN Twice(3)", "FUNCTION Twice(n)", "RETURN n * p"}), "15"},
    {"CalleeIsThePublishedFunctionWhileItRuns",
     src({"FUNCTION Main()", "LOCAL c", "c := Named()", "RETURN c + oScrFun:cName", "FUNCTION Named()",
          "RETURN oScrFun:cName"}),
     "NAMEDMAIN"},
    {"PrivateOfTheCalleeEndsWithIt",
     src({"FUNCTION Main()", "LOCAL n", "n := Make(1)", "RETURN STR(n, 1) + TYPE(\"q\")", "FUNCTION Make(n)",
          "PRIVATE q := n", "RETURN Peek()", "FUNCTION Peek()", "RETURN q + 1"}),
     "2U"},
    {"MacroAndBlockReadTheParameters",
     src({"FUNCTION Main()", "RETURN Macro(4)", "FUNCTION Macro(n)", "RETURN &(\"n * 10\") + EVAL({|| n})"}),
     "44"},
    {"ProcedureNamesAndLines",
     src({"FUNCTION Main()", "RETURN Where() + \"|\" + Deep(2)", "FUNCTION Where()",
          "RETURN PROCNAME() + STR(PROCLINE(), 2) + PROCNAME(1)", "FUNCTION Deep(n)", "IF n == 0",
          "RETURN PROCNAME(1) + PROCNAME(2) + PROCNAME(3)", "ENDIF", "RETURN Deep(n - 1)"}),
     "WHERE 4MAIN|DEEPDEEPMAIN"},
    {"CallerPublishedAgainAfterTheCalleeChangedIt",
     src({"FUNCTION Main()", "LOCAL c", "c := Clobber()", "RETURN c + oScrFun:cName", "FUNCTION Clobber()",
          "oScrFun := \"x\"", "RETURN \"C\""}),
     "CMAIN"},
    {"RecursionPublishedAgainAfterAnInnerCallChangedIt",
     src({"FUNCTION Main()", "RETURN Rec(2)", "FUNCTION Rec(n)", "IF n == 0", "oScrFun := NIL", "RETURN \"\"",
          "ENDIF", "RETURN Rec(n - 1) + oScrFun:cName"}),
     "RECREC"},
    {"MissingAndExtraArguments",
     src({"FUNCTION Main()", "RETURN Kinds(1) + Kinds(1, \"a\", 3)", "FUNCTION Kinds(a, b)",
          "RETURN VALTYPE(a) + VALTYPE(b)"}),
     "NUNC"},
};

INSTANTIATE_TEST_SUITE_P(All, CallTable, ::testing::ValuesIn(kCalls),
                         [](const ::testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

// A failing statement of a function called the short way is recorded with
// that function's name and line and the call stack above it, as when every
// line is watched; the rest of the function runs.
TEST_F(RunTest, ErrorInACalleeNamesItsProcedureAndLine) {
    for (const bool hooked : {false, true}) {
        ScriptProgram p(vm, "FAILS");
        ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL r", "r := Fails(1)", "RETURN r", "FUNCTION Fails(n)",
                                   "n := n + \"a\"", "RETURN n + 1"})));
        if (hooked) traceLines(p);
        EXPECT_EQ(p.run("").int64(), 2) << (hooked ? "hooked" : "plain");
        const std::string error = p.error();
        EXPECT_NE(error.find("BASE/1081"), std::string::npos) << error;
        EXPECT_NE(error.find(" Funci\xF3n: FAILS"), std::string::npos) << error;
        EXPECT_NE(error.find("Kernel: FAILS(6)\r\n  Kernel: MAIN(3)"), std::string::npos) << error;
        EXPECT_EQ(vm.depth(), 0);
    }
}

// A statement that shortens its own function's line list ends the walk
// where the list now ends (the lines cut off are not read).
TEST_F(RunTest, StatementShorteningItsOwnFunctionEndsIt) {
    std::vector<long long> marks;
    vm.registry().add("MARCA", [&marks](xbase::Args& a) { marks.push_back(a[1].int64()); });
    ScriptProgram p(vm, "SHORTEN");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "Marca(1)", "ASIZE(oScrFun:aLines, 2)", "Marca(2)", "RETURN 5"})))
        << p.getError();
    EXPECT_TRUE(p.run("").isNil()) << p.error();
    EXPECT_EQ(p.error(), "");
    EXPECT_EQ(marks, std::vector<long long>{1});
}

// A statement that takes its own line out of the list and then fails, in
// a called function and in the first one: the failure is still recorded
// with that line's text, and the walk ends where the list now ends.
TEST_F(RunTest, StatementRemovingItsOwnLineThenFailing) {
    for (const bool called : {false, true}) {
        ScriptProgram p(vm, called ? "SELFCUTC" : "SELFCUT");
        const std::string body = "x := (ASIZE(oScrFun:aLines, 1), 1 + \"a\")";
        ASSERT_TRUE(p.compile(called ? src({"FUNCTION Main()", "RETURN Quita()", "FUNCTION Quita()", "LOCAL x := 1",
                                            body, "RETURN 7"})
                                     : src({"FUNCTION Main()", "LOCAL x := 1", body, "RETURN 7"})))
            << p.getError();
        EXPECT_TRUE(p.run("").isNil()) << p.error();
        const std::string error = p.error();
        EXPECT_NE(error.find("BASE/1081"), std::string::npos) << error;
        EXPECT_NE(error.find("ASIZE(oScrFun:aLines, 1)"), std::string::npos) << error;
        EXPECT_EQ(vm.depth(), 0);
    }
}

// A script that installs its own error block still calls its sibling
// functions; a name that no one defines still raises the substitutable
// "undefined function" error that block receives.
TEST_F(RunTest, SiblingsReachedUnderTheScriptsOwnErrorBlock) {
    ScriptProgram p(vm, "OWNBLOCK");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL bOld, r",
                               "bOld := ERRORBLOCK({|e| IIF(e:genCode == 12 .AND. e:canSubstitute, "
                               "\"sust:\" + e:operation, BREAK(e))})",
                               "r := LTRIM(STR(Doble(21))) + \"/\" + NoExisteNada(1)", "ERRORBLOCK(bOld)",
                               "RETURN r", "FUNCTION Doble(x)", "RETURN x * 2"})))
        << p.getError();
    EXPECT_EQ(p.run("").text(), "42/sust:NOEXISTENADA") << p.error();
    EXPECT_EQ(p.error(), "");
}

// An error block a called function installs and leaves in force ends
// with that call: the caller's failing statements are still recorded and
// abandoned, and the run leaves the block it found.
TEST_F(RunTest, ErrorBlockLeftByACalledFunctionEndsWithItsCall) {
    ScriptProgram p(vm, "LEAK");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL x := 1", "Leak()", "x := NOVAR", "RETURN x",
                               "FUNCTION Leak()", "ERRORBLOCK({|e| \"tapado\"})", "RETURN NIL"})))
        << p.getError();
    const Value before = vm.errorBlock();
    EXPECT_EQ(p.run("").int64(), 1);
    EXPECT_NE(p.error().find("NOVAR"), std::string::npos) << p.error();
    EXPECT_EQ(vm.errorBlock().identity(), before.identity());
}

// A called function that makes another program current (or none) does so
// for its own call only: its caller of the same program finds its program
// current again, also after a second call.
TEST_F(RunTest, ProgramMadeCurrentByACalleeEndsWithItsCall) {
    vm.registry().add("SINPROGRAMA", [](xbase::Args& a) { engineState(a.vm()).currentProgram = Value(); });
    vm.registry().add("ESACTUAL", [](xbase::Args& a) { a.ret(Value(engineState(a.vm()).currentProgram.isObject())); });
    ScriptProgram p(vm, "CURRENT");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "LOCAL r := \"\"", "Quita()", "r += IIF(EsActual(), \"S\", \"N\")",
                               "Quita()", "r += IIF(EsActual(), \"S\", \"N\")", "RETURN r + Mira()",
                               "FUNCTION Quita()", "SinPrograma()", "RETURN NIL", "FUNCTION Mira()",
                               "RETURN IIF(EsActual(), \"S\", \"N\")"})))
        << p.getError();
    EXPECT_EQ(p.run("").text(), "SSS") << p.error();
    EXPECT_TRUE(engineState(vm).currentProgram.isNil());
}

// A call site follows the program's functions: replaced, the new one
// runs; removed, the name is undefined again.
TEST_F(RunTest, CallsFollowReplacedAndRemovedFunctions) {
    ScriptProgram p(vm, "REPLACE");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main()", "RETURN Sub()", "FUNCTION Sub()", "RETURN 1"})));
    EXPECT_EQ(p.run("Main").int64(), 1);
    ASSERT_TRUE(p.load("FUNCTION SUB\x01\r\n  2\x01" "2\r\n")) << p.error();
    EXPECT_EQ(p.run("Main").int64(), 2) << p.error();
    ASSERT_TRUE(programDelFunction(p.object().object(), "SUB"));
    EXPECT_TRUE(p.run("Main").isNil());
    EXPECT_NE(p.error().find("BASE/1001"), std::string::npos) << p.error();
}

// Nothing of a run is left behind: private variables, the call stack and
// the error block.
TEST_F(RunTest, RunLeavesNoState) {
    ScriptProgram p(vm, "CLEAN");
    ASSERT_TRUE(p.compile(src({"FUNCTION Main(a)", "LOCAL b := 2", "PRIVATE c := 3", "x := NOVAR", "RETURN a + b + c"})));
    const Value before = vm.errorBlock();
    std::vector<Value> args{Value(1)};
    EXPECT_EQ(p.run("", args).int64(), 6);
    for (const char* name : {"A", "B", "C", "X", "OSCRFUN"}) EXPECT_FALSE(vm.memvars().exists(*vm.symbol(name))) << name;
    EXPECT_EQ(vm.callStack().size(), 0u);
    EXPECT_EQ(vm.errorBlock().identity(), before.identity());
    EXPECT_TRUE(engineState(vm).currentProgram.isNil());
    EXPECT_EQ(engineState(vm).top, nullptr);
}

// Functions of loaded programs run by name (the hooks of the common
// library): the newest program that has the function; a program reset or
// gone no longer counts.
TEST_F(RunTest, LoadedProgramsRunFunctionsByName) {
    const Value arg(21);
    Value result;
    EXPECT_FALSE(runLoadedFunction(vm, "HOOK", std::span<const Value>(&arg, 1), result));
    ScriptProgram first(vm, "FIRST");
    ASSERT_TRUE(first.compile(src({"FUNCTION Hook(x)", "RETURN x * 2", "FUNCTION OnlyFirst()", "RETURN 1"})));
    ASSERT_TRUE(runLoadedFunction(vm, "hook", std::span<const Value>(&arg, 1), result));
    EXPECT_EQ(result.int64(), 42);
    {
        ScriptProgram second(vm, "SECOND");
        ASSERT_TRUE(second.compile(src({"FUNCTION Hook(x)", "RETURN x * 3"})));
        ASSERT_TRUE(runLoadedFunction(vm, "HOOK", std::span<const Value>(&arg, 1), result));
        EXPECT_EQ(result.int64(), 63);
        ASSERT_TRUE(runLoadedFunction(vm, "ONLYFIRST", {}, result));
        EXPECT_EQ(result.int64(), 1);
    }
    ASSERT_TRUE(runLoadedFunction(vm, "HOOK", std::span<const Value>(&arg, 1), result));
    EXPECT_EQ(result.int64(), 42);
    vm.evalMacro("__MVPUBLIC('OPROG')");
    vm.memvars().put(*vm.symbol("OPROG"), first.object());
    vm.evalMacro("OPROG:Reset()");
    EXPECT_FALSE(runLoadedFunction(vm, "HOOK", std::span<const Value>(&arg, 1), result));
    EXPECT_EQ(currentScriptPosition(vm), "");  // no script running, no settings object
    vm.memvars().release(*vm.symbol("OPROG"));
}

}  // namespace
}  // namespace zx::script::test
