// Texts crossing into Qt and back. Inside the program every text is
// Windows-1252; Qt wants UTF-16. Convert only here, at the edge.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace zx::kit {

QString toQString(std::string_view cp1252);
// Characters outside Windows-1252 become '?'.
std::string fromQString(const QString& text);

}  // namespace zx::kit
