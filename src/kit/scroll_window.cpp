// A window's own scroll bars (TScrollBar, the oVScroll and oHScroll of a
// window created with WS_VSCROLL or WS_HSCROLL) and the scroller of large
// windows (TScrWnd).
//
// A window's scroll bar runs its blocks as Windows programs know them: a
// click on an arrow moves the bar one step and runs bGoUp or bGoDown
// (bGoTop and bGoBottom for the ends), a click beside the thumb runs
// bPageUp or bPageDown (without one the bar moves a page), dragging the
// thumb runs bTrack with the position and letting it go runs bPos.
//
// TScrWnd binds a window's scroll bars and its mouse wheel to a scroll of
// its client area: one vertical unit is 13 pixels, one horizontal unit 4
// pixels, a page 10 units. The controls move under the fixed window; the
// position scrolled to is kept in nVPos and nHPos. A wheel turn towards
// the user is a line down, any other turn a line up, whatever its size;
// only a window with a vertical bar listens to the wheel.
#include <algorithm>
#include <optional>
#include <utility>

#include <QScrollBar>
#include <QStyle>

#include "kit/control.h"
#include "kit/event_guard.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/member_values.h"
#include "kit/safe_callback.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace sbar = slot::sbar;
namespace scr = slot::scr;

namespace {


bool isScrollBar(const Value& v) {
    const Value& d = v.deref();
    return d.isObject() && d.object().cls().slotIndex("lVertical") == sbar::lVertical &&
           d.object().cls().slotIndex("bTrack") == sbar::bTrack;
}

// The Qt bar of a TScrollBar object (null when its window is gone).
QScrollBar* qtBar(const xbase::Object& o) {
    auto& obj = const_cast<xbase::Object&>(o);
    Window* w = peerOf(obj.slot(sbar::oWnd));
    if (w == nullptr || w->destroyed()) return nullptr;
    return w->scrollBar(obj.slot(sbar::lVertical).logical());
}

int barPos(const xbase::Object& o) {
    QScrollBar* bar = qtBar(o);
    return bar != nullptr ? bar->value() : 0;
}

void setBarPos(xbase::Object& o, int pos) {
    pos = std::clamp(pos, memberInt(o.slot(sbar::nMin)), std::max(memberInt(o.slot(sbar::nMin)), memberInt(o.slot(sbar::nMax))));
    if (QScrollBar* bar = qtBar(o)) bar->setValue(pos);
}

void setRange(xbase::Object& o, int min, int max) {
    o.slot(sbar::nMin) = Value(min);
    o.slot(sbar::nMax) = Value(max);
    if (QScrollBar* bar = qtBar(o)) bar->setRange(min, std::max(min, max));
}

void setPage(xbase::Object& o, int page) {
    o.slot(sbar::nPgStep) = Value(page);
    if (QScrollBar* bar = qtBar(o)) bar->setPageStep(std::max(1, page));
}

Value evalSlot(Args& a, int slot, std::initializer_list<Value> args) {
    const Value block = a.object().slot(slot);
    if (!block.isBlock()) return Value();
    return a.vm().eval(block, args);
}

// A move of one step (or to an end) and its block.
void step(Args& a, int to, int blockSlot) {
    setBarPos(a.object(), to);
    evalSlot(a, blockSlot, {});
}

void page(Args& a, int direction, int blockSlot) {
    xbase::Object& o = a.object();
    if (o.slot(blockSlot).isBlock()) {
        evalSlot(a, blockSlot, {});
        return;
    }
    setBarPos(o, barPos(o) + direction * std::max(1, memberInt(o.slot(sbar::nPgStep), 1)));
}

void thumb(Args& a, int blockSlot) {
    const int pos = argInt(a, 1, barPos(a.object()));
    if (a.object().slot(blockSlot).isBlock()) evalSlot(a, blockSlot, {Value(pos)});
    else setBarPos(a.object(), pos);
}

}  // namespace

// ---- the window's bars ------------------------------------------------------------------------

QScrollBar* Window::scrollBar(bool vertical) const { return vertical ? vbar_.data() : hbar_.data(); }

void Window::createScrollBars() {
    QWidget* client = clientWidget();
    if (isControl() || client == nullptr) return;
    const unsigned bits = styleBits();
    xbase::Class* cls = vm_->registry().findClass("TSCROLLBAR");
    for (bool vertical : {true, false}) {
        if ((bits & (vertical ? style::kVScroll : style::kHScroll)) == 0 || cls == nullptr) continue;
        QPointer<QScrollBar>& bar = vertical ? vbar_ : hbar_;
        if (bar) continue;
        bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, client);
        bar->setRange(0, 0);
        bar->setPageStep(1);
        bar->setFocusPolicy(Qt::NoFocus);
        QObject::connect(bar.data(), &QAbstractSlider::actionTriggered, this,
                         [this, vertical](int action) { scrollAction(vertical, action); });
        QObject::connect(bar.data(), &QAbstractSlider::sliderReleased, this, [this, vertical] { scrollAction(vertical, -1); });
        Value object(cls->instantiate());
        xbase::Object& o = object.object();
        o.slot(sbar::oWnd) = self();
        o.slot(sbar::lVertical) = Value(vertical);
        o.slot(sbar::nMin) = Value(0);
        o.slot(sbar::nMax) = Value(0);
        o.slot(sbar::nPgStep) = Value(1);
        member(vertical ? win::oVScroll : win::oHScroll) = object;
        bar->show();
    }
    placeScrollBars();
}

void Window::placeScrollBars() {
    QWidget* client = clientWidget();
    if (client == nullptr) return;
    const int extent = client->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int w = client->width();
    const int h = client->height();
    if (vbar_) {
        vbar_->setGeometry(w - extent, 0, extent, h - (hbar_ ? extent : 0));
        vbar_->raise();
    }
    if (hbar_) {
        hbar_->setGeometry(0, h - extent, w - (vbar_ ? extent : 0), extent);
        hbar_->raise();
    }
}

void Window::scrollClient(int dx, int dy) {
    QWidget* client = clientWidget();
    if (client == nullptr || (dx == 0 && dy == 0)) return;
    for (QObject* child : client->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w == nullptr || w->isWindow() || w == vbar_.data() || w == hbar_.data()) continue;
        w->move(w->pos() + QPoint(dx, dy));
        if (Window* peer = windowOfWidget(w); peer != nullptr && peer != this && peer->widget() == w) peer->storeGeometry();
    }
}

void Window::scrollAction(bool vertical, int action) {
    QScrollBar* bar = scrollBar(vertical);
    const Value object = member(vertical ? win::oVScroll : win::oHScroll);
    if (bar == nullptr || destroyed_ || !isScrollBar(object)) return;
    std::string_view message;
    std::vector<Value> args;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: message = "GoUp"; break;
        case QAbstractSlider::SliderSingleStepAdd: message = "GoDown"; break;
        case QAbstractSlider::SliderToMinimum: message = "GoTop"; break;
        case QAbstractSlider::SliderToMaximum: message = "GoBottom"; break;
        case QAbstractSlider::SliderPageStepSub: message = "PageUp"; break;
        case QAbstractSlider::SliderPageStepAdd: message = "PageDown"; break;
        case QAbstractSlider::SliderMove:
            message = "ThumbTrack";
            args.push_back(Value(bar->sliderPosition()));
            break;
        case -1:
            message = "ThumbPos";
            args.push_back(Value(bar->value()));
            break;
        default: return;
    }
    // The bar moves as its messages say, not by itself.
    if (action != QAbstractSlider::SliderMove && action != -1) bar->setSliderPosition(bar->value());
    const Value keep = self();
    runGuarded("TScrollBar", [&] { vm_->send(object, message, args); });
}

// ---- the classes ------------------------------------------------------------------------------

namespace {

// ---- TScrWnd ----

Window* scrolledWindow(const xbase::Object& scroller) {
    Window* w = peerOf(const_cast<xbase::Object&>(scroller).slot(scr::oWnd));
    return w != nullptr && !w->destroyed() ? w : nullptr;
}

Value barOfWindow(Window& w, bool vertical) {
    const Value& v = w.member(vertical ? win::oVScroll : win::oHScroll);
    return isScrollBar(v) ? v : Value();
}

// Scrolls the client area from the position kept to `to` and keeps it.
void scrollTo(xbase::Object& scroller, Window& w, bool vertical, int to) {
    const int posSlot = vertical ? scr::nVPos : scr::nHPos;
    const int current = memberInt(scroller.slot(posSlot));
    processPendingEvents();
    if (w.destroyed()) return;
    const int delta = (current - to) * (vertical ? 13 : 4);
    if (vertical) w.scrollClient(0, delta);
    else w.scrollClient(delta, 0);
    scroller.slot(posSlot) = Value(to);
}

// What a scroll message works on: the scrolled window, its bar of that
// direction and the position kept by the scroller.
struct ScrollTarget {
    Window* window = nullptr;
    Value bar;
    int current = 0;
};

std::optional<ScrollTarget> scrollTarget(xbase::Object& scroller, bool vertical) {
    Window* w = scrolledWindow(scroller);
    if (w == nullptr) return std::nullopt;
    Value bar = barOfWindow(*w, vertical);
    if (!bar.isObject()) return std::nullopt;
    return ScrollTarget{w, std::move(bar), memberInt(scroller.slot(vertical ? scr::nVPos : scr::nHPos))};
}

// Follows the bar: to its position, or to `given` (set on the bar first).
void follow(Args& a, bool vertical, std::optional<int> given) {
    xbase::Object& o = a.object();
    const auto t = scrollTarget(o, vertical);
    if (!t) return;
    xbase::Object& b = t->bar.object();
    if (t->current < memberInt(b.slot(sbar::nMin)) || t->current > memberInt(b.slot(sbar::nMax))) return;
    if (given) setBarPos(b, *given);
    scrollTo(o, *t->window, vertical, barPos(b));
}

void pageMove(Args& a, bool vertical, int direction) {
    xbase::Object& o = a.object();
    const auto t = scrollTarget(o, vertical);
    if (!t) return;
    xbase::Object& b = t->bar.object();
    const int current = t->current;
    const int min = memberInt(b.slot(sbar::nMin));
    const int max = memberInt(b.slot(sbar::nMax));
    const int pageSize = std::max(1, memberInt(b.slot(sbar::nPgStep), 10));
    int to = current;
    if (direction > 0) {
        if (current >= max) return;
        to = std::min(current + pageSize, max);
    } else {
        if (current <= min) return;
        to = std::max(current - pageSize, min);
    }
    setBarPos(b, to);
    scrollTo(o, *t->window, vertical, to);
}

// A block that sends a message to the scroller (with the block's arguments).
Value sendBlock(const Value& target, std::string message) {
    return Value(xbase::Block::native([target, message](xbase::Vm& vm, std::span<const Value> args) {
        return vm.send(target, message, args);
    }));
}

// SetScroll(nVMin, nVMax, nHMin, nHMax)
void scrSetScroll(Args& a) {
    xbase::Object& o = a.object();
    Window* w = scrolledWindow(o);
    if (w == nullptr) return;
    const Value self = a.self();
    for (bool vertical : {true, false}) {
        const Value bar = barOfWindow(*w, vertical);
        if (!bar.isObject()) continue;
        xbase::Object& b = bar.object();
        const int first = vertical ? 1 : 3;
        setRange(b, argInt(a, first), argInt(a, first + 1));
        o.slot(vertical ? scr::nVPos : scr::nHPos) = Value(barPos(b));
        setPage(b, 10);
        const char* follow = vertical ? "VScroll" : "HScroll";
        for (int slot : {sbar::bGoUp, sbar::bGoDown, sbar::bGoTop, sbar::bGoBottom}) b.slot(slot) = sendBlock(self, follow);
        b.slot(sbar::bPageUp) = sendBlock(self, vertical ? "VScrollPgUp" : "HScrollPgUp");
        b.slot(sbar::bPageDown) = sendBlock(self, vertical ? "VScrollPgDown" : "HScrollPgDown");
        b.slot(sbar::bPos) = sendBlock(self, vertical ? "VScrollThumb" : "HScrollThumb");
        b.slot(sbar::bTrack) = sendBlock(self, vertical ? "VScrollTrack" : "HScrollTrack");
    }
    // The wheel: a line down towards the user, a line up otherwise.
    const Value vbar = barOfWindow(*w, true);
    if (vbar.isObject()) {
        w->member(win::bMouseWheel) = Value(xbase::Block::native([vbar](xbase::Vm& vm, std::span<const Value> args) {
            const double delta = args.size() >= 2 && args[1].isNumber() ? args[1].num() : 0;
            return vm.send(vbar, delta < 0 ? "GoDown" : "GoUp", {});
        }));
    }
}

}  // namespace

void defineScrollClasses(xbase::Registry& reg) {
    auto bar = reg.defineClass("TScrollBar");
    declareMembers(bar, 0, sbar::names,
                   {{sbar::lVertical, Value(true)}, {sbar::nMin, Value(0)}, {sbar::nMax, Value(0)}, {sbar::nPgStep, Value(1)}});
    bar.method("GetPos", [](Args& a) { a.ret(Value(barPos(a.object()))); })
        .method("SetPos", [](Args& a) { setBarPos(a.object(), argInt(a, 1)); })
        .method("SetRange", [](Args& a) { setRange(a.object(), argInt(a, 1), argInt(a, 2)); })
        .method("GetRange", [](Args& a) {
            auto list = xbase::Array::make();
            list->push(a.object().slot(sbar::nMin));
            list->push(a.object().slot(sbar::nMax));
            a.ret(Value(list));
        })
        .method("SetPage", [](Args& a) { setPage(a.object(), argInt(a, 1, 1)); })
        .method("GoUp", [](Args& a) { step(a, barPos(a.object()) - 1, sbar::bGoUp); })
        .method("GoDown", [](Args& a) { step(a, barPos(a.object()) + 1, sbar::bGoDown); })
        .method("GoTop", [](Args& a) { step(a, memberInt(a.object().slot(sbar::nMin)), sbar::bGoTop); })
        .method("GoBottom", [](Args& a) { step(a, memberInt(a.object().slot(sbar::nMax)), sbar::bGoBottom); })
        .method("PageUp", [](Args& a) { page(a, -1, sbar::bPageUp); })
        .method("PageDown", [](Args& a) { page(a, 1, sbar::bPageDown); })
        .method("ThumbTrack", [](Args& a) { thumb(a, sbar::bTrack); })
        .method("ThumbPos", [](Args& a) { thumb(a, sbar::bPos); });

    auto scroller = reg.defineClass("TScrWnd");
    declareMembers(scroller, 0, scr::names, {{scr::nVPos, Value(0)}, {scr::nHPos, Value(0)}});
    // TScrWnd():New(oWnd, nVMin, nVMax, nHMin, nHMax)
    scroller.method("New", [](Args& a) {
            xbase::Object& o = a.object();
            o.slot(scr::oWnd) = a[1];
            o.slot(scr::nVPos) = Value(0);
            o.slot(scr::nHPos) = Value(0);
            std::vector<Value> range(a.raw().begin() + std::min<std::size_t>(1, a.raw().size()), a.raw().end());
            a.vm().send(a.self(), "SetScroll", range);
            a.ret(a.self());
        })
        .method("SetScroll", &scrSetScroll)
        .method("VScroll", [](Args& a) { follow(a, true, std::nullopt); })
        .method("HScroll", [](Args& a) { follow(a, false, std::nullopt); })
        .method("VScrollThumb", [](Args& a) { follow(a, true, argInt(a, 1)); })
        .method("VScrollTrack", [](Args& a) { follow(a, true, argInt(a, 1)); })
        .method("HScrollThumb", [](Args& a) { follow(a, false, argInt(a, 1)); })
        .method("HScrollTrack", [](Args& a) { follow(a, false, argInt(a, 1)); })
        .method("VScrollPgDown", [](Args& a) { pageMove(a, true, 1); })
        .method("VScrollPgUp", [](Args& a) { pageMove(a, true, -1); })
        .method("HScrollPgDown", [](Args& a) { pageMove(a, false, 1); })
        .method("HScrollPgUp", [](Args& a) { pageMove(a, false, -1); });
}

}  // namespace zx::kit
