// Keys posted to windows: key messages delivered after the current event,
// in order, as Windows delivers posted WM_KEYDOWN messages (each one is
// translated into a KeyChar too when the key gives a character).
#pragma once

#include <string_view>
#include <utility>

#include <QEvent>
#include <Qt>

class QWidget;

namespace zx::kit {

QEvent::Type postedKeyEventType();

class PostedKeyEvent : public QEvent {
public:
    explicit PostedKeyEvent(int virtualKey) : QEvent(postedKeyEventType()), virtualKey_(virtualKey) {}
    int virtualKey() const { return virtualKey_; }

private:
    int virtualKey_;
};

// Posts one key message (a virtual-key code) to the window of a widget.
void postKeyMessage(QWidget& target, int virtualKey);

// Posts typed characters (__KEYBOARD): each one reaches the window that has
// the focus when it is delivered, as a key press of the key giving it.
void postTypedText(std::string_view cp1252);
// Forgets the typed characters not delivered yet.
void forgetTypedText();

// The Qt key (and Shift) that types a Windows-1252 character on a keyboard.
std::pair<int, Qt::KeyboardModifiers> keyOfCharacter(unsigned char c);

}  // namespace zx::kit
