// Dates as Julian day numbers, and their "YYYYMMDD" text in a DBF record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zx::xbase::rdd {

// Julian day number of a calendar date (proleptic Gregorian); 0 when the
// date is not a valid one (year 1 to 9999).
std::int64_t julianFromYmd(int year, int month, int day) noexcept;

struct Ymd {
    int year = 0;
    int month = 0;
    int day = 0;
};
Ymd ymdFromJulian(std::int64_t julian) noexcept;

// "YYYYMMDD" of a Julian day; eight blanks for 0 (the empty date).
std::string dateText(std::int64_t julian);

// The Julian day of a "YYYYMMDD" text; 0 for blanks or anything invalid.
std::int64_t julianFromText(std::string_view text) noexcept;

// Today's date (local time).
Ymd todayYmd() noexcept;

}  // namespace zx::xbase::rdd
