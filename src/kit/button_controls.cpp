// TButton (a push button) and TBtnBmp (a button with a picture): a click
// runs the action block with the button, then the when clauses of the
// window's controls. Before the action, valid clauses still pending from
// the click (the field the click left) run; a refusal keeps the action
// from running. A cancel button (lCancel) leaves fields without their
// valid check.
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QPushButton>
#include <QToolButton>

#include "kit/button_bar.h"
#include "kit/control.h"
#include "kit/graphic_objects.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/menu_qt.h"
#include "kit/message_bar.h"
#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "platform/codec.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using namespace platform::literals;
using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace ctl = slot::ctl;

namespace {

class ButtonControl : public Control {
public:
    // `processingSlot`: where the class keeps lProcessing.
    ButtonControl(xbase::Vm& vm, const Value& self, QAbstractButton* button, int processingSlot)
        : Control(vm, self), button_(button), processingSlot_(processingSlot) {
        QObject::connect(button, &QAbstractButton::clicked, this, [this] { pressed(); });
    }

    QAbstractButton* button() const { return button_; }

    // A click from the window system: pending valid clauses first.
    void pressed() {
        if (destroyed_) return;
        const Value keep = self();
        if (!actionAllowed() || destroyed_) return;
        send("Click", {});
    }

    // The action, once at a time (a second click while it runs is lost).
    Value click() override {
        if (processing_) return Value();
        const Value& when = member(win::bWhen);
        if (when.isBlock()) {
            const Value ok = vm_->eval(when, {self()});
            if (ok.isLogical() && !ok.logical()) return Value();
        }
        processing_ = true;
        member(processingSlot_) = Value(true);
        struct Done {
            ButtonControl* b;
            Value keep;
            ~Done() {
                b->processing_ = false;
                b->member(b->processingSlot_) = Value(false);
            }
        } done{this, self()};
        return Control::click();
    }

    void showCaption() {
        const Value& caption = member(win::cCaption);
        if (button_) button_->setText(caption.isText() ? toQString(caption.text()) : QString());
    }

protected:
    bool nativeKeys() const override { return true; }

    // A bar button's message shows while the pointer is on it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!destroyed_ && watched == widget_.data() &&
            (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
            const Value& message = member(win::cMsg);
            if (message.isText() && !message.text().empty())
                showWindowMessage(*this, event->type() == QEvent::Enter ? message.text() : std::string_view());
        }
        return Control::eventFilter(watched, event);
    }

private:
    QPointer<QAbstractButton> button_;
    int processingSlot_;
    bool processing_ = false;
};

ButtonControl* buttonOf(Args& a) { return peerAs<ButtonControl>(a); }

// TButton():New(nRow, nCol, cCaption, oWnd, bAction, nWidth, nHeight,
//   nHelpId, oFont, lDefault, lPixel, lDesign, cMsg, lUpdate, bWhen,
//   bValid, lCancel)
void buttonNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[4]);
    if (parent == nullptr) return;
    o.slot(win::cCaption) = a.isText(3) ? a[3] : Value("");
    o.slot(ctl::bAction) = argBlock(a, 5);
    o.slot(win::nHelpId) = Value(argInt(a, 8));
    o.slot(win::oFont) = a.isObject(9) ? a[9] : parent->member(win::oFont);
    o.slot(slot::btn::lDefault) = Value(a.logical(10));
    o.slot(win::lDesign) = Value(a.logical(12));
    o.slot(win::cMsg) = a.isText(13) ? a[13] : Value("");
    o.slot(ctl::lUpdate) = Value(a.logical(14));
    o.slot(win::bWhen) = argBlock(a, 15);
    o.slot(win::bValid) = argBlock(a, 16);
    o.slot(ctl::lCancel) = Value(a.logical(17));
    o.slot(slot::btn::lProcessing) = Value(false);

    Placement p{a.num(1), a.num(2), argInt(a, 6), argInt(a, 7), a.logical(11), kControlUnits};
    setControlMembers(o, *parent, p, std::max(1, p.width), std::max(1, p.height));
    auto* push = new QPushButton(parent->clientWidget());
    push->setFocusPolicy(Qt::StrongFocus);
    push->setAutoDefault(false);
    push->setDefault(a.logical(10));
    auto* b = new ButtonControl(a.vm(), a.self(), push, slot::btn::lProcessing);
    b->showCaption();
    const QFontMetrics metrics(b->effectiveFont());
    const int width = p.width > 0 ? p.width : std::max(40, metrics.horizontalAdvance(push->text()) + 16);
    const int height = p.height > 0 ? p.height : metrics.height() + 10;
    b->place(push, p.top(), p.left(), width, height);
    a.ret(a.self());
}

// ReDefine(nId, bAction, oWnd, nHelpId, cMsg, lUpdate, bWhen, bValid,
//   cPrompt, lCancel)
void buttonReDefine(Args& a) {
    reDefineThroughNew(a, 17, {{2, 9}, {3, 3}, {4, 2}, {7, 4}, {12, 5}, {13, 6}, {14, 7}, {15, 8}, {16, 10}}, {10});
}

QPixmap pictureOfName(const Value& name) {
    if (!name.isText() || name.text().empty()) return {};
    QPixmap picture = loadPicture(name.text());
    if (picture.isNull()) picture = loadPicture(std::string(name.text()) + ".bmp");
    return picture;
}

QPixmap firstPicture(std::initializer_list<Value> names) {
    for (const Value& n : names)
        if (QPixmap p = pictureOfName(n); !p.isNull()) return p;
    return {};
}

// The disabled look of a picture file: the same name with "G" before the
// extension ("xNew.bmp" -> "xNewG.bmp").
std::string greyedName(std::string_view file) {
    const auto dot = file.rfind('.');
    const auto slash = file.find_last_of("\\/");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(file) + "G";
    return std::string(file.substr(0, dot)) + "G" + std::string(file.substr(dot));
}

// The pictures of a bitmap button: normal, pressed and disabled (the
// disabled one given, else the "G" file next to the normal one when there
// is one, else the normal one drawn greyed).
QIcon buttonIcon(const xbase::Object& o) {
    auto& obj = const_cast<xbase::Object&>(o);
    namespace b = slot::bbm;
    const QPixmap normal = firstPicture({obj.slot(b::cBmpFile1), obj.slot(b::cResName1)});
    if (normal.isNull()) return {};
    QIcon icon(normal);
    const QPixmap pressed = firstPicture({obj.slot(b::cBmpFile2), obj.slot(b::cResName2)});
    if (!pressed.isNull()) icon.addPixmap(pressed, QIcon::Active);
    QPixmap disabled = firstPicture({obj.slot(b::cBmpFile3), obj.slot(b::cResName3)});
    if (disabled.isNull())
        for (int slot : {b::cBmpFile1, b::cResName1}) {
            const Value& name = obj.slot(slot);
            if (!name.isText() || name.text().empty()) continue;
            disabled = loadPicture(greyedName(name.text()));
            if (!disabled.isNull()) break;
        }
    if (!disabled.isNull()) icon.addPixmap(disabled, QIcon::Disabled);
    return icon;
}

// Puts the button's pictures and caption on its tool button.
void dressToolButton(QToolButton& tool, const xbase::Object& o, int width, int height) {
    const QIcon icon = buttonIcon(o);
    const Value& caption = const_cast<xbase::Object&>(o).slot(win::cCaption);
    const bool hasCaption = caption.isText() && !caption.text().empty();
    if (!icon.isNull()) {
        tool.setIcon(icon);
        const Value& adjust = const_cast<xbase::Object&>(o).slot(slot::bbm::lAdjust);
        QSize side(std::max(8, width - 8), std::max(8, (hasCaption ? height * 2 / 3 : height) - 8));
        if (!(adjust.isLogical() && adjust.logical())) {
            const QSize natural = icon.availableSizes().isEmpty() ? side : icon.availableSizes().front();
            side = natural.boundedTo(side);
        }
        tool.setIconSize(side);
    }
    tool.setToolButtonStyle(hasCaption ? (icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextUnderIcon)
                                       : Qt::ToolButtonIconOnly);
}

// TBtnBmp():New(nTop, nLeft, nWidth, nHeight, cResName1, cResName2,
//   cBmpFile1, cBmpFile2, bAction, oWnd, cMsg, bWhen, lAdjust, lUpdate,
//   cPrompt, oFont, cResName3, cBmpFile3, lBorder): pixels.
void btnBmpNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[10]);
    if (parent == nullptr) return;
    o.slot(slot::bbm::cResName1) = a[5];
    o.slot(slot::bbm::cResName2) = a[6];
    o.slot(slot::bbm::cBmpFile1) = a[7];
    o.slot(slot::bbm::cBmpFile2) = a[8];
    o.slot(ctl::bAction) = argBlock(a, 9);
    o.slot(win::cMsg) = a.isText(11) ? a[11] : Value("");
    o.slot(win::bWhen) = argBlock(a, 12);
    o.slot(slot::bbm::lAdjust) = Value(a.logical(13));
    o.slot(ctl::lUpdate) = Value(a.logical(14));
    o.slot(win::cCaption) = a.isText(15) ? a[15] : Value("");
    o.slot(win::oFont) = a.isObject(16) ? a[16] : parent->member(win::oFont);
    o.slot(slot::bbm::cResName3) = a[17];
    o.slot(slot::bbm::cBmpFile3) = a[18];
    o.slot(slot::bbm::lBorder) = Value(a.logical(19, true));
    o.slot(slot::bbm::lPressed) = Value(false);

    const int width = argInt(a, 3, 32);
    const int height = argInt(a, 4, 32);
    Placement p{a.num(1), a.num(2), width, height, true, kControlUnits};
    setControlMembers(o, *parent, p, width, height);
    auto* tool = new QToolButton(parent->clientWidget());
    tool->setFocusPolicy(Qt::TabFocus);
    tool->setAutoRaise(!a.logical(19, true));
    dressToolButton(*tool, o, width, height);
    auto* b = new ButtonControl(a.vm(), a.self(), tool, slot::bbm::Count);
    b->showCaption();
    b->place(tool, p.top(), p.left(), width, height);
    a.ret(a.self());
}

// TBtnBmp():NewBar(cResName1, cResName2, cBmpFile1, cBmpFile2, cMsg,
//   bAction, lGroup, oBar, lAdjust, bWhen, cToolTip, lPressed, bDrop,
//   cAction, nPos, cPrompt, oFont, cResName3, cBmpFile3, lBorder, oPopup):
//   a button of a bar, after the bar's last one, at the bar's button size.
void btnBmpNewBar(Args& a) {
    xbase::Object& o = a.object();
    auto* bar = dynamic_cast<BarPeer*>(peerOf(a[8]));
    if (bar == nullptr && !a.isObject(8)) bar = BarPeer::last();
    if (bar == nullptr || bar->destroyed()) raiseKitError(a, 6004, "No hay barra de botones para el botón"_w);
    o.slot(slot::bbm::cResName1) = a[1];
    o.slot(slot::bbm::cResName2) = a[2];
    o.slot(slot::bbm::cBmpFile1) = a[3];
    o.slot(slot::bbm::cBmpFile2) = a[4];
    o.slot(win::cMsg) = a.isText(5) ? a[5] : (a.isText(11) ? a[11] : Value(""));
    o.slot(ctl::bAction) = argBlock(a, 6);
    o.slot(slot::bbm::lGroup) = Value(a.logical(7));
    o.slot(slot::bbm::lAdjust) = Value(a.logical(9));
    o.slot(win::bWhen) = argBlock(a, 10);
    o.slot(win::cToolTip) = a.isText(11) ? a[11] : Value("");
    o.slot(slot::bbm::lPressed) = Value(a.logical(12));
    o.slot(win::cCaption) = a.isText(16) ? a[16] : Value("");
    o.slot(win::oFont) = a.isObject(17) ? a[17] : bar->member(win::oFont);
    o.slot(slot::bbm::cResName3) = a[18];
    o.slot(slot::bbm::cBmpFile3) = a[19];
    o.slot(slot::bbm::lBorder) = Value(a.logical(20, true));
    o.slot(win::oPopup) = a.isObject(21) ? a[21] : Value();
    o.slot(slot::bbm::lBarBtn) = Value(true);

    const QRect r = bar->nextButtonRect(a.logical(7));
    Placement p{static_cast<double>(r.top()), static_cast<double>(r.left()), r.width(), r.height(), true, kControlUnits};
    setControlMembers(o, *bar, p, r.width(), r.height());
    o.slot(win::nStyle) = Value(static_cast<double>(style::kChild | style::kVisible));
    auto* tool = new QToolButton(bar->clientWidget());
    tool->setFocusPolicy(Qt::NoFocus);  // a click leaves the focus (and its checks) where they are
    tool->setAutoRaise(!bar->raised() || !a.logical(20, true));
    tool->setCheckable(false);
    dressToolButton(*tool, o, r.width(), r.height());
    auto* b = new ButtonControl(a.vm(), a.self(), tool, slot::bbm::Count);
    b->showCaption();
    if (a.isObject(21)) {
        auto* menu = new ItemMenu(a[21], Value(), b, tool);
        tool->setMenu(menu);
        tool->setPopupMode(a.isBlock(6) ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
    }
    b->place(tool, r.top(), r.left(), r.width(), r.height());
    a.ret(a.self());
}

void declareClickMethods(xbase::ClassBuilder& b) {
    b.method("Click", [](Args& a) {
         if (ButtonControl* btn = buttonOf(a)) a.ret(btn->click());
     })
        .method("SetText", [](Args& a) {
            a.object().slot(win::cCaption) = a.isText(1) ? a[1] : Value(displayText(a.vm(), a[1]));
            if (ButtonControl* btn = buttonOf(a)) btn->showCaption();
        })
        .method("cCaption", [](Args& a) {
            if (a.count() >= 1 && a.isText(1)) {
                a.object().slot(win::cCaption) = a[1];
                if (ButtonControl* btn = buttonOf(a)) btn->showCaption();
            }
            a.ret(a.object().slot(win::cCaption));
        });
}

}  // namespace

void defineButtonClasses(xbase::Registry& reg) {
    auto button = reg.defineClass("TButton", "TControl");
    declareMembers(button, ctl::Count, slot::btn::names,
                   {{slot::btn::lDefault, Value(false)}, {slot::btn::lProcessing, Value(false)}});
    button.method("New", &buttonNew).method("ReDefine", &buttonReDefine);
    declareClickMethods(button);

    auto bmp = reg.defineClass("TBtnBmp", "TControl");
    declareMembers(bmp, ctl::Count, slot::bbm::names);
    // TBtnBmp keeps the processing flag after its own members.
    declareMembers(bmp, slot::bbm::Count, std::array<std::string_view, 1>{"lProcessing"},
                   {{slot::bbm::Count, Value(false)}});
    bmp.method("New", &btnBmpNew).method("NewBar", &btnBmpNewBar);
    declareClickMethods(bmp);
    bmp.method("LoadBitmaps", [](Args& a) {
        xbase::Object& o = a.object();
        o.slot(slot::bbm::cResName1) = a[1];
        o.slot(slot::bbm::cResName2) = a[2];
        o.slot(slot::bbm::cBmpFile1) = a[3];
        o.slot(slot::bbm::cBmpFile2) = a[4];
        if (a.count() >= 5) o.slot(slot::bbm::cResName3) = a[5];
        if (a.count() >= 6) o.slot(slot::bbm::cBmpFile3) = a[6];
        if (ButtonControl* b = buttonOf(a); b != nullptr && b->button() != nullptr) b->button()->setIcon(buttonIcon(o));
    });
}

}  // namespace zx::kit
