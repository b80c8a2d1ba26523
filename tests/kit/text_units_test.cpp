#include "kit/text_units.h"

#include <gtest/gtest.h>

namespace zx::kit {
namespace {

struct UnitCase {
    const char* name;
    UnitScale scale;
    double row, col;
    int top, left;
};

TEST(TextUnits, RowsAndColumnsBecomePixels) {
    const UnitCase cases[] = {
        {"label at 0,0", kLabelUnits, 0, 0, 2, 0},
        {"label at 3,10", kLabelUnits, 3, 10, 47, 60},
        {"status text of the start dialog", kLabelUnits, 11, 1, 167, 6},
        {"meter at 12.9, 0.5", kControlUnits, 12.9, 0.5, 194, 3},
        {"window at 5,5", kWindowUnits, 5, 5, 80, 40},
        {"chart at 2,3", kChartUnits, 2, 3, 28, 24},
        {"scroll of one unit", kScrollUnits, 1, 1, 13, 4},
        {"scroll page of 10", kScrollUnits, 10, 10, 130, 40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rowToPixels(c.row, c.scale), c.top) << c.name;
        EXPECT_EQ(colToPixels(c.col, c.scale), c.left) << c.name;
        EXPECT_DOUBLE_EQ(pixelsToRow(c.top, c.scale), (c.top - c.scale.rowOffset) / c.scale.rowHeight) << c.name;
    }
    EXPECT_DOUBLE_EQ(pixelsToRow(47, kLabelUnits), 3.0);
    EXPECT_DOUBLE_EQ(pixelsToCol(60, kLabelUnits), 10.0);
}

TEST(TextUnits, DialogUnitsFollowTheDialogFont) {
    // The default dialog font: 6 by 13 pixels.
    EXPECT_EQ(dialogUnitsToPixelsX(4), 6);
    EXPECT_EQ(dialogUnitsToPixelsY(8), 13);
    EXPECT_EQ(dialogUnitsToPixelsX(194), 291);
    EXPECT_EQ(dialogUnitsToPixelsY(82), 133);  // 82 * 13 / 8 = 133.25
    EXPECT_EQ(dialogUnitsToPixelsX(50), 75);
    EXPECT_EQ(dialogUnitsToPixelsY(15), 24);  // 24.375
    EXPECT_EQ(dialogUnitsToPixelsX(-4), -6);
    const DialogBaseUnits big = dialogBaseUnits(7.4, 16);
    EXPECT_EQ(big.x, 7);
    EXPECT_EQ(big.y, 16);
    EXPECT_EQ(dialogUnitsToPixelsX(8, big), 14);
    EXPECT_EQ(dialogUnitsToPixelsY(8, big), 16);
}

}  // namespace
}  // namespace zx::kit
