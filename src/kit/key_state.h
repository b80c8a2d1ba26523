// Which keys are held down, as scripts ask with GetKeyState.
//
// The kit feeds every key press and release it sees (and the modifier state
// of mouse and key events) into the table of the program in use; scripts
// and valid clauses then ask whether Shift, Ctrl or a given key is down.
#pragma once

#include <bitset>

#include <Qt>

namespace zx::xbase {
class Vm;
}

namespace zx::kit {

class KeyState {
public:
    void press(int virtualKey);
    void release(int virtualKey);
    // Shift, Ctrl and Alt follow the modifiers of the latest event.
    void setModifiers(Qt::KeyboardModifiers modifiers);
    void reset();

    bool isDown(int virtualKey) const;
    // Caps Lock, Num Lock, Scroll Lock and Insert toggle on each press.
    bool isToggled(int virtualKey) const;

private:
    std::bitset<256> down_;
    std::bitset<256> toggled_;
};

// The table of a running program (made on first use; main thread only).
KeyState& keyState(xbase::Vm& vm);
// The table of the program in use (xbase::Vm::current()); while no program
// runs, the kit's own.
KeyState& keyState();

}  // namespace zx::kit
