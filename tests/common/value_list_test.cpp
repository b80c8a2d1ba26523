#include "common/value_list.h"

#include "messages_test_support.h"

namespace zx::common::testing {
namespace {

class ValueListTest : public MessagesTest {};

TEST_F(ValueListTest, NamesAreExact) {
    EXPECT_TRUE(eval("VP('a')").isNil());  // a fresh name: added, NIL
    EXPECT_TRUE(valueList(vm).contains("a"));
    EXPECT_TRUE(eval("VP('a', 5)").isNil());  // stored under a listed name: NIL
    EXPECT_EQ(eval("VP('a')").num(), 5);
    EXPECT_TRUE(eval("VP('A')").isNil());      // another entry
    EXPECT_TRUE(eval("VP('a ')").isNil());     // length counts too
    EXPECT_EQ(valueList(vm).size(), 3u);
    EXPECT_EQ(eval("VP('nuevo', 'x')").text(), "x");  // a new name with a value: the value
    EXPECT_EQ(eval("VP('nuevo')").text(), "x");
    // The code-0 text stores NIL.
    EXPECT_TRUE(eval("VP('a', CHR(0))").isNil());
    EXPECT_TRUE(eval("VP('a')").isNil());
    EXPECT_TRUE(valueList(vm).contains("a"));
    // Shared values stay shared.
    publicVar("aLista", "{1}");
    eval("VP('lista', aLista)");
    eval("AADD(aLista, 2)");
    EXPECT_EQ(eval("LEN(VP('lista'))").num(), 2);
    // Names that are not text do nothing.
    EXPECT_TRUE(eval("VP(5, 1)").isNil());
}

TEST_F(ValueListTest, TheCodeZeroNameClearsTheList) {
    eval("VP('uno', 1), VP('dos', 2)");
    EXPECT_EQ(valueList(vm).size(), 2u);
    EXPECT_TRUE(eval("VP(CHR(0))").isNil());
    EXPECT_EQ(valueList(vm).size(), 0u);
    EXPECT_TRUE(eval("VP('uno')").isNil());
    // From C++ as from scripts.
    vp(vm, Value("tres"), Value(3));
    EXPECT_EQ(vp(vm, Value("tres")).num(), 3);
    vp(vm, Value(std::string(kNilMarker)));
    EXPECT_EQ(valueList(vm).size(), 0u);
}

}  // namespace
}  // namespace zx::common::testing
