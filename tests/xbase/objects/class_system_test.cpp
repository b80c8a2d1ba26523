// Classes shared by C++ and scripts: a C++ class, a subclass made by a script
// at run time, members added later, and the one-line declarations.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "xbase/core/xbase_test_support.h"
#include "xbase/reflection.h"

namespace zx::xbase {
namespace {

using testing::VmTest;

int g_baseName = -1;

std::string joined(const Value& list) {
    std::string out;
    for (const Value& v : list.array().items()) out += (out.empty() ? "" : ",") + std::string(v.text());
    return out;
}

class ClassSystemTest : public VmTest {
protected:
    int iName = -1;
    int iCount = -1;
    Class* base = nullptr;

    void SetUp() override {
        base = vm.registry()
                   .defineClass("TBase")
                   .data("cName", Value("base"), &iName)
                   .data("aItems", Value(Array::make()))
                   .classData("nCount", Value(0), &iCount)
                   .method("New",
                           [](Args& a) {
                               if (a.has(1)) a.object().slot(g_baseName) = a.arg(1);
                               a.ret(a.self());
                           })
                   .method("Describe",
                           [](Args& a) {
                               Object& o = a.object();
                               a.ret(Value(o.cls().symbol()->name + ":" + std::string(o.slot(g_baseName).text())));
                           })
                   .inlineMethod("Hello", "{|Self| 'Hola ' + ::cName}")
                   .alias("Saludo", "Hello")
                   .virtualMethod("Refresh");
        g_baseName = iName;
        // A method implemented by a function: Self is QSELF() inside it.
        vm.registry().add("SUBTWICE", [](Args& a) { a.ret(a.vm().evalMacro("QSELF():nExtra * 2")); });
        // The subclass a script makes at run time.
        eval("h := __CLSNEW('TSub', 0, __CLSINSTSUPER('TBase'))");
        eval("__CLSADDMSG(h, 'nExtra', NIL, 1, 7)");
        eval("__CLSADDMSG(h, 'Hello', {|Self| ::Super:Hello() + '!'}, 3)");
        eval("__CLSADDMSG(h, 'Twice', 'SUBTWICE', 0)");
    }

    void bind(const char* name, const Value& v) { vm.memvars().put(*vm.symbol(name), v); }
};

TEST_F(ClassSystemTest, CppClassAndScriptSubclassAnswerTheSameMembers) {
    struct Case {
        const char* expr;
        const char* base;
        const char* sub;
    };
    const Case cases[] = {
        {"o:cName", "C\tbase", "C\tbase"},
        {"o:CNAME", "C\tbase", "C\tbase"},
        {"o:ClassName()", "C\tTBASE", "C\tTSUB"},
        {"CLASSNAME(o)", "C\tTBASE", "C\tTSUB"},
        {"o:Hello()", "C\tHola base", "C\tHola base!"},
        {"o:Saludo()", "C\tHola base", "C\tHola base"},  // the alias runs the declared method
        {"o:Describe()", "C\tTBASE:base", "C\tTSUB:base"},
        {"o:Refresh()", "U\tNIL", "U\tNIL"},
        {"o:IsKindOf('TBASE')", "L\t.T.", "L\t.T."},
        {"o:IsKindOf('TSUB')", "L\t.F.", "L\t.T."},
        {"__objDerivedFrom(o, 'TBase')", "L\t.T.", "L\t.T."},
        {"__objHasMsg(o, 'nExtra')", "L\t.F.", "L\t.T."},
        {"__objHasMsg(o, 'Describe')", "L\t.T.", "L\t.T."},
        {"LEN(o:aItems)", "N\t0", "N\t0"},
        {"o:cName := 'Luz'", "C\tLuz", "C\tLuz"},
        {"o:Describe()", "C\tTBASE:Luz", "C\tTSUB:Luz"},
        {"o:New('Eva'):Hello()", "C\tHola Eva", "C\tHola Eva!"},
    };
    Value b = eval("TBase()");
    Value s = eval("TSub()");
    for (const Case& c : cases) {
        bind("O", b);
        EXPECT_EQ(show(c.expr), c.base) << c.expr << " (TBase)";
        bind("O", s);
        EXPECT_EQ(show(c.expr), c.sub) << c.expr << " (TSub)";
    }
    // Members only the subclass has.
    EXPECT_EQ(show("o:nExtra"), "N\t7");
    EXPECT_EQ(show("o:Twice()"), "N\t14");
    EXPECT_EQ(show("(o:nExtra := 4, o:Twice())"), "N\t8");
    // C++ reads and writes the subclass's inherited member by the same index.
    EXPECT_EQ(s.object().slot(iName).text(), "Eva");
    s.object().slot(iName) = Value("Mar");
    EXPECT_EQ(show("o:cName"), "C\tMar");
    EXPECT_EQ(vm.send(s, "Describe").text(), "TSUB:Mar");
    // Objects keep their own arrays.
    EXPECT_EQ(show("(AADD(o:aItems, 1), LEN(o:aItems))"), "N\t1");
    EXPECT_EQ(b.object().slot(iName).text(), "Eva");
}

TEST_F(ClassSystemTest, ClassDataIsSharedByInstancesAndSubclasses) {
    bind("A", eval("TBase()"));
    bind("B", eval("TBase()"));
    bind("S", eval("__CLSINST(h)"));
    EXPECT_EQ(show("a:nCount := 3"), "N\t3");
    EXPECT_EQ(show("b:nCount"), "N\t3");
    EXPECT_EQ(show("s:nCount"), "N\t3");
    EXPECT_EQ(show("(s:nCount += 1, a:nCount)"), "N\t4");
    EXPECT_EQ(base->classData(iCount).int64(), 4);
    base->classData(iCount) = Value(10);
    EXPECT_EQ(show("b:nCount"), "N\t10");
}

TEST_F(ClassSystemTest, MembersAddedToAParentLaterReachItsSubclasses) {
    // A subclass with a member of its own, and objects made before the change.
    vm.registry().defineClass("TChild", "TBase").data("nSaldo", Value(5));
    vm.registry().defineClass("TGrandChild", "TChild").data("nNivel", Value(3));
    bind("C", eval("TChild()"));
    bind("G", eval("TGrandChild()"));
    bind("P", eval("TBase()"));
    int extra = base->addData("cExtra", Value("nuevo"));
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"p:cExtra", "C\tnuevo"},
        {"c:cExtra", "C\tnuevo"},
        {"c:nSaldo", "N\t5"},          // its own member keeps its slot and value
        {"g:cExtra", "C\tnuevo"},
        {"g:nNivel", "N\t3"},
        {"c:cExtra := 'c'", "C\tc"},
        {"c:nSaldo", "N\t5"},
        {"g:nSaldo", "N\t5"},
        {"p:cExtra", "C\tnuevo"},
        {"TChild():cExtra", "C\tnuevo"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
    EXPECT_EQ(base->slotIndex("cExtra"), extra);
    Class* child = vm.registry().findClass("TChild");
    EXPECT_NE(child->slotIndex("cExtra"), child->slotIndex("nSaldo"));
    // A subclass that declared the name itself keeps its own member.
    vm.registry().defineClass("TOwn", "TBase").data("cLater", Value("propio"));
    base->addData("cLater", Value("padre"));
    EXPECT_EQ(show("TOwn():cLater"), "C\tpropio");
    EXPECT_EQ(show("TBase():cLater"), "C\tpadre");
    // ... and so does a method it declared under that name.
    vm.registry().defineClass("TMethodChild", "TBase").method("cShown", [](Args& a) { a.ret(Value("metodo")); });
    base->addData("cShown", Value("dato"));
    EXPECT_EQ(show("TMethodChild():cShown"), "C\tmetodo");
    EXPECT_EQ(show("(m := TMethodChild(), m:cShown := 'x', m:cShown)"), "C\tmetodo");
    EXPECT_EQ(show("TBase():cShown"), "C\tdato");
}

TEST_F(ClassSystemTest, DeclaringAnInheritedMemberChangesOnlyItsInitialValue) {
    int again = -1;
    vm.registry().defineClass("TRedeclared", "TBase").data("cName", Value("sub"), &again);
    EXPECT_EQ(again, iName);  // one slot per name: C++ and scripts see one value
    Value r = eval("TRedeclared()");
    EXPECT_EQ(r.object().slot(iName).text(), "sub");
    EXPECT_EQ(vm.send(r, "Describe").text(), "TREDECLARED:sub");
    EXPECT_EQ(show("TBase():cName"), "C\tbase");
    // Declaring a member twice in one class keeps one slot.
    Class* cls = vm.registry().findClass("TRedeclared");
    int slots = cls->slotCount();
    EXPECT_EQ(cls->addData("CNAME", Value("otra")), iName);
    EXPECT_EQ(cls->slotCount(), slots);
}

TEST_F(ClassSystemTest, MessagesListInDeclarationOrder) {
    bind("B", eval("TBase()"));
    bind("S", eval("TSub()"));
    EXPECT_EQ(joined(eval("__objGetMethodList(b)")), "NEW,DESCRIBE,HELLO,SALUDO,REFRESH");
    EXPECT_EQ(joined(eval("__objGetMsgList(b, .F.)")), "NEW,DESCRIBE,HELLO,SALUDO,REFRESH");
    // A redefined method keeps its place; the subclass's own come after.
    EXPECT_EQ(joined(eval("__objGetMethodList(s)")), "NEW,DESCRIBE,HELLO,SALUDO,REFRESH,TWICE");
    EXPECT_EQ(joined(eval("__objGetMsgList(s)")), "CNAME,AITEMS,NEXTRA,NCOUNT");
    EXPECT_EQ(joined(eval("__objGetMsgList(s, .T., 2)")), "CNAME,AITEMS,NEXTRA");
    EXPECT_EQ(joined(eval("__objGetMsgList(s, .T., 1)")), "NCOUNT");
}

TEST_F(ClassSystemTest, OneLineDeclarationsRejectAnAliasOfNothing) {
    EXPECT_THROW(vm.registry().defineClass("TBad").alias("Close", "Free"), std::invalid_argument);
    // An alias of an inherited message answers as the parent's does.
    vm.registry().defineClass("TAlias", "TBase").alias("Nombre", "cName").alias("_Nombre", "_cName");
    bind("X", eval("TAlias()"));
    EXPECT_EQ(show("x:Nombre"), "C\tbase");
    EXPECT_EQ(show("(x:Nombre := 'Sol', x:cName)"), "C\tSol");
}

TEST_F(ClassSystemTest, ClassesMadeAtRunTimeAreRegistered) {
    EXPECT_EQ(show("__CLASSNAME(h)"), "C\tTSUB");
    EXPECT_EQ(show("__CLASSNAME('tsub')"), "C\tTSUB");
    EXPECT_EQ(show("__CLSINSTSUPER('TSUB') == h"), "L\t.T.");
    EXPECT_EQ(show("ASCAN(__CLSNAMES(), 'TSUB') > 0"), "L\t.T.");
    EXPECT_EQ(show("ASCAN(__CLSNAMES(), 'TBASE') > 0"), "L\t.T.");
    EXPECT_EQ(show("__CLSCNTCLASSES() >= 3"), "L\t.T.");
    EXPECT_EQ(show("__CLSINST(h):ClassName()"), "C\tTSUB");
    EXPECT_EQ(show("__CLSINST('TBASE'):cName"), "C\tbase");
    EXPECT_EQ(show("__CLSINSTSUPER('TNOEXISTE')"), "E\t12|1001|Función no definida|TNOEXISTE");
    EXPECT_EQ(show("__CLSNEW('TBAD', 0, {'TBASE', 'TSUB'})"), "E\t1|3101|Argumento erróneo|__CLSNEW");
    EXPECT_EQ(show("__CLSNEW('TBAD', 0, 'TNOEXISTE')"), "E\t1|3102|Argumento erróneo|__CLSNEW");
    EXPECT_EQ(show("__CLSINST(9999)"), "E\t1|3102|Argumento erróneo|__CLSINST");
    EXPECT_EQ(show("__CLSADDMSG(h, 'X', 5, 3)"), "E\t1|3101|Argumento erróneo|__CLSADDMSG");
    // A class made again under the same name: new objects take the new class,
    // objects of the old one keep theirs.
    Value old = eval("TSub()");
    eval("h2 := __CLSNEW('TSub', 0, 'TBase')");
    EXPECT_EQ(show("h2 != h"), "L\t.T.");
    EXPECT_EQ(show("__objHasMsg(TSub(), 'nExtra')"), "L\t.F.");
    EXPECT_TRUE(hasMessage(old, "nExtra"));
}

}  // namespace
}  // namespace zx::xbase
