#include "kit/key_translation.h"

#include <QKeyEvent>

#include "kit/virtual_key.h"
#include "platform/codec.h"

namespace zx::kit {

namespace {

struct KeyRow {
    int qtKey;
    int vk;
    bool extended;  // Windows marks these keys with the extended bit
};

// Keys outside the keypad that do not follow a simple range.
constexpr KeyRow kNamedKeys[] = {
    {Qt::Key_Backspace, vk::kBack, false},
    {Qt::Key_Tab, vk::kTab, false},
    {Qt::Key_Backtab, vk::kTab, false},
    {Qt::Key_Clear, vk::kClear, false},
    {Qt::Key_Return, vk::kReturn, false},
    {Qt::Key_Enter, vk::kReturn, true},
    {Qt::Key_Shift, vk::kShift, false},
    {Qt::Key_Control, vk::kControl, false},
    {Qt::Key_Alt, vk::kMenu, false},
    {Qt::Key_AltGr, vk::kMenu, true},
    {Qt::Key_Pause, vk::kPause, false},
    {Qt::Key_CapsLock, vk::kCapital, false},
    {Qt::Key_Escape, vk::kEscape, false},
    {Qt::Key_Space, vk::kSpace, false},
    {Qt::Key_PageUp, vk::kPrior, true},
    {Qt::Key_PageDown, vk::kNext, true},
    {Qt::Key_End, vk::kEnd, true},
    {Qt::Key_Home, vk::kHome, true},
    {Qt::Key_Left, vk::kLeft, true},
    {Qt::Key_Up, vk::kUp, true},
    {Qt::Key_Right, vk::kRight, true},
    {Qt::Key_Down, vk::kDown, true},
    {Qt::Key_Print, vk::kSnapshot, true},
    {Qt::Key_Insert, vk::kInsert, true},
    {Qt::Key_Delete, vk::kDelete, true},
    {Qt::Key_Help, vk::kHelp, false},
    {Qt::Key_Meta, vk::kLWin, true},
    {Qt::Key_Super_L, vk::kLWin, true},
    {Qt::Key_Menu, vk::kApps, true},
    {Qt::Key_NumLock, vk::kNumLock, true},
    {Qt::Key_ScrollLock, vk::kScroll, false},
    // Symbols, by the key that carries them on a Spanish (Spain) keyboard.
    {Qt::Key_Comma, vk::kOemComma, false},
    {Qt::Key_Semicolon, vk::kOemComma, false},
    {Qt::Key_Period, vk::kOemPeriod, false},
    {Qt::Key_Colon, vk::kOemPeriod, false},
    {Qt::Key_Minus, vk::kOemMinus, false},
    {Qt::Key_Underscore, vk::kOemMinus, false},
    {Qt::Key_masculine, vk::kOem5, false},
    {Qt::Key_ordfeminine, vk::kOem5, false},
    {Qt::Key_Backslash, vk::kOem5, false},
    {Qt::Key_Exclam, vk::digit(1), false},
    {Qt::Key_Bar, vk::digit(1), false},
    {Qt::Key_QuoteDbl, vk::digit(2), false},
    {Qt::Key_At, vk::digit(2), false},
    {Qt::Key_periodcentered, vk::digit(3), false},
    {Qt::Key_NumberSign, vk::digit(3), false},
    {Qt::Key_Dollar, vk::digit(4), false},
    {Qt::Key_AsciiTilde, vk::digit(4), false},
    {Qt::Key_Percent, vk::digit(5), false},
    {0x20AC /* euro sign */, vk::letter('E'), false},
    {Qt::Key_Ampersand, vk::digit(6), false},
    {Qt::Key_notsign, vk::digit(6), false},
    {Qt::Key_Slash, vk::digit(7), false},
    {Qt::Key_ParenLeft, vk::digit(8), false},
    {Qt::Key_ParenRight, vk::digit(9), false},
    {Qt::Key_Equal, vk::digit(0), false},
    {Qt::Key_Apostrophe, vk::kOem4, false},
    {Qt::Key_Question, vk::kOem4, false},
    {Qt::Key_exclamdown, vk::kOem6, false},
    {Qt::Key_questiondown, vk::kOem6, false},
    {Qt::Key_QuoteLeft, vk::kOem1, false},
    {Qt::Key_AsciiCircum, vk::kOem1, false},
    {Qt::Key_BracketLeft, vk::kOem1, false},
    {Qt::Key_Dead_Grave, vk::kOem1, false},
    {Qt::Key_Dead_Circumflex, vk::kOem1, false},
    {Qt::Key_Plus, vk::kOemPlus, false},
    {Qt::Key_Asterisk, vk::kOemPlus, false},
    {Qt::Key_BracketRight, vk::kOemPlus, false},
    {Qt::Key_Ntilde, vk::kOem3, false},
    {Qt::Key_acute, vk::kOem7, false},
    {Qt::Key_diaeresis, vk::kOem7, false},
    {Qt::Key_BraceLeft, vk::kOem7, false},
    {Qt::Key_Dead_Acute, vk::kOem7, false},
    {Qt::Key_Dead_Diaeresis, vk::kOem7, false},
    {Qt::Key_Ccedilla, vk::kOem2, false},
    {Qt::Key_BraceRight, vk::kOem2, false},
    {Qt::Key_Less, vk::kOem102, false},
    {Qt::Key_Greater, vk::kOem102, false},
};

// Keys of the numeric keypad (Qt::KeypadModifier set).
constexpr KeyRow kKeypadKeys[] = {
    {Qt::Key_Asterisk, vk::kMultiply, false},
    {Qt::Key_Plus, vk::kAdd, false},
    {Qt::Key_Minus, vk::kSubtract, false},
    {Qt::Key_Period, vk::kDecimal, false},
    {Qt::Key_Comma, vk::kDecimal, false},
    {Qt::Key_Slash, vk::kDivide, true},
    {Qt::Key_Enter, vk::kReturn, true},
    {Qt::Key_Return, vk::kReturn, true},
    // With Num Lock off the keypad moves the caret; these are not extended.
    {Qt::Key_PageUp, vk::kPrior, false},
    {Qt::Key_PageDown, vk::kNext, false},
    {Qt::Key_End, vk::kEnd, false},
    {Qt::Key_Home, vk::kHome, false},
    {Qt::Key_Left, vk::kLeft, false},
    {Qt::Key_Up, vk::kUp, false},
    {Qt::Key_Right, vk::kRight, false},
    {Qt::Key_Down, vk::kDown, false},
    {Qt::Key_Insert, vk::kInsert, false},
    {Qt::Key_Delete, vk::kDelete, false},
    {Qt::Key_Clear, vk::kClear, false},
};

struct Resolved {
    int vk = 0;
    bool extended = false;
};

Resolved resolve(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return {vk::numpad(qtKey - Qt::Key_0), false};
        for (const auto& row : kKeypadKeys)
            if (row.qtKey == qtKey) return {row.vk, row.extended};
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return {vk::kA + (qtKey - Qt::Key_A), false};
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return {vk::k0 + (qtKey - Qt::Key_0), false};
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return {vk::kF1 + (qtKey - Qt::Key_F1), false};
    for (const auto& row : kNamedKeys)
        if (row.qtKey == qtKey) return {row.vk, row.extended};
    return {};
}

bool isLetterKey(int qtKey) { return qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z; }

// Ctrl and Alt together is how Windows reports AltGr: characters still come.
bool altOnly(Qt::KeyboardModifiers m) {
    return m.testFlag(Qt::AltModifier) && !m.testFlag(Qt::ControlModifier);
}
bool ctrlOnly(Qt::KeyboardModifiers m) {
    return m.testFlag(Qt::ControlModifier) && !m.testFlag(Qt::AltModifier);
}

}  // namespace

int virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) { return resolve(qtKey, modifiers).vk; }

std::optional<unsigned char> charOf(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    if (ctrlOnly(modifiers)) {
        if (isLetterKey(qtKey)) return static_cast<unsigned char>(qtKey - Qt::Key_A + 1);
        switch (qtKey) {
            case Qt::Key_BracketLeft: return 27;
            case Qt::Key_Backslash: return 28;
            case Qt::Key_BracketRight: return 29;
            case Qt::Key_Return:
            case Qt::Key_Enter: return 10;
            case Qt::Key_Backspace: return 127;
            case Qt::Key_Space: return ' ';
            default: return std::nullopt;
        }
    }
    switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Escape: return 27;
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 9;
        default: break;
    }
    const int code = virtualKeyOf(qtKey, modifiers);
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Keys that move or command produce no character, even if Qt sends text.
    if (code == 0 && text.isEmpty()) return std::nullopt;
    if ((code >= vk::kPrior && code <= vk::kHelp) || (code >= vk::kF1 && code <= vk::kF1 + 23) ||
        code == vk::kShift || code == vk::kControl || code == vk::kMenu || code == vk::kPause ||
        code == vk::kCapital || code == vk::kNumLock || code == vk::kScroll || code == vk::kLWin ||
        code == vk::kApps || code == vk::kClear)
        return std::nullopt;
    if (!text.isEmpty()) {
        const char32_t cp = text.at(0).isHighSurrogate() && text.size() > 1
                                ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                                : text.at(0).unicode();
        if (cp < 0x20 || cp == 0x7F) return std::nullopt;
        const int byte = platform::unicodeToCp1252(cp);
        if (byte < 0) return std::nullopt;
        return static_cast<unsigned char>(byte);
    }
    // Synthetic events may come without text.
    if (isLetterKey(qtKey)) return static_cast<unsigned char>((shift ? 'A' : 'a') + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9 && (keypad || !shift))
        return static_cast<unsigned char>('0' + (qtKey - Qt::Key_0));
    if (qtKey == Qt::Key_Space) return ' ';
    if (keypad) {
        switch (qtKey) {
            case Qt::Key_Asterisk: return '*';
            case Qt::Key_Plus: return '+';
            case Qt::Key_Minus: return '-';
            case Qt::Key_Slash: return '/';
            case Qt::Key_Period: return '.';
            case Qt::Key_Comma: return ',';
            default: break;
        }
    }
    if (qtKey > 0x20 && qtKey <= 0xFF && !(qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) {
        const int byte = platform::unicodeToCp1252(static_cast<char32_t>(qtKey));
        if (byte >= 0) {
            unsigned char b = static_cast<unsigned char>(byte);
            return shift ? b : platform::cp1252Lower(b);
        }
    }
    return std::nullopt;
}

std::vector<KeyMessage> keyPressMessages(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text,
                                         bool autoRepeat) {
    std::vector<KeyMessage> out;
    const Resolved key = resolve(qtKey, modifiers);
    const auto ch = charOf(qtKey, modifiers, text);
    if (key.vk == 0 && !ch) return out;
    const bool sys = altOnly(modifiers);
    std::uint32_t flags = kKeyRepeatOne;
    if (key.extended) flags |= kKeyExtended;
    if (modifiers.testFlag(Qt::AltModifier)) flags |= kKeyAltDown;
    if (autoRepeat) flags |= kKeyWasDown;
    if (key.vk != 0) out.push_back({sys ? KeyMessageKind::SysKeyDown : KeyMessageKind::KeyDown, key.vk, flags});
    if (ch) out.push_back({sys ? KeyMessageKind::SysChar : KeyMessageKind::KeyChar, *ch, flags});
    return out;
}

std::vector<KeyMessage> keyPressMessages(const QKeyEvent& event) {
    return keyPressMessages(event.key(), event.modifiers(), event.text(), event.isAutoRepeat());
}

std::vector<KeyMessage> keyReleaseMessages(int qtKey, Qt::KeyboardModifiers modifiers) {
    const Resolved key = resolve(qtKey, modifiers);
    if (key.vk == 0) return {};
    std::uint32_t flags = kKeyRepeatOne | kKeyWasDown | kKeyReleased;
    if (key.extended) flags |= kKeyExtended;
    if (modifiers.testFlag(Qt::AltModifier)) flags |= kKeyAltDown;
    return {{altOnly(modifiers) ? KeyMessageKind::SysKeyUp : KeyMessageKind::KeyUp, key.vk, flags}};
}

QtKeyChord qtKeyOf(int virtualKey) {
    if (virtualKey >= vk::kA && virtualKey <= vk::kA + 25) return {Qt::Key_A + (virtualKey - vk::kA), {}};
    if (virtualKey >= vk::k0 && virtualKey <= vk::k0 + 9) return {Qt::Key_0 + (virtualKey - vk::k0), {}};
    if (virtualKey >= vk::kF1 && virtualKey <= vk::kF1 + 23) return {Qt::Key_F1 + (virtualKey - vk::kF1), {}};
    if (virtualKey >= vk::kNumpad0 && virtualKey <= vk::kNumpad0 + 9)
        return {Qt::Key_0 + (virtualKey - vk::kNumpad0), Qt::KeypadModifier};
    switch (virtualKey) {
        case vk::kMultiply: return {Qt::Key_Asterisk, Qt::KeypadModifier};
        case vk::kAdd: return {Qt::Key_Plus, Qt::KeypadModifier};
        case vk::kSubtract: return {Qt::Key_Minus, Qt::KeypadModifier};
        case vk::kDecimal: return {Qt::Key_Period, Qt::KeypadModifier};
        case vk::kDivide: return {Qt::Key_Slash, Qt::KeypadModifier};
        // The unshifted symbol of each key on a Spanish keyboard.
        case vk::kOem1: return {Qt::Key_QuoteLeft, {}};
        case vk::kOemPlus: return {Qt::Key_Plus, {}};
        case vk::kOemComma: return {Qt::Key_Comma, {}};
        case vk::kOemMinus: return {Qt::Key_Minus, {}};
        case vk::kOemPeriod: return {Qt::Key_Period, {}};
        case vk::kOem2: return {Qt::Key_Ccedilla, {}};
        case vk::kOem3: return {Qt::Key_Ntilde, {}};
        case vk::kOem4: return {Qt::Key_Apostrophe, {}};
        case vk::kOem5: return {Qt::Key_masculine, {}};
        case vk::kOem6: return {Qt::Key_exclamdown, {}};
        case vk::kOem7: return {Qt::Key_acute, {}};
        case vk::kOem102: return {Qt::Key_Less, {}};
        default: break;
    }
    for (const auto& row : kNamedKeys)
        if (row.vk == virtualKey) return {row.qtKey, {}};
    return {};
}

}  // namespace zx::kit
