// Text units: rows and columns that windows and controls may be placed by
// instead of pixels.
//
// Each class converts with its own scale. A row r becomes r * rowHeight +
// rowOffset pixels from the top, a column c becomes c * colWidth + colOffset
// pixels from the left; fractions are allowed (row 12.9) and rounded to the
// nearest pixel at the end. Sizes given with a position stay in pixels.
#pragma once

namespace zx::kit {

struct UnitScale {
    double rowHeight;
    double colWidth;
    double rowOffset = 0;
    double colOffset = 0;
};

// Labels: rows of 15 pixels starting 2 pixels down, columns of 6 pixels.
inline constexpr UnitScale kLabelUnits{15, 6, 2, 0};
// Edit fields, buttons, check boxes and the other controls placed in a
// dialog: the label grid without its 2-pixel drop, so a label and a field
// on the same row share a top line.
inline constexpr UnitScale kControlUnits{15, 6};
// Windows and dialogs (FROM row, col TO row, col), the month calendar and
// the chart viewer's window: rows of 16, columns of 8 pixels.
inline constexpr UnitScale kWindowUnits{16, 8};
// The chart control: rows of 14, columns of 8 pixels.
inline constexpr UnitScale kChartUnits{14, 8};
// Scrolling of large windows: one vertical unit 13 pixels, one horizontal 4.
inline constexpr UnitScale kScrollUnits{13, 4};

int rowToPixels(double row, const UnitScale& scale);
int colToPixels(double col, const UnitScale& scale);
// The other way, for layouts saved in units: the nearest row and column.
double pixelsToRow(int pixels, const UnitScale& scale);
double pixelsToCol(int pixels, const UnitScale& scale);

// Dialog units of dialog templates: a quarter of the dialog font's average
// character width across, an eighth of its height down. The base units are
// those of the dialog's font; without one, the 8-point system dialog font
// (6 by 13 pixels).
struct DialogBaseUnits {
    int x = 6;
    int y = 13;
};
inline constexpr DialogBaseUnits kDefaultDialogBase{};

int dialogUnitsToPixelsX(int units, const DialogBaseUnits& base = kDefaultDialogBase);
int dialogUnitsToPixelsY(int units, const DialogBaseUnits& base = kDefaultDialogBase);
// Base units of a font measured by the caller: the average width of the 52
// letters A-Z and a-z (rounded) and the font's height.
DialogBaseUnits dialogBaseUnits(double averageLetterWidth, int fontHeight);

}  // namespace zx::kit
