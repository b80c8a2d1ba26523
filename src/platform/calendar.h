// Calendar arithmetic on Julian day numbers (proleptic Gregorian calendar,
// years 1 to 9999). Header-only, below the runtime: the table engine, which
// does not link the runtime core, uses it too.
#pragma once

#include <cstdint>
#include <string>

namespace zx::platform::calendar {

constexpr bool isLeapYear(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr int daysInMonth(int year, int month) noexcept {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The Julian day number of a date; 0 when it is not a valid date of years
// 1 to 9999.
constexpr std::int64_t julianDay(int year, int month, int day) noexcept {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return 0;
    const std::int64_t a = (14 - month) / 12;
    const std::int64_t y = year + 4800 - a;
    const std::int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The calendar date of a Julian day number (positive).
constexpr CivilDate civilDate(std::int64_t julian) noexcept {
    const std::int64_t a = julian + 32044;
    const std::int64_t b = (4 * a + 3) / 146097;
    const std::int64_t c = a - 146097 * b / 4;
    const std::int64_t d = (4 * c + 3) / 1461;
    const std::int64_t e = c - 1461 * d / 4;
    const std::int64_t m = (5 * e + 2) / 153;
    CivilDate r;
    r.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    r.month = static_cast<int>(m + 3 - 12 * (m / 10));
    r.year = static_cast<int>(100 * b + d - 4800 + m / 10);
    return r;
}

// "YYYYMMDD" of a date of years 1 to 9999.
inline std::string yyyymmdd(const CivilDate& d) {
    const int v[] = {d.year / 1000, d.year / 100 % 10, d.year / 10 % 10, d.year % 10,
                     d.month / 10,  d.month % 10,      d.day / 10,       d.day % 10};
    std::string out(8, '0');
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>('0' + v[i]);
    return out;
}

}  // namespace zx::platform::calendar
