// Windows colour numbers: red in the low byte, then green, then blue
// (RGB(r, g, b) = r + g * 256 + b * 65536). Colours stay numbers everywhere
// in the program and become QColor only when painting.
#pragma once

#include <cstdint>

#include <QColor>

namespace zx::kit {

constexpr std::uint32_t rgb(int red, int green, int blue) {
    return static_cast<std::uint32_t>(red & 0xFF) | (static_cast<std::uint32_t>(green & 0xFF) << 8) |
           (static_cast<std::uint32_t>(blue & 0xFF) << 16);
}
constexpr int redOf(std::uint32_t color) { return static_cast<int>(color & 0xFF); }
constexpr int greenOf(std::uint32_t color) { return static_cast<int>((color >> 8) & 0xFF); }
constexpr int blueOf(std::uint32_t color) { return static_cast<int>((color >> 16) & 0xFF); }

// Whether a number is a colour at all: 0 to 0xFFFFFF. Anything else (nil
// turned into -1, a fraction, a number past 24 bits) means "no colour": the
// widget keeps its default.
bool isColorNumber(double number);

// The QColor of a colour number; an invalid QColor when it is none.
QColor toQColor(double number);
// The colour number of a QColor (alpha dropped); 0 for an invalid one.
std::uint32_t fromQColor(const QColor& color);

}  // namespace zx::kit
