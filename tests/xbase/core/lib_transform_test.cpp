// STR, STRZERO, VAL, TRANSFORM and HB_VALTOSTR: widths, decimals, pictures
// and overflow.
#include <string>

#include "xbase/core/lib_test_support.h"
#include "xbase/transform.h"

namespace zx::xbase {
namespace {

using libtest::Case;
using libtest::eval;
using libtest::expectCases;

class LibTransform : public ::testing::Test {
protected:
    Vm vm;
};

TEST_F(LibTransform, StrWidthsDecimalsAndOverflow) {
    const Case cases[] = {
        {"STR(1.5, 6, 2)", "C:  1.50"},
        {"STR(3.567, 5)", "C:    4"},
        {"STR(-3.5, 5)", "C:   -4"},
        {"STR(1.005, 6, 2)", "C:  1.01"},
        {"STR(123.456, 8, 1)", "C:   123.5"},
        {"STR(12, 4, 1)", "C:12.0"},
        {"STR(-0.4, 3)", "C:  0"},
        {"STR(12345, 3)", "C:***"},
        {"STR(123, 4, 1)", "C:****"},
        {"STR(-12, 2)", "C:**"},
        {"STR(10/4)", "C:         2.50"},
        {"STR(10/4, , 1)", "C:         2.5"},
        {"STR(7)", "C:         7"},
        {"STR(1234567890123)", "C: 1234567890123"},
        {"STR(0, 1)", "C:0"},
        {"STR('a')", "E:1/1099/STR"},
        {"STR(1, 'a')", "E:1/1099/STR"},
        {"STR(1, 5, 'a')", "E:1/1099/STR"},
        {"STRZERO(5, 4)", "C:0005"},
        {"STRZERO(-5, 4)", "C:-005"},
        {"STRZERO(12.5, 6, 1)", "C:0012.5"},
        {"STRZERO(7, 1)", "C:7"},
        {"STRZERO(12345, 3)", "C:***"},
        {"STRZERO(7)", "C:0000000007"},
        {"STRZERO('7', 3)", "E:1/1099/STRZERO"},
        {"HB_NTOS(10/4)", "C:2.50"},
    };
    expectCases(vm, cases);
}

// A number written with hundreds of decimals shows at most 60 of them.
TEST_F(LibTransform, VeryManyDecimals) {
    std::string literal = "1." + std::string(500, '0') + "1";
    std::string sixty = "1." + std::string(60, '0');
    EXPECT_EQ(eval(vm, "ALLTRIM(STR(" + literal + "))"), "C:" + sixty);
    EXPECT_EQ(eval(vm, "HB_NTOS(" + literal + ")"), "C:" + sixty);
    EXPECT_EQ(eval(vm, "ALLTRIM(TRANSFORM(" + literal + ", ''))"), "C:" + sixty);
    EXPECT_EQ(eval(vm, "PADR(" + literal + ", 3)"), "C:1.0");
    EXPECT_EQ(eval(vm, "STR(1.5, 70, 200)"), "C:" + std::string(8, ' ') + "1.5" + std::string(59, '0'));
}

// TRANSFORM for C++ code: the VM's settings; a value TRANSFORM does not take
// raises its argument error and the handler's text answers.
TEST_F(LibTransform, TransformTextForCpp) {
    EXPECT_EQ(transformText(vm, Value::numberDec(1234.5, 1), "@E 9,999.99"), "1.234,50");
    vm.settings().set(setid::DateFormat, Value("yyyy-mm-dd"));
    EXPECT_EQ(transformText(vm, Value::date(julianFromYmd(2024, 3, 15)), ""), "2024-03-15");
    try {
        transformText(vm, Value(Array::make()), "999");
        ADD_FAILURE() << "no error";
    } catch (const ErrorSignal& e) {
        const ErrorView err(e.error());
        EXPECT_EQ(err.genCode(), 1);
        EXPECT_EQ(err.subCode(), 1122);
        EXPECT_EQ(err.operation(), "TRANSFORM");
    }
    vm.setErrorBlock(vm.compileBlock("{|e| 'sustituto'}"));
    EXPECT_EQ(transformText(vm, Value(), "999"), "sustituto");
    vm.setErrorBlock(vm.compileBlock("{|e| 5}"));
    EXPECT_EQ(transformText(vm, Value(), "999"), "");
}

// VAL keeps the decimals written and the width of the text read.
TEST_F(LibTransform, Val) {
    const Case cases[] = {
        {"VAL('12.50')", "N:12.50 (2,2)"},
        {"VAL('  7')", "N:7 (3,0)"},
        {"VAL('-1.5')", "N:-1.5 (2,1)"},
        {"VAL(' 3.14159')", "N:3.14159 (2,5)"},
        {"VAL('12abc')", "N:12 (5,0)"},
        {"VAL('1,5')", "N:1 (3,0)"},
        {"VAL('.5')", "N:0.5 (1,1)"},
        {"VAL('abc')", "N:0 (3,0)"},
        {"VAL('')", "N:0 (10,0)"},
        {"VAL('-')", "N:0 (1,0)"},
        {"VAL(5)", "E:1/1098/VAL"},
    };
    expectCases(vm, cases, true);
    EXPECT_EQ(eval(vm, "STR(VAL('  12.50'))"), "C:  12.50");
    vm.settings().set(setid::Fixed, Value(true));
    EXPECT_EQ(eval(vm, "VAL('1.257')", true), "N:1.26 (1,2)");
    EXPECT_EQ(eval(vm, "VAL('3')", true), "N:3.00 (1,2)");
}

TEST_F(LibTransform, NumberPictures) {
    const Case cases[] = {
        {"TRANSFORM(1234.5, '999,999.99')", "C:  1,234.50"},
        {"TRANSFORM(12.5, '999,999.99')", "C:     12.50"},
        {"TRANSFORM(-1234.5, '999,999.99')", "C: -1,234.50"},
        {"TRANSFORM(-12.5, '999,999.99')", "C:    -12.50"},
        {"TRANSFORM(1234567.891, '999,999.99')", "C:***,***.**"},
        {"TRANSFORM(-123, '999')", "C:***"},
        {"TRANSFORM(1.005, '9.99')", "C:1.01"},
        {"TRANSFORM(1234.5, '@E 999,999.99')", "C:  1.234,50"},
        {"TRANSFORM(1234567.5, '@E 999,999,999,999.99')", "C:      1.234.567,50"},
        {"TRANSFORM(0, '@Z 999.99')", "C:      "},
        {"TRANSFORM(0.001, '@Z 999.99')", "C:      "},
        {"TRANSFORM(45, '999%')", "C: 45%"},
        {"TRANSFORM(45.6, '999%')", "C: 46%"},
        {"TRANSFORM(0.5, '.99')", "C:.50"},
        {"TRANSFORM(0.5, '9.99')", "C:0.50"},
        {"TRANSFORM(-0.004, '9.99')", "C:0.00"},
        {"TRANSFORM(12, '99/99')", "C:  /12"},
        {"TRANSFORM(1234, '99/99')", "C:12/34"},
        {"TRANSFORM(-5, '@( 999')", "C:( 5)"},
        {"TRANSFORM(-5, '@) 999')", "C: (5)"},
        {"TRANSFORM(5, '@( 999')", "C:  5"},
        {"TRANSFORM(12, '@B 9999')", "C:12  "},
        {"TRANSFORM(5, '@C 99')", "C: 5 CR"},
        {"TRANSFORM(-5, '@C 99')", "C:-5"},
        {"TRANSFORM(-5, '@X 99')", "C: 5 DB"},
        {"TRANSFORM(5, '@X 99')", "C: 5"},
        {"TRANSFORM(5, '@L 9999')", "C:0005"},
        {"TRANSFORM(-5, '@L 9999')", "C:-005"},
        {"TRANSFORM(42, '$999')", "C:$ 42"},
        {"TRANSFORM(42, '***9')", "C:**42"},
        {"TRANSFORM(1234, '9,999,999')", "C:    1,234"},
        {"TRANSFORM(10/4, '')", "C:         2.50"},
        {"TRANSFORM(10/4, '@E')", "C:         2,50"},
        {"TRANSFORM(0, '@Z')", "C:          "},
        {"TRANSFORM(-1234.5, '@E( 99,999.99')", "C:(1.234,50)"},
    };
    expectCases(vm, cases);
}

// The edges of pictures: parentheses in the sign's place, @S, templates
// longer than the text, fill characters, overflow, logicals.
TEST_F(LibTransform, PictureEdges) {
    const Case cases[] = {
        {"TRANSFORM(-12.34, '@( 9999.99')", "C:( 12.34)"},
        {"TRANSFORM(-12.34, '@) 9999.99')", "C: (12.34)"},
        {"TRANSFORM(12.34, '@( 9999.99')", "C:  12.34"},
        {"TRANSFORM(-1234.5, '@( 9999.99')", "C:(***.**)"},  // no place for the sign
        {"TRANSFORM(-12, '@(L 9999')", "C:(012)"},
        {"TRANSFORM('abcdef', '@S3')", "C:abc"},
        {"TRANSFORM('abcdef', '@!S4')", "C:ABCD"},
        {"TRANSFORM('abcdef', '@S4 XXXXX')", "C:abcd"},
        {"TRANSFORM(123456, '@S3 999999')", "C:123"},
        {"TRANSFORM('ab', '@R (XX) XXXX')", "C:(ab)     "},
        {"TRANSFORM('ab', 'XXXXXX')", "C:ab"},
        {"TRANSFORM('', 'XX')", "C:"},
        {"TRANSFORM(1234567, '9,999,999')", "C:1,234,567"},
        {"TRANSFORM(12345678, '9,999,999')", "C:*,***,***"},
        {"TRANSFORM(12345.5, '999.99')", "C:***.**"},
        {"TRANSFORM(-10000, '$9,999')", "C:**,***"},
        {"TRANSFORM(-1000, '$9,999')", "C:-1,000"},
        {"TRANSFORM(-5, '$$$9')", "C:$$-5"},
        {"TRANSFORM(5, '$$$9')", "C:$$$5"},
        {"TRANSFORM(1005, '$$$9')", "C:1005"},
        {"TRANSFORM(-5, '**99')", "C:**-5"},
        {"TRANSFORM(12.5, '**9.99')", "C:*12.50"},
        {"TRANSFORM(.T., 'Y')", "C:Y"},
        {"TRANSFORM(.F., '@R [Y]')", "C:[N]"},
        {"TRANSFORM(.F., '@Z')", "C: "},
        {"TRANSFORM(.T., '@Z')", "C:T"},
        {"TRANSFORM(.T., '@Y')", "C:Y"},
        {"TRANSFORM(-5, '@B 9999')", "C:-5  "},
        {"TRANSFORM(-1234.5, '@E 99,999.99')", "C:-1.234,50"},
        {"TRANSFORM(-234.5, '@E 9,999.99')", "C: -234,50"},
    };
    expectCases(vm, cases);
}

// A number too large keeps the template's other characters; signs,
// parentheses, CR/DB and @E still apply to the row of asterisks.
TEST_F(LibTransform, OverflowKeepsTheTemplate) {
    const Case cases[] = {
        {"TRANSFORM(1234.5, '999.99')", "C:***.**"},
        {"TRANSFORM(-1234, '@B( 9999')", "C:(***)"},
        {"TRANSFORM(-1234, '@( 9999')", "C:(***)"},
        {"TRANSFORM(-1234, '@) 9999')", "C:(***)"},
        {"TRANSFORM(-123, '@) 9999')", "C:(123)"},
        {"TRANSFORM(-123, '@( 9999')", "C:(123)"},
        {"TRANSFORM(1234, '@B( 9999')", "C:1234"},
        {"TRANSFORM(123, '99.-')", "C:**.-"},
        {"TRANSFORM(12, '99.-')", "C:12.-"},
        {"TRANSFORM(1234567, '@E 999,999.99')", "C:***.***,**"},
        {"TRANSFORM(12345, '999%')", "C:***%"},
        {"TRANSFORM(123, '$99')", "C:123"},
        {"TRANSFORM(1234, '$99')", "C:***"},
        {"TRANSFORM(-5, '@X 9')", "C:5 DB"},
        {"TRANSFORM(-50, '@X 9')", "C:* DB"},
        {"TRANSFORM(100, '@C 99')", "C:** CR"},
    };
    expectCases(vm, cases);
}

// "$" and "*" show only in their own places; a comma with no digit on its
// left shows the blank or fill there, or takes the sign or literal there.
TEST_F(LibTransform, FillSignsAndCommasFollowThePicture) {
    const Case cases[] = {
        {"TRANSFORM(-10, '@)Z $###,##9.99')", "C:$    (10.00)"},
        {"TRANSFORM(-10, '@(Z $###,##9.99')", "C:(     10.00)"},
        {"TRANSFORM(1234.5, '@)Z $###,##9.99')", "C:$  1,234.50"},
        {"TRANSFORM(0, '@)Z $###,##9.99')", "C:           "},
        {"TRANSFORM(12345, '@E -,999,999')", "C: - 12.345"},
        {"TRANSFORM(1234, '@E -,999,999')", "C: -  1.234"},
        {"TRANSFORM(123456, '@E -,999,999')", "C: -123.456"},
        {"TRANSFORM(-100, '9,999')", "C: -100"},
        {"TRANSFORM(-1000, '9,999')", "C:*,***"},
        {"TRANSFORM(-1000, '99,999')", "C:-1,000"},
        {"TRANSFORM(5, '$9,999')", "C:$    5"},
        {"TRANSFORM(5, '**,*99')", "C:**** 5"},
        {"TRANSFORM(5, '@L 9,999')", "C:0,005"},
        {"TRANSFORM(-12, '@B( 9999')", "C:( 12)"},
        {"TRANSFORM(-12, '@B) 9999')", "C:(12) "},
    };
    expectCases(vm, cases);
}

// Text templates: "@R" shows the whole template, "Y" places answer Y or N;
// logicals: the first Y/L/# place, else after the template; "@Z" blanks .F.
TEST_F(LibTransform, TextAndLogicalTemplates) {
    const Case cases[] = {
        {"TRANSFORM('abc', '@R XXXX')", "C:abc "},
        {"TRANSFORM('ab', '@R XX-XX')", "C:ab-  "},
        {"TRANSFORM('abcd', '@R XX-XX')", "C:ab-cd"},
        {"TRANSFORM('abc', 'XXXX')", "C:abc"},
        {"TRANSFORM('', '@R XX')", "C:  "},
        {"TRANSFORM('abc', 'Y')", "C:N"},
        {"TRANSFORM('yes', 'Y')", "C:Y"},
        {"TRANSFORM('Tn', 'YY')", "C:YN"},
        {"TRANSFORM('Yes', 'YYY')", "C:YNN"},
        {"TRANSFORM(.T., '@R X!')", "C:X!T"},
        {"TRANSFORM(.F., '@R X!')", "C:X!F"},
        {"TRANSFORM(.T., '@R YY')", "C:Y "},
        {"TRANSFORM(.T., '@RY X')", "C:XY"},
        {"TRANSFORM(.F., '@Z')", "C: "},
        {"TRANSFORM(.F., '@Z Y')", "C: "},
        {"TRANSFORM(.F., '@RZ [Y]')", "C:   "},
        {"TRANSFORM(.T., '@Z Y')", "C:Y"},
    };
    expectCases(vm, cases);
}

// "@D" on a number lays it into the date format's places; SET FIXED ON
// shows SET DECIMALS decimals where no template says otherwise, in
// TRANSFORM and in what `?` prints (HB_VALTOSTR).
TEST_F(LibTransform, DateFunctionOnNumbersAndSetFixed) {
    const Case cases[] = {
        {"TRANSFORM(123, '@D')", "C:  /  / 123"},
        {"TRANSFORM(15032024, '@D')", "C:15/03/2024"},
        {"TRANSFORM(-5, '@D')", "C:  /  /  -5"},
    };
    expectCases(vm, cases);
    vm.settings().setCentury(false);
    EXPECT_EQ(eval(vm, "TRANSFORM(150324, '@D')"), "C:15/03/24");
    vm.settings().setCentury(true);
    vm.settings().set(setid::Fixed, Value(true));
    const Case fixed[] = {
        {"TRANSFORM(7, '')", "C:         7.00"},
        {"TRANSFORM(10.5, '')", "C:        10.50"},
        {"TRANSFORM(1.257, '')", "C:         1.26"},
        {"TRANSFORM(8, '999')", "C:  8"},
        {"HB_VALTOSTR(7) + HB_VALTOSTR(10.5) + HB_VALTOSTR(8)", "C:         7.00        10.50         8.00"},
        {"STR(7)", "C:         7"},
    };
    expectCases(vm, fixed);
    vm.settings().set(setid::Decimals, Value(3));
    EXPECT_EQ(eval(vm, "TRANSFORM(7, '')"), "C:         7.000");
    vm.settings().set(setid::Fixed, Value(false));
    EXPECT_EQ(eval(vm, "TRANSFORM(7, '')"), "C:         7");
}

// STR shows 16 significant digits from 1 up, 15 below 1, then zeros.
TEST_F(LibTransform, StrSignificantDigits) {
    const Case cases[] = {
        {"STR(2.000000000000009)", "C:         2.000000000000009"},
        {"STR(SQRT(3), 21, 18)", "C: 1.732050807568877000"},
        {"STR(-SQRT(3), 21, 18)", "C:-1.732050807568877000"},
        {"STR(SQRT(2), 21, 18)", "C: 1.414213562373095000"},
        {"STR(SQRT(300), 21, 18)", "C:17.320508075688770000"},
        {"STR(1/3, 20, 18)", "C:0.333333333333333000"},
        {"STR(1.005, 6, 2)", "C:  1.01"},
        {"STR(2.675, 6, 2)", "C:  2.68"},
    };
    expectCases(vm, cases);
}

// VAL stops at a blank or another character; past a decimal point every
// character up to the last one that is not a blank counts as a decimal.
TEST_F(LibTransform, ValStopsAtABlank) {
    const Case cases[] = {
        {"VAL(' 12. 00')", "N:12.000 (3,3)"},
        {"VAL('15.1A1')", "N:15.100 (2,3)"},
        {"VAL('15.1A')", "N:15.10 (2,2)"},
        {"VAL('12.50   ')", "N:12.50 (5,2)"},
        {"VAL('12abc.5')", "N:12.0 (5,1)"},
        {"VAL('1 2')", "N:1 (3,0)"},
        {"STR(VAL(' 12. 00'))", "C: 12.000"},
        {"STR(ABS(VAL('150.245')))", "C:       150.245"},
        {"STR(ABS(VAL('-150.245')))", "C:       150.245"},
        {"STR(ABS(VAL('-150')))", "C: 150"},
        {"STR(ABS(-7))", "C:         7"},
    };
    expectCases(vm, cases, true);
}

TEST_F(LibTransform, TextDateAndLogicalPictures) {
    const Case cases[] = {
        {"TRANSFORM('abc', '@!')", "C:ABC"},
        {"TRANSFORM('año', '@!')", "C:AÑO"},
        {"TRANSFORM('5551234', '@R 999-9999')", "C:555-1234"},
        {"TRANSFORM('5551234', '999-9999')", "C:555-234"},
        {"TRANSFORM('ab', '!!!!')", "C:AB"},
        {"TRANSFORM('abcdef', 'XX')", "C:ab"},
        {"TRANSFORM('abc', '')", "C:abc"},
        {"TRANSFORM('abc', NIL)", "C:abc"},
        {"TRANSFORM('ab', '@R! X-X')", "C:A-B"},
        {"TRANSFORM(STOD('20240315'), '99/99/9999')", "C:15/03/2024"},
        {"TRANSFORM(STOD('20240315'), '@D')", "C:15/03/2024"},
        {"TRANSFORM(STOD('20240315'), '@E')", "C:15/03/2024"},
        {"TRANSFORM(STOD(''), '')", "C:  /  /    "},
        {"TRANSFORM(STOD(''), '@Z')", "C:          "},
        {"TRANSFORM(.T., '')", "C:T"},
        {"TRANSFORM(.F., 'Y')", "C:N"},
        {"TRANSFORM(.T., 'L')", "C:T"},
        {"TRANSFORM(NIL, '')", "E:1/1122/TRANSFORM"},
        {"TRANSFORM({}, '')", "E:1/1122/TRANSFORM"},
        {"TRANSFORM(5, 5)", "E:1/1122/TRANSFORM"},
    };
    expectCases(vm, cases);
    vm.settings().setCentury(false);
    EXPECT_EQ(eval(vm, "TRANSFORM(STOD('20240315'), '')"), "C:15/03/24");
    vm.settings().set(setid::DateFormat, Value("mm/dd/yyyy"));
    EXPECT_EQ(eval(vm, "TRANSFORM(STOD('20240315'), '@E')"), "C:15/03/2024");
    EXPECT_EQ(eval(vm, "TRANSFORM(STOD('20240315'), '')"), "C:03/15/2024");
}

TEST_F(LibTransform, ValToStr) {
    const Case cases[] = {
        {"HB_VALTOSTR(NIL)", "C:NIL"},
        {"HB_VALTOSTR(.T.)", "C:.T."},
        {"HB_VALTOSTR(.F.)", "C:.F."},
        {"HB_VALTOSTR(7)", "C:         7"},
        {"HB_VALTOSTR('x')", "C:x"},
        {"HB_VALTOSTR(STOD('20240315'))", "C:15/03/2024"},
        {"HB_VALTOSTR({1})", "C:{ Array }"},
        {"HB_VALTOSTR(HB_HASH())", "C:{ Hash }"},
    };
    expectCases(vm, cases);
}

}  // namespace
}  // namespace zx::xbase
