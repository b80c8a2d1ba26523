#include "common/frame_title.h"

#include "kit/window.h"
#include "kit/window_registry.h"
#include "xbase/vm.h"

namespace zx::common {

void setFrameTitle(xbase::Vm& vm, std::string_view text) {
    kit::Window* frame = kit::mainWindow(vm);
    if (frame == nullptr) return;
    vm.send(frame->self(), "SetText", {xbase::Value(text)});
}

}  // namespace zx::common
