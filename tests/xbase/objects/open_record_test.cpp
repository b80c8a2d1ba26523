// Open-record objects: an ON ERROR handler that creates a member on its first
// assignment, members that then belong to the class, and the standard errors
// of classes without a handler.
#include <gtest/gtest.h>

#include <string>

#include "xbase/core/xbase_test_support.h"
#include "xbase/reflection.h"

namespace zx::xbase {
namespace {

using testing::VmTest;

int g_handlerRuns = 0;

class OpenRecordTest : public VmTest {
protected:
    Value lastError;

    void SetUp() override {
        g_handlerRuns = 0;
        // A settings object: declared members, others added by assignment.
        vm.registry()
            .defineClass("TSettings")
            .data("lAutomatic", Value(false))
            .data("aVars", Value(Array::make()))
            .method("IsDef", [](Args& a) {
                a.ret(Value(hasMessage(a.self(), a.text(1)) && !a.vm().send(a.self(), a.text(1)).isNil()));
            })
            .onError([](Args& a) {
                ++g_handlerRuns;
                openRecordOnError(a);
            });
        // A table-like class: "_X" creates X, other unknown messages fail as
        // they would without a handler.
        vm.registry().defineClass("TStrict").data("aData").onError([](Args& a) {
            ++g_handlerRuns;
            std::string message(a.text(1));
            if (message.size() > 1 && message[0] == '_') return openRecordOnError(a);
            std::span<Value> raw = a.raw();
            Value self = a.self();
            a.ret(raiseMessageNotUnderstood(a.vm(), self, message,
                                            std::span<const Value>(raw.data() + 1, raw.size() - 1)));
        });
        vm.registry().defineClass("TClosed").data("x", Value(1)).method("Hello", [](Args& a) { a.ret(Value("hola")); });
        eval("o1 := TSettings()");
        eval("o2 := TSettings()");
    }

    // An error block that keeps the error and substitutes "subst".
    void catchErrors() {
        vm.setErrorBlock(Value(Block::native([this](Vm&, std::span<const Value> args) {
            lastError = args.empty() ? Value() : args[0];
            return Value("subst");
        })));
    }
};

TEST_F(OpenRecordTest, AMemberAddedThroughOneInstanceBelongsToTheClass) {
    struct Case {
        const char* expr;
        const char* shown;
        int handlerRuns;  // runs of ON ERROR so far
    };
    const Case cases[] = {
        {"o1:cFoo", "U\tNIL", 1},           // an undeclared member reads nil
        {"o1:cFoo := 5", "N\t5", 2},        // the first assignment creates it
        {"o1:cFoo", "N\t5", 2},             // a member now: the handler no longer runs
        {"o2:cFoo", "U\tNIL", 2},           // another instance answers it, with its own value
        {"o2:cFoo := 'b'", "C\tb", 2},
        {"o1:cFoo", "N\t5", 2},
        {"TSettings():cFoo", "U\tNIL", 2},  // so does a new one
        {"o2:CFOO", "C\tb", 2},             // names are case-blind
        {"o1:lAutomatic", "L\t.F.", 2},
        {"o1:IsDef('cFoo')", "L\t.T.", 2},
        {"TSettings():IsDef('cFoo')", "L\t.F.", 2},  // answered, but nil
        {"o1:IsDef('cBar')", "L\t.F.", 2},           // not answered: the handler is not run
        {"__objHasMsg(o2, 'cFoo')", "L\t.T.", 2},
        {"__objHasMsg(o2, '_cFoo')", "L\t.T.", 2},
        {"__objHasMsg(o2, 'cBar')", "L\t.F.", 2},
        {"__objHasMsg(o2, '  cfoo ')", "L\t.T.", 2},
        {"__objHasMsg(o2, 'ClassName')", "L\t.T.", 2},
        {"__objHasData(o2, 'cFoo')", "L\t.T.", 2},
        {"__objHasMethod(o2, 'cFoo')", "L\t.F.", 2},
        {"__objHasMethod(o2, 'IsDef')", "L\t.T.", 2},
        {"o1:cBar", "U\tNIL", 3},
        {"o1:Anything(1, 2)", "U\tNIL", 4},  // any other unknown message answers nil
        {"(o1:nTotal := 1, o1:nTotal += 2)", "N\t3", 5},
        {"o2:nTotal", "U\tNIL", 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(c.expr), c.shown) << c.expr;
        EXPECT_EQ(g_handlerRuns, c.handlerRuns) << c.expr;
    }
    // The members created at run time are listed with the declared ones.
    Value names = eval("__objGetMsgList(o1)");
    ASSERT_EQ(names.array().size(), 4u);
    EXPECT_EQ(names.array().at(3).text(), "CFOO");
    EXPECT_EQ(names.array().at(4).text(), "NTOTAL");
}

TEST_F(OpenRecordTest, AHandlerMayLetOtherMessagesFailAsWithoutHandler) {
    catchErrors();
    struct Case {
        const char* expr;
        const char* shown;
        int genCode;
        int subCode;
        const char* operation;
        std::size_t args;  // the object and the message's arguments
    };
    const Case cases[] = {
        {"TClosed():nope", "C\tsubst", 13, 1004, "NOPE", 1},
        {"TClosed():nope(1, 'a')", "C\tsubst", 13, 1004, "NOPE", 3},
        {"TClosed():nope := 7", "C\tsubst", 16, 1005, "NOPE", 2},
        {"TClosed():Hello := 7", "C\tsubst", 16, 1005, "HELLO", 2},  // a method has no assignment
        {"__objSendMsg(TClosed(), 'nope', 1)", "C\tsubst", 13, 1004, "NOPE", 2},
        {"__objSendMsg(TClosed(), '_nope', 1)", "C\tsubst", 16, 1005, "NOPE", 2},
        {"TStrict():nope(5)", "C\tsubst", 13, 1004, "NOPE", 2},
        {"NIL:nope", "C\tsubst", 13, 1004, "NOPE", 1},
    };
    for (const Case& c : cases) {
        lastError = Value();
        EXPECT_EQ(show(c.expr), c.shown) << c.expr;
        ASSERT_TRUE(isErrorObject(lastError)) << c.expr;
        ErrorView e(lastError);
        EXPECT_EQ(e.genCode(), c.genCode) << c.expr;
        EXPECT_EQ(e.subCode(), c.subCode) << c.expr;
        EXPECT_EQ(e.operation(), c.operation) << c.expr;
        EXPECT_EQ(e.subSystem(), "BASE") << c.expr;
        EXPECT_TRUE(e.canSubstitute()) << c.expr;
        ASSERT_TRUE(e.args().isArray()) << c.expr;
        EXPECT_EQ(e.args().array().size(), c.args) << c.expr;
    }
    // The strict class still creates members on assignment.
    EXPECT_EQ(show("(s := TStrict(), s:cNew := 1, s:cNew)"), "N\t1");
}

TEST_F(OpenRecordTest, WithoutAnErrorBlockTheStandardErrorsStop) {
    EXPECT_EQ(show("TClosed():nope"), "E\t13|1004|Método no exportado|NOPE");
    EXPECT_EQ(show("TClosed():nope := 1"), "E\t16|1005|Variable de instancia no exportada|NOPE");
    EXPECT_EQ(show("TStrict():nope"), "E\t13|1004|Método no exportado|NOPE");
}

TEST_F(OpenRecordTest, AssignMemberFromCpp) {
    Value o = eval("TClosed()");
    EXPECT_EQ(assignMember(vm, o, "cNuevo", Value("v")).text(), "v");
    EXPECT_EQ(show("TClosed():cNuevo"), "U\tNIL");
    EXPECT_EQ(vm.send(o, "cNuevo").text(), "v");
    EXPECT_EQ(assignMember(vm, o, "x", Value(9)).int64(), 9);  // a declared member
    Class& cls = o.object().cls();
    EXPECT_EQ(ensureMember(cls, "x"), cls.slotIndex("X"));
    EXPECT_EQ(ensureMember(cls, "Hello"), -1);      // a method cannot become a member
    EXPECT_EQ(ensureMember(cls, "ClassName"), -1);  // nor a message every object answers
}

}  // namespace
}  // namespace zx::xbase
