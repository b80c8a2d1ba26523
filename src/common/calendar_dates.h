// Calendar arithmetic of the business functions on Julian day numbers
// (0 = the empty date): month and quarter limits, whole months between two
// dates and length of service, Spanish day and month names, the date of
// Easter and the feasts that hang on it, and 12-hour times with A/P.
//
// Plain C++ without a VM: calendar_functions.cpp gives them their script
// names, and the payroll formulas call them directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx::xbase {
class Vm;
}

namespace zx::common {

// ---- month and quarter limits ------------------------------------------------
// Each answers the empty date for the empty date.

std::int32_t firstOfMonth(std::int32_t date) noexcept;
std::int32_t lastOfMonth(std::int32_t date) noexcept;
// The same day of the next month, or that month's last day when it is shorter.
std::int32_t sameDayNextMonth(std::int32_t date) noexcept;
std::int32_t firstOfQuarter(std::int32_t date) noexcept;
std::int32_t lastOfQuarter(std::int32_t date) noexcept;

// The day and month in another year; a day the month does not have there
// (29 February) becomes the month's last day. 0 for a year out of range.
std::int32_t dayInYear(int day, int month, int year) noexcept;

// ---- months and length of service -------------------------------------------

// Whole months from the earlier date to the later: one for each month after
// the earlier date's month whose anniversary day falls on or before the
// later date. The anniversary is the same day of the month; when the earlier
// date is its month's last day, every month's last day is one too; a day the
// month does not have (30 January to February) falls on the 28th of
// February. 0 when either date is empty or they are equal.
int wholeMonths(std::int32_t from, std::int32_t to) noexcept;

// "03a,05m,12d": whole years and the months left over, and the days from the
// start's day of the month to the end's (a month counted as 30 days when
// the start's day is the greater).
std::string lengthOfService(std::int32_t start, std::int32_t end);

// ---- names --------------------------------------------------------------------

// Weekday name (1 = Sunday) padded to 9 characters, Windows-1252; 9 blanks
// outside 1 to 7.
std::string weekdayName(int weekday);
// Month name padded to 10 characters; 10 blanks outside 1 to 12.
std::string monthName(int month);

// ---- Easter and the feasts ------------------------------------------------------

// Easter Sunday of a year of the Gregorian calendar (1584 to 9999).
std::int32_t easterSunday(int year) noexcept;

struct Feast {
    std::string_view name;  // Windows-1252
    std::int32_t date = 0;
    bool sunday = false;    // the list's logical
};
// The year's feasts in calendar order, from New Year to Christmas.
std::vector<Feast> feastsOfYear(int year);

// ---- small texts -------------------------------------------------------------------

// The number with leading zeros to the width ("05", "0024").
std::string zeroPadded(int n, int width = 2);
// A text of the digits 0 to 9 only, not empty.
bool isDigitText(std::string_view text) noexcept;

// The time of day "hh:mm:ss" as the program's TIME() gives it.
std::string timeOfDay(xbase::Vm& vm);

// ---- 12-hour times --------------------------------------------------------------

// "hh:mm" + "A" or "P" of a time "hh:mm[:ss]": hours 13 to 23 become 01 to
// 11 with "P", 00 to 12 keep their number with "A". Nothing when the text
// is not such a time.
std::optional<std::string> twelveHourTime(std::string_view time);

// What is wrong with a time typed as "hh:mm:X" (X = A or P, any case), one
// message per fault, Windows-1252; empty when it is right.
std::vector<std::string> twelveHourTimeFaults(std::string_view text);

}  // namespace zx::common
