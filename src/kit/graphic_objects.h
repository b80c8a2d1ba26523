// The drawing objects scripts hand to windows, read from their members:
// fonts (TFont), brushes (TBrush), cursors (TCursor), and bitmap files.
#pragma once

#include <optional>
#include <string_view>

#include <QFont>
#include <QBrush>
#include <QCursor>
#include <QPixmap>

#include "kit/font_desc.h"
#include "xbase/value.h"

namespace zx::kit {

// The font a TFont object describes; nothing for anything else.
std::optional<FontDesc> fontDescOfObject(const xbase::Value& font);
// The brush of a TBrush object: a bitmap tiled, or a solid colour; Qt's
// NoBrush for anything else.
QBrush brushOfObject(const xbase::Value& brush);
// The cursor of a TCursor object; nothing for anything else.
std::optional<QCursor> cursorOfObject(const xbase::Value& cursor);
// The cursor of a predefined name ("HAND", "WAIT", "ARROW", "IBEAM",
// "CROSS", "SIZENS", "SIZEWE", "SIZEALL", "NO", "HELP", "DRAG"), compared
// without case.
std::optional<Qt::CursorShape> cursorShapeOfName(std::string_view name);
// A picture file named as the program names it (Windows-1252, "\" or "/",
// any case); a null pixmap when it cannot be read.
QPixmap loadPicture(std::string_view fileName);

}  // namespace zx::kit
