// Numbers, dates and index keys as the table files store them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "xbase/rdd/cdx_key.h"
#include "xbase/rdd/julian_date.h"
#include "xbase/rdd/number_text.h"
#include "xbase/rdd/rdd_error.h"

namespace zx::xbase::rdd {
namespace {

struct NumberCase {
    double value;
    int width;
    int decimals;
    std::optional<std::string> text;
};

TEST(NumberText, FormatsRoundedAndRightAligned) {
    const NumberCase cases[] = {
        {3.14159, 8, 2, "    3.14"},
        {2.675, 6, 2, "  2.68"},     // rounds on the decimal form, not the binary one
        {1.005, 5, 2, " 1.01"},
        {-1.005, 6, 2, " -1.01"},
        {-0.001, 5, 2, " 0.00"},     // no negative zero
        {99.995, 6, 2, "100.00"},    // the carry reaches the integer part
        {99.995, 5, 2, std::nullopt},
        {123456, 5, 0, std::nullopt},
        {12345, 5, 0, "12345"},
        {-1234, 5, 0, "-1234"},
        {-12345, 5, 0, std::nullopt},
        {0.5, 3, 0, "  1"},
        {-0.5, 3, 0, " -1"},
        {1e15, 20, 2, " 1000000000000000.00"},
        {7, 10, 3, "     7.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatNumber(c.value, c.width, c.decimals), c.text);
    }
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity(), 10, 0), std::nullopt);
    EXPECT_EQ(formatNumber(std::nan(""), 10, 0), std::nullopt);
}

TEST(NumberText, ParsesFieldText) {
    EXPECT_DOUBLE_EQ(parseNumber("   1500.25"), 1500.25);
    EXPECT_DOUBLE_EQ(parseNumber("     -20.5"), -20.5);
    EXPECT_DOUBLE_EQ(parseNumber("          "), 0);
    EXPECT_DOUBLE_EQ(parseNumber("**********"), 0);
    EXPECT_DOUBLE_EQ(parseNumber("+7"), 7);
    EXPECT_DOUBLE_EQ(roundDecimal(1.005, 2), 1.01);
    EXPECT_DOUBLE_EQ(roundDecimal(-2.5, 0), -3);
}

TEST(JulianDate, KnownDaysAndRoundTrip) {
    EXPECT_EQ(julianFromYmd(2000, 1, 1), 2451545);
    EXPECT_EQ(julianFromYmd(1970, 1, 1), 2440588);
    EXPECT_EQ(julianFromYmd(2024, 2, 29), 2460370);
    EXPECT_EQ(julianFromYmd(2023, 2, 29), 0);
    EXPECT_EQ(julianFromYmd(2023, 13, 1), 0);
    EXPECT_EQ(julianFromText("20240229"), 2460370);
    EXPECT_EQ(julianFromText("        "), 0);
    EXPECT_EQ(julianFromText("2024022X"), 0);
    EXPECT_EQ(julianFromText("20230229"), 0);
    EXPECT_EQ(dateText(0), "        ");
    EXPECT_EQ(dateText(2451545), "20000101");
    for (std::int64_t j = julianFromYmd(1, 1, 1); j < julianFromYmd(9999, 12, 31); j += 997) {
        const Ymd d = ymdFromJulian(j);
        ASSERT_EQ(julianFromYmd(d.year, d.month, d.day), j);
    }
}

TEST(CdxKey, NumericBytesFollowNumericOrder) {
    std::vector<double> values = {-1e300, -12345.5, -1, -0.25, 0, 1e-300, 0.25, 1, 2, 1e10, 1e300};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    for (int i = 0; i < 200; ++i) values.push_back(dist(rng));
    std::vector<std::string> keys;
    for (double v : values) keys.push_back(numericKey(v));
    std::vector<std::size_t> byValue(values.size()), byKey(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) byValue[i] = byKey[i] = i;
    std::sort(byValue.begin(), byValue.end(), [&](auto a, auto b) { return values[a] < values[b]; });
    std::sort(byKey.begin(), byKey.end(), [&](auto a, auto b) { return keys[a] < keys[b]; });
    EXPECT_EQ(byValue, byKey);
    for (double v : values) EXPECT_DOUBLE_EQ(numberFromKey(numericKey(v)), v);
    EXPECT_EQ(numericKey(-0.0), numericKey(0.0));
    EXPECT_EQ(numericKey(0.0), std::string("\x80\0\0\0\0\0\0\0", 8));
}

TEST(CdxKey, TypedKeysAndTypeErrors) {
    EXPECT_EQ(keyBytes(FieldValue::text("abc"), KeyType::Character, 5, "t"), "abc  ");
    EXPECT_EQ(keyBytes(FieldValue::text("abcdefg"), KeyType::Character, 5, "t"), "abcde");
    EXPECT_EQ(seekBytes(FieldValue::text("ab"), KeyType::Character, 5, "t"), "ab");
    EXPECT_EQ(keyBytes(FieldValue::logical(true), KeyType::Logical, 1, "t"), "T");
    EXPECT_EQ(keyBytes(FieldValue::date(2451545), KeyType::Date, 8, "t"), numericKey(2451545));
    try {
        keyBytes(FieldValue::number(1), KeyType::Character, 5, "t");
        FAIL();
    } catch (const RddError& e) {
        EXPECT_EQ(e.genCode, GenCode::DataType);
    }
    EXPECT_THROW(keyTypeOf(FieldValue::null(), "t"), RddError);
}

}  // namespace
}  // namespace zx::xbase::rdd
