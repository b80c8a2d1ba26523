// Qt key events as the Windows key messages scripts expect.
//
// A key press becomes a KeyDown with the virtual-key code and, when the key
// produces a character, a KeyChar with its Windows-1252 byte, in that order.
// With Alt held (and no Ctrl) both are the system variants, as Windows sends
// WM_SYSKEYDOWN and WM_SYSCHAR. Ctrl with a letter gives the control code
// (Ctrl+A = 1 ... Ctrl+Z = 26). Symbol keys take the codes of the key that
// carries the symbol on a Spanish (Spain) keyboard; "," is 188, "." is 190
// and "-" is 189 on every layout.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <Qt>

class QKeyEvent;

namespace zx::kit {

enum class KeyMessageKind { KeyDown, KeyChar, SysKeyDown, SysChar, KeyUp, SysKeyUp };

struct KeyMessage {
    KeyMessageKind kind;
    int code;             // virtual-key code, or the character byte for KeyChar/SysChar
    std::uint32_t flags;  // key-data bits as Windows packs them (repeat, extended, Alt, previous, release)

    bool operator==(const KeyMessage&) const = default;
};

// Bits of KeyMessage::flags.
inline constexpr std::uint32_t kKeyRepeatOne = 1u;
inline constexpr std::uint32_t kKeyExtended = 1u << 24;
inline constexpr std::uint32_t kKeyAltDown = 1u << 29;
inline constexpr std::uint32_t kKeyWasDown = 1u << 30;
inline constexpr std::uint32_t kKeyReleased = 1u << 31;

// Virtual-key code of a Qt key; 0 when the key has none. Keypad keys are told
// apart by Qt::KeypadModifier.
int virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

// The byte a WM_CHAR would carry for this press, if any. `text` is the
// event's text (may be empty for synthetic events).
std::optional<unsigned char> charOf(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

// The messages for one press: KeyDown (or SysKeyDown) and, when a character
// results, KeyChar (or SysChar). Keys without a code give nothing.
std::vector<KeyMessage> keyPressMessages(int qtKey, Qt::KeyboardModifiers modifiers,
                                         const QString& text, bool autoRepeat = false);
std::vector<KeyMessage> keyPressMessages(const QKeyEvent& event);

// The KeyUp (or SysKeyUp) for a release; empty for keys without a code.
std::vector<KeyMessage> keyReleaseMessages(int qtKey, Qt::KeyboardModifiers modifiers);

// A Qt key that produces a virtual-key code, for synthetic key events
// (posted keys, test drivers). Numpad codes come with Qt::KeypadModifier.
struct QtKeyChord {
    int key = 0;  // Qt::Key, 0 when the code has no Qt key
    Qt::KeyboardModifiers modifiers;
};
QtKeyChord qtKeyOf(int virtualKey);

}  // namespace zx::kit
