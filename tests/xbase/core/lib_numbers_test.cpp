// Numeric functions: ROUND INT ABS MOD MAX MIN SQRT EXP LOG, with the width
// and decimals of their results.
#include "xbase/core/lib_test_support.h"

namespace zx::xbase {
namespace {

using libtest::Case;
using libtest::eval;
using libtest::expectCases;

class LibNumbers : public ::testing::Test {
protected:
    Vm vm;
};

// Rendered with (width, decimals).
TEST_F(LibNumbers, RoundHalfAwayFromZeroOnTheDecimalValue) {
    const Case cases[] = {
        {"ROUND(1.005, 2)", "N:1.01 (10,2)"},
        {"ROUND(-1.005, 2)", "N:-1.01 (10,2)"},
        {"ROUND(1.235, 2)", "N:1.24 (10,2)"},
        {"ROUND(1.234, 2)", "N:1.23 (10,2)"},
        {"ROUND(-1.236, 2)", "N:-1.24 (10,2)"},
        {"ROUND(0.125, 2)", "N:0.13 (10,2)"},
        {"ROUND(2.675, 2)", "N:2.68 (10,2)"},
        {"ROUND(2.5, 0)", "N:3 (10,0)"},
        {"ROUND(-2.5, 0)", "N:-3 (10,0)"},
        {"ROUND(0.5, 0)", "N:1 (10,0)"},
        {"ROUND(0.49999, 0)", "N:0 (10,0)"},
        {"ROUND(5, 2)", "N:5.00 (10,2)"},
        {"ROUND(1234.5678, -2)", "N:1200 (10,0)"},
        {"ROUND(1250, -2)", "N:1300 (10,0)"},
        {"ROUND(1.23456789, 4)", "N:1.2346 (10,4)"},
        {"ROUND(123456789012.5, 0)", "N:123456789013 (20,0)"},
        {"ROUND(10/3, 1)", "N:3.3 (10,1)"},
        {"ROUND('a', 2)", "E:1/1094/ROUND"},
        {"ROUND(1.5, 'a')", "E:1/1094/ROUND"},
    };
    expectCases(vm, cases, true);
    // STR shows the rounded number in its width.
    EXPECT_EQ(eval(vm, "STR(ROUND(1.005, 2))"), "C:         1.01");
}

TEST_F(LibNumbers, IntAbsMod) {
    const Case cases[] = {
        {"INT(7.9)", "N:7"},
        {"INT(-7.9)", "N:-7"},
        {"INT(10/4)", "N:2"},
        {"INT(7)", "N:7"},
        {"INT(0.5)", "N:0"},
        {"INT('7')", "E:1/1090/INT"},
        {"ABS(-5)", "N:5"},
        {"ABS(5)", "N:5"},
        {"ABS(-1.25)", "N:1.25"},
        {"ABS(0)", "N:0"},
        {"ABS(NIL)", "E:1/1089/ABS"},
        {"MOD(5, 3)", "N:2.00"},
        {"MOD(-5, 3)", "N:1.00"},
        {"MOD(5, -3)", "N:-1.00"},
        {"MOD(-5, -3)", "N:-2.00"},
        {"MOD(6, 3)", "N:0.00"},
        {"MOD(-6, 3)", "N:0.00"},
        {"MOD(7, -1)", "N:0.00"},
        {"MOD(5.5, 2)", "N:1.50"},
        {"MOD(-5.5, 2)", "N:0.50"},
        {"MOD(5, 0)", "E:5/1341/%"},
        {"MOD(5, 'a')", "E:1/1085/%"},
    };
    expectCases(vm, cases);
}

TEST_F(LibNumbers, MaxMin) {
    const Case cases[] = {
        {"MAX(1, 2)", "N:2"},
        {"MAX(2, 1)", "N:2"},
        {"MAX(-1.5, -2)", "N:-1.5"},
        {"MIN(1, 2)", "N:1"},
        {"MIN(2.25, 2.5)", "N:2.25"},
        {"MAX(STOD('20240101'), STOD('20240102'))", "D:20240102"},
        {"MIN(STOD('20240101'), STOD('20240102'))", "D:20240101"},
        {"MAX(.T., .F.)", "L:.T."},
        {"MIN(.T., .F.)", "L:.F."},
        {"MAX(1, 'a')", "E:1/1093/MAX"},
        {"MIN('a', 'b')", "E:1/1092/MIN"},
        {"MAX(1)", "E:1/1093/MAX"},
    };
    expectCases(vm, cases);
}

TEST_F(LibNumbers, ComputedFunctionsCarrySetDecimals) {
    const Case cases[] = {
        {"SQRT(16)", "N:4.00 (10,2)"},
        {"SQRT(2)", "N:1.41 (10,2)"},
        {"SQRT(0)", "N:0.00 (10,2)"},
        {"SQRT(-4)", "N:0.00 (10,2)"},
        {"EXP(0)", "N:1.00 (10,2)"},
        {"EXP(1)", "N:2.72 (10,2)"},
        {"LOG(1)", "N:0.00 (10,2)"},
        {"LOG(EXP(2))", "N:2.00 (10,2)"},
        {"SQRT('a')", "E:1/1097/SQRT"},
        {"EXP(NIL)", "E:1/1096/EXP"},
        {"LOG({})", "E:1/1095/LOG"},
    };
    expectCases(vm, cases, true);
    vm.settings().set(setid::Decimals, Value(4));
    EXPECT_EQ(eval(vm, "SQRT(2)", true), "N:1.4142 (10,4)");
    // Out of range results show as asterisks, never as a wrong number.
    EXPECT_EQ(eval(vm, "STR(LOG(0)) == REPLICATE('*', LEN(STR(LOG(0))))"), "L:.T.");
    EXPECT_EQ(eval(vm, "STR(LOG(-1), 8, 2)"), "C:********");
    EXPECT_EQ(eval(vm, "STR(EXP(1000), 8)"), "C:********");
}

}  // namespace
}  // namespace zx::xbase
