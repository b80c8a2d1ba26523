// Memo lines: MEMOLINE, MLCOUNT, MEMOTRAN, HARDCR.
#include <string>

#include "xbase/core/lib_test_support.h"

namespace zx::xbase {
namespace {

using libtest::Case;
using libtest::eval;
using libtest::expectCases;

class LibMemo : public ::testing::Test {
protected:
    void SetUp() override {
        vm.memvars().put(*vm.symbol("CRLF"), Value("\r\n"));
        vm.memvars().put(*vm.symbol("SOFT"), Value(std::string("\x8D\n")));
    }
    Vm vm;
};

TEST_F(LibMemo, CountingLines) {
    const Case cases[] = {
        {"MLCOUNT('', 10)", "N:0"},
        {"MLCOUNT('abc', 10)", "N:1"},
        {"MLCOUNT('abc' + CRLF, 10)", "N:1"},
        {"MLCOUNT('abc' + CRLF + CRLF, 10)", "N:2"},
        {"MLCOUNT(CRLF, 10)", "N:1"},
        {"MLCOUNT('a' + CHR(10) + 'b' + CHR(13) + 'c', 10)", "N:3"},
        {"MLCOUNT('one two three', 7)", "N:2"},
        {"MLCOUNT('abcdefghij', 4)", "N:3"},
        {"MLCOUNT('abcdefghij', 4, 4, .F.)", "N:3"},
        {"MLCOUNT('abcd' + CRLF + 'e', 4)", "N:2"},  // a full line then a break: no empty line between
        {"MLCOUNT('ab' + SOFT + 'cd', 10)", "N:1"},  // soft breaks are wrapped again
        {"MLCOUNT(REPLICATE('x', 300), 254, 1, .F.)", "N:2"},
        {"MLCOUNT(5)", "E:1/3003/MLCOUNT"},
    };
    expectCases(vm, cases);
}

TEST_F(LibMemo, Lines) {
    const Case cases[] = {
        {"MEMOLINE('one two three', 7, 1)", "C:one two"},
        {"MEMOLINE('one two three', 7, 2)", "C:three  "},
        {"MEMOLINE('one two three', 7, 3)", "C:"},
        {"MEMOLINE('one two three', 7, 0)", "C:"},
        {"MEMOLINE('one two three', 7, -1)", "C:"},
        {"MEMOLINE('ab cdefgh', 4, 1)", "C:ab  "},
        {"MEMOLINE('ab cdefgh', 4, 2)", "C:cdef"},
        {"MEMOLINE('ab cdefgh', 4, 3)", "C:gh  "},
        {"MEMOLINE('ab cdefgh', 4, 1, 4, .F.)", "C:ab c"},
        {"MEMOLINE('ab cdefgh', 4, 2, 4, .F.)", "C:defg"},
        {"MEMOLINE('a' + CHR(9) + 'b', 10, 1, 4)", "C:a   b     "},
        {"MEMOLINE('a' + CHR(9) + 'b', 10, 1, 1)", "C:a b       "},
        {"MEMOLINE('abc' + CRLF + 'de', 5, 2)", "C:de   "},
        {"MEMOLINE('abc' + CRLF + CRLF + 'de', 5, 2)", "C:     "},
        {"LEN(ALLTRIM(MEMOLINE(REPLICATE('x', 300), 254, 2, 1, .F.)))", "N:46"},
        {"MEMOLINE(NIL, 10, 1)", "E:1/3003/MEMOLINE"},
        {"MEMOLINE('a', 'b')", "E:1/3003/MEMOLINE"},
    };
    expectCases(vm, cases);
    EXPECT_EQ(eval(vm, "MEMOLINE('abc')"), "C:abc" + std::string(76, ' '));  // default width 79
}

// A loop over every line of a memo reads each line of the text once.
TEST_F(LibMemo, WalkingAllLinesGivesTheText) {
    std::string memo;
    for (int i = 0; i < 500; ++i) memo += "line " + std::to_string(i) + "\r\n";
    Value m(memo);
    Value count = vm.call("MLCOUNT", {m, Value(20)});
    ASSERT_EQ(count.int64(), 500);
    std::string back;
    for (int i = 1; i <= 500; ++i) {
        Value line = vm.call("MEMOLINE", {m, Value(20), Value(i)});
        std::string_view t = line.text();
        back += std::string(t.substr(0, t.find_last_not_of(' ') + 1)) + "\r\n";
    }
    EXPECT_EQ(back, memo);
}

TEST_F(LibMemo, Translating) {
    const Case cases[] = {
        {"MEMOTRAN('a' + CRLF + 'b')", "C:a;b"},
        {"MEMOTRAN('a' + SOFT + 'b')", "C:a b"},
        {"MEMOTRAN('a' + CRLF + 'b' + SOFT + 'c', '|', '')", "C:a|bc"},
        {"MEMOTRAN('a' + CHR(10) + 'b')", "C:a\nb"},
        {"HARDCR('a' + SOFT + 'b') == 'a' + CRLF + 'b'", "L:.T."},
        {"HARDCR('abc')", "C:abc"},
        {"MEMOTRAN(1)", "E:1/3003/MEMOTRAN"},
        {"HARDCR(NIL)", "E:1/3003/HARDCR"},
    };
    expectCases(vm, cases);
}

}  // namespace
}  // namespace zx::xbase
