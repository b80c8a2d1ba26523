// What every control adds for the program's forms: the current control and
// the activity time taken at each focus gain and key, the message tool
// window under a control (ShowMsg) and its clean-up, the pop-up error box
// under a control (MsgErr, MsgValid), and the placement of pop-ups under a
// control (ADJUSTWND). Also the window functions that walk owners.
#include "kit/control_messages.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "kit/control.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "kit/win_color.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace ctl = slot::ctl;

namespace {

// The control the program worked on last (GETCONTROL); one per program.
// Held while its window lives: a destroyed control is let go.
struct CurrentControl {
    // The QPointer becomes null once the window object is deleted. currentControl() also tests
    // destroyed(), since a destroyed window can still exist as a C++ object.
    QPointer<Window> control;
};

// A pop-up window with a thin border showing lines of text.
class ToolMsgWidget : public QWidget {
public:
    ToolMsgWidget() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {}
    std::vector<QString> lines;
    int lineHeight = 14;
    QColor textColor;
    QColor paneColor;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), paneColor);
        painter.setPen(QColor(0, 0, 0));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is
        // shrunk by one to keep the right and bottom borders inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(textColor);
        painter.setFont(font());
        const QFontMetrics metrics(font());
        // drawText takes the baseline, hence the ascent. With a line height of 14 and an ascent of
        // 11, the third line (n = 2) has its baseline at 40.
        for (std::size_t n = 0; n < lines.size(); ++n)
            painter.drawText(QPoint(2, static_cast<int>(n) * lineHeight + 1 + metrics.ascent()), lines[n]);
    }
};

// The tool window's C++ side: a TWindow object whose End closes it.
class ToolMsgWindow : public Window {
public:
    ToolMsgWindow(xbase::Vm& vm, const Value& self) : Window(vm, self) {
        auto* w = new ToolMsgWidget;
        // The window must not take the focus: the control below it would get lostFocus(), which
        // destroys the tool messages, this one included.
        w->setAttribute(Qt::WA_ShowWithoutActivating);
        w->setFocusPolicy(Qt::NoFocus);
        setWidget(w);
        link();
    }
    // The cast holds because the constructor installs a ToolMsgWidget.
    ToolMsgWidget* box() const { return static_cast<ToolMsgWidget*>(widget()); }
    bool takesFocus() const override { return false; }
};

// Calls a function of a later library by its name when it is registered.
Value callIfRegistered(xbase::Vm& vm, std::string_view name, std::initializer_list<Value> args) {
    // A name that is not registered gives NIL instead of an error, so callers need no check of
    // their own.
    if (!vm.registry().has(name)) return Value();
    return vm.call(name, args);
}

// Unlike argInt(), this accepts text. stoi stops at the first character that is not a digit, so
// "390px" gives 390, while empty, non-numeric or out-of-range text throws and gives `otherwise`.
int numberArg(const Args& a, int n, int otherwise) {
    const Value& v = a[n];
    if (v.isNumber()) return static_cast<int>(v.int64());
    if (v.isText()) {
        try {
            return std::stoi(std::string(v.text()));
        } catch (...) {
            return otherwise;
        }
    }
    return otherwise;
}

QSize screenSize() {
    if (QScreen* s = QGuiApplication::primaryScreen()) return s->geometry().size();
    // Used when there is no primary screen, so the placement arithmetic still has a size to work
    // with.
    return {800, 600};
}

Control* controlOf(Args& a) { return peerAs<Control>(a); }

// The class name as ClassName() answers it.
std::string className(const Window& w) {
    std::string name(w.object().cls().name());
    // Upper case lets the searches for "TMUL", "BROWSE" and the like work however the class name
    // was spelled. The unsigned char parameter matters because toupper is undefined for negative
    // values.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::toupper(ch); });
    return name;
}

}  // namespace

// The class has to be registered, as the lookup result is used directly. The answer is whatever
// New returns, not the instance made here, so New must answer its object.
Value newKitObject(xbase::Vm& vm, std::string_view className, std::span<const Value> args) {
    xbase::Class* cls = vm.registry().findClass(className);
    return vm.send(Value(cls->instantiate()), "New", args);
}

// ---- focus bookkeeping --------------------------------------------------------------

void recordActivity(xbase::Vm& vm) { callIfRegistered(vm, "ZXGETTIME", {}); }

void makeCurrentControl(xbase::Vm& vm, const Value& control) {
    // The pointer kept here does not hold the control alive; the settings entry receives the value
    // itself.
    vm.extension<CurrentControl>().control = peerOf(control);
    ZxSettings(vm).set("oControl", control);
}

Value currentControl(xbase::Vm& vm) {
    const QPointer<Window>& w = vm.extension<CurrentControl>().control;
    return w && !w->destroyed() ? w->self() : Value();
}

void publishControl(xbase::Vm& vm, const Value& control) { setValueListEntry(vm, "oControl", control); }

void setValueListEntry(xbase::Vm& vm, std::string_view name, const Value& value) {
    // With two arguments VP assigns the entry; GETCONTROL reads it by passing the name alone.
    callIfRegistered(vm, "VP", {Value(name), value});
}

// ---- tool windows -----------------------------------------------------------------

std::vector<std::string> memoLines(std::string_view text, std::size_t width) {
    std::vector<std::string> out;
    auto trimEnd = [](std::string s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
        return s;
    };
    std::size_t at = 0;
    // Empty text gives no lines, and a break at the very end adds none: "a\n" gives one line,
    // while "a\n\nb" gives "a", an empty line and "b".
    while (at < text.size()) {
        const std::size_t hard = text.find_first_of("\r\n", at);
        const std::size_t lineEnd = hard == std::string_view::npos ? text.size() : hard;
        std::string_view rest = text.substr(at, lineEnd - at);
        // width counts bytes and must be at least 1, because a cut of 0 would never shorten the
        // rest and the loop would not end.
        while (rest.size() > width) {
            // The blank stays with the line it ends and is then trimmed off. With width 6, "ab
            // cdefgh" is cut after 3 characters into "ab" and "cdefgh". A blank in first place is
            // not used as a break, as that would give an empty line.
            const std::size_t blank = rest.substr(0, width).find_last_of(' ');
            const std::size_t cut = blank == std::string_view::npos || blank == 0 ? width : blank + 1;
            out.push_back(trimEnd(std::string(rest.substr(0, cut))));
            rest.remove_prefix(cut);
        }
        out.push_back(trimEnd(std::string(rest)));
        at = lineEnd;
        // Taking an optional CR and then an optional LF makes CRLF count as one break, while
        // either character alone works too.
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
    }
    return out;
}

void destroyToolMessages(Window& parent) {
    for (Window* c : parent.controls()) {
        if (!c->isControl()) continue;
        // The member is cleared before the window is destroyed, so a nested call finds nothing
        // left to end. The local value keeps the object until then.
        Value tool = c->member(ctl::oToolMsg);
        c->member(ctl::oToolMsg) = Value();
        if (Window* t = peerOf(tool); t != nullptr && !t->destroyed()) t->destroy();
    }
}

Value showToolMessage(Control& control, std::string_view text, std::optional<int> row, std::optional<int> col) {
    xbase::Vm& vm = control.vm();
    // By default the window starts two pixels below the control's bottom edge: a control 20 high
    // gives row 22, at the control's left edge.
    const int r = row.value_or(control.height() + 2);
    const int c = col.value_or(0);
    QPoint at(c, r);
    if (QWidget* w = control.widget()) at = w->mapToGlobal(at);

    xbase::Class* cls = vm.registry().findClass("TWindow");
    // The object is instantiated without running New, so its members are filled by hand. That has
    // to happen before the peer is made, because the peer's constructor links it at once.
    const Value tool(cls->instantiate());
    xbase::Object& o = tool.object();
    o.slot(win::oWnd) = control.self();
    o.slot(win::nStyle) = Value(static_cast<double>(style::kPopup | style::kBorder));
    o.slot(win::nClrText) = Value(0);
    const double pane = ZxSettings(vm).number("nMsgToolClrPane", 14811135);
    o.slot(win::nClrPane) = Value(pane);
    auto* peer = new ToolMsgWindow(vm, tool);
    ToolMsgWidget* box = peer->box();
    box->setFont(defaultKitFont());
    const QFontMetrics metrics(box->font());
    // Lines sit two pixels closer than the font height but never under 14: a height of 18 gives
    // 16, a height of 15 gives 14.
    box->lineHeight = std::max(14, metrics.height() - 2);
    int width = 0;
    for (const std::string& line : memoLines(text, 252)) {
        box->lines.push_back(toQString(line));
        // Measured on the converted text with the font the box paints with, so the widest line
        // decides the window's width.
        width = std::max(width, metrics.horizontalAdvance(box->lines.back()));
    }
    // Empty text still gets one blank line, so the window keeps a visible height.
    if (box->lines.empty()) box->lines.emplace_back();
    // Text is painted from x = 2, which leaves five pixels at the right of the widest line.
    width += 7;
    box->textColor = toQColor(ZxSettings(vm).number("nMsgToolClrText", 8388608));
    box->paneColor = toQColor(pane);
    const int screenWidth = screenSize().width();
    // Pulls the window left when it would pass the right edge. On a screen 800 wide, a window of
    // 200 wanted at 700 moves to 598 and ends at 798.
    if (at.x() + width + 3 > screenWidth) at.setX(screenWidth - width - 2);
    // Three lines of 14 pixels give a height of 45.
    const int height = box->lineHeight * static_cast<int>(box->lines.size()) + 3;
    // move() takes the top first, so y goes before x.
    peer->move(at.y(), at.x(), width, height);
    peer->show();
    // destroyToolMessages() finds the window through this member, which is how a focus loss or the
    // end of a control closes it.
    control.member(ctl::oToolMsg) = tool;
    ZxSettings(vm).set("oToolMsg", tool);
    return tool;
}

// ---- the pop-up error box ------------------------------------------------------------

QPoint adjustedPopupPosition(QPoint below, QSize popup, QSize screen) {
    QPoint p = below;
    // On a screen 1024 wide, a pop-up of 390 wanted at 700 moves left to 634. The vertical case
    // works the same way.
    if (p.x() + popup.width() > screen.width()) p.setX(screen.width() - popup.width());
    if (p.y() + popup.height() > screen.height()) p.setY(screen.height() - popup.height());
    return p;
}

QPoint popupPositionUnder(Window& control, QSize popup) {
    QPoint below(0, control.height());
    if (QWidget* w = control.widget()) below = w->mapToGlobal(below);
    return adjustedPopupPosition(below, popup, screenSize());
}

void showErrorBox(Control& control, const Value& textArg, const Value& titleArg, int width, int height) {
    xbase::Vm& vm = control.vm();
    // The box runs program code and waits for the user, so the control may be ended before this
    // function returns.
    const Value keep = control.self();
    const std::string text = textArg.isText() ? std::string(textArg.text()) : std::string("MsgObj");
    Value& message = control.member(win::cMsg);
    // The placeholder is stored in the control itself, so besides the title below, gotFocus()
    // shows it in the message bar from then on.
    if (!message.isText() || message.text().empty()) message = Value("Sin Mensaje");
    const std::string title = titleArg.isText() ? std::string(titleArg.text())
                                                : std::string(message.text()) + "/" + className(control);
    QPoint at = popupPositionUnder(control, QSize(width, height));
    // For these classes the box goes up by the control's height. Unless the screen edge had
    // already shifted it, it then covers the control from its top instead of hanging below it.
    if (className(control).find("TMUL") != std::string::npos) at.ry() -= control.height();

    Window* owner = control.parent();
    const Value font = newKitObject(vm, "TFont", std::vector<Value>{Value("Arial"), Value(0), Value(-12), Value(false),
                                                                  Value(true)});
    // These lists are New's parameters by position, counted from 0, so an index is one less than
    // the parameter's number. Entries not set are passed as NIL.
    std::vector<Value> dlgArgs(19);
    // The edges are inclusive. For a corner at x 50, y 100 and a size of 390 by 200, the box takes
    // rows 101 to 300 and columns 50 to 439.
    dlgArgs[0] = Value(at.y() + 1);
    dlgArgs[1] = Value(at.x());
    dlgArgs[2] = Value(at.y() + height);
    dlgArgs[3] = Value(at.x() + width - 1);
    dlgArgs[4] = Value(title);
    dlgArgs[8] = Value(130);
    dlgArgs[10] = Value(ZxSettings(vm).number("nGris", 15724527));
    dlgArgs[12] = owner != nullptr ? owner->self() : Value();
    dlgArgs[13] = Value(true);
    dlgArgs[17] = Value(width);
    dlgArgs[18] = Value(height);
    const Value dlg = newKitObject(vm, "TDialog", dlgArgs);

    std::vector<Value> memoArgs(24);
    memoArgs[0] = Value(0);
    memoArgs[1] = Value(0);
    // The edit control works on a block with its own copy of the text, so typing in it cannot
    // change the caller's value.
    memoArgs[2] = holderBlock(Value(text));
    memoArgs[3] = dlg;
    // The lower limit of 1 keeps the size positive in a very small box: a width of 8 would
    // otherwise give -2.
    memoArgs[4] = Value(std::max(1, width - 10));
    memoArgs[5] = Value(std::max(1, height - 70));
    memoArgs[6] = font;
    memoArgs[7] = Value(true);
    memoArgs[9] = Value(16773862);
    memoArgs[11] = Value(true);
    memoArgs[17] = Value(true);
    newKitObject(vm, "TMultiGet", memoArgs);

    std::vector<Value> btnArgs(17);
    // Counted back from the box's size: 390 by 200 puts the button at row 140, column 310.
    btnArgs[0] = Value(height - 60);
    btnArgs[1] = Value(width - 80);
    btnArgs[2] = Value("Ok");
    btnArgs[3] = dlg;
    // The dialog is captured by value because the block runs later, when the button is pressed.
    btnArgs[4] = Value(xbase::Block::native([dlg](xbase::Vm& v, std::span<const Value>) {
        return v.send(dlg, "End", {Value(1)});
    }));
    btnArgs[5] = Value(60);
    btnArgs[6] = Value(23);
    btnArgs[10] = Value(true);
    const Value button = newKitObject(vm, "TButton", btnArgs);

    // The button takes the focus once the box shows.
    const QRect place(at.x(), at.y() + 1, width, height);
    // Runs with the dialog as its first argument and puts it at the same corner as dlgArgs, top
    // at.y() + 1. The registered ZXFOCUS is preferred, with a direct setFocus() as the fallback.
    const Value init(xbase::Block::native([button, place](xbase::Vm& v, std::span<const Value> args) {
        if (Window* d = !args.empty() ? peerOf(args[0]) : nullptr)
            d->move(place.top(), place.left(), place.width(), place.height());
        if (v.registry().has("ZXFOCUS")) v.call("ZXFOCUS", {button});
        else if (Window* b = peerOf(button)) b->setFocus();
        return Value(false);
    }));
    std::vector<Value> activate(7);
    activate[5] = Value(true);
    activate[6] = init;
    vm.send(dlg, "Activate", activate);
    // Reached once the box has closed. The focus goes back to the control unless it was ended in
    // the meantime.
    if (!control.destroyed()) {
        if (vm.registry().has("ZXFOCUS")) vm.call("ZXFOCUS", {control.self()});
        else control.setFocus();
    }
}

// ---- the classes -----------------------------------------------------------------------

void addControlMessages(xbase::ClassBuilder& b) {
    b.method("GetTime", [](Args& a) { recordActivity(a.vm()); })
        .method("DestroyMsg", [](Args& a) {
            if (Control* c = controlOf(a))
                if (Window* p = c->parent()) destroyToolMessages(*p);
        })
        // KeyBoard(cKeys | nKey): the control takes the focus, then the keys
        // are posted to it.
        .method("KeyBoard", [](Args& a) {
            if (Control* c = controlOf(a)) {
                c->setFocus();
                c->postKeys(a[1]);
            }
        })
        .method("ShowMsg", [](Args& a) {
            Control* c = controlOf(a);
            if (c == nullptr) return;
            // Values that are not text go through displayText(), so a logical true shows as .T.
            // and NIL as an empty box.
            const std::string text = a.isText(1) ? std::string(a.text(1)) : displayText(a.vm(), a[1]);
            std::optional<int> row, col;
            // A row or column that is not a number stays unset, which lets showToolMessage() pick
            // its default.
            if (a.isNumber(2)) row = static_cast<int>(a.integer(2));
            if (a.isNumber(3)) col = static_cast<int>(a.integer(3));
            a.ret(showToolMessage(*c, text, row, col));
        })
        .method("MsgErr", [](Args& a) {
            if (Control* c = controlOf(a)) showErrorBox(*c, a[1], a[2], numberArg(a, 3, 390), numberArg(a, 4, 200));
            // The answer is true however the box was closed; MsgValid answers false after the same
            // box, so it can serve as the result of a valid clause.
            a.ret(Value(true));
        })
        .method("MsgValid", [](Args& a) {
            // Only a logical true passes without a box. NIL counts as a failure here, whereas
            // lValid() lets a NIL answer pass.
            if (a.isLogical(1) && a.logical(1)) return a.ret(Value(true));
            if (Control* c = controlOf(a)) showErrorBox(*c, a[2], a[3], numberArg(a, 4, 390), numberArg(a, 5, 200));
            a.ret(Value(false));
        })
        .method("LimitText", [](Args& a) {
            Control* c = controlOf(a);
            if (c == nullptr) return;
            // Widgets other than a line edit are left alone. A missing, zero or negative limit
            // restores 32767, the length QLineEdit starts with.
            if (auto* e = qobject_cast<QLineEdit*>(c->widget()))
                e->setMaxLength(a.isNumber(1) && a.integer(1) > 0 ? static_cast<int>(a.integer(1)) : 32767);
        })
        .method("HelpTopic", [](Args& a) {
            Control* c = controlOf(a);
            if (c == nullptr) return;
            const Value& help = c->member(win::nHelpId);
            // The control's own help id comes first, then the parent is asked, and the help index
            // opens only when there is no parent.
            if (help.isNumber() && help.int64() != 0) {
                callIfRegistered(a.vm(), "HELPPOPUP", {help});
            } else if (Window* p = c->parent()) {
                a.vm().send(p->self(), "HelpTopic", {});
            } else {
                callIfRegistered(a.vm(), "HELPINDEX", {});
            }
        });
}

namespace {

Window* windowArg(Args& a, int n) { return windowFromValue(a.vm(), a[n]); }

bool classHolds(const Window& w, std::string_view part) { return className(w).find(part) != std::string::npos; }

// The ancestors' handles of a window, up to the first grid (left out), top
// dialog, MDI child or plain window (kept).
std::vector<int> scanParents(Window* w) {
    std::vector<int> out;
    // Starts at the parent, so the window's own handle is not listed, and a null window gives an
    // empty list. A grid ends the walk before its handle is added, the other stops after. For a
    // control in a child dialog inside a top dialog, both dialogs are listed and the top one is
    // last.
    for (Window* p = w != nullptr ? w->parent() : nullptr; p != nullptr; p = p->parent()) {
        if (classHolds(*p, "BROWSE")) break;
        out.push_back(p->handle());
        if ((p->isDialog() && !p->isChild()) || classHolds(*p, "TMDICHILD") || className(*p) == "TWINDOW")
            break;
    }
    return out;
}

}  // namespace

void registerControlFunctions(xbase::Registry& reg) {
    // GETCONTROL(): the control the value list names as current.
    reg.add("GETCONTROL", [](Args& a) {
        // Reading also updates: the control VP names becomes the current one. Without VP the
        // answer is NIL, and that NIL is what gets recorded.
        const Value control = callIfRegistered(a.vm(), "VP", {Value("oControl")});
        makeCurrentControl(a.vm(), control);
        a.ret(control);
    });
    // ADJUSTWND(oControl, nWidth, nHeight): {nTop, nLeft} on the screen.
    reg.add("ADJUSTWND", [](Args& a) {
        Window* w = windowArg(a, 1);
        if (w == nullptr) return;
        // Missing sizes count as 0, so then only the corner point itself is kept within the
        // screen.
        const QPoint p = popupPositionUnder(*w, QSize(numberArg(a, 2, 0), numberArg(a, 3, 0)));
        auto list = xbase::Array::make();
        list->push(Value(p.y()));
        list->push(Value(p.x()));
        a.ret(Value(list));
    });
    reg.add("SCANPARENTS", [](Args& a) {
        auto list = xbase::Array::make();
        for (int h : scanParents(windowArg(a, 1))) list->push(Value(h));
        a.ret(Value(list));
    });
    // True when the two windows share at least one listed ancestor. An argument that gives no
    // window has an empty list, so the answer is false.
    reg.add("WNDPARENTS", [](Args& a) {
        const std::vector<int> one = scanParents(windowArg(a, 1));
        const std::vector<int> two = scanParents(windowArg(a, 2));
        a.ret(Value(std::any_of(one.begin(), one.end(),
                                [&](int h) { return std::find(two.begin(), two.end(), h) != two.end(); })));
    });
}

}  // namespace zx::kit
