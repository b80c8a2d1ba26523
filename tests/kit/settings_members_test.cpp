// The settings view's member sets: members found together once per class of
// the settings object, answered as slots while the class stays the same.
#include <gtest/gtest.h>

#include "kit/zx_settings.h"
#include "xbase/args.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {
namespace {

using xbase::Value;

class SettingsMembers : public ::testing::Test {
protected:
    Value published(std::string_view cls) {
        Value o = vm.call(cls);
        vm.memvars().declarePublic(*vm.symbol("OZX")).value = o;
        return o;
    }
    xbase::Vm vm;
    ZxSettings settings{vm};
    const ZxSettings::MemberSet set{"cScript", "cScrFunc", "lTracer", "lLines"};
    enum : std::size_t { Script, ScrFunc, Tracer, Lines };
};

// Plain data answers its slot, a member the class lacks reads NIL, one with
// its own reader goes through its messages.
TEST_F(SettingsMembers, PlainAbsentOrAnsweredByMessages) {
    vm.registry()
        .defineClass("TAJUSTES")
        .data("cScript", Value("A"))
        .data("lLines", Value(true))
        .method("cScrFunc", [](xbase::Args& a) { a.ret(Value("F")); });
    const Value o = published("TAJUSTES");
    xbase::Object& obj = o.object();
    ASSERT_TRUE(settings.bind(o, set));
    ASSERT_NE(set.plainSlot(obj, Script), nullptr);
    EXPECT_EQ(set.plainSlot(obj, Script)->text(), "A");
    EXPECT_EQ(set.plainSlot(obj, ScrFunc), nullptr);
    EXPECT_EQ(set.plainValue(obj, ScrFunc), nullptr);
    EXPECT_EQ(set.plainSlot(obj, Tracer), nullptr);
    ASSERT_NE(set.plainValue(obj, Tracer), nullptr);
    EXPECT_TRUE(set.plainValue(obj, Tracer)->isNil());
    // A slot written is what the view reads.
    *set.plainSlot(obj, Lines) = Value(false);
    EXPECT_FALSE(settings.logical("lLines", true));
    EXPECT_FALSE(settings.bind(Value(), set));
}

// A member the class gains, or an object of another class, is found at the
// next bind.
TEST_F(SettingsMembers, FoundAgainWhenTheClassChanges) {
    xbase::Class* first = vm.registry().defineClass("TPRIMERO").data("cScript", Value("1"));
    vm.registry().defineClass("TSEGUNDO").data("lLines", Value(true)).data("cScript", Value("2"));
    const Value a = published("TPRIMERO");
    ASSERT_TRUE(settings.bind(a, set));
    EXPECT_TRUE(set.plainValue(a.object(), Tracer)->isNil());
    first->addData("lTracer", Value(false));
    ASSERT_TRUE(settings.set("lTracer", Value(true)));
    ASSERT_TRUE(settings.bind(a, set));
    ASSERT_NE(set.plainSlot(a.object(), Tracer), nullptr);
    EXPECT_TRUE(set.plainSlot(a.object(), Tracer)->logical());

    const Value b = published("TSEGUNDO");
    ASSERT_TRUE(settings.bind(b, set));
    EXPECT_EQ(set.plainSlot(b.object(), Script)->text(), "2");
    EXPECT_TRUE(set.plainSlot(b.object(), Lines)->logical());
    ASSERT_TRUE(settings.bind(a, set));
    EXPECT_EQ(set.plainSlot(a.object(), Script)->text(), "1");
}

}  // namespace
}  // namespace zx::kit
