// The VM's extension slot: one object per type and VM, made on first use,
// destroyed with the VM (latest made first) while the VM still works.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xbase/runtime.h"

namespace zx::xbase {
namespace {

std::vector<std::string>& ended() {
    static std::vector<std::string> log;
    return log;
}

struct Plain {
    int uses = 0;
    ~Plain() { ended().push_back("plain"); }
};

// Made with the VM; at its end it still evaluates and finds the one made
// before it.
struct WithVm {
    explicit WithVm(Vm& vm) : vm(vm) { vm.extension<Plain>(); }
    ~WithVm() {
        const bool plainThere = vm.findExtension<Plain>() != nullptr;
        ended().push_back("withvm " + std::to_string(vm.evalMacro("1 + 2").int64()) + (plainThere ? " plain" : ""));
    }
    WithVm(const WithVm&) = delete;
    WithVm& operator=(const WithVm&) = delete;
    Vm& vm;
};

TEST(VmExtension, OnePerTypeAndVmEndedWithTheVmLatestFirst) {
    ended().clear();
    {
        Vm first;
        Vm second;
        EXPECT_EQ(first.findExtension<Plain>(), nullptr);
        first.extension<Plain>().uses = 5;
        EXPECT_EQ(first.extension<Plain>().uses, 5);  // the same object
        EXPECT_EQ(second.extension<Plain>().uses, 0);  // the other VM's own
        EXPECT_EQ(&first.extension<WithVm>().vm, &first);
        EXPECT_TRUE(ended().empty());
    }
    // second ends first (Plain only), then first: WithVm before the Plain it made.
    EXPECT_EQ(ended(), (std::vector<std::string>{"plain", "withvm 3 plain", "plain"}));
}

}  // namespace
}  // namespace zx::xbase
