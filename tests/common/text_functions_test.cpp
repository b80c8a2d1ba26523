#include <gtest/gtest.h>

#include "text_test_support.h"
#include "xbase/io/file_table.h"

namespace zx::common {
namespace {

using testing::Case;
using testing::CommonTest;
using testing::ScratchFolder;

class TextFunctionsTest : public CommonTest {};

TEST_F(TextFunctionsTest, DigitsTrimsAndJoins) {
    const Case cases[] = {
        {"ISALLDIGIT('')", "L:.F."},
        {"ISALLDIGIT(' 123 ')", "L:.T."},
        {"ISALLDIGIT('12a')", "L:.F."},
        {"ISALLDIGIT('a12')", "L:.F."},
        {"ALLDIGIT('')", "L:.T."},
        {"ALLDIGIT(' 007 ')", "L:.T."},
        {"ALLDIGIT('1.5')", "L:.F."},
        {"ZXALLTRIM('  a b  ')", "C:a b"},
        {"ZXALLTRIM(NIL)", "C:"},
        {"ZXALLTRIM(0)", "C:"},
        {"ZXALLTRIM(5)", "E:1/4010/ZXALLTRIM"},
        {"ZXCONCAT('a', ', ', 'b')", "C:a, b"},
        {"ZXCONCAT('', ', ', 'b')", "C:b"},          // no separator after an empty text
        {"ZXCONCAT('a', ', ', '')", "C:a"},          // an empty addition changes nothing
        {"LEN(ZXCONCAT('a', NIL, 'b'))", "N:4"},     // CR LF by default
        {"MAXCHAR('abc', 'abd')", "C:abd"},
        {"MINCHAR('abc', 'abd')", "C:abc"},
        {"MAXCHAR(3, 7)", "N:7"},
        {"MINCHAR(3, 7)", "N:3"},
        {"GETNUMREL(3, 12)", "C:03/12"},
        {"GETNUMREL(7, 150)", "C:007/150"},
        {"CONV_AND('a .AND. b')", "C:a .AND. b"},
    };
    expectCases(cases);
}

TEST_F(TextFunctionsTest, Lists) {
    const Case cases[] = {
        {"GETFROMLIST('Ma', {'Lunes', 'Martes'})", "C:Martes"},
        {"GETFROMLIST('Zz', {'Lunes', 'Martes'})", "C:Lunes"},
        {"GETFROMLIST(.T., {'Lunes'})", "L:.T."},
        {"GETFROMLIST('Ma', 'Lunes')", "C:Ma"},
        {"GETFROMLIST('Ma', {})", "C:Ma"},
        {"AUNIQUE({1, 'a', 1, 'a ', 'a', 2})", "{N:1,C:a,C:a ,N:2}"},
        {"ARREDUCE({1, 2, 3}, 2)", "{N:1,N:3}"},
        {"ARREDUCE({1, 2, 3}, 9)", "{N:1,N:2,N:3}"},
        {"ADEPURA({'a', '', 'b', NIL, ' '})", "{C:a,C:b}"},
        {"ADEPURA({{'', 1}, {'x', 2}, {''}})", "{{C:x,N:2},{C:}}"},  // {''} is no list of two
        {"ADEPURA({1, 2, 3, 4}, {|n| n % 2 == 0})", "{N:1,N:3}"},
        {"AINSERTAR({1, 3}, 2, 2)", "{N:1,N:2,N:3}"},
        {"AINSERTAR({1, 2}, NIL, 3)", "{N:1,N:2,N:3}"},
        {"AINSERTAR({1}, 0, 0)", "{N:0,N:1}"},
        {"AINSERTAR({1}, 99, 2)", "{N:1,N:2}"},
    };
    expectCases(cases);
}

TEST_F(TextFunctionsTest, ArreduceEmptiesANestedList) {
    vm.evalMacro("inner := {1, 2}");
    EXPECT_EQ(eval("ARREDUCE({0, inner}, 2)"), "{N:0}");
    EXPECT_EQ(eval("inner"), "{U,U}");
}

TEST_F(TextFunctionsTest, ReadLineAndMoveToNextOnHandles) {
    ScratchFolder dir;
    std::string text = std::string(150, 'x') + "\r\nsecond\r\nlast";
    const std::string file = dir.write("lines.txt", text);
    auto& files = xbase::io::processFileTable();
    const int h = files.open(file);
    ASSERT_GE(h, 0);
    const std::string hs = std::to_string(h);
    EXPECT_EQ(eval("SFREADLINE(" + hs + ")"), "C:" + std::string(150, 'x'));  // over a block boundary
    EXPECT_EQ(files.seek(h, 0, xbase::io::kFsRelative), 0);                    // the position stays
    EXPECT_EQ(eval("FMOVE2NEXT(" + hs + ")"), "L:.T.");
    EXPECT_EQ(files.seek(h, 0, xbase::io::kFsRelative), 152);
    EXPECT_EQ(eval("SFREADLINE(" + hs + ")"), "C:second");
    EXPECT_EQ(eval("FMOVE2NEXT(" + hs + ")"), "L:.T.");
    EXPECT_EQ(eval("SFREADLINE(" + hs + ")"), "C:last");  // no CR: the rest
    EXPECT_EQ(eval("FMOVE2NEXT(" + hs + ")"), "L:.F.");   // no LF: stays
    EXPECT_EQ(files.seek(h, 0, xbase::io::kFsRelative), 160);
    files.close(h);
    EXPECT_EQ(eval("SFREADLINE(" + hs + ")"), "C:");
    EXPECT_EQ(eval("FMOVE2NEXT(" + hs + ")"), "L:.F.");
    EXPECT_EQ(eval("SFREADLINE('x')"), "E:1/4010/SFREADLINE");
}

}  // namespace
}  // namespace zx::common
