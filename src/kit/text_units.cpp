#include "kit/text_units.h"

#include <cmath>

namespace zx::kit {

namespace {
// Rounds halves away from zero, as MulDiv does.
int muldiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}
}  // namespace

int rowToPixels(double row, const UnitScale& scale) {
    return static_cast<int>(std::lround(row * scale.rowHeight + scale.rowOffset));
}

int colToPixels(double col, const UnitScale& scale) {
    return static_cast<int>(std::lround(col * scale.colWidth + scale.colOffset));
}

double pixelsToRow(int pixels, const UnitScale& scale) { return (pixels - scale.rowOffset) / scale.rowHeight; }

double pixelsToCol(int pixels, const UnitScale& scale) { return (pixels - scale.colOffset) / scale.colWidth; }

int dialogUnitsToPixelsX(int units, const DialogBaseUnits& base) { return muldiv(units, base.x, 4); }

int dialogUnitsToPixelsY(int units, const DialogBaseUnits& base) { return muldiv(units, base.y, 8); }

DialogBaseUnits dialogBaseUnits(double averageLetterWidth, int fontHeight) {
    return {static_cast<int>(std::lround(averageLetterWidth)), fontHeight};
}

}  // namespace zx::kit
