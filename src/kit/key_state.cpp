#include "kit/key_state.h"

#include "kit/virtual_key.h"
#include "xbase/vm.h"

namespace zx::kit {

namespace {
bool inRange(int vk) { return vk > 0 && vk < 256; }
}  // namespace

void KeyState::press(int virtualKey) {
    if (!inRange(virtualKey)) return;
    if (!down_.test(virtualKey)) toggled_.flip(virtualKey);
    down_.set(virtualKey);
}

void KeyState::release(int virtualKey) {
    if (inRange(virtualKey)) down_.reset(virtualKey);
}

void KeyState::setModifiers(Qt::KeyboardModifiers modifiers) {
    down_.set(vk::kShift, modifiers.testFlag(Qt::ShiftModifier));
    down_.set(vk::kControl, modifiers.testFlag(Qt::ControlModifier));
    down_.set(vk::kMenu, modifiers.testFlag(Qt::AltModifier));
}

void KeyState::reset() {
    down_.reset();
    toggled_.reset();
}

bool KeyState::isDown(int virtualKey) const { return inRange(virtualKey) && down_.test(virtualKey); }

bool KeyState::isToggled(int virtualKey) const { return inRange(virtualKey) && toggled_.test(virtualKey); }

KeyState& keyState(xbase::Vm& vm) { return vm.extension<KeyState>(); }

KeyState& keyState() {
    if (xbase::Vm* vm = xbase::Vm::current()) return keyState(*vm);
    static KeyState outsidePrograms;
    return outsidePrograms;
}

}  // namespace zx::kit
