// The C++ side of a kit window: the Qt widget of a TWindow object (and of
// every dialog and control, which derive from it), and the road from Qt's
// events to the object's messages.
//
// The object keeps its state in its slots (kit/kit_slots.h); this side
// owns the widget and turns Qt events into the messages a Windows program
// receives: KeyDown then KeyChar for each key press, GotFocus and LostFocus,
// LButtonDown and the other mouse messages, the close request. Each message
// is sent to the object, so methods a subclass or the program redefines
// take part; the kit's own methods give the base behaviour. Every message
// from Qt runs inside the callback guard (kit/safe_callback.h): nothing is
// thrown back into Qt.
//
// A window lives from its creation until it is destroyed: the registry of
// peers holds the object meanwhile, whether or not a script still does.
// Destroying it unlinks it (hWnd becomes 0), destroys its controls and
// hands the widget to Qt for deletion once the current event is done.
//
// The runtime collects no cycles, and a window and its controls refer to
// each other (aControls, oWnd, oBar, oMsgBar, oMenu ...), often through
// blocks too. Destroying a window breaks every link the kit made: its
// control list and its pieces are emptied, a child's oWnd is cleared, its
// event blocks are let go and the Qt objects holding program values go
// with the widget, so the objects are freed once the program drops them.
// Members holding the program's own data (Cargo, nResult, the values of
// the controls) stay readable.
#pragma once

#include <string_view>
#include <vector>

#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "xbase/value.h"

class QKeyEvent;
class QFocusEvent;
class QMouseEvent;
class QScrollBar;

namespace zx::xbase {
class Vm;
class Object;
}  // namespace zx::xbase

namespace zx::kit {

class Dialog;

// Windows style bits the kit looks at.
namespace style {
inline constexpr unsigned kChild = 0x40000000u;
inline constexpr unsigned kPopup = 0x80000000u;
inline constexpr unsigned kVisible = 0x10000000u;
inline constexpr unsigned kDisabled = 0x08000000u;
inline constexpr unsigned kCaption = 0x00C00000u;
inline constexpr unsigned kBorder = 0x00800000u;
inline constexpr unsigned kSysMenu = 0x00080000u;
inline constexpr unsigned kThickFrame = 0x00040000u;
inline constexpr unsigned kTabStop = 0x00010000u;
inline constexpr unsigned kVScroll = 0x00200000u;
inline constexpr unsigned kHScroll = 0x00100000u;
inline constexpr unsigned kMinimizeBox = 0x00020000u;
inline constexpr unsigned kMaximizeBox = 0x00010000u;
}  // namespace style

// What the kit does when a key reaches a control of a dialog that does not
// take it itself (the dialog manager's keys).
enum class DialogKey { None, Tab, Enter, Escape };

class Window : public QObject {
public:
    Window(xbase::Vm& vm, const xbase::Value& self);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The live C++ side of an object, or null.
    static Window* of(const xbase::Value& object);

    xbase::Vm& vm() const { return *vm_; }
    xbase::Object& object() const;
    xbase::Value self() const;
    xbase::Value& member(int slot) const;

    QWidget* widget() const { return widget_; }
    // Where child controls go (the widget itself unless a subclass says).
    virtual QWidget* clientWidget() const { return widget_; }
    // The widget that shows the window's colours.
    virtual QWidget* lookWidget() const { return widget_; }

    int handle() const { return handle_; }
    bool linked() const { return handle_ != 0; }
    bool destroyed() const { return destroyed_; }

    // The peer of oWnd, or null.
    Window* parent() const;
    virtual bool isControl() const { return false; }
    // Whether the window takes the focus when the focus moves between
    // controls (labels, frames, pictures and meters do not).
    virtual bool takesFocus() const;
    virtual bool isDialog() const { return false; }
    // A window inside another one (a control, or a window with the child style).
    bool isChild() const;
    // The dialog or top-level window this one lives in (itself for those).
    Window* topWindow();
    unsigned styleBits() const;

    // ---- lifetime -------------------------------------------------------
    // Gives the window its handle, applies its members to the widget and
    // links the controls that waited for it.
    virtual void link();
    // Destroys the controls, then the window: unlinked, widget deleted
    // later, the object no longer held by the kit.
    virtual void destroy();

    // ---- geometry: pixels in the parent's client area ------------------------
    void move(int top, int left, int width, int height);
    int width() const;
    int height() const;
    // nTop, nLeft, nBottom, nRight from the widget.
    void storeGeometry();
    void center(QWidget* over);

    // ---- look -------------------------------------------------------------------
    // Caption, colours, font, cursor and enabling from the members.
    virtual void applyLook();
    // The title and icon of a window of its own.
    virtual void applyCaption();
    void applyColors();
    void applyFont();
    void applyCursor();
    // The font of the window: its oFont, else its parent's, else the kit's.
    QFont effectiveFont() const;
    // The angle (degrees, counter-clockwise) of that font's text: 0 for the
    // kit's font.
    double fontAngle() const;

    void show();
    void hide();
    void setEnabled(bool enabled);
    bool isEnabledNow() const;
    virtual void setFocus();
    bool hasFocus() const;
    // Shows the value of the window again (controls bound to values read it).
    virtual void refresh();

    // ---- controls ----------------------------------------------------------------
    std::vector<Window*> controls() const;
    void addControl(const xbase::Value& control);
    void removeControl(const xbase::Object& control);
    // Moves the focus from `from` to the next (or previous) control that can
    // take it, after the valid clause of `from` agreed. False when it stayed.
    bool goToControl(Window* from, bool forward);
    // The controls' when clauses: each control with one is enabled or
    // disabled by its value.
    void evaluateWhens();
    // Records a key (or 1002 for a click) as this window's nLastKey.
    void setLastKey(int key);
    int lastKey() const;

    // ---- messages from C++ ----------------------------------------------------------
    // Sends a message to the object inside the callback guard; NIL when it
    // failed (the error went to the error handler).
    xbase::Value send(std::string_view message, std::initializer_list<xbase::Value> args = {});
    // Evaluates a member holding a block inside the guard; `fallback` when
    // the member holds no block or the block failed.
    xbase::Value evalMember(int slot, std::initializer_list<xbase::Value> args, const xbase::Value& fallback = {});

    // Sends a message to the object starting the lookup at a kit class (the
    // way a method calls its parent class's), not guarded.
    xbase::Value sendAs(std::string_view className, std::string_view message, std::initializer_list<xbase::Value> args);

    // The base handling of the window messages (the kit's methods).
    virtual xbase::Value keyDown(int key, int flags);
    virtual xbase::Value keyChar(int key, int flags);
    virtual xbase::Value gotFocus(int otherHandle);
    virtual xbase::Value lostFocus(int otherHandle);
    // Whether the window agrees to lose the focus (the valid clause).
    virtual bool validate();

    // Posts keys to the window as a key message each (Keyboard).
    void postKeys(const xbase::Value& keys);

    // ---- the window's own scroll bars (kit/scroll_window.cpp) ----------------------
    // Creates oVScroll and oHScroll when the style asks for them (WS_VSCROLL,
    // WS_HSCROLL): bars along the right and bottom edges of the client area.
    void createScrollBars();
    QScrollBar* scrollBar(bool vertical) const;
    void placeScrollBars();
    // Moves everything in the client area but the scroll bars by dx, dy
    // pixels (the controls' positions follow).
    void scrollClient(int dx, int dy);

    // The dialog manager's Enter and Escape, for dialogs; false when the
    // window has nothing to do with them.
    virtual bool dialogEnter(Window* from);
    virtual bool dialogEscape();
    // Runs the valid clauses of this window's controls that lost the focus
    // by a click; false when one refused (the focus went back to it).
    bool runPendingValids();
    // How many times a valid clause of this window's controls refused a
    // click so far.
    int validRefusals() const { return validRefusals_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Takes the widget: the filter watches it (and `more` widgets inside it
    // that take keys or the focus).
    void setWidget(QWidget* widget);
    void watch(QWidget* inner);

    // Keys: the key messages in order; false lets Qt handle the press.
    virtual bool onKeyPress(QKeyEvent& event);
    // The dialog manager's key for this press, when this control does not
    // take the key itself.
    virtual DialogKey dialogKeyOf(int virtualKey) const;
    // Whether Qt's own handling of a key press follows the messages.
    virtual bool nativeKeys() const { return false; }
    virtual void onFocusIn(QFocusEvent& event);
    virtual void onFocusOut(QFocusEvent& event);
    virtual bool onMouse(QMouseEvent& event);
    // A close request from the window system; true lets it close.
    virtual bool onCloseRequest();
    virtual void onResized();
    virtual void onMoved();
    // Last chance before the widget goes (an edit field keeps its value).
    virtual void beforeDestroy() {}
    // Lets go of the links to other objects (see the top of this file).
    virtual void releaseLinks();
    // The focus left by a click and the valid clause agreed.
    virtual void afterValidLeave() {}

    // The dialog manager: Tab, Enter and Escape for controls that leave them.
    bool handleDialogKey(DialogKey key, bool shift);

    xbase::Vm* vm_;
    xbase::Rc<xbase::Object> object_;
    QPointer<QWidget> widget_;
    int handle_ = 0;
    bool destroyed_ = false;
    bool applyingLook_ = false;
    // The focus leaves after the valid clause agreed: no second check.
    bool validatedLeave_ = false;
    // Being torn down with its window: events are no longer messages.
    bool closing_ = false;
    int previousFocus_ = 0;  // handle of the window that had the focus before
    int validRefusals_ = 0;
    QPointer<QScrollBar> vbar_, hbar_;

private:
    void scrollAction(bool vertical, int action);
    bool dropEvent(QObject* watched, QEvent* event);
    int drops_ = 0;
};

// One key press being handled (a key event, or a posted key): the product's
// RUNKEY script runs at most once for it, however many windows the key
// passes through. A KeyDown sent outside any press makes its own.
class KeyPressScope {
public:
    explicit KeyPressScope(xbase::Vm& vm);
    ~KeyPressScope();
    KeyPressScope(const KeyPressScope&) = delete;
    KeyPressScope& operator=(const KeyPressScope&) = delete;
    static bool active(xbase::Vm& vm);

private:
    xbase::Vm& vm_;
};

// oZx:nTimerRun: the seconds since midnight when a window took the focus.
void stampWindowTime(xbase::Vm& vm);

// The icon a TIcon object names; a null icon for anything else.
QIcon iconOfObject(const xbase::Value& icon);

// Whether a window's object is of a kit class (or derives from it).
bool isKindOf(const Window& w, std::string_view className);

// Brings a top-level window to the front.
void raiseWindow(QWidget& window);

// The kit's default font: the desktop's sans-serif face with a character
// height of 11 pixels (the 8-point dialog font at 96 dots per inch).
QFont defaultKitFont();

// The peer of a window object given as an argument, a handle number, or
// null for anything else.
Window* windowFromValue(xbase::Vm& vm, const xbase::Value& value);
// The program's window that is the active window of the application (the
// window a dialog or box of the program belongs to); null when the active
// window is none of the program's.
Window* activeWindow(xbase::Vm& vm);
// The window whose widget holds `widget`, or null.
Window* windowOfWidget(QWidget* widget);

}  // namespace zx::kit
