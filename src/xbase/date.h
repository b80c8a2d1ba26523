// Dates are Julian day numbers (0 = the empty date). Valid dates run from
// 0001-01-01 to 9999-12-31 in the proleptic Gregorian calendar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zx::xbase {

struct Ymd {
    int year = 0;
    int month = 0;
    int day = 0;
};

// 0 when the date is not valid.
std::int32_t julianFromYmd(int year, int month, int day) noexcept;
// {0,0,0} for the empty date.
Ymd ymdFromJulian(std::int32_t julian) noexcept;
bool isValidJulian(std::int32_t julian) noexcept;

// 1 = Sunday ... 7 = Saturday (DOW); 0 for the empty date.
int dayOfWeek(std::int32_t julian) noexcept;

// DTOS: "yyyymmdd"; 8 blanks for the empty date.
std::string dateToDtos(std::int32_t julian);
// STOD: 0 for blanks or an invalid text.
std::int32_t dtosToJulian(std::string_view text) noexcept;

// DTOC with a SET DATE format ("dd/mm/yyyy", "mm/dd/yy", "yyyy.mm.dd"...):
// the empty date gives the format with blanks in place of the digits.
std::string formatDate(std::int32_t julian, std::string_view format);
// CTOD with a format and SET EPOCH (two-digit years fall in the hundred
// years starting at the epoch): 0 for blanks or an invalid date.
std::int32_t parseDate(std::string_view text, std::string_view format, int epoch) noexcept;

// Today's date (local time).
std::int32_t today() noexcept;

// SECONDS(): the seconds since midnight (local time), in hundredths.
double secondsSinceMidnight() noexcept;

}  // namespace zx::xbase
