#include "kit/dialog_driver.h"

#include <algorithm>
#include <stdexcept>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include "kit/dialog.h"
#include "kit/get_control.h"
#include "kit/kit_slots.h"
#include "kit/posted_keys.h"
#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "kit/window_registry.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::kit {

namespace {
// The driver acts on the program being tested: the VM in use on this thread.
std::vector<Window*> currentProgramWindows() {
    xbase::Vm* vm = xbase::Vm::current();
    return vm != nullptr ? livePeers(*vm) : std::vector<Window*>();
}
}  // namespace

using xbase::Value;
namespace win = slot::win;

namespace {

std::string captionOf(const Window& w) {
    const Value& c = w.member(win::cCaption);
    std::string out;
    if (!c.isText()) return out;
    for (char ch : c.text())
        if (ch != '&') out += ch;
    return out;
}

bool containsNoCase(std::string_view haystack, std::string_view needle) {
    return platform::cp1252Upper(haystack).find(platform::cp1252Upper(needle)) != std::string::npos;
}

std::string nameOf(const Window& w) {
    const xbase::Class& cls = w.object().cls();
    const int index = cls.slotIndex("cVarName");
    if (index < 0) return {};
    const Value& v = const_cast<Window&>(w).member(index);
    return v.isText() ? std::string(v.text()) : std::string();
}

// The controls of a window and of the pages of its folders, in order.
void collect(Window& w, std::vector<Window*>& out) {
    for (Window* c : w.controls()) {
        out.push_back(c);
        const int pages = c->object().cls().slotIndex("aDialogs");
        if (pages >= 0 && c->member(pages).isArray())
            for (const Value& p : c->member(pages).array().items())
                if (Window* page = peerOf(p)) collect(*page, out);
    }
}

struct Keystroke {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// The key presses a text stands for (see DialogDriver::type).
std::vector<Keystroke> keystrokes(std::string_view utf8) {
    const std::string keys = platform::utf8ToCp1252(utf8);
    std::vector<Keystroke> out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '{') {
            const auto close = keys.find('}', i);
            if (close == std::string::npos) throw std::invalid_argument("falta } en " + keys);
            const std::string name = platform::cp1252Upper(keys.substr(i + 1, close - i - 1));
            i = close;
            static const std::pair<const char*, int> named[] = {
                {"TAB", Qt::Key_Tab},     {"ENTER", Qt::Key_Return}, {"ESC", Qt::Key_Escape},
                {"UP", Qt::Key_Up},       {"DOWN", Qt::Key_Down},    {"LEFT", Qt::Key_Left},
                {"RIGHT", Qt::Key_Right}, {"HOME", Qt::Key_Home},    {"END", Qt::Key_End},
                {"DEL", Qt::Key_Delete},  {"BS", Qt::Key_Backspace}, {"INS", Qt::Key_Insert},
                {"PGUP", Qt::Key_PageUp}, {"PGDN", Qt::Key_PageDown}};
            if (name == "S-TAB") {
                out.push_back({Qt::Key_Backtab, Qt::ShiftModifier, QString()});
                continue;
            }
            bool found = false;
            for (const auto& [n, key] : named)
                if (name == n) {
                    QString text;
                    if (key == Qt::Key_Tab) text = QStringLiteral("\t");
                    else if (key == Qt::Key_Return) text = QStringLiteral("\r");
                    else if (key == Qt::Key_Escape) text = QString(QChar(27));
                    else if (key == Qt::Key_Backspace) text = QString(QChar(8));
                    out.push_back({key, {}, text});
                    found = true;
                }
            if (!found && name.size() >= 2 && name[0] == 'F') {
                const int n = std::stoi(name.substr(1));
                out.push_back({Qt::Key_F1 + n - 1, {}, QString()});
                found = true;
            }
            if (!found) throw std::invalid_argument("tecla desconocida {" + name + "}");
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(keys[i]);
        const auto [key, modifiers] = keyOfCharacter(c);
        out.push_back({key, modifiers, toQString(std::string(1, static_cast<char>(c)))});
    }
    return out;
}

}  // namespace

DialogDriver::DialogDriver(Window& dialog) : dialog_(&dialog) {}

Window* DialogDriver::findDialog(std::string_view titlePart) {
    Window* best = nullptr;
    for (Window* w : currentProgramWindows()) {
        auto* d = dynamic_cast<Dialog*>(w);
        if (d == nullptr || !d->running() || !d->linked() || d->embedded()) continue;
        if (!titlePart.empty() && !containsNoCase(captionOf(*d), titlePart)) continue;
        if (best == nullptr || d->handle() > best->handle()) best = d;
    }
    return best;
}

Window* DialogDriver::control(std::string_view utf8Name) const {
    if (!dialog_) return nullptr;
    const std::string cp1252 = platform::utf8ToCp1252(utf8Name);
    const std::string_view name = cp1252;
    std::vector<Window*> all;
    collect(*dialog_, all);
    if (!name.empty() && name.front() == '#') {
        const int id = std::stoi(std::string(name.substr(1)));
        for (Window* c : all)
            if (c->member(win::nId).isNumber() && c->member(win::nId).int64() == id) return c;
        return nullptr;
    }
    if (const auto colon = name.find(':'); colon != std::string_view::npos) {
        const std::string cls = platform::cp1252Upper(name.substr(0, colon));
        int n = std::stoi(std::string(name.substr(colon + 1)));
        for (Window* c : all)
            if (c->object().cls().symbol()->name == cls && --n == 0) return c;
        return nullptr;
    }
    for (Window* c : all)
        if (platform::cp1252EqualsNoCase(nameOf(*c), name)) return c;
    for (Window* c : all)
        if (platform::cp1252EqualsNoCase(captionOf(*c), name)) return c;
    return nullptr;
}

Window& DialogDriver::require(std::string_view name) const {
    Window* c = control(name);
    if (c == nullptr) throw std::invalid_argument("no hay control \"" + std::string(name) + "\" en el dialogo");
    return *c;
}

void DialogDriver::focus(std::string_view name) {
    Window& c = require(name);
    if (QWidget* w = c.widget()) {
        QWidget* target = w->focusProxy() != nullptr ? w->focusProxy() : w;
        if (c.takesFocus() && target->focusPolicy() == Qt::NoFocus) c.setFocus();
        else target->setFocus(Qt::MouseFocusReason);
    }
    settle();
}

void DialogDriver::type(std::string_view name, std::string_view keys) {
    if (!name.empty()) {
        Window& c = require(name);
        if (!c.hasFocus()) focus(name);
    }
    for (const Keystroke& k : keystrokes(keys)) {
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr && dialog_) target = dialog_->widget();
        if (target == nullptr) return;
        QPointer<QWidget> guard(target);
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        QApplication::sendEvent(target, &press);
        if (guard) {
            QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text);
            QApplication::sendEvent(guard.data(), &release);
        }
        settle();
    }
}

void DialogDriver::press(std::string_view name) {
    Window& c = require(name);
    QPointer<QWidget> w = c.widget();
    if (!w) return;
    // As the window system does it: the focus moves, then the button goes
    // down, with no event handled in between.
    if ((w->focusPolicy() & Qt::ClickFocus) != 0 && !c.hasFocus()) w->setFocus(Qt::MouseFocusReason);
    if (!w) return;
    // Check boxes and radio buttons react on their box and caption: click
    // the box.
    const bool boxed = qobject_cast<QCheckBox*>(w.data()) != nullptr || qobject_cast<QRadioButton*>(w.data()) != nullptr;
    const QPointF local(boxed ? 6.0 : w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.data(), &down);
    if (w) {
        QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.data(), &up);
    }
    settle();
}

void DialogDriver::setValue(std::string_view name, const Value& value) {
    Window& c = require(name);
    const Value keep = c.self();
    c.vm().send(keep, "VarPut", {value});
    if (!c.destroyed()) c.vm().send(keep, "Refresh", {});
}

Value DialogDriver::value(std::string_view name) const {
    Window& c = require(name);
    return c.vm().send(c.self(), "VarGet", {});
}

std::string DialogDriver::text(std::string_view name) const {
    Window& c = require(name);
    if (auto* g = dynamic_cast<GetControl*>(&c)) return g->editor().buffer();
    const Value& caption = c.member(win::cCaption);
    return caption.isText() ? std::string(caption.text()) : std::string();
}

void DialogDriver::settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// ---- DialogScript ---------------------------------------------------------------------

DialogScript::DialogScript(int timeoutMs) : timeoutMs_(timeoutMs) {
    timer_ = new QTimer();
    timer_->setInterval(10);
    QObject::connect(timer_, &QTimer::timeout, [this] { poll(); });
    timer_->start();
}

DialogScript::~DialogScript() {
    timer_->stop();
    delete timer_;
}

DialogScript& DialogScript::when(std::string_view titlePart, std::function<void(DialogDriver&)> action) {
    steps_.push_back({std::string(titlePart), std::move(action)});
    return *this;
}

void DialogScript::poll() {
    if (next_ >= steps_.size()) {
        // Every step ran: a modal dialog left open is waiting for nobody.
        bool open = false;
        for (Window* w : currentProgramWindows())
            if (auto* d = dynamic_cast<Dialog*>(w); d != nullptr && d->running() && d->modal()) open = true;
        waitedMs_ = open ? waitedMs_ + timer_->interval() : 0;
        if (waitedMs_ > timeoutMs_) giveUp("un dialogo quedo abierto sin nadie que lo atienda");
        return;
    }
    Window* found = nullptr;
    for (Window* w : currentProgramWindows()) {
        auto* d = dynamic_cast<Dialog*>(w);
        if (d == nullptr || !d->running() || !d->linked() || d->embedded() || !d->widget() || !d->widget()->isVisible())
            continue;
        if (std::find(handled_.begin(), handled_.end(), d->handle()) != handled_.end()) continue;
        if (!steps_[next_].title.empty() && !containsNoCase(captionOf(*d), steps_[next_].title)) continue;
        if (found == nullptr || d->handle() > found->handle()) found = d;
    }
    if (found == nullptr) {
        waitedMs_ += timer_->interval();
        if (waitedMs_ > timeoutMs_)
            giveUp("no se abrio el dialogo \"" + steps_[next_].title + "\"");
        return;
    }
    // A dialog just shown gets the focus when the window system activates
    // it: wait for that a moment, as a person would look before typing.
    if (!found->widget()->isActiveWindow() && activationWaitMs_ < kActivationWaitMs) {
        activationWaitMs_ += timer_->interval();
        return;
    }
    activationWaitMs_ = 0;
    waitedMs_ = 0;
    handled_.push_back(found->handle());
    Step step = steps_[next_++];
    DialogDriver driver(*found);
    runGuarded("DialogScript", [&] { step.action(driver); });
}

void DialogScript::giveUp(const std::string& why) {
    failures_.push_back(why);
    next_ = steps_.size();
    waitedMs_ = 0;
    // Nothing may keep waiting: every dialog still open ends.
    for (Window* w : currentProgramWindows())
        if (auto* d = dynamic_cast<Dialog*>(w); d != nullptr && d->running() && !d->embedded()) d->destroy();
}

}  // namespace zx::kit
