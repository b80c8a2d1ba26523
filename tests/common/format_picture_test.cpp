#include <gtest/gtest.h>

#include "common/format_picture.h"
#include "text_test_support.h"

namespace zx::common {
namespace {

using testing::Case;
using testing::CommonTest;

class FormatTest : public CommonTest {};

TEST_F(FormatTest, SpanishNumbers) {
    const Case cases[] = {
        // TRANSFORM gives "  1,234.50" (ten places for eight characters).
        {"FZX(1234.5, '999,999.99')", "C:  1.234,50"},
        {"FZX(1234.5, '999,999.99') == '  ' + '1.234,50'", "L:.T."},
        {"FZX(1234.5, '999,999.99', .T., .T.)", "C:1.234,50"},
        {"FZX(1234, '999,999.99', .F.)", "C:     1.234"},   // whole: decimals cut, width kept
        {"FZX(1234.5, '999,999.99', .F.)", "C:  1.234,50"}, // not whole: decimals stay
        {"FZX(-1234.5, '999,999.99')", "C: -1.234,50"},
        {"FZX(0, '999.99', .T., .F., .T.)", "C:      "},    // empty value shown as blanks
        {"FZX(0, '999.99')", "C:  0,00"},
        {"FZX('texto', '999')", "C:texto"},                 // text unchanged
        {"LTRAN(1234567.5, NIL, 2)", "C:1.234.567,50"},
        {"LTRAN(1234567.5)", "C:1.234.568"},
        {"LTRAN(0)", "C:0"},
        {"FDEC(12)", "C:"},
        {"FDEC(1.50, 4)", "C:.9"},
        {"FDEC(1.25, 4)", "C:.99"},
        {"FDEC(1.23456, 3)", "C:.999"},
        {"FDEC(1.2)", "C:.9"},
        {"LSTR(12)", "C:12"},
        {"LSTR(12.5)", "C:12.50"},
        {"LSTR(45296.123)", "C:45296.12"},
        {"LSTR(3.14159, 10, 4)", "C:3.1416"},
        {"LSTR(123456, 3)", "C:***"},
    };
    expectCases(cases);
}

TEST_F(FormatTest, Pictures) {
    const Case cases[] = {
        {"BUILDPICTURE(10, 2)", "C:999999999.99"},
        {"BUILDPICTURE(10, 2, .T.)", "C:999,999,999.99"},
        {"BUILDPICTURE(5, 0)", "C:99999"},
        {"BUILDPICTURE(4, 0, .T.)", "C:9,999"},
        {"BUILDPICTURE(7, 3, .T.)", "C:99,999.999"},
        {"GETPICTURE({'PRECIO', 'N', 12, 2}, .T.)", "C:99,999,999,999.99"},
        {"GETPICTURE({'CANT', 'N', 6, 0})", "C:999999"},
        {"GETPICTURE({'X'})", "C:"},
        {"ZXBUILDPICTURE(7, 2)", "C:9,999,999.99"},
        {"ZXBUILDPICTURE(6)", "C:9,999,999"},
        {"ZXBUILDPICTURE(2, 2)", "C:.99"},
        {"VALSTRTRAN(1234.567)", "N:1234.57"},
        {"VALSTRTRAN(-1234.565)", "N:-1234.57"},
        {"VALSTRTRAN(12.345, '999.9')", "N:12.3"},
        {"VALSTRTRAN(-7, '99')", "N:-7"},
    };
    expectCases(cases);
}

TEST(PictureBuilders, Cpp) {
    EXPECT_EQ(buildPicture(-3, 0, false), "");
    EXPECT_EQ(buildPicture(3, 5, false), ".99999");  // no room left for digits
    EXPECT_EQ(buildPicture(12, 0, true), "999,999,999,999");
    EXPECT_EQ(groupedPicture(3, 0), "9,999");
    EXPECT_EQ(decimalPicture(0.1 + 0.2, 15), ".9");
}

}  // namespace
}  // namespace zx::common
