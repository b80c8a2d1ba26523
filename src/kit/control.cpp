/*
 * Places widgets inside a parent window and runs their focus, key, click and change handling, with
 * helpers for constructors written against the VM's argument lists. place() attaches a widget,
 * lists the control in its parent and links it when the parent is already linked. Handlers keep
 * their state in member slots and call blocks stored there. Since a block can end the control,
 * handlers hold a reference to it and test destroyed_ before going on. pressMark_ ties a mouse
 * press to the action that follows it.
 */
#include "kit/control.h"

#include <memory>
#include <utility>

#include <QMouseEvent>
#include <QWidget>

#include "kit/control_messages.h"
#include "kit/kit_slots.h"
#include "kit/message_bar.h"
#include "kit/window_registry.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/block.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/number.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Value;
namespace win = slot::win;

Control::Control(xbase::Vm& vm, const Value& self) : Window(vm, self) {}

// Does nothing on a second call or after destruction. Only an explicit false in lVisible keeps the
// widget hidden; NIL or a value of another type shows it.
void Control::link() {
    if (linked() || destroyed_) return;
    Window::link();
    refresh();
    const Value& visible = member(win::lVisible);
    if (widget_ && !(visible.isLogical() && !visible.logical())) widget_->show();
}

// Without a parent the widget is positioned, but it is neither listed, shown nor linked here.
void Control::place(QWidget* widget, int top, int left, int width, int height) {
    setWidget(widget);
    move(top, left, width, height);
    Window* p = parent();
    if (p == nullptr) return;
    p->addControl(self());
    const Value& visible = member(win::lVisible);
    if (!(visible.isLogical() && !visible.logical())) widget->show();
    if (p->linked()) link();
}

Value Control::blockGet(int blockSlot) {
    const Value block = member(blockSlot);
    return block.isBlock() ? vm_->eval(block, {}) : Value();
}

void Control::blockPut(int blockSlot, const Value& value) {
    const Value block = member(blockSlot);
    if (block.isBlock()) vm_->eval(block, {value});
}

// The parent's last key is stored before the message goes on to TWINDOW's KeyDown, so a lValid()
// run from there already sees this key.
Value Control::keyDown(int key, int flags) {
    recordActivity(*vm_);
    if (Window* p = parent()) p->setLastKey(key);
    return sendAs("TWINDOW", "KeyDown", {Value(key), Value(flags)});
}

Value Control::gotFocus(int otherHandle) {
    // Holds the object for the whole call, because the functions and blocks run below can end the
    // control.
    const Value keep = self();
    member(win::lFocused) = Value(true);
    if (Window* p = parent()) {
        p->member(win::nResult) = self();
        p->member(win::oCtlFocus) = self();
        p->member(win::hCtlFocus) = Value(handle_);
    }
    const Value& message = member(win::cMsg);
    showWindowMessage(*this, message.isText() ? message.text() : std::string_view());
    // The current control, for the value list, GETCONTROL and oZx.
    publishControl(*vm_, self());
    recordActivity(*vm_);
    makeCurrentControl(*vm_, self());
    // The calls above can reach program functions, so the control may be gone by now and bGotFocus
    // must not run on it.
    if (destroyed_) return Value();
    if (member(win::bGotFocus).isBlock())
        return vm_->eval(member(win::bGotFocus), {self(), Value(otherHandle)});
    return Value();
}

Value Control::lostFocus(int otherHandle) {
    if (Window* p = parent()) destroyToolMessages(*p);
    showWindowMessage(*this, {});
    return Window::lostFocus(otherHandle);
}

// A last key of 0 passes without evaluating bValid. With no parent that shortcut is skipped and
// bValid still decides. Only a logical false refuses, so a block answering NIL or 0 passes.
bool Control::lValid() {
    Window* p = parent();
    if (p != nullptr && p->lastKey() == 0) return true;
    if (!member(win::bValid).isBlock()) return true;
    const Value r = vm_->eval(member(win::bValid), {self()});
    return !(r.isLogical() && !r.logical());
}

Value Control::click() {
    const Value keep = self();
    Value r;
    if (member(slot::ctl::bAction).isBlock()) r = vm_->eval(member(slot::ctl::bAction), {self()});
    // The action may have ended the control or its window, so the when clauses run only if both
    // are still alive.
    if (!destroyed_)
        if (Window* p = parent(); p != nullptr && !p->destroyed()) p->evaluateWhens();
    return r;
}

void Control::changed(std::initializer_list<Value> args) {
    const Value keep = self();
    if (member(slot::ctl::bChange).isBlock())
        vm_->eval(member(slot::ctl::bChange), std::span<const Value>(args.begin(), args.size()));
    if (!destroyed_)
        if (Window* p = parent(); p != nullptr && !p->destroyed()) p->evaluateWhens();
}

bool Control::actionAllowed() {
    Window* p = parent();
    // The mark is used up even when the action is refused, so an old press cannot affect a later
    // action. If the press noted 3 refusals and a valid clause has refused since, the count is 4
    // and the action stops. Without a press the mark is -1 and only the pending valids decide.
    const int mark = std::exchange(pressMark_, -1);
    if (p == nullptr) return true;
    if (!p->runPendingValids()) return false;
    return mark < 0 || p->validRefusals() == mark;
}

bool Control::onMouse(QMouseEvent& event) {
    // Noted before the base handles the press, so a refusal raised during that handling already
    // counts as newer than the mark.
    if (event.type() == QEvent::MouseButtonPress && event.button() == Qt::LeftButton)
        if (Window* p = parent()) pressMark_ = p->validRefusals();
    return Window::onMouse(event);
}

void Control::end() {
    // Leaving the parent's list may drop another reference to the object, and destroy() still
    // needs it.
    const Value keep = self();
    if (Window* p = parent()) {
        destroyToolMessages(*p);
        p->removeControl(object());
    }
    destroy();
}

// ---- helpers of the constructors ------------------------------------------------------

void raiseKitError(xbase::Args& a, int subCode, std::string_view description) {
    xbase::ErrorSpec desc;
    desc.genCode = xbase::gen::Arg;
    desc.subCode = subCode;
    desc.subSystem = "ZXKIT";
    desc.description = std::string(description);
    desc.operation = std::string(a.name());
    xbase::raiseFatal(a.vm(), desc);
}

Window* controlParent(xbase::Args& a, const Value& given) {
    Window* parent = peerOf(given);
    // The default window stands in only when the argument is not an object. An object without a
    // window behind it is an error, not a reason to pick another parent.
    if (parent == nullptr && !given.deref().isObject()) parent = peerOf(defaultWindow(a.vm()));
    if (parent == nullptr || parent->destroyed()) raiseKitError(a, 6001, "No hay ventana donde crear el control");
    return parent;
}

// Numeric text is not converted here: "12" gives `otherwise`.
int argInt(const xbase::Args& a, int n, int otherwise) {
    return a.isNumber(n) ? static_cast<int>(a.integer(n)) : otherwise;
}

Value argBlock(const xbase::Args& a, int n) { return a.isBlock(n) ? a[n] : Value(); }

Value argColor(const xbase::Args& a, int n, const Value& otherwise) { return a.isNumber(n) ? a[n] : otherwise; }

void reDefineThroughNew(xbase::Args& a, std::size_t newCount, std::initializer_list<NewArgMove> moves,
                        std::initializer_list<std::size_t> setTrue) {
    // newCount must be at least 2 for the two fixed entries below. Entries not filled stay NIL. A
    // move {4, 2} puts a[2] into args[4], and setTrue runs last, so it wins over a move to the
    // same index.
    std::vector<Value> args(newCount);
    args[0] = Value(0);
    args[1] = Value(0);
    for (const NewArgMove& m : moves) args.at(m.to) = a[m.from];
    for (std::size_t at : setTrue) args.at(at) = Value(true);
    Value self = a.self();
    a.vm().send(self, "New", args);
    // Set after New so that it replaces whatever id New stored.
    a.object().slot(win::nId) = Value(argInt(a, 1));
    a.ret(self);
}

Value holderBlock(Value initial) {
    // The holder is shared, so copies of the block read and write one value. An argument passed by
    // reference is stored as its current value, and an explicit NIL is stored too.
    auto holder = std::make_shared<Value>(std::move(initial));
    return Value(xbase::Block::native([holder](xbase::Vm&, std::span<const Value> args) {
        if (!args.empty()) *holder = args[0].deref();
        return *holder;
    }));
}

// The size comes from width and height, not from the placement, so class defaults must be resolved
// by the caller. Edges are inclusive: top 10 with height 20 gives bottom 29.
void setControlMembers(xbase::Object& o, Window& parent, const Placement& p, int width, int height) {
    o.slot(win::oWnd) = parent.self();
    const int top = p.top();
    const int left = p.left();
    o.slot(win::nTop) = Value(top);
    o.slot(win::nLeft) = Value(left);
    o.slot(win::nBottom) = Value(top + height - 1);
    o.slot(win::nRight) = Value(left + width - 1);
    o.slot(win::nStyle) = Value(static_cast<double>(style::kChild | style::kVisible | style::kTabStop));
}

void setWindowRect(xbase::Object& o, const xbase::Args& a, int first, bool pixel, double defBottom, double defRight) {
    const UnitScale& units = kWindowUnits;
    auto row = [&](double v) { return pixel ? static_cast<int>(v) : rowToPixels(v, units); };
    auto col = [&](double v) { return pixel ? static_cast<int>(v) : colToPixels(v, units); };
    const int t = row(a.num(first));
    const int l = col(a.num(first + 1));
    const int b = row(a.num(first + 2, defBottom));
    const int r = col(a.num(first + 3, defRight));
    o.slot(win::nTop) = Value(t);
    o.slot(win::nLeft) = Value(l);
    // A bottom above the top, or a right edge before the left, is raised to it: top 50 and bottom
    // 20 give 50 for both.
    o.slot(win::nBottom) = Value(std::max(t, b));
    o.slot(win::nRight) = Value(std::max(l, r));
}

std::string displayText(xbase::Vm& vm, const Value& value) {
    const Value& v = value.deref();
    switch (v.typeLetter()) {
        case 'C':
        case 'M': return std::string(v.text());
        case 'N': return xbase::numberText(v);
        case 'D': return xbase::formatDate(v.julian(), vm.settings().dateFormat);
        case 'L': return v.logical() ? ".T." : ".F.";
        default: return {};
    }
}

bool isKindOf(const Window& w, std::string_view className) {
    // An unregistered class name answers false instead of raising an error.
    const xbase::Class* c = w.vm().registry().findClass(className);
    return c != nullptr && w.object().cls().isKindOf(c);
}

}  // namespace zx::kit
