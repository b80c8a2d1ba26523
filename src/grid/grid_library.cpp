/*
 * Calls each part's register function in one fixed sequence on the same registry. The list actions
 * add methods to an existing class TZXLBX, so that class must be registered before
 * registerListActions runs.
 */
#include "grid/grid_library.h"

#include "grid/list_columns.h"
#include "grid/list_files.h"
#include "grid/list_window.h"
#include "grid/list_actions.h"
#include "grid/list_hooks.h"
#include "grid/list_report.h"
#include "grid/paged_browse.h"
#include "grid/paged_browse_columns.h"

namespace zx::grid {

void registerGridLibrary(xbase::Registry& reg) {
    registerListReader(reg);
    registerListWindow(reg);
    registerListColumns(reg);
    registerListActions(reg);
    registerListHooks(reg);
    registerListReport(reg);
    registerPagedBrowse(reg);
    registerPagedBrowseWindow(reg);
    registerPagedBrowseColumns(reg);
}

}  // namespace zx::grid
