#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "support/comma_locale.h"
#include "support/value_show.h"
#include "xbase_test_support.h"

namespace zx::xbase {
namespace {

TEST(Number, FormatLikeStr) {
    struct Case {
        double value;
        int length, decimals;
        const char* text;
    };
    const Case cases[] = {
        {1.5, 10, 1, "       1.5"},
        {1.005, 10, 2, "      1.01"},   // half away from zero on the decimal value
        {-1.005, 10, 2, "     -1.01"},
        {2.5, 5, 0, "    3"},
        {-2.5, 5, 0, "   -3"},
        {2.675, 6, 2, "  2.68"},
        {0.125, 5, 2, " 0.13"},
        {1.0149999999999999, 6, 2, "  1.02"},  // 1.015 as arithmetic leaves it
        {12345, 5, 0, "12345"},
        {123456, 5, 0, "*****"},         // overflow: asterisks of the width
        {-1234, 5, 0, "-1234"},
        {-12345, 5, 0, "*****"},
        {1234.567, 8, 2, " 1234.57"},
        {1234.567, 7, 2, "1234.57"},
        {1234.567, 6, 2, "******"},
        {0.0, 5, 2, " 0.00"},
        {-0.001, 6, 2, "  0.00"},        // never "-0.00"
        {1e15, 20, 0, "    1000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.length, c.decimals), c.text) << c.value << " " << c.length << " " << c.decimals;
}

// Texts longer than any fixed buffer: hundreds of decimals asked for, wide
// fields and the largest doubles. At most kMaxShownDecimals places show.
TEST(Number, FormatManyDecimalsAndWideFields) {
    const std::string sixtyZeros(kMaxShownDecimals, '0');
    EXPECT_EQ(formatNumber(1.0, 1000, 500), std::string(1000 - 62, ' ') + "1." + sixtyZeros);
    EXPECT_EQ(formatNumber(1.0, 400, 380), std::string(400 - 62, ' ') + "1." + sixtyZeros);
    EXPECT_EQ(formatNumber(-1.5, 63, 399), "-1.5" + std::string(kMaxShownDecimals - 1, '0'));
    const std::string biggest = formatNumber(-1.7976931348623157e308, 400, 390);
    ASSERT_EQ(biggest.size(), 400u);
    EXPECT_EQ(biggest.substr(biggest.size() - 61), "." + sixtyZeros);
    EXPECT_EQ(biggest.find_first_not_of(' '), 400u - 371u);  // sign, 309 digits, point, 60 decimals
    EXPECT_EQ(formatNumber(1e308, 300, 10), std::string(300, '*'));
    EXPECT_EQ(fixedText(2.5, 1000).size(), 2u + kMaxShownDecimals);
    EXPECT_EQ(fixedText(std::nan(""), 2), "");

    // A number carrying more decimals than show (a literal with hundreds).
    const Value many = Value::number(1.25, 1, 500);
    EXPECT_EQ(formatNumber(many), "1.25" + std::string(kMaxShownDecimals - 2, '0'));
    EXPECT_EQ(numberText(many), formatNumber(many));
}

// STRZERO's text from STR's: zeros in place of the leading blanks, the sign first.
TEST(Number, ZeroFill) {
    const std::pair<const char*, const char*> cases[] = {
        {"   12", "00012"}, {"  -12", "-0012"}, {" 1.50", "01.50"}, {"-1.5", "-1.5"}, {"***", "***"}, {"", ""},
        {"   ", "000"},
    };
    for (const auto& [str, zeros] : cases) EXPECT_EQ(zeroFill(str), zeros) << str;
}

// VAL's number for C++ callers: the decimals written and the width read.
TEST(Number, ValNumberKeepsWidthAndDecimals) {
    struct Case {
        const char* text;
        double value;
        int width, decimals;
    };
    const Case cases[] = {
        {"12.50", 12.5, 2, 2}, {"  7", 7, 3, 0}, {"-1.5", -1.5, 2, 1}, {".5", 0.5, 1, 1},
        {"12abc", 12, 5, 0},   {"abc", 0, 3, 0}, {"", 0, 10, 0},       {"1,5", 1, 3, 0},
    };
    for (const Case& c : cases) {
        const Value v = valNumber(c.text);
        EXPECT_DOUBLE_EQ(v.num(), c.value) << c.text;
        EXPECT_EQ(v.width(), c.width) << c.text;
        EXPECT_EQ(v.decimals(), c.decimals) << c.text;
    }
    EXPECT_EQ(valNumber(std::string(70000, '9')).width(), 0xFFFF);
}

TEST(Number, RoundHalfAwayFromZero) {
    struct Case {
        double value;
        int decimals;
        double expected;
    };
    const Case cases[] = {
        {1.005, 2, 1.01}, {2.5, 0, 3},     {-2.5, 0, -3},     {1.235, 2, 1.24}, {1.234, 2, 1.23},
        {-1.236, 2, -1.24}, {1234.5, -1, 1230}, {1250, -2, 1300}, {0.0049, 2, 0}, {0.005, 2, 0.01},
        {9.995, 2, 10},   {0.1 + 0.2, 2, 0.3}, {7, 2, 7},        {0, 2, 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(roundHalfAway(c.value, c.decimals), c.expected) << c.value;
}

TEST(Number, ParseLikeVal) {
    struct Case {
        const char* text;
        double value;
        int decimals;
        std::size_t consumed;
    };
    const Case cases[] = {
        {"  12.50abc", 12.5, 2, 7}, {"-3", -3, 0, 2}, {".5", 0.5, 1, 2},  {"abc", 0, 0, 0},
        {"1,5", 1, 0, 1},           {"+7", 7, 0, 2},  {"- 5", 0, 0, 0},   {"", 0, 0, 0},
        {"007", 7, 0, 3},
    };
    for (const Case& c : cases) {
        ParsedNumber p = parseNumber(c.text);
        EXPECT_DOUBLE_EQ(p.value, c.value) << c.text;
        EXPECT_EQ(p.decimals, c.decimals) << c.text;
        EXPECT_EQ(p.consumed, c.consumed) << c.text;
    }
}

// VAL reads the double nearest to the decimal text, short or long.
TEST(Number, ParseIsCorrectlyRounded) {
    for (const char* text : {"0.1", "0.3", "1.005", "2.675", "123456789012.345", "999999999999999", "0.000000000000001",
                             "1234567890123456.7", "9007199254740993", "0.1234567890123456789", "3.14159265358979"}) {
        double expected = 0.0;
        std::from_chars(text, text + std::strlen(text), expected);
        EXPECT_EQ(parseNumber(text).value, expected) << text;
        EXPECT_EQ(parseNumber(std::string("-") + text).value, -expected) << text;
    }
}

// Width and decimals that literals and operators give (Clipper's rules).
TEST(Number, ArithmeticKeepsWidthAndDecimals) {
    Vm vm;
    struct Case {
        const char* expr;
        const char* text;  // LTRIM(STR(x))
        int decimals;
        const char* str;   // STR(x) without width
    };
    const Case cases[] = {
        {"1", "1", 0, "         1"},
        {"12", "12", 0, "        12"},
        {"1.5", "1.5", 1, "         1.5"},
        {"10/4", "2.50", 2, "         2.50"},
        {"10/2", "5", 0, "         5"},  // whole constants: a whole quotient
        {"100 / 10 / 5", "2", 0, "         2"},
        {"10 / 4 * 2", "5.00", 2, "         5.00"},
        {"7.5/2.5", "3.00", 2, "         3.00"},
        {"1/3", "0.33", 2, "         0.33"},
        {"1.5 + 1.25", "2.75", 2, "         2.75"},
        {"1.5 + 1.5", "3.0", 1, "         3.0"},
        {"3 - 1.50", "1.50", 2, "         1.50"},
        {"1.5 * 1.25", "1.875", 3, "         1.875"},
        {"2 * 3", "6", 0, "         6"},
        {"7 % 3", "1", 0, "         1"},  // whole constants: a whole remainder
        {"8 % 3", "2", 0, "         2"},
        {"-7 % 3", "-1", 0, "        -1"},
        {"7 % -3", "1", 0, "         1"},
        {"7.5 % 2", "1.50", 2, "         1.50"},
        {"2 ^ 3", "8.00", 2, "         8.00"},
        {"2 ** 0.5", "1.41", 2, "         1.41"},
        {"-2 ^ 2", "4.00", 2, "         4.00"},
        {"-5", "-5", 0, "        -5"},
        {"0x1F", "31", 0, "        31"},
        {"9999999999 + 1", "10000000000", 0, "         10000000000"},
        {"5000000000", "5000000000", 0, " 5000000000"},  // a long literal: its digits and a sign
        {"-5000000000", "-5000000000", 0, "-5000000000"},
        {"12345678901.5", "12345678901.5", 1, " 12345678901.5"},
        {"1.125 * 1", "1.125", 3, "         1.125"},
    };
    for (const Case& c : cases) {
        Value v = vm.evalMacro(c.expr);
        ASSERT_TRUE(v.isNumber()) << c.expr;
        EXPECT_EQ(numberText(v), c.text) << c.expr;
        EXPECT_EQ(v.decimals(), c.decimals) << c.expr;
        EXPECT_EQ(formatNumber(v), c.str) << c.expr;
    }
    vm.settings().set(setid::Decimals, Value(4));
    EXPECT_EQ(numberText(vm.evalMacro("10/4")), "2.5000");
    EXPECT_EQ(numberText(vm.evalMacro("2^2")), "4.0000");
}

TEST(Number, IntegerOverflowBecomesDouble) {
    Vm vm;
    Value v = vm.evalMacro("9223372036854775807 + 1");
    EXPECT_FALSE(v.isIntegral());
    EXPECT_DOUBLE_EQ(v.num(), 9223372036854775808.0);
    EXPECT_EQ(vm.evalMacro("3000000000 * 4000000000").num(), 1.2e19);
}


// Division and remainder carry SET DECIMALS decimals whatever their
// operands, except two whole constants worked out when compiling (a whole
// quotient and the remainder stay whole); VAL is as wide as its text; long
// whole numbers as wide as their digits and a sign; STR shows 16
// significant digits (15 below 1), then zeros.
TEST(Number, DecimalsAndWidthsOfResults) {
    Vm vm;
    const test_support::Case cases[] = {
        {"STR(10 / 2)", "C:         5"},
        {"STR(7 % 3)", "C:         1"},
        {"(J := 10, STR(J / 2))", "C:         5.00"},
        {"(J := 7, STR(J % 3))", "C:         1.00"},
        {"STR(7 / 2)", "C:         3.50"},
        {"STR(10 / 0.5)", "C:        20.00"},
        {"STR(10.0 / 2)", "C:         5.00"},
        {"STR(7.0 % 3)", "C:         1.00"},
        {"STR(7.5 % 2)", "C:         1.50"},
        {"STR(MOD(7, 3))", "C:         1.00"},
        {"STR(MOD(-7, 3))", "C:         2.00"},
        {"STR(VAL(' 200 '))", "C:  200"},
        {"STR(VAL('12.50'))", "C:12.50"},
        {"STR(VAL('-3.5'))", "C:-3.5"},
        {"STR(5000000000)", "C: 5000000000"},
        {"STR(-5000000000)", "C:-5000000000"},
        {"STR(1234567890)", "C: 1234567890"},
        {"STR(1/3, 20, 18)", "C:0.333333333333333000"},
        {"STR(2/3, 20, 18)", "C:0.666666666666667000"},
        {"STR(1234.5678, 25, 15)", "C:     1234.567800000000000"},
        {"STR(0.1 + 0.2, 22, 20)", "C:0.30000000000000000000"},
        {"ROUND(1.005, 2)", "N:1.01"},
        {"STR(2 * 3)", "C:         6"},
        {"STR(2 + 3)", "C:         5"},
        {"STR(7 - 10)", "C:        -3"},
        // A remainder kept in a variable carries its decimals into what
        // follows (whole values held with decimals).
        {"(J := 7, K := J % 3, STR((K * 31 + 4) % 5))", "C:         0.00"},
        {"(J := 7, K := J % 3, STR(K * 2.5))", "C:         2.500"},
        {"(J := 7, K := J % 3, STR(K - 0.5))", "C:         0.50"},
        {"(J := -7, K := J % 3, STR(K % 4))", "C:        -1.00"},
        {"(J := 7, K := J % 3, STR(K % -1))", "C:         0.00"},
        {"(J := 7, K := J % 3, K + 1 == 2)", "L:.T."},
        {"(J := 7, K := J % 3, K < 1.5)", "L:.T."},
        {"(J := 7, K := J % 3, K % 0)", "E:5/1341/%"},
        {"(K := 7 % 3, STR(K * 2.5))", "C:         2.5"},
        {"1 % 'a'", "E:1/1085/%"},
        {"MOD('a', 1)", "E:1/1085/%"},
        {"1 / 'a'", "E:1/1084//"},
        {"'a' == 1", "E:1/1070/=="},
        {"'a' = 1", "E:1/1071/="},
    };
    test_support::expectTable(vm, cases);
    for (const char* whole : {"2 * 3", "5 - 7", "1 + 2", "-4 * 2"}) EXPECT_TRUE(vm.evalMacro(whole).isIntegral()) << whole;
    vm.settings().set(setid::Decimals, Value(0));
    EXPECT_EQ(formatNumber(vm.evalMacro("10 / 4")), "         3");
    EXPECT_TRUE(vm.evalMacro("7 % 3").isIntegral());
}

// Operands held in variables give what literal operands give: integers
// at the int64 edge, remainders of negative operands and by zero, integer
// and decimal operands mixed, and a right side that changes the variable
// the left side read.
TEST(Number, VariableOperandsFollowTheOperators) {
    Vm vm;
    const test_support::Case cases[] = {
        {"(K := -7, J := 3, STR(K % J))", "C:        -1.00"},
        {"(K := 7, J := -3, STR(K % J))", "C:         1.00"},
        {"(K := 7, J := -1, STR(K % J))", "C:         0.00"},
        {"(K := 7, J := 0, K % J)", "E:5/1341/%"},
        {"(K := 7.5, J := 2, STR(K % J))", "C:         1.50"},
        {"(K := 10, J := 4, STR(K / J))", "C:         2.50"},
        {"(K := 7, J := 2.5, STR(K * J))", "C:        17.5"},
        {"(K := 7, J := 2.5, STR(K + J))", "C:         9.5"},
        {"(K := 7, J := 2.5, STR(K - J))", "C:         4.5"},
        {"(K := 5, K := K - 2.25, STR(K))", "C:         2.75"},
        {"(K := 2, J := 2.0, K == J)", "L:.T."},
        {"(K := 2, J := 2.0, K < J)", "L:.F."},
        {"(K := 2, J := 2.0, K >= J)", "L:.T."},
        {"(K := 1, K + (K := 5))", "N:6"},
        {"(K := 1, (K := 5) + K)", "N:10"},
        {"(K := 3037000499 * 3037000499 + 5928526806, K := K + 1, STR(K, 25))", "C:      9223372036854775808"},
        {"(K := -3037000499 * 3037000499 - 5928526807, K := K - 1, STR(K, 25))", "C:     -9223372036854775808"},
        {"(K := -3037000499 * 3037000499 - 5928526807, STR(K * 2, 25))", "C:    -18446744073709551616"},
        {"(K := 3000000000, STR(K * K, 25))", "C:      9000000000000000000"},
        {"(S := 'ab  ', S := S - 'c', S)", "C:abc  "},
        {"(K := 5, K := K - 'a')", "E:1/1082/-"},
        {"(D := STOD('20240110'), D := D - 1, DTOS(D))", "C:20240109"},
    };
    test_support::expectTable(vm, cases);
    // The largest and the smallest int64 stay whole; one step past them does not.
    const Value top = vm.evalMacro("(K := 3037000499 * 3037000499, K := K + 5928526806)");
    ASSERT_TRUE(top.isIntegral());
    EXPECT_EQ(top.int64(), INT64_MAX);
    EXPECT_FALSE(vm.evalMacro("(K := 3037000499 * 3037000499 + 5928526806, K := K + 1)").isIntegral());
    EXPECT_FALSE(vm.evalMacro("(J := 1, K := 3037000499 * 3037000499 + 5928526806, K + J)").isIntegral());
    const Value bottom = vm.evalMacro("(K := -3037000499 * 3037000499 - 5928526807)");
    ASSERT_TRUE(bottom.isIntegral());
    EXPECT_EQ(bottom.int64(), INT64_MIN);
    EXPECT_FALSE(vm.evalMacro("(K := -3037000499 * 3037000499 - 5928526807, K := K - 1)").isIntegral());
    EXPECT_FALSE(vm.evalMacro("(K := -3037000499 * 3037000499 - 5928526807, K--, K)").isIntegral());
    EXPECT_TRUE(vm.evalMacro("(K := 7, J := 5, K * J)").isIntegral());
}

// A variable, a block parameter or a computed value against a whole
// constant, and a constant against a variable, give what the operators
// give on any operands: every operator, numbers with decimals, the int64
// edge, other types (the operator's error), a parameter passed by
// reference and a name no variable has.
TEST(Number, WholeConstantOperandsFollowTheOperators) {
    Vm vm;
    const test_support::Case cases[] = {
        {"(K := 5, K + 2)", "N:7"},
        {"(K := 5, K - 7)", "N:-2"},
        {"(K := 5, K * 3)", "N:15"},
        {"(K := 7, STR(K % 3))", "C:         1.00"},
        {"(K := -7, STR(K % 3))", "C:        -1.00"},
        {"(K := 7, STR(K % -1))", "C:         0.00"},
        {"(K := 7, K % 0)", "E:5/1341/%"},
        {"(K := 1, K < 2)", "L:.T."},
        {"(K := 2, K < 2)", "L:.F."},
        {"(K := 2, K <= 2)", "L:.T."},
        {"(K := 3, K > 2)", "L:.T."},
        {"(K := 2, K >= 3)", "L:.F."},
        {"(K := 2, K = 2)", "L:.T."},
        {"(K := 2, K == 3)", "L:.F."},
        {"(K := 2, K != 3)", "L:.T."},
        {"(K := 2, K <> 2)", "L:.F."},
        {"(K := 2.5, K < 3)", "L:.T."},
        {"(K := 2.5, STR(K - 1))", "C:         1.5"},
        {"(K := 2.5, STR(K * 2))", "C:         5.0"},
        {"(K := 7.5, STR(K % 2))", "C:         1.50"},
        {"(K := 2.0, K == 2)", "L:.T."},
        {"(K := 9999999999, STR(K + 1))", "C:         10000000000"},
        {"(K := 3037000499 * 3037000499 + 5928526806, STR(K + 1, 25))", "C:      9223372036854775808"},
        {"(K := -3037000499 * 3037000499 - 5928526807, STR(K - 1, 25))", "C:     -9223372036854775808"},
        {"(K := 4611686018427387904, STR(K * 2, 25))", "C:      9223372036854775808"},
        {"(K := 'ab', K + 1)", "E:1/1081/+"},
        {"(K := 'ab', K < 2)", "E:1/1073/<"},
        {"(K := 'ab', K == 2)", "E:1/1070/=="},
        {"(K := 'ab', K = 2)", "E:1/1071/="},
        {"(K := NIL, K == 2)", "L:.F."},
        {"(K := STOD('20240301'), DTOS(K - 1))", "C:20240229"},
        {"(K := 5, 10 - K)", "N:5"},
        {"(K := 5, 2 < K)", "L:.T."},
        {"(K := 5, STR(2.5 * K))", "C:        12.5"},
        {"(K := 7, (K * 2) - 1)", "N:13"},
        {"(K := 7, (K % 2) == 1)", "L:.T."},
        {"(K := 'abc', (K + 'd') < 2)", "E:1/1073/<"},
        {"LEN('abc') > 2", "L:.T."},
        {"EVAL({|p| p - 1}, 5)", "N:4"},
        {"EVAL({|p| p < 2}, 1)", "L:.T."},
        {"EVAL({|p| STR(p * 2)}, 1.5)", "C:         3.0"},
        {"EVAL({|p| p + 1}, 'x')", "E:1/1081/+"},
        {"(K := 3, EVAL({|p| p * 2}, @K))", "N:6"},
        {"(K := 3, EVAL({|p| p := p - 1, p < 3}, @K))", "L:.T."},
        {"K", "N:2"},
        {"NOSUCHNAME < 2", "E:14/1003/NOSUCHNAME"},
    };
    test_support::expectTable(vm, cases);
    EXPECT_TRUE(vm.evalMacro("(K := 3037000499 * 3037000499 + 5928526805, K + 1)").isIntegral());
    EXPECT_FALSE(vm.evalMacro("(K := 3037000499 * 3037000499 + 5928526806, K + 1)").isIntegral());
    vm.settings().set(setid::Decimals, Value(0));
    EXPECT_TRUE(vm.evalMacro("(K := 7, K % 3)").isIntegral());
}

// Numbers are written and read with a point under a locale whose C library
// writes them with a comma (the users' own Spanish one).
TEST(Number, ConversionsIgnoreTheNumericLocale) {
    const test_support::CommaNumericLocale comma;
    ASSERT_TRUE(comma.active()) << "no comma-decimal locale could be found or made with localedef";
    Vm vm;
    const test_support::Case cases[] = {
        {"STR(4.5, 12, 2)", "C:        4.50"},
        {"STR(42)", "C:        42"},
        {"1.5", "N:1.5"},
        {"1.5 * 2", "N:3.0"},
        {"&('1.25 + 1')", "N:2.25"},
        {"VAL('12.50')", "N:12.50"},
        {"VAL('1,5')", "N:1"},
        {"STR(VAL('3.25') + 1, 6, 2)", "C:  4.25"},
        {"ROUND(1.005, 2)", "N:1.01"},
        {"STRZERO(-1.5, 6, 1)", "C:-001.5"},
        {"TRANSFORM(1234.5, '999,999.99')", "C:  1,234.50"},
        {"STR(1/3, 20, 18)", "C:0.333333333333333000"},
    };
    test_support::expectTable(vm, cases);
}

}  // namespace
}  // namespace zx::xbase
