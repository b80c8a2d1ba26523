// The programs' one start: every area registers on a VM with no name taken
// twice unless the later area declares the override; an area registered a
// second time stops the start.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/common_functions.h"
#include "shared/program_setup.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/runtime.h"

namespace zx::programs {
namespace {

TEST(ProgramSetup, EveryAreaRegistersWithoutAnUndeclaredSecondName) {
    xbase::Vm vm;
    ASSERT_NO_THROW(registerAllAreas(vm));
    for (const char* name : {"MEMOWRIT", "CURWND", "DBUSEAREA", "MI", "OPENODBC", "CHKSYNTAX"})
        EXPECT_TRUE(vm.registry().has(name)) << name;
    EXPECT_TRUE(vm.evalMacro("CURWND() == NIL").logical());
}

// The saved selection of the databases takes its parent from the common
// library, which every area below the script engine reaches.
TEST(ProgramSetup, SavedSelectionDerivesFromTheScriptBoundBase) {
    xbase::Vm vm;
    registerAllAreas(vm);
    const xbase::Class* where = vm.registry().findClass("TWHERE");
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->parent(), vm.registry().findClass("TZXCLASS"));
    EXPECT_TRUE(vm.registry().has("EJECUTAR"));
}

TEST(ProgramSetup, AnAreaRegisteredTwiceStopsTheStart) {
    xbase::Vm vm;
    registerAllAreas(vm);
    EXPECT_THROW(common::registerCommonFunctions(vm.registry()), std::logic_error);
}

}  // namespace
}  // namespace zx::programs
