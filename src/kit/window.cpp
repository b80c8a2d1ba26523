#include "kit/window.h"

#include <optional>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QApplication>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include "kit/application.h"
#include "kit/control_messages.h"
#include "kit/graphic_objects.h"
#include "kit/key_state.h"
#include "kit/key_translation.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/posted_keys.h"
#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "kit/script_hooks.h"
#include "kit/set_key.h"
#include "kit/virtual_key.h"
#include "kit/win_color.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "xbase/array.h"
#include "xbase/call_stack.h"
#include "xbase/date.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Value;
namespace win = slot::win;

namespace {

constexpr const char* kPeerProperty = "zx.kit.peer";

// Mouse-message flags as Windows packs them.
constexpr int kMkLButton = 1;
constexpr int kMkRButton = 2;
constexpr int kMkShift = 4;
constexpr int kMkControl = 8;

int mouseFlags(const QSinglePointEvent& e) {
    int flags = 0;
    if (e.buttons() & Qt::LeftButton) flags |= kMkLButton;
    if (e.buttons() & Qt::RightButton) flags |= kMkRButton;
    if (e.modifiers() & Qt::ShiftModifier) flags |= kMkShift;
    if (e.modifiers() & Qt::ControlModifier) flags |= kMkControl;
    return flags;
}

std::string_view messageOf(KeyMessageKind kind) {
    switch (kind) {
        case KeyMessageKind::KeyDown: return "KeyDown";
        case KeyMessageKind::KeyChar: return "KeyChar";
        case KeyMessageKind::SysKeyDown: return "SysKeyDown";
        case KeyMessageKind::SysChar: return "SysChar";
        default: return {};
    }
}

// A key press a control left to its widget: when the widget does not use
// it, Qt hands it on to the parent widgets, whose windows have had it
// already (a control passes the keys it does not take to its parent's
// KeyDown). Cleared by the key's release.
const QEvent* keyLeftToQt = nullptr;

// The window whose widget holds `w` (or `w` itself).
Window* peerOfWidget(QWidget* w) {
    for (; w != nullptr; w = w->parentWidget()) {
        const QVariant v = w->property(kPeerProperty);
        if (v.isValid()) return static_cast<Window*>(v.value<void*>());
    }
    return nullptr;
}

// Pending valid checks: {window holding the control, control that lost the
// focus by a click}.
std::vector<std::pair<QPointer<Window>, QPointer<Window>>>& pendingValids() {
    static auto* list = new std::vector<std::pair<QPointer<Window>, QPointer<Window>>>;
    return *list;
}

}  // namespace

// ---- construction -----------------------------------------------------------------

Window::Window(xbase::Vm& vm, const Value& self) : vm_(&vm), object_(self.deref().objectRc()) {
    needApplication();  // before the widgets of the window or control
    addPeer(*object_, *this);
}

Window::~Window() {
    if (object_ && peerOf(*object_) == this) removePeer(*object_);
}

Window* Window::of(const Value& object) { return peerOf(object); }

xbase::Object& Window::object() const { return *object_; }

Value Window::self() const { return Value(object_); }

Value& Window::member(int slot) const { return object_->slot(slot); }

Window* Window::parent() const { return peerOf(member(win::oWnd)); }

unsigned Window::styleBits() const {
    const Value& v = member(win::nStyle);
    return v.isNumber() ? static_cast<unsigned>(v.int64()) : 0u;
}

bool Window::takesFocus() const { return widget_ != nullptr && widget_->focusPolicy() != Qt::NoFocus; }

bool Window::isChild() const { return isControl() || (styleBits() & style::kChild) != 0; }

Window* Window::topWindow() {
    Window* w = this;
    while (w->isChild() && w->parent() != nullptr) w = w->parent();
    return w;
}

void Window::setWidget(QWidget* widget) {
    widget_ = widget;
    widget->setProperty(kPeerProperty, QVariant::fromValue<void*>(this));
    widget->installEventFilter(this);
    // Mouse moves reach bMMoved without a button held.
    widget->setMouseTracking(true);
}

void Window::watch(QWidget* inner) {
    if (inner != nullptr && inner != widget_.data()) inner->installEventFilter(this);
}

// ---- lifetime ---------------------------------------------------------------------

void Window::link() {
    if (linked() || destroyed_) return;
    handle_ = linkWindow(*this);
    member(win::hWnd) = Value(handle_);
    applyLook();
    createScrollBars();
    // Files dropped from the desktop reach bDropFiles.
    if (widget_ && (!isControl() || member(win::bDropFiles).isBlock())) widget_->setAcceptDrops(true);
    for (Window* c : controls())
        if (!c->linked() && !c->destroyed()) c->link();
    // Lookup fields place their buttons once their window is there.
    if (!isControl())
        for (Window* c : controls())
            if (!c->destroyed() && isKindOf(*c, "TBMPGET")) c->send("Default", {});
    // The button bar and the message bar are no controls of the window.
    for (int piece : {win::oBar, win::oMsgBar})
        if (Window* w = peerOf(member(piece)); w != nullptr && !w->linked() && !w->destroyed()) w->link();
}

namespace {

// The windows each window holds open (children and linked windows it owns),
// read once for a whole teardown: closing a frame with many forms stays
// linear in the windows.
using OwnedWindows = std::unordered_map<const Window*, std::vector<QPointer<Window>>>;
struct Teardown {
    const OwnedWindows* owned = nullptr;
    // The index of the last teardown, kept while no window was made since:
    // a frame closing its forms one by one reads the windows once.
    OwnedWindows kept;
    std::uint64_t keptAt = 0;
    bool hasKept = false;
};

OwnedWindows ownedWindows(xbase::Vm& vm) {
    OwnedWindows owned;
    for (Window* w : livePeers(vm))
        if (Window* p = w->parent(); p != nullptr && p != w && (w->isChild() || w->linked())) owned[p].push_back(w);
    return owned;
}

}  // namespace

void Window::destroy() {
    if (destroyed_) return;
    const Value keep = self();
    xbase::Vm& machine = vm();
    // The outermost destroy reads who holds whom (or takes the last
    // teardown's reading when no window was made since); the nested ones
    // share it. A window linked since is still found by the final sweep.
    Teardown& teardown = machine.extension<Teardown>();
    const bool outermost = teardown.owned == nullptr;
    if (outermost) {
        const std::uint64_t made = peersMade(machine);
        if (!teardown.hasKept || teardown.keptAt != made) {
            teardown.kept = ownedWindows(machine);
            teardown.keptAt = made;
            teardown.hasKept = true;
        }
        teardown.owned = &teardown.kept;
    }
    struct Release {
        Teardown& t;
        bool outermost;
        ~Release() {
            if (outermost) t.owned = nullptr;
        }
    } release{teardown, outermost};
    const OwnedWindows& owned = *teardown.owned;
    const auto heldBy = [&](const Window* w) -> const std::vector<QPointer<Window>>& {
        static const std::vector<QPointer<Window>> none;
        const auto it = owned.find(w);
        return it == owned.end() ? none : it->second;
    };
    // Nothing the teardown makes Qt send (focus moving away from a hidden
    // control) reaches the objects any more.
    std::vector<Window*> pending{this};
    while (!pending.empty()) {
        Window* w = pending.back();
        pending.pop_back();
        if (w->closing_ && w != this) continue;
        w->closing_ = true;
        for (Window* c : w->controls()) pending.push_back(c);
        for (Window* other : heldBy(w))
            if (other != nullptr && other != w && !other->closing_ && other->parent() == w) pending.push_back(other);
    }
    beforeDestroy();
    destroyed_ = true;
    for (Window* c : controls()) c->destroy();
    // Windows living inside this one (child dialogs, pages) and the open
    // windows it owns go with it; the outermost destroy also takes those
    // its hooks opened meanwhile.
    for (Window* w : heldBy(this))
        if (w != nullptr && w != this && !w->destroyed() && w->parent() == this && (w->isChild() || w->linked())) w->destroy();
    if (outermost)
        for (Window* w : livePeers(machine))
            if (w != this && !w->destroyed() && w->parent() == this && (w->isChild() || w->linked())) w->destroy();
    if (linked()) {
        unlinkWindow(*this);
        handle_ = 0;
    }
    member(win::hWnd) = Value(0);
    member(win::lFocused) = Value(false);
    const Value def = defaultWindow(vm());
    if (def.isObject() && &def.object() == object_.get()) setDefaultWindow(vm(), Value());
    endTimersOf(*object_);
    releaseLinks();
    removePeer(*object_);
    if (widget_) {
        widget_->removeEventFilter(this);
        widget_->setProperty(kPeerProperty, QVariant());
        widget_->hide();
        widget_->deleteLater();
        widget_.clear();
    }
    if (QCoreApplication::instance() != nullptr) deleteLater();
}

void Window::releaseLinks() {
    static constexpr int kBlocks[] = {win::bInit,      win::bValid,     win::bWhen,       win::bKeyDown,
                                      win::bKeyChar,   win::bLClicked,  win::bLButtonUp,  win::bRClicked,
                                      win::bRButtonUp, win::bLDblClick, win::bMMoved,     win::bGotFocus,
                                      win::bLostFocus, win::bPainted,   win::bResized,    win::bMoved,
                                      win::bDropFiles, win::OnKeyDown,  win::bMouseWheel};
    for (int slot : kBlocks) member(slot) = Value();
    if (isControl()) {
        member(slot::ctl::bChange) = Value();
        member(slot::ctl::bAction) = Value();
    }
    member(win::aControls) = Value::newArray();
    member(win::oCtlFocus) = Value();
    // The pieces of the window point back at it.
    for (int slot : {win::oBar, win::oMsgBar, win::oVScroll, win::oHScroll, win::oSysMenu, win::oMenu, win::oPopup}) {
        Value piece = member(slot);
        member(slot) = Value();
        if (!piece.isObject()) continue;
        const int owner = piece.object().cls().slotIndex("oWnd");
        if (owner >= 0) {
            Value& back = piece.object().slot(owner);
            if (back.isObject() && &back.object() == object_.get()) back = Value();
        }
    }
    // A window inside another one is listed by it (controls, pages, bars).
    if (isChild()) member(win::oWnd) = Value();
}

// ---- geometry ---------------------------------------------------------------------

void Window::move(int top, int left, int width, int height) {
    if (widget_) {
        if (widget_->isWindow()) {
            widget_->move(left, top);
            widget_->resize(std::max(1, width), std::max(1, height));
        } else {
            widget_->setGeometry(left, top, std::max(0, width), std::max(0, height));
        }
    }
    member(win::nTop) = Value(top);
    member(win::nLeft) = Value(left);
    member(win::nBottom) = Value(top + height - 1);
    member(win::nRight) = Value(left + width - 1);
}

int Window::width() const {
    if (widget_) return widget_->width();
    const Value& l = member(win::nLeft);
    const Value& r = member(win::nRight);
    return l.isNumber() && r.isNumber() ? static_cast<int>(r.int64() - l.int64() + 1) : 0;
}

int Window::height() const {
    if (widget_) return widget_->height();
    const Value& t = member(win::nTop);
    const Value& b = member(win::nBottom);
    return t.isNumber() && b.isNumber() ? static_cast<int>(b.int64() - t.int64() + 1) : 0;
}

void Window::storeGeometry() {
    if (!widget_) return;
    const QRect r = widget_->isWindow() ? QRect(widget_->pos(), widget_->size()) : widget_->geometry();
    member(win::nTop) = Value(r.top());
    member(win::nLeft) = Value(r.left());
    member(win::nBottom) = Value(r.top() + r.height() - 1);
    member(win::nRight) = Value(r.left() + r.width() - 1);
}

void Window::center(QWidget* over) {
    if (!widget_) return;
    QRect area;
    if (over != nullptr && over->window() != nullptr && over->window() != widget_.data()) {
        QWidget* w = over->window();
        area = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (!area.isValid()) return;
    const int left = area.left() + (area.width() - widget_->width()) / 2;
    const int top = area.top() + (area.height() - widget_->height()) / 2;
    move(std::max(area.top(), top), std::max(area.left(), left), widget_->width(), widget_->height());
}

// ---- look -------------------------------------------------------------------------

void raiseWindow(QWidget& window) {
    // The offscreen platform keeps no stacking order (and says so).
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) window.raise();
}

QFont defaultKitFont() {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QFont Window::effectiveFont() const {
    if (auto desc = fontDescOfObject(member(win::oFont))) return toQFont(*desc);
    if (Window* p = parent()) return p->effectiveFont();
    return defaultKitFont();
}

double Window::fontAngle() const {
    if (auto desc = fontDescOfObject(member(win::oFont))) return desc->angleDegrees();
    if (Window* p = parent()) return p->fontAngle();
    return 0;
}

QIcon iconOfObject(const Value& icon) {
    // A TIcon's file (or its resource name taken as a file).
    if (!icon.isObject()) return {};
    const int file = icon.object().cls().slotIndex("cBmpFile");
    const int res = icon.object().cls().slotIndex("cResName");
    for (int index : {file, res}) {
        if (index < 0 || !icon.object().slot(index).isText()) continue;
        const QPixmap picture = loadPicture(icon.object().slot(index).text());
        if (!picture.isNull()) return QIcon(picture);
    }
    return {};
}

void Window::applyCaption() {
    if (!widget_ || !widget_->isWindow()) return;
    const Value& caption = member(win::cCaption);
    widget_->setWindowTitle(caption.isText() ? toQString(caption.text()) : QString());
    const QIcon icon = iconOfObject(member(win::oIcon));
    if (!icon.isNull()) widget_->setWindowIcon(icon);
}

void Window::applyColors() {
    QWidget* target = lookWidget();
    if (target == nullptr) return;
    const Value& text = member(win::nClrText);
    const Value& pane = member(win::nClrPane);
    QPalette palette = target->palette();
    bool changed = false;
    if (text.isNumber() && isColorNumber(text.num())) {
        const QColor c = toQColor(text.num());
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) palette.setColor(role, c);
        changed = true;
    }
    const QBrush brush = brushOfObject(member(win::oBrush));
    if (brush.style() != Qt::NoBrush) {
        palette.setBrush(QPalette::Window, brush);
        changed = true;
    } else if (pane.isNumber() && isColorNumber(pane.num())) {
        const QColor c = toQColor(pane.num());
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) palette.setColor(role, c);
        changed = true;
    }
    if (changed) {
        target->setPalette(palette);
        target->setAutoFillBackground(true);
    }
}

void Window::applyFont() {
    if (!widget_) return;
    if (fontDescOfObject(member(win::oFont)) || widget_->isWindow() || parent() == nullptr)
        widget_->setFont(effectiveFont());
}

void Window::applyCursor() {
    if (!widget_) return;
    if (auto cursor = cursorOfObject(member(win::oCursor))) widget_->setCursor(*cursor);
}

void Window::applyLook() {
    if (!widget_ || applyingLook_) return;
    applyingLook_ = true;
    applyCaption();
    applyColors();
    applyFont();
    applyCursor();
    const Value& active = member(win::lActive);
    widget_->setEnabled(!active.isLogical() || active.logical());
    applyingLook_ = false;
}

void Window::show() {
    member(win::lVisible) = Value(true);
    if (widget_) widget_->show();
}

void Window::hide() {
    member(win::lVisible) = Value(false);
    if (widget_) widget_->hide();
}

void Window::setEnabled(bool enabled) {
    member(win::lActive) = Value(enabled);
    if (widget_) widget_->setEnabled(enabled);
}

bool Window::isEnabledNow() const { return widget_ ? widget_->isEnabled() : member(win::lActive).logical(); }

void Window::setFocus() {
    if (!widget_) return;
    if (widget_->isWindow()) {
        widget_->activateWindow();
        raiseWindow(*widget_);
    }
    widget_->setFocus(Qt::OtherFocusReason);
}

bool Window::hasFocus() const {
    if (!widget_) return false;
    QWidget* f = QApplication::focusWidget();
    return f != nullptr && peerOfWidget(f) == this;
}

void Window::refresh() {
    if (widget_) widget_->update();
}

// ---- controls ---------------------------------------------------------------------

std::vector<Window*> Window::controls() const {
    std::vector<Window*> out;
    const Value& list = member(win::aControls);
    if (!list.isArray()) return out;
    for (const Value& v : list.array().items())
        if (Window* w = peerOf(v)) out.push_back(w);
    return out;
}

void Window::addControl(const Value& control) {
    Value& list = member(win::aControls);
    if (!list.isArray()) list = Value::newArray();
    list.array().push(control.deref());
}

void Window::removeControl(const xbase::Object& control) {
    Value& list = member(win::aControls);
    if (!list.isArray()) return;
    auto& items = list.array().items();
    std::erase_if(items, [&](const Value& v) { return v.isObject() && &v.object() == &control; });
    const Value& focus = member(win::oCtlFocus);
    if (focus.isObject() && &focus.object() == &control) {
        member(win::oCtlFocus) = Value();
        member(win::hCtlFocus) = Value();
    }
}

bool Window::goToControl(Window* from, bool forward) {
    std::vector<Window*> all = controls();
    std::vector<Window*> candidates;
    for (Window* c : all)
        if (c == from || (c->linked() && c->widget() && c->widget()->isVisible() && c->widget()->isEnabled() &&
                          c->takesFocus()))
            candidates.push_back(c);
    if (candidates.empty()) return false;
    auto at = std::find(candidates.begin(), candidates.end(), from);
    if (from != nullptr && !from->validate()) return false;
    const bool fromFocused = from != nullptr && from->hasFocus();
    const int n = static_cast<int>(candidates.size());
    int index = at == candidates.end() ? (forward ? -1 : n) : static_cast<int>(at - candidates.begin());
    for (int step = 0; step < n; ++step) {
        index = (index + (forward ? 1 : -1) + n) % n;
        Window* target = candidates[static_cast<std::size_t>(index)];
        if (target == from) continue;
        // The valid clause agreed already: the focus-out asks nothing more.
        if (fromFocused) from->validatedLeave_ = true;
        target->setFocus();
        if (fromFocused && from->hasFocus()) {  // the target did not take it
            from->validatedLeave_ = false;
            continue;
        }
        return true;
    }
    return false;
}

void Window::evaluateWhens() {
    for (Window* c : controls()) {
        const Value& when = c->member(win::bWhen);
        if (!when.isBlock()) continue;
        const Value r = vm_->eval(when, {c->self()});
        if (r.isLogical()) c->setEnabled(r.logical());
    }
}

void Window::setLastKey(int key) { member(win::nLastKey) = Value(key); }

int Window::lastKey() const {
    const Value& v = member(win::nLastKey);
    return v.isNumber() ? static_cast<int>(v.int64()) : 0;
}

// ---- messages ---------------------------------------------------------------------

Value Window::send(std::string_view message, std::initializer_list<Value> args) {
    Value result;
    const Value target = self();
    runGuarded(message, [&] { result = vm_->send(target, message, std::span<const Value>(args.begin(), args.size())); });
    return result;
}

Value Window::sendAs(std::string_view className, std::string_view message, std::initializer_list<Value> args) {
    std::vector<Value> copy(args.begin(), args.end());
    const xbase::Class* start = vm_->registry().findClass(className);
    if (start == nullptr) return vm_->send(self(), message, copy);
    return vm_->sendFrom(self(), start, *vm_->symbol(message), copy);
}

Value Window::evalMember(int slot, std::initializer_list<Value> args, const Value& fallback) {
    const Value block = member(slot);
    if (!block.isBlock()) return fallback;
    Value result = fallback;
    runGuarded("bloque", [&] { result = vm_->eval(block, std::span<const Value>(args.begin(), args.size())); });
    return result;
}

// ---- key presses --------------------------------------------------------------------

namespace {

// The key presses being handled, innermost last: whether RUNKEY ran for
// each. A key travels from a control to its parents, and the script runs
// once for the press, wherever it is handled first. A press handled inside
// another one (a box the script opened) is a press of its own.
struct KeyPresses {
    std::vector<bool> runKeyDone;
};

bool isRunKey(int key) {
    return key == vk::kF3 || key == vk::kF4 || key == vk::function(7) || key == vk::function(8) || key == vk::kF9;
}

}  // namespace

KeyPressScope::KeyPressScope(xbase::Vm& vm) : vm_(vm) { vm.extension<KeyPresses>().runKeyDone.push_back(false); }

KeyPressScope::~KeyPressScope() {
    auto& presses = vm_.extension<KeyPresses>().runKeyDone;
    if (!presses.empty()) presses.pop_back();
}

bool KeyPressScope::active(xbase::Vm& vm) { return !vm.extension<KeyPresses>().runKeyDone.empty(); }

Value Window::keyDown(int key, int flags) {
    // A KeyDown sent by the program itself is a press of its own.
    std::optional<KeyPressScope> ownPress;
    if (!KeyPressScope::active(vm())) ownPress.emplace(vm());
    const Value handler = setKeyHandler(vm(), key, this);
    const bool shift = keyState().isDown(vk::kShift);
    Window* p = parent();
    if (key == vk::kTab && p != nullptr && isChild()) {
        p->goToControl(this, !shift);
        return Value(0);
    }
    // Ctrl+F4 (close) and Ctrl+F6 (next window) belong to the MDI child the
    // window lives in.
    if ((key == vk::kF4 || key == vk::kF6) && keyState().isDown(vk::kControl) && p != nullptr && !p->destroyed() &&
        isKindOf(*p, "TMDICHILD")) {
        vm_->send(p->self(), "KeyDown", {Value(key), Value(flags)});
        return Value(0);
    }
    if (handler.isBlock()) {
        // The handler learns where the program was: the procedure four
        // levels up the call stack, its line, and the window.
        const xbase::CallEntry* entry = vm_->callStack().at(4);
        vm_->eval(handler, {Value(entry ? entry->name : std::string_view()), Value(entry ? entry->line : 0), self()});
        return Value(0);
    }
    // The function keys of the product's script, once per key press; the
    // key goes on as usual.
    if (isRunKey(key)) {
        auto& presses = vm_->extension<KeyPresses>().runKeyDone;
        if (!presses.empty() && !presses.back()) {
            presses.back() = true;
            const Value keep = self();
            runKitScript(*vm_, "RUNKEY", {Value(key)});
            if (destroyed_) return Value(0);
        }
    }
    // F1 opens no help of the window kit.
    if (key == vk::kF1) return Value(0);
    if (member(win::OnKeyDown).isBlock()) vm_->eval(member(win::OnKeyDown), {self(), Value(key), Value(flags)});
    if (member(win::bKeyDown).isBlock()) return vm_->eval(member(win::bKeyDown), {Value(key), Value(flags), self()});
    if (p != nullptr && isChild() && !p->destroyed()) return vm_->send(p->self(), "KeyDown", {Value(key), Value(flags)});
    return Value();
}

Value Window::keyChar(int key, int flags) {
    if (isControl()) recordActivity(*vm_);
    if (member(win::bKeyChar).isBlock()) return vm_->eval(member(win::bKeyChar), {Value(key), Value(flags), self()});
    return Value();
}

Value Window::gotFocus(int /*otherHandle*/) {
    member(win::lFocused) = Value(true);
    if (member(win::bGotFocus).isBlock()) vm_->eval(member(win::bGotFocus), {});
    stampWindowTime(*vm_);
    return Value(0);
}

void stampWindowTime(xbase::Vm& vm) {
    // When the user last moved between windows, for the product's scripts.
    ZxSettings(vm).set("nTimerRun", Value::integer(static_cast<std::int64_t>(xbase::secondsSinceMidnight())));
}

Value Window::lostFocus(int /*otherHandle*/) {
    member(win::lFocused) = Value(false);
    if (member(win::bLostFocus).isBlock()) vm_->eval(member(win::bLostFocus), {});
    return Value(0);
}

bool Window::validate() {
    if (member(win::lValidating).logical()) return true;
    member(win::lValidating) = Value(true);
    Value r;
    const bool ok = runGuarded("lValid", [&] { r = vm_->send(self(), "lValid", {}); });
    if (!destroyed_) member(win::lValidating) = Value(false);
    return !ok || !r.isLogical() || r.logical();
}

void Window::postKeys(const Value& keys) {
    if (!widget_) return;
    const Value& k = keys.deref();
    if (k.isText()) {
        for (unsigned char c : k.text()) postKeyMessage(*widget_, c);
    } else if (k.isNumber()) {
        postKeyMessage(*widget_, static_cast<int>(k.int64()));
    }
}

// ---- events -----------------------------------------------------------------------

bool Window::eventFilter(QObject* watched, QEvent* event) {
    if (destroyed_ || closing_) return false;
    switch (event->type()) {
        case QEvent::KeyPress: {
            if (event == keyLeftToQt) return true;  // handed on by a control: seen already
            keyLeftToQt = nullptr;
            const bool taken = onKeyPress(*static_cast<QKeyEvent*>(event));
            if (!taken) keyLeftToQt = event;
            return taken;
        }
        case QEvent::KeyRelease: {
            keyLeftToQt = nullptr;
            auto* e = static_cast<QKeyEvent*>(event);
            keyState().setModifiers(e->modifiers());
            for (const auto& m : keyReleaseMessages(e->key(), e->modifiers())) keyState().release(m.code);
            return !nativeKeys();
        }
        case QEvent::FocusIn:
            if (watched == widget_.data() || isControl()) onFocusIn(*static_cast<QFocusEvent*>(event));
            return false;
        case QEvent::FocusOut:
            if (watched == widget_.data() || isControl()) onFocusOut(*static_cast<QFocusEvent*>(event));
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return onMouse(*static_cast<QMouseEvent*>(event));
        case QEvent::Close:
            if (watched == widget_.data()) {
                if (!onCloseRequest()) event->ignore();
                return true;
            }
            return false;
        case QEvent::Resize:
            if (watched == widget_.data()) onResized();
            if (watched == clientWidget() && (vbar_ || hbar_)) placeScrollBars();
            return false;
        case QEvent::Wheel: {
            if (isControl() || !member(win::bMouseWheel).isBlock()) return false;
            auto* e = static_cast<QWheelEvent*>(event);
            const QPoint at = clientWidget() != nullptr ? clientWidget()->mapFromGlobal(e->globalPosition().toPoint())
                                                        : QPoint();
            const int keys = mouseFlags(*e);
            const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
            if (delta == 0) return true;
            const Value keep = self();
            send("MouseWheel", {Value(keys), Value(delta), Value(at.x()), Value(at.y())});
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return dropEvent(watched, event);
        case QEvent::Move:
            if (watched == widget_.data()) onMoved();
            return false;
        case QEvent::ToolTip: {
            const Value& tip = member(win::cToolTip);
            auto* help = static_cast<QHelpEvent*>(event);
            if (tip.isText() && !tip.text().empty()) QToolTip::showText(help->globalPos(), toQString(tip.text()), widget_);
            else QToolTip::hideText();
            return true;
        }
        default:
            if (event->type() == postedKeyEventType()) {
                const int key = static_cast<PostedKeyEvent*>(event)->virtualKey();
                const QtKeyChord chord = qtKeyOf(key);
                std::vector<KeyMessage> messages;
                if (chord.key != 0) messages = keyPressMessages(chord.key, chord.modifiers, QString());
                else messages.push_back({KeyMessageKind::KeyDown, key, kKeyRepeatOne});
                const Value keep = self();
                const KeyPressScope press(*vm_);
                for (const auto& m : messages) {
                    if (destroyed_) break;
                    send(messageOf(m.kind), {Value(m.code), Value::integer(m.flags)});
                }
                return true;
            }
            return false;
    }
}

bool Window::dropEvent(QObject* watched, QEvent* event) {
    auto* e = static_cast<QDropEvent*>(event);
    std::vector<std::string> files;
    if (e->mimeData() != nullptr)
        for (const QUrl& url : e->mimeData()->urls())
            if (url.isLocalFile()) files.push_back(fromQString(url.toLocalFile()));
    if (files.empty() || !member(win::bDropFiles).isBlock()) return false;
    if (event->type() != QEvent::Drop) {
        e->acceptProposedAction();
        return true;
    }
    e->acceptProposedAction();
    QWidget* client = clientWidget() != nullptr ? clientWidget() : widget_.data();
    QPoint at = e->position().toPoint();
    if (auto* from = qobject_cast<QWidget*>(watched); from != nullptr && client != nullptr && from != client)
        at = client->mapFromGlobal(from->mapToGlobal(at));
    auto list = xbase::Array::make();
    for (const std::string& f : files) list->push(Value(f));
    member(win::hDrop) = Value(++drops_);
    const Value keep = self();
    send("DropFiles", {Value(at.y()), Value(at.x()), Value(list)});
    return true;
}

DialogKey Window::dialogKeyOf(int virtualKey) const {
    if (!isControl()) return DialogKey::None;
    switch (virtualKey) {
        case vk::kTab: return DialogKey::Tab;
        case vk::kReturn: return DialogKey::Enter;
        case vk::kEscape: return DialogKey::Escape;
        default: return DialogKey::None;
    }
}

bool Window::handleDialogKey(DialogKey key, bool shift) {
    Window* p = parent();
    if (p == nullptr) return false;
    const Value keep = self();
    runGuarded("teclado", [&] {
        switch (key) {
            case DialogKey::Tab:
                p->setLastKey(vk::kTab);
                p->goToControl(this, !shift);
                break;
            case DialogKey::Enter:
                p->setLastKey(vk::kReturn);
                p->topWindow()->dialogEnter(this);
                break;
            case DialogKey::Escape:
                p->setLastKey(vk::kEscape);
                p->topWindow()->dialogEscape();
                break;
            case DialogKey::None: break;
        }
    });
    return true;
}

bool Window::onKeyPress(QKeyEvent& event) {
    keyState().setModifiers(event.modifiers());
    const std::vector<KeyMessage> messages = keyPressMessages(event);
    if (messages.empty()) return false;
    const KeyMessage& first = messages.front();
    const bool isDown = first.kind == KeyMessageKind::KeyDown || first.kind == KeyMessageKind::SysKeyDown;
    if (isDown) keyState().press(first.code);
    const bool plain = !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (isDown && plain) {
        const DialogKey key = dialogKeyOf(first.code);
        if (key != DialogKey::None) {
            // Enter or Esc bound with SETKEY (for the program, or for the
            // window the control lives in) runs its block instead of the
            // dialog manager's handling, as it would in the control's
            // KeyDown; Tab always moves between the controls.
            const Value handler = key == DialogKey::Tab ? Value() : setKeyHandler(*vm_, first.code, this);
            if (!handler.isBlock()) return handleDialogKey(key, (event.modifiers() & Qt::ShiftModifier) != 0);
            const Value keep = self();
            const KeyPressScope press(*vm_);
            runGuarded("SETKEY", [&] { vm_->eval(handler, {Value(std::string_view()), Value(0), keep}); });
            return true;
        }
    }
    const Value keep = self();
    const KeyPressScope press(*vm_);
    bool consumed = false;
    for (const auto& m : messages) {
        if (destroyed_) return true;
        const std::string_view message = messageOf(m.kind);
        if (message.empty()) continue;
        const Value r = send(message, {Value(m.code), Value::integer(m.flags)});
        if (!r.isNil()) consumed = true;
    }
    return destroyed_ || consumed || !nativeKeys();
}

void Window::onFocusIn(QFocusEvent& event) {
    if (event.reason() == Qt::PopupFocusReason) return;
    // The focus came with another window: the window the control lives in
    // took it (a Qt window passes it straight to its control).
    if (event.reason() == Qt::ActiveWindowFocusReason && isControl()) stampWindowTime(*vm_);
    QWidget* w = QApplication::focusWidget();
    if (w != nullptr && peerOfWidget(w) != this) return;  // an inner widget of another window
    if (member(win::lFocused).logical() && event.reason() != Qt::ActiveWindowFocusReason) return;
    send("GotFocus", {Value(previousFocus_)});
}

void Window::onFocusOut(QFocusEvent& event) {
    if (event.reason() == Qt::PopupFocusReason) return;
    QWidget* next = QApplication::focusWidget();
    Window* nextPeer = next != nullptr ? peerOfWidget(next) : nullptr;
    if (nextPeer == this) return;  // moving inside the same window
    if (nextPeer != nullptr) nextPeer->previousFocus_ = handle_;
    const Value keep = self();
    send("LostFocus", {Value(nextPeer != nullptr ? nextPeer->handle() : 0)});
    if (!isControl() || destroyed_) return;
    if (validatedLeave_) {
        validatedLeave_ = false;
        return;
    }
    Window* p = parent();
    if (p == nullptr || member(win::lValidating).logical()) return;
    // Leaving the window (another window, a box) is no leaving of the field.
    if (next == nullptr || widget_ == nullptr || next->window() != widget_->window()) return;
    if (event.reason() == Qt::MouseFocusReason) {
        const bool cancel = nextPeer != nullptr && nextPeer->isControl() &&
                            nextPeer->member(slot::ctl::lCancel).isLogical() &&
                            nextPeer->member(slot::ctl::lCancel).logical();
        p->setLastKey(cancel ? 0 : 1002);
    }
    // The valid clause runs once the focus change is over.
    auto& pending = pendingValids();
    pending.emplace_back(QPointer<Window>(p), QPointer<Window>(this));
    QTimer::singleShot(0, p, [p] { p->runPendingValids(); });
}

bool Window::runPendingValids() {
    bool ok = true;
    auto& pending = pendingValids();
    for (std::size_t i = 0; i < pending.size();) {
        if (pending[i].first.data() != this) {
            ++i;
            continue;
        }
        QPointer<Window> control = pending[i].second;
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        if (control.isNull() || control->destroyed()) continue;
        if (control->validate()) {
            control->afterValidLeave();
        } else {
            ok = false;
            ++validRefusals_;
            // Back to the field; the control the click reached leaves
            // without a valid of its own.
            QWidget* now = QApplication::focusWidget();
            Window* other = now != nullptr ? peerOfWidget(now) : nullptr;
            if (other != nullptr && other != control) other->validatedLeave_ = true;
            control->setFocus();
            if (other != nullptr && other->hasFocus()) other->validatedLeave_ = false;
        }
    }
    return ok;
}

bool Window::onMouse(QMouseEvent& event) {
    std::string_view message;
    switch (event.type()) {
        case QEvent::MouseButtonPress:
            if (isControl()) {
                if (Window* p = parent()) {
                    const Value& cancel = member(slot::ctl::lCancel);
                    p->setLastKey(cancel.isLogical() && cancel.logical() ? 0 : 1002);
                }
            }
            message = event.button() == Qt::RightButton ? "RButtonDown" : "LButtonDown";
            break;
        case QEvent::MouseButtonRelease:
            message = event.button() == Qt::RightButton ? "RButtonUp" : "LButtonUp";
            break;
        case QEvent::MouseButtonDblClick:
            message = event.button() == Qt::LeftButton ? "LDblClick" : "";
            break;
        case QEvent::MouseMove:
            if (member(win::bMMoved).isBlock()) message = "MouseMove";
            break;
        default: break;
    }
    if (message.empty()) return false;
    // Controls answer in their own coordinates, windows in their client area's.
    QWidget* ref = isControl() || clientWidget() == nullptr ? widget_.data() : clientWidget();
    const QPoint at = ref != nullptr ? ref->mapFromGlobal(event.globalPosition().toPoint()) : QPoint();
    const Value keep = self();
    send(message, {Value(at.y()), Value(at.x()), Value(mouseFlags(event))});
    return destroyed_;
}

bool Window::onCloseRequest() {
    const Value keep = self();
    send("End", {});
    return false;
}

void Window::onResized() {
    storeGeometry();
    if (widget_ && member(win::bResized).isBlock())
        evalMember(win::bResized, {Value(0), Value(widget_->width()), Value(widget_->height())});
}

void Window::onMoved() {
    storeGeometry();
    if (widget_ && member(win::bMoved).isBlock()) evalMember(win::bMoved, {Value(widget_->y()), Value(widget_->x())});
}

bool Window::dialogEnter(Window* /*from*/) { return false; }

bool Window::dialogEscape() { return false; }

Window* windowFromValue(xbase::Vm& vm, const Value& value) {
    const Value& v = value.deref();
    if (v.isObject()) return peerOf(v);
    if (v.isNumber()) return windowOfHandle(vm, static_cast<int>(v.int64()));
    return nullptr;
}

Window* windowOfWidget(QWidget* widget) { return peerOfWidget(widget); }

Window* activeWindow(xbase::Vm& vm) {
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr) return nullptr;
    Window* w = windowOfWidget(active);
    return w != nullptr && !w->destroyed() && &w->vm() == &vm ? w : nullptr;
}

Value activeWindowObject(xbase::Vm& vm) {
    Window* w = activeWindow(vm);
    return w != nullptr ? w->self() : Value();
}

}  // namespace zx::kit
