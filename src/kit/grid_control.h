// The C++ side of a TXBrowse: a scrollable table of rows and columns drawn
// from a GridSource (kit/grid_source.h), one page at a time.
//
// The grid keeps no rows. The source's current row is the grid's current
// row; nRowSel is where it shows on the page (from 1). Painting walks up
// to the page's first row, reads each visible row's cells through the
// columns (TXBrwColumn objects in aCols) and puts the row back, so a
// repaint never moves the owner's row.
//
// Columns show in aCols order without the hidden ones (lHide); the first
// nFreeze of them stay in place while the others scroll sideways; nColSel
// is the current column among the shown ones (from 1).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include "kit/control.h"
#include "kit/grid_source.h"
#include "xbase/object.h"

namespace zx::kit {

class GridControl;

// The widget: paints the grid and hands its events to the control.
class GridView final : public QAbstractScrollArea {
public:
    GridView(GridControl& grid, QWidget* parent);
    void detach() { grid_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    GridControl* grid_;
};

// Where things are on the viewport, for the current font and settings.
struct GridMetrics {
    int lineHeight = 0;
    int headerHeight = 0;
    int footerHeight = 0;
    int rowHeight = 0;
    int selectorWidth = 0;
    int dataTop = 0;
    int pageRows = 1;  // rows that fit on the page (at least 1)
};

// One shown column on the viewport.
struct ColumnPlace {
    int shown = 0;  // index among the shown columns (from 1)
    int x = 0;
    int width = 0;
    xbase::Value column;
};

class GridControl final : public Control {
public:
    GridControl(xbase::Vm& vm, const xbase::Value& self, QWidget* parentWidget);
    ~GridControl() override;

    static GridControl* of(const xbase::Value& object);

    GridView* view() const { return view_; }
    QWidget* clientWidget() const override;
    GridSource& source() { return *source_; }
    // Puts another source in place of the navigation blocks (a cursor's
    // engine read directly).
    void setSource(std::unique_ptr<GridSource> source);

    // ---- columns --------------------------------------------------------------------
    std::vector<xbase::Value> columns() const;      // aCols
    std::vector<xbase::Value> shownColumns() const; // without the hidden ones
    xbase::Value currentColumn() const;             // NIL when none
    int colSel() const;
    int rowSel() const;
    // The text and value a column shows at the source's current row.
    xbase::Value cellValue(const xbase::Value& column);
    std::string cellText(const xbase::Value& column);
    std::string cellText(const xbase::Value& column, const xbase::Value& value);
    // Default width of a column from its header and first values.
    int defaultWidth(const xbase::Value& column);

    // ---- navigation -----------------------------------------------------------------
    void goUp();
    void goDown();
    void pageUp();
    void pageDown();
    void goTop();
    void goBottom();
    void goLeft();
    void goRight();
    void goLeftMost();
    void goRightMost();
    // Moves to the row shown at `row` (from 1) and the shown column `col`.
    void selectCell(int row, int col);
    // Puts nRowSel where the current row can be shown (not below the rows
    // above it), then repaints.
    void settle();
    // Keeps the current column on screen.
    void showCurrentColumn();
    // Runs bChange when the current row is another than at the last call
    // (the first call only notes the row).
    void rowChanged();
    void updateScrollBars();
    // How many rows the page shows from its first row (0: none).
    int rowsOnPage();
    void refreshAll();
    void refreshCurrent();
    // Puts each column's cell button (oBtnList for edit types 2 and 4,
    // oBtnElip for 3 and 5) at the right edge of its cell on the selected
    // row and hides the others; with mayCreate a column whose button is
    // missing gets its two (CreateButtons).
    void placeCellButtons(bool mayCreate = true);
    // The cell button a column shows (NIL for edit types 0 and 1).
    xbase::Value cellButton(const xbase::Value& column, bool mayCreate = true);
    // The incremental seek: Backspace (key 8) shortens the text, another
    // printable key lengthens it. False when the grid does not seek or the
    // seek failed (the row is put back).
    bool seekKey(int key);
    // Sorts an array grid by a shown column (ascending first, then
    // alternating).
    void sortBy(int shownCol);

    GridMetrics metrics() const;
    std::vector<ColumnPlace> columnPlaces() const;
    std::vector<ColumnPlace> columnPlaces(const GridMetrics& m) const;
    // The viewport rectangle of a cell of the current row (empty when the
    // column is not on screen).
    QRect cellRect(int shownCol) const;
    QPixmap pixmapOf(const xbase::Value& file);

    // ---- messages ------------------------------------------------------------------
    xbase::Value keyDown(int key, int flags) override;
    xbase::Value keyChar(int key, int flags) override;
    void refresh() override;

    // The header's tool tip of a column, near a point of the screen.
    void showToolTip(const QPoint& global, std::string_view text, const xbase::Value& column);
    void hideToolTip() { destroyToolTip(); }

    // Painting (GridView).
    void paint(QPainter& painter, const QRect& area);
    void scrolledBy(bool vertical);
    void mouse(QMouseEvent& event);

protected:
    DialogKey dialogKeyOf(int virtualKey) const override;
    bool onMouse(QMouseEvent& event) override;
    void releaseLinks() override;
    void headerMouse(QMouseEvent& event, const QPoint& at, int shown, const xbase::Value& column);
    void toolTipMove(const QPoint& at, const QPoint& global, const xbase::Value& column, bool onHeader);
    void destroyToolTip();
    void beforeDestroy() override;

private:
    std::int64_t count();
    void paintHeaderOrFooter(QPainter& p, const GridMetrics& m, const std::vector<ColumnPlace>& places, bool header);

    QPointer<GridView> view_;
    std::unique_ptr<GridSource> source_;
    // A header being worked with the mouse: a column's right edge being
    // dragged (resize) or a header cell dragged onto another (move).
    xbase::Value pressedColumn_;
    bool resizing_ = false;
    // The header's tool tip: the pop-up shown and the 200 ms wait before it.
    QPointer<QWidget> tip_;
    QPointer<QTimer> tipTimer_;
    xbase::Value tipColumn_;
    int pressX_ = 0;
    int pressWidth_ = 0;
    std::map<std::string, QPixmap> pixmaps_;
    bool updatingBars_ = false;
    std::int64_t lastRowKey_ = -1;
    bool inRowChange_ = false;
    bool dblClickOnRow_ = false;
};

// One slot of a grid column object.
inline xbase::Value& columnSlot(const xbase::Value& column, int s) { return column.object().slot(s); }

// A member read as a number (truncated) or a logical, with a default.
inline int gridNumber(const xbase::Value& v, int otherwise = 0) {
    return v.isNumber() ? static_cast<int>(v.int64()) : otherwise;
}
inline bool gridFlag(const xbase::Value& v, bool otherwise = false) { return v.isLogical() ? v.logical() : otherwise; }

// A text as the database's case- and accent-blind order compares it
// (latin1's usual collation): blanks around cut, upper case, accented
// letters as their plain letter ("Ávila" as "AVILA", "Ñ" as "N").
std::string foldedText(std::string_view text);

// A colour pair {text, pane} from a colour block, or the fallback.
std::pair<QColor, QColor> colorPairOf(xbase::Vm& vm, const xbase::Value& block, std::initializer_list<xbase::Value> args,
                                      std::pair<QColor, QColor> fallback);

// The grid's edit machinery (kit/grid_column.cpp).
// Leaves the cell editor open on a grid, handing nothing on.
void closeCellEditor(const xbase::Value& column);
// The columns' key handler for an editor (EDITGETKEYDOWN); true when the
// key was taken.
bool editorKeyDown(xbase::Vm& vm, const xbase::Value& column, int key);
// Opens the current column's editor (a key to hand it, 0 none).
bool editColumn(xbase::Vm& vm, const xbase::Value& column, int key);
// CreateButtons: the column's list button and lookup button, hidden, as
// controls of its grid (the old ones are ended first).
void createCellButtons(xbase::Vm& vm, const xbase::Value& column);
// Width of a cell button, in pixels.
inline constexpr int kCellButtonWidth = 11;

}  // namespace zx::kit
