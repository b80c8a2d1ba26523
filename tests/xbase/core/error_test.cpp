#include <gtest/gtest.h>

#include <map>

#include "xbase_test_support.h"

namespace zx::xbase {
namespace {

using testing::VmTest;

// The program's handler substitutes 0 for a zero division and breaks out
// of anything else.
TEST_F(VmTest, ErrorBlockSubstitutesRetriesOrBreaks) {
    vm.evalMacro("ERRORBLOCK({|e| IIF(e:genCode == 5, 0, BREAK(e))})");
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"1/0", "N\t0"},
        {"5 % 0", "N\t0"},
        {"10/4 + 1/0", "N\t2.50"},
        {"ERRORBLOCK()", "B\t{||...}"},  // without an argument: answers and keeps it
        {"1/0", "N\t0"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
    // Anything else BREAKs with the error: a sequence receives it.
    Value recovered = sequence(vm, [&] { return vm.evalMacro("1 + 'x'"); }, [](const Value& e) { return e; });
    ASSERT_TRUE(isErrorObject(recovered));
    EXPECT_EQ(ErrorView(recovered).subCode(), 1081);
}

TEST_F(VmTest, RetryAndDefaultAnswers) {
    ErrorSpec desc;
    desc.genCode = gen::Open;
    desc.subCode = 1001;
    desc.osCode = 32;
    desc.fileName = "CLIENTES.DBF";
    desc.flags = CanRetry | CanDefault;
    int attempts = 0;
    vm.evalMacro("ERRORBLOCK({|e| e:tries < 3})");  // retry twice, then take the default
    Value err;
    while (raiseRetry(vm, desc, err)) ++attempts;
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(ErrorView(err).tries(), 3);
    EXPECT_EQ(ErrorView(err).osCode(), 32);
    EXPECT_EQ(ErrorView(err).fileName(), "CLIENTES.DBF");
    EXPECT_EQ(ErrorView(err).description(), "Error de apertura");
    // An answer the error does not allow is unresolved.
    vm.evalMacro("ERRORBLOCK({|e| 'not allowed'})");
    EXPECT_THROW(raiseRetry(vm, desc), ErrorSignal);
    desc.flags = 0;
    vm.evalMacro("ERRORBLOCK({|e| .T.})");
    EXPECT_THROW(raiseFatal(vm, desc), ErrorSignal);
    // No error block at all: unresolved at once.
    vm.setErrorBlock(Value());
    try {
        vm.evalMacro("1/0");
        ADD_FAILURE();
    } catch (const ErrorSignal& e) {
        EXPECT_EQ(ErrorView(e.error()).genCode(), 5);
        EXPECT_STREQ(e.what(), "BASE/1340 Divisi\xf3n por cero: /");
    }
}

// A registered function raises another error of its own: operation = its
// name, args = its arguments, the handler's value is the call's value.
TEST_F(VmTest, FunctionRaisesItsOwnErrors) {
    vm.registry().add("PICKITEM", [](Args& a) {
        if (!a.isNumber(2)) return a.argError(3001);
        if (a.integer(2) != 1) return a.raiseError(gen::Bound, sub::BoundAccess);
        if (a.isText(1)) return a.raiseError(gen::Open, 3017, "No se puede abrir", 2);
        a.ret(Value(true));
    });
    vm.evalMacro("ERRORBLOCK({|e| e})");  // the error object becomes the value
    struct Case {
        const char* expr;
        int genCode, subCode, osCode;
        const char* description;
    };
    const Case cases[] = {
        {"PICKITEM(5, 'x')", gen::Arg, 3001, 0, "Argumento erróneo"},
        {"PICKITEM(5, 7)", gen::Bound, sub::BoundAccess, 0, "Error de límites"},
        {"PICKITEM('CLIENTES', 1)", gen::Open, 3017, 2, "No se puede abrir"},
    };
    for (const Case& c : cases) {
        const Value e = eval(c.expr);
        ASSERT_TRUE(isErrorObject(e)) << c.expr;
        const ErrorView v(e);
        EXPECT_EQ(v.genCode(), c.genCode) << c.expr;
        EXPECT_EQ(v.subCode(), c.subCode) << c.expr;
        EXPECT_EQ(v.osCode(), c.osCode) << c.expr;
        EXPECT_EQ(v.description(), platform::utf8ToCp1252(c.description)) << c.expr;
        EXPECT_EQ(v.operation(), "PICKITEM");
        EXPECT_EQ(v.subSystem(), "BASE");
        EXPECT_TRUE(v.canSubstitute());
        ASSERT_TRUE(v.args().isArray());
        EXPECT_EQ(v.args().array().size(), 2u) << c.expr;
    }
    vm.evalMacro("ERRORBLOCK({|e| 42})");
    EXPECT_EQ(show("PICKITEM(5, 7)"), "N\t42");
    EXPECT_EQ(show("PICKITEM(5, 1)"), "L\t.T.");
}

TEST_F(VmTest, SequencesCatchBreaksAtTheNearestLevel) {
    std::size_t frames = vm.callStack().size();
    Value r = sequence(
        vm,
        [&] {
            Value inner = sequence(vm, [&] {
                CallFrame f(vm, "INNER");
                return vm.evalMacro("BREAK('first')");
            }, [](const Value& v) { return Value(std::string(v.text()) + "+recovered"); });
            EXPECT_EQ(inner.text(), "first+recovered");
            return vm.evalMacro("BREAK(42)");
        },
        [](const Value& v) { return v; });
    EXPECT_EQ(r.int64(), 42);
    EXPECT_EQ(vm.callStack().size(), frames);
    EXPECT_TRUE(sequence(vm, [&] { vm.evalMacro("BREAK()"); }).isNil());  // no RECOVER clause
    EXPECT_EQ(sequence(vm, [&] { return Value(1); }).int64(), 1);
}

// An error raised while the error block runs is visible as a second level.
TEST_F(VmTest, ErrorInsideTheHandlerIsDetectable) {
    vm.registry().add("HDEPTH", [](Args& a) { a.ret(Value(a.vm().errorHandlerDepth())); });
    vm.evalMacro("ERRORBLOCK({|e| IIF(HDEPTH() > 1, BREAK('nested at ' + STRZ(HDEPTH())), 1/0)})");
    vm.registry().add("STRZ", [](Args& a) { a.ret(Value(numberText(a.arg(1)))); });
    Value r = sequence(vm, [&] { return vm.evalMacro("UndefinedVariable"); }, [](const Value& v) { return v; });
    EXPECT_EQ(r.text(), "nested at 2");
    EXPECT_EQ(vm.errorHandlerDepth(), 0);
}

// Scripts call one another through the undefined-function error: the error
// block runs the script function and its value stands for the call.
TEST_F(VmTest, LateUndefinedFunctionCallSubstitutedByTheErrorBlock) {
    std::map<std::string, Value> scriptFunctions;
    scriptFunctions["MYDOUBLE"] = vm.compileBlock("{|n| n * 2}");
    scriptFunctions["MYCONCAT"] = vm.compileBlock("{|a, b| a + b}");
    scriptFunctions["MYINC"] = vm.compileBlock("{|r| r := r + 1}");
    scriptFunctions["MYSELFCALL"] = vm.compileBlock("{|n| IIF(n <= 0, 0, n + MySelfCall(n - 1))}");
    vm.setErrorBlock(Value(Block::native([&](Vm& v, std::span<const Value> args) -> Value {
        ErrorView e(args[0]);
        auto it = scriptFunctions.find(std::string(e.operation()));
        if (e.genCode() != 12 || it == scriptFunctions.end()) throw BreakSignal(args[0]);
        const auto& items = e.args().array().items();  // by-reference arguments arrive as references
        return v.eval(it->second, std::span<const Value>(items.data(), items.size()));
    })));
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"MyDouble(21)", "N\t42"},
        {"MyConcat('a', 'b')", "C\tab"},
        {"MyDouble(MyDouble(2)) + 1", "N\t9"},
        {"MySelfCall(10)", "N\t55"},
        {"cnt := 1", "N\t1"},
        {"MyInc(@cnt)", "N\t2"},
        {"cnt", "N\t2"},
        {"MyInc(cnt)", "N\t3"},
        {"cnt", "N\t2"},
        {"Unknown()", "BREAK\tO\tERROR"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
    // A call site compiled before the function existed finds it once registered.
    Value block = vm.compileBlock("{|x| LateFn(x)}");
    scriptFunctions["LATEFN"] = vm.compileBlock("{|x| 'script ' + x}");
    EXPECT_EQ(vm.eval(block, {Value("a")}).text(), "script a");
    vm.registry().add("LATEFN", [](Args& a) { a.ret(Value("native " + std::string(a.text(1)))); });
    EXPECT_EQ(vm.eval(block, {Value("b")}).text(), "native b");
}

TEST_F(VmTest, ProcNameAndProcLineReadTheCallStack) {
    CallFrame outer(vm, "OUTER");
    outer.setLine(10);
    CallFrame inner(vm, "INNER");
    vm.callStack().setLine(20);
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"PROCNAME()", "C\tINNER"},  {"PROCNAME(0)", "C\tINNER"}, {"PROCLINE(0)", "N\t20"},
        {"PROCNAME(1)", "C\tOUTER"}, {"PROCLINE(1)", "N\t10"},    {"PROCNAME(2)", "C\t"},
        {"PROCLINE(9)", "N\t0"},     {"PROCNAME(-1)", "C\t"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
    vm.registry().add("WHOCALLS", [](Args& a) { a.ret(a.vm().evalMacro("PROCNAME(1)")); });
    EXPECT_EQ(show("WHOCALLS()"), "C\tINNER");  // registered functions have an entry

    // The call stack as the error reports write it.
    CallFrame unnamed(vm, "");
    EXPECT_EQ(callStackText(vm.callStack(), 0, 10), "   Called from INNER(20)\r\n   Called from OUTER(10)");
    EXPECT_EQ(callStackText(vm.callStack(), 2, 3), "   Called from OUTER(10)");
    EXPECT_EQ(callStackText(vm.callStack(), 0, 2, "Called "), "Called INNER(20)");
    EXPECT_EQ(callStackText(vm.callStack(), 5, 9), "");
}

// The one-line text of an error object for the program's reports.
TEST_F(VmTest, ErrorHeadlines) {
    auto desc = [](int genCode, int subCode, std::string subSystem, int severity, std::string description,
                   std::string operation, std::string fileName, int osCode) {
        ErrorSpec s;
        s.genCode = genCode;
        s.subCode = subCode;
        s.subSystem = std::move(subSystem);
        s.severity = severity;
        s.description = std::move(description);
        s.operation = std::move(operation);
        s.fileName = std::move(fileName);
        s.osCode = osCode;
        return s;
    };
    struct Case {
        ErrorSpec desc;
        const char* utf8;
    };
    const Case cases[] = {
        {desc(gen::ZeroDiv, 1340, "BASE", sev::Error, "", "/", "", 0), "Error BASE/1340  División por cero: /"},
        {desc(gen::Open, 1001, "DBFCDX", sev::Error, "", "DBUSEAREA", "CLIENTES.DBF", 2),
         "(DOS Error 2) DBFCDX/1001  Error de apertura: CLIENTES.DBF"},
        {desc(0, 0, "", sev::Warning, " ", "", "", 0), "Aviso ???" "/???   "},
    };
    for (const Case& c : cases) {
        const Value e = makeErrorObject(vm, c.desc);
        EXPECT_EQ(ErrorView(e).headline("Aviso "), platform::utf8ToCp1252(c.utf8));
    }
}

// A scoped error block, the breaking block and protected runs.
TEST_F(VmTest, ProtectedRunsAndScopedErrorBlocks) {
    const Value outer = vm.compileBlock("{|e| 0}");
    vm.setErrorBlock(outer);
    {
        ErrorBlockScope scope(vm, breakingErrorBlock());
        EXPECT_TRUE(scope.previous().isBlock());
        const Protected failed = runProtected(vm, [&] { return vm.evalMacro("1 / 0"); });
        EXPECT_FALSE(failed.ok);
        ASSERT_TRUE(isErrorObject(failed.failure));
        EXPECT_EQ(ErrorView(failed.failure).subCode(), 1340);
        const Protected broke = runProtected(vm, [&] { return vm.evalMacro("BREAK('fuera')"); });
        EXPECT_FALSE(broke.ok);
        EXPECT_EQ(broke.failure.text(), "fuera");
        const Protected fine = runProtected(vm, [&] { return vm.evalMacro("6 * 7"); });
        EXPECT_TRUE(fine.ok);
        EXPECT_EQ(fine.value.int64(), 42);
    }
    // The earlier block is back: it substitutes 0.
    EXPECT_EQ(vm.evalMacro("1 / 0").int64(), 0);
    vm.setErrorBlock(Value());
    const Protected unresolved = runProtected(vm, [&] { return vm.evalMacro("1 + 'x'"); });
    EXPECT_FALSE(unresolved.ok);
    EXPECT_EQ(ErrorView(unresolved.failure).subCode(), 1081);
}

// Deep recursion is an error, not a stack overflow.
TEST_F(VmTest, DeepRecursionIsAnError) {
    vm.registry().add("RECURSE", [](Args& a) { a.ret(a.vm().evalMacro("RECURSE()")); });
    struct Case {
        const char* setup;
        const char* expr;
    };
    const Case cases[] = {
        {"NIL", "RECURSE()"},
        {"b := {|n| EVAL(b, n + 1)}", "EVAL(b, 1)"},
        {"m := '&m'", "&m"},
        {"ERRORBLOCK({|e| IIF(e:genCode == 12, EVAL(b2), BREAK(e))}), b2 := {|| Again()}", "Again()"},
    };
    for (const Case& c : cases) {
        int depth = vm.depth();
        vm.evalMacro(c.setup);
        std::string shown = show(c.expr);
        EXPECT_TRUE(shown.rfind("E\t8|1450|", 0) == 0 || shown.rfind("BREAK\tO\tERROR", 0) == 0) << c.expr << ": " << shown;
        EXPECT_EQ(vm.depth(), depth);
        vm.setErrorBlock(Value());
    }
    // The error block sees the "too deep" error and may recover.
    vm.evalMacro("ERRORBLOCK({|e| BREAK(e:genCode)})");
    Value r = sequence(vm, [&] { return vm.evalMacro("EVAL(b, 1)"); }, [](const Value& v) { return v; });
    EXPECT_EQ(r.int64(), 8);
}

}  // namespace
}  // namespace zx::xbase
