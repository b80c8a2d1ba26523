/*
 * Builds and runs windows that own a menu bar, docked bars and a client area, whether they stand
 * alone, act as an MDI frame or live inside one. The constructor nests the widgets (main window,
 * body, client area, and a subwindow around them for a child), and activate() later links and
 * shows them. Changes to a docked bar, the body or the menu lead to layoutBody(), which shares out
 * the body's pixels again. Events come in through eventFilter() and, for children, through
 * childActivated(), which turn activation into GotFocus and LostFocus messages. The MDI operations
 * at the end find the children through the subwindows of the area and framedPeer(). Program code
 * can run in the middle of several methods, so these hold self() and test destroyed_ again
 * afterwards.
 */
#include "kit/framed_window.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeySequence>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

#include "kit/graphic_objects.h"
#include "kit/kit_slots.h"
#include "kit/member_values.h"
#include "kit/menu_qt.h"
#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "kit/win_color.h"
#include "kit/window_registry.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Value;
namespace win = slot::win;

namespace {


// The colour of the frame's client area when the program gives none
// (Windows' application workspace).
constexpr double kWorkspaceColor = 11250603;

// Keeps a bar or message bar over the edge of a window that has no body
// of its own (a dialog), following its size.
class EdgeFollower : public QObject {
public:
    // The piece's widget is the QObject parent, so the follower is deleted together with the bar.
    // Qt then drops the event filter on the host by itself.
    EdgeFollower(QWidget* host, Window* piece, DockSide side) : QObject(piece->widget()), host_(host), piece_(piece), side_(side) {
        host->installEventFilter(this);
        place();
    }

    // Returning false lets the host go on to handle its own resize; the filter merely listens.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == host_.data() && event->type() == QEvent::Resize) place();
        return false;
    }

    // The piece keeps its own thickness and takes the host's length along the edge. Arguments to
    // move() go top, left, width, height: in a host 400 wide and 300 high, a bar 28 high at the
    // bottom gets move(272, 0, 400, 28). Both ends are weak pointers, so a host or piece that is
    // already gone ends the call early.
    void place() {
        if (!host_ || !piece_ || piece_->destroyed() || piece_->widget() == nullptr) return;
        QWidget* w = piece_->widget();
        const int width = host_->width();
        const int height = host_->height();
        switch (side_) {
            case DockSide::Top: piece_->move(0, 0, width, w->height()); break;
            case DockSide::Bottom: piece_->move(height - w->height(), 0, width, w->height()); break;
            case DockSide::Left: piece_->move(0, 0, w->width(), height); break;
            case DockSide::Right: piece_->move(0, width - w->width(), w->width(), height); break;
        }
        // The host reserves no room for the piece, so it has to lie above its sibling widgets or
        // they could cover it.
        w->raise();
    }

private:
    QPointer<QWidget> host_;
    QPointer<Window> piece_;
    DockSide side_;
};

// Gives the framed window behind a subwindow, or null when there is no subwindow or its peer is of
// another kind. Callers can therefore pass the result of a Qt lookup without testing it first.
FramedWindow* framedPeer(QMdiSubWindow* sub) {
    if (sub == nullptr) return nullptr;
    auto* peer = dynamic_cast<FramedWindow*>(windowOfWidget(sub));
    // A subwindow whose child is gone no longer names itself.
    return peer != nullptr && peer->widget() == sub ? peer : nullptr;
}

bool isMessageBar(const Window& w) { return isKindOf(w, "TMSGBAR"); }

}  // namespace

// The mode is upper-cased before it is compared, so "left" and "LEFT" give the same side.
DockSide dockSideOf(std::string_view mode) {
    const std::string m = platform::cp1252Upper(mode);
    if (m == "LEFT") return DockSide::Left;
    if (m == "RIGHT") return DockSide::Right;
    if (m == "BOTTOM") return DockSide::Bottom;
    return DockSide::Top;
}

// ---- construction -----------------------------------------------------------------------

FramedWindow::FramedWindow(xbase::Vm& vm, const Value& self, Kind kind, QMdiArea* area) : Window(vm, self), kind_(kind) {
    main_ = new QMainWindow(nullptr, kind == Kind::MdiChild ? Qt::Widget : Qt::Window);
    // Closing the window must not free the widgets, since this object goes on using them until it
    // is destroyed. The subwindow of a child gets the same setting below.
    main_->setAttribute(Qt::WA_DeleteOnClose, false);
    body_ = new QWidget(main_);
    main_->setCentralWidget(body_);
    if (kind == Kind::MdiFrame) {
        auto* mdi = new QMdiArea(body_);
        mdi->setActivationOrder(QMdiArea::ActivationHistoryOrder);
        const Value& v = member(slot::frm::lVScroll);
        const Value& h = member(slot::frm::lHScroll);
        // A scroll bar is allowed only by a logical true. NIL or a value of another type leaves it
        // off.
        mdi->setVerticalScrollBarPolicy(v.isLogical() && v.logical() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        mdi->setHorizontalScrollBarPolicy(h.isLogical() && h.logical() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        QObject::connect(mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) { childActivated(sub); });
        // The wallpaper is painted with the area (drawWallpaper).
        mdi->viewport()->installEventFilter(this);
        client_ = mdi;
    } else {
        client_ = new QWidget(body_);
    }
    QWidget* outer = main_;
    if (kind == Kind::MdiChild) {
        const unsigned bits = styleBits();
        Qt::WindowFlags flags = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (bits & style::kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
        if (bits & style::kMaximizeBox) flags |= Qt::WindowMaximizeButtonHint;
        sub_ = new QMdiSubWindow(nullptr, flags);
        sub_->setAttribute(Qt::WA_DeleteOnClose, false);
        // The subwindow takes the main window as its inner widget and so becomes its parent; from
        // here on the subwindow is the outermost widget of a child.
        sub_->setWidget(main_);
        if (area != nullptr) area->addSubWindow(sub_);
        sub_->hide();
        // sub_ has to be set by now, because systemMenu() makes the menu as a child of it.
        sub_->setSystemMenu(systemMenu());
        outer = sub_;
    } else {
        // Without the minimise or maximise box the window asks for its own
        // set of title-bar buttons.
        const unsigned bits = styleBits();
        constexpr unsigned kBoxes = style::kMinimizeBox | style::kMaximizeBox;
        // With both boxes present Qt's default flags are left alone. With kMinimizeBox alone, the
        // window gets title, system menu, close and minimise, but no maximise button.
        if ((bits & kBoxes) != kBoxes) {
            Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (bits & style::kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
            if (bits & style::kMaximizeBox) flags |= Qt::WindowMaximizeButtonHint;
            main_->setWindowFlags(flags);
        }
        main_->hide();
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), main_);
        QObject::connect(shortcut, &QShortcut::activated, this, [this] { popupSystemMenu(); });
    }
    setWidget(outer);
    // The body is watched so that its resizing leads to layoutBody(), and the client area so that
    // its events reach the base class handling through eventFilter().
    watch(body_);
    watch(client_);
    // The four coordinates are inclusive, hence the + 1: nTop 10 and nBottom 109 give a height of
    // 100. An empty or reversed rectangle, such as nLeft 5 with nRight 4, comes out as 0 and is
    // raised to 1.
    const int top = memberInt(member(win::nTop));
    const int left = memberInt(member(win::nLeft));
    move(top, left, std::max(1, memberInt(member(win::nRight)) - left + 1),
         std::max(1, memberInt(member(win::nBottom)) - top + 1));
    if (member(win::oMenu).isObject()) setMenu(member(win::oMenu));
    applyCaption();
}

FramedWindow::~FramedWindow() = default;

QWidget* FramedWindow::clientWidget() const { return client_; }

QMainWindow* FramedWindow::mainWidget() const { return main_; }

QMdiSubWindow* FramedWindow::subWindow() const { return sub_; }

QWidget* FramedWindow::lookWidget() const { return client_; }

QMdiArea* FramedWindow::mdiArea() const { return kind_ == Kind::MdiFrame ? qobject_cast<QMdiArea*>(client_.data()) : nullptr; }

// Asks for menuWidget() because QMainWindow::menuBar() would create an empty bar when there is
// none. The result is null without a bar.
QMenuBar* FramedWindow::menuBar() const {
    return main_ != nullptr ? qobject_cast<QMenuBar*>(main_->menuWidget()) : nullptr;
}

// A call on a window already linked or destroyed does nothing, so activate() can call it each
// time.
void FramedWindow::link() {
    if (linked() || destroyed_) return;
    Window::link();
    layoutBody();
    if (kind_ == Kind::MdiFrame) paintWallpaper();
}

// A caption that is not text gives an empty title, while a missing icon leaves the present one in
// place. The frame also reads its pane colour again here.
void FramedWindow::applyCaption() {
    if (!widget_) return;
    const Value& caption = member(win::cCaption);
    widget_->setWindowTitle(caption.isText() ? toQString(caption.text()) : QString());
    const QIcon icon = iconOfObject(member(win::oIcon));
    if (!icon.isNull()) widget_->setWindowIcon(icon);
    if (kind_ == Kind::MdiFrame && !destroyed_) paintWallpaper();
}

// ---- activation -------------------------------------------------------------------------

void FramedWindow::activate(std::string_view how) {
    if (destroyed_) return;
    // Holds the object for the whole call: the code blocks below, and the event loop of the main
    // window, can let go of other references to it.
    const Value keep = self();
    link();
    // Worked out before setMainWindow() and activated_ change the answer. It is true for the first
    // activation of a window that is not an MDI child while the program has no main window, and it
    // decides at the end whether the event loop runs here.
    const bool main = kind_ != Kind::MdiChild && mainWindow(vm()) == nullptr && !activated_;
    if (main) setMainWindow(vm(), this);
    activated_ = true;
    const std::string mode = platform::cp1252Upper(how);
    if (mode == "ICONIZED") {
        widget_->showMinimized();
    } else if (mode == "MAXIMIZED") {
        // Nothing maximises a window when there is no window manager (a
        // bare X server): a window of its own is given the screen's free
        // area first, and gets its own size back when it is restored.
        if (kind_ != Kind::MdiChild && !widget_->isMaximized())
            if (QScreen* screen = widget_->screen()) {
                // The geometry is saved before it is overwritten. A valid restoreRect_ is also the
                // sign by which eventFilter() knows that there is a size to give back.
                restoreRect_ = widget_->geometry();
                widget_->setGeometry(screen->availableGeometry());
            }
        widget_->showMaximized();
    } else {
        widget_->show();
    }
    member(win::lVisible) = Value(true);
    layoutBody();
    if (kind_ == Kind::MdiChild) {
        // Activating through the area makes it emit subWindowActivated, so the child's GotFocus
        // comes from childActivated() and not from here.
        if (QMdiArea* area = sub_ != nullptr ? sub_->mdiArea() : nullptr) area->setActiveSubWindow(sub_);
    } else {
        raiseWindow(*widget_);
        widget_->activateWindow();
    }
    if (Window* bar = peerOf(member(win::oBar))) runGuarded("bWhen", [bar] { bar->evaluateWhens(); });
    // The bWhen blocks are program code and may have destroyed this window, in which case bInit
    // must not run. The same test follows bInit, before the loop is entered.
    if (destroyed_) return;
    evalMember(win::bInit, {self()});
    if (!main || destroyed_) return;
    QEventLoop loop;
    // loop_ points at a local variable, which is why it is cleared as soon as exec() returns. For
    // the main window activate() does not return until the loop ends; for other windows it returns
    // right after bInit.
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
}

void FramedWindow::destroy() {
    if (destroyed_) return;
    // exit() only asks the loop to stop. The rest of this method still runs, and activate() goes
    // on once control is back in the loop.
    if (loop_ != nullptr) loop_->exit(0);
    const Value keep = self();
    // A child in front gives the front back to the window used before it
    // (the list a form was opened from), not to the oldest one.
    QPointer<QMdiSubWindow> before;
    // The successor has to be chosen before Window::destroy(), while the subwindow is still in the
    // area's list. A child that is not in front leaves the active window as it is.
    if (QMdiArea* area = sub_ != nullptr ? sub_->mdiArea() : nullptr; area != nullptr && area->activeSubWindow() == sub_) {
        // The history list ends with the most recently used window, so it is walked backwards.
        // With a history of A, C, B and B closing, C is taken; hidden windows are passed over.
        const QList<QMdiSubWindow*> used = area->subWindowList(QMdiArea::ActivationHistoryOrder);
        for (auto it = used.rbegin(); it != used.rend(); ++it)
            if (*it != sub_ && (*it)->isVisible()) {
                before = *it;
                break;
            }
    }
    Window::destroy();
    // The weak pointer is null if that window went away during the teardown, and then no window is
    // chosen here.
    if (!before.isNull() && before->mdiArea() != nullptr) before->mdiArea()->setActiveSubWindow(before);
}

void FramedWindow::releaseLinks() {
    if (kind_ == Kind::MdiChild) {
        // Out of the frame's list of children.
        if (Window* frame = parent(); frame != nullptr && frame->object().slotCount() > slot::frm::oWndClient &&
                                       isKindOf(*frame, "TMDIFRAME")) {
            const Value& client = frame->member(slot::frm::oWndClient);
            if (client.isObject() && client.object().slotCount() > slot::mdc::aWnd) {
                // Taken by reference so that the entry is removed from the program's own array.
                // Entries are matched by the identity of the object, not by its contents.
                Value& list = client.object().slot(slot::mdc::aWnd);
                if (list.isArray())
                    std::erase_if(list.array().items(),
                                  [this](const Value& v) { return v.isObject() && &v.object() == &object(); });
            }
        }
    } else if (kind_ == Kind::MdiFrame) {
        // A copy of the value is taken first: clearing the member could otherwise drop the last
        // reference to the client object while it is still needed below.
        Value client = member(slot::frm::oWndClient);
        member(slot::frm::oWndClient) = Value();
        if (client.isObject() && client.object().slotCount() > slot::mdc::aWnd) {
            client.object().slot(slot::mdc::aWnd) = Value::newArray();
            client.object().slot(win::oWnd) = Value();
        }
    }
    Window::releaseLinks();
}

// ---- focus and events ---------------------------------------------------------------------

void FramedWindow::childActivated(QMdiSubWindow* sub) {
    // Both peers are looked up before activeChild_ changes, since the old one is found through it.
    // sub is null when no child is active any more; the old child then gets LostFocus with 0 and
    // nobody gets GotFocus.
    FramedWindow* old = framedPeer(activeChild_);
    FramedWindow* now = framedPeer(sub);
    activeChild_ = sub;
    // A child brought to the front keeps the keyboard on the control it
    // chose (a form's first field, a list's grid), not on its own frame:
    // once the activation has settled, a focus left on the frame goes back
    // inside.
    if (sub != nullptr) {
        // A delay of 0 runs the code from the event loop, after the present activation is done.
        // With sub as the context the call is dropped if the subwindow is deleted first.
        QTimer::singleShot(0, sub, [guard = QPointer<QMdiSubWindow>(sub)] {
            // Another child may have come to the front while this waited; moving the focus would
            // then take it from that child.
            if (guard.isNull() || guard->mdiArea() == nullptr || guard->mdiArea()->activeSubWindow() != guard) return;
            if (QApplication::focusWidget() != guard.data()) return;
            // The first choice is the widget inside that last had the focus. If it is missing,
            // hidden or disabled, the focus chain is searched for the first usable widget that
            // accepts Tab.
            QWidget* inner = guard->widget() != nullptr ? guard->widget()->focusWidget() : nullptr;
            if (inner != nullptr && inner != guard.data() && inner->isVisible() && inner->isEnabled()) {
                inner->setFocus(Qt::ActiveWindowFocusReason);
            } else {
                // The focus chain is a ring through the whole top-level window, so widgets outside
                // this child are skipped and the walk ends when it is back at the subwindow.
                for (QWidget* w = guard->nextInFocusChain(); w != nullptr && w != guard.data(); w = w->nextInFocusChain())
                    if (guard->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                        w->setFocus(Qt::ActiveWindowFocusReason);
                        break;
                    }
            }
        });
    }
    // The same child can be reported again, for instance when two notices follow each other; it
    // then gets no second pair of messages.
    if (old == now) return;
    if (old != nullptr && !old->destroyed()) {
        const Value keep = old->self();
        // The old child hears of the loss before the new one hears of the gain. Each message
        // carries the handle of the other window, or 0 when there is none.
        old->send("LostFocus", {Value(now != nullptr ? now->handle() : 0)});
    }
    if (now != nullptr && !now->destroyed()) {
        const Value keep = now->self();
        now->send("GotFocus", {Value(old != nullptr ? old->handle() : 0)});
    }
}

// The branches go by the watched widget, and the first match wins. Returning false lets the widget
// handle the event itself, and whatever is not settled here goes on to Window::eventFilter().
bool FramedWindow::eventFilter(QObject* watched, QEvent* event) {
    if (destroyed_ || closing_) return false;
    if (watched == body_.data()) {
        if (event->type() == QEvent::Resize) layoutBody();
        return false;
    }
    if (QMdiArea* area = mdiArea(); area != nullptr && watched == area->viewport()) {
        // True, meaning the picture was drawn, stops the area from painting over it. False leaves
        // the painting to the area.
        if (event->type() == QEvent::Paint) return drawWallpaper(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
    for (const Docked& d : docked_)
        if (d.piece && d.piece->widget() == watched) {  // a bar: only its showing matters here
            if (event->type() == QEvent::Show || event->type() == QEvent::Hide) layoutBody();
            return false;
        }
    if (watched == client_.data()) return Window::eventFilter(watched, event);
    if (watched == widget_.data()) {
        switch (event->type()) {
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate:
                // An MDI child is left out because childActivated() already sends it these
                // messages.
                if (kind_ != Kind::MdiChild) {
                    const Value keep = self();
                    send(event->type() == QEvent::WindowActivate ? "GotFocus" : "LostFocus", {Value(0)});
                }
                return false;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
                return false;  // clicks are the client area's
            case QEvent::Resize:
                // The picture follows the frame's size.
                if (kind_ == Kind::MdiFrame) paintWallpaper();
                break;
            case QEvent::WindowStateChange:
                // Going from maximised to minimised keeps the saved size for later; it is used
                // only once the window is back to normal.
                if (restoreRect_.isValid() && !widget_->isMaximized() && !widget_->isMinimized()) {
                    const QRect own = restoreRect_;
                    // Cleared before setGeometry(), so that the size is given back once and events
                    // raised by the change find nothing left to restore.
                    restoreRect_ = QRect();
                    widget_->setGeometry(own);
                }
                break;
            default: break;
        }
    }
    return Window::eventFilter(watched, event);
}

// ---- the body: bars, client area, message bar ---------------------------------------------

void FramedWindow::dock(Window& piece, DockSide side) {
    // Docking a piece again first removes its old entry, so it appears once and moves to the end
    // of the order. Entries whose piece has been deleted are cleared out at the same time.
    std::erase_if(docked_, [&](const Docked& d) { return d.piece.isNull() || d.piece.data() == &piece; });
    docked_.push_back({QPointer<Window>(&piece), side});
    // A bar hidden or shown gives its room back or takes it.
    if (QWidget* w = piece.widget()) w->installEventFilter(this);
    layoutBody();
}

// r is the room still free; each piece takes its strip from it and the client area gets the rest.
// In a body of 800 by 600, a message bar 20 high at the bottom goes to row 580 and a bar 30 high
// at the top to row 0, leaving rows 30 to 579, a client area 550 high.
void FramedWindow::layoutBody() {
    if (!body_ || !client_) return;
    QRect r = body_->rect();
    // The message bar takes the foot first; bars share what is left.
    std::vector<Docked> order;
    for (const Docked& d : docked_)
        if (d.piece && !d.piece->destroyed() && isMessageBar(*d.piece)) order.push_back(d);
    for (const Docked& d : docked_)
        if (d.piece && !d.piece->destroyed() && !isMessageBar(*d.piece)) order.push_back(d);
    for (const Docked& d : order) {
        QWidget* w = d.piece->widget();
        const Value& visible = d.piece->member(win::lVisible);
        // Only a logical false hides a piece from the layout. NIL in lVisible counts as visible.
        if (w == nullptr || (visible.isLogical() && !visible.logical())) continue;
        switch (d.side) {
            case DockSide::Top: {
                const int h = w->height();
                d.piece->move(r.top(), r.left(), r.width(), h);
                r.setTop(r.top() + h);
                break;
            }
            case DockSide::Bottom: {
                const int h = w->height();
                // QRect::bottom() is the last row inside the rectangle, not the one after it,
                // hence the + 1 here and for right() below.
                d.piece->move(r.bottom() - h + 1, r.left(), r.width(), h);
                r.setBottom(r.bottom() - h);
                break;
            }
            case DockSide::Left: {
                const int width = w->width();
                d.piece->move(r.top(), r.left(), width, r.height());
                r.setLeft(r.left() + width);
                break;
            }
            case DockSide::Right: {
                const int width = w->width();
                d.piece->move(r.top(), r.right() - width + 1, width, r.height());
                r.setRight(r.right() - width);
                break;
            }
        }
    }
    client_->setGeometry(r.normalized().isValid() ? r : QRect(r.topLeft(), QSize(0, 0)));
}

void dockPiece(Window& piece, Window& owner, DockSide side) {
    if (auto* framed = dynamic_cast<FramedWindow*>(&owner)) {
        framed->dock(piece, side);
        return;
    }
    // The follower is not kept anywhere, since its parent, the piece's widget, deletes it. Without
    // a widget on either side nothing is docked.
    if (owner.widget() != nullptr && piece.widget() != nullptr) new EdgeFollower(owner.widget(), &piece, side);
}

// Must agree with dockPiece(): layoutBody() places pieces in the body's coordinates, and
// EdgeFollower in those of the owner's widget.
QWidget* pieceParentWidget(Window& owner) {
    if (auto* framed = dynamic_cast<FramedWindow*>(&owner)) return framed->body();
    return owner.widget();
}

// ---- menus --------------------------------------------------------------------------------

void FramedWindow::setMenu(const Value& menu) {
    const Value m = menu.deref();
    member(win::oMenu) = m.isObject() ? m : Value();
    if (m.isObject()) {
        // A negative index means that the menu's class has no oWnd slot, and the link back to the
        // window is then left out.
        const int owner = m.object().cls().slotIndex("oWnd");
        if (owner >= 0) m.object().slot(owner) = self();
    }
    if (!main_) return;
    if (!m.isObject()) {
        if (QWidget* old = main_->menuWidget()) {
            main_->setMenuWidget(nullptr);
            // Deletion waits for the event loop, so a menu item may take away the very bar it was
            // chosen from.
            old->deleteLater();
        }
        layoutBody();
        return;
    }
    // The same menu again (a program building its menu anew into the one
    // the window has): the bar follows its changes.
    if (auto* current = dynamic_cast<MenuBarWidget*>(main_->menuWidget());
        current != nullptr && current->menuObject().isObject() && &current->menuObject().object() == &m.object()) {
        current->refill();
        layoutBody();
        return;
    }
    auto* bar = new MenuBarWidget(m, this, main_);
    QPointer<FramedWindow> me(this);
    // Set before the first refill() below, so that the first filling runs it too. The window is
    // held weakly because the bar's hook does not own it.
    bar->afterRefill = [me](MenuBarWidget& b) {
        // The frame's window menu lists the open children: nMenuInfo
        // counts the bar's pop-ups from the right.
        if (!me || me->kind_ != Kind::MdiFrame) return;
        const int at = memberInt(me->member(slot::frm::nMenuInfo));
        const std::vector<ItemMenu*> popups = b.popups();
        // Counting from the right, 1 is the last pop-up: with 4 pop-ups, nMenuInfo 2 gives index
        // 2, the third from the left. Values outside 1 to the number of pop-ups give no window
        // list.
        if (at < 1 || at > static_cast<int>(popups.size())) return;
        ItemMenu* target = popups[popups.size() - static_cast<std::size_t>(at)];
        target->after = [me](QMenu& menu) {
            if (!me) return;
            // The children are looked up when this hook runs, not when the bar is filled, so those
            // opened or closed in between are taken into account.
            const std::vector<FramedWindow*> children = MdiFrameAccess::children(*me);
            if (children.empty()) return;
            menu.addSeparator();
            FramedWindow* active = MdiFrameAccess::activeChild(*me);
            int n = 0;
            for (FramedWindow* child : children) {
                const Value& caption = child->member(win::cCaption);
                // The first child reads "&1 " and its caption, which makes 1 its access key. From
                // the tenth on the text starts with "&10", so the key is again the first digit.
                QString text = QStringLiteral("&%1 ").arg(++n) + (caption.isText() ? toQString(caption.text()) : QString());
                QAction* a = menu.addAction(text);
                a->setCheckable(true);
                a->setChecked(child == active);
                // The action may outlive the child, so it holds the subwindow weakly and does
                // nothing once that is gone.
                QPointer<QMdiSubWindow> sub = child->subWindow();
                QObject::connect(a, &QAction::triggered, a, [sub] {
                    if (sub && sub->mdiArea() != nullptr) sub->mdiArea()->setActiveSubWindow(sub);
                });
            }
        };
    };
    bar->refill();
    main_->setMenuBar(bar);
    layoutBody();
}

void FramedWindow::refreshMenu() {
    if (auto* bar = dynamic_cast<MenuBarWidget*>(menuBar())) bar->refill();
}

QMenu* FramedWindow::systemMenu() {
    if (systemMenu_) return systemMenu_;
    // Made as a pop-up of its window: a parentless menu handed to the
    // subwindow later would become a plain child covering it.
    auto* menu = new ItemMenu(Value(), Value(), this, kind_ == Kind::MdiChild ? static_cast<QWidget*>(sub_.data()) : main_.data());
    QPointer<FramedWindow> me(this);
    // The items are read from oSysMenu through this function, so a menu assigned to the window
    // after the QMenu was made is still found.
    menu->source = [me]() { return me ? me->member(win::oSysMenu) : Value(); };
    // This hook adds the window's own entries, and the items from oSysMenu follow them.
    menu->before = [me](QMenu& m) {
        if (me) me->fillSystemMenu(m);
    };
    systemMenu_ = menu;
    return menu;
}

// Entries are enabled by the window's state at the time of filling: one that is neither minimised
// nor maximised has nothing to restore. The actions hold the window and its widget weakly.
void FramedWindow::fillSystemMenu(QMenu& m) {
    QPointer<QWidget> outer = widget_.data();
    QPointer<FramedWindow> me(this);
    const bool child = kind_ == Kind::MdiChild;
    QAction* restore = m.addAction(QStringLiteral("&Restaurar"), [outer] {
        if (outer) outer->showNormal();
    });
    restore->setEnabled(outer && (outer->isMinimized() || outer->isMaximized()));
    const unsigned bits = styleBits();
    // For a child the entry depends on its style bit. A window of its own has it whatever the bits
    // say.
    if (!child || (bits & style::kMinimizeBox)) {
        QAction* a = m.addAction(QStringLiteral("Mi&nimizar"), [outer] {
            if (outer) outer->showMinimized();
        });
        a->setEnabled(outer && !outer->isMinimized());
    }
    if (!child || (bits & style::kMaximizeBox)) {
        QAction* a = m.addAction(QStringLiteral("Ma&ximizar"), [outer] {
            if (outer) outer->showMaximized();
        });
        a->setEnabled(outer && !outer->isMaximized());
    }
    m.addSeparator();
    // Close sends End to the object instead of closing the widget, so the object answers for what
    // follows. The key after the tab is only shown beside the text; it does not bind a shortcut.
    m.addAction(child ? QStringLiteral("&Cerrar\tCtrl+F4") : QStringLiteral("&Cerrar\tAlt+F4"), [me] {
        if (!me || me->destroyed()) return;
        const Value keep = me->self();
        me->send("End", {});
    });
    if (child) {
        m.addAction(QStringLiteral("Siguien&te\tCtrl+F6"), [me] {
            if (!me || me->destroyed()) return;
            if (auto* frame = dynamic_cast<FramedWindow*>(me->parent())) MdiFrameAccess::next(*frame);
        });
    }
    const Value items = member(win::oSysMenu);
    // The separator is added only when program items follow, so the menu does not end in an empty
    // section.
    if (items.isObject() && !menuItems(items).empty()) m.addSeparator();
}

void FramedWindow::popupSystemMenu() {
    if (destroyed_ || !widget_) return;
    QMenu* menu = systemMenu();
    // popup() returns at once instead of waiting for a choice. The point is the top left corner of
    // the widget's own area.
    menu->popup(widget_->mapToGlobal(QPoint(0, 0)));
}

// ---- MDI ----------------------------------------------------------------------------------

std::vector<FramedWindow*> MdiFrameAccess::children(const FramedWindow& frame) {
    std::vector<FramedWindow*> out;
    QMdiArea* area = frame.mdiArea();
    if (area == nullptr) return out;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
        if (FramedWindow* child = framedPeer(sub); child != nullptr && !child->destroyed()) out.push_back(child);
    return out;
}

FramedWindow* MdiFrameAccess::activeChild(const FramedWindow& frame) {
    QMdiArea* area = frame.mdiArea();
    if (area == nullptr) return nullptr;
    FramedWindow* child = framedPeer(area->activeSubWindow());
    // activeSubWindow() can be null while the application is not the active one;
    // currentSubWindow() still names the child in front then.
    if (child == nullptr) child = framedPeer(area->currentSubWindow());
    return child != nullptr && !child->destroyed() ? child : nullptr;
}

namespace {

// Picks the children that are either all minimised or all not, as asked. Hidden ones, such as
// those not yet activated, take no place in an arrangement.
std::vector<QMdiSubWindow*> arrangeable(const FramedWindow& frame, bool minimised) {
    std::vector<QMdiSubWindow*> out;
    for (FramedWindow* child : MdiFrameAccess::children(frame)) {
        QMdiSubWindow* sub = child->subWindow();
        if (sub == nullptr || !sub->isVisible() || sub->isMinimized() != minimised) continue;
        out.push_back(sub);
    }
    return out;
}

}  // namespace

void MdiFrameAccess::tile(FramedWindow& frame, bool vertical) {
    QMdiArea* area = frame.mdiArea();
    if (area == nullptr) return;
    const std::vector<QMdiSubWindow*> subs = arrangeable(frame, false);
    if (subs.empty()) return;
    const QSize size = area->viewport()->size();
    const int n = static_cast<int>(subs.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = subs[static_cast<std::size_t>(i)];
        // A maximised child is brought back to normal first, so that the geometry set below
        // applies to its normal state.
        if (sub->isMaximized()) sub->showNormal();
        if (vertical) {
            // Each edge is computed from the full width, so rounding leaves neither gap nor
            // overlap: 3 windows in a width of 1000 start at 0, 333 and 666, and the last is 334
            // wide.
            const int x = i * size.width() / n;
            sub->setGeometry(x, 0, (i + 1) * size.width() / n - x, size.height());
        } else {
            const int y = i * size.height() / n;
            sub->setGeometry(0, y, size.width(), (i + 1) * size.height() / n - y);
        }
    }
}

void MdiFrameAccess::cascade(FramedWindow& frame) {
    if (QMdiArea* area = frame.mdiArea()) area->cascadeSubWindows();
}

void MdiFrameAccess::next(FramedWindow& frame) {
    // Ctrl+F6 walks the windows in the order they were opened; closing a
    // window gives the front back to the one used before it.
    QMdiArea* area = frame.mdiArea();
    if (area == nullptr) return;
    QList<QMdiSubWindow*> visible;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
        if (sub->isVisible()) visible.push_back(sub);
    if (visible.size() < 2) return;
    const qsizetype at = visible.indexOf(area->activeSubWindow());
    // The remainder leads from the last window back to the first. When the active window is not in
    // the list, indexOf() gives -1 and the first one is chosen.
    area->setActiveSubWindow(visible.at((at + 1) % visible.size()));
}

// Sets the minimised children in one row along the bottom, in order of creation. Each starts where
// the one before ends: with widths of 150 they stand at 0, 150 and 300.
void MdiFrameAccess::arrangeIcons(FramedWindow& frame) {
    QMdiArea* area = frame.mdiArea();
    if (area == nullptr) return;
    const int bottom = area->viewport()->height();
    int x = 0;
    for (QMdiSubWindow* sub : arrangeable(frame, true)) {
        sub->move(x, bottom - sub->height());
        x += sub->width();
    }
}

// Hidden children are passed over, because showMinimized() would bring them into view.
void MdiFrameAccess::iconizeAll(FramedWindow& frame) {
    for (FramedWindow* child : children(frame))
        if (QMdiSubWindow* sub = child->subWindow(); sub != nullptr && sub->isVisible()) sub->showMinimized();
}

// An empty name removes the picture. The result is false in that case as well as when loading
// gives no picture, and the background colour alone is then shown.
bool MdiFrameAccess::setWallpaper(FramedWindow& frame, std::string_view file, int lessHeight) {
    frame.member(slot::frm::cWallpaper) = Value(std::string(file));
    frame.wallpaperLess_ = lessHeight;
    frame.wallpaper_ = file.empty() ? QPixmap() : loadPicture(file);
    frame.paintWallpaper();
    return !frame.wallpaper_.isNull();
}

// The client area's colour; the picture, when there is one, is painted
// over it with the area.
void FramedWindow::paintWallpaper() {
    QMdiArea* area = mdiArea();
    if (area == nullptr || !main_) return;
    const Value& pane = member(win::nClrPane);
    // The colour is set even when there is a picture, because drawWallpaper() reads it back from
    // the area's background to fill what the picture does not cover.
    area->setBackground(QBrush(toQColor(pane.isNumber() && isColorNumber(pane.num()) ? pane.num() : kWorkspaceColor)));
    // update() only schedules a paint; the picture is drawn when that paint event reaches
    // eventFilter().
    if (!wallpaper_.isNull()) area->viewport()->update();
}

// The exposed part of the client area: its colour and the picture
// stretched to the frame's width and its height less wallpaperLess_.
// Painted straight onto the area: a picture composed at the area's size
// would take as much memory again, and the area's own fill with it as its
// brush hands the work to a pool of threads it starts. False without a
// picture (the area paints its colour itself).
bool FramedWindow::drawWallpaper(const QRegion& exposed) {
    QMdiArea* area = mdiArea();
    if (wallpaper_.isNull() || area == nullptr || !main_) return false;
    const QColor color = area->background().color();
    // The size comes from the main window, not from the client area: at 1000 by 700 with
    // wallpaperLess_ 80 the picture is 1000 by 620. A frame lower than wallpaperLess_ still gives
    // a height of 1.
    const QRect target(0, 0, main_->width(), std::max(1, main_->height() - wallpaperLess_));
    QPainter painter(area->viewport());
    for (const QRect& rect : exposed) {
        // The clip limits the stretched picture to the exposed rectangle, while target stays the
        // same so that the pieces fit together.
        painter.setClipRect(rect);
        painter.fillRect(rect, color);
        painter.drawPixmap(target, wallpaper_);
    }
    return true;
}

}  // namespace zx::kit
