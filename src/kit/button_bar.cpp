// TBar as scripts see it.
#include "kit/button_bar.h"

#include <QFrame>

#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/member_values.h"
#include "kit/window_registry.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace bar = slot::bar;

namespace {

// Space between the bar's edge and its buttons.
int margin(bool raised) { return raised ? 3 : 1; }
// The gap before a group of buttons.
constexpr int kGroupGap = 6;

// The pointer itself is allocated once and never deleted, so no destructor runs for it at exit. Qt
// clears a QPointer when its object is deleted, so this reads null then instead of dangling.
QPointer<BarPeer>& lastBar() {
    static auto* last = new QPointer<BarPeer>;
    return *last;
}


}  // namespace

// Reads its settings from the script object's slots, so the caller must fill cMode, l3D and the
// button sizes first, as barNew does.
BarPeer::BarPeer(xbase::Vm& vm, const Value& self, Window& owner) : Control(vm, self), owner_(&owner) {
    const Value& mode = member(bar::cMode);
    side_ = dockSideOf(mode.isText() ? mode.text() : std::string_view("TOP"));
    auto* frame = new QFrame(pieceParentWidget(owner));
    frame->setFocusPolicy(Qt::NoFocus);
    frame->setFrameStyle(raised() ? QFrame::Panel | QFrame::Raised : QFrame::NoFrame);
    setWidget(frame);
    // The first button starts one margin in. Raised with 38-pixel buttons, offsets run 3, 41, 79.
    next_ = margin(raised());
    // Thickness is measured across the bar: 38 + 2 * 3 = 44 pixels when raised, 38 + 2 * 1 = 40
    // when flat.
    const int thick = (vertical() ? buttonWidth() : buttonHeight()) + 2 * margin(raised());
    const int length = owner.widget() != nullptr ? (vertical() ? owner.widget()->height() : owner.widget()->width()) : 100;
    if (vertical()) move(0, 0, thick, std::max(1, length));
    else move(0, 0, std::max(1, length), thick);
    lastBar() = this;
}

// Read from the slot at each call, so a size changed by a script applies to buttons placed later.
// The minimum of 1 keeps the running offset advancing.
int BarPeer::buttonWidth() const { return std::max(1, memberInt(member(bar::nBtnWidth), 38)); }

int BarPeer::buttonHeight() const { return std::max(1, memberInt(member(bar::nBtnHeight), 38)); }

// Only an explicit false makes the bar flat; an unset or non-logical l3D counts as raised.
bool BarPeer::raised() const {
    const Value& v = member(bar::l3D);
    return !(v.isLogical() && !v.logical());
}

// Each call uses up space, so call it once per button. With a raised bar and 38-pixel buttons, the
// first lands at 3 and a second that opens a group at 41 + 6 = 47, leaving 85 for the next. A
// group that comes first gets no gap.
QRect BarPeer::nextButtonRect(bool group) {
    if (group && next_ > margin(raised())) next_ += kGroupGap;
    const int m = margin(raised());
    QRect r = vertical() ? QRect(m, next_, buttonWidth(), buttonHeight()) : QRect(next_, m, buttonWidth(), buttonHeight());
    next_ += vertical() ? buttonHeight() : buttonWidth();
    return r;
}

void BarPeer::destroy() {
    if (destroyed_) return;
    // The owner and the script object are held before the base teardown, because both are still
    // needed while and after it runs. The body is laid out last, when this bar already counts as
    // destroyed.
    QPointer<Window> owner = owner_;
    const Value keep = self();
    Control::destroy();
    if (auto* framed = dynamic_cast<FramedWindow*>(owner.data()); framed != nullptr && !framed->destroyed())
        framed->layoutBody();
}

void BarPeer::removeButtons() {
    if (destroyed_) return;
    const Value keep = self();
    for (Window* c : controls()) c->destroy();
    // nBtnCount walks this array, so a fresh one brings the count back to zero.
    member(win::aControls) = Value::newArray();
    next_ = margin(raised());
}

BarPeer* BarPeer::last() {
    // Two checks are needed: the QPointer covers a deleted peer, destroyed() one that has ended
    // but whose C++ object still exists.
    BarPeer* b = lastBar().data();
    return b != nullptr && !b->destroyed() ? b : nullptr;
}

namespace {

// TBar():New(oWnd, nBtnWidth, nBtnHeight, l3D, cMode, oCursor, nClrFore,
//   nClrBack, oFont)
void barNew(Args& a) {
    xbase::Object& o = a.object();
    Window* owner = controlParent(a, a[1]);
    if (owner == nullptr) return;
    o.slot(win::oWnd) = owner->self();
    o.slot(bar::nBtnWidth) = Value(argInt(a, 2, 38));
    o.slot(bar::nBtnHeight) = Value(argInt(a, 3, 38));
    o.slot(bar::l3D) = Value(a.logical(4, true));
    o.slot(bar::cMode) = a.isText(5) ? a[5] : Value("TOP");
    o.slot(win::oCursor) = a[6];
    o.slot(win::nClrText) = argColor(a, 7, owner->member(win::nClrText));
    o.slot(win::nClrPane) = argColor(a, 8, Value(15790320));
    o.slot(win::oFont) = a.isObject(9) ? a[9] : owner->member(win::oFont);
    o.slot(win::nStyle) = Value(static_cast<double>(style::kChild | style::kVisible));
    o.slot(win::aControls) = Value::newArray();
    // The former bar ends before the new peer is built and stored in oBar, so the window never
    // refers to two live bars.
    if (Window* old = peerOf(owner->member(win::oBar)); old != nullptr && !old->destroyed()) old->destroy();
    auto* peer = new BarPeer(a.vm(), a.self(), *owner);
    owner->member(win::oBar) = a.self();
    dockPiece(*peer, *owner, peer->side());
    if (owner->linked()) peer->link();
    a.ret(a.self());
}

}  // namespace

void defineBarClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TBar", "TControl");
    declareMembers(b, slot::ctl::Count, bar::names,
                   {{bar::nBtnWidth, Value(38)}, {bar::nBtnHeight, Value(38)}, {bar::l3D, Value(true)},
                    {bar::cMode, Value("TOP")}});
    b.method("New", &barNew)
        .method("nBtnCount", [](Args& a) {
            const Value& list = a.object().slot(win::aControls);
            int n = 0;
            // Labels, edit fields and other controls share this array. The class is asked for
            // lBarBtn first, since the fixed slot number means something only in classes that
            // declare that member.
            if (list.isArray())
                for (const Value& v : list.array().items())
                    if (v.isObject() && v.object().cls().slotIndex("lBarBtn") >= 0 &&
                        v.object().slot(slot::bbm::lBarBtn).logical())
                        ++n;
            a.ret(Value(n));
        })
        .method("End", [](Args& a) {
            if (Window* w = peerOf(a.self())) {
                if (Window* owner = w->parent()) {
                    Value& current = owner->member(win::oBar);
                    // Cleared only while it still refers to this bar; if another bar has taken its
                    // place, that reference stays.
                    if (current.isObject() && &current.object() == &a.object()) current = Value();
                }
                w->destroy();
            }
            a.ret(Value(true));
        });
}

}  // namespace zx::kit
