// The layout text: fields, escaping of captions, damaged lines and font
// descriptions.
#include <gtest/gtest.h>

#include "forms/layout_file.h"
#include "platform/codec.h"

namespace zx::forms {
namespace {

// The captions hold the field separator, line breaks and text that already looks like an escape.
// "&#124; literal" must come back as those same characters, not as a "|", so the escaping has to
// protect its own marker too.
TEST(LayoutFileTest, CaptionsSurviveARoundTrip) {
    const std::string cases[] = {"Total | Neto", "Línea uno\r\nLínea dos que es más larga", "solo\nLF", "&Aceptar",
                                 "&#124; literal", "a&#b", "", "C:\\datos\\x.txt", "fin&"};
    for (const std::string& utf8 : cases) {
        const std::string caption = platform::utf8ToCp1252(utf8);
        // The caption is the eleventh of twelve fields, and field() counts from 1. Finding twelve
        // fields again shows that a "|" in the caption did not split it and that an empty caption
        // kept its place.
        LayoutLine line{{"TSAY", "5", "10", "20", "100", "18", "0", "0", "0", "1", caption, ".f."}};
        // A raw line break in the caption would cut the record in two when it is read, since
        // parseLayout ends lines at line feeds.
        const std::string text = layoutLineText(line);
        EXPECT_EQ(text.find('\n'), std::string::npos) << utf8;
        EXPECT_EQ(text.find('\r'), std::string::npos) << utf8;
        const auto back = parseLayout(text);
        ASSERT_EQ(back.size(), 1u) << utf8;
        EXPECT_EQ(back[0].field(11), caption) << utf8;
        EXPECT_EQ(back[0].fields.size(), 12u) << utf8;
    }
    // Text without the escapes reads as it is (files of the Windows program).
    EXPECT_EQ(unescapeField("Cliente &Nuevo"), "Cliente &Nuevo");
}

TEST(LayoutFileTest, LinesSplitAtLineFeedsWithoutCarriageReturns) {
    // Line ends are mixed and one line is blank: the blank one gives no record, and the closing
    // "|" adds no field, so the TGET line has six.
    const auto lines = parseLayout("TDIALOG|1|0|0|400|300|0|0|1|1|Título|.f.|\r\n\r\nTGET|5|1|2|3|4|\nFONT|Arial,0,-12|\r\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].fields.size(), 12u);
    EXPECT_EQ(lines[1].number(3), 1);
    EXPECT_EQ(lines[1].number(4), 2);
    EXPECT_EQ(lines[1].fields.size(), 6u);
    EXPECT_TRUE(lines[2].isFont());
    EXPECT_EQ(lines[2].field(2), "Arial,0,-12");
    EXPECT_EQ(layoutText(lines).find("\r\n\r\n"), std::string::npos);
}

// The bare form has fifteen values, with bold fifth, weight eighth, then italic, underline and
// strikeout. The braced form has six, with bold, weight and italic last, and its face may be
// quoted. Too few values give no font at all: the fifth case has fourteen.
TEST(LayoutFileTest, FontDescriptionsOfBothForms) {
    struct Case {
        std::string text;
        bool valid;
        std::string face;
        int height;
        bool bold, italic, underline, strike;
        int weight;
    };
    const Case cases[] = {
        {"Arial,0,-12,.F.,.T.,0,0,700,.F.,.T.,.F.,0,0,0,0", true, "Arial", -12, true, false, true, false, 700},
        {"Courier New,0,-14,.F.,.F.,0,0,400,.T.,.F.,.T.,0,0,0,0", true, "Courier New", -14, false, true, false, true, 400},
        {"{Tahoma, 0, -11, .T., 700, .T.}", true, "Tahoma", -11, true, true, false, false, 700},
        {"{\"MS Sans Serif\",0,-8,.F.,400,.F.}", true, "MS Sans Serif", -8, false, false, false, false, 400},
        {"Arial,0,-12,.F.,.F.,0,0,400,.T.,.F.,.T.,0,0,0", false, "", 0, false, false, false, false, 0},
        {"Arial,0,-12", false, "", 0, false, false, false, false, 0},
        {"{Arial,0}", false, "", 0, false, false, false, false, 0},
        {"", false, "", 0, false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        const auto font = parseFontDescription(c.text);
        ASSERT_EQ(font.has_value(), c.valid) << c.text;
        if (!font) continue;
        EXPECT_EQ(font->face, c.face) << c.text;
        EXPECT_EQ(font->height, c.height) << c.text;
        EXPECT_EQ(font->bold, c.bold) << c.text;
        EXPECT_EQ(font->italic, c.italic) << c.text;
        EXPECT_EQ(font->underline, c.underline) << c.text;
        EXPECT_EQ(font->strikeOut, c.strike) << c.text;
        EXPECT_EQ(font->weight, c.weight) << c.text;
    }
    // Only bold is set here, not a weight, yet the font read back must have an effective weight of
    // 700.
    kit::FontDesc d;
    d.face = "Arial";
    d.height = -13;
    d.bold = true;
    d.underline = true;
    const auto back = parseFontDescription(fontDescription(d));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->face, "Arial");
    EXPECT_EQ(back->height, -13);
    EXPECT_EQ(back->effectiveWeight(), 700);
    EXPECT_TRUE(back->underline);
}

// Large whole numbers get no exponent or decimal point, and a fraction keeps its digits.
TEST(LayoutFileTest, NumbersAreWrittenWithoutBlanks) {
    EXPECT_EQ(numberText(15790320), "15790320");
    EXPECT_EQ(numberText(-3), "-3");
    EXPECT_EQ(numberText(1.5), "1.5");
}

}  // namespace
}  // namespace zx::forms
