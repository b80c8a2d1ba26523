#include <gtest/gtest.h>

#include "xbase_test_support.h"

namespace zx::xbase {
namespace {

using testing::VmTest;

class ClassTest : public VmTest {
protected:
    int iName = -1;
    int iTags = -1;
    void SetUp() override {
        static int nameSlot = -1;
        vm.registry()
            .defineClass("TPersona")
            .data("cName", Value(""), &iName)
            .data("nAge", Value(0))
            .data("aTags", Value(Array::of({Value("x")})), &iTags)
            .classData("nCount", Value(0))
            .method("New", [](Args& a) {
                a.object().slot(nameSlot) = a.arg(1);
                a.ret(a.self());
            })
            .inlineMethod("Hello", "{|Self| 'Hola ' + ::cName}")
            .inlineMethod("Twice", "{|Self, n| n * 2}")
            .virtualMethod("Refresh")
            .onError([](Args& a) { a.ret(Value(std::string(a.text(1)) + "/" + std::to_string(a.count() - 1))); });
        nameSlot = iName;
        vm.registry()
            .defineClass("TCliente", "TPersona")
            .data("nSaldo", Value(0))
            .inlineMethod("Hello", "{|Self| ::Super:Hello() + '!'}");
        vm.registry().defineClass("TPlain").data("x", Value(1));
    }
};

TEST_F(ClassTest, MembersMethodsAndMessages) {
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"p := TPersona():New('Ana')", "O\tTPERSONA"},
        {"p:cName", "C\tAna"},
        {"p:CNAME", "C\tAna"},               // messages are case-blind
        {"p:Hello()", "C\tHola Ana"},
        {"p:Twice(21)", "N\t42"},
        {"p:nAge := 30", "N\t30"},
        {"p:nAge += 1", "N\t31"},
        {"p:nAge++", "N\t31"},
        {"p:nAge", "N\t32"},
        {"p:Refresh()", "U\tNIL"},
        {"p:ClassName()", "C\tTPERSONA"},
        {"p:ClassName", "C\tTPERSONA"},
        {"p:IsKindOf('TPersona')", "L\t.T."},
        {"p:IsKindOf('TCliente')", "L\t.F."},
        {"p:Unknown(1, 2)", "C\tUNKNOWN/2"},  // ON ERROR: message name and arguments
        {"p:zz := 5", "C\t_ZZ/1"},            // an assignment arrives with "_"
        {"p:nCount := 3", "N\t3"},
        {"q := TPersona():New('Eva')", "O\tTPERSONA"},
        {"q:nCount", "N\t3"},                 // class data is shared
        {"AADDX := q:aTags", "A\t{1}"},
        {"c := TCliente():New('Luz')", "O\tTCLIENTE"},
        {"c:Hello()", "C\tHola Luz!"},        // Super reaches the parent's method
        {"c:nSaldo", "N\t0"},
        {"c:nAge", "N\t0"},
        {"c:IsKindOf('TPERSONA')", "L\t.T."},
        {"c:IsKindOf(p)", "L\t.T."},
        {"c:Whatever()", "C\tWHATEVER/0"},    // ON ERROR is inherited
        {"o := TPlain()", "O\tTPLAIN"},
        {"o:New():x", "N\t1"},                // New answers Self when the class has none
        {"o:nope", "E\t13|1004|Método no exportado|NOPE"},
        {"o:nope := 1", "E\t16|1005|Variable de instancia no exportada|NOPE"},
        {"ERRORNEW():genCode", "N\t0"},
        {"(e := ERRORNEW(), e:cargo := 'c', e:cargo)", "C\tc"},
        {"ERRORNEW():severity", "N\t2"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
}

TEST_F(ClassTest, TypedSlotsFromCpp) {
    Value p = vm.evalMacro("TPersona():New('Ana')");
    Value q = vm.evalMacro("TPersona():New('Eva')");
    EXPECT_EQ(p.object().slot(iName).text(), "Ana");
    p.object().slot(iName) = Value("Rosa");
    EXPECT_EQ(vm.send(p, "Hello").text(), "Hola Rosa");
    vm.send(p, "_cName", {Value("Mar")});
    EXPECT_EQ(p.object().slot(iName).text(), "Mar");
    // Initial arrays are copied for each object.
    p.object().slot(iTags).array().push(Value("y"));
    EXPECT_EQ(q.object().slot(iTags).array().size(), 1u);
    Class* cls = vm.registry().findClass("tpersona");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->slotIndex("CNAME"), iName);
    EXPECT_EQ(cls->slotIndex("missing"), -1);
}

TEST_F(ClassTest, CallSitesFollowTheClassAndLaterChanges) {
    Value hello = vm.compileBlock("{|o| o:Hello()}");
    Value p = vm.evalMacro("TPersona():New('Ana')");
    Value c = vm.evalMacro("TCliente():New('Luz')");
    for (int i = 0; i < 3; ++i) {  // one call site, two classes
        EXPECT_EQ(vm.eval(hello, {p}).text(), "Hola Ana");
        EXPECT_EQ(vm.eval(hello, {c}).text(), "Hola Luz!");
    }
    Class* persona = vm.registry().findClass("TPERSONA");
    persona->addMethod("Hello", [](Args& a) { a.ret(Value("changed")); });
    EXPECT_EQ(vm.eval(hello, {p}).text(), "changed");
    EXPECT_EQ(vm.eval(hello, {c}).text(), "changed!");
    // A member added at run time belongs to the class; old objects grow.
    int extra = persona->addData("cExtra", Value("new"));
    EXPECT_EQ(vm.send(p, "cExtra").text(), "new");
    EXPECT_EQ(p.object().slot(extra).text(), "new");
}

TEST_F(ClassTest, SelfOutsideBlocksIsTheRunningMethodsObject) {
    vm.registry().findClass("TPersona")->addMethod("Indirect", [](Args& a) {
        a.ret(a.vm().evalMacro("QSELF():cName + '/' + ::cName"));
    });
    EXPECT_EQ(show("TPersona():New('Ana'):Indirect()"), "C\tAna/Ana");
    EXPECT_EQ(show("VALTYPE(QSELF())"), "C\tU");
}

}  // namespace
}  // namespace zx::xbase
