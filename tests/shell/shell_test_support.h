// Helpers of the shell tests: a VM with the common library and the shell
// classes whose expressions (written in UTF-8) are shown as one short text
// (see support/value_show.h; arrays as their length, objects with their
// class), and scratch folders.
#pragma once

#include "common/common_functions.h"
#include "shell/shell_classes.h"
#include "support/temp_folder.h"
#include "support/value_show.h"

namespace zx::shell::testing {

using test_support::Case;
using ScratchFolder = test_support::TempFolder;

class ShellTest : public test_support::ExpressionTest {
protected:
    ShellTest() : ExpressionTest({.arraysAsCount = true, .className = true}) {
        common::registerCommonFunctions(vm.registry());
        registerShellClasses(vm.registry());
    }
};

}  // namespace zx::shell::testing
