// Printing a list window: Reporte and Print look for a stored report of
// the list first; without one the list is made into a report of its own
// (LBXTOREPORT): its visible columns with their titles, the rows it holds
// and the totals of its total columns, on the preview, the printer or a
// PDF file through the report engine.
#pragma once

#include <string>

#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::grid {

// The list as a report: true when it was printed (or previewed).
bool printListAsReport(xbase::Vm& vm, const xbase::Value& lbx, bool preview);

// Reporte, Print and the function LBXTOREPORT.
void registerListReport(xbase::Registry& reg);

}  // namespace zx::grid
