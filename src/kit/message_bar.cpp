/*
 * Runs the strip at a window's foot and the script classes behind it. The state lives in the slots
 * of the script objects: setMessage, tick and the item methods write slots and ask for a repaint,
 * and paint reads them back. Item positions are not stored; layout works them out anew for
 * painting, clicks and tool tips, so all three agree. Creation has a fixed order: msgBarNew fills
 * the slots, makes the peer, measures the indicator items with the peer's font, then docks the
 * bar. Bar and items refer to each other, a cycle that releaseLinks breaks.
 */
#include "kit/message_bar.h"

#include <QFont>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTime>
#include <QToolTip>

#include "kit/control.h"
#include "kit/framed_window.h"
#include "kit/graphic_objects.h"
#include "kit/key_state.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/member_values.h"
#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "kit/virtual_key.h"
#include "kit/win_color.h"
#include "kit/window_registry.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace msg = slot::msg;
namespace mitem = slot::mitem;

namespace {

// Space around the items and between them.
constexpr int kGap = 2;

// The bar's widget: it paints itself through its peer.
class MsgBarWidget : public QWidget {
public:
    MsgBarWidget(QWidget* parent, std::function<void(QWidget&)> painter) : QWidget(parent), painter_(std::move(painter)) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (painter_) painter_(*this);
    }

private:
    std::function<void(QWidget&)> painter_;
};


// Answers a shared NIL when the value is no object or has too few slots, so callers can test the
// type of the result without checking the item first. Otherwise the reference points into the
// object and is good only while that object lives.
const Value& itemSlot(const Value& item, int index) {
    static const Value nil;
    const Value& d = item.deref();
    if (!d.isObject() || d.object().slotCount() <= static_cast<std::size_t>(index)) return nil;
    return d.object().slot(index);
}

// Tells an item by its slot layout, not its class name: oMsgBar and bAction must sit at the
// indexes this code uses. That is what makes the direct slot writes elsewhere valid.
bool isMsgItem(const Value& v) {
    const Value& d = v.deref();
    return d.isObject() && d.object().cls().slotIndex("oMsgBar") == mitem::oMsgBar &&
           d.object().cls().slotIndex("bAction") == mitem::bAction;
}

int textWidth(const QFont& font, std::string_view text) {
    return QFontMetrics(font).horizontalAdvance(toQString(text));
}

// Fills the slots directly instead of sending New, so the item does not land in aItem; the caller
// puts it in an indicator slot. No action is set, so a click on it does nothing. TMSGITEM must
// already be registered, as the result of findClass is used unchecked.
Value newItem(xbase::Vm& vm, const Value& bar, std::string text, int width, std::string tip) {
    Value item(vm.registry().findClass("TMSGITEM")->instantiate());
    xbase::Object& o = item.object();
    o.slot(mitem::oMsgBar) = bar;
    o.slot(mitem::cMsg) = Value(text);
    o.slot(mitem::nWidth) = Value(width);
    o.slot(mitem::cToolTip) = Value(tip);
    return item;
}

// Null when the value has no peer or its peer is another kind of window.
MsgBarPeer* barOf(const Value& v) { return dynamic_cast<MsgBarPeer*>(peerOf(v)); }

}  // namespace

// ---- the bar ------------------------------------------------------------------------------

MsgBarPeer::MsgBarPeer(xbase::Vm& vm, const Value& self, Window& owner) : Window(vm, self), owner_(&owner) {
    // The widget calls back into this peer to paint. The width is only a start value until the bar
    // is docked, and is kept to at least 1.
    auto* w = new MsgBarWidget(pieceParentWidget(owner), [this](QWidget& on) { paint(on); });
    setWidget(w);
    w->resize(std::max(1, owner.widget() != nullptr ? owner.widget()->width() : 100), barHeight());
    member(win::nStyle) = Value(static_cast<double>(style::kChild | style::kVisible));
    // The timer is only prepared here; link starts it.
    clock_.setInterval(1000);
    QObject::connect(&clock_, &QTimer::timeout, this, [this] { tick(); });
}

// Text height plus 10 pixels: a font 16 high gives a bar of 26, of which layout leaves 22 for the
// items after a gap of 2 above and below.
int MsgBarPeer::barHeight() const { return QFontMetrics(effectiveFont()).height() + 10; }

// Does nothing the second time or once the bar is destroyed.
void MsgBarPeer::link() {
    if (linked() || destroyed_) return;
    Window::link();
    // The date and clock items are made with empty text, so they are filled at once rather than a
    // second later.
    tick();
    // Testing oKeyNum is enough for the keyboard items, because msgBarNew makes all three
    // together. A bar without indicators runs no timer.
    if (member(msg::oClock).isObject() || member(msg::oDate).isObject() || member(msg::oKeyNum).isObject())
        clock_.start();
    if (widget_) widget_->show();
}

void MsgBarPeer::destroy() {
    if (destroyed_) return;
    clock_.stop();
    // The owner and the script object are held in locals, so the steps after Window::destroy do
    // not depend on what it lets go.
    QPointer<Window> owner = owner_;
    const Value keep = self();
    Window::destroy();
    // The frame lays out its body again to take back the foot, unless the frame itself is already
    // destroyed.
    if (auto* framed = dynamic_cast<FramedWindow*>(owner.data()); framed != nullptr && !framed->destroyed())
        framed->layoutBody();
}

void MsgBarPeer::releaseLinks() {
    // The items point back at the bar.
    for (int slot : {int(msg::aItem), int(msg::oClock), int(msg::oDate), int(msg::oKeyNum), int(msg::oKeyCaps),
                     int(msg::oKeyIns)}) {
        // Works on copies of the slot and of the list, so clearing the slots does not disturb the
        // loop.
        const Value v = member(slot);
        std::vector<Value> items;
        if (v.isArray()) items = v.array().items();
        else if (v.isObject()) items.push_back(v);
        for (const Value& item : items)
            if (isMsgItem(item)) {
                item.object().slot(mitem::oMsgBar) = Value();
                // The action block goes too, since a block can keep the values it captured alive.
                item.object().slot(mitem::bAction) = Value();
            }
        // aItem becomes an empty array, the single indicators NIL.
        member(slot) = slot == msg::aItem ? Value::newArray() : Value();
    }
    Window::releaseLinks();
    member(win::oWnd) = Value();
}

// Replaces only the passing message; cMsgDef stays. The repaint is scheduled, not immediate, so
// several calls in one event may end in one paint.
void MsgBarPeer::setMessage(std::string_view text) {
    member(win::cMsg) = Value(std::string(text));
    if (widget_) widget_->update();
}

std::string MsgBarPeer::message() const {
    const Value& current = member(win::cMsg);
    // An empty cMsg and one that is not text both fall back: with cMsg "" and cMsgDef "Ready" the
    // bar shows "Ready".
    if (current.isText() && !current.text().empty()) return std::string(current.text());
    const Value& def = member(msg::cMsgDef);
    return def.isText() ? std::string(def.text()) : std::string();
}

// The order here is the order on screen, so the clock, when present, stands furthest right.
// Entries of aItem that are not message items are skipped.
std::vector<Value> MsgBarPeer::shownItems() const {
    std::vector<Value> out;
    const Value& items = member(msg::aItem);
    if (items.isArray())
        for (const Value& v : items.array().items())
            if (isMsgItem(v)) out.push_back(v.deref());
    for (int slot : {int(msg::oKeyNum), int(msg::oKeyCaps), int(msg::oKeyIns), int(msg::oDate), int(msg::oClock)})
        if (isMsgItem(member(slot))) out.push_back(member(slot));
    return out;
}

// Packs the items against the right edge. With a bar 400 wide and items of 60 and 80, total is 62
// + 82 = 144, so the first starts at 256 and the second at 318, ending 2 pixels short of the edge.
// Negative widths count as 0. When the items need more than the bar has, x starts below 0 and the
// leftmost ones are cut off.
std::vector<std::pair<Value, QRect>> MsgBarPeer::layout() const {
    std::vector<std::pair<Value, QRect>> out;
    if (!widget_) return out;
    const std::vector<Value> items = shownItems();
    int total = 0;
    for (const Value& item : items) total += std::max(0, static_cast<int>(itemSlot(item, mitem::nWidth).num())) + kGap;
    int x = widget_->width() - total;
    for (const Value& item : items) {
        const int width = std::max(0, static_cast<int>(itemSlot(item, mitem::nWidth).num()));
        out.emplace_back(item, QRect(x, kGap, width, widget_->height() - 2 * kGap));
        x += width + kGap;
    }
    return out;
}

QRect MsgBarPeer::itemRect(const xbase::Object& item) const {
    // Compares identity, not content: two items with the same text stay distinct.
    for (const auto& [v, r] : layout())
        if (&v.object() == &item) return r;
    return {};
}

void MsgBarPeer::refresh() {
    if (widget_) widget_->update();
}

void MsgBarPeer::paint(QWidget& on) {
    QPainter p(&on);
    // A slot without a valid colour number falls back to the widget's palette.
    const Value& pane = member(win::nClrPane);
    const Value& text = member(win::nClrText);
    const QColor back = pane.isNumber() && isColorNumber(pane.num()) ? toQColor(pane.num()) : on.palette().color(QPalette::Window);
    const QColor fore = text.isNumber() && isColorNumber(text.num()) ? toQColor(text.num()) : on.palette().color(QPalette::WindowText);
    p.fillRect(on.rect(), back);
    // Only an explicit false turns the inset off; NIL counts as inset.
    const bool inset = !isFalse(member(msg::lInset));
    const QFont font = effectiveFont();
    p.setFont(font);
    const auto items = layout();
    // The message ends one gap before the first item. If that item starts at 256, textRight is 254
    // and the area is 252 wide from x = 2; with no room left the width stops at 0.
    const int textRight = items.empty() ? on.width() - kGap : items.front().second.left() - kGap;
    QRect area(kGap, kGap, std::max(0, textRight - kGap), on.height() - 2 * kGap);
    if (inset) {
        // Dark lines above and left with light ones below and right make the area look sunken.
        p.setPen(on.palette().color(QPalette::Mid));
        p.drawLine(area.topLeft(), area.topRight());
        p.drawLine(area.topLeft(), area.bottomLeft());
        p.setPen(on.palette().color(QPalette::Light));
        p.drawLine(area.bottomLeft(), area.bottomRight());
        p.drawLine(area.topRight(), area.bottomRight());
    }
    p.setPen(fore);
    const Qt::Alignment align = Qt::AlignVCenter | (isTrue(member(msg::lCentered)) ? Qt::AlignHCenter : Qt::AlignLeft);
    p.drawText(area.adjusted(4, 0, -4, 0), static_cast<int>(align), toQString(message()));
    for (const auto& [item, r] : items) {
        const Value& ipane = itemSlot(item, mitem::nClrPane);
        const Value& itext = itemSlot(item, mitem::nClrText);
        if (ipane.isNumber() && isColorNumber(ipane.num())) p.fillRect(r, toQColor(ipane.num()));
        p.setPen(on.palette().color(QPalette::Mid));
        // A one-pixel pen draws the right and bottom edges outside the rectangle given, hence one
        // less each way.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        QColor color = itext.isNumber() && isColorNumber(itext.num()) ? toQColor(itext.num()) : fore;
        // Tested after the item's own colour, so an inactive item is grey whatever nClrText says.
        // This is also how a keyboard indicator shows that its key is off.
        if (isFalse(itemSlot(item, mitem::lActive))) color = on.palette().color(QPalette::Disabled, QPalette::WindowText);
        p.setPen(color);
        QFont itemFont = font;
        // An item without a font of its own uses the bar's.
        if (auto desc = fontDescOfObject(itemSlot(item, mitem::oFont))) itemFont = toQFont(*desc);
        p.setFont(itemFont);
        const Value& caption = itemSlot(item, mitem::cMsg);
        p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, caption.isText() ? toQString(caption.text()) : QString());
        p.setFont(font);
    }
}

// Writes new values into the indicator slots, then repaints once. Slots without an item are passed
// over, so it works for whatever mix of indicators the bar has.
void MsgBarPeer::tick() {
    const QTime now = QTime::currentTime();
    if (isMsgItem(member(msg::oClock))) member(msg::oClock).object().slot(mitem::cMsg) = Value(fromQString(now.toString(QStringLiteral("hh:mm:ss"))));
    if (isMsgItem(member(msg::oDate)))
        member(msg::oDate).object().slot(mitem::cMsg) = Value(xbase::formatDate(xbase::today(), vm_->settings().dateFormat));
    const std::pair<int, int> keys[] = {{msg::oKeyNum, 0x90}, {msg::oKeyCaps, 0x14}, {msg::oKeyIns, vk::kInsert}};
    // For these items lActive holds the toggle state of the key, which paint turns into normal or
    // grey text.
    for (auto [slot, key] : keys)
        if (isMsgItem(member(slot))) member(slot).object().slot(mitem::lActive) = Value(keyState().isToggled(key));
    if (widget_) widget_->update();
}

bool MsgBarPeer::onMouse(QMouseEvent& event) {
    if (event.type() == QEvent::MouseButtonPress && event.button() == Qt::LeftButton && widget_) {
        // Mapped from the global position, so the result does not depend on which widget's
        // coordinates the event carries.
        const QPoint at = widget_->mapFromGlobal(event.globalPosition().toPoint());
        for (const auto& [item, r] : layout()) {
            if (!r.contains(at)) continue;
            // The action may end the item or the whole bar; these copies keep both script objects
            // alive until it returns.
            const Value keep = item;
            const Value bar = self();
            // Sent as a message, so the decision whether the item is active and has an action
            // stays in Click. The press counts as handled even when Click does nothing.
            runGuarded("TMsgItem", [&] { vm_->send(keep, "Click", {}); });
            return true;
        }
    }
    return Window::onMouse(event);
}

bool MsgBarPeer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && watched == widget_.data() && !destroyed_) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (const auto& [item, r] : layout()) {
            if (!r.contains(help->pos())) continue;
            const Value& tip = itemSlot(item, mitem::cToolTip);
            // Passing the item's rectangle makes Qt hide the tip once the pointer leaves it. An
            // item without a tip hides one still showing from its neighbour.
            if (tip.isText() && !tip.text().empty()) QToolTip::showText(help->globalPos(), toQString(tip.text()), widget_, r);
            else QToolTip::hideText();
            return true;
        }
    }
    return Window::eventFilter(watched, event);
}

// A destroyed bar counts as none, so showWindowMessage goes on to the next owner.
MsgBarPeer* messageBarOf(const Window& window) {
    MsgBarPeer* bar = barOf(window.member(win::oMsgBar));
    return bar != nullptr && !bar->destroyed() ? bar : nullptr;
}

void showWindowMessage(Window& from, std::string_view text) {
    // Starts with the window itself and stops at the first bar found; if no window up the chain
    // has one, the text is dropped.
    for (Window* w = &from; w != nullptr; w = w->parent()) {
        if (MsgBarPeer* bar = messageBarOf(*w)) {
            bar->setMessage(text);
            return;
        }
    }
}

// ---- the classes --------------------------------------------------------------------------

namespace {

// TMsgBar():New(oWnd, cMsg, lCentered, lClock, lDate, lKbd, nClrFore,
//   nClrBack, oFont, lInset)
void msgBarNew(Args& a) {
    xbase::Object& o = a.object();
    Window* owner = controlParent(a, a[1]);
    // Without a usable owner nothing is made, and New returns no value.
    if (owner == nullptr) return;
    o.slot(win::oWnd) = owner->self();
    o.slot(msg::cMsgDef) = a.isText(2) ? a[2] : Value("");
    o.slot(win::cMsg) = Value("");
    o.slot(msg::lCentered) = Value(a.logical(3));
    o.slot(msg::lClock) = Value(a.logical(4));
    o.slot(msg::lDate) = Value(a.logical(5));
    o.slot(msg::lKbd) = Value(a.logical(6));
    o.slot(win::nClrText) = argColor(a, 7, Value());
    o.slot(win::nClrPane) = argColor(a, 8, Value());
    // Set before the peer exists, because the bar's height and the widths of the indicators are
    // measured with its font.
    o.slot(win::oFont) = a.isObject(9) ? a[9] : owner->member(win::oFont);
    o.slot(msg::lInset) = Value(a.logical(10, true));
    o.slot(msg::aItem) = Value::newArray();
    // The window's bar until now goes.
    if (Window* old = peerOf(owner->member(win::oMsgBar)); old != nullptr && !old->destroyed()) old->destroy();
    auto* bar = new MsgBarPeer(a.vm(), a.self(), *owner);
    const QFont font = bar->effectiveFont();
    xbase::Vm& vm = a.vm();
    if (a.logical(6)) {
        // All three take the width of the longest caption, "Caps", so they form equal columns. Of
        // the 12 extra pixels, paint uses 3 on each side as margin.
        o.slot(msg::oKeyNum) = newItem(vm, a.self(), "Num", textWidth(font, "Caps") + 12, "Bloq Num");
        o.slot(msg::oKeyCaps) = newItem(vm, a.self(), "Caps", textWidth(font, "Caps") + 12, "Bloq Mayús");
        o.slot(msg::oKeyIns) = newItem(vm, a.self(), "Ins", textWidth(font, "Caps") + 12, "Insertar");
    }
    // The sample text only reserves room; the text itself comes from tick.
    if (a.logical(5)) o.slot(msg::oDate) = newItem(vm, a.self(), "", textWidth(font, "00/00/0000") + 14, "Fecha");
    if (a.logical(4)) o.slot(msg::oClock) = newItem(vm, a.self(), "", textWidth(font, "00:00:00") + 14, "Hora");
    owner->member(win::oMsgBar) = a.self();
    dockPiece(*bar, *owner, DockSide::Bottom);
    // A bar put on a window not yet linked stays unlinked here, with its clock idle.
    if (owner->linked()) bar->link();
    a.ret(a.self());
}

// Adds or moves an item; `at` counts from 1, and 0 or a place past the end appends. The item is
// taken out first, so it is never listed twice and `at` refers to the list without it: in A, B, C,
// moving A to 2 gives B, A, C, and moving it to 3 gives B, C, A. `item` must be an object.
void addToBar(const Value& barValue, const Value& item, int at) {
    const Value& b = barValue.deref();
    if (!b.isObject() || b.object().slotCount() <= static_cast<std::size_t>(msg::aItem)) return;
    Value& list = b.object().slot(msg::aItem);
    if (!list.isArray()) list = Value::newArray();
    auto& items = list.array().items();
    std::erase_if(items, [&](const Value& v) { return v.isObject() && &v.object() == &item.object(); });
    if (at >= 1 && static_cast<std::size_t>(at) <= items.size()) items.insert(items.begin() + (at - 1), item);
    else items.push_back(item);
    if (MsgBarPeer* peer = barOf(b)) peer->refresh();
}

// Matches by identity; an item that is not listed changes nothing. Works on a bar without a peer
// too, then without a repaint.
void removeFromBar(const Value& barValue, const xbase::Object& item) {
    const Value& b = barValue.deref();
    if (!b.isObject() || b.object().slotCount() <= static_cast<std::size_t>(msg::aItem)) return;
    Value& list = b.object().slot(msg::aItem);
    if (list.isArray())
        std::erase_if(list.array().items(), [&](const Value& v) { return v.isObject() && &v.object() == &item; });
    if (MsgBarPeer* peer = barOf(b)) peer->refresh();
}

// TMsgItem():New(oMsgBar, cMsg, nWidth, oFont, nClrText, nClrBack, lAdd,
//   bAction, cBmp1, cBmp2, cToolTip)
void msgItemNew(Args& a) {
    xbase::Object& o = a.object();
    o.slot(mitem::oMsgBar) = a[1];
    // Turned into text here whatever was given, because the width below is measured from it.
    o.slot(mitem::cMsg) = a.isText(2) ? a[2] : Value(displayText(a.vm(), a[2]));
    o.slot(mitem::oFont) = a[4];
    o.slot(mitem::nClrText) = argColor(a, 5, Value());
    o.slot(mitem::nClrPane) = argColor(a, 6, Value());
    o.slot(mitem::bAction) = argBlock(a, 8);
    o.slot(mitem::cToolTip) = a.isText(11) ? a[11] : Value("");
    // A width left out, or a negative one, is measured; 0 is kept as given.
    int width = argInt(a, 3, -1);
    if (width < 0) {
        // The item's own font wins over the bar's, and the bar's over the kit default. A caption
        // 50 pixels wide gives an item of 62, and SetText does not measure again.
        QFont font = defaultKitFont();
        if (MsgBarPeer* bar = barOf(a[1])) font = bar->effectiveFont();
        if (auto desc = fontDescOfObject(a[4])) font = toQFont(*desc);
        width = textWidth(font, o.slot(mitem::cMsg).text()) + 12;
    }
    o.slot(mitem::nWidth) = Value(width);
    // With lAdd false the item knows its bar but is not drawn until AddItem lists it.
    if (a.logical(7, true)) addToBar(a[1], a.self(), 0);
    a.ret(a.self());
}

void refreshItemBar(Args& a) {
    if (MsgBarPeer* bar = barOf(a.object().slot(mitem::oMsgBar))) bar->refresh();
}

}  // namespace

void defineMessageBarClasses(xbase::Registry& reg) {
    auto bar = reg.defineClass("TMsgBar", "TWindow");
    // The bar's own slots follow those of TWindow, so win:: and msg:: indexes both work on the
    // same object.
    declareMembers(bar, win::Count, msg::names,
                   {{msg::cMsgDef, Value("")}, {msg::lCentered, Value(false)}, {msg::lInset, Value(true)},
                    {msg::lClock, Value(false)}, {msg::lDate, Value(false)}, {msg::lKbd, Value(false)},
                    {msg::aItem, Value::newArray()}});
    bar.method("New", &msgBarNew)
        .method("SetMsg", [](Args& a) {
            const std::string_view text = a.isText(1) ? a.text(1) : std::string_view();
            // Anything but text counts as empty and brings the bar's own text back. Without a peer
            // only the slot is written.
            if (MsgBarPeer* b = barOf(a.self())) b->setMessage(text);
            else a.object().slot(win::cMsg) = Value(std::string(text));
        })
        .method("GetMsg", [](Args& a) {
            if (MsgBarPeer* b = barOf(a.self())) a.ret(Value(b->message()));
            else a.ret(a.object().slot(win::cMsg));
        })
        .method("AddItem", [](Args& a) {
            if (a.isObject(1)) {
                a[1].object().slot(mitem::oMsgBar) = a.self();
                addToBar(a.self(), a[1], argInt(a, 2));
            }
        })
        .method("DelItem", [](Args& a) {
            if (a.isObject(1)) removeFromBar(a.self(), a[1].object());
        })
        .method("nHeight", [](Args& a) {
            MsgBarPeer* b = barOf(a.self());
            a.ret(Value(b != nullptr && b->widget() != nullptr ? b->widget()->height() : 0));
        })
        .method("End", [](Args& a) {
            if (Window* w = peerOf(a.self())) {
                Window* owner = w->parent();
                if (owner != nullptr) {
                    Value& current = owner->member(win::oMsgBar);
                    // Cleared only while the window still names this bar, so ending an old bar
                    // leaves its successor in place.
                    if (current.isObject() && &current.object() == &a.object()) current = Value();
                }
                w->destroy();
            }
            a.ret(Value(true));
        });

    auto item = reg.defineClass("TMsgItem");
    declareMembers(item, 0, mitem::names,
                   {{mitem::cMsg, Value("")}, {mitem::nWidth, Value(40)}, {mitem::cToolTip, Value("")},
                    {mitem::lActive, Value(true)}});
    item.method("New", &msgItemNew)
        .method("SetText", [](Args& a) {
            a.object().slot(mitem::cMsg) = a.isText(1) ? a[1] : Value(displayText(a.vm(), a[1]));
            refreshItemBar(a);
        })
        .method("Refresh", &refreshItemBar)
        .method("Click", [](Args& a) {
            // The block is copied first, since the action may call End, which clears the slot
            // while the block is running.
            const Value action = a.object().slot(mitem::bAction);
            if (action.isBlock() && !isFalse(a.object().slot(mitem::lActive))) a.ret(a.vm().eval(action, {a.self()}));
        })
        .method("End", [](Args& a) {
            // The bar is read from oMsgBar, so the item must be taken off the list before that
            // slot is cleared.
            removeFromBar(a.object().slot(mitem::oMsgBar), a.object());
            a.object().slot(mitem::oMsgBar) = Value();
            a.object().slot(mitem::bAction) = Value();
        });
}

}  // namespace zx::kit
