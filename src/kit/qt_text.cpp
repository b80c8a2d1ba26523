#include "kit/qt_text.h"

#include "platform/codec.h"

namespace zx::kit {

QString toQString(std::string_view cp1252) {
    const std::u16string utf16 = platform::cp1252ToUtf16(cp1252);
    return QString(reinterpret_cast<const QChar*>(utf16.data()), static_cast<qsizetype>(utf16.size()));
}

std::string fromQString(const QString& text) {
    return platform::utf16ToCp1252(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

}  // namespace zx::kit
