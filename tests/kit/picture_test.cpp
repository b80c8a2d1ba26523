// Pictures and what a field shows without the focus: the value through its
// picture, as TRANSFORM shows it.
#include "kit/picture.h"

#include <gtest/gtest.h>

#include <limits>

#include "edit_values.h"
#include "kit/get_editor.h"
#include "platform/codec.h"

namespace zx::kit {
namespace {

using test::C;
using test::D;
using test::describe;
using test::N;
using xbase::Value;

struct DisplayCase {
    Value value;
    const char* picture;
    const char* expected;  // UTF-8
};

TEST(FieldDisplay, ValuesThroughPictures) {
    const DisplayCase cases[] = {
        {N(1234.5), "999,999.99", "  1,234.50"},
        {N(0), "999,999.99", "      0.00"},
        {N(-1234.5), "999,999.99", " -1,234.50"},
        {N(1234567), "999,999.99", "***,***.**"},
        {N(0.5), ".99", ".50"},
        {N(2.675), "9.99", "2.68"},
        {N(std::numeric_limits<double>::infinity()), "999.99", "***.**"},
        {N(1234.5), "@E 999,999.99", "  1.234,50"},
        {N(0.001), "@Z 999.99", "      "},
        {N(-12.5), "@X 9999.99", "  12.50 DB"},
        {N(12.5), "@C 9999.99", "  12.50 CR"},
        {N(12.5), "@B 9999.99", "12.50  "},
        {N(12.5), "$$$,$$9.99", "$$$$$12.50"},
        {N(1234.5, 10, 2), "", "   1234.50"},
        {C("abc"), "@!", "ABC"},
        {C("123456"), "@R 999-999", "123-456"},
        {C("ñandú"), "@!", "ÑANDÚ"},
        {C("abcdef"), "XXX", "abc"},
        {D(2024, 2, 1), "", "01/02/2024"},
        {test::kNoDate, "", "  /  /    "},
        {Value(true), "", "T"},
        {Value(false), "y", "N"},
    };
    for (const auto& c : cases) {
        const GetEditor get(c.value, c.picture);
        EXPECT_EQ(get.buffer(), platform::utf8ToCp1252(c.expected)) << describe(c.value) << " with \"" << c.picture << "\"";
    }
}

TEST(FieldDisplay, DatesFollowTheFieldsDateFormat) {
    EXPECT_EQ(GetEditor(D(2024, 2, 1), "", DateFormat{"dd/mm/yyyy", false}).buffer(), "01/02/24");
    EXPECT_EQ(GetEditor(D(2024, 2, 1), "99/99/99", DateFormat{"yyyy-mm-dd"}).buffer(), "2024-02-01");
    GetEditor get(D(2024, 2, 1), "");
    get.setDateFormat(DateFormat{"mm/dd/yyyy"});
    EXPECT_EQ(get.buffer(), "02/01/2024");
}

TEST(Picture, FunctionsAndTemplate) {
    const Picture p = parsePicture("@!RKZEXC(BAS12 999-999");
    EXPECT_TRUE(p.upper && p.insertLiterals && p.clearOnFirstKey && p.blankWhenZero && p.european && p.debit &&
                p.credit && p.parentheses && p.leftJustify && p.lettersOnly);
    EXPECT_EQ(p.scrollWidth, 12);
    EXPECT_EQ(p.templ, "999-999");
    EXPECT_EQ(parsePicture("@s30").scrollWidth, 30);
    EXPECT_EQ(parsePicture("@!").templ, "");
    EXPECT_EQ(parsePicture("999.99").templ, "999.99");
    EXPECT_FALSE(parsePicture("999.99").upper);
    EXPECT_EQ(parsePicture("@R  (999)").templ, " (999)");  // the template starts after the first blank
    EXPECT_EQ(parsePicture(""), Picture{});
}

}  // namespace
}  // namespace zx::kit
