#include "kit/posted_keys.h"

#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "kit/qt_text.h"
#include "platform/codec.h"

namespace zx::kit {

namespace {

// Delivers typed text to the focus window when its turn comes.
class TypedTextEvent : public QEvent {
public:
    TypedTextEvent(QEvent::Type type, std::string text, int generation)
        : QEvent(type), text(std::move(text)), generation(generation) {}
    std::string text;
    int generation;
};

// Texts posted before the latest forgetTypedText() are dropped.
int typedGeneration = 0;

QEvent::Type typedTextEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

std::pair<int, Qt::KeyboardModifiers> keyOfCharacter(unsigned char c) {
    switch (c) {
        case 8: return {Qt::Key_Backspace, {}};
        case 9: return {Qt::Key_Tab, {}};
        case 13: return {Qt::Key_Return, {}};
        case 27: return {Qt::Key_Escape, {}};
        case ' ': return {Qt::Key_Space, {}};
        default: break;
    }
    if (c >= 'a' && c <= 'z') return {Qt::Key_A + (c - 'a'), {}};
    if (c >= 'A' && c <= 'Z') return {Qt::Key_A + (c - 'A'), Qt::ShiftModifier};
    if (c >= '0' && c <= '9') return {Qt::Key_0 + (c - '0'), {}};
    const char32_t cp = platform::cp1252ToUnicode(c);
    const char32_t upper = platform::cp1252ToUnicode(platform::cp1252Upper(c));
    // Qt names letter keys by their capital.
    if (upper != cp) return {static_cast<int>(upper), {}};
    return {static_cast<int>(cp), {}};
}

namespace {

class Stuffer : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != typedTextEventType()) return QObject::event(e);
        const auto* typed = static_cast<TypedTextEvent*>(e);
        if (typed->generation != typedGeneration) return true;
        const std::string text = typed->text;
        for (unsigned char c : text) {
            QWidget* target = QApplication::focusWidget();
            if (target == nullptr) target = QApplication::activeWindow();
            if (target == nullptr) break;
            QPointer<QWidget> guard(target);
            const auto [key, modifiers] = keyOfCharacter(c);
            const QString chars = c < 0x20 && c != 8 && c != 9 && c != 13 && c != 27 ? QString() : toQString(std::string(1, static_cast<char>(c)));
            QKeyEvent press(QEvent::KeyPress, key, modifiers, chars);
            QApplication::sendEvent(target, &press);
            if (guard.isNull()) continue;
            QKeyEvent release(QEvent::KeyRelease, key, modifiers, chars);
            QApplication::sendEvent(guard.data(), &release);
        }
        return true;
    }
};

Stuffer& stuffer() {
    static auto* s = new Stuffer;
    return *s;
}

}  // namespace

QEvent::Type postedKeyEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void postKeyMessage(QWidget& target, int virtualKey) {
    QCoreApplication::postEvent(&target, new PostedKeyEvent(virtualKey));
}

void postTypedText(std::string_view cp1252) {
    if (cp1252.empty() || QCoreApplication::instance() == nullptr) return;
    QCoreApplication::postEvent(&stuffer(), new TypedTextEvent(typedTextEventType(), std::string(cp1252), typedGeneration));
}

void forgetTypedText() { ++typedGeneration; }

}  // namespace zx::kit
