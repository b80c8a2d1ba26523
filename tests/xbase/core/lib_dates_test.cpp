// Dates and times: parts, Spanish names, DTOC/CTOD under SET DATE, CENTURY
// and EPOCH, DTOS/STOD, empty dates and date arithmetic.
#include <regex>
#include <string>

#include "xbase/core/lib_test_support.h"

namespace zx::xbase {
namespace {

using libtest::Case;
using libtest::eval;
using libtest::expectCases;

class LibDates : public ::testing::Test {
protected:
    Vm vm;
};

TEST_F(LibDates, PartsAndNames) {
    const Case cases[] = {
        {"DAY(STOD('20240315'))", "N:15 (3,0)"},
        {"MONTH(STOD('20240315'))", "N:3 (3,0)"},
        {"YEAR(STOD('20240315'))", "N:2024 (5,0)"},
        {"DOW(STOD('20240315'))", "N:6 (3,0)"},
        {"DOW(STOD('20240317'))", "N:1 (3,0)"},
        {"CDOW(STOD('20240315'))", "C:Viernes"},
        {"CDOW(STOD('20240317'))", "C:Domingo"},
        {"CDOW(STOD('20240318'))", "C:Lunes"},
        {"CDOW(STOD('20240313'))", "C:Miércoles"},
        {"CDOW(STOD('20240316'))", "C:Sábado"},
        {"CMONTH(STOD('20240115'))", "C:Enero"},
        {"CMONTH(STOD('20240901'))", "C:Septiembre"},
        {"CMONTH(STOD('20241231'))", "C:Diciembre"},
        {"DAY('x')", "E:1/1114/DAY"},
        {"MONTH(5)", "E:1/1113/MONTH"},
        {"YEAR(NIL)", "E:1/1112/YEAR"},
        {"DOW('')", "E:1/1115/DOW"},
        {"CMONTH(1)", "E:1/1116/CMONTH"},
        {"CDOW(1)", "E:1/1117/CDOW"},
    };
    expectCases(vm, cases, true);
    EXPECT_EQ(eval(vm, "STR(YEAR(STOD('20240315')))"), "C: 2024");
}

TEST_F(LibDates, EmptyDates) {
    const Case cases[] = {
        {"DTOS(CTOD(''))", "C:        "},
        {"DTOC(CTOD(''))", "C:  /  /    "},
        {"DTOC(STOD(''))", "C:  /  /    "},
        {"DTOS(STOD())", "C:        "},
        {"DAY(CTOD(''))", "N:0"},
        {"MONTH(CTOD(''))", "N:0"},
        {"YEAR(CTOD(''))", "N:0"},
        {"DOW(CTOD(''))", "N:0"},
        {"CDOW(CTOD(''))", "C:"},
        {"CMONTH(CTOD(''))", "C:"},
        {"EMPTY(CTOD('  /  /    '))", "L:.T."},
        {"EMPTY(CTOD('31/02/2024'))", "L:.T."},
        {"EMPTY(CTOD('garbage'))", "L:.T."},
        {"EMPTY(STOD('20241301'))", "L:.T."},
        {"CTOD('') == STOD('')", "L:.T."},
        {"CTOD('') - CTOD('')", "N:0"},
    };
    expectCases(vm, cases);
}

// STOD reads YYYYMMDD place by place, each character as its distance from
// "0": a blank in the year lowers it by 16; a date out of range is empty.
TEST_F(LibDates, StodReadsEachPlaceAsADigit) {
    const Case cases[] = {
        {"DTOS(STOD('199 0905'))", "C:19740905"},
        {"DTOS(STOD('1990090A'))", "C:19900917"},
        {"DTOS(STOD('20240315'))", "C:20240315"},
        {"DTOS(STOD('2024 315'))", "C:        "},
        {"DTOS(STOD('2024031 '))", "C:        "},
        {"DTOS(STOD(' 0240315'))", "C:        "},
        {"DTOS(STOD('00000101'))", "C:        "},
        {"DTOS(STOD('99991231'))", "C:99991231"},
    };
    expectCases(vm, cases);
}

TEST_F(LibDates, ConversionsUnderSetDate) {
    const Case cases[] = {
        {"DTOC(STOD('20240315'))", "C:15/03/2024"},
        {"DTOS(CTOD('15/03/2024'))", "C:20240315"},
        {"DTOS(CTOD('5/3/2024'))", "C:20240305"},
        {"DTOS(CTOD('29/02/2024'))", "C:20240229"},
        {"DTOS(CTOD('29/02/2023'))", "C:        "},
        {"DTOS(CTOD('15/03/24'))", "C:19240315"},  // EPOCH 1900
        {"DTOS(STOD('20240315'))", "C:20240315"},
        {"DTOC('x')", "E:1/1118/DTOC"},
        {"CTOD(5)", "E:1/1119/CTOD"},
        {"DTOS(5)", "E:1/1120/DTOS"},
        {"STOD(5)", "E:1/1120/STOD"},
    };
    expectCases(vm, cases);

    vm.settings().setCentury(false);
    EXPECT_EQ(eval(vm, "DTOC(STOD('20240315'))"), "C:15/03/24");
    vm.settings().set(setid::DateFormat, Value("mm/dd/yyyy"));
    EXPECT_EQ(eval(vm, "DTOC(STOD('20240315'))"), "C:03/15/2024");
    vm.settings().set(setid::DateFormat, Value("yyyy.mm.dd"));
    EXPECT_EQ(eval(vm, "DTOC(STOD('20240315'))"), "C:2024.03.15");
    EXPECT_EQ(eval(vm, "DTOS(CTOD('2024.03.15'))"), "C:20240315");
    vm.settings().set(setid::DateFormat, Value("dd/mm/yy"));
    vm.settings().set(setid::Epoch, Value(1950));
    EXPECT_EQ(eval(vm, "DTOS(CTOD('15/03/24'))"), "C:20240315");
    EXPECT_EQ(eval(vm, "DTOS(CTOD('15/03/60'))"), "C:19600315");
    EXPECT_EQ(eval(vm, "DTOS(CTOD('15/03/1924'))"), "C:19240315");
}

TEST_F(LibDates, Arithmetic) {
    const Case cases[] = {
        {"DTOS(STOD('20240228') + 1)", "C:20240229"},
        {"DTOS(STOD('20230228') + 1)", "C:20230301"},
        {"DTOS(STOD('20241231') + 1)", "C:20250101"},
        {"DTOS(STOD('20240315') - 15)", "C:20240229"},
        {"STOD('20240301') - STOD('20240201')", "N:29"},
        {"STOD('20240101') - STOD('20250101')", "N:-366"},
        {"DOW(STOD('20240315') + 2)", "N:1"},
        {"STOD('20240101') < STOD('20240102')", "L:.T."},
    };
    expectCases(vm, cases);
}

TEST_F(LibDates, Clock) {
    EXPECT_EQ(vm.call("DATE").julian(), today());
    std::string t(vm.call("TIME").text());
    EXPECT_TRUE(std::regex_match(t, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << t;
    Value s = vm.call("SECONDS");
    EXPECT_GE(s.num(), 0.0);
    EXPECT_LT(s.num(), 86400.0);
    EXPECT_EQ(s.decimals(), 2);
}

}  // namespace
}  // namespace zx::xbase
