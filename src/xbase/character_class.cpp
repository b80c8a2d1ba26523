#include "xbase/character_class.h"

#include "platform/codec.h"

namespace zx::xbase {

bool isLetter(unsigned char c) noexcept {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    switch (c) {
        case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
        case 0xAA: case 0xB5: case 0xBA: return true;
        default: break;
    }
    return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

bool isUpperLetter(unsigned char c) noexcept { return isLetter(c) && platform::cp1252Lower(c) != c; }

bool isLowerLetter(unsigned char c) noexcept {
    return isLetter(c) && !isUpperLetter(c) && c != 0xAA && c != 0xBA;
}

}  // namespace zx::xbase
