#include "common/macro_variables.h"

#include "messages_test_support.h"

namespace zx::common::testing {
namespace {

class VariablesTest : public MessagesTest {
protected:
    int scopeOf(std::string_view name) { return vm.memvars().scope(*vm.symbol(name)); }
};

TEST_F(VariablesTest, PublicoWithACommaList) {
    EXPECT_EQ(eval("PUBLICO('a,b', 1)").num(), 1);
    EXPECT_EQ(scopeOf("A"), xbase::mvscope::Public);
    EXPECT_EQ(scopeOf("B"), xbase::mvscope::Public);
    EXPECT_EQ(eval("a + b").num(), 2);
    // Names trimmed, empty ones skipped, existing publics take the value.
    EXPECT_EQ(eval("PUBLICO(' a , ,c ', 'x')").text(), "x");
    EXPECT_EQ(eval("a + c").text(), "xx");
    EXPECT_EQ(eval("b").num(), 1);
    // The bracket form of lists.
    eval("PUBLICO('d],[e', .T.)");
    EXPECT_TRUE(eval("d .AND. e").logical());
    // An empty name does nothing.
    EXPECT_EQ(eval("PUBLICO('', 3)").num(), 3);
    EXPECT_TRUE(eval("PUBLICO(5, 3)").num() == 3);
}

TEST_F(VariablesTest, Mover) {
    EXPECT_TRUE(eval("MOVER(10, 'nValor')").logical());
    EXPECT_EQ(eval("nValor").num(), 10);
    EXPECT_FALSE(eval("MOVER(NIL, 'nValor')").logical());
    EXPECT_FALSE(eval("MOVER(1, 5)").logical());
    EXPECT_FALSE(eval("MOVER(1, '  ')").logical());
    EXPECT_EQ(eval("nValor").num(), 10);
}

TEST_F(VariablesTest, SaveAndRestore) {
    publicVar("cNombre", "'Ana'");
    publicVar("aItems", "{1, {2}}");
    const Value saved = eval("SAVEVAR('cNombre, nNoExiste ,aItems')");
    ASSERT_TRUE(saved.isArray());
    ASSERT_EQ(saved.array().size(), 2u);
    EXPECT_EQ(saved.array().at(1).array().size(), 2u);  // the missing one is skipped
    EXPECT_EQ(saved.array().at(1).array().at(2).text(), "aItems");
    // Lists are copied: later changes do not reach the saved values.
    eval("cNombre := 'Eva', aItems[2][1] := 99");
    publicVar("aGuardado", "NIL");
    vm.memvars().put(*vm.symbol("aGuardado"), saved);
    EXPECT_TRUE(eval("RESTVAR(aGuardado)").logical());
    EXPECT_EQ(eval("cNombre").text(), "Ana");
    EXPECT_EQ(eval("aItems[2][1]").num(), 2);
    // A list of names, and SAVE_VAR / REST_VAR with creation as publics.
    publicVar("nPrivado", "7");
    const Value pair = eval("SAVE_VAR({'nPrivado'})");
    vm.memvars().release(*vm.symbol("nPrivado"));
    vm.memvars().put(*vm.symbol("aGuardado"), pair);
    eval("aGuardado[1][1] := 'nCreado'");
    EXPECT_TRUE(eval("REST_VAR(aGuardado, .T.)").logical());
    EXPECT_EQ(scopeOf("NCREADO"), xbase::mvscope::Public);
    EXPECT_EQ(eval("nCreado").num(), 7);
    // Nothing to restore.
    EXPECT_FALSE(eval("RESTVAR({})").logical());
    EXPECT_FALSE(eval("RESTVAR()").logical());
    EXPECT_FALSE(eval("RESTVAR({1, 2})").logical());
}

}  // namespace
}  // namespace zx::common::testing
