#include <gtest/gtest.h>

#include "xbase_test_support.h"

namespace zx::xbase {
namespace {

TEST(Date, JulianDays) {
    struct Case {
        int y, m, d;
        std::int32_t julian;
    };
    const Case cases[] = {
        {2000, 1, 1, 2451545}, {1, 1, 1, 1721426},  {9999, 12, 31, 5373484}, {2024, 2, 29, 2460370},
        {2023, 2, 29, 0},      {2024, 13, 1, 0},    {2024, 4, 31, 0},        {0, 1, 1, 0},
        {1900, 2, 29, 0},      {2000, 2, 29, 2451604},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(julianFromYmd(c.y, c.m, c.d), c.julian) << c.y << "-" << c.m << "-" << c.d;
        if (c.julian) {
            Ymd back = ymdFromJulian(c.julian);
            EXPECT_EQ(back.year, c.y);
            EXPECT_EQ(back.month, c.m);
            EXPECT_EQ(back.day, c.d);
        }
    }
    EXPECT_EQ(dayOfWeek(2451545), 7);  // 2000-01-01 was a Saturday
    EXPECT_EQ(dayOfWeek(2451546), 1);
    EXPECT_EQ(dayOfWeek(0), 0);
}

TEST(Date, FormatAndParseWithSetDate) {
    const std::int32_t d = julianFromYmd(2024, 3, 5);
    struct FormatCase {
        std::int32_t julian;
        const char* format;
        const char* text;
    };
    const FormatCase formats[] = {
        {d, "dd/mm/yyyy", "05/03/2024"}, {d, "mm/dd/yy", "03/05/24"}, {d, "yyyy.mm.dd", "2024.03.05"},
        {d, "DD-MM-YYYY", "05-03-2024"}, {0, "dd/mm/yyyy", "  /  /    "}, {0, "mm/dd/yy", "  /  /  "},
    };
    for (const auto& c : formats) EXPECT_EQ(formatDate(c.julian, c.format), c.text) << c.format;

    struct ParseCase {
        const char* text;
        const char* format;
        int epoch;
        int y, m, d;  // 0: the empty date
    };
    const ParseCase parses[] = {
        {"05/03/2024", "dd/mm/yyyy", 1900, 2024, 3, 5},
        {"5/3/2024", "dd/mm/yyyy", 1900, 2024, 3, 5},
        {"5/3/24", "dd/mm/yyyy", 1900, 1924, 3, 5},
        {"5/3/24", "dd/mm/yyyy", 1950, 2024, 3, 5},
        {"5/3/49", "dd/mm/yy", 1950, 2049, 3, 5},
        {"5/3/50", "dd/mm/yy", 1950, 1950, 3, 5},
        {"03/05/2024", "mm/dd/yyyy", 1900, 2024, 3, 5},
        {"2024.03.05", "yyyy.mm.dd", 1900, 2024, 3, 5},
        {"  /  /    ", "dd/mm/yyyy", 1900, 0, 0, 0},
        {"31/02/2024", "dd/mm/yyyy", 1900, 0, 0, 0},
        {"abc", "dd/mm/yyyy", 1900, 0, 0, 0},
        {"", "dd/mm/yyyy", 1900, 0, 0, 0},
    };
    for (const auto& c : parses) {
        std::int32_t expected = c.y ? julianFromYmd(c.y, c.m, c.d) : 0;
        EXPECT_EQ(parseDate(c.text, c.format, c.epoch), expected) << c.text << " " << c.format;
    }
    EXPECT_EQ(dateToDtos(d), "20240305");
    EXPECT_EQ(dateToDtos(0), "        ");
    EXPECT_EQ(dtosToJulian("20240305"), d);
    EXPECT_EQ(dtosToJulian("2024035"), 0);
    EXPECT_EQ(dtosToJulian("        "), 0);
    EXPECT_EQ(dtosToJulian("20241305"), 0);
}

TEST(Date, ArithmeticAndEmptyDates) {
    Vm vm;
    vm.memvars().put(*vm.symbol("D1"), Value::date(julianFromYmd(2024, 3, 5)));
    vm.memvars().put(*vm.symbol("D2"), Value::date(julianFromYmd(2024, 1, 1)));
    vm.memvars().put(*vm.symbol("DE"), Value::emptyDate());
    vm.memvars().put(*vm.symbol("DMAX"), Value::date(julianFromYmd(9999, 12, 31)));
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"d1 + 1", "D\t20240306"},
        {"1 + d1", "D\t20240306"},
        {"d1 - 5", "D\t20240229"},
        {"d1 + 1.9", "D\t20240306"},      // days are whole
        {"d1 - d2", "N\t64"},
        {"d2 - d1", "N\t-64"},
        {"de + 1", "D\t        "},        // the empty date stays empty
        {"de - 1", "D\t        "},
        {"dmax + 1", "D\t        "},      // past 9999-12-31: empty
        {"de - d1", "N\t-2460375"},       // the empty date counts as day 0
        {"d1 > d2", "L\t.T."},
        {"de < d2", "L\t.T."},
        {"de == de", "L\t.T."},
        {"d1 = d1", "L\t.T."},
        {"d1 + d2", "E\t1|1081|Argumento erróneo|+"},
        {"d1 * 2", "E\t1|1083|Argumento erróneo|*"},
        {"d1 < 5", "E\t1|1073|Argumento erróneo|<"},
    };
    for (const Case& c : cases) EXPECT_EQ(testing::show(vm, c.expr), c.shown) << c.expr;
    vm.evalMacro("dx := d1, dx++");
    EXPECT_EQ(testing::show(vm, "dx"), "D\t20240306");
}

}  // namespace
}  // namespace zx::xbase
