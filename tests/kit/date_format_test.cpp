#include "kit/date_format.h"

#include <gtest/gtest.h>

#include "xbase/date.h"
#include "xbase/settings.h"

namespace zx::kit {
namespace {

using xbase::julianFromYmd;
using xbase::ymdFromJulian;

TEST(DateFormat, FormatsWithAndWithoutCentury) {
    const std::int32_t day = julianFromYmd(2024, 2, 1);
    EXPECT_EQ(DateFormat{}.format(day), "01/02/2024");
    EXPECT_EQ(DateFormat{}.format(0), "  /  /    ");
    EXPECT_EQ((DateFormat{"dd/mm/yyyy", false}).format(day), "01/02/24");
    EXPECT_EQ((DateFormat{"dd/mm/yyyy", false}).effectivePattern(), "dd/mm/yy");
    EXPECT_EQ((DateFormat{"dd/mm/yy", true}).effectivePattern(), "dd/mm/yyyy");
    EXPECT_EQ((DateFormat{"YYYY-MM-DD"}).format(day), "2024-02-01");
    EXPECT_EQ((DateFormat{"mm/dd/yyyy"}).format(day), "02/01/2024");
    EXPECT_EQ((DateFormat{"dd.mm.yyyy"}).format(julianFromYmd(9, 12, 31)), "31.12.0009");
}

TEST(DateFormat, TakenFromTheRuntimesSettings) {
    xbase::Settings settings;
    settings.setCentury(false);
    settings.epoch = 1950;
    const DateFormat f = DateFormat::of(settings);
    EXPECT_EQ(f.effectivePattern(), "dd/mm/yy");
    EXPECT_EQ(f.epoch, 1950);
    EXPECT_EQ(f.format(julianFromYmd(2024, 2, 1)), "01/02/24");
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
            const xbase::Ymd ymd = ymdFromJulian(parsed.julian);
            EXPECT_EQ(ymd.year * 10000 + ymd.month * 100 + ymd.day, c.year * 10000 + c.month * 100 + c.day) << c.text;
        } else {
            EXPECT_EQ(parsed.julian, 0) << c.text;
        }
    }
}

}  // namespace
}  // namespace zx::kit
