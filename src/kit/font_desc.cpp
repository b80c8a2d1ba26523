#include "kit/font_desc.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include "kit/application.h"
#include "kit/qt_text.h"
#include "platform/codec.h"

namespace zx::kit {

namespace {

// Faces the Windows programs named, with the kind of face to fall back to
// when the exact one is not installed.
QFont::StyleHint styleHintOf(const std::string& face) {
    const std::string f = platform::cp1252Upper(face);
    if (f.find("COURIER") != std::string::npos || f.find("CURIER") != std::string::npos ||
        f.find("MONO") != std::string::npos || f.find("CONSOLAS") != std::string::npos ||
        f.find("LUCIDA CONSOLE") != std::string::npos)
        return QFont::Monospace;
    if (f.find("TIMES") != std::string::npos || f.find("GEORGIA") != std::string::npos ||
        (f.find("SERIF") != std::string::npos && f.find("SANS") == std::string::npos))
        return QFont::Serif;
    return QFont::SansSerif;
}

}  // namespace

int FontDesc::effectiveWeight() const {
    if (weight > 0) return std::clamp(weight, 100, 900);
    return bold ? 700 : 400;
}

QFont toQFont(const FontDesc& wanted) {
    needApplication();
    // Measuring needs the font database of a GUI application; without one a
    // cell height counts as the character height and widths are ignored.
    const bool canMeasure = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    QFont font;
    if (!wanted.face.empty()) {
        font.setFamily(toQString(wanted.face));
        font.setStyleHint(styleHintOf(wanted.face));
    }
    font.setWeight(static_cast<QFont::Weight>(wanted.effectiveWeight()));
    font.setItalic(wanted.italic);
    font.setUnderline(wanted.underline);
    font.setStrikeOut(wanted.strikeOut);
    if (wanted.height < 0) {
        font.setPixelSize(-wanted.height);
    } else if (wanted.height > 0) {
        // A cell height: scale the character size so that ascent plus descent fits.
        font.setPixelSize(wanted.height);
        const double cell = canMeasure ? QFontMetricsF(font).height() : 0;
        if (cell > 0) font.setPixelSize(std::max(1, static_cast<int>(std::lround(wanted.height * wanted.height / cell))));
    }
    if (wanted.width > 0 && canMeasure) {
        const double average = QFontMetricsF(font).averageCharWidth();
        if (average > 0) {
            const int stretch = static_cast<int>(std::lround(100.0 * wanted.width / average));
            font.setStretch(std::clamp(stretch, 1, 4000));
        }
    }
    return font;
}

FontDesc fontDescOf(const QFont& font) {
    FontDesc out;
    out.face = fromQString(font.family());
    int pixels = font.pixelSize();
    if (pixels <= 0 && font.pointSizeF() > 0) pixels = static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    out.height = pixels > 0 ? -pixels : 0;
    out.weight = std::clamp(static_cast<int>(font.weight()), 100, 900);
    out.bold = out.weight >= 600;
    out.italic = font.italic();
    out.underline = font.underline();
    out.strikeOut = font.strikeOut();
    return out;
}

}  // namespace zx::kit
