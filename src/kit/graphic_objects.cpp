/*
 * Turns script objects into Qt drawing values by reading their slots directly, without sending
 * them messages. The font, brush and cursor readers first check the class through objectOfClass,
 * then take each member through slotOf, which answers NIL instead of failing when a slot is not
 * there. Brushes and cursors may name a picture file, and both load it through loadPicture. A
 * wrong class or unreadable picture never raises an error: the caller gets an empty result,
 * NoBrush or a null pixmap.
 */
#include "kit/graphic_objects.h"

#include <filesystem>
#include <system_error>

#include <QImageReader>
#include <QString>

#include "kit/application.h"
#include "kit/kit_slots.h"
#include "kit/member_values.h"
#include "kit/win_color.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/object.h"

namespace zx::kit {

namespace {

// Walks up the parent chain, so an object of a script class derived from the wanted one is
// accepted too. The pointer is borrowed from the value and must not outlive the object.
const xbase::Object* objectOfClass(const xbase::Value& v, std::string_view className) {
    const xbase::Value& o = v.deref();
    if (!o.isObject()) return nullptr;
    for (const xbase::Class* c = &o.object().cls(); c; c = c->parent())
        if (platform::cp1252EqualsNoCase(c->name(), className)) return &o.object();
    return nullptr;
}

const xbase::Value& slotOf(const xbase::Object* o, int index) {
    // Static because the function answers a reference: the NIL must still exist after the return.
    static const xbase::Value nil;
    if (o == nullptr || index < 0 || static_cast<std::size_t>(index) >= o->slotCount()) return nil;
    // slot() is called on a non-const object, hence the cast; the result goes out as const, so
    // callers only read.
    return const_cast<xbase::Object*>(o)->slot(index);
}


}  // namespace

std::optional<FontDesc> fontDescOfObject(const xbase::Value& font) {
    const xbase::Object* o = objectOfClass(font, "TFONT");
    if (o == nullptr) return std::nullopt;
    FontDesc desc;
    const xbase::Value& face = slotOf(o, slot::font::cFaceName);
    if (face.isText()) desc.face = std::string(face.text());
    desc.width = memberInt(slotOf(o, slot::font::nWidth));
    desc.height = memberInt(slotOf(o, slot::font::nHeight));
    desc.bold = isTrue(slotOf(o, slot::font::lBold));
    desc.italic = isTrue(slotOf(o, slot::font::lItalic));
    desc.underline = isTrue(slotOf(o, slot::font::lUnderline));
    desc.strikeOut = isTrue(slotOf(o, slot::font::lStrikeOut));
    desc.escapement = memberInt(slotOf(o, slot::font::nEscapement));
    desc.weight = memberInt(slotOf(o, slot::font::nWeight));
    return desc;
}

QBrush brushOfObject(const xbase::Value& brush) {
    const xbase::Object* o = objectOfClass(brush, "TBRUSH");
    if (o == nullptr) return QBrush(Qt::NoBrush);
    const xbase::Value& file = slotOf(o, slot::brush::cBmpFile);
    if (file.isText() && !file.text().empty()) {
        const QPixmap picture = loadPicture(file.text());
        // A picture that cannot be loaded does not end the search: the object's colour is tried
        // next.
        if (!picture.isNull()) return QBrush(picture);
    }
    const xbase::Value& color = slotOf(o, slot::brush::nRGBColor);
    if (color.isNumber() && isColorNumber(color.num())) return QBrush(toQColor(color.num()));
    return QBrush(Qt::NoBrush);
}

std::optional<Qt::CursorShape> cursorShapeOfName(std::string_view name) {
    const std::string n = platform::cp1252Upper(name);
    if (n == "HAND") return Qt::PointingHandCursor;
    if (n == "WAIT") return Qt::WaitCursor;
    if (n == "ARROW") return Qt::ArrowCursor;
    if (n == "IBEAM") return Qt::IBeamCursor;
    if (n == "CROSS") return Qt::CrossCursor;
    if (n == "SIZENS") return Qt::SizeVerCursor;
    if (n == "SIZEWE") return Qt::SizeHorCursor;
    if (n == "SIZEALL") return Qt::SizeAllCursor;
    if (n == "NO") return Qt::ForbiddenCursor;
    if (n == "HELP") return Qt::WhatsThisCursor;
    if (n == "DRAG") return Qt::DragMoveCursor;
    return std::nullopt;
}

std::optional<QCursor> cursorOfObject(const xbase::Value& cursor) {
    const xbase::Object* o = objectOfClass(cursor, "TCURSOR");
    if (o == nullptr) return std::nullopt;
    const xbase::Value& name = slotOf(o, slot::cursor::cResName);
    if (!name.isText()) return std::nullopt;
    // Predefined names win over files: "hand" gives the pointing hand even if a file of that name
    // exists.
    if (auto shape = cursorShapeOfName(name.text())) return QCursor(*shape);
    const QPixmap picture = loadPicture(name.text());
    if (!picture.isNull()) return QCursor(picture);
    return std::nullopt;
}

QPixmap loadPicture(std::string_view fileName) {
    if (fileName.empty()) return {};
    // Must come before any QPixmap is made, since Qt needs a running GUI application for pixmaps.
    needApplication();
    const std::filesystem::path path = platform::resolvePath(fileName);
    // A file named with its suffix that is not there: nothing to read (the
    // reader would try the name again with every picture suffix it knows,
    // loading each format's plug-in to list them).
    std::error_code missing;
    if (path.has_extension() && !std::filesystem::is_regular_file(path, missing)) return {};
    QImageReader reader(QString::fromStdString(path.string()));
    // The format is taken from the file's bytes, not its suffix, so a PNG saved as "logo.bmp"
    // still loads.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

}  // namespace zx::kit
