/*
 * Finds controls in live Qt windows by the text they show, and sends them synthetic keys and mouse
 * clicks. Searches start from the shown windows and collect visible children that belong to the
 * given window itself, leaving out those of windows nested in it. Captions are compared without
 * ampersands or case. Grid widgets are traced back to their control through the current VM's live
 * peers, and cell text is converted from the code page to UTF-8. A failed lookup gives null, an
 * empty value or the point (-1,-1) rather than an exception.
 */
#include "screen.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

#include "kit/grid_control.h"
#include "kit/kit_slots.h"
#include "kit/qt_text.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "platform/codec.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::road {

namespace {

bool isWindowLike(const QWidget* w) {
    return w != nullptr && (w->isWindow() || qobject_cast<const QMdiSubWindow*>(w) != nullptr);
}

bool showing(const QWidget* w) { return w != nullptr && w->isVisible() && !w->isHidden(); }

// Widgets of a kind shown inside a window (not inside another window in it).
template <typename T>
std::vector<T*> shownIn(QWidget* window) {
    std::vector<T*> out;
    if (window == nullptr) return out;
    for (T* w : window->findChildren<T*>()) {
        if (!showing(w)) continue;
        // A frame's children include the controls of its sub-windows, which windowOf() assigns to
        // those sub-windows. The argument must itself be a window as windowOf() returns it: for an
        // inner panel the list comes back empty.
        if (windowOf(w) != window) continue;
        out.push_back(w);
    }
    return out;
}

QString withoutAmpersands(QString text) {
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

}  // namespace

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

QString titleOf(const QWidget* window) { return window == nullptr ? QString() : window->windowTitle(); }

std::vector<QWidget*> shownWindows() {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::allWidgets()) {
        if (!isWindowLike(w) || !showing(w) || w->windowTitle().isEmpty()) continue;
        // The outermost widget that carries the title (a window inside a
        // frame shows it on its sub-window).
        bool inner = false;
        // Only an enclosing sub-window with the same title hides a widget; a dialog stays listed
        // even if its top-level owner has an equal title.
        for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
            if (isWindowLike(p) && p->windowTitle() == w->windowTitle() && !p->isWindow()) inner = true;
        if (!inner) out.push_back(w);
    }
    return out;
}

QWidget* windowOf(QWidget* widget) {
    // The walk begins at the widget itself, so a window yields itself, and it stops at the nearest
    // sub-window before reaching the frame.
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<QMdiSubWindow*>(w) != nullptr) return w;
        if (w->isWindow()) return w;
    }
    return nullptr;
}

QWidget* shownWindow(const QString& titlePart) {
    QWidget* best = nullptr;
    for (QWidget* w : shownWindows()) {
        if (!w->windowTitle().contains(titlePart, Qt::CaseInsensitive)) continue;
        const auto* sub = qobject_cast<QMdiSubWindow*>(w);
        // isActiveWindow() is true for every sub-window of an active frame, so the MDI area has to
        // say which one is active. The first match stands until an active one replaces it.
        const bool active = sub != nullptr ? sub->mdiArea() != nullptr && sub->mdiArea()->activeSubWindow() == sub
                                           : w->isActiveWindow();
        if (best == nullptr || active) best = w;
    }
    return best;
}

QWidget* focused() {
    // An open pop-up receives the keys while focusWidget() still names the widget behind it, so
    // the pop-up is asked first.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
}

QString shownText(const QWidget* widget) {
    // displayText() gives what is painted, so a password field yields its mask characters.
    if (const auto* e = qobject_cast<const QLineEdit*>(widget)) return e->displayText();
    if (const auto* l = qobject_cast<const QLabel*>(widget)) return l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(widget)) return b->text();
    return {};
}

QString tipOf(const QWidget* widget) {
    // The widget must not be null here. A tip set on the Qt widget wins over the control's own.
    if (!widget->toolTip().isEmpty()) return widget->toolTip();
    // A control's own tip, shown by the kit as the mouse rests on it.
    xbase::Vm* vm = xbase::Vm::current();
    if (vm == nullptr) return {};
    for (kit::Window* w : kit::livePeers(*vm)) {
        if (w->widget() != widget) continue;
        const int tip = w->object().cls().slotIndex("cToolTip");
        if (tip >= 0 && w->member(tip).isText()) return kit::toQString(w->member(tip).text());
    }
    return {};
}

QAbstractButton* buttonShowing(QWidget* window, const QString& text) {
    // An exact caption or tip returns at once; a tip that merely begins with the text is kept as a
    // fallback. Asking for "Guardar" passes over a tip "Guardar como" if a later button is
    // captioned "Guardar".
    QAbstractButton* tipped = nullptr;
    for (QAbstractButton* b : shownIn<QAbstractButton>(window)) {
        if (withoutAmpersands(b->text()).compare(text, Qt::CaseInsensitive) == 0) return b;
        const QString tip = tipOf(b);
        if (tip.compare(text, Qt::CaseInsensitive) == 0) return b;
        if (tipped == nullptr && tip.startsWith(text, Qt::CaseInsensitive)) tipped = b;
    }
    return tipped;
}

QLineEdit* fieldBeside(QWidget* window, const QString& label) {
    const QLabel* found = nullptr;
    // With several labels of the same caption, the last one found is used.
    for (QLabel* l : shownIn<QLabel>(window))
        if (withoutAmpersands(l->text()).compare(label, Qt::CaseInsensitive) == 0) found = l;
    if (found == nullptr) return nullptr;
    // Label and field may sit in different containers, so both are measured in the window's
    // coordinates.
    const QPoint labelMiddle = found->mapTo(window, found->rect().center());
    QLineEdit* best = nullptr;
    int bestDistance = std::numeric_limits<int>::max();
    for (QLineEdit* e : shownIn<QLineEdit>(window)) {
        const QPoint middle = e->mapTo(window, e->rect().center());
        const QPoint left = e->mapTo(window, QPoint(0, 0));
        if (left.x() < labelMiddle.x() || std::abs(middle.y() - labelMiddle.y()) > e->height()) continue;
        // Vertical offset weighs four times as much as horizontal. With the label's middle at
        // (40,100), a field starting at x 90 with its middle at y 100 scores 50; one at x 60 and y
        // 110 scores 10*4+20=60 and loses.
        const int distance = std::abs(middle.y() - labelMiddle.y()) * 4 + (left.x() - labelMiddle.x());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = e;
        }
    }
    return best;
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = focused();
    if (target == nullptr) target = QApplication::activeWindow();
    if (target == nullptr) return;
    QTest::keyClick(target, key, modifiers);
}

void type(const QString& text) {
    for (const QChar c : text) {
        // Looked up again for each character, because a keystroke can move the focus to another
        // field; typing ends if nothing has it.
        QWidget* target = focused();
        if (target == nullptr) return;
        // As a keyboard gives it: capitals with Shift.
        const Qt::KeyboardModifiers modifiers = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        if (c.unicode() < 0x80) {
            QTest::keyClick(target, c.toLatin1(), modifiers);
            continue;
        }
        // A letter beyond ASCII: its own key (Qt names it by the capital)
        // and the character it types.
        const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
        // Both "ñ" and "Ñ" use key 0xD1, the capital's code; the text argument carries the actual
        // letter, and Shift is added only for the capital.
        QTest::sendKeyEvent(QTest::Click, target, key, QString(c), modifiers);
    }
}

void click(QWidget* widget, QPoint at) {
    if (widget == nullptr) return;
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at == QPoint(-1, -1) ? widget->rect().center() : at);
}

void doubleClick(QWidget* widget, QPoint at) {
    if (widget == nullptr) return;
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at == QPoint(-1, -1) ? widget->rect().center() : at);
}

// ---- the frame's menu --------------------------------------------------------------------

QMenuBar* menuBarOf(QWidget* window) {
    if (window == nullptr) return nullptr;
    // Child dialogs are also searched, so a bar counts only if its top-level window is the same as
    // this window's.
    for (QMenuBar* bar : window->findChildren<QMenuBar*>())
        if (showing(bar) && bar->window() == window->window()) return bar;
    return nullptr;
}

// "&Abrir\tCtrl+O" becomes "Abrir": the shortcut follows the tab.
QString menuCaption(const QString& text) { return withoutAmpersands(text.section(QLatin1Char('\t'), 0, 0)); }

QChar mnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        // A doubled ampersand is a literal one, so both are skipped: "A && &B" gives 'B'. An
        // ampersand at the very end has no letter after it and is never examined.
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

QMenu* openPopup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

std::string describeMenu(QMenuBar* bar) {
    if (bar == nullptr) return "(sin barra de menú)";
    std::string out;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator()) continue;
        // Ampersands stay in, so a message also shows the mnemonics, as in "[&Fichero: &Abrir;
        // &Salir(inactivo);] ".
        out += "[" + utf8(a->text()) + (a->isEnabled() ? "" : " (inactivo)");
        if (QMenu* m = a->menu()) {
            out += ":";
            for (QAction* i : m->actions())
                if (!i->isSeparator()) out += " " + utf8(i->text()) + (i->isEnabled() ? "" : "(inactivo)") + ";";
        }
        out += "] ";
    }
    return out;
}

// ---- grids -------------------------------------------------------------------------------

std::vector<QWidget*> gridsIn(QWidget* window) {
    std::vector<QWidget*> out;
    for (QWidget* w : shownIn<QWidget>(window))
        if (dynamic_cast<kit::GridView*>(w) != nullptr) out.push_back(w);
    // Tops are compared in window coordinates; grids at the same height come in no guaranteed
    // order.
    std::sort(out.begin(), out.end(), [window](QWidget* a, QWidget* b) {
        return a->mapTo(window, QPoint(0, 0)).y() < b->mapTo(window, QPoint(0, 0)).y();
    });
    return out;
}

kit::GridControl* gridControlOf(QWidget* gridView) {
    xbase::Vm* vm = xbase::Vm::current();
    if (vm == nullptr || gridView == nullptr) return nullptr;
    for (kit::Window* w : kit::livePeers(*vm))
        if (auto* g = dynamic_cast<kit::GridControl*>(w); g != nullptr && g->view() == gridView) return g;
    return nullptr;
}

namespace {

std::string headerText(const xbase::Value& column) {
    const xbase::Value& h = kit::columnSlot(column, kit::slot::col::cHeader);
    std::string text = h.isText() ? std::string(h.text()) : std::string();
    // A semicolon in a header is read as a blank, so tests ask for "Nombre cliente" where the
    // column holds "Nombre;cliente".
    std::replace(text.begin(), text.end(), ';', ' ');
    return platform::cp1252ToUtf8(platform::trimBlanks(text));
}

int shownColumnOf(kit::GridControl& g, const std::string& header) {
    const auto shown = g.shownColumns();
    // The result counts from 1, leaving 0 for no match. Comparison is done in the code page, whose
    // case rules also cover accented letters.
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (platform::cp1252EqualsNoCase(platform::utf8ToCp1252(headerText(shown[i])), platform::utf8ToCp1252(header)))
            return static_cast<int>(i) + 1;
    return 0;
}

}  // namespace

std::string GridReading::cell(const std::string& header) const {
    // Headers and cells pair up by index; the first of two equal headers wins.
    for (std::size_t i = 0; i < headers.size() && i < current.size(); ++i)
        if (platform::cp1252EqualsNoCase(platform::utf8ToCp1252(headers[i]), platform::utf8ToCp1252(header)))
            return current[i];
    return {};
}

std::string GridReading::text() const {
    std::string out;
    for (std::size_t i = 0; i < headers.size() && i < current.size(); ++i)
        out += (i ? ", " : "") + headers[i] + "=" + current[i];
    return out.empty() ? "(rejilla vacía)" : out;
}

GridReading readGrid(QWidget* gridView) {
    GridReading out;
    kit::GridControl* g = gridControlOf(gridView);
    if (g == nullptr) return out;
    // Both lists grow in the same pass, which keeps a header and its cell at the same index.
    for (const xbase::Value& column : g->shownColumns()) {
        out.headers.push_back(headerText(column));
        out.current.push_back(platform::cp1252ToUtf8(platform::trimBlanks(g->cellText(column))));
    }
    return out;
}

QPoint headerPoint(QWidget* gridView, const std::string& header) {
    kit::GridControl* g = gridControlOf(gridView);
    if (g == nullptr) return {-1, -1};
    const int shown = shownColumnOf(*g, header);
    const kit::GridMetrics m = g->metrics();
    // Gives the middle of the header cell: a column at x 120, 80 wide, under a header 24 high
    // yields (160,12). A grid with no header height has nothing to click.
    for (const kit::ColumnPlace& p : g->columnPlaces(m))
        if (p.shown == shown && m.headerHeight > 0) return {p.x + p.width / 2, m.headerHeight / 2};
    return {-1, -1};
}

QPoint currentRowPoint(QWidget* gridView, const std::string& header) {
    kit::GridControl* g = gridControlOf(gridView);
    if (g == nullptr) return {-1, -1};
    const QRect r = g->cellRect(std::max(1, shownColumnOf(*g, header)));
    return r.isEmpty() ? QPoint(-1, -1) : r.center();
}

// ---- pictures ----------------------------------------------------------------------------

void savePicture(QWidget* window, const char* environmentVariable) {
    const char* file = std::getenv(environmentVariable);
    if (file == nullptr || window == nullptr) return;
    QWidget* top = window->window();
    // Pending events, repaints among them, are handled before the grab. The picture is of the
    // top-level window, so a sub-window is saved with its whole frame.
    QCoreApplication::processEvents();
    top->grab().save(QString::fromLocal8Bit(file), "PNG");
}

}  // namespace zx::road
