/*
 * Checks the conversions between colour numbers and QColor, and between FontDesc and QFont, in
 * both directions. The colour tests are plain arithmetic and need no application. The font tests
 * call test::qtApp() first, because QFont needs a running GUI application. Where a result depends
 * on the fonts installed, they check a range or an order and not an exact figure.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include "kit/font_desc.h"
#include "kit/win_color.h"
#include "platform/codec.h"
#include "qt_app.h"

namespace zx::kit {
namespace {

using namespace platform::literals;

struct ColorCase {
    double number;
    int red, green, blue;
};

// A number is red + green * 256 + blue * 65536, the reverse of the byte order in QRgb. For
// example, 14811135 is 255 + 65280 + 14745600, which gives 255, 255, 225.
TEST(WinColor, NumbersHoldRedInTheLowByte) {
    const ColorCase cases[] = {
        {0, 0, 0, 0},
        {255, 255, 0, 0},              // red
        {65280, 0, 255, 0},            // green
        {16711680, 0, 0, 255},         // blue
        {16777215, 255, 255, 255},     // white
        {8388608, 0, 0, 128},          // navy, the tool-window text colour
        {14811135, 255, 255, 225},     // the tool-window pane colour
        {rgb(243, 250, 200), 243, 250, 200},  // the focus colour of edit fields
    };
    for (const auto& c : cases) {
        const QColor q = toQColor(c.number);
        // An invalid QColor also reads as 0, 0, 0, so without this check the black case could pass
        // by accident.
        ASSERT_TRUE(q.isValid()) << c.number;
        EXPECT_EQ(q.red(), c.red) << c.number;
        EXPECT_EQ(q.green(), c.green) << c.number;
        EXPECT_EQ(q.blue(), c.blue) << c.number;
        EXPECT_EQ(fromQColor(q), static_cast<std::uint32_t>(c.number)) << c.number;
    }
    EXPECT_EQ(rgb(243, 250, 200), 13171443u);
    EXPECT_EQ(redOf(13171443), 243);
    EXPECT_EQ(greenOf(13171443), 250);
    EXPECT_EQ(blueOf(13171443), 200);
}

TEST(WinColor, WhatIsNoColourStaysInvalid) {
    // These are one below the range, one above its top of 16777215, a fraction, and a value too
    // large for any integer type, which has to be refused before it is cast.
    for (double bad : {-1.0, 16777216.0, 1.5, 1e300}) {
        EXPECT_FALSE(isColorNumber(bad)) << bad;
        EXPECT_FALSE(toQColor(bad).isValid()) << bad;
    }
    // An invalid colour becomes 0, the same number as black, so going through a number loses the
    // difference.
    EXPECT_EQ(fromQColor(QColor()), 0u);
    EXPECT_EQ(fromQColor(QColor(10, 20, 30, 40)), rgb(10, 20, 30));  // alpha dropped
}

TEST(FontDesc, NegativeHeightIsTheCharacterHeightInPixels) {
    test::qtApp();
    FontDesc wanted;
    wanted.face = "Verdana";
    wanted.height = -10;
    wanted.bold = true;
    wanted.italic = true;
    wanted.underline = true;
    wanted.strikeOut = true;
    const QFont font = toQFont(wanted);
    EXPECT_EQ(font.family(), "Verdana");
    // The size is set in pixels, not points, so it does not change with the screen resolution.
    EXPECT_EQ(font.pixelSize(), 10);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_TRUE(font.strikeOut());

    const FontDesc back = fontDescOf(font);
    EXPECT_EQ(back.face, "Verdana");
    EXPECT_EQ(back.height, -10);
    EXPECT_TRUE(back.bold);
    // Only the bold flag was set above; the way back reports it as weight 700 as well.
    EXPECT_EQ(back.weight, 700);
    EXPECT_TRUE(back.italic && back.underline && back.strikeOut);
}

TEST(FontDesc, PositiveHeightIsTheCellHeight) {
    test::qtApp();
    FontDesc wanted;
    wanted.face = "Arial";
    wanted.height = 15;
    const QFont font = toQFont(wanted);
    // The character size is scaled down so that the whole cell fits 15 pixels.
    EXPECT_GT(font.pixelSize(), 0);
    EXPECT_LE(font.pixelSize(), 15);
    // Font sizes are whole pixels and metrics differ between faces, so the cell may miss the
    // wanted height by up to 2.
    EXPECT_NEAR(QFontMetrics(font).height(), 15, 2);
}

TEST(FontDesc, WidthStretchesTheFaceAndWeightsAndAngleAreKept) {
    test::qtApp();
    // Both have the same height, so only the width, 3 against 12, can make the stretch differ.
    FontDesc narrow{"Arial", 3, -15, false};
    FontDesc wide{"Arial", 12, -15, false};
    EXPECT_LT(toQFont(narrow).stretch(), toQFont(wide).stretch());
    // A width of 0 asks for no stretching and keeps Qt's default.
    EXPECT_EQ(toQFont(FontDesc{"Arial", 0, -15}).stretch(), QFont().stretch());

    FontDesc light{"Tahoma"};
    light.weight = 300;
    EXPECT_EQ(toQFont(light).weight(), QFont::Light);
    light.weight = 5000;  // out of range: the heaviest weight
    EXPECT_EQ(toQFont(light).weight(), QFont::Black);

    FontDesc turned{"Arial", 0, -10, true};
    // The angle is held in tenths of a degree, so 898 is 89.8 degrees.
    turned.escapement = 898;
    EXPECT_DOUBLE_EQ(turned.angleDegrees(), 89.8);
}

TEST(FontDesc, FacesKeepTheirAccentsAndFallBackByKind) {
    test::qtApp();
    FontDesc wanted;
    wanted.face = "Fuente Ñandú"_w;
    // QFont::family() gives the name asked for, not the font found, so this face need not be
    // installed.
    EXPECT_EQ(toQFont(wanted).family(), QString::fromUtf8("Fuente Ñandú"));
    wanted.face = "Courier New";
    // The style hint guides Qt to a substitute of the same kind when the face is missing.
    EXPECT_EQ(toQFont(wanted).styleHint(), QFont::Monospace);
    wanted.face = "Times New Roman";
    EXPECT_EQ(toQFont(wanted).styleHint(), QFont::Serif);
    wanted.face = "MS Sans Serif";
    EXPECT_EQ(toQFont(wanted).styleHint(), QFont::SansSerif);
    // No face and no height: the application's default font.
    EXPECT_EQ(toQFont(FontDesc{}).family(), QFont().family());
}

}  // namespace
}  // namespace zx::kit
