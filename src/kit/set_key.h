// SETKEY: code blocks bound to keys (Windows virtual-key codes), looked up
// by every window's KeyDown before its own key handling. Each running
// program (VM) has its own bindings.
//
// A window may also own bindings of its own: they hold while the key is
// pressed in that window or in a control inside it, and come before the
// program-wide ones there. A form binds its save and cancel keys so, and a
// key pressed in another window never reaches it. They go with the window.
#pragma once

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::kit {

class Window;

// The block bound to a key, or NIL. With a window: the binding of the
// window, or of the nearest window it lives in, that owns one for the key;
// else the program-wide one.
xbase::Value setKeyHandler(xbase::Vm& vm, int virtualKey, const Window* from = nullptr);
// Binds a block to a key (NIL unbinds it); answers the previous one.
xbase::Value setSetKeyHandler(xbase::Vm& vm, int virtualKey, const xbase::Value& block);
// Binds a block to a key for one window and what lives in it (NIL unbinds it).
void setWindowKeyHandler(xbase::Vm& vm, Window& owner, int virtualKey, const xbase::Value& block);
void clearSetKeys(xbase::Vm& vm);

}  // namespace zx::kit
