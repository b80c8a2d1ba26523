// Text functions: lengths, substrings, searching, replacing, padding,
// trimming, case over Windows-1252, character classes, tokens.
#include "xbase/core/lib_test_support.h"

namespace zx::xbase {
namespace {

using libtest::Case;
using libtest::eval;
using libtest::expectCases;

class LibStrings : public ::testing::Test {
protected:
    Vm vm;
};

TEST_F(LibStrings, LengthAndSubstrings) {
    const Case cases[] = {
        {"LEN('abc')", "N:3"},
        {"LEN('')", "N:0"},
        {"LEN({1, 2})", "N:2"},
        {"LEN('año')", "N:3"},  // one byte per character
        {"LEN(5)", "E:1/1111/LEN"},
        {"LEN(NIL)", "E:1/1111/LEN"},
        {"SUBSTR('abcde', 2, 3)", "C:bcd"},
        {"SUBSTR('abcde', 2)", "C:bcde"},
        {"SUBSTR('abcde', 0, 2)", "C:ab"},
        {"SUBSTR('abcde', -2)", "C:de"},
        {"SUBSTR('abcde', -2, 1)", "C:d"},
        {"SUBSTR('abcde', -9, 2)", "C:ab"},
        {"SUBSTR('abcde', 5)", "C:e"},
        {"SUBSTR('abcde', 6)", "C:"},
        {"SUBSTR('abcde', 99, 2)", "C:"},
        {"SUBSTR('abcde', 2, 0)", "C:"},
        {"SUBSTR('abcde', 2, -1)", "C:"},
        {"SUBSTR('abcde', 4, 99)", "C:de"},
        {"SUBSTR('abcde', 2.9, 1.9)", "C:b"},
        {"SUBSTR(5, 1)", "E:1/1110/SUBSTR"},
        {"SUBSTR('abc')", "E:1/1110/SUBSTR"},
        {"SUBSTR('abc', 1, 'x')", "E:1/1110/SUBSTR"},
        {"LEFT('abc', 2)", "C:ab"},
        {"LEFT('abc', 0)", "C:"},
        {"LEFT('abc', -1)", "C:"},
        {"LEFT('abc', 9)", "C:abc"},
        {"RIGHT('abc', 2)", "C:bc"},
        {"RIGHT('abc', 9)", "C:abc"},
        {"RIGHT('abc', 0)", "C:"},
        {"RIGHT('abc', -2)", "C:"},
        {"LEFT(NIL, 1)", "E:1/1124/LEFT"},
        {"RIGHT('abc')", "C:"},
    };
    expectCases(vm, cases);
}

TEST_F(LibStrings, Searching) {
    const Case cases[] = {
        {"AT('b', 'abcb')", "N:2"},
        {"AT('cb', 'abcb')", "N:3"},
        {"AT('x', 'abc')", "N:0"},
        {"AT('', 'abc')", "N:0"},
        {"AT('abcd', 'abc')", "N:0"},
        {"AT('b', 'abcb', 3)", "N:4"},
        {"AT('b', 'abcb', 0)", "N:2"},
        {"AT('b', 'abcb', -5)", "N:2"},
        {"AT('b', 'abcb', 5)", "N:0"},
        {"AT('b', 'abcb', 1, 3)", "N:2"},
        {"AT('cb', 'abcb', 1, 3)", "N:0"},  // must lie wholly inside start..end
        {"AT('b', 'abcb', 3, 2)", "N:0"},
        {"AT('b', 'abcb', 1, 99)", "N:2"},
        {"HB_AT('b', 'abcb', 3)", "N:4"},
        {"RAT('b', 'abcb')", "N:4"},
        {"RAT('b', 'abcb', 1, 3)", "N:2"},
        {"RAT('x', 'abcb')", "N:0"},
        {"RAT('', 'abcb')", "N:0"},
        {"HB_RAT('bc', 'abcbc', 1, 4)", "N:2"},
        {"AT(1, 'a')", "E:1/1108/AT"},
        {"RAT('a')", "N:0"},
        {"AT('a', 'a', 'x')", "E:1/1108/AT"},
    };
    expectCases(vm, cases);
}

TEST_F(LibStrings, ReplacingAndStuffing) {
    const Case cases[] = {
        {"STRTRAN('a.b.c', '.')", "C:abc"},
        {"STRTRAN('a.b.c', '.', '-')", "C:a-b-c"},
        {"STRTRAN('a.b.c', '.', '-', 2)", "C:a.b-c"},
        {"STRTRAN('a.b.c.d', '.', '-', 2, 1)", "C:a.b-c.d"},
        {"STRTRAN('a.b.c', '.', '-', 0)", "C:a-b-c"},
        {"STRTRAN('a.b.c', '.', '-', 9)", "C:a.b.c"},
        {"STRTRAN('a.b.c', '.', '-', 1, 0)", "C:a.b.c"},
        {"STRTRAN('a.b.c', '.', '-', 1, -1)", "C:a.b.c"},
        {"STRTRAN('abc', '', 'x')", "C:abc"},
        {"STRTRAN('aaa', 'a', 'aa')", "C:aaaaaa"},
        {"STRTRAN('aaaa', 'aa', 'b')", "C:bb"},
        {"STRTRAN('', 'a', 'b')", "C:"},
        {"STRTRAN('abc', 'b', 5)", "E:1/1126/STRTRAN"},
        {"STRTRAN(NIL, 'b')", "E:1/1126/STRTRAN"},
        {"STUFF('abcdef', 2, 3, 'XY')", "C:aXYef"},
        {"STUFF('abc', 0, 0, 'X')", "C:Xabc"},
        {"STUFF('abc', 9, 0, 'X')", "C:abcX"},
        {"STUFF('abc', 4, 2, 'X')", "C:abcX"},
        {"STUFF('abc', 2, 99, '')", "C:a"},
        {"STUFF('abc', 2, -1, 'X')", "C:aX"},
        {"STUFF('abc', 2, 1)", "C:ac"},
        {"STUFF(1, 2, 1, 'x')", "C:"},
    };
    expectCases(vm, cases);
}

TEST_F(LibStrings, Padding) {
    const Case cases[] = {
        {"PADR('ab', 4)", "C:ab  "},
        {"PADR('ab', 4, '*')", "C:ab**"},
        {"PADR('abcdef', 3)", "C:abc"},
        {"PADL('ab', 4, '*')", "C:**ab"},
        {"PADL('abcdef', 3)", "C:abc"},
        {"PADC('ab', 5, '-')", "C:-ab--"},
        {"PADC('ab', 6)", "C:  ab  "},
        {"PADC('abcdef', 2)", "C:ab"},
        {"PADR('ab', 0)", "C:"},
        {"PADR('ab', -3)", "C:"},
        {"PADR('ab', 4, '')", "C:ab  "},
        {"PADR(12, 4)", "C:12  "},
        {"PADL(10/4, 6)", "C:  2.50"},
        {"PADR(STOD('20240315'), 12)", "C:15/03/2024  "},
        {"PADR(.T., 2)", "C:"},
        {"PADR(NIL, 3)", "C:"},
        {"PADR('ñ', 2, 'á')", "C:ñá"},
    };
    expectCases(vm, cases);
}

TEST_F(LibStrings, Trimming) {
    const Case cases[] = {
        {"ALLTRIM('  a b  ')", "C:a b"},
        {"ALLTRIM(CHR(9) + CHR(13) + CHR(10) + ' a ')", "C:a"},
        {"ALLTRIM('    ')", "C:"},
        {"ALLTRIM('')", "C:"},
        {"TRIM(' a  ')", "C: a"},
        {"RTRIM(' a  ')", "C: a"},
        {"RTRIM('a' + CHR(9))", "C:a\t"},  // trailing trims drop blanks only
        {"LTRIM('  a ')", "C:a "},
        {"LTRIM(CHR(9) + 'a')", "C:a"},
        {"ALLTRIM(5)", "E:1/2022/ALLTRIM"},
        {"TRIM(NIL)", "E:1/1100/TRIM"},
        {"RTRIM({})", "E:1/1100/TRIM"},
        {"LTRIM(.T.)", "E:1/1101/LTRIM"},
    };
    expectCases(vm, cases);
}

TEST_F(LibStrings, CaseOverTheWholeCodePage) {
    const Case cases[] = {
        {"UPPER('año ñandú')", "C:AÑO ÑANDÚ"},
        {"UPPER('àâäçèéêëìíîïòóôöùúûüýÿ')", "C:ÀÂÄÇÈÉÊËÌÍÎÏÒÓÔÖÙÚÛÜÝŸ"},
        {"UPPER('œšž')", "C:ŒŠŽ"},
        {"UPPER('ß µ 1-2')", "C:ß µ 1-2"},
        {"LOWER('ÁÉÍÓÚ Ü Ñ ŒŠŸ')", "C:áéíóú ü ñ œšÿ"},
        {"LOWER('ABC xyz')", "C:abc xyz"},
        {"UPPER('')", "C:"},
        {"UPPER(5)", "E:1/1102/UPPER"},
        {"LOWER(NIL)", "E:1/1103/LOWER"},
        {"ISALPHA('ñ')", "L:.T."},
        {"ISALPHA('Z9')", "L:.T."},
        {"ISALPHA('1a')", "L:.F."},
        {"ISALPHA('')", "L:.F."},
        {"ISALPHA(5)", "L:.F."},
        {"ISDIGIT('7a')", "L:.T."},
        {"ISDIGIT('a7')", "L:.F."},
        {"ISUPPER('Á')", "L:.T."},
        {"ISUPPER('á')", "L:.F."},
        {"ISUPPER('1')", "L:.F."},
        {"ISLOWER('ñ')", "L:.T."},
        {"ISLOWER('ß')", "L:.T."},
        {"ISLOWER('Ñ')", "L:.F."},
        {"ISLOWER('×')", "L:.F."},
    };
    expectCases(vm, cases);
}

TEST_F(LibStrings, BuildingTexts) {
    const Case cases[] = {
        {"SPACE(3)", "C:   "},
        {"SPACE(0)", "C:"},
        {"SPACE(-2)", "C:"},
        {"SPACE('a')", "E:1/1105/SPACE"},
        {"REPLICATE('ab', 3)", "C:ababab"},
        {"REPLICATE('-', 4)", "C:----"},
        {"REPLICATE('ab', 0)", "C:"},
        {"REPLICATE('ab', -1)", "C:"},
        {"REPLICATE('', 5)", "C:"},
        {"REPLICATE(5, 5)", "E:1/1106/REPLICATE"},
        {"CHR(65)", "C:A"},
        {"CHR(321)", "C:A"},
        {"CHR(241)", "C:ñ"},
        {"ASC('A')", "N:65"},
        {"ASC('ñ')", "N:241"},
        {"ASC('')", "N:0"},
        {"ASC(CHR(0))", "N:0"},
        {"CHR('a')", "E:1/1104/CHR"},
        {"ASC(65)", "E:1/1107/ASC"},
    };
    expectCases(vm, cases);
}

TEST_F(LibStrings, TooLongATextIsAnError) {
    EXPECT_EQ(eval(vm, "REPLICATE('ab', 2000000000)"), "E:3/1209/REPLICATE");
    EXPECT_EQ(eval(vm, "SPACE(9000000000)"), "E:3/1209/SPACE");
}

TEST_F(LibStrings, EmptyAndDescend) {
    const Case cases[] = {
        {"EMPTY(NIL)", "L:.T."},
        {"EMPTY('')", "L:.T."},
        {"EMPTY('   ')", "L:.T."},
        {"EMPTY(CHR(9) + CHR(13) + CHR(10))", "L:.T."},
        {"EMPTY(' a')", "L:.F."},
        {"EMPTY(0)", "L:.T."},
        {"EMPTY(0.00)", "L:.T."},
        {"EMPTY(-1)", "L:.F."},
        {"EMPTY(CTOD(''))", "L:.T."},
        {"EMPTY(STOD('20240101'))", "L:.F."},
        {"EMPTY(.F.)", "L:.T."},
        {"EMPTY(.T.)", "L:.F."},
        {"EMPTY({})", "L:.T."},
        {"EMPTY({1})", "L:.F."},
        {"EMPTY(HB_HASH())", "L:.T."},
        {"EMPTY({|| NIL})", "L:.F."},
        {"DESCEND('A') == CHR(191)", "L:.T."},
        {"DESCEND(DESCEND('año')) == 'año'", "L:.T."},
        {"DESCEND('a') < DESCEND('Z')", "L:.T."},
        {"DESCEND(5)", "N:-5"},
        {"DESCEND(.T.)", "L:.F."},
        {"DESCEND(STOD('20240102')) < DESCEND(STOD('20240101'))", "L:.T."},
        {"DESCEND(NIL)", "U"},
    };
    expectCases(vm, cases);
}

TEST_F(LibStrings, Tokens) {
    const Case cases[] = {
        {"HB_ATOKENS('a b  c ')", "{C:a,C:b,C:c}"},
        {"HB_ATOKENS('  ')", "{}"},
        {"HB_ATOKENS('a,,b', ',')", "{C:a,C:,C:b}"},
        {"HB_ATOKENS('a,', ',')", "{C:a,C:}"},
        {"HB_ATOKENS(',a', ',')", "{C:,C:a}"},
        {"HB_ATOKENS('', ',')", "{}"},
        {"HB_ATOKENS('a, b', ', ')", "{C:a,C:b}"},
        {"HB_ATOKENS('a,\"b,c\",d', ',', .T.)", "{C:a,C:\"b,c\",C:d}"},
        {"HB_ATOKENS(\"a,'b,c'\", ',', .T.)", "{C:a,C:'b,c'}"},
        {"HB_ATOKENS(\"a,'b,c'\", ',', .T., .T.)", "{C:a,C:'b,C:c'}"},
        {"HB_ATOKENS('x' + CHR(13) + CHR(10) + 'y' + CHR(10) + 'z', .T.)", "{C:x,C:y,C:z}"},
        {"HB_ATOKENS(5)", "E:1/3002/HB_ATOKENS"},
    };
    expectCases(vm, cases);
}

TEST_F(LibStrings, BinaryNumbers) {
    const Case cases[] = {
        {"BIN2I(I2BIN(-2))", "N:-2"},
        {"BIN2I(I2BIN(32768))", "N:-32768"},
        {"BIN2W(I2BIN(-1))", "N:65535"},
        {"ASC(I2BIN(258))", "N:2"},
        {"LEN(I2BIN(1))", "N:2"},
        {"LEN(L2BIN(1))", "N:4"},
        {"BIN2L(L2BIN(-123456))", "N:-123456"},
        {"BIN2U(L2BIN(-1))", "N:4294967295"},
        {"BIN2L(CHR(1))", "N:1"},
        {"BIN2I('')", "N:0"},
        {"LEN(D2BIN(1.5))", "N:8"},
        {"BIN2D(D2BIN(1.5)) == 1.5", "L:.T."},
        {"BIN2F(F2BIN(0.25)) == 0.25", "L:.T."},
        {"I2BIN('a')", "E:1/3004/I2BIN"},
        {"BIN2L(5)", "E:1/3004/BIN2L"},
    };
    expectCases(vm, cases);
}

TEST_F(LibStrings, CodePageConversion) {
    const Case cases[] = {
        {"ASC(ANSITOOEM('ñ'))", "N:164"},
        {"ASC(ANSITOOEM('Ñ'))", "N:165"},
        {"ASC(ANSITOOEM('á'))", "N:160"},
        {"ASC(ANSITOOEM('é'))", "N:130"},
        {"ANSITOOEM('abc 123')", "C:abc 123"},
        {"OEMTOANSI(CHR(164) + CHR(130))", "C:ñé"},
        {"ANSITOOEM('“€”')", "C:\"E\""},
        {"OEMTOANSI(CHR(201) + CHR(205) + CHR(186) + CHR(176))", "C:+-|#"},
        {"ANSITOOEM(1)", "E:1/3005/ANSITOOEM"},
    };
    expectCases(vm, cases);
    // Every Latin-1 character survives the round trip.
    for (int b = 0xA0; b <= 0xFF; ++b) {
        Value c(std::string(1, static_cast<char>(b)));
        Value back = vm.call("OEMTOANSI", {vm.call("ANSITOOEM", {c})});
        EXPECT_EQ(back.text(), c.text()) << b;
    }
}

TEST_F(LibStrings, EveryFunctionIsRegistered) {
    for (const char* name : {"LEN", "SUBSTR", "LEFT", "RIGHT", "AT", "RAT", "HB_AT", "HB_RAT", "STRTRAN", "STUFF",
                             "PADR", "PADL", "PADC", "ALLTRIM", "TRIM", "RTRIM", "LTRIM", "UPPER", "LOWER",
                             "ISDIGIT", "ISALPHA", "ISUPPER", "ISLOWER", "SPACE", "REPLICATE", "CHR", "ASC",
                             "EMPTY", "DESCEND", "MEMOLINE", "MLCOUNT", "MEMOTRAN", "HARDCR", "ANSITOOEM",
                             "OEMTOANSI", "HB_ATOKENS", "HB_VALTOSTR", "I2BIN", "L2BIN", "BIN2I", "BIN2L", "BIN2W",
                             "W2BIN", "D2BIN", "BIN2D"})
        EXPECT_TRUE(vm.registry().has(name)) << name;
}


// Positions and lengths out of range, padding of values that are not texts,
// VAL of texts with NUL bytes or blanks, STOD of malformed texts.
TEST_F(LibStrings, Edges) {
    const Case cases[] = {
        {"STUFF('abcdef', -2, 2, 'X')", "C:abcdefX"},
        {"STUFF('abc', 10, 1, 'X')", "C:abcX"},
        {"STUFF('abcdef', 2, 100, 'X')", "C:aX"},
        {"STUFF('abcdef', 2, -1, 'X')", "C:aX"},
        {"RIGHT('abc', -1)", "C:"},
        {"RIGHT('abc', 10)", "C:abc"},
        {"RIGHT(5, 1)", "C:"},
        {"RAT('a', 'banana')", "N:6"},
        {"RAT('', 'abc')", "N:0"},
        {"RAT('x', '')", "N:0"},
        {"RAT('banana!', 'banana')", "N:0"},
        {"RAT(1, 'abc')", "N:0"},
        {"PADL(5, 4)", "C:   5"},
        {"PADL(1.5, 5, '0')", "C:001.5"},
        {"PADL(10 / 4, 6)", "C:  2.50"},
        {"PADL(.T., 3)", "C:"},
        {"PADL(STOD('20240315'), 12)", "C:  15/03/2024"},
        {"PADL(NIL, 3)", "C:"},
        {"PADL('abc', -1)", "C:"},
        {"STUFF()", "C:"},
        {"STUFF('abc', -1, -1, 'X')", "C:abcX"},
        {"STUFF('abcdef', 3, -5, '')", "C:ab"},
        {"RAT(90, 100)", "N:0"},
        {"RIGHT(100, -10)", "C:"},
        {"RIGHT('abc', 'x')", "C:"},
        {"PADR(.F., 3)", "C:"},
        {"PADC(.T., 3)", "C:"},
        {"RTRIM(100)", "E:1/1100/TRIM"},
        {"TRIM(100)", "E:1/1100/TRIM"},
        {"VAL('12' + CHR(0) + '34')", "N:12"},
        {"VAL(CHR(0) + '5')", "N:0"},
        {"VAL('  7  ')", "N:7"},
        {"VAL(' 1 2')", "N:1"},
        {"DTOS(STOD('2024-03-15'))", "C:        "},
        {"DTOS(STOD('20241315'))", "C:        "},
        {"DTOS(STOD('20240230'))", "C:        "},
        {"DTOS(STOD('2024031'))", "C:        "},
        {"DTOS(STOD('20240315xyz'))", "C:20240315"},
        {"STOD(20240315)", "E:1/1120/STOD"},
    };
    expectCases(vm, cases);
}

}  // namespace
}  // namespace zx::xbase
