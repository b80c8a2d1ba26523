// Amounts in Spanish words, as cheques and invoices print them:
// 1521.30 -> "UN MIL QUINIENTOS VEINTIUNO CON 30/100".
//
// A final UNO becomes UN before MIL and before MILLON/MILLONES in every
// range ("VEINTIUN MIL", "TREINTA Y UN MILLONES"); one thousand is
// "UN MIL" and one million "UN MILLON".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zx::common {

// The words of a whole number ("" for 0).
std::string numberWords(std::uint64_t n);

// ENLETRAS: the words of the whole part of the amount's magnitude, then
// " CON " + the two-digit cents + "/100" when asked, padded with blanks to
// `width` (a longer text is not cut). Nothing for an amount that is not a
// finite number below 10^15.
std::optional<std::string> amountInWords(double amount, long long width, bool cents);

}  // namespace zx::common
