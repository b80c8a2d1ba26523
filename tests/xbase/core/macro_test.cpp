/*
 * Feeds xBase source text to a VM's macro compiler and checks what comes back, including type and
 * error details. The table tests evaluate their rows from top to bottom in one VM, so a row may
 * depend on variables that earlier rows assigned. Other tests go to the compiler directly, to
 * check that compiled expressions are shared through a bounded cache and that block texts become
 * callable blocks or are refused. The last part installs an in-memory field hook and follows a
 * plain name as it resolves to a memory variable, then to a field, then to the memory variable
 * again.
 */
#include <gtest/gtest.h>

#include "xbase_test_support.h"

namespace zx::xbase {
namespace {

using testing::VmTest;

// Expressions evaluated in order in one VM (variables carry over).
TEST_F(VmTest, ExpressionsEvaluateWithXbaseRules) {
    // Row order is part of the test. For example, x goes 10, 15, 12, 24, 6.00, 2.00, 8.00 through
    // the compound assignments, then 9.50, 9.25 and 10.25, and the block given @x leaves it at
    // 10.00 for the plain "x" row to confirm. Adding, moving or removing an assignment changes
    // what later rows must expect.
    struct Case {
        const char* expr;
        // A type letter, a tab, then the value. Arrays and hashes show only their element count,
        // so {1, 2, 3} is "A\t{3}". An error shows as E with its genCode first and its operation
        // last, as in 5|1340|...|/ for 1/0.
        const char* shown;
    };
    // The operator rows pin down grouping that differs from many languages: 2 ^ 3 ^ 2 groups from
    // the left, (2 ^ 3) ^ 2 = 64 and not 2 ^ 9 = 512, and unary minus binds before the power, so
    // -2 ^ 2 is 4. String minus moves the left operand's trailing blanks to the end, turning "abc
    // " - "def" into "abcdef  ". The counter rows show that a block keeps its captured n between
    // calls, giving 1 and then 2.
    const Case cases[] = {
        // precedence and operators
        {"1 + 2 * 3", "N\t7"},
        {"(1 + 2) * 3", "N\t9"},
        {"10 - 2 - 3", "N\t5"},
        {"2 ^ 3 ^ 2", "N\t64.00"},
        {"-2 ^ 2", "N\t4.00"},
        {R"("abc  " - "def")", "C\tabcdef  "},
        {R"("ab" + "cd")", "C\tabcd"},
        {".T. .AND. .F.", "L\t.F."},
        {".t. .or. .f.", "L\t.T."},
        {".NOT. .T.", "L\t.F."},
        {"!.T.", "L\t.F."},
        {"! 1 == 2", "L\t.T."},
        {"1 == 2 .OR. 3 > 2 .AND. .T.", "L\t.T."},
        {".Y.", "L\t.T."},
        {".n.", "L\t.F."},
        // literals
        {"[abc]", "C\tabc"},
        {"'x' + [y] + \"z\"", "C\txyz"},
        {"0xFF", "N\t255"},
        {"NIL", "U\tNIL"},
        {"{1, \"a\", .T.}", "A\t{3}"},
        {"{}", "A\t{0}"},
        {"{1,,3}[2]", "U\tNIL"},
        {"{\"a\" => 1, \"b\" => 2}", "H\t{=>2}"},
        {"{=>}", "H\t{=>0}"},
        {"{\"a\" => 1}[\"a\"]", "N\t1"},
        {"{{1,2},{3,4}}[2][1]", "N\t3"},
        {"{{1,2},{3,4}}[2,2]", "N\t4"},
        {"{[a], [b]}[2]", "C\tb"},          // "[" after "{" or "," is a string
        {"(1, 2, 3)", "N\t3"},
        // IIF evaluates only the branch taken; .AND./.OR. short-circuit
        {"IIF(.T., \"y\", \"n\")", "C\ty"},
        {"IF(.F., \"y\", \"n\")", "C\tn"},
        {"IIF(.T., 1, 1/0)", "N\t1"},
        {"IIF(.F., 1)", "U\tNIL"},
        {".F. .AND. 1/0 > 0", "L\t.F."},
        {".T. .OR. NoSuchFunction()", "L\t.T."},
        // assignments
        {"x := 10", "N\t10"},
        {"x += 5", "N\t15"},
        {"x -= 3", "N\t12"},
        {"x *= 2", "N\t24"},
        {"x /= 4", "N\t6.00"},
        {"x %= 4", "N\t2.00"},
        {"x ^= 3", "N\t8.00"},
        // a number with decimals changed in place
        {"x += 1.5", "N\t9.50"},
        {"x -= 0.25", "N\t9.25"},
        {"x += 1", "N\t10.25"},
        {"EVAL({|p| p += 0.5, p}, 1.25)", "N\t1.75"},
        {"EVAL({|r| r -= 0.25}, @x)", "N\t10.00"},
        {"x", "N\t10.00"},
        {"y := z := 7", "N\t7"},
        {"z", "N\t7"},
        {"y := 1", "N\t1"},
        {"y++", "N\t1"},
        {"y", "N\t2"},
        {"++y", "N\t3"},
        {"y--", "N\t3"},
        {"--y", "N\t1"},
        {"s := \"a\"", "C\ta"},
        {"s += \"b\"", "C\tab"},
        {"s := s + \"c\"", "C\tabc"},
        {"s", "C\tabc"},
        {"arr := {1, 2, 3}", "A\t{3}"},
        {"arr[2] := \"two\"", "C\ttwo"},
        {"arr[2]", "C\ttwo"},
        {"arr[1] += 10", "N\t11"},
        {"arr[3]++", "N\t3"},
        {"arr[3]", "N\t4"},
        {"h := {\"k\" => 1}", "H\t{=>1}"},
        {"h[\"new\"] := 2", "N\t2"},
        {"h", "H\t{=>2}"},
        // blocks
        {"EVAL({|a, b| a * b}, 6, 7)", "N\t42"},
        {"EVAL({|| 5})", "N\t5"},
        {"EVAL({|a| a})", "U\tNIL"},
        {"EVAL({|| })", "U\tNIL"},
        {"{|a, b| a + b}:Eval(1, 2)", "N\t3"},  // blocks answer Eval
        {"EVAL({|x| x := x * 2, x}, 4)", "N\t8"},
        {"EVAL({|x| {|y| x + y}}, 10)", "B\t{||...}"},
        {"EVAL(EVAL({|x| {|y| x + y}}, 10), 5)", "N\t15"},
        {"EVAL(EVAL(EVAL({|a| {|b| {|c| a + b + c}}}, 1), 2), 3)", "N\t6"},
        {"counter := EVAL({|n| {|| n := n + 1}}, 0)", "B\t{||...}"},
        {"EVAL(counter)", "N\t1"},
        {"EVAL(counter)", "N\t2"},
        {"EVAL({|x| x}, @y)", "N\t1"},
        {"EVAL({|r| r := 99}, @y)", "N\t99"},
        {"y", "N\t99"},                       // written back through the reference
        {"EVAL({|x| y})", "N\t99"},           // blocks see memory variables
        {"EVAL({|y| y}, 5)", "N\t5"},         // a parameter hides the variable
        // macros
        {"&(\"1+1\")", "N\t2"},
        {"n1 := 5", "N\t5"},
        {"cv := \"n1\"", "C\tn1"},
        {"&cv", "N\t5"},
        {"&cv. + 1", "N\t6"},
        {"&cv := 9", "N\t9"},
        {"n1", "N\t9"},
        {"cSuf := \"1\"", "C\t1"},
        {"n&cSuf", "N\t9"},
        {"n&cSuf. := 11", "N\t11"},
        {"n1", "N\t11"},
        {"&(\"n\" + \"1\")", "N\t11"},
        {"cf := \"VALTYPE\"", "C\tVALTYPE"},
        {"&cf.(1)", "C\tN"},
        {"EVAL(&(\"{|p| p * 3}\"), 3)", "N\t9"},
        {"M->n1", "N\t11"},
        {"M->n1 := 12", "N\t12"},
        // types
        {"VALTYPE({|| 1})", "C\tB"},
        {"VALTYPE(\"\")", "C\tC"},
        {"VALTYPE(NIL)", "C\tU"},
        {"TYPE(\"n1\")", "C\tN"},
        {"TYPE(\"{1}\")", "C\tA"},
        {"TYPE(\"UndefinedVariable\")", "C\tU"},
        {"TYPE(\"1 +\")", "C\tUE"},
        {"TYPE(\"NoSuchFunction()\")", "C\tUI"},
        {"TYPE(\"1/0\")", "C\tUE"},
        {"1/0 > 0 .AND. .F.", "E\t5|1340|División por cero|/"},  // TYPE left no handler behind
    };
    // A failed row doesn't stop the loop, so one wrong assignment can also make later rows that
    // read the variable fail; look at the first failure.
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
}

// Whole constants divide and take remainders as the compiler works them
// out; .AND./.OR. follow the short-circuit rule (the right operand is the
// result as it is; only a left operand that is not logical raises the
// conditional error, 1066); `=` and `<>` do not take arrays or objects;
// TYPE of an expression whose evaluation fails is "UE".
TEST_F(VmTest, ConstantsShortCircuitAndComparisonRules) {
    struct Case {
        const char* expr;
        const char* shown;
    };
    // Assigning to a variable inside the parentheses keeps the operand from being a constant,
    // which changes the result: 8 % 3 gives 2, while (n := 8, n % 3) gives 2.00. The same split
    // shows in the conditional operators, where the constant "1" .AND. .F. quietly gives .F. but
    // the same string held in c raises 1066.
    const Case cases[] = {
        {"8 % 3", "N\t2"},
        {"100 / 10 / 5", "N\t2"},
        {"100 / 3 * 3", "N\t100.00"},
        {"(n := 8, n % 3)", "N\t2.00"},
        {"(n := 100, n / 10 / 5)", "N\t2.00"},
        {"7 % 0", "E\t5|1341|División por cero|%"},
        {".T. .AND. 1.567", "N\t1.567"},
        {".F. .AND. 1.567", "L\t.F."},
        {".F. .OR. 'x'", "C\tx"},
        {".T. .OR. 'x'", "L\t.T."},
        {"\"1\" .AND. .F.", "L\t.F."},
        {"1 .OR. .T.", "L\t.T."},
        {"(l := .T., l .AND. 1.567)", "N\t1.567"},
        {"(l := .F., l .OR. 'x')", "C\tx"},
        {"(l := .F., l .AND. 1/0)", "L\t.F."},
        {"(c := '1', c .AND. .F.)", "E\t1|1066|Argumento erróneo|.AND."},
        {"(c := 1, c .OR. .T.)", "E\t1|1066|Argumento erróneo|.OR."},
        {"ErrorNew() = ErrorNew()", "E\t1|1071|Argumento erróneo|="},
        {"{} = {}", "E\t1|1071|Argumento erróneo|="},
        {"(a := {}, a = a)", "E\t1|1071|Argumento erróneo|="},
        {"ErrorNew() <> ErrorNew()", "E\t1|1072|Argumento erróneo|<>"},
        {"(a := {}, a == a)", "L\t.T."},
        {"{} = NIL", "L\t.F."},
        {"TYPE(\"1 + 'a'\")", "C\tUE"},
        {"TYPE(\"'a' - 1\")", "C\tUE"},
        {"TYPE(\"1 + 1\")", "C\tN"},
        {"TYPE(\"UndefinedVariable + 1\")", "C\tU"},
    };
    // Rows that raise an error come back from show as E text, so the rows after them still run in
    // the same VM.
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
    // A logical answer of the handler goes on in the left operand's place.
    vm.evalMacro("ERRORBLOCK({|e| .T.})");
    // The left operand 1 raises the conditional error, the handler answers .T., and .T. .AND. 'y'
    // then yields its right operand.
    EXPECT_EQ(show("(c := 1, c .AND. 'y')"), "C\ty");
    vm.evalMacro("ERRORBLOCK({|e| 7})");
    // An answer that is not logical becomes the result of the whole expression, so 'y' is not what
    // comes back.
    EXPECT_EQ(show("(c := 1, c .AND. 'y')"), "N\t7");
}

TEST_F(VmTest, CompiledTextsAreCachedAndNotParsedAgain) {
    CompileError err;
    ExpressionPtr a = vm.macro().compile("1 + 2", &err);
    ExpressionPtr b = vm.macro().compile("1 + 2", &err);
    ASSERT_TRUE(a);
    // Equal addresses, not just equal results, prove that the second call returned the cached
    // expression.
    EXPECT_EQ(a.get(), b.get());
    // A separate VM with room for two expressions, so that a third text forces one out.
    Vm small(VmOptions{.standardLibrary = false, .maxDepth = 0, .macroCacheSize = 2});
    // Holding this pointer keeps the dropped expression alive, so the one compiled later cannot
    // land at the same address and spoil the comparison below.
    ExpressionPtr first = small.macro().compile("1");
    small.macro().compile("2");
    small.macro().compile("3");
    EXPECT_EQ(small.macro().cacheSize(), 2u);
    EXPECT_NE(small.macro().compile("1").get(), first.get());  // dropped, compiled again
}

TEST_F(VmTest, BlocksCompileOnceAndKeepTheirSource) {
    Value b = vm.compileBlock("{|x| x + 1}");
    ASSERT_TRUE(b.isBlock());
    EXPECT_EQ(b.block().paramCount(), 1);
    EXPECT_EQ(b.block().source(), "{|x| x + 1}");
    EXPECT_EQ(vm.eval(b, {Value(41)}).int64(), 42);
    Value plain = vm.compileBlock("n := 3, n * 2");  // an expression list: a block without parameters
    EXPECT_EQ(plain.block().paramCount(), 0);
    EXPECT_EQ(vm.eval(plain).int64(), 6);
    // Without parameter bars the text becomes the body of a block, so the array appears only when
    // that block is evaluated.
    Value array = vm.compileBlock("{1, 2}");  // braces that are not a block
    EXPECT_TRUE(vm.eval(array).isArray());
    // A native block answers with its argument count, which shows that both values reach the C++
    // function.
    Value native = Value(Block::native([](Vm&, std::span<const Value> args) { return Value(static_cast<int>(args.size())); }));
    EXPECT_EQ(vm.eval(native, {Value(1), Value(2)}).int64(), 2);
}

// A block's text that closes the braces itself is refused, never run while compiling.
TEST_F(VmTest, ABlockTextThatClosesItsBracesIsRefused) {
    // A marker for unwanted execution: placed between a block's braces, the second text would read
    // as an empty block, an assignment of 99 and an empty array.
    vm.evalMacro("nRan := 0");
    for (const char* text : {"}\t:A == MME^  {AM", "} , nRan := 99, {", "}:Eval(), {"}) {
        CompileError err;
        EXPECT_EQ(vm.macro().compileBlock(text, &err), nullptr) << text;
        EXPECT_FALSE(err.message.empty()) << text;
    }
    EXPECT_EQ(vm.evalMacro("nRan").int64(), 0);
    // An ordinary text that uses the same variable still compiles after the refusals.
    EXPECT_TRUE(vm.compileBlock("nRan + 1").isBlock());
}

// Fields reach the runtime through the hook the table engine installs.
class FakeFields final : public FieldHook {
public:
    // Keys are upper case because the symbol's name is looked up as it stands, and "nombre" in an
    // expression arrives here as NOMBRE.
    std::map<std::string, Value> current{{"NOMBRE", Value("Ana")}, {"CUENTA", Value(10)}};
    // Alias first, then field name.
    std::map<std::string, std::map<std::string, Value>> areas{{"CLI", {{"SALDO", Value(10)}}}};
    std::string selected = "MAIN";
    bool readField(Vm&, Symbol& name, Value& out) override {
        // Uses find because indexing would add the missing name, and it would then count as a
        // field on the next lookup.
        auto it = current.find(name.name);
        if (it == current.end()) return false;
        out = it->second;
        return true;
    }
    void writeField(Vm&, Symbol& name, const Value& v) override { current[name.name] = v; }
    // Indexing adds a default Value for an unknown name instead of reporting it, unlike readField.
    Value readCurrentField(Vm&, Symbol& name) override { return current[name.name]; }
    Value readAliased(Vm&, const Value& area, Symbol& name) override { return areas[std::string(area.text())][name.name]; }
    void writeAliased(Vm&, const Value& area, Symbol& name, const Value& v) override {
        areas[std::string(area.text())][name.name] = v;
    }
    int selectArea(Vm&, const Value& area) override {
        selected = std::string(area.text());
        // An arbitrary token standing for the previous area; restoreArea goes back to MAIN only
        // when it receives this same number.
        return 7;
    }
    void restoreArea(Vm&, int previous) override { selected = previous == 7 ? "MAIN" : "?"; }
};

TEST_F(VmTest, FieldsComeFirstThroughTheHook) {
    FakeFields fields;
    // The hook is passed by address and the fixture's VM outlives this local object, so it is
    // removed again before the test ends.
    vm.setFieldHook(&fields);
    vm.evalMacro("nombre := 'memvar'");  // assignment goes to the memory variable
    vm.evalMacro("cuenta := 1");
    EXPECT_EQ(show("nombre"), "C\tmemvar");  // lookup is off: no table open
    // From here a plain name finds the field before the memory variable of the same name.
    vm.setFieldLookupActive(true);
    struct Case {
        const char* expr;
        const char* shown;
    };
    // CUENTA is 10 as a field and 1 as a memory variable, so "cuenta - 1" gives 9 and "M->cuenta -
    // 1" gives 0, showing which one was read. Writes reach the maps and later rows depend on them:
    // nombre becomes Eva, and saldo goes from 10 to 15.
    const Case cases[] = {
        {"nombre", "C\tAna"},
        {"cuenta - 1", "N\t9"},  // the field stands for the name in operators too
        {"cuenta < 2", "L\t.F."},
        {"M->cuenta - 1", "N\t0"},
        {"M->nombre", "C\tmemvar"},
        {"MEMVAR->nombre", "C\tmemvar"},
        {"FIELD->nombre", "C\tAna"},
        {"FIELD->nombre := 'Eva'", "C\tEva"},
        {"nombre", "C\tEva"},
        {"cli->saldo", "N\t10"},
        {"cli->saldo := cli->saldo + 5", "N\t15"},
        {"cli->saldo", "N\t15"},
        {"(\"CLI\")->saldo", "N\t15"},
        {"cli->(VALTYPE(1))", "C\tN"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
    vm.evalMacro("cli->(nombre)");
    EXPECT_EQ(fields.selected, "MAIN");  // the previous area is selected again
    vm.setFieldLookupActive(false);
    // With lookup off again, cuenta is the memory variable 1 even though the hook is still
    // installed, so the result is 0.
    EXPECT_EQ(show("cuenta - 1"), "N\t0");
    vm.setFieldHook(nullptr);
    // Without a hook no alias can be resolved, and the error names it in upper case.
    EXPECT_EQ(show("cli->saldo"), "E\t15|1002|Alias no existe|CLI");
}

}  // namespace
}  // namespace zx::xbase
