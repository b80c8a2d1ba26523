// Rounding and cutting amounts at a number of decimals, on the number's
// decimal digits (1.005 rounds to 1.01; 1.23 cut at two decimals stays 1.23).
#pragma once

#include "xbase/value.h"

namespace zx::common {

// XROUND: half away from zero at `decimals`; a number with no more decimals
// than asked comes back unchanged. SET DECIMALS is not touched.
xbase::Value roundAmount(const xbase::Value& number, int decimals);

// The number cut toward zero after `decimals` (negative: tens, hundreds...).
double truncateDecimals(double number, int decimals) noexcept;

// ZXROUND: rounded at `decimals`; when that rounding went down by less than
// half a unit of the last place, a tenth of `upTenths` units of that place
// is added (0 keeps plain rounding, 10 rounds such cases up).
xbase::Value roundWithBias(double number, int decimals, double upTenths);

}  // namespace zx::common
