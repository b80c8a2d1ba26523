// TZxLbx, the list window made from a list definition: its statement, the
// cursor it opens, the grid that shows it, ordering, finding and keys.
#pragma once

#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::grid {

// The open list windows of a program, in opening order.
std::vector<xbase::Value> openListWindows(xbase::Vm& vm);
// CLOSEALLZXLBX: ends every open list window, last first.
void closeAllListWindows(xbase::Vm& vm);

void registerListWindow(xbase::Registry& reg);

}  // namespace zx::grid
