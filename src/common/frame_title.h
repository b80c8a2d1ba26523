// The main frame's title line, where the timer jobs and the time marks show
// what they are doing.
#pragma once

#include <string_view>

namespace zx::xbase {
class Vm;
}

namespace zx::common {

// The main frame's title becomes the text (SetText, so a script's frame
// class sees it too); nothing when no main frame is open.
void setFrameTitle(xbase::Vm& vm, std::string_view text);

}  // namespace zx::common
