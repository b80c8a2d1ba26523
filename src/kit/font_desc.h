// A font as programs describe one: face, width, height, weights and angle.
//
// Heights follow the Windows rule: a negative height is the character height
// in pixels, a positive one the cell height (character plus internal
// leading), 0 the default size. A width of 0 keeps the face's own width;
// another width is the average character width in pixels. The angle
// (escapement) is in tenths of a degree, counter-clockwise; QFont has no
// angle, so painting code rotates by angleDegrees().
#pragma once

#include <string>

// Qt's font is only named here: the boxes' descriptions (kit/prompt.h) carry
// a FontDesc into areas that show boxes without Qt. The code that converts
// includes <QFont>.
class QFont;

namespace zx::kit {

struct FontDesc {
    std::string face;  // Windows-1252
    int width = 0;
    int height = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int escapement = 0;  // tenths of a degree
    int weight = 0;      // 100..900; 0 takes 400, or 700 when bold

    double angleDegrees() const { return escapement / 10.0; }
    int effectiveWeight() const;
    bool operator==(const FontDesc&) const = default;
};

QFont toQFont(const FontDesc& wanted);

// The description of a Qt font (a font picker's answer): face, negative
// pixel height, weight, italic, underline and strike-out.
FontDesc fontDescOf(const QFont& font);

}  // namespace zx::kit
