#include "grid/grid_library.h"

#include "grid/list_files.h"
#include "grid/list_window.h"

namespace zx::grid {

void registerGridLibrary(xbase::Registry& reg) {
    registerListReader(reg);
    registerListWindow(reg);
}

}  // namespace zx::grid
