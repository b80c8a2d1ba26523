// TZxBrwPag, the browse that shows a table one page of rows at a time and
// pages by key, and ZXBRWPAG, which checks a typed value and offers the
// browse only when the value does not exist.
#pragma once

#include <cstdint>

#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::grid {

void registerPagedBrowse(xbase::Registry& reg);
// The browse's dialog, its bar, window-menu entries and definition editor.
void registerPagedBrowseWindow(xbase::Registry& reg);

// The browse's grid, when it has one, shows the page's rows (aData) with
// the given row current.
void showBrowsePage(xbase::Vm& vm, const xbase::Value& browse, std::int64_t row);
// The grid's current row (from 1), 0 without a grid.
std::int64_t browseGridRow(xbase::Vm& vm, const xbase::Value& browse);
// The footers of the total columns and, given, the row count under the
// first column.
void showBrowseTotals(xbase::Vm& vm, const xbase::Value& browse, const xbase::Value& grid, const xbase::Value& firstColumn);

}  // namespace zx::grid
