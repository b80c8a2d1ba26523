// What a person at the screen sees and does, for tests that drive the whole
// program: the windows shown and their titles, the controls in them found
// by the text they show (a button's caption, the label beside a field, a
// grid's column header), and keys and clicks delivered through Qt's test
// events to the widget that has the focus or to the widget under a point.
// Nothing here calls the program's objects; the grid's cells are read as
// the grid paints them.
#pragma once

#include <string>
#include <vector>

#include <QPoint>
#include <QString>
#include <Qt>

class QAbstractButton;
class QLineEdit;
class QMenu;
class QMenuBar;
class QWidget;

namespace zx::kit {
class GridControl;
}

namespace zx::road {

// The windows shown: top-level windows and the windows inside a frame,
// each once (the outermost widget carrying the title).
std::vector<QWidget*> shownWindows();
// The shown window whose title contains the text (without case); the most
// recently raised one first when there are several. Null when none.
QWidget* shownWindow(const QString& titlePart);
// A window's title as shown.
QString titleOf(const QWidget* window);
// The window a widget belongs to, as shownWindows() names it.
QWidget* windowOf(QWidget* widget);

// The widget with the keyboard focus (a pop-up menu's when one is open).
QWidget* focused();

// The tip shown as the mouse rests on a widget.
QString tipOf(const QWidget* widget);
// The shown button of a window whose caption (without "&") or tip is the
// text, or whose tip begins with it; null when none.
QAbstractButton* buttonShowing(QWidget* window, const QString& text);
// The edit field to the right of the label showing the text, on its line.
QLineEdit* fieldBeside(QWidget* window, const QString& label);
// The text a widget shows: an edit field's text, a label's or button's
// caption.
QString shownText(const QWidget* widget);

// Keys to the widget with the focus, as a person types them; each returns
// at once unless the key opens a modal window, which it then runs.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void type(const QString& text);
// A click with the left button at a point of a widget (its middle when
// none is given), and a double click.
void click(QWidget* widget, QPoint at = QPoint(-1, -1));
void doubleClick(QWidget* widget, QPoint at = QPoint(-1, -1));

// ---- the frame's menu --------------------------------------------------------------------

// The menu bar of a window; null when it has none.
QMenuBar* menuBarOf(QWidget* window);
// A caption as the menu shows it: without "&" and the shortcut text.
QString menuCaption(const QString& text);
// The letter underlined in a caption ("F&icheros" -> 'I'); 0 when none.
QChar mnemonicOf(const QString& text);
// The pop-up menu open now; null when none.
QMenu* openPopup();
// The captions of the bar and of its pop-ups, for failure messages.
std::string describeMenu(QMenuBar* bar);

// ---- grids -------------------------------------------------------------------------------

// The grids shown in a window, top to bottom.
std::vector<QWidget*> gridsIn(QWidget* window);
// The grid control that paints a grid widget (kit::GridView); null when none.
kit::GridControl* gridControlOf(QWidget* gridView);

// A grid as a person reads it: the headers and the highlighted row.
struct GridReading {
    std::vector<std::string> headers;  // shown columns, UTF-8
    std::vector<std::string> current;  // the highlighted row's cells, UTF-8, trimmed
    // The highlighted row's cell under a header (empty when no such header).
    std::string cell(const std::string& header) const;
    std::string text() const;  // "header=cell, ..." for messages
};
GridReading readGrid(QWidget* gridView);
// Where to click on a grid: a column's header, a cell of the highlighted
// row. (-1,-1) when the column is not shown.
QPoint headerPoint(QWidget* gridView, const std::string& header);
QPoint currentRowPoint(QWidget* gridView, const std::string& header);

// ---- pictures ----------------------------------------------------------------------------

// Saves a picture of a window into the file an environment variable names
// (nothing when it is not set).
void savePicture(QWidget* window, const char* environmentVariable);

// Text in the program's code page and back, for comparisons.
std::string utf8(const QString& text);

}  // namespace zx::road
