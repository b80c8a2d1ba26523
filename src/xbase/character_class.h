// Character classes of Windows-1252 text as ISALPHA, ISUPPER and ISLOWER see
// them: the ASCII letters and the letters of the code page (Š Œ Ž š œ ž Ÿ
// ƒ ª µ º and À to ÿ except × and ÷).
#pragma once

#include <string_view>

namespace zx::xbase {

bool isLetter(unsigned char c) noexcept;
// A letter with a lower-case form (Ñ, A...).
bool isUpperLetter(unsigned char c) noexcept;
// A letter that is not upper case; ª and º have no case and are neither.
bool isLowerLetter(unsigned char c) noexcept;

inline bool isDigitChar(unsigned char c) noexcept { return c >= '0' && c <= '9'; }
// Every character a digit (true for "").
inline bool isAllDigits(std::string_view s) noexcept {
    for (char c : s)
        if (!isDigitChar(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace zx::xbase
