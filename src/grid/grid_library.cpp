#include "grid/grid_library.h"

#include "grid/list_columns.h"
#include "grid/list_files.h"
#include "grid/list_window.h"
#include "grid/list_actions.h"
#include "grid/paged_browse.h"

namespace zx::grid {

void registerGridLibrary(xbase::Registry& reg) {
    registerListReader(reg);
    registerListWindow(reg);
    registerListColumns(reg);
    registerListActions(reg);
    registerPagedBrowse(reg);
    registerPagedBrowseWindow(reg);
}

}  // namespace zx::grid
