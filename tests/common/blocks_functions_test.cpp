#include "common/blocks_functions.h"

#include "messages_test_support.h"

namespace zx::common::testing {
namespace {

class BlocksTest : public MessagesTest {};

TEST_F(BlocksTest, RunMacroAndGenBlock) {
    EXPECT_EQ(eval("RUNMACRO('oPar1 + oPar2 * oPar4', 1, 2, 3, 4)").num(), 9);
    EXPECT_TRUE(eval("RUNMACRO('oPar5')").isNil());  // the fifth parameter is never given
    EXPECT_TRUE(eval("RUNMACRO(7)").isNil());
    // GENBLOCK keeps the values for later.
    const Value b = eval("GENBLOCK('oPar1 + oPar3', 10, 20, 30)");
    ASSERT_TRUE(b.isBlock());
    EXPECT_EQ(b.block().paramCount(), 0);
    EXPECT_EQ(vm.eval(b).num(), 40);
    EXPECT_EQ(vm.eval(b).num(), 40);
    // A text that does not compile goes to the error handler.
    EXPECT_THROW(eval("RUNMACRO('oPar1 +')"), xbase::ErrorSignal);
}

TEST_F(BlocksTest, BlqParamPassesTheFirstThirdAndFourth) {
    const Value b = eval("BLQPARAM({|a, b, c| a + '/' + b + '/' + c}, 'p1', 'p2', 'p3', 'p4')");
    ASSERT_TRUE(b.isBlock());
    EXPECT_EQ(vm.eval(b).text(), "p1/p3/p4");
}

TEST_F(BlocksTest, GenLocalBlockGetsAndSets) {
    publicVar("aDatos", "{'a', 'b', 'c'}");
    const Value b = eval("GENLOCALBLOCK(aDatos, 2)");
    EXPECT_EQ(vm.eval(b).text(), "b");
    EXPECT_EQ(vm.eval(b, {Value("B")}).text(), "B");
    EXPECT_EQ(eval("aDatos[2]").text(), "B");
    EXPECT_TRUE(vm.eval(b, {Value()}).isNil());  // an argument, even NIL, is stored
    EXPECT_TRUE(eval("aDatos[2]").isNil());
    try {
        vm.eval(eval("GENLOCALBLOCK(aDatos, 9)"));
        ADD_FAILURE();
    } catch (const xbase::ErrorSignal& e) {
        EXPECT_EQ(xbase::ErrorView(e.error()).genCode(), xbase::gen::Bound);
    }
}

TEST_F(BlocksTest, DoLoops) {
    publicVar("i", "0");
    publicVar("nSuma", "0");
    // Texts and blocks; the action runs only where the for part holds.
    EXPECT_EQ(eval("DO({|| (i := i + 1) <= 10}, 'i % 2 == 0', {|| nSuma += i})").num(), 30);
    eval("i := 0");
    EXPECT_EQ(eval("DO({|| (i := i + 1) <= 5}, , 'i * 10')").num(), 50);
    // while defaults to false: nothing runs.
    EXPECT_TRUE(eval("DO(, , 'i := 100')").isNil());
    EXPECT_EQ(eval("i").num(), 6);
}

TEST_F(BlocksTest, IsBlock) {
    EXPECT_TRUE(eval("ISBLOCK({|| 1})").logical());
    EXPECT_FALSE(eval("ISBLOCK('{|| 1}')").logical());
    EXPECT_FALSE(eval("ISBLOCK()").logical());
}

}  // namespace
}  // namespace zx::common::testing
