// Windows virtual-key codes, as keys reach scripts and kit objects.
//
// Scripts compare key codes with the numbers Windows uses (F1 = 112,
// VK_RETURN = 13, "," = 188), so every key the kit hands on carries them.
#pragma once

namespace zx::kit::vk {

inline constexpr int kBack = 0x08;
inline constexpr int kTab = 0x09;
inline constexpr int kClear = 0x0C;
inline constexpr int kReturn = 0x0D;
inline constexpr int kShift = 0x10;
inline constexpr int kControl = 0x11;
inline constexpr int kMenu = 0x12;  // Alt
inline constexpr int kPause = 0x13;
inline constexpr int kCapital = 0x14;  // Caps Lock
inline constexpr int kEscape = 0x1B;
inline constexpr int kSpace = 0x20;
inline constexpr int kPrior = 0x21;  // Page Up
inline constexpr int kNext = 0x22;   // Page Down
inline constexpr int kEnd = 0x23;
inline constexpr int kHome = 0x24;
inline constexpr int kLeft = 0x25;
inline constexpr int kUp = 0x26;
inline constexpr int kRight = 0x27;
inline constexpr int kDown = 0x28;
inline constexpr int kSnapshot = 0x2C;  // Print Screen
inline constexpr int kInsert = 0x2D;
inline constexpr int kDelete = 0x2E;
inline constexpr int kHelp = 0x2F;
inline constexpr int k0 = 0x30;  // '0'..'9' are 0x30..0x39
inline constexpr int kA = 0x41;  // 'A'..'Z' are 0x41..0x5A
inline constexpr int kLWin = 0x5B;
inline constexpr int kApps = 0x5D;  // context-menu key
inline constexpr int kNumpad0 = 0x60;  // numpad digits are 0x60..0x69
inline constexpr int kMultiply = 0x6A;
inline constexpr int kAdd = 0x6B;
inline constexpr int kSeparator = 0x6C;
inline constexpr int kSubtract = 0x6D;
inline constexpr int kDecimal = 0x6E;
inline constexpr int kDivide = 0x6F;
inline constexpr int kF1 = 0x70;  // F1..F24 are 0x70..0x87
inline constexpr int kF2 = 0x71;
inline constexpr int kF3 = 0x72;
inline constexpr int kF4 = 0x73;
inline constexpr int kF5 = 0x74;
inline constexpr int kF6 = 0x75;
inline constexpr int kF7 = 0x76;
inline constexpr int kF8 = 0x77;
inline constexpr int kF9 = 0x78;
inline constexpr int kF10 = 0x79;
inline constexpr int kF11 = 0x7A;
inline constexpr int kF12 = 0x7B;
inline constexpr int kNumLock = 0x90;
inline constexpr int kScroll = 0x91;
inline constexpr int kOem1 = 0xBA;       // ';' ':' on a US keyboard
inline constexpr int kOemPlus = 0xBB;    // '=' '+'
inline constexpr int kOemComma = 0xBC;   // ',' '<'
inline constexpr int kOemMinus = 0xBD;   // '-' '_'
inline constexpr int kOemPeriod = 0xBE;  // '.' '>'
inline constexpr int kOem2 = 0xBF;       // '/' '?'
inline constexpr int kOem3 = 0xC0;       // '`' '~' (the Ñ key on a Spanish keyboard)
inline constexpr int kOem4 = 0xDB;       // '[' '{'
inline constexpr int kOem5 = 0xDC;       // '\' '|'
inline constexpr int kOem6 = 0xDD;       // ']' '}'
inline constexpr int kOem7 = 0xDE;       // quote
inline constexpr int kOem102 = 0xE2;     // '<' '>' beside left Shift on European keyboards

constexpr int digit(int n) { return k0 + n; }
constexpr int letter(char upper) { return kA + (upper - 'A'); }
constexpr int function(int n) { return kF1 + n - 1; }
constexpr int numpad(int n) { return kNumpad0 + n; }

}  // namespace zx::kit::vk
