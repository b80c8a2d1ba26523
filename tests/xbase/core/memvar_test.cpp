#include <gtest/gtest.h>

#include "xbase_test_support.h"

namespace zx::xbase {
namespace {

using testing::VmTest;

bool exists(Vm& vm, std::string_view name) { return vm.evalMacro("__MVEXIST('" + std::string(name) + "')").logical(); }

// A script-like caller frame: its PRIVATEs are visible to callees and end
// with it.
TEST_F(VmTest, PrivateFramesAreDynamicallyScoped) {
    vm.registry().add("CALLEE", [](Args& a) { a.ret(a.vm().memvars().get(*a.vm().symbol("P"))); });
    {
        CallFrame caller(vm, "CALLER");
        vm.memvars().declarePrivate(*vm.symbol("P"), Value(5));
        struct Case {
            const char* expr;
            const char* shown;
        };
        const Case inside[] = {
            {"CALLEE()", "N\t5"},              // a callee sees the caller's PRIVATE
            {"P := P + 1", "N\t6"},
            {"CALLEE()", "N\t6"},
            {"Q := 'created'", "C\tcreated"},  // undeclared: a PRIVATE of this frame
            {"__MVSCOPE('Q')", "N\t4"},
            {"__MVSCOPE('P')", "N\t4"},
        };
        for (const Case& c : inside) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
        {
            CallFrame inner(vm, "INNER");
            EXPECT_EQ(show("__MVSCOPE('P')"), "N\t2");  // PRIVATE of an outer frame
            vm.evalMacro("__MVPRIVATE('P')");           // hides the caller's P
            EXPECT_EQ(show("P"), "U\tNIL");
            vm.evalMacro("P := 'inner'");
            EXPECT_EQ(show("CALLEE()"), "C\tinner");
        }
        EXPECT_EQ(show("P"), "N\t6");  // the caller's P is back
    }
    EXPECT_FALSE(exists(vm, "P"));  // gone after return
    EXPECT_FALSE(exists(vm, "Q"));
    EXPECT_EQ(show("P"), "E\t14|1003|Variable no existe|P");
}

// A PRIVATE's variable ends with its frame: its value goes then, and a
// reference taken to it keeps the value and is never another variable.
TEST_F(VmTest, EndedPrivatesLetGoOfTheirValues) {
    Symbol& p = *vm.symbol("P");
    Rc<Cell> held;
    Value gone = vm.evalMacro("{1, 2}");
    {
        CallFrame frame(vm, "FIRST");
        vm.memvars().declarePrivate(p, gone);
        held = vm.memvars().cellFor(p);
    }
    {
        CallFrame frame(vm, "SECOND");
        vm.memvars().declarePrivate(p, gone);
        EXPECT_NE(vm.memvars().cellFor(p).get(), held.get());
    }
    EXPECT_EQ(gone.array().refCount(), 2u);  // the held cell's and ours
    held.reset();
    EXPECT_EQ(gone.array().refCount(), 1u);
    for (int round = 0; round < 3; ++round) {
        CallFrame frame(vm, "AGAIN");
        Cell& c = vm.memvars().declarePrivate(p);
        EXPECT_TRUE(c.value.isNil()) << round;
        c.value = Value(round);
    }
    EXPECT_FALSE(vm.memvars().exists(p));
}

TEST_F(VmTest, PublicsKeepTheirValue) {
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"__MVPUBLIC('G')", "U\tNIL"},
        {"G", "L\t.F."},               // an uninitialised PUBLIC is .F.
        {"G := 7", "N\t7"},
        {"__MVPUBLIC('G')", "U\tNIL"},
        {"G", "N\t7"},                 // a new PUBLIC of an existing name keeps its value
        {"__MVSCOPE('G')", "N\t1"},
        {"__MVSCOPE('NOSUCH')", "N\t-2"},
        {"__MVSCOPE(5)", "N\t0"},
        {"__MVPUBLIC({'H1', 'H2'}, ' H3 ')", "U\tNIL"},
        {"VALTYPE(H1) + VALTYPE(H2) + VALTYPE(H3)", "C\tLLL"},
        {"__MVPUT('H1', 'put')", "C\tput"},
        {"__MVGET('H1')", "C\tput"},
        {"__MVGET('NOSUCH')", "E\t14|1003|Variable no existe|NOSUCH"},
        {"__MVEXIST('H1')", "L\t.T."},
        {"__MVXRELEASE('H1')", "U\tNIL"},
        {"__MVEXIST('H1')", "L\t.F."},  // a released PUBLIC is gone
        {"H1", "E\t14|1003|Variable no existe|H1"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;

    {
        CallFrame f(vm, "F");
        vm.evalMacro("__MVPUBLIC('MADEINSIDE'), MADEINSIDE := 1");
        vm.evalMacro("__MVPRIVATE('G'), G := 'private'");  // hides the public
        EXPECT_EQ(show("G"), "C\tprivate");
        vm.evalMacro("__MVXRELEASE('G')");  // a released PRIVATE is NIL until the frame ends
        EXPECT_EQ(show("G"), "U\tNIL");
    }
    EXPECT_EQ(show("G"), "N\t7");
    EXPECT_EQ(show("MADEINSIDE"), "N\t1");  // a PUBLIC outlives the frame that made it
}

TEST_F(VmTest, ReleaseAllLikeAndExcept) {
    CallFrame f(vm, "F");
    vm.evalMacro("__MVPRIVATE('A1', 'A2', 'B1'), A1 := 1, A2 := 2, B1 := 3");
    vm.evalMacro("__MVRELEASE('A*', .T.)");
    EXPECT_EQ(show("{A1, A2, B1}[3]"), "N\t3");
    EXPECT_EQ(show("VALTYPE(A1) + VALTYPE(A2)"), "C\tUU");
    vm.evalMacro("A1 := 1, __MVRELEASE('A*', .F.)");
    EXPECT_EQ(show("VALTYPE(A1) + VALTYPE(B1)"), "C\tNU");
}

// By reference: a C++ function writes back through @x.
TEST_F(VmTest, ByReferenceArgumentsWriteBack) {
    vm.registry().add("SETREF", [](Args& a) {
        a.ret(Value(a.isRef(1)));
        a.setRef(1, Value(42));
    });
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"v := 1", "N\t1"},
        {"SETREF(@v)", "L\t.T."},
        {"v", "N\t42"},
        {"SETREF(v)", "L\t.F."},      // by value: nothing written
        {"SETREF(@fresh)", "L\t.T."}, // @ of an undeclared name creates it
        {"fresh", "N\t42"},
        {"EVAL({|p| SETREF(@p), p}, 0)", "N\t42"},  // a block parameter by reference
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
}

// An undefined variable raises genCode 14 with canRetry: the handler may
// create it and ask to retry.
TEST_F(VmTest, UndefinedVariableRetry) {
    vm.evalMacro("ERRORBLOCK({|e| IIF(e:genCode == 14, (__MVPUBLIC(e:operation), __MVPUT(e:operation, 77), .T.), BREAK(e))})");
    EXPECT_EQ(show("NewVar1 + 1"), "N\t78");
    EXPECT_EQ(show("__MVSCOPE('NEWVAR1')"), "N\t1");
    // A handler that says "retry" without creating it is stopped after many tries.
    vm.evalMacro("ERRORBLOCK({|e| .T.})");
    EXPECT_EQ(show("NeverMade"), "E\t14|1003|Variable no existe|NEVERMADE");
}

// Frames, PRIVATEs and depth unwind on every exit path.
TEST_F(VmTest, FramesUnwindOnBreakAndErrors) {
    std::size_t frames = vm.callStack().size();
    int depth = vm.depth();
    for (const char* failing : {"BREAK('out')", "1 + 'x'", "NoFunc()"}) {
        try {
            CallFrame f(vm, "F");
            vm.evalMacro("__MVPRIVATE('TEMPVAR'), TEMPVAR := 1");
            vm.evalMacro(failing);
            ADD_FAILURE() << failing;
        } catch (const BreakSignal&) {
        } catch (const ErrorSignal&) {
        }
        EXPECT_EQ(vm.callStack().size(), frames) << failing;
        EXPECT_EQ(vm.depth(), depth) << failing;
        EXPECT_FALSE(exists(vm, "TEMPVAR")) << failing;
    }
}

}  // namespace
}  // namespace zx::xbase
