// Helpers of the common library's text, conversion and number tests: a VM
// with the library registered whose expressions (written in UTF-8) are
// shown as one short text (see support/value_show.h; objects with their
// class), and scratch folders.
#pragma once

#include "common/common_functions.h"
#include "support/temp_folder.h"
#include "support/value_show.h"

namespace zx::common::testing {

using test_support::Case;
using ScratchFolder = test_support::TempFolder;

class CommonTest : public test_support::ExpressionTest {
protected:
    CommonTest() : ExpressionTest({.className = true}) { registerCommonFunctions(vm.registry()); }
};

}  // namespace zx::common::testing
