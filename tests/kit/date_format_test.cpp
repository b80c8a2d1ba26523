#include "kit/date_format.h"

#include <gtest/gtest.h>

#include "kit/julian_date.h"

namespace zx::kit {
namespace {

TEST(JulianDate, KnownDaysAndRoundTrips) {
    EXPECT_EQ(julianDay(2000, 1, 1), 2451545);
    EXPECT_EQ(julianDay(1970, 1, 1), 2440588);
    EXPECT_EQ(calendarDate(2451545), (CalendarDate{2000, 1, 1}));
    EXPECT_EQ(calendarDate(0), (CalendarDate{}));
    EXPECT_NE(julianDay(2024, 2, 29), 0);
    EXPECT_EQ(julianDay(2023, 2, 29), 0);
    EXPECT_EQ(julianDay(1900, 2, 29), 0);
    EXPECT_NE(julianDay(2000, 2, 29), 0);
    EXPECT_EQ(julianDay(2024, 4, 31), 0);
    EXPECT_EQ(julianDay(2024, 13, 1), 0);
    EXPECT_EQ(julianDay(0, 1, 1), 0);
    EXPECT_EQ(julianDay(10000, 1, 1), 0);
    for (std::int32_t jd = julianDay(1899, 12, 1); jd < julianDay(2101, 3, 1); jd += 7) {
        const CalendarDate c = calendarDate(jd);
        ASSERT_EQ(julianDay(c.year, c.month, c.day), jd);
    }
    EXPECT_EQ(julianDay(2024, 3, 1) - julianDay(2024, 2, 28), 2);
}

TEST(DateFormat, FormatsWithAndWithoutCentury) {
    const std::int32_t day = julianDay(2024, 2, 1);
    EXPECT_EQ(DateFormat{}.format(day), "01/02/2024");
    EXPECT_EQ(DateFormat{}.format(0), "  /  /    ");
    EXPECT_EQ((DateFormat{"dd/mm/yyyy", false}).format(day), "01/02/24");
    EXPECT_EQ((DateFormat{"dd/mm/yyyy", false}).effectivePattern(), "dd/mm/yy");
    EXPECT_EQ((DateFormat{"dd/mm/yy", true}).effectivePattern(), "dd/mm/yyyy");
    EXPECT_EQ((DateFormat{"YYYY-MM-DD"}).format(day), "2024-02-01");
    EXPECT_EQ((DateFormat{"mm/dd/yyyy"}).format(day), "02/01/2024");
    EXPECT_EQ((DateFormat{"dd.mm.yyyy"}).format(julianDay(9, 12, 31)), "31.12.0009");
}

struct ParseCase {
    const char* text;
    DateFormat format;
    DateFormat::Reading reading;
    int year, month, day;
};

TEST(DateFormat, ReadsTypedDates) {
    using R = DateFormat::Reading;
    const DateFormat dmy;
    const DateFormat shortYear{"dd/mm/yyyy", false};
    const DateFormat shortYear1950{"dd/mm/yyyy", false, 1950};
    const ParseCase cases[] = {
        {"  /  /    ", dmy, R::Empty, 0, 0, 0},
        {"01/02/2024", dmy, R::Valid, 2024, 2, 1},
        {" 1/ 2/2024", dmy, R::Valid, 2024, 2, 1},
        {"1 /2 /2024", dmy, R::Valid, 2024, 2, 1},
        {"29/02/2024", dmy, R::Valid, 2024, 2, 29},
        {"0 1/02/2024", dmy, R::Invalid, 0, 0, 0},
        {"0 /02/2024", dmy, R::Invalid, 0, 0, 0},  // day 0
        {"31/02/2024", dmy, R::Invalid, 0, 0, 0},
        {"01/13/2024", dmy, R::Invalid, 0, 0, 0},
        {"01/02/    ", dmy, R::Invalid, 0, 0, 0},  // partly typed
        {"01/  /2024", dmy, R::Invalid, 0, 0, 0},
        {"01/02/2 24", dmy, R::Invalid, 0, 0, 0},
        {"ab/02/2024", dmy, R::Invalid, 0, 0, 0},
        {"01/02/24", shortYear, R::Valid, 1924, 2, 1},
        {"01/02/24", shortYear1950, R::Valid, 2024, 2, 1},
        {"01/02/75", shortYear1950, R::Valid, 1975, 2, 1},
        {"  /  /  ", shortYear, R::Empty, 0, 0, 0},
        {"01/02/24  ", dmy, R::Valid, 1924, 2, 1},  // two digits typed with the century on
    };
    for (const auto& c : cases) {
        const auto parsed = c.format.parse(c.text);
        EXPECT_EQ(parsed.reading, c.reading) << c.text;
        if (c.reading == R::Valid) {
            EXPECT_EQ(calendarDate(parsed.julian), (CalendarDate{c.year, c.month, c.day})) << c.text;
        } else {
            EXPECT_EQ(parsed.julian, 0) << c.text;
        }
    }
}

}  // namespace
}  // namespace zx::kit
