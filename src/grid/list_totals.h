// Column totals of a list window: every numeric field of the rows the
// cursor holds summed in one pass when the rows are read (never while
// painting), shown in the footers of the columns that ask for a total.
#pragma once

#include <vector>

#include "xbase/value.h"

namespace zx::table {
class ResultBuffer;
}
namespace zx::xbase {
class Vm;
}

namespace zx::grid {

// The sum of every field, in field order (0 for fields that are not
// numbers). An empty result gives 28 zeros, as ATOTALES does.
std::vector<double> sumFields(const table::ResultBuffer& rows);

// The totals as the script sees them: an array of numbers, each with the
// decimals of its field.
xbase::Value totalsValue(const table::ResultBuffer& rows, const std::vector<double>& sums);

// Sums the list's rows and writes the footers of its total columns
// through their pictures. With `tellScript` the script BRWCALTOTALES
// receives the grid, nil and the totals. Answers the totals.
xbase::Value refreshListTotals(xbase::Vm& vm, const xbase::Value& lbx, bool tellScript);

}  // namespace zx::grid
