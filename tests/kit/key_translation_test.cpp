#include "kit/key_translation.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include "kit/key_state.h"
#include "kit/virtual_key.h"

namespace zx::kit {
namespace {

using K = KeyMessageKind;
constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kAlt = Qt::AltModifier;
constexpr auto kPad = Qt::KeypadModifier;

struct KeyCase {
    const char* name;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    const char16_t* text;
    int vk;        // expected KeyDown code (0: no KeyDown)
    int ch;        // expected KeyChar byte (-1: none)
    bool system;   // SysKeyDown / SysChar
    bool extended;
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, PressGivesKeyDownThenKeyChar) {
    const KeyCase& c = GetParam();
    const auto messages = keyPressMessages(c.qtKey, c.modifiers, QString::fromUtf16(c.text));
    std::size_t i = 0;
    if (c.vk != 0) {
        ASSERT_LT(i, messages.size()) << c.name;
        EXPECT_EQ(messages[i].kind, c.system ? K::SysKeyDown : K::KeyDown) << c.name;
        EXPECT_EQ(messages[i].code, c.vk) << c.name;
        EXPECT_EQ((messages[i].flags & kKeyExtended) != 0, c.extended) << c.name;
        EXPECT_EQ(messages[i].flags & 0xFFFF, 1u) << c.name << ": repeat count";
        ++i;
    }
    if (c.ch >= 0) {
        ASSERT_LT(i, messages.size()) << c.name;
        EXPECT_EQ(messages[i].kind, c.system ? K::SysChar : K::KeyChar) << c.name;
        EXPECT_EQ(messages[i].code, c.ch) << c.name;
        ++i;
    }
    EXPECT_EQ(messages.size(), i) << c.name;
}

const KeyCase kKeys[] = {
    // Function keys.
    {"F1", Qt::Key_F1, kNone, u"", 112, -1, false, false},
    {"F3", Qt::Key_F3, kNone, u"", 114, -1, false, false},
    {"F4", Qt::Key_F4, kNone, u"", 115, -1, false, false},
    {"Ctrl+F4", Qt::Key_F4, kCtrl, u"", 115, -1, false, false},
    {"Ctrl+F6", Qt::Key_F6, kCtrl, u"", 117, -1, false, false},
    {"F9", Qt::Key_F9, kNone, u"", 120, -1, false, false},
    {"F10", Qt::Key_F10, kNone, u"", 121, -1, false, false},
    {"F12", Qt::Key_F12, kNone, u"", 123, -1, false, false},
    // Enter, Escape, Tab, Backspace, Space.
    {"Return", Qt::Key_Return, kNone, u"\r", 13, 13, false, false},
    {"keypad Enter", Qt::Key_Enter, kPad, u"\r", 13, 13, false, true},
    {"Ctrl+Return", Qt::Key_Return, kCtrl, u"", 13, 10, false, false},
    {"Escape", Qt::Key_Escape, kNone, u"\x1b", 27, 27, false, false},
    {"Tab", Qt::Key_Tab, kNone, u"\t", 9, 9, false, false},
    {"Shift+Tab", Qt::Key_Backtab, kShift, u"", 9, 9, false, false},
    {"Backspace", Qt::Key_Backspace, kNone, u"\b", 8, 8, false, false},
    {"Ctrl+Backspace", Qt::Key_Backspace, kCtrl, u"", 8, 127, false, false},
    {"Space", Qt::Key_Space, kNone, u" ", 32, ' ', false, false},
    // Caret keys: no character, extended.
    {"Left", Qt::Key_Left, kNone, u"", 37, -1, false, true},
    {"Up", Qt::Key_Up, kNone, u"", 38, -1, false, true},
    {"Right", Qt::Key_Right, kNone, u"", 39, -1, false, true},
    {"Down", Qt::Key_Down, kNone, u"", 40, -1, false, true},
    {"Home", Qt::Key_Home, kNone, u"", 36, -1, false, true},
    {"End", Qt::Key_End, kNone, u"", 35, -1, false, true},
    {"PgUp", Qt::Key_PageUp, kNone, u"", 33, -1, false, true},
    {"PgDn", Qt::Key_PageDown, kNone, u"", 34, -1, false, true},
    {"Insert", Qt::Key_Insert, kNone, u"", 45, -1, false, true},
    {"Delete", Qt::Key_Delete, kNone, u"\x7f", 46, -1, false, true},
    {"keypad Home (Num Lock off)", Qt::Key_Home, kPad, u"", 36, -1, false, false},
    // Letters and digits.
    {"a", Qt::Key_A, kNone, u"a", 65, 'a', false, false},
    {"Shift+A", Qt::Key_A, kShift, u"A", 65, 'A', false, false},
    {"z without text", Qt::Key_Z, kNone, u"", 90, 'z', false, false},
    {"Ctrl+A", Qt::Key_A, kCtrl, u"\x01", 65, 1, false, false},
    {"Ctrl+Y", Qt::Key_Y, kCtrl, u"\x19", 89, 25, false, false},
    {"Ctrl+Shift+Z", Qt::Key_Z, kCtrl | kShift, u"", 90, 26, false, false},
    {"Alt+F", Qt::Key_F, kAlt, u"f", 70, 'f', true, false},
    {"Alt+F4", Qt::Key_F4, kAlt, u"", 115, -1, true, false},
    {"0", Qt::Key_0, kNone, u"0", 48, '0', false, false},
    {"9", Qt::Key_9, kNone, u"9", 57, '9', false, false},
    {"Ctrl+5", Qt::Key_5, kCtrl, u"", 53, -1, false, false},
    // Numeric keypad.
    {"keypad 0", Qt::Key_0, kPad, u"0", 96, '0', false, false},
    {"keypad 7", Qt::Key_7, kPad, u"7", 103, '7', false, false},
    {"keypad *", Qt::Key_Asterisk, kPad, u"*", 106, '*', false, false},
    {"keypad +", Qt::Key_Plus, kPad, u"+", 107, '+', false, false},
    {"keypad -", Qt::Key_Minus, kPad, u"-", 109, '-', false, false},
    {"keypad decimal", Qt::Key_Period, kPad, u".", 110, '.', false, false},
    {"keypad /", Qt::Key_Slash, kPad, u"/", 111, '/', false, true},
    // Symbols.
    {"comma", Qt::Key_Comma, kNone, u",", 188, ',', false, false},
    {"period", Qt::Key_Period, kNone, u".", 190, '.', false, false},
    {"minus", Qt::Key_Minus, kNone, u"-", 189, '-', false, false},
    {"semicolon (Shift+comma)", Qt::Key_Semicolon, kShift, u";", 188, ';', false, false},
    {"plus", Qt::Key_Plus, kNone, u"+", 187, '+', false, false},
    {"enye", Qt::Key_Ntilde, kNone, u"ñ", 192, 0xF1, false, false},
    {"Shift+enye", Qt::Key_Ntilde, kShift, u"Ñ", 192, 0xD1, false, false},
    {"c cedilla", Qt::Key_Ccedilla, kNone, u"ç", 191, 0xE7, false, false},
    {"AltGr euro", 0x20AC, kCtrl | kAlt, u"€", 69, 0x80, false, false},
    {"AltGr at", Qt::Key_At, kCtrl | kAlt, u"@", 50, '@', false, false},
    {"accented a from a dead key", Qt::Key_Aacute, kNone, u"á", 0, 0xE1, false, false},
    {"dead acute alone", Qt::Key_Dead_Acute, kNone, u"", 222, -1, false, false},
    {"Ctrl+[", Qt::Key_BracketLeft, kCtrl, u"", 186, 27, false, false},
    {"character outside the code page", Qt::Key_unknown, kNone, u"\u4e2d", 0, -1, false, false},
    // Modifiers and locks.
    {"Shift", Qt::Key_Shift, kShift, u"", 16, -1, false, false},
    {"Control", Qt::Key_Control, kCtrl, u"", 17, -1, false, false},
    {"Caps Lock", Qt::Key_CapsLock, kNone, u"", 20, -1, false, false},
    {"Pause", Qt::Key_Pause, kNone, u"", 19, -1, false, false},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::ValuesIn(kKeys));

TEST(KeyTranslation, AutoRepeatAndReleaseBits) {
    const auto repeat = keyPressMessages(Qt::Key_Down, Qt::NoModifier, {}, true);
    ASSERT_EQ(repeat.size(), 1u);
    EXPECT_NE(repeat[0].flags & kKeyWasDown, 0u);

    const auto up = keyReleaseMessages(Qt::Key_Down, Qt::NoModifier);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].kind, K::KeyUp);
    EXPECT_EQ(up[0].code, vk::kDown);
    EXPECT_NE(up[0].flags & kKeyReleased, 0u);
    EXPECT_NE(up[0].flags & kKeyExtended, 0u);

    const auto altUp = keyReleaseMessages(Qt::Key_X, Qt::AltModifier);
    ASSERT_EQ(altUp.size(), 1u);
    EXPECT_EQ(altUp[0].kind, K::SysKeyUp);
    EXPECT_TRUE(keyReleaseMessages(Qt::Key_unknown, Qt::NoModifier).empty());
}

TEST(KeyTranslation, FromQKeyEvent) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
    const auto messages = keyPressMessages(event);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], (KeyMessage{K::KeyDown, 119, kKeyRepeatOne}));
}

TEST(KeyTranslation, VirtualKeysGoBackToQtKeys) {
    // Every code that a Qt key produces can be produced again from the code.
    const int codes[] = {vk::kReturn, vk::kEscape, vk::kTab,    vk::kBack,      vk::kLeft,      vk::kDelete,
                         vk::kF1,     vk::kF12,    vk::kA + 7,  vk::digit(3),   vk::numpad(5),  vk::kDecimal,
                         vk::kOemComma, vk::kOemPeriod, vk::kOemMinus, vk::kOem3, vk::kOem102, vk::kMultiply};
    for (int code : codes) {
        const QtKeyChord chord = qtKeyOf(code);
        ASSERT_NE(chord.key, 0) << code;
        EXPECT_EQ(virtualKeyOf(chord.key, chord.modifiers), code) << code;
    }
    EXPECT_EQ(qtKeyOf(0x07).key, 0);
}

TEST(KeyState, TracksPressesModifiersAndToggles) {
    KeyState state;
    state.setModifiers(Qt::ShiftModifier);
    EXPECT_TRUE(state.isDown(vk::kShift));
    EXPECT_FALSE(state.isDown(vk::kControl));
    state.press(vk::kTab);
    EXPECT_TRUE(state.isDown(vk::kTab));
    state.release(vk::kTab);
    EXPECT_FALSE(state.isDown(vk::kTab));

    state.press(vk::kCapital);
    state.press(vk::kCapital);  // auto-repeat does not toggle again
    state.release(vk::kCapital);
    EXPECT_TRUE(state.isToggled(vk::kCapital));
    state.press(vk::kCapital);
    state.release(vk::kCapital);
    EXPECT_FALSE(state.isToggled(vk::kCapital));

    EXPECT_FALSE(state.isDown(0));
    EXPECT_FALSE(state.isDown(999));
    state.press(999);  // out of range: ignored
    state.reset();
    EXPECT_FALSE(state.isDown(vk::kShift));
}

}  // namespace
}  // namespace zx::kit
