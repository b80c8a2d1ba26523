#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "xbase/symbol.h"
#include "xbase_test_support.h"

namespace zx::xbase {
namespace {

using testing::VmTest;

TEST(SymbolTable, OneSymbolPerNameWhateverItsCase) {
    SymbolTable table;
    struct Case {
        const char* given;
        const char* alsoAs;
        const char* stored;
    };
    const Case cases[] = {
        {"cName", "CNAME", "CNAME"},
        {"_cName", "_cname", "_CNAME"},
        {"TPersona:New", "tpersona:new", "TPERSONA:NEW"},
        {"a\xf1o", "A\xd1O", "A\xd1O"},  // Windows-1252 letters fold too
        {"", "", ""},
        {"NOMBRE_MUY_LARGO_DE_UNA_FUNCION_O_DE_UN_MIEMBRO_QUE_NO_CABE", "nombre_muy_largo_de_una_funcion_o_de_un_miembro_que_no_cabe",
         "NOMBRE_MUY_LARGO_DE_UNA_FUNCION_O_DE_UN_MIEMBRO_QUE_NO_CABE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.find(c.given), nullptr) << c.given;  // looking does not make it
        Symbol* s = table.intern(c.given);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name, c.stored);
        EXPECT_EQ(table.intern(c.alsoAs), s) << c.alsoAs;
        EXPECT_EQ(table.find(c.alsoAs), s) << c.alsoAs;
    }
    EXPECT_EQ(table.size(), std::size(cases));
    EXPECT_NE(table.intern("cNam"), table.intern("cName"));  // a prefix is another name
}

TEST(SymbolTable, SymbolsKeepTheirPlaceAndNumberWhileTheTableGrows) {
    SymbolTable table;
    std::vector<Symbol*> made;
    for (int i = 0; i < 40000; ++i) made.push_back(table.intern("n" + std::to_string(i)));
    ASSERT_EQ(table.size(), made.size());
    for (int i = 0; i < 40000; ++i) {
        Symbol* s = table.find("N" + std::to_string(i));
        ASSERT_EQ(s, made[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(s->id, static_cast<std::uint32_t>(i + 1));
    }
    std::size_t seen = 0;
    table.forEach([&](const Symbol& s) { EXPECT_EQ(&s, made[seen++]); });
    EXPECT_EQ(seen, made.size());
}

TEST_F(VmTest, MethodsShowAsClassAndMessageOnTheCallStack) {
    vm.registry().add("WHERE", [](Args& a) { a.ret(a.vm().evalMacro("PROCNAME(1)")); });
    vm.registry()
        .defineClass("TCaja")
        .data("nTotal", Value(0))
        .inlineMethod("Donde", "{|Self| WHERE()}")
        .onError([](Args& a) { a.ret(a.vm().evalMacro("PROCNAME(0)")); });
    Class* caja = vm.registry().findClass("tcaja");
    ASSERT_NE(caja, nullptr);
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"o := TCaja()", "O\tTCAJA"},
        {"o:Donde()", "C\tTCAJA:DONDE"},
        {"o:Nada()", "C\tTCAJA:ONERROR"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
    // Declared again (and a member of the same name added again), the
    // message keeps its name and its place among the methods.
    caja->addBlockMethod("Donde", vm.macro().compileBlock("{|Self| WHERE() + '!'}"));
    EXPECT_EQ(caja->addData("NTOTAL", Value(5)), 0);
    EXPECT_EQ(show("o:Donde()"), "C\tTCAJA:DONDE!");
    EXPECT_EQ(show("TCaja():nTotal"), "N\t5");
    std::vector<std::string> order;
    for (const Method* m : caja->ownMethods()) order.emplace_back(m->name->name);
    EXPECT_EQ(order, (std::vector<std::string>{"NTOTAL", "_NTOTAL", "DONDE"}));
}

}  // namespace
}  // namespace zx::xbase
