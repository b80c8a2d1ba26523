#include "kit/transform.h"

#include <gtest/gtest.h>

#include <limits>

#include "kit/julian_date.h"
#include "platform/codec.h"

namespace zx::kit {
namespace {

using namespace platform::literals;

EditValue N(double v, int width = 10, int decimals = 2) { return NumberValue{v, width, decimals}; }
EditValue D(int y, int m, int d) { return DateValue{julianDay(y, m, d)}; }

struct TransformCase {
    EditValue value;
    const char* picture;
    std::string expected;
};

TEST(Transform, ValuesThroughPictures) {
    const TransformCase cases[] = {
        // Numbers: thousands, decimal point, rounding, signs.
        {N(1234.5), "999,999.99", "  1,234.50"},
        {N(123456.78), "999,999.99", "123,456.78"},
        {N(0), "999,999.99", "      0.00"},
        {N(0.5), "999,999.99", "      0.50"},
        {N(-12.5), "999,999.99", "    -12.50"},
        {N(-1234.5), "999,999.99", " -1,234.50"},
        {N(1234567), "999,999.99", "*******.**"},
        {N(-12), "99", "**"},
        {N(0.5), ".99", ".50"},
        {N(2.675), "9.99", "2.68"},
        {N(1.005), "9.99", "1.01"},
        {N(-0.004), "9.99", "0.00"},
        {N(1234.567, 10, 3), "9999", "1235"},
        {N(std::numeric_limits<double>::infinity()), "999.99", "***.**"},
        // Picture functions.
        {N(1234.5), "@E 999,999.99", "  1.234,50"},
        {N(0), "@Z 999.99", "      "},
        {N(0.001), "@Z 999.99", "      "},
        {N(5), "@Z 999.99", "  5.00"},
        {N(-12.5), "@X 9999.99", "  12.50 DB"},
        {N(12.5), "@X 9999.99", "  12.50"},
        {N(12.5), "@C 9999.99", "  12.50 CR"},
        {N(-12.5), "@C 9999.99", " -12.50"},
        {N(-12.5), "@( 9999.99", " (12.50)"},
        {N(12.5), "@B 9999.99", "12.50  "},
        {N(12.5), "$$$,$$9.99", "$$$$$12.50"},
        {N(1234.5), "***,**9.99", "**1,234.50"},
        {N(42, 5, 0), "9,999 pts", "   42 pts"},
        // Numbers without a template take their width and decimals.
        {N(1234.5, 10, 2), "", "   1234.50"},
        {N(42, 0, 0), "", "        42"},
        {N(7, 3, 0), "@Z", "  7"},
        // Texts.
        {std::string("abc"), "@!", "ABC"},
        {std::string("123456"), "@R 999-999", "123-456"},
        {std::string("123456 "), "999-999", "123-56 "},
        {std::string("ab"), "!X!X", "Ab  "},
        {std::string("ñandú"), "@!", "ÑANDÚ"},
        {std::string("abcdef"), "XXX", "abc"},
        // Dates and logicals.
        {D(2024, 2, 1), "", "01/02/2024"},
        {DateValue{0}, "", "  /  /    "},
        {true, "", "T"},
        {false, "", "F"},
        {true, "Y", "Y"},
        {false, "y", "N"},
    };
    for (const auto& c : cases) {
        // Texts with accents are written in UTF-8 here and compared as Windows-1252.
        EditValue value = c.value;
        if (auto* s = std::get_if<std::string>(&value)) *s = platform::utf8ToCp1252(*s);
        EXPECT_EQ(transformValue(value, c.picture), platform::utf8ToCp1252(c.expected))
            << describeValue(c.value) << " with \"" << c.picture << "\"";
    }
}

TEST(Transform, DatesFollowTheDateFormat) {
    EXPECT_EQ(transformValue(D(2024, 2, 1), "", DateFormat{"dd/mm/yyyy", false}), "01/02/24");
    EXPECT_EQ(transformValue(D(2024, 2, 1), "99/99/99", DateFormat{"yyyy-mm-dd"}), "2024-02-01");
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
