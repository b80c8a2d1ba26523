// TWindow and TControl as scripts see them: the members and the messages
// every window and every control answers.
#include <QApplication>
#include <QEventLoop>
#include <QWidget>

#include "kit/control.h"
#include "kit/control_messages.h"
#include "kit/framed_window.h"
#include "kit/kit_classes.h"
#include "kit/message_bar.h"
#include "kit/kit_slots.h"
#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "kit/text_units.h"
#include "kit/window_registry.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;

namespace {

// A window inside another one (TWindow with the child style).
class ChildWindow : public Window {
public:
    // The widget stays hidden until activate() shows it. Its place comes from the object's edge
    // members, so windowNew must have filled those slots before this constructor runs. Passing
    // host to QWidget makes it a child in Qt's sense too: it is clipped to host and deleted with
    // it.
    ChildWindow(xbase::Vm& vm, const Value& self, QWidget* host) : Window(vm, self) {
        auto* w = new QWidget(host);
        w->hide();
        setWidget(w);
        const int top = static_cast<int>(member(win::nTop).num());
        const int left = static_cast<int>(member(win::nLeft).num());
        // The edges are inclusive, hence the + 1: nLeft 10 and nRight 109 give a width of 109 - 10
        // + 1 = 100.
        move(top, left, static_cast<int>(member(win::nRight).num()) - left + 1,
             static_cast<int>(member(win::nBottom).num()) - top + 1);
    }

    // Links first and shows next, so that bInit runs on a window that is already linked and
    // visible. The local keep holds a reference to the script object for the whole call, even if
    // the block gives up the others.
    void activate() {
        const Value keep = self();
        link();
        show();
        evalMember(win::bInit, {self()});
    }
};

// Null when no peer is registered for the object, for instance after its window was removed. The
// handlers below therefore test the result, or hand it to dynamic_cast, which turns null into
// null.
Window* self(Args& a) { return peerOf(a.self()); }
Control* control(Args& a) { return peerAs<Control>(a); }

// The valid clause of a window: bValid evaluated with it.
bool windowValid(Args& a) {
    const Value block = a.object().slot(win::bValid);
    if (!block.isBlock()) return true;
    const Value r = a.vm().eval(block, {a.self()});
    // Only a logical .F. refuses. NIL, a number or a text from the block counts as consent, as
    // does a window without a block.
    return !(r.isLogical() && !r.logical());
}

// TWindow():New(nTop, nLeft, nBottom, nRight, cTitle, nStyle, oMenu, oBrush,
//   oIcon, oWnd, lVScroll, lHScroll, nClrFore, nClrBack, oCursor, cBorder,
//   lSysMenu, lCaption, lMin, lMax, lPixel)
void windowNew(Args& a) {
    // The slots are filled before the C++ window is made, because its constructor reads them, and
    // the style bits must be complete before they decide which kind of window that is.
    xbase::Object& o = a.object();
    const bool pixel = a.logical(21);
    setWindowRect(o, a, 1, pixel, 20, 60);
    // A caption that is not text becomes an empty one here, whereas SetText converts such a value
    // to text.
    o.slot(win::cCaption) = a.isText(5) ? a[5] : Value("");
    o.slot(win::nStyle) = a.isNumber(6) ? a[6] : Value(0);
    o.slot(win::oMenu) = a[7];
    o.slot(win::oBrush) = a[8];
    o.slot(win::oIcon) = a[9];
    o.slot(win::oWnd) = a[10];
    o.slot(win::nClrText) = argColor(a, 13, Value(0));
    // 15790320 is 0xF0F0F0, a light grey: 240 * 65536 + 240 * 256 + 240. Red, green and blue are
    // equal, so their byte order does not matter.
    o.slot(win::nClrPane) = argColor(a, 14, Value(15790320));
    o.slot(win::oCursor) = a[15];
    // The bits are gathered in an unsigned and stored back as a double further down, so a style
    // with the top bit set stays positive: 0x80000000 goes back as 2147483648.
    unsigned bits = static_cast<unsigned>(o.slot(win::nStyle).int64());
    if (a.logical(11)) bits |= style::kVScroll;
    if (a.logical(12)) bits |= style::kHScroll;
    if ((bits & style::kChild) == 0) {  // the boxes' bits mean group and tab stop on a child
        // The logical arguments only add bits. Passing .F. for lMin does not clear a minimize bit
        // that the caller already put into nStyle.
        if (a.logical(19, true)) bits |= style::kMinimizeBox;
        if (a.logical(20, true)) bits |= style::kMaximizeBox;
    }
    o.slot(win::nStyle) = Value(static_cast<double>(bits));
    Window* parent = peerOf(o.slot(win::oWnd));
    // A child style alone is not enough: without a parent peer that has a client widget, the
    // window becomes a top-level one. The new pointer is not kept here, since later messages find
    // the peer through the script object.
    if ((bits & style::kChild) != 0 && parent != nullptr && parent->clientWidget() != nullptr)
        new ChildWindow(a.vm(), a.self(), parent->clientWidget());
    else
        new FramedWindow(a.vm(), a.self(), FramedWindow::Kind::TopLevel);
    // Each window made here replaces the previous default, child windows included.
    setDefaultWindow(a.vm(), a.self());
    a.ret(a.self());
}

// Activate(cShow, bLClicked, bRClicked, bMoved, bResized, bPainted,
//   bKeyDown, bInit, bUp, bDown, bPgUp, bPgDown, bLeft, bRight, bPgLeft,
//   bPgRight, bValid, bDropFiles, bLButtonUp)
void windowActivate(Args& a) {
    xbase::Object& o = a.object();
    // Pairs of argument position and slot. Position 1 is missing because it is cShow, which is a
    // text and is used further down.
    const std::pair<int, int> blocks[] = {{2, win::bLClicked}, {3, win::bRClicked}, {4, win::bMoved},
                                          {5, win::bResized},  {6, win::bPainted},  {7, win::bKeyDown},
                                          {8, win::bInit},     {17, win::bValid},   {18, win::bDropFiles},
                                          {19, win::bLButtonUp}};
    // An argument that is not a block leaves its slot alone, so a block assigned to the member
    // before Activate survives. The slots are set before activation because a child window
    // evaluates bInit during it.
    for (auto [arg, member] : blocks)
        if (a.isBlock(arg)) o.slot(member) = a[arg];
    Window* w = self(a);
    // cShow reaches framed windows only, with NORMAL standing in when it is not a text. An object
    // without a peer fails both casts and nothing happens.
    if (auto* framed = dynamic_cast<FramedWindow*>(w)) framed->activate(a.isText(1) ? a.text(1) : "NORMAL");
    else if (auto* child = dynamic_cast<ChildWindow*>(w)) child->activate();
}

// Serves both End and Close. The answer tells whether the window is gone: an object without a peer
// answers .T., so ending a window a second time does no harm.
void windowEnd(Args& a) {
    Window* w = self(a);
    if (w == nullptr) return a.ret(Value(true));
    // Tested before bValid is asked, so a control that arrives here ends through its own end() and
    // the window's valid clause is not evaluated for it.
    if (w->isControl()) {
        static_cast<Control*>(w)->end();
        return a.ret(Value(true));
    }
    // A refusal leaves the window untouched and lets the script see .F.
    if (!windowValid(a)) return a.ret(Value(false));
    w->destroy();
    a.ret(Value(true));
}

void windowMove(Args& a) {
    Window* w = self(a);
    xbase::Object& o = a.object();
    // Missing arguments keep the present values, the position from the object's slots and the size
    // from the window itself. Move(50) on a 300 by 200 window with nLeft 10 becomes move(50, 10,
    // 300, 200).
    const int top = argInt(a, 1, static_cast<int>(o.slot(win::nTop).num()));
    const int left = argInt(a, 2, static_cast<int>(o.slot(win::nLeft).num()));
    const int width = argInt(a, 3, w != nullptr ? w->width() : 0);
    const int height = argInt(a, 4, w != nullptr ? w->height() : 0);
    if (w != nullptr) w->move(top, left, width, height);
}

void windowSetColor(Args& a) {
    xbase::Object& o = a.object();
    // Arguments of another type are skipped, so SetColor(, nPane) changes the pane alone. The
    // slots must be written before applyColors(), which gets no colours passed, and they are kept
    // even when there is no window yet.
    if (a.isNumber(1)) o.slot(win::nClrText) = a[1];
    if (a.isNumber(2)) o.slot(win::nClrPane) = a[2];
    if (a.isObject(3)) o.slot(win::oBrush) = a[3];
    if (Window* w = self(a)) {
        w->applyColors();
        w->refresh();
    }
}

void windowSetFont(Args& a) {
    // Stored without a type check, so NIL takes the font out of the slot before applyFont() runs.
    a.object().slot(win::oFont) = a[1];
    if (Window* w = self(a)) w->applyFont();
}

void windowSetText(Args& a) {
    // Text is stored as it came; other values go through displayText() first, so cCaption holds
    // text after this call.
    const Value text = a.isText(1) ? a[1] : Value(displayText(a.vm(), a[1]));
    a.object().slot(win::cCaption) = text;
    Window* w = self(a);
    if (w == nullptr) return;
    // A control is repainted to show its new text, while a window has its caption applied.
    if (w->isControl()) w->refresh();
    else w->applyCaption();
}

void windowKeyboard(Args& a) {
    if (Window* w = self(a)) w->postKeys(a[1]);
}

// Shared by GoNextCtrl and GoPrevCtrl, which differ only in the direction. The script's argument
// names the control to go from.
void goControl(Args& a, bool forward) {
    Window* w = self(a);
    if (w == nullptr) return;
    w->goToControl(windowFromValue(a.vm(), a[1]), forward);
}

}  // namespace

void defineWindowClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TWindow");
    declareMembers(b, 0, win::names,
                   {{win::hWnd, Value(0)},
                    {win::cCaption, Value("")},
                    {win::nTop, Value(0)},
                    {win::nLeft, Value(0)},
                    {win::nBottom, Value(0)},
                    {win::nRight, Value(0)},
                    {win::nStyle, Value(0)},
                    {win::aControls, Value::newArray()},
                    {win::nLastKey, Value(0)},
                    {win::lFocused, Value(false)},
                    {win::lVisible, Value(true)},
                    {win::lActive, Value(true)},
                    {win::lValidating, Value(false)},
                    {win::cMsg, Value("")},
                    {win::nHelpId, Value(0)},
                    {win::lDesign, Value(false)},
                    {win::nId, Value(0)}});
    // Many handlers act on the peer and do nothing when there is none. Those that only touch slots
    // work without one, so a script can prepare an object before its window exists.
    b.method("New", &windowNew)
        .method("Activate", &windowActivate)
        .method("End", &windowEnd)
        .method("Close", &windowEnd)
        .method("lValid", [](Args& a) { a.ret(Value(windowValid(a))); })
        .method("Show", [](Args& a) {
            if (Window* w = self(a)) w->show();
        })
        .method("Hide", [](Args& a) {
            if (Window* w = self(a)) w->hide();
        })
        .method("Refresh", [](Args& a) {
            if (Window* w = self(a)) w->refresh();
        })
        .method("SetFocus", [](Args& a) {
            if (Window* w = self(a)) w->setFocus();
        })
        .method("Enable", [](Args& a) {
            // With a window the change goes through setEnabled(); without one the flag is written
            // straight into the slot, so the wish is not lost. Disable mirrors this.
            if (Window* w = self(a)) w->setEnabled(true);
            else a.object().slot(win::lActive) = Value(true);
        })
        .method("Disable", [](Args& a) {
            if (Window* w = self(a)) w->setEnabled(false);
            else a.object().slot(win::lActive) = Value(false);
        })
        .method("IsVisible", [](Args& a) {
            Window* w = self(a);
            // Asks Qt and not the lVisible slot. Qt also answers false for a widget that was shown
            // but whose parent is hidden.
            a.ret(Value(w != nullptr && w->widget() != nullptr && w->widget()->isVisible()));
        })
        .method("Move", &windowMove)
        .method("SetSize", [](Args& a) {
            if (Window* w = self(a)) {
                xbase::Object& o = a.object();
                // Goes through move() with the position from the slots, so only the size changes.
                // An omitted width or height keeps the present one: SetSize(400) on a 300 by 200
                // window gives 400 by 200.
                w->move(static_cast<int>(o.slot(win::nTop).num()), static_cast<int>(o.slot(win::nLeft).num()),
                        argInt(a, 1, w->width()), argInt(a, 2, w->height()));
            }
        })
        .method("nWidth", [](Args& a) {
            Window* w = self(a);
            a.ret(Value(w != nullptr ? w->width() : 0));
        })
        .method("nHeight", [](Args& a) {
            Window* w = self(a);
            a.ret(Value(w != nullptr ? w->height() : 0));
        })
        .method("CoorsUpdate", [](Args& a) {
            if (Window* w = self(a)) w->storeGeometry();
        })
        .method("Center", [](Args& a) {
            Window* w = self(a);
            // The argument is optional: when it leads to no window, center() receives null instead
            // of a widget to centre over.
            Window* over = windowFromValue(a.vm(), a[1]);
            if (w != nullptr) w->center(over != nullptr ? over->widget() : nullptr);
        })
        .method("SetColor", &windowSetColor)
        .method("SetFont", &windowSetFont)
        .method("GetFont", [](Args& a) { a.ret(a.object().slot(win::oFont)); })
        .method("SetText", &windowSetText)
        .method("GetText", [](Args& a) { a.ret(a.object().slot(win::cCaption)); })
        .method("cTitle", [](Args& a) {
            // Reader and writer in one: cTitle() and cTitle(NIL) only read, while another argument
            // is set as SetText would do and the caption as stored comes back.
            if (a.count() >= 1 && !a[1].isNil()) windowSetText(a);
            a.ret(a.object().slot(win::cCaption));
        })
        .method("Minimize", [](Args& a) {
            // The widget is tested as well as the window, since a peer can be there without one.
            // Maximize and Restore do the same.
            if (Window* w = self(a); w != nullptr && w->widget() != nullptr) w->widget()->showMinimized();
        })
        .method("Maximize", [](Args& a) {
            if (Window* w = self(a); w != nullptr && w->widget() != nullptr) w->widget()->showMaximized();
        })
        .method("Restore", [](Args& a) {
            if (Window* w = self(a); w != nullptr && w->widget() != nullptr) w->widget()->showNormal();
        })
        .method("Keyboard", &windowKeyboard)
        .method("SetMenu", [](Args& a) {
            Window* w = self(a);
            // Only framed windows take a menu through setMenu(). For the others the slot is all
            // that changes, so GetMenu still answers it.
            if (auto* framed = dynamic_cast<FramedWindow*>(w)) framed->setMenu(a[1]);
            else a.object().slot(win::oMenu) = a[1];
        })
        .method("GetMenu", [](Args& a) { a.ret(a.object().slot(win::oMenu)); })
        // SetMsg(cText): the text in the window's message bar (or its
        // owner's); without a text the bar's own text comes back.
        .method("SetMsg", [](Args& a) {
            if (Window* w = self(a)) showWindowMessage(*w, a.isText(1) ? a.text(1) : std::string_view());
        })
        .method("GetMsg", [](Args& a) {
            Window* w = self(a);
            // Climbs from the window through its parents and stops at the first one with a message
            // bar, so a control answers the bar of the nearest window around it. With no bar on
            // the way the answer is an empty text.
            for (; w != nullptr; w = w->parent())
                if (MsgBarPeer* bar = messageBarOf(*w)) return a.ret(Value(bar->message()));
            a.ret(Value(""));
        })
        // HelpTopic(): the help topic nHelpId through the program's help.
        .method("HelpTopic", [](Args& a) {
            // The function is looked up first, so in a program without a HELPTOPIC the message
            // does nothing.
            if (a.vm().registry().has("HELPTOPIC")) a.vm().call("HELPTOPIC", {a.object().slot(win::nHelpId)});
        })
        .method("DropFiles", [](Args& a) {
            const Value block = a.object().slot(win::bDropFiles);
            // Without a block no answer is set. The mouse handlers below keep to the same rule.
            if (block.isBlock()) a.ret(a.vm().eval(block, {a[1], a[2], a[3]}));
        })
        .method("MouseWheel", [](Args& a) {
            const Value block = a.object().slot(win::bMouseWheel);
            if (block.isBlock()) a.ret(a.vm().eval(block, {a[1], a[2], a[3], a[4]}));
        })
        .method("AddControl", [](Args& a) {
            if (Window* w = self(a); w != nullptr && a.isObject(1)) w->addControl(a[1]);
        })
        .method("DelControl", [](Args& a) {
            // object() is called on the argument, so the isObject test has to come first in the
            // condition.
            if (Window* w = self(a); w != nullptr && a.isObject(1)) w->removeControl(a[1].object());
        })
        .method("GoNextCtrl", [](Args& a) { goControl(a, true); })
        .method("GoPrevCtrl", [](Args& a) { goControl(a, false); })
        .method("AEvalWhen", [](Args& a) {
            if (Window* w = self(a)) w->evaluateWhens();
        })
        .method("KeyDown", [](Args& a) {
            // The qualified name runs Window's own version even when the peer is a control that
            // overrides it. A plain call would dispatch to the most derived override, and the
            // message inherited from TWindow would no longer mean TWindow's behaviour. KeyChar,
            // GotFocus and LostFocus follow the same rule.
            if (Window* w = self(a)) a.ret(w->Window::keyDown(argInt(a, 1), argInt(a, 2)));
        })
        .method("KeyChar", [](Args& a) {
            if (Window* w = self(a)) a.ret(w->Window::keyChar(argInt(a, 1), argInt(a, 2)));
        })
        .method("GotFocus", [](Args& a) {
            if (Window* w = self(a)) a.ret(w->Window::gotFocus(argInt(a, 1)));
        })
        .method("LostFocus", [](Args& a) {
            if (Window* w = self(a)) a.ret(w->Window::lostFocus(argInt(a, 1)));
        })
        .method("SysKeyDown", [](Args&) {})
        .method("SysChar", [](Args&) {})
        .method("LButtonDown", [](Args& a) {
            const Value block = a.object().slot(win::bLClicked);
            // The block gets the three message arguments in their order and the window object
            // last. The other button and mouse move handlers call their blocks the same way.
            if (block.isBlock()) a.ret(a.vm().eval(block, {a[1], a[2], a[3], a.self()}));
        })
        .method("LButtonUp", [](Args& a) {
            const Value block = a.object().slot(win::bLButtonUp);
            if (block.isBlock()) a.ret(a.vm().eval(block, {a[1], a[2], a[3], a.self()}));
        })
        .method("RButtonDown", [](Args& a) {
            const Value block = a.object().slot(win::bRClicked);
            if (block.isBlock()) a.ret(a.vm().eval(block, {a[1], a[2], a[3], a.self()}));
        })
        .method("RButtonUp", [](Args& a) {
            const Value block = a.object().slot(win::bRButtonUp);
            if (block.isBlock()) a.ret(a.vm().eval(block, {a[1], a[2], a[3], a.self()}));
        })
        .method("LDblClick", [](Args& a) {
            const Value block = a.object().slot(win::bLDblClick);
            if (block.isBlock()) a.ret(a.vm().eval(block, {a[1], a[2], a[3], a.self()}));
        })
        .method("MouseMove", [](Args& a) {
            // bMMoved is the block for mouse moves. It is a different slot from bMoved, which
            // Activate fills from its fourth argument.
            const Value block = a.object().slot(win::bMMoved);
            if (block.isBlock()) a.ret(a.vm().eval(block, {a[1], a[2], a[3], a.self()}));
        });
}

void defineControlClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TControl", "TWindow");
    // The control members start at win::Count, behind the inherited ones. The win:: slot numbers
    // thus stay valid on a control, and the handlers written for TWindow can work on it.
    declareMembers(b, slot::win::Count, slot::ctl::names,
                   {{slot::ctl::lDrag, Value(false)},
                    {slot::ctl::lUpdate, Value(false)},
                    {slot::ctl::lCancel, Value(false)},
                    {slot::ctl::lClrPaneZx, Value(false)}});
    addControlMessages(b);
    b.method("KeyDown", [](Args& a) {
         // Replaces TWindow's handler and names Control's version explicitly, for the same reason
         // as there: a more derived peer must not take the call.
         if (Control* c = control(a)) a.ret(c->Control::keyDown(argInt(a, 1), argInt(a, 2)));
     })
        .method("GotFocus", [](Args& a) {
            if (Control* c = control(a)) a.ret(c->Control::gotFocus(argInt(a, 1)));
        })
        .method("LostFocus", [](Args& a) {
            if (Control* c = control(a)) a.ret(c->Control::lostFocus(argInt(a, 1)));
        })
        .method("lValid", [](Args& a) {
            Control* c = control(a);
            // A control whose peer is gone counts as valid, so it cannot hold anything up.
            a.ret(Value(c == nullptr || c->Control::lValid()));
        })
        .method("Click", [](Args& a) {
            if (Control* c = control(a)) a.ret(c->Control::click());
        })
        .method("End", [](Args& a) {
            if (Control* c = control(a)) c->end();
            // The answer is .T. whether or not there was still a control to end.
            a.ret(Value(true));
        })
        .method("ForWhen", [](Args& a) {
            // Evaluates bWhen and applies the result, unlike lWhen, which only answers it. Without
            // a block the answer is .T. and the enabled state stays as it was.
            const Value when = a.object().slot(win::bWhen);
            if (!when.isBlock()) return a.ret(Value(true));
            const Value r = a.vm().eval(when, {a.self()});
            const bool on = !(r.isLogical() && !r.logical());
            // The peer is looked up after the block has run, so a block that ended the control
            // leaves null here and not a stale pointer.
            if (Window* w = self(a)) w->setEnabled(on);
            a.ret(Value(on));
        })
        .method("lWhen", [](Args& a) {
            const Value when = a.object().slot(win::bWhen);
            if (!when.isBlock()) return a.ret(Value(true));
            const Value r = a.vm().eval(when, {a.self()});
            // As in ForWhen, only a logical .F. means no; NIL or a number counts as yes.
            a.ret(Value(!(r.isLogical() && !r.logical())));
        });
}

}  // namespace zx::kit
