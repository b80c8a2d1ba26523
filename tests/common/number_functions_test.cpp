#include <gtest/gtest.h>

#include "common/number_rounding.h"
#include "text_test_support.h"

namespace zx::common {
namespace {

using testing::Case;
using testing::CommonTest;

class NumberTest : public CommonTest {};

TEST_F(NumberTest, Rounding) {
    const Case cases[] = {
        {"XROUND(1.235)", "N:1.24"},
        {"XROUND(1.234)", "N:1.23"},
        {"XROUND(-1.236)", "N:-1.24"},
        {"XROUND(-1.235)", "N:-1.24"},   // half away from zero
        {"XROUND(2.5, 0)", "N:3"},
        {"XROUND(1.005, 2)", "N:1.01"},  // on the decimal digits
        {"XROUND(1.5)", "N:1.5"},        // no more decimals than asked: unchanged
        {"XROUND(7)", "N:7"},
        {"XROUND()", "N:0"},
        {"XROUND(0.1 + 0.2, 2) == 0.3", "L:.T."},
        {"NMROUND(1.235)", "N:1.24"},
        {"NMROUND(2.45, 1)", "N:2.5"},
        {"XROUND('1')", "E:1/4014/XROUND"},
        {"TRUNCAR(1.239)", "N:1.23"},
        {"TRUNCAR(-1.239)", "N:-1.23"},
        {"TRUNCAR(1.23)", "N:1.23"},     // no cut below a decimal it has
        {"TRUNCAR()", "N:0.00"},
        {"ZXTRUNCATE(1.2399, 3)", "N:1.239"},
        {"ZXTRUNCATE(2.675, 2)", "N:2.67"},
        {"ZXTRUNCATE(1234.5, 0)", "N:1234"},
        {"ZXINT(7)", "N:7"},
        {"ZXINT(-7.9)", "N:-7"},
        {"ZXINT(7.9)", "N:7"},
        {"ZX_INT2D(0)", "N:0"},
        {"ZX_INT2D(3.14159)", "N:3.14"},
        {"ZX_INT2D(-3.149)", "N:-3.14"},
    };
    expectCases(cases);
}

TEST_F(NumberTest, RoundingKeepsTheDecimalsSetting) {
    vm.evalMacro("SET(3, 5)");
    EXPECT_EQ(eval("XROUND(1.23456, 2)"), "N:1.23");
    EXPECT_EQ(eval("NMROUND(1.23456, 3)"), "N:1.235");
    EXPECT_EQ(eval("SET(3)"), "N:5");
    EXPECT_EQ(eval("STR(10 / 3)"), "C:         3.33333");
}

TEST_F(NumberTest, BiasedRounding) {
    vm.registry().defineClass("TSettingsProbe").data("nRedondeo").data("nDec_0_4");
    vm.evalMacro("oZx := TSettingsProbe()");
    const Case plain[] = {
        {"ZXROUND(1.234)", "N:1.23"},  // no settings: 2 decimals, plain rounding
        {"ZXROUND(1.235)", "N:1.24"},
        {"ZXROUND(1.234, 1)", "N:1.2"},
    };
    expectCases(plain);
    vm.evalMacro("oZx:nRedondeo := 1");
    vm.evalMacro("oZx:nDec_0_4 := 10");
    const Case up[] = {
        {"ZXROUND(1.21)", "N:1.3"},    // went down: one unit of the last place up
        {"ZXROUND(1.25)", "N:1.3"},    // went up: as rounded
        {"ZXROUND(1.2)", "N:1.2"},     // nothing dropped
        {"ZXROUND(1.21, 0)", "N:2"},
    };
    expectCases(up);
    vm.evalMacro("oZx:nDec_0_4 := 5");
    EXPECT_EQ(eval("ZXROUND(1.21)"), "N:1.25");
    EXPECT_EQ(eval("ZXROUND(1.21) == 1.25"), "L:.T.");
}

TEST_F(NumberTest, DivisionPercentagesAndPrices) {
    const Case cases[] = {
        {"DIV(5, 0)", "N:0"},
        {"DIV(0, 5)", "N:0"},
        {"DIV(10, 4)", "N:2.50"},
        {"DIV(10, 5)", "N:2.00"},
        {"RATA(25, 200)", "N:12.50"},
        {"RATA(25, 200) == 12.5", "L:.T."},
        {"RATA(1, 0)", "N:0"},
        {"DIV('a', 2)", "E:1/1083/*"},
        {"PORCEN(200, 15)", "N:30.00"},
        {"PORCEN(33.33, 10)", "N:3.33"},
        {"PORCEN(33.33, 10, 3)", "N:3.333"},
        {"PORCEN(200, 0)", "N:0"},
        {"ZXCALPRECIO(100, 20, 'C')", "N:120.00"},  // margin on cost
        {"ZXCALPRECIO(100, 20, 'P')", "N:125.00"},  // margin on price
        {"ZXCALPRECIO(100, 100, 'P')", "N:0"},
        {"ZXCALPRECIO(100, 20)", "N:125.00"},       // no oZx:cCalPrecio: on price
        {"ROUND(TASAAMORT(12, 12, 1000), 2)", "N:1088.85"},
        {"TASAAMORT(0, 12, 1000)", "E:5/1340//"},   // no interest: division by zero
    };
    expectCases(cases);
}

TEST_F(NumberTest, ColumnTotals) {
    vm.evalMacro("aRows := {{'a', 1, 2.5, .T.}, {'b', 2, 1.25, .F.}, {'c', 3, 'x', .T.}}");
    const Case cases[] = {
        {"ATOTALES(aRows)", "{N:0,N:6,N:3.75,N:0}"},
        {"ATOTALES(aRows, NIL, 4)", "{N:0,N:4,N:2.5,N:0}"},
        {"ATOTALES(aRows, {|r, c| c == 2})", "{N:0,N:6,N:0,N:0}"},
        {"ATOTALES(aRows, {|r, c| r[1] != 'a'})", "{N:0,N:5,N:1.25,N:0}"},
        {"LEN(ATOTALES({}))", "N:28"},
        {"ATOTALES({1, 2})[28]", "N:0"},
    };
    expectCases(cases);
}

TEST(Truncation, DecimalDigitsNotBinaryOnes) {
    EXPECT_EQ(truncateDecimals(1.23, 2), 1.23);
    EXPECT_EQ(truncateDecimals(0.1 + 0.2, 2), 0.3);
    EXPECT_EQ(truncateDecimals(-0.001, 2), 0.0);
    EXPECT_EQ(truncateDecimals(1234.0, -2), 1200.0);
    EXPECT_EQ(truncateDecimals(1e20, 2), 1e20);
}

}  // namespace
}  // namespace zx::common
