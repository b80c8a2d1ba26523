// SETKEY: code blocks bound to keys (Windows virtual-key codes), looked up
// by every window's KeyDown before its own key handling.
#pragma once

#include "xbase/value.h"

namespace zx::kit {

// The block bound to a key, or NIL.
xbase::Value setKeyHandler(int virtualKey);
// Binds a block to a key (NIL unbinds it); answers the previous one.
xbase::Value setSetKeyHandler(int virtualKey, const xbase::Value& block);
void clearSetKeys();

}  // namespace zx::kit
