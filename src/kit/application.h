// The Qt application that windows, boxes, pictures and fonts need. A
// program installs how to make it; the kit makes it the first time one of
// them needs it, so a script that opens no window never pays for it.
#pragma once

#include <functional>

namespace zx::kit {

using ApplicationMaker = std::function<void()>;

// Installs the maker (empty: none) and answers the one installed before.
ApplicationMaker setApplicationMaker(ApplicationMaker maker);

// Makes the application when there is none yet and a maker is installed.
void needApplication();

}  // namespace zx::kit
