// Windows with a frame of their own: a top-level TWindow, an MDI child
// (a TMdiChild, inside its frame's client area) and the MDI frame (a
// TMdiFrame, whose client area holds the children).
//
// Each is a QMainWindow: the menu bar (from the window's TMenu) on top,
// then a body laid out by pixel: the button bar docked at its side
// (TBar, top by default), the message bar at the foot (TMsgBar) and the
// client area in the rest, where controls go. The frame's client area is
// a QMdiArea; an MDI child lives in a QMdiSubWindow of it.
//
// Activation shows the window as asked (normal, maximised or iconised)
// and evaluates bInit; the first top-level window activated is the
// program's main window and runs the event loop until it is destroyed.
// An MDI child stays hidden until it is activated. Activation of a
// top-level window and of an MDI child reach the object as GotFocus and
// LostFocus.
//
// The system menu holds the window's own entries (restore, minimise,
// maximise, close, and next window for an MDI child) followed by the items
// of oSysMenu: an MDI child shows it from its title bar, a top-level
// window on Alt+Space.
#pragma once

#include <string_view>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include "kit/window.h"

class QEventLoop;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;

namespace zx::kit {

enum class DockSide { Top, Bottom, Left, Right };

// "TOP", "LEFT", "RIGHT", "BOTTOM" (anything else is the top).
DockSide dockSideOf(std::string_view mode);

class FramedWindow : public Window {
public:
    enum class Kind { TopLevel, MdiChild, MdiFrame };

    // `area`: the frame's client area an MDI child goes into.
    FramedWindow(xbase::Vm& vm, const xbase::Value& self, Kind kind, QMdiArea* area = nullptr);
    ~FramedWindow() override;

    Kind kind() const { return kind_; }
    QWidget* clientWidget() const override;
    QWidget* lookWidget() const override;
    QMainWindow* mainWidget() const;
    QWidget* body() const { return body_; }
    QMdiSubWindow* subWindow() const;
    // The frame's client area (null for the others).
    QMdiArea* mdiArea() const;
    QMenuBar* menuBar() const;

    void link() override;
    void destroy() override;
    void applyCaption() override;

    // Shows the window: "NORMAL", "MAXIMIZED" or "ICONIZED".
    void activate(std::string_view how);
    bool activated() const { return activated_; }

    // The menu bar of a TMenu (NIL takes it away).
    void setMenu(const xbase::Value& menu);
    // Builds the bar again from its menu (the items changed).
    void refreshMenu();

    // A bar or message bar takes its place at a side of the body.
    void dock(Window& piece, DockSide side);
    void layoutBody();

    // The system menu (its entries are made each time it opens).
    QMenu* systemMenu();
    void popupSystemMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onFocusIn(QFocusEvent&) override {}
    void onFocusOut(QFocusEvent&) override {}
    void releaseLinks() override;

private:
    void fillSystemMenu(QMenu& menu);
    void childActivated(QMdiSubWindow* sub);
    void paintWallpaper();
    bool drawWallpaper(const QRegion& exposed);

    Kind kind_;
    QPointer<QMainWindow> main_;
    QPointer<QMdiSubWindow> sub_;
    QPointer<QWidget> body_;
    QPointer<QWidget> client_;
    QPointer<QMenu> systemMenu_;
    struct Docked {
        QPointer<Window> piece;
        DockSide side;
    };
    std::vector<Docked> docked_;
    QPointer<QMdiSubWindow> activeChild_;
    QPixmap wallpaper_;
    int wallpaperLess_ = 80;
    QRect restoreRect_;  // the size a window activated maximised gets back
    QEventLoop* loop_ = nullptr;
    bool activated_ = false;

    friend class MdiFrameAccess;
};

// The parts of the frame that the MDI classes use.
class MdiFrameAccess {
public:
    // The frame's children in the order they were created (the live ones).
    static std::vector<FramedWindow*> children(const FramedWindow& frame);
    static FramedWindow* activeChild(const FramedWindow& frame);
    // Side by side (vertical) or one above the other (horizontal).
    static void tile(FramedWindow& frame, bool vertical);
    static void cascade(FramedWindow& frame);
    static void next(FramedWindow& frame);
    static void arrangeIcons(FramedWindow& frame);
    static void iconizeAll(FramedWindow& frame);
    // The frame's client area shows the picture at its top left corner,
    // stretched to the frame's width and to its height less `lessHeight`.
    static bool setWallpaper(FramedWindow& frame, std::string_view file, int lessHeight);
};

// Puts a bar or message bar at a side of its window: docked in the body of
// a framed window, or over the edge of any other (a dialog), following its
// size.
void dockPiece(Window& piece, Window& owner, DockSide side);
// The widget a bar or message bar of `owner` is made in.
QWidget* pieceParentWidget(Window& owner);

}  // namespace zx::kit
