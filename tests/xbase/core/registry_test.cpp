#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "xbase_test_support.h"

namespace zx::xbase {
namespace {

using testing::VmTest;

TEST_F(VmTest, RegisteredFunctionsAreFoundWithoutCase) {
    int calls = 0;
    vm.registry().add("MiFuncion", NativeClosure([&calls](Args& a) {
        ++calls;
        a.ret(Value(a.count()));
    }));
    vm.registry().add("NOMBRE_MUY_LARGO_DE_FUNCION_1", [](Args& a) { a.ret(Value(1)); });
    vm.registry().add("NOMBRE_MUY_LARGO_DE_FUNCION_2", [](Args& a) { a.ret(Value(2)); });
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"mifuncion()", "N\t0"},
        {"MIFUNCION(1, , 3)", "N\t3"},          // an omitted argument in the middle counts
        {"MiFuncion(1,)", "N\t2"},
        {"nombre_muy_largo_de_funcion_1()", "N\t1"},  // names of any length
        {"NOMBRE_MUY_LARGO_DE_FUNCION_2()", "N\t2"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(vm.registry().has("mifuncion"));
    EXPECT_TRUE(vm.registry().has("EVAL"));  // the core's own functions
}

// A declared override wins everywhere, already compiled call sites too
// (the program turns standard functions into no-ops this way).
TEST_F(VmTest, OverridingAndRemovingAFunction) {
    vm.registry().add("SALUDO", [](Args& a) { a.ret(Value("hola")); });
    Value block = vm.compileBlock("{|| Saludo()}");
    EXPECT_EQ(vm.eval(block).text(), "hola");
    vm.registry().replace("SALUDO", [](Args& a) { a.ret(Value()); });
    EXPECT_TRUE(vm.eval(block).isNil());
    vm.registry().replace("VALTYPE", [](Args& a) { a.ret(Value("X")); });
    EXPECT_EQ(show("VALTYPE(1)"), "C\tX");
    EXPECT_TRUE(vm.registry().remove("SALUDO"));
    EXPECT_FALSE(vm.registry().remove("SALUDO"));
    EXPECT_EQ(show("Saludo()"), "E\t12|1001|Función no definida|SALUDO");
    EXPECT_EQ(vm.call("VALTYPE", {Value(1)}).text(), "X");
}

// Registering a name that already has a function, without declaring the
// override, is refused (the program does not start) and keeps the first.
TEST_F(VmTest, AnUndeclaredSecondRegistrationIsRefused) {
    vm.registry().add("SALUDO", [](Args& a) { a.ret(Value("hola")); });
    try {
        vm.registry().add("saludo", [](Args& a) { a.ret(Value("otro")); });
        ADD_FAILURE() << "the second registration was taken";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("SALUDO"), std::string::npos) << e.what();
    }
    EXPECT_THROW(vm.registry().add("LEN", [](Args& a) { a.ret(Value(0)); }), std::logic_error);
    EXPECT_EQ(vm.call("SALUDO").text(), "hola");
    EXPECT_EQ(vm.call("LEN", {Value("abc")}).int64(), 3);
    // A removed name may be registered again.
    EXPECT_TRUE(vm.registry().remove("SALUDO"));
    vm.registry().add("SALUDO", [](Args& a) { a.ret(Value("de nuevo")); });
    EXPECT_EQ(vm.call("SALUDO").text(), "de nuevo");
}

TEST_F(VmTest, ArgumentErrorsOfRegisteredFunctions) {
    vm.registry().add("NEEDTEXT", [](Args& a) {
        if (!a.isText(1)) return a.argError(3012);
        a.ret(Value(std::string(a.text(1)) + "!"));
    });
    EXPECT_EQ(show("NeedText('a')"), "C\ta!");
    EXPECT_EQ(show("NeedText(1)"), "E\t1|3012|Argumento erróneo|NEEDTEXT");
    vm.evalMacro("ERRORBLOCK({|e| 'substituted ' + e:operation})");
    EXPECT_EQ(show("NeedText(1)"), "C\tsubstituted NEEDTEXT");
}

TEST_F(VmTest, ClassesAreRegisteredByName) {
    vm.registry().defineClass("TUno").data("n", Value(1));
    ASSERT_NE(vm.registry().findClass("tuno"), nullptr);
    EXPECT_EQ(show("TUno():n"), "N\t1");
    bool found = false;
    for (Class* c : vm.registry().classes()) found = found || c->name() == "TUno";
    EXPECT_TRUE(found);
    EXPECT_THROW(vm.registry().defineClass("THijo", "TNoExiste"), std::invalid_argument);
    EXPECT_THROW(vm.registry().defineClass("TMal").inlineMethod("X", "{|Self| ::"), ErrorSignal);
}

}  // namespace
}  // namespace zx::xbase
