// Dates as Julian day numbers, the way xBase keeps them (0 is the empty date).
#pragma once

#include <cstdint>

namespace zx::kit {

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const CalendarDate&) const = default;
};

bool isValidDate(int year, int month, int day);
// The Julian day number of a Gregorian date; 0 when the date does not exist
// (31/02) or lies outside the years 1 to 9999.
std::int32_t julianDay(int year, int month, int day);
// The Gregorian date of a Julian day number; all zero for 0 (the empty date).
CalendarDate calendarDate(std::int32_t julian);

}  // namespace zx::kit
