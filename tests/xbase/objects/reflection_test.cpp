// Reflection functions, members and methods added through an object, and
// classes generated at run time whose instances answer column names.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "xbase/core/xbase_test_support.h"
#include "xbase/reflection.h"

namespace zx::xbase {
namespace {

using testing::VmTest;

int g_buffer = -1;

std::string joined(const Value& list) {
    std::string out;
    for (const Value& v : list.array().items()) {
        if (!out.empty()) out += ",";
        if (v.isArray()) {
            out += std::string(v.array().at(1).text()) + "=" + testing::render(v.array().at(2)).substr(2);
        } else {
            out += v.text();
        }
    }
    return out;
}

class ReflectionTest : public VmTest {
protected:
    void SetUp() override {
        vm.registry()
            .defineClass("TPoint")
            .data("nX", Value(1))
            .data("nY", Value(2))
            .classData("nMade", Value(0))
            .inlineMethod("Sum", "{|Self, n| ::nX + ::nY + IIF(n == NIL, 0, n)}")
            .method("Swap", [](Args& a) {
                Value x = a.vm().send(a.self(), "nX");
                a.vm().send(a.self(), "_nX", {a.vm().send(a.self(), "nY")});
                a.vm().send(a.self(), "_nY", {x});
                a.ret(a.self());
            });
        vm.registry().add("POINTLABEL", [](Args& a) {
            a.ret(Value(std::string(a.text(1)) + numberText(a.vm().evalMacro("QSELF():nX"))));
        });
        eval("p := TPoint()");
        eval("q := TPoint()");
    }
};

TEST_F(ReflectionTest, FunctionsOverObjects) {
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"__objSendMsg(p, 'Sum')", "N\t3"},
        {"__objSendMsg(p, 'sum', 10)", "N\t13"},
        {"__objSendMsg(p, '_nX', 5)", "N\t5"},
        {"p:nX", "N\t5"},
        {"__objSendMsg(p, 'Swap'):nX", "N\t2"},
        {"__objGetClsName(p)", "C\tTPOINT"},
        {"__objGetClsName('x')", "C\t"},
        {"CLASSNAME('x')", "C\tCHARACTER"},
        {"CLASSNAME(1)", "C\tNUMERIC"},
        {"CLASSNAME(NIL)", "C\tNIL"},
        {"CLASSNAME({})", "C\tARRAY"},
        {"__objHasMsg(p, 'Sum')", "L\t.T."},
        {"__objHasMsg(p, 'sum2')", "L\t.F."},
        {"__objHasMsg('text', 'Sum')", "L\t.F."},
        {"__objHasData(p, 'nMade')", "L\t.T."},
        {"__objHasMethod(p, 'Swap')", "L\t.T."},
        // Members and methods added through one object reach every object.
        {"__objAddData(p, 'cLabel'):ClassName()", "C\tTPOINT"},
        {"q:cLabel", "U\tNIL"},
        {"(p:cLabel := 'A', q:cLabel)", "U\tNIL"},
        {"__objAddData(p, 'cInit', 'ini'):cInit", "C\tini"},
        {"q:cInit", "C\tini"},
        {"__objAddData(p, 'cLabel'):cLabel", "C\tA"},  // already there: unchanged
        {"__objAddInline(p, 'Double', {|Self| ::nX * 2}):Double()", "N\t4"},
        {"q:Double()", "N\t2"},
        {"__objAddMethod(p, 'Label', 'POINTLABEL'):Label('x=')", "C\tx=2"},
        {"q:Label('q=')", "C\tq=1"},
        {"__objAddMethod(p, 'Triple', {|Self| ::nX * 3}):Triple()", "N\t6"},
        {"__objModInline(p, 'Double', {|Self| ::nX * 20}):Double()", "N\t40"},
        {"__objDelMethod(p, 'Triple'), __objHasMsg(q, 'Triple')", "L\t.F."},
        {"__objDelData(p, 'cInit'), __objHasMsg(q, 'cInit')", "L\t.F."},
        {"__objHasMsg(q, '_cInit')", "L\t.F."},
        {"__objDerivedFrom(p, 'TPOINT')", "L\t.T."},
        {"__objDerivedFrom(p, 'ERROR')", "L\t.F."},
        {"__objClone(p):nX", "N\t2"},
        {"(c := __objClone(p), c:nX := 99, p:nX)", "N\t2"},
        // Bad arguments.
        {"__objHasMsg(p, 1)", "E\t1|3101|Argumento erróneo|__OBJHASMSG"},
        {"__objSendMsg(p, '')", "E\t1|3101|Argumento erróneo|__OBJSENDMSG"},
        {"__objGetMsgList('x')", "E\t1|3101|Argumento erróneo|__OBJGETMSGLIST"},
        {"__objAddData(p, 'Sum')", "E\t1|3103|Argumento erróneo|__OBJADDDATA"},
        {"__objAddInline(p, 'X2', 'no es un bloque')", "E\t1|3101|Argumento erróneo|__OBJADDINLINE"},
        {"__objAddMethod(p, 'X3', 5)", "E\t1|3101|Argumento erróneo|__OBJADDMETHOD"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
}

// Optional members read and written from C++: nothing raised, nothing run
// that the object does not answer.
TEST_F(ReflectionTest, QuietSendsAndDataReads) {
    const Value p = eval("p");
    bool delivered = false;
    EXPECT_EQ(sendQuietly(vm, p, "Sum", {}, &delivered).int64(), 3);
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(sendQuietly(vm, p, "NoSuchMessage", {}, &delivered).isNil());
    EXPECT_FALSE(delivered);
    const Value ten(10);
    EXPECT_EQ(sendQuietly(vm, p, "_nX", std::span<const Value>(&ten, 1), &delivered).int64(), 10);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(eval("p:nX").int64(), 10);
    EXPECT_TRUE(sendQuietly(vm, Value(5), "Sum", {}, &delivered).isNil());
    EXPECT_FALSE(delivered);
    // A send that fails unresolved answers NIL and reports it.
    const Value text("x");
    EXPECT_TRUE(sendQuietly(vm, p, "Sum", std::span<const Value>(&text, 1), &delivered).isNil());
    EXPECT_FALSE(delivered);

    EXPECT_EQ(readData(vm, p, " nx ").int64(), 10);
    EXPECT_EQ(readData(vm, p, "NMADE").int64(), 0);  // class data
    EXPECT_TRUE(readData(vm, p, "Sum").isNil());     // a method is not data
    EXPECT_TRUE(readData(vm, p, "nZ").isNil());
    EXPECT_TRUE(readData(vm, Value(), "nX").isNil());
}

TEST_F(ReflectionTest, MemberAndValueLists) {
    eval("p:nX := 7");
    eval("__objAddData(p, 'cLabel')");
    EXPECT_EQ(joined(eval("__objGetMsgList(p)")), "NX,NY,CLABEL,NMADE");
    EXPECT_EQ(joined(eval("__objGetMsgList(p, .F.)")), "SUM,SWAP");
    EXPECT_EQ(joined(eval("__objGetValueList(p)")), "NX=7,NY=2,CLABEL=NIL");
    EXPECT_EQ(joined(eval("__objGetValueList(p, {'ny'})")), "NX=7,CLABEL=NIL");
    eval("__objSetValueList(q, {{'nX', 10}, {'cLabel', 'B'}})");
    EXPECT_EQ(joined(eval("__objGetValueList(q)")), "NX=10,NY=2,CLABEL=B");
    std::vector<std::pair<std::string, Value>> values = valueList(eval("q"));
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[2].first, "CLABEL");
    EXPECT_EQ(values[2].second.text(), "B");
}

// A generated subclass of a prototype class: one block method per column
// that reads the row buffer, and a "_" setter that writes it; the messages
// live in the class, so every instance of it answers the column names.
class GeneratedClassTest : public VmTest {
protected:
    void SetUp() override {
        int buffer = -1;
        vm.registry()
            .defineClass("TCursorProto")
            .data("axBuffer", Value::newArray(0), &buffer)
            .method("GetxBuffer",
                    [](Args& a) {
                        Array& b = a.object().slot(g_buffer).array();
                        std::int64_t n = a.integer(1);
                        a.ret(b.inRange(n) ? b.at(static_cast<std::size_t>(n)) : Value());
                    })
            .method("SetxBuffer", [](Args& a) {
                Array& b = a.object().slot(g_buffer).array();
                std::int64_t n = a.integer(1);
                if (n >= 1 && static_cast<std::size_t>(n) > b.size()) b.resize(static_cast<std::size_t>(n));
                if (n >= 1) b.at(static_cast<std::size_t>(n)) = a.arg(2);
                a.ret(a.arg(2));
            });
        g_buffer = buffer;
    }

    Class* generate(const char* name, const std::vector<std::string>& columns) {
        Class* cls = vm.registry().defineClass(name, "TCursorProto").cls();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            std::string n = std::to_string(i + 1);
            cls->addBlockMethod(columns[i], vm.compileBlock("{|Self| ::GetxBuffer(" + n + ")}"));
            cls->addBlockMethod("_" + columns[i], vm.compileBlock("{|Self, x| ::SetxBuffer(" + n + ", x)}"));
        }
        return cls;
    }
};

TEST_F(GeneratedClassTest, InstancesAnswerTheColumnNames) {
    generate("TMYCLIENTES", {"CODIGO", "NOMBRE"});
    eval("a := TMYCLIENTES()");
    eval("b := TMYCLIENTES()");
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"a:codigo", "U\tNIL"},
        {"a:Codigo := 'C01'", "C\tC01"},
        {"a:nombre := 'Ana'", "C\tAna"},
        {"a:CODIGO + '/' + a:Nombre", "C\tC01/Ana"},
        {"LEN(a:axBuffer)", "N\t2"},
        {"b:codigo", "U\tNIL"},  // the same messages, another buffer
        {"b:nombre := 'Luz'", "C\tLuz"},
        {"a:nombre", "C\tAna"},
        {"a:IsKindOf('TCURSORPROTO')", "L\t.T."},
        {"__objHasMsg(b, '_nombre')", "L\t.T."},
        {"__objHasMsg(b, 'saldo')", "L\t.F."},
        // A script adds a column to the class through one instance.
        {"__objAddInline(a, 'SALDO', {|Self| ::GetxBuffer(3)})", "O\tTMYCLIENTES"},
        {"__objAddInline(a, '_SALDO', {|Self, x| ::SetxBuffer(3, x)})", "O\tTMYCLIENTES"},
        {"b:saldo := 12", "N\t12"},
        {"b:saldo + LEN(b:axBuffer)", "N\t15"},
        {"a:saldo", "U\tNIL"},
        {"b:nope", "E\t13|1004|Método no exportado|NOPE"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
    // Generated again with other columns: the messages of one generated
    // class are its own.
    generate("TMYPROVEEDORES", {"RUC"});
    EXPECT_EQ(show("TMYPROVEEDORES():codigo"), "E\t13|1004|Método no exportado|CODIGO");
    EXPECT_EQ(show("(x := TMYPROVEEDORES(), x:ruc := '1790', x:ruc)"), "C\t1790");
}

TEST_F(GeneratedClassTest, ScriptsGenerateClassesWithSetters) {
    eval("h := __CLSNEW('TMYSCRIPT', 0, 'TCursorProto')");
    eval("__CLSADDMSG(h, 'CODIGO', {|Self| ::GetxBuffer(1)}, 'INLINE')");
    eval("__CLSADDMSG(h, '_CODIGO', {|Self, x| ::SetxBuffer(1, x)}, 'INLINE')");
    EXPECT_EQ(show("(a := TMYSCRIPT(), a:codigo := 'X', a:codigo)"), "C\tX");
    EXPECT_EQ(show("__CLSINST(h):codigo"), "U\tNIL");
    EXPECT_EQ(show("a:axBuffer[1]"), "C\tX");
    // ON ERROR given to a run-time class: a block receiving Self, the message
    // and the arguments.
    eval("__CLSADDMSG(h, 'OnError', {|Self, cMsg, x| cMsg + '?' }, 6)");
    EXPECT_EQ(show("a:Whatever()"), "C\tWHATEVER?");
    EXPECT_EQ(show("(a:zz := 1)"), "C\t_ZZ?");
    // ... or a function receiving the message and the arguments.
    vm.registry().add("GENERR", [](Args& a) { a.ret(Value(std::string(a.text(1)) + "!" + std::to_string(a.count()))); });
    eval("__CLSADDMSG(h, 'x', 'GENERR', 'ONERROR')");
    EXPECT_EQ(show("a:Other(1, 2)"), "C\tOTHER!3");
}

}  // namespace
}  // namespace zx::xbase
