/*
 * Runs a browse grid on a Qt scroll area: keys, mouse and scroll bars move the current row of a
 * row source, and the rows around it are painted from there. Selected line and column, column
 * offset, sort and colours live in the script object's slots and are read anew at each use. The
 * source knows one current row, and nRowSel tells on which line of the page that row stands; other
 * lines are reached by skipping from it. So a row move goes to the source first, then corrects
 * nRowSel, then calls settle(), which squares line, scroll bars, repaint, cell buttons and change
 * notice. Code that only looks at other rows does so under a RowKeeper, and what follows counts on
 * the position being back.
 */
#include "kit/grid_control.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include "kit/font_desc.h"
#include "kit/graphic_objects.h"
#include "kit/key_state.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "kit/virtual_key.h"
#include "kit/win_color.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Value;
namespace win = slot::win;
namespace brw = slot::brw;
namespace col = slot::col;

namespace {

constexpr int kSelectorWidth = 16;
// Numbers as the columns' alignment slots hold them; drawText() takes any other number as left.
constexpr int kAlignRight = 1;
constexpr int kAlignCenter = 2;


// Falls back for one colour at a time, so a pair may set its text colour and leave the background
// as it was.
QColor winColor(const Value& v, QColor otherwise) { return v.isNumber() ? toQColor(v.num()) : otherwise; }

}  // namespace

// Makes a key for comparing text: outer spaces go, letters become capitals and accented capitals
// their base letter. It works byte by byte in code page 1252, so " ávila " gives "AVILA".
std::string foldedText(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Raising the case first means only capitals need a range below: 0xE9 becomes 0xC9 and
        // then 'E'. The unsigned type matters, since a signed char above 0x7F would be negative
        // and miss every range.
        auto c = static_cast<unsigned char>(platform::cp1252Upper(static_cast<unsigned char>(ch)));
        if (c >= 0xC0 && c <= 0xC5) c = 'A';
        else if (c == 0xC7) c = 'C';
        else if (c >= 0xC8 && c <= 0xCB) c = 'E';
        else if (c >= 0xCC && c <= 0xCF) c = 'I';
        else if (c == 0xD1) c = 'N';
        else if ((c >= 0xD2 && c <= 0xD6) || c == 0xD8) c = 'O';
        else if (c >= 0xD9 && c <= 0xDC) c = 'U';
        else if (c == 0xDD || c == 0x9F) c = 'Y';
        else if (c == 0x8A) c = 'S';
        else if (c == 0x8E) c = 'Z';
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Asks a script block for a text and a background colour. Without a block, or when the result is
// no array of at least two items, the whole fallback stands; otherwise each item that is no number
// keeps its own half of it. Callers chain this by passing one result as the fallback of the next.
std::pair<QColor, QColor> colorPairOf(xbase::Vm& vm, const Value& block, std::initializer_list<Value> args,
                                      std::pair<QColor, QColor> fallback) {
    if (!block.isBlock()) return fallback;
    const Value r = vm.eval(block, args);
    if (!r.isArray() || r.array().size() < 2) return fallback;
    // Script arrays count from 1: item 1 is the text colour, item 2 the background.
    return {winColor(r.array().at(1), fallback.first), winColor(r.array().at(2), fallback.second)};
}

// ---- the widget -------------------------------------------------------------------

GridView::GridView(GridControl& grid, QWidget* parent) : QAbstractScrollArea(parent), grid_(&grid) {
    // The viewport hands its focus on to the view (its focus proxy): its
    // own policy is set first, since setting a proxied widget's policy sets
    // the proxy's too.
    viewport()->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::StrongFocus);
    // Moves without a pressed button must arrive too, since the header's tool tip waits on them.
    viewport()->setMouseTracking(true);
    // paint() fills the whole viewport itself, so Qt need not clear it first.
    viewport()->setAutoFillBackground(false);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

// Painting evaluates script blocks for colours and cells, hence the guard. With no live grid
// behind it the view paints nothing.
void GridView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    if (grid_ == nullptr || grid_->destroyed()) return;
    GridControl* g = grid_;
    runGuarded("TXBrowse:Paint", [&] { g->paint(painter, event->rect()); });
}

// The base class is not called, so no pixels are shifted: the grid reads the new bar value and
// repaints. Only a purely horizontal move counts as horizontal; a call with both deltas zero is
// handled as vertical.
void GridView::scrollContentsBy(int dx, int dy) {
    if (grid_ == nullptr || grid_->destroyed()) return;
    GridControl* g = grid_;
    runGuarded("TXBrowse:Scroll", [&] { g->scrolledBy(dy != 0 || dx == 0); });
}

// The height decides how many rows fit on a page, so the selected line and the bars are settled
// again after each change of size.
void GridView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (grid_ == nullptr || grid_->destroyed()) return;
    GridControl* g = grid_;
    runGuarded("TXBrowse:Resize", [&] { g->settle(); });
}

bool GridView::viewportEvent(QEvent* event) {
    // Painting and resizing are the area's; the mouse goes through the
    // window's event filter on the viewport.
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- construction -----------------------------------------------------------------

GridControl::GridControl(xbase::Vm& vm, const Value& self, QWidget* parentWidget)
    : Control(vm, self), source_(std::make_unique<BlockGridSource>(*this)) {
    view_ = new GridView(*this, parentWidget);
    // In a scroll area the mouse events reach the viewport, not the view around it.
    watch(view_->viewport());
    view_->setFont(effectiveFont());
}

// The view is not deleted here, only told to let go of the grid; its event handlers test for a
// missing one.
GridControl::~GridControl() {
    if (view_) view_->detach();
}

GridControl* GridControl::of(const Value& object) { return dynamic_cast<GridControl*>(Window::of(object)); }

// Mouse, cell and button coordinates are all relative to the viewport, which leaves out the frame
// and the scroll bars.
QWidget* GridControl::clientWidget() const { return view_ ? view_->viewport() : nullptr; }

// A null source brings back the one driven by the grid's blocks. The row key goes back to -1 so
// that rowChanged() takes the new source's first row as a starting point and does not announce it
// as a change.
void GridControl::setSource(std::unique_ptr<GridSource> source) {
    source_ = source ? std::move(source) : std::make_unique<BlockGridSource>(*this);
    lastRowKey_ = -1;
    refreshAll();
}

void GridControl::beforeDestroy() {
    if (view_) view_->detach();
}

void GridControl::releaseLinks() {
    // The columns point back at the grid; the grid's blocks (made by
    // SetArray/SetRDD) hold no object.
    for (const Value& c : columns())
        if (c.isObject()) {
            columnSlot(c, col::oBrw) = Value();
            columnSlot(c, col::oBtnList) = Value();
            columnSlot(c, col::oBtnElip) = Value();
        }
    // The script program of the unknown messages lives as long as the grid.
    const Value script = std::exchange(member(brw::oScript), Value());
    // The slot was emptied before this call, so whatever End runs already finds no program there.
    if (script.isObject()) runGuarded("TXBrowse:End", [&] { xbase::sendQuietly(*vm_, script, "End"); });
    pressedColumn_ = Value();
    destroyToolTip();
    Control::releaseLinks();
}

// ---- columns ----------------------------------------------------------------------

std::vector<Value> GridControl::columns() const {
    // Entries that are no objects are left out, so a position in this list can differ from the
    // index in aCols. The caller gets a list of its own, which stays whole if aCols changes
    // meanwhile.
    const Value& cols = member(brw::aCols);
    if (!cols.isArray()) return {};
    std::vector<Value> out;
    for (const Value& c : cols.array().items())
        if (c.isObject()) out.push_back(c);
    return out;
}

// The columns not hidden, in order. Positions in this list, counted from 1, are what nColSel,
// nFreeze, nColOffset and ColumnPlace::shown mean, so hiding a column renumbers those after it.
std::vector<Value> GridControl::shownColumns() const {
    std::vector<Value> out;
    for (const Value& c : columns())
        if (!gridFlag(columnSlot(c, col::lHide))) out.push_back(c);
    return out;
}

// Unset, zero and negative slots all read as 1. There is no upper limit here: callers that index
// with the result must cap it themselves.
int GridControl::colSel() const { return std::max(1, gridNumber(member(brw::nColSel), 1)); }
int GridControl::rowSel() const { return std::max(1, gridNumber(member(brw::nRowSel), 1)); }

// A selection past the end means the last shown column: with four shown and nColSel at 7 it is the
// fourth. NIL when none is shown.
Value GridControl::currentColumn() const {
    const std::vector<Value> shown = shownColumns();
    if (shown.empty()) return Value();
    return shown[static_cast<std::size_t>(std::min(colSel(), static_cast<int>(shown.size())) - 1)];
}

// Reads the cell for the source's current row, so callers move the source first. A bStrData block
// wins; otherwise the value is item nColArray of row nArrayAt in aArrayData, both counted from 1.
// Any position out of range gives NIL.
Value GridControl::cellValue(const Value& column) {
    const Value& data = columnSlot(column, col::bStrData);
    if (data.isBlock()) return vm_->eval(data, {});
    const int at = gridNumber(member(brw::nArrayAt));
    const int pos = gridNumber(columnSlot(column, col::nColArray));
    const Value& rows = member(brw::aArrayData);
    if (!rows.isArray() || at < 1 || at > static_cast<int>(rows.array().size()) || pos < 1) return Value();
    const Value& row = rows.array().at(static_cast<std::size_t>(at));
    // In a plain list of values the row is the value itself, and it belongs to position 1 alone.
    if (!row.isArray()) return pos == 1 ? row : Value();
    if (pos > static_cast<int>(row.array().size())) return Value();
    return row.array().at(static_cast<std::size_t>(pos));
}

std::string GridControl::cellText(const Value& column) { return cellText(column, cellValue(column)); }

// Turns a value already read into text, so painting evaluates the column's block once per cell and
// not twice.
std::string GridControl::cellText(const Value& column, const Value& v) {
    if (v.isLogical()) return v.logical() ? "Si" : "No ";
    const Value& pict = columnSlot(column, col::cEditPicture);
    // The picture applies only to columns without a data block and to values other than NIL. When
    // the formatting function gives back no text, the plain display form below is used.
    if (pict.isText() && !pict.text().empty() && !columnSlot(column, col::bStrData).isBlock() && !v.isNil()) {
        const std::string_view fn = vm_->registry().has("FZX") ? "FZX" : "TRANSFORM";
        const Value r = vm_->call(fn, {v, pict});
        if (r.isText()) return std::string(r.text());
    }
    return displayText(*vm_, v);
}

// Takes the widest of the header, the current row's text and four X's, then adds 10 pixels. Only
// that one row is measured. A header of 50 and a sample of 70 in a column with bitmaps give
// max(50, 70 + 20) + 10 = 100, if the X's are narrower.
int GridControl::defaultWidth(const Value& column) {
    const QFontMetrics fm(effectiveFont());
    const Value& head = columnSlot(column, col::cHeader);
    int w = fm.horizontalAdvance(toQString(head.isText() ? head.text() : std::string_view()));
    int sample = 0;
    {
        // Reading the cell can run the column's block, which may move the source.
        RowKeeper keep(*source_);
        if (!source_->eof()) sample = fm.horizontalAdvance(toQString(cellText(column)));
    }
    if (columnSlot(column, col::bBmpData).isBlock()) sample += 20;
    return std::max({w, sample, fm.horizontalAdvance(QStringLiteral("XXXX"))}) + 10;
}

// Pictures are cached under the name as given. A failed load is stored too, as a null pixmap, so a
// missing file is not tried again for every cell painted.
QPixmap GridControl::pixmapOf(const Value& file) {
    if (!file.isText() || file.text().empty()) return {};
    const std::string key(file.text());
    auto it = pixmaps_.find(key);
    if (it != pixmaps_.end()) return it->second;
    QPixmap pm(QString::fromStdString(platform::resolvePath(key).string()));
    pixmaps_.emplace(key, pm);
    return pm;
}

// ---- metrics ----------------------------------------------------------------------

GridMetrics GridControl::metrics() const {
    // Worked out from the slots and the font at each call, so code that needs figures which agree
    // takes one result and passes it on.
    GridMetrics m;
    const QFontMetrics fm(effectiveFont());
    // With a font 16 pixels high a line takes 18, so a header of two lines is 2 * 18 + 4 = 40
    // pixels high.
    m.lineHeight = fm.height() + 2;
    if (gridFlag(member(brw::lHeader), true))
        m.headerHeight = std::max(1, gridNumber(member(brw::nHeaderLines), 1)) * m.lineHeight + 4;
    if (gridFlag(member(brw::lFooter)))
        m.footerHeight = std::max(1, gridNumber(member(brw::nFooterLines), 1)) * m.lineHeight + 4;
    // A positive nRowHeight wins over the height that follows from nDataLines. Either way the
    // height is above zero, which the divisions by rowHeight rely on.
    const int given = gridNumber(member(brw::nRowHeight));
    m.rowHeight = given > 0 ? given : std::max(1, gridNumber(member(brw::nDataLines), 1)) * m.lineHeight + 4;
    m.selectorWidth = gridFlag(member(brw::lRecordSelector), true) ? kSelectorWidth : 0;
    m.dataTop = m.headerHeight;
    const int h = view_ ? view_->viewport()->height() : 0;
    // Counts whole rows only: a viewport of 300 with a header of 22, no footer and rows of 22
    // holds 278 / 22 = 12. It is at least 1 even before the view has a size, so clamping to
    // 1..pageRows stays valid.
    m.pageRows = std::max(1, (h - m.headerHeight - m.footerHeight) / m.rowHeight);
    return m;
}

std::vector<ColumnPlace> GridControl::columnPlaces() const { return columnPlaces(metrics()); }

// Lays out the frozen columns first and then those from the offset on, left to right after the
// selector. With six shown columns, nFreeze 1 and nColOffset 4, it places columns 1, 4, 5 and 6.
std::vector<ColumnPlace> GridControl::columnPlaces(const GridMetrics& m) const {
    std::vector<ColumnPlace> out;
    const std::vector<Value> shown = shownColumns();
    const int frozen = std::clamp(gridNumber(member(brw::nFreeze)), 0, static_cast<int>(shown.size()));
    // The first scrolled column always lies after the frozen ones, even when the slot holds a
    // smaller number.
    const int offset = std::max(frozen + 1, gridNumber(member(brw::nColOffset), 1));
    int x = m.selectorWidth;
    const int right = view_ ? view_->viewport()->width() : 0;
    for (int i = 1; i <= static_cast<int>(shown.size()); ++i) {
        if (i > frozen && i < offset) continue;
        const Value& c = shown[static_cast<std::size_t>(i - 1)];
        // An unset width counts as 60, and the minimum of 4 makes x advance with each column.
        const int w = std::max(4, gridNumber(columnSlot(c, col::nWidth), 60));
        out.push_back({i, x, w, c});
        x += w;
        // The column that reaches the right edge is still placed, so the last one may be cut off.
        // While the viewport has no width the layout does not stop early.
        if (x >= right && right > 0) break;
    }
    return out;
}

// The given column's cell on the selected line. The rectangle is empty when that column is not
// placed, for instance because it is scrolled out.
QRect GridControl::cellRect(int shownCol) const {
    const GridMetrics m = metrics();
    for (const ColumnPlace& p : columnPlaces(m))
        if (p.shown == shownCol) return {p.x, m.dataTop + (rowSel() - 1) * m.rowHeight, p.width, m.rowHeight};
    return {};
}

// ---- navigation -------------------------------------------------------------------

std::int64_t GridControl::count() { return source_->keyCount(); }

// Common end of the row moves. The selected line is cut to the page and then to the rows that
// exist above the current one, because painting starts rowSel() - 1 rows higher. rowChanged()
// comes last, since the block it runs may move the grid and come back in here.
void GridControl::settle() {
    const GridMetrics m = metrics();
    int row = std::min(rowSel(), m.pageRows);
    if (row > 1) {
        RowKeeper keep(*source_);
        const std::int64_t up = -keep.skip(-(row - 1));
        row = static_cast<int>(up) + 1;
    }
    member(brw::nRowSel) = Value(row);
    updateScrollBars();
    if (view_) view_->viewport()->update();
    placeCellButtons();
    rowChanged();
}

// Announces a new current row by comparing the source's key number with the last one seen, so a
// settle() on the same row is silent.
void GridControl::rowChanged() {
    if (inRowChange_ || destroyed_) return;
    // Moves made by the block call settle() and so this method again; the flag turns those calls
    // away and leaves their rows to the loop below.
    inRowChange_ = true;
    // Clears the flag on every way out, also when a script error leaves through an exception.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inRowChange_};
    const Value keep = self();
    // The block may move the grid again (a row it skips): the new row is
    // announced too, a bounded number of times.
    for (int turn = 0; turn < 64 && !destroyed_; ++turn) {
        const std::int64_t key = source_->keyNo();
        if (key == lastRowKey_) break;
        const bool first = lastRowKey_ < 0;
        // Stored before the block runs: if the block leaves the row alone, the next turn finds the
        // same key and the loop ends.
        lastRowKey_ = key;
        // The first row after a new source, and any row while there is no bChange block, is noted
        // without a call.
        if (first || !member(slot::ctl::bChange).isBlock()) break;
        changed({});
    }
}

void GridControl::goUp() {
    if (source_->skip(-1) == -1) member(brw::nRowSel) = Value(std::max(1, rowSel() - 1));
    settle();
}

// On the page's last line the line stays and the page scrolls. When there is no next row, bPastEof
// is evaluated instead; it may change the rows, so settle() follows in both cases.
void GridControl::goDown() {
    if (source_->skip(1) == 1) member(brw::nRowSel) = Value(std::min(metrics().pageRows, rowSel() + 1));
    else if (member(brw::bPastEof).isBlock()) vm_->eval(member(brw::bPastEof), {});
    settle();
}

void GridControl::pageUp() {
    const int page = metrics().pageRows;
    const std::int64_t moved = source_->skip(-page);
    if (moved > -page) member(brw::nRowSel) = Value(std::max<std::int64_t>(1, rowSel() + moved));
    settle();
}

void GridControl::pageDown() {
    const int page = metrics().pageRows;
    const std::int64_t moved = source_->skip(page);
    if (moved < page) member(brw::nRowSel) = Value(std::min<std::int64_t>(page, rowSel() + moved));
    settle();
}

void GridControl::goTop() {
    source_->goTop();
    member(brw::nRowSel) = Value(1);
    settle();
}

void GridControl::goBottom() {
    source_->goBottom();
    member(brw::nRowSel) = Value(metrics().pageRows);
    settle();
}

// Changes nColOffset until the current column can be seen. Frozen columns are in view at any
// offset, so for them nothing happens; a column left of the offset becomes the offset itself.
void GridControl::showCurrentColumn() {
    const int frozen = gridNumber(member(brw::nFreeze));
    const int sel = colSel();
    if (sel <= frozen) return;
    int offset = std::max(frozen + 1, gridNumber(member(brw::nColOffset), 1));
    if (sel < offset) offset = sel;
    member(brw::nColOffset) = Value(offset);
    // Scroll right until the current column ends inside the viewport.
    const int right = view_ ? view_->viewport()->width() : 0;
    // Each turn drops one column at the left. With columns 100 wide, a viewport of 300, no
    // selector and nothing frozen, column 5 at offset 2 is not placed; offset 3 places columns 3
    // to 5, ending exactly at 300. A column too wide for the viewport stops the loop once it is
    // the first scrolled one.
    for (int guard = 0; guard < 1000 && right > 0; ++guard) {
        bool inside = false;
        for (const ColumnPlace& p : columnPlaces())
            if (p.shown == sel) inside = p.x + p.width <= right || p.shown == offset;
        if (inside || offset >= sel) break;
        member(brw::nColOffset) = Value(++offset);
    }
}

void GridControl::goLeft() {
    if (colSel() > 1) member(brw::nColSel) = Value(colSel() - 1);
    // Comes before settle(), whose scroll bar update reads the offset set here.
    showCurrentColumn();
    settle();
}

void GridControl::goRight() {
    if (colSel() < static_cast<int>(shownColumns().size())) member(brw::nColSel) = Value(colSel() + 1);
    showCurrentColumn();
    settle();
}

void GridControl::goLeftMost() {
    member(brw::nColSel) = Value(1);
    // The lowest offset there is: the first column after the frozen ones.
    member(brw::nColOffset) = Value(gridNumber(member(brw::nFreeze)) + 1);
    settle();
}

void GridControl::goRightMost() {
    member(brw::nColSel) = Value(std::max(1, static_cast<int>(shownColumns().size())));
    showCurrentColumn();
    settle();
}

void GridControl::selectCell(int row, int shownCol) {
    row = std::clamp(row, 1, metrics().pageRows);
    const std::int64_t moved = source_->skip(row - rowSel());
    member(brw::nRowSel) = Value(static_cast<int>(rowSel() + moved));
    if (shownCol >= 1 && shownCol <= static_cast<int>(shownColumns().size())) member(brw::nColSel) = Value(shownCol);
    settle();
}

// Carries the grid's position over to the bars; scrolledBy() is the way back.
void GridControl::updateScrollBars() {
    if (!view_ || updatingBars_) return;
    // Setting a bar's value makes Qt call scrollContentsBy(), which would move the source again.
    // While the flag is up, scrolledBy() and nested calls of this method return at once.
    updatingBars_ = true;
    view_->setVerticalScrollBarPolicy(gridFlag(member(brw::lVScroll), true) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    view_->setHorizontalScrollBarPolicy(gridFlag(member(brw::lHScroll), true) ? Qt::ScrollBarAsNeeded
                                                                          : Qt::ScrollBarAlwaysOff);
    const std::int64_t total = count();
    QScrollBar* v = view_->verticalScrollBar();
    const int page = metrics().pageRows;
    if (total > 0) {
        // The bar stands for the page's first row: at its end the last
        // page of rows fills the grid.
        const int maxV = static_cast<int>(std::clamp<std::int64_t>(total - page, 0, 0x7FFFFFFF));
        // 100 rows on a page of 12 give the range 0 to 88. The upper limit is the largest int,
        // since a QScrollBar counts in int while rows count in 64 bits.
        v->setRange(0, maxV);
        v->setPageStep(page);
        v->setSingleStep(1);
        const std::int64_t top = source_->keyNo() - (rowSel() - 1);
        v->setValue(static_cast<int>(std::clamp<std::int64_t>(top - 1, 0, maxV)));
    } else {
        v->setRange(0, 0);
    }
    const int shown = static_cast<int>(shownColumns().size());
    const int frozen = std::clamp(gridNumber(member(brw::nFreeze)), 0, shown);
    QScrollBar* h = view_->horizontalScrollBar();
    // One step per scrollable column: with eight shown and two frozen the range is 0 to 5, where 5
    // stands for offset 8, the last column as the first scrolled one.
    h->setRange(0, std::max(0, shown - frozen - 1));
    h->setPageStep(1);
    h->setValue(std::max(0, gridNumber(member(brw::nColOffset), 1) - frozen - 1));
    updatingBars_ = false;
}

// Turns a bar the user moved into a new position. The flag test keeps out the calls that
// updateScrollBars() itself sets off.
void GridControl::scrolledBy(bool vertical) {
    if (updatingBars_ || !view_) return;
    if (vertical) {
        // The bar gives the page's first row; the current row keeps its
        // place on the page, within the rows there are.
        const std::int64_t top = view_->verticalScrollBar()->value() + 1;
        const int page = metrics().pageRows;
        const int place = std::min(rowSel(), page);
        std::int64_t wanted = top + place - 1;
        const std::int64_t total = count();
        if (total > 0) wanted = std::min(wanted, total);
        const std::int64_t at = source_->keyNo();
        std::int64_t reached = wanted;
        // With a known row number the source skips by the difference. Otherwise it starts from the
        // top, where wanted - 1 rows lead to the same place.
        if (at > 0) {
            reached = at + source_->skip(wanted - at);
        } else {
            source_->goTop();
            reached = 1 + source_->skip(wanted - 1);
        }
        member(brw::nRowSel) = Value(static_cast<int>(std::clamp<std::int64_t>(reached - top + 1, 1, page)));
        settle();
    } else {
        const int frozen = gridNumber(member(brw::nFreeze));
        // The reverse of the value set in updateScrollBars(): two frozen columns and a bar at 5
        // give offset 8.
        const int offset = frozen + 1 + view_->horizontalScrollBar()->value();
        member(brw::nColOffset) = Value(offset);
        // A current column scrolled out at the left is replaced by the first scrolled one; a
        // frozen current column stays. The row is unchanged here, so settle() is not needed.
        if (colSel() > frozen && colSel() < offset) member(brw::nColSel) = Value(offset);
        view_->viewport()->update();
        placeCellButtons();
    }
}

void GridControl::refreshAll() {
    settle();
}

// Repaints without touching the selected line or the bars and without announcing a row. The whole
// viewport is redrawn, not just the current row.
void GridControl::refreshCurrent() {
    if (view_) view_->viewport()->update();
    placeCellButtons();
}

namespace {

// Names the column slot that holds the button for an edit type, or -1 when the type has none.
// mouse() chooses its message to the column by the same grouping, so the two must change together.
int buttonSlotOf(int editType) {
    if (editType == 2 || editType == 4) return col::oBtnList;
    if (editType == 3 || editType == 5) return col::oBtnElip;
    return -1;
}

// A slot may still hold a button whose window has been destroyed; that counts as no button.
QWidget* liveButton(const Value& button) {
    Window* w = Window::of(button);
    return w != nullptr && !w->destroyed() ? w->widget() : nullptr;
}

}  // namespace

// Gives the live button for the column's present edit type, or NIL. It is made on first need, and
// only if the caller allows it.
Value GridControl::cellButton(const Value& column, bool mayCreate) {
    if (!column.isObject()) return Value();
    const int at = buttonSlotOf(gridNumber(columnSlot(column, col::nEditType)));
    if (at < 0) return Value();
    if (liveButton(columnSlot(column, at)) == nullptr && mayCreate && !destroyed_) createCellButtons(*vm_, column);
    // Read again because createCellButtons() fills the slot; if there is still no live button, the
    // result is NIL.
    const Value& b = columnSlot(column, at);
    return liveButton(b) != nullptr ? b : Value();
}

// Puts the buttons of the selected line at the right end of their cells and hides the others. Each
// placed column with a button type gets one, not only the current column.
void GridControl::placeCellButtons(bool mayCreate) {
    if (!view_ || destroyed_) return;
    const GridMetrics m = metrics();
    const std::vector<ColumnPlace> places = columnPlaces(m);
    // A source that is at its end and its beginning at once has no rows.
    const bool empty = source_->eof() && source_->bof();
    const int top = m.dataTop + (rowSel() - 1) * m.rowHeight;
    const int bottom = view_->viewport()->height() - m.footerHeight;
    for (const Value& c : columns()) {
        QRect where;
        // A line that would run into the footer gets no button, as a child widget would lie on top
        // of the painted footer.
        if (!empty && top + m.rowHeight <= bottom)
            for (const ColumnPlace& p : places)
                if (p.column.identity() == c.identity())
                    where = QRect(p.x + p.width - kCellButtonWidth, top + 1, kCellButtonWidth, m.rowHeight - 2);
        const Value shown = where.isValid() ? cellButton(c, mayCreate) : Value();
        // Both slots are checked, so after a change of edit type the button of the former kind is
        // hidden.
        for (int s : {col::oBtnList, col::oBtnElip}) {
            QWidget* b = liveButton(columnSlot(c, s));
            if (b == nullptr) continue;
            if (shown.isObject() && columnSlot(c, s).identity() == shown.identity()) {
                // paint() comes through here too, so a button already in its place is not moved
                // again.
                if (b->geometry() != where) b->setGeometry(where);
                if (b->isHidden()) b->show();
                b->raise();
            } else if (!b->isHidden()) {
                b->hide();
            }
        }
    }
}

void GridControl::refresh() { refreshAll(); }

// Incremental search: the text typed so far is kept in cSeek, and a key adds a character or, for
// Backspace, removes the last. Only a found text is stored, so when "AB" is found and "ABC" is
// not, cSeek stays "AB". Backspace on an empty text does nothing and returns false.
bool GridControl::seekKey(int key) {
    if (!source_->canSeek()) return false;
    const Value& now = member(brw::cSeek);
    std::string text(now.isText() ? now.text() : std::string_view());
    if (key == vk::kBack) {
        if (text.empty()) return false;
        text.pop_back();
    } else {
        text += static_cast<char>(key);
    }
    // Taken before the search, since a failed one may leave the source elsewhere.
    const Value mark = source_->bookmark();
    if (source_->seek(text)) {
        member(brw::cSeek) = Value(text);
        settle();
        return true;
    }
    if (!mark.isNil()) source_->goTo(mark);
    QApplication::beep();
    settle();
    return false;
}

namespace {

// Orders two cell values: NIL first, then by kind, then by value.
int compareValues(const Value& a, const Value& b) {
    const char ta = a.typeLetter();
    const char tb = b.typeLetter();
    // Values of different kinds are ordered by type letter, 'C' before 'N' for instance, so a
    // mixed column still has one consistent order, as the sort requires.
    if (ta != tb) return ta < tb ? -1 : 1;
    switch (ta) {
        case 'N': return a.num() < b.num() ? -1 : (a.num() > b.num() ? 1 : 0);
        case 'D': return a.julian() < b.julian() ? -1 : (a.julian() > b.julian() ? 1 : 0);
        case 'L': return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
        case 'C':
        case 'M': {
            // As a Spanish reader orders names: case and accents aside
            // first ("Ávila" before "Bilbao"), then the bytes.
            const int c = foldedText(a.text()).compare(foldedText(b.text()));
            // Bytes decide only when the folded texts are equal: "Avila" and "Ávila" both fold to
            // "AVILA", and the plain A, 0x41, comes before 0xC1.
            return c != 0 ? c : a.text().compare(b.text());
        }
        default: return 0;
    }
}

}  // namespace

// Sorts the rows of aArrayData in place by one shown column; other sources and columns without an
// array position are left alone. The column already sorted by turns its direction round, another
// one starts ascending.
void GridControl::sortBy(int shownCol) {
    const std::vector<Value> shown = shownColumns();
    if (!gridFlag(member(brw::lSortable)) || shownCol < 1 || shownCol > static_cast<int>(shown.size())) return;
    Value& rows = member(brw::aArrayData);
    if (!rows.isArray()) return;
    const Value& column = shown[static_cast<std::size_t>(shownCol - 1)];
    const int pos = gridNumber(columnSlot(column, col::nColArray));
    if (pos < 1) return;
    // The sort is remembered by this number and not by position, because positions shift when
    // columns are moved or hidden.
    const int order = gridNumber(columnSlot(column, col::nCreationOrder));
    const bool desc = gridNumber(member(brw::nSortCol)) == order ? !gridFlag(member(brw::lSortDesc)) : false;
    auto& items = rows.array().items();
    const int at = gridNumber(member(brw::nArrayAt));
    // The current row is remembered by identity, since its index changes with the sort. Rows
    // without an identity give null, and then nArrayAt keeps its number.
    const void* current = at >= 1 && at <= static_cast<int>(items.size())
                              ? items[static_cast<std::size_t>(at - 1)].identity()
                              : nullptr;
    auto key = [pos](const Value& row) -> Value {
        if (!row.isArray()) return pos == 1 ? row : Value();
        return pos <= static_cast<int>(row.array().size()) ? row.array().at(static_cast<std::size_t>(pos)) : Value();
    };
    // Descending asks for c > 0 and does not negate the ascending test: equal rows must compare
    // false both ways, as std::stable_sort demands, and so keep their order.
    std::stable_sort(items.begin(), items.end(), [&](const Value& x, const Value& y) {
        const int c = compareValues(key(x), key(y));
        return desc ? c > 0 : c < 0;
    });
    member(brw::nSortCol) = Value(order);
    member(brw::lSortDesc) = Value(desc);
    // Points nArrayAt at the row that was current before, which may now have another index.
    for (std::size_t i = 0; i < items.size() && current != nullptr; ++i)
        if (items[i].identity() == current) member(brw::nArrayAt) = Value(static_cast<int>(i + 1));
    // The rows stand in a new order, so the incremental search starts afresh.
    member(brw::cSeek) = Value("");
    settle();
}

// ---- keys and mouse ---------------------------------------------------------------

DialogKey GridControl::dialogKeyOf(int virtualKey) const {
    // Tab is the one key reported to the dialog; arrows, Enter and Escape all give None.
    return virtualKey == vk::kTab ? DialogKey::Tab : DialogKey::None;
}

Value GridControl::keyDown(int key, int flags) {
    // The parent learns the key before the move, so a block run by that move already finds it
    // there.
    if (Window* p = parent()) p->setLastKey(key);
    const bool ctrl = keyState().isDown(vk::kControl);
    switch (key) {
        case vk::kUp: goUp(); return Value(0);
        case vk::kDown: goDown(); return Value(0);
        case vk::kPrior: ctrl ? goTop() : pageUp(); return Value(0);
        case vk::kNext: ctrl ? goBottom() : pageDown(); return Value(0);
        case vk::kHome: ctrl ? goTop() : goLeftMost(); return Value(0);
        case vk::kEnd: ctrl ? goBottom() : goRightMost(); return Value(0);
        case vk::kLeft: goLeft(); return Value(0);
        case vk::kRight: goRight(); return Value(0);
        default: break;
    }
    return Control::keyDown(key, flags);
}

Value GridControl::keyChar(int key, int flags) {
    // Control characters arrive as the letter's place in the alphabet, R being 18 and C being 3.
    switch (key) {
        case 18: pageUp(); return Value(0);    // Ctrl+R
        case 3: pageDown(); return Value(0);   // Ctrl+C
        default: break;
    }
    return Control::keyChar(key, flags);
}

// Lets mouse() do the grid's own work first and then hands the event to the base class, so a
// handler there finds the clicked row already selected.
bool GridControl::onMouse(QMouseEvent& event) {
    if (event.type() == QEvent::MouseButtonPress || event.type() == QEvent::MouseButtonDblClick ||
        event.type() == QEvent::MouseMove || event.type() == QEvent::MouseButtonRelease) {
        // Holds the script object while blocks run, because destroyed_ is read after them.
        const Value keep = self();
        // Cleared for each event; mouse() sets it once a double click has landed on an existing
        // row.
        dblClickOnRow_ = false;
        runGuarded("TXBrowse:Mouse", [&] { mouse(event); });
        if (destroyed_) return true;
        // A double click means the row under it: on the header, the footer
        // or below the last row it is nobody's.
        if (event.type() == QEvent::MouseButtonDblClick && !dblClickOnRow_) return true;
        // Taken here: the viewport does not hand it on to the view, which
        // would see it a second time.
        Control::onMouse(event);
        return true;
    }
    return Control::onMouse(event);
}

// Counts the lines of the page that hold a row, from the first line down until the page is full or
// the source ends. Four rows on a page of 10 give 4, an empty source 0.
int GridControl::rowsOnPage() {
    if (source_->eof() && source_->bof()) return 0;
    RowKeeper keep(*source_);
    keep.skip(-(rowSel() - 1));
    if (source_->eof()) return 0;
    const int page = metrics().pageRows;
    int n = 1;
    while (n < page && keep.skip(1) == 1 && !source_->eof()) ++n;
    return n;
}

// Sorts an event by where it fell: header work first, then tool tip moves, then clicks on data
// rows. Each test relies on those before it, so their order matters.
void GridControl::mouse(QMouseEvent& event) {
    if (!view_) return;
    const QPoint at = view_->viewport()->mapFromGlobal(event.globalPosition().toPoint());
    const GridMetrics m = metrics();
    const std::vector<ColumnPlace> places = columnPlaces(m);
    // These keep 0 and NIL when the mouse is over the selector or right of the last column.
    int shown = 0;
    Value column;
    for (const ColumnPlace& p : places)
        if (at.x() >= p.x && at.x() < p.x + p.width) {
            shown = p.shown;
            column = p.column;
        }
    // A header press holds the mouse until its release: while pressedColumn_ is set, events
    // outside the header go to headerMouse() too, so a drag may leave the strip.
    if (pressedColumn_.isObject() || (at.y() < m.headerHeight && event.type() != QEvent::MouseButtonDblClick &&
                                      event.button() == Qt::LeftButton)) {
        if (event.type() != QEvent::MouseMove || pressedColumn_.isObject()) return headerMouse(event, at, shown, column);
    }
    if (event.type() == QEvent::MouseButtonRelease) return;
    if (event.type() == QEvent::MouseMove) {
        toolTipMove(at, event.globalPosition().toPoint(), column, at.y() >= 0 && at.y() < m.headerHeight);
        return;
    }
    if (view_->focusPolicy() != Qt::NoFocus && !hasFocus()) view_->setFocus(Qt::MouseFocusReason);
    if (event.button() != Qt::LeftButton) return;
    if (at.y() < m.headerHeight) return;
    const int row = (at.y() - m.dataTop) / m.rowHeight + 1;
    if (at.y() >= view_->viewport()->height() - m.footerHeight || row < 1) return;
    if (row > rowsOnPage()) return;  // below the last row
    // Must be read before selectCell(), which changes both numbers.
    const bool sameCell = row == rowSel() && shown == colSel();
    selectCell(row, shown);
    if (event.type() == QEvent::MouseButtonDblClick) dblClickOnRow_ = true;
    if (!column.isObject()) return;
    const int type = gridNumber(columnSlot(column, col::nEditType));
    // Taken after the selection, because cellRect() works from the selected line.
    const QRect cell = cellRect(shown);
    if (event.type() == QEvent::MouseButtonPress && type >= 2 && row == rowSel() &&
        at.x() > cell.right() - kCellButtonWidth) {
        // Where the cell's button stands once the row is selected: the
        // click is the button's.
        const Value button = cellButton(column);
        // Without a live button the column itself is told to do what the button would start.
        if (button.isObject()) vm_->send(button, "Click", {});
        else vm_->send(column, (type == 2 || type == 4) ? "ShowBtnList" : "RunBtnAction", {});
        return;
    }
    if (event.type() == QEvent::MouseButtonDblClick) {
        if (member(win::bLDblClick).isBlock()) return;  // the window's own double click
        // Any edit type above 0 opens on a double click. A single click opens only type 1, with
        // lFastEdit set and the cell already selected before the click.
        if (type > 0) vm_->send(column, "Edit", {});
    } else if (sameCell && type == 1 && gridFlag(member(brw::lFastEdit))) {
        vm_->send(column, "Edit", {});
    }
}

// A press on a header: near a column's right edge it starts a resize,
// elsewhere a click (sort, bLClickHeader) or, when released over another
// header cell, a move of the column there.
void GridControl::headerMouse(QMouseEvent& event, const QPoint& at, int shown, const Value& column) {
    const std::vector<ColumnPlace> places = columnPlaces();
    if (event.type() == QEvent::MouseButtonPress) {
        pressedColumn_ = Value();
        resizing_ = false;
        // An edge counts within 3 pixels either side: for an edge at 116, a press from 113 to 119.
        // The loop runs on after a hit, so of two edges that close the right-hand one is taken.
        for (const ColumnPlace& p : places)
            if (std::abs(at.x() - (p.x + p.width)) <= 3) {
                pressedColumn_ = p.column;
                resizing_ = true;
                pressWidth_ = p.width;
            }
        // A press beside all columns stores NIL, so the moves and the release after it are not
        // held.
        if (!resizing_) pressedColumn_ = column;
        pressX_ = at.x();
        return;
    }
    if (!pressedColumn_.isObject()) return;
    if (event.type() == QEvent::MouseMove) {
        if (resizing_) {
            // Reckoned from the width and place at the press, not from the last move: 80 wide,
            // pressed at 200 and now at 230 gives 110. It never goes below 8.
            columnSlot(pressedColumn_, col::nWidth) = Value(std::max(8, pressWidth_ + at.x() - pressX_));
            view_->viewport()->update();
        }
        return;
    }
    // The release.
    const Value pressed = std::exchange(pressedColumn_, Value());
    if (resizing_) {
        resizing_ = false;
        updateScrollBars();
        return;
    }
    // Up to 5 pixels of travel still count as a click, so a slightly shaky press does not move a
    // column.
    if (std::abs(at.x() - pressX_) > 5 && column.isObject() && column.identity() != pressed.identity()) {
        // Moved onto another column: the pressed one takes its place.
        Value& cols = member(brw::aCols);
        auto& items = cols.array().items();
        // Searched in aCols itself, since shown positions leave out the hidden columns.
        auto from = std::find_if(items.begin(), items.end(), [&](const Value& v) { return v.identity() == pressed.identity(); });
        auto to = std::find_if(items.begin(), items.end(), [&](const Value& v) { return v.identity() == column.identity(); });
        if (from != items.end() && to != items.end()) {
            const auto fromAt = from - items.begin();
            // The target index is taken before the erase and used after it, so the column lands
            // exactly there: A dragged onto C in A B C D gives B C A D, and D dragged onto B gives
            // A D B C.
            const auto toAt = to - items.begin();
            // A copy is needed, since erase() invalidates the iterator.
            const Value moving = *from;
            items.erase(from);
            items.insert(items.begin() + toAt, moving);
            (void)fromAt;
            // The moved column becomes the current one at its new place.
            member(brw::nColSel) = Value(shown);
        }
        settle();
        return;
    }
    // A release off the pressed column, or beside all columns, is no click.
    if (shown == 0 || column.identity() != pressed.identity()) return;
    // The block runs first; sortBy() then does nothing unless the grid is sortable.
    if (columnSlot(column, col::bLClickHeader).isBlock())
        vm_->eval(columnSlot(column, col::bLClickHeader), {Value(at.y()), Value(at.x()), Value(0), column});
    sortBy(shown);
}

// ---- the header's tool tip ------------------------------------------------------------

void GridControl::toolTipMove(const QPoint& at, const QPoint& global, const Value& column, bool onHeader) {
    // Every move cancels the wait.
    if (tipTimer_) tipTimer_->stop();
    const bool active = view_ != nullptr && view_->window()->isActiveWindow();
    const bool hasTip = column.isObject() && columnSlot(column, col::cToolTip).isText() &&
                        !columnSlot(column, col::cToolTip).text().empty();
    const bool inside = view_ != nullptr && view_->viewport()->rect().contains(at);
    // While a tip is up, it goes as soon as the mouse leaves the header or the window is no longer
    // active. On another column the new tip comes at once, without the wait.
    if (tip_) {
        if (!onHeader || !column.isObject() || !active || !inside) return destroyToolTip();
        if (column.identity() != tipColumn_.identity()) {
            destroyToolTip();
            if (hasTip) showToolTip(global, columnSlot(column, col::cToolTip).text(), column);
        }
        return;
    }
    if (!onHeader || !hasTip || !active) return;
    if (!tipTimer_) {
        tipTimer_ = new QTimer(view_);
        tipTimer_->setSingleShot(true);
        tipTimer_->setInterval(200);
    }
    // The timer is reused, and its earlier connection holds an older place and column. Without
    // this, each former connection would fire as well.
    tipTimer_->disconnect();
    const Value keepColumn = column;
    // Naming view_ as the context ends the connection when the view is deleted.
    QObject::connect(tipTimer_, &QTimer::timeout, view_, [this, global, keepColumn] {
        if (destroyed_) return;
        // Shown only when the mouse is still where it rested.
        if (QCursor::pos() == global) runGuarded("TXBrowse:ToolTip", [&] {
                const Value& t = columnSlot(keepColumn, col::cToolTip);
                if (t.isText()) showToolTip(global, t.text(), keepColumn);
            });
    });
    tipTimer_->start();
}

void GridControl::showToolTip(const QPoint& global, std::string_view text, const Value& column) {
    destroyToolTip();
    if (view_ == nullptr) return;
    // Lines of at most 252 characters.
    QStringList lines;
    const QString all = toQString(text);
    // The test for i == 0 lets an empty line through once, so blank lines stay in the tip. A line
    // of 600 characters becomes 252, 252 and 96.
    for (const QString& line : all.split(QStringLiteral("\r\n")))
        for (int i = 0; i == 0 || i < line.size(); i += 252) lines << line.mid(i, 252);
    auto* tip = new QLabel(lines.join(QLatin1Char('\n')), view_, Qt::ToolTip | Qt::FramelessWindowHint);
    tip->setAutoFillBackground(true);
    QPalette pal = tip->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 225));
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
    tip->setPalette(pal);
    QFont font = QApplication::font();
    font.setPixelSize(8 + 3);
    tip->setFont(font);
    tip->setContentsMargins(3, 1, 3, 1);
    tip->adjustSize();
    // The height hangs on the header and not on the mouse, so tips along the header appear on one
    // level.
    const QPoint under = view_->viewport()->mapToGlobal(QPoint(0, metrics().headerHeight + 10));
    QPoint place(global.x() + 10, under.y());
    if (const QScreen* screen = view_->screen()) {
        const int right = screen->geometry().right() - 3;
        // A tip that would pass the right edge of the screen is pushed left until it fits.
        if (place.x() + tip->width() > right) place.setX(right - tip->width());
    }
    tip->move(place);
    tip->show();
    tip_ = tip;
    tipColumn_ = column;
}

void GridControl::destroyToolTip() {
    if (tipTimer_) tipTimer_->stop();
    // Deleted from the event loop, not on the spot, while the pointer is cleared at once, so the
    // rest of the code takes the tip as gone.
    if (tip_) tip_->deleteLater();
    tip_.clear();
    tipColumn_ = Value();
}

// ---- painting ---------------------------------------------------------------------

namespace {

// Draws inside a margin of 3 pixels at the sides and 1 above and below. In single-line mode only
// the text up to the first line break is drawn; otherwise it wraps.
void drawText(QPainter& p, const QRect& r, const std::string& text, int align, bool multiLine) {
    int flags = Qt::AlignVCenter;
    flags |= align == kAlignRight ? Qt::AlignRight : (align == kAlignCenter ? Qt::AlignHCenter : Qt::AlignLeft);
    QString t = toQString(text);
    // Reduces the line ends to one kind, so that cutting at the line feed leaves no carriage
    // return behind.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!multiLine) t = t.section(QLatin1Char('\n'), 0, 0);
    p.drawText(r.adjusted(3, 1, -3, -1), flags | (multiLine ? Qt::TextWordWrap : 0), t);
}

}  // namespace

// Paints the strip at the top or the bottom of the viewport. Colours come in three layers, each
// the fallback of the next: the built-in pair, the grid's block, the column's block.
void GridControl::paintHeaderOrFooter(QPainter& p, const GridMetrics& m, const std::vector<ColumnPlace>& places,
                                      bool header) {
    const int h = header ? m.headerHeight : m.footerHeight;
    if (h <= 0) return;
    const int top = header ? 0 : view_->viewport()->height() - h;
    const auto colours = colorPairOf(*vm_, member(header ? brw::bClrHeader : brw::bClrFooter), {},
                                     {QColor(0, 0, 0), QColor(225, 225, 225)});
    p.fillRect(QRect(0, top, view_->viewport()->width(), h), colours.second);
    for (const ColumnPlace& c : places) {
        const QRect r(c.x, top, c.width, h);
        const auto own = colorPairOf(*vm_, columnSlot(c.column, header ? col::bClrHeader : col::bClrFooter), {}, colours);
        p.fillRect(r, own.second);
        p.setPen(own.first);
        std::string text;
        if (header) {
            const Value& t = columnSlot(c.column, col::cHeader);
            text = t.isText() ? std::string(t.text()) : std::string();
        } else if (columnSlot(c.column, col::bFooter).isBlock()) {
            // A bFooter block wins over the fixed cFooter text and is evaluated on each paint.
            text = displayText(*vm_, vm_->eval(columnSlot(c.column, col::bFooter), {}));
        } else {
            const Value& t = columnSlot(c.column, col::cFooter);
            text = t.isText() ? std::string(t.text()) : std::string();
        }
        const int align = gridNumber(columnSlot(c.column, header ? col::nHeadStrAlign : col::nFootStrAlign));
        QRect textRect = r;
        // The test above 0 keeps columns without a creation number from matching when nothing is
        // sorted.
        if (header && gridNumber(member(brw::nSortCol)) == gridNumber(columnSlot(c.column, col::nCreationOrder)) &&
            gridNumber(member(brw::nSortCol)) > 0) {
            // The sort mark: a small triangle at the right edge.
            const bool desc = gridFlag(member(brw::lSortDesc));
            // With the right edge at 200 the triangle spans 188 to 196, and the text is cut back
            // to 186 to leave it free.
            const int cx = r.right() - 8;
            const int cy = r.center().y();
            QPolygon tri;
            if (desc) tri << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 3);
            else tri << QPoint(cx - 4, cy + 2) << QPoint(cx + 4, cy + 2) << QPoint(cx, cy - 3);
            p.setBrush(own.first);
            p.drawPolygon(tri);
            p.setBrush(Qt::NoBrush);
            textRect.setRight(r.right() - 14);
        }
        drawText(p, textRect, text, align, true);
        p.setPen(QColor(160, 160, 160));
        p.drawLine(r.topRight(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.bottomRight());
    }
    // The columns begin after the selector, so its corner of the strip is filled here.
    if (m.selectorWidth > 0) {
        p.fillRect(QRect(0, top, m.selectorWidth, h), colours.second);
        p.setPen(QColor(160, 160, 160));
        p.drawLine(m.selectorWidth - 1, top, m.selectorWidth - 1, top + h);
    }
}

// Redraws the whole viewport whatever area was asked for. It goes up to the page's first row and
// then skips one row per line, reading each cell as it passes.
void GridControl::paint(QPainter& p, const QRect& /*area*/) {
    const GridMetrics m = metrics();
    const std::vector<ColumnPlace> places = columnPlaces(m);
    const QRect all = view_->viewport()->rect();
    const auto standard = colorPairOf(*vm_, member(brw::bClrStd), {}, {QColor(0, 0, 0), QColor(255, 255, 255)});
    p.fillRect(all, standard.second);
    p.setFont(effectiveFont());
    // Focus in a child of the view, such as a cell button, still shows the grid as focused.
    const bool focused = view_->hasFocus() || (QApplication::focusWidget() != nullptr &&
                                               view_->isAncestorOf(QApplication::focusWidget()));
    const auto selection = colorPairOf(*vm_, member(focused ? brw::bClrSelFocus : brw::bClrSel), {},
                                       focused ? std::pair{QColor(255, 255, 255), QColor(0, 120, 215)}
                                               : std::pair{QColor(0, 0, 0), QColor(204, 218, 234)});
    const auto rowSelection = colorPairOf(*vm_, member(brw::bClrSel), {}, {QColor(0, 0, 0), QColor(204, 218, 234)});
    const int marquee = gridNumber(member(brw::nMarqueeStyle), 2);
    const int sel = colSel();
    const int dataBottom = all.height() - m.footerHeight;
    const bool multiLine = gridNumber(member(brw::nDataLines), 1) > 1;
    int selectedRow = 0;
    {
        RowKeeper keep(*source_);
        const bool empty = source_->eof() && source_->bof();
        const std::int64_t up = empty ? 0 : -keep.skip(-(rowSel() - 1));
        // The current row is marked where it really stands, even if nRowSel claims more rows above
        // than there are.
        selectedRow = static_cast<int>(up) + 1;
        for (int r = 1; r <= m.pageRows && !empty; ++r) {
            // A skip that falls short means no further row; the rest of the page keeps the
            // background.
            if (r > 1 && keep.skip(1) != 1) break;
            if (source_->eof()) break;
            const int y = m.dataTop + (r - 1) * m.rowHeight;
            // pageRows is at least 1 even when nothing fits, so a very low view could otherwise
            // draw a row under the footer.
            if (y >= dataBottom) break;
            const bool current = r == selectedRow;
            // The grid's colours may differ by row (alternating panes).
            const auto rowStandard = member(brw::bClrStd).isBlock()
                                         ? colorPairOf(*vm_, member(brw::bClrStd), {}, standard)
                                         : standard;
            for (const ColumnPlace& c : places) {
                QRect cell(c.x, y, c.width, m.rowHeight);
                auto colours = colorPairOf(*vm_, columnSlot(c.column, col::bClrStd), {}, rowStandard);
                if (current) {
                    const bool isCell = c.shown == sel;
                    // Style 3 colours the current cell alone; style 4 gives the cell the selection
                    // colours and the rest of the row the unfocused ones; from 5 on the whole row
                    // has the selection colours. Styles 1 and 2 change no colours and rely on the
                    // frame drawn below.
                    if ((marquee >= 4) || (isCell && marquee == 3))
                        colours = (isCell && marquee == 4) || (marquee == 3) ? selection : rowSelection;
                    if (marquee >= 5) colours = selection;
                }
                p.fillRect(cell, colours.second);
                p.setPen(colours.first);
                int textLeft = 0;
                if (columnSlot(c.column, col::bBmpData).isBlock()) {
                    const Value n = vm_->eval(columnSlot(c.column, col::bBmpData), {});
                    const Value& bitmaps = columnSlot(c.column, col::aBitmaps);
                    // The block's number counts from 1 into aBitmaps; zero, a number past the end
                    // or another type draws no picture.
                    if (n.isNumber() && bitmaps.isArray() && n.int64() >= 1 &&
                        n.int64() <= static_cast<std::int64_t>(bitmaps.array().size())) {
                        const QPixmap pm = pixmapOf(bitmaps.array().at(static_cast<std::size_t>(n.int64())));
                        if (!pm.isNull()) {
                            // Pictures are only made smaller, never larger: one 32 high in a row
                            // of 22 is scaled to 20.
                            const QPixmap scaled =
                                pm.height() > m.rowHeight - 2 ? pm.scaledToHeight(m.rowHeight - 2) : pm;
                            p.drawPixmap(c.x + 2, y + (m.rowHeight - scaled.height()) / 2, scaled);
                            textLeft = scaled.width() + 2;
                        }
                    }
                }
                // A column with neither a data block nor an array position shows at most its
                // picture.
                const bool textual = columnSlot(c.column, col::bStrData).isBlock() ||
                                     gridNumber(columnSlot(c.column, col::nColArray)) > 0;
                if (textual) {
                    const Value v = cellValue(c.column);
                    int align = gridNumber(columnSlot(c.column, col::nDataStrAlign), -1);
                    // With no alignment set, numbers go right and everything else left.
                    if (align < 0) align = v.isNumber() ? kAlignRight : 0;
                    const auto own = fontDescOfObject(columnSlot(c.column, col::oDataFont));
                    if (own) p.setFont(toQFont(*own));
                    drawText(p, cell.adjusted(textLeft, 0, 0, 0), cellText(c.column, v), align, multiLine);
                    // The painter is shared by all cells, so the grid's font must be back before
                    // the next one.
                    if (own) p.setFont(effectiveFont());
                }
                if (current && c.shown == sel && (marquee == 1 || marquee == 2 || marquee == 5)) {
                    QPen pen(colours.first);
                    // Style 2 has a solid frame, styles 1 and 5 a dotted one.
                    if (marquee != 2) pen.setStyle(Qt::DotLine);
                    p.setPen(pen);
                    p.drawRect(cell.adjusted(0, 0, -1, -1));
                }
                if (gridNumber(member(brw::nColDividerStyle), 1) > 0) {
                    p.setPen(QColor(210, 210, 210));
                    p.drawLine(cell.topRight(), cell.bottomRight());
                }
                if (gridNumber(member(brw::nRowDividerStyle), 1) > 0) {
                    p.setPen(QColor(225, 225, 225));
                    p.drawLine(cell.bottomLeft(), cell.bottomRight());
                }
            }
            if (m.selectorWidth > 0) {
                const QRect s(0, y, m.selectorWidth, m.rowHeight);
                p.fillRect(s, QColor(235, 235, 235));
                p.setPen(QColor(160, 160, 160));
                p.drawLine(s.topRight(), s.bottomRight());
                if (current) {
                    const int cy = s.center().y();
                    QPolygon tri;
                    tri << QPoint(4, cy - 4) << QPoint(4, cy + 4) << QPoint(10, cy);
                    p.setBrush(QColor(0, 0, 0));
                    p.setPen(QColor(0, 0, 0));
                    p.drawPolygon(tri);
                    p.setBrush(Qt::NoBrush);
                }
            }
        }
    }
    // Painted after the rows, so a last row that reaches into the footer is covered by it.
    paintHeaderOrFooter(p, m, places, true);
    paintHeaderOrFooter(p, m, places, false);
    // The cell buttons follow what was painted (a column dragged wider, a
    // scroll): they are moved, never made, while painting.
    placeCellButtons(false);
}

}  // namespace zx::kit
