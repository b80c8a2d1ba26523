// SETKEY: code blocks bound to keys (Windows virtual-key codes), looked up
// by every window's KeyDown before its own key handling. Each running
// program (VM) has its own bindings.
#pragma once

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::kit {

// The block bound to a key, or NIL.
xbase::Value setKeyHandler(xbase::Vm& vm, int virtualKey);
// Binds a block to a key (NIL unbinds it); answers the previous one.
xbase::Value setSetKeyHandler(xbase::Vm& vm, int virtualKey, const xbase::Value& block);
void clearSetKeys(xbase::Vm& vm);

}  // namespace zx::kit
