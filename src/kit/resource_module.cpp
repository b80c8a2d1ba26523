/*
 * Loads resource libraries with dlopen and turns the C structures they hand out into strings,
 * pixmaps, cursors and Qt dialogs. load() finds the file, checks its exports and wraps it in a
 * shared ResourceModule, whose reading methods look up their entry point by name on each call. The
 * last shared pointer to go closes the library; g_current is one of them, so a module stays loaded
 * while it is current. dialog() copies a description out, and buildResourceDialog() makes widgets
 * from that copy, using a module just for icon pictures.
 */
#include "kit/resource_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>

#include <QBitmap>
#include <QCursor>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include "kit/qt_text.h"
#include "kit/resource_format.h"
#include "kit/text_units.h"
#include "platform/codec.h"

namespace zx::kit {

namespace {

std::filesystem::path g_folder;
std::shared_ptr<ResourceModule> g_current;
// Counts up for the whole process, so loading the same library twice gives two modules with
// different handles, 256 and 257 for example.
int g_nextHandle = 0x100;

// "glimra32.dll" is the shared library glimra32.so.
std::string libraryFileName(std::string_view name) {
    std::string base;
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char above 127 can have.
    for (char c : name) base += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "GLIMRA32.DLL" is lowered first, so it loses its ending and becomes "glimra32.so"; a name
    // without ".dll" just gains ".so".
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dll") == 0) base.resize(base.size() - 4);
    return base + ".so";
}

template <class Fn>
Fn symbolOf(void* library, const char* name) {
    return reinterpret_cast<Fn>(::dlsym(library, name));
}

}  // namespace

std::filesystem::path programFolder() {
    std::error_code ec;
    // The link names the running executable wherever it was started from. If it can't be read the
    // result is empty, and load() then refuses.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

std::filesystem::path resourceFolder() { return g_folder.empty() ? programFolder() : g_folder; }
void setResourceFolder(std::filesystem::path folder) { g_folder = std::move(folder); }

std::shared_ptr<ResourceModule> ResourceModule::load(std::string_view name) {
    const std::filesystem::path folder = resourceFolder();
    // A relative folder would be resolved against the working folder, so it is refused.
    if (folder.empty() || !folder.is_absolute()) return nullptr;
    // A name with a folder in it is never looked up: only the program's folder.
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return nullptr;
    const std::filesystem::path file = folder / libraryFileName(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    // RTLD_LOCAL keeps the symbols private, so several libraries can export the same zxres_ names
    // side by side. RTLD_NOW makes an unresolved symbol fail here instead of at a later call.
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    // Texts and dialogs are what make a library one of ours. The language and image exports may be
    // absent, so their readers check for null themselves.
    if (!symbolOf<ZxResourceStringFn>(library, "zxres_string") || !symbolOf<ZxResourceDialogFn>(library, "zxres_dialog")) {
        ::dlclose(library);
        return nullptr;
    }
    std::shared_ptr<ResourceModule> module(new ResourceModule());
    module->library_ = library;
    module->path_ = file;
    module->handle_ = g_nextHandle++;
    return module;
}

ResourceModule::~ResourceModule() {
    if (library_) ::dlclose(library_);
}

int ResourceModule::language() const {
    auto fn = symbolOf<ZxResourceLanguageFn>(library_, "zxres_language");
    // A library without this export answers language 0.
    return fn ? fn() : 0;
}

std::string ResourceModule::string(int id) const {
    auto fn = symbolOf<ZxResourceStringFn>(library_, "zxres_string");
    const char* text = fn ? fn(id) : nullptr;
    return text ? platform::utf8ToCp1252(text) : std::string();
}

std::optional<ResourceDialog> ResourceModule::dialog(std::string_view name) const {
    auto fn = symbolOf<ZxResourceDialogFn>(library_, "zxres_dialog");
    // A string_view need not end in a zero byte, and the C entry point expects one.
    const std::string key(name);
    const ZxResourceDialog* d = fn ? fn(key.c_str()) : nullptr;
    if (!d) return std::nullopt;
    // Every text and control is copied, so the result stays usable after the library is closed.
    ResourceDialog out;
    out.name = d->name ? d->name : "";
    out.caption = platform::utf8ToCp1252(d->caption ? d->caption : "");
    out.fontFace = d->fontFace ? d->fontFace : "";
    out.fontPoints = d->fontPoints;
    out.x = d->x;
    out.y = d->y;
    out.width = d->width;
    out.height = d->height;
    out.flags = d->flags;
    for (int i = 0; i < d->controlCount; ++i) {
        const ZxResourceControl& c = d->controls[i];
        out.controls.push_back(ResourceControl{c.id, c.kind ? c.kind : "", platform::utf8ToCp1252(c.text ? c.text : ""),
                                               c.x, c.y, c.width, c.height, c.flags});
    }
    return out;
}

QPixmap ResourceModule::image(const char* kind, std::string_view name, int* hotX, int* hotY) const {
    auto fn = symbolOf<ZxResourceImageFn>(library_, "zxres_image");
    const std::string key(name);
    const ZxResourceImage* img = fn ? fn(kind, key.c_str()) : nullptr;
    QPixmap out;
    // The hot spot outputs are left untouched here, so callers set them beforehand, as cursor()
    // does.
    if (!img || !img->bytes) return out;
    out.loadFromData(img->bytes, static_cast<uint>(img->size), "BMP");
    if (hotX) *hotX = img->hotX;
    if (hotY) *hotY = img->hotY;
    return out;
}

QPixmap ResourceModule::bitmap(std::string_view name) const { return image("BITMAP", name); }
QPixmap ResourceModule::icon(std::string_view name) const { return image("ICON", name); }

std::optional<QCursor> ResourceModule::cursor(std::string_view name) const {
    int x = 0, y = 0;
    QPixmap p = image("CURSOR", name, &x, &y);
    // A null pixmap means the picture was absent or its BMP bytes did not decode.
    if (p.isNull()) return std::nullopt;
    p.setMask(p.createMaskFromColor(Qt::white));  // white is see-through
    return QCursor(p, x, y);
}

std::shared_ptr<ResourceModule> currentResourceModule() { return g_current; }

std::shared_ptr<ResourceModule> setCurrentResourceModule(std::shared_ptr<ResourceModule> module) {
    // The old module is handed to the caller instead of being released here, so its library can't
    // close before the new one is in place.
    std::shared_ptr<ResourceModule> previous = std::move(g_current);
    g_current = std::move(module);
    return previous;
}

std::string resourceString(int id) { return g_current ? g_current->string(id) : std::string(); }

std::unique_ptr<QDialog> buildResourceDialog(const ResourceDialog& d, const ResourceModule* module) {
    auto dialog = std::make_unique<QDialog>();
    dialog->setObjectName(QString::fromStdString(d.name));
    dialog->setWindowTitle(toQString(d.caption));
    dialog->setModal(true);
    QFont font(toQString(d.fontFace));
    // Qt accepts only point sizes above zero, so a missing size becomes 8.
    font.setPointSize(d.fontPoints > 0 ? d.fontPoints : 8);
    dialog->setFont(font);
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average letter width is kept as a fraction: 52 letters measuring 338 pixels give 6.5,
    // which whole-number division would cut to 6.
    const DialogBaseUnits base = dialogBaseUnits(metrics.horizontalAdvance(letters) / 52.0, metrics.height());
    auto px = [&](int u) { return dialogUnitsToPixelsX(u, base); };
    auto py = [&](int u) { return dialogUnitsToPixelsY(u, base); };
    dialog->setFixedSize(px(d.width), py(d.height));
    for (const ResourceControl& c : d.controls) {
        QWidget* w = nullptr;
        const QString text = toQString(c.text);
        if (c.kind == "BUTTON" || c.kind == "DEFBUTTON") {
            auto* b = new QPushButton(text, dialog.get());
            b->setDefault(c.kind == "DEFBUTTON");
            // Inside a QDialog, Qt makes push buttons auto-default, and the focused one would take
            // over Enter from the DEFBUTTON.
            b->setAutoDefault(false);
            w = b;
        } else if (c.kind == "TEXT" || c.kind == "RTEXT") {
            auto* l = new QLabel(text, dialog.get());
            // Right alignment comes from either the kind or the flag, so a plain "TEXT" with
            // ZX_RES_RIGHT matches an "RTEXT".
            l->setAlignment((c.kind == "RTEXT" || (c.flags & ZX_RES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignVCenter);
            w = l;
        } else if (c.kind == "FRAME") {
            auto* f = new QFrame(dialog.get());
            f->setFrameShape(QFrame::Box);
            w = f;
        } else if (c.kind == "ICON") {
            auto* l = new QLabel(dialog.get());
            // Without a module the label stays empty but still takes its place.
            if (module) l->setPixmap(module->icon(c.text));
            l->setFixedSize(32, 32);
            w = l;
        } else if (c.kind == "GROUP") {
            w = new QGroupBox(text, dialog.get());
        } else if (c.kind == "RADIO") {
            w = new QRadioButton(text, dialog.get());
        } else if (c.kind == "EDIT") {
            auto* e = new QLineEdit(dialog.get());
            if (c.flags & ZX_RES_RIGHT) e->setAlignment(Qt::AlignRight);
            w = e;
        } else {
            // An unknown kind is skipped and the other controls are still built.
            continue;
        }
        if (c.id != -1) w->setObjectName(QStringLiteral("id%1").arg(c.id));
        // Icons keep the 32 by 32 pixels fixed above; the width and height in their description
        // are not used.
        if (c.kind == "ICON") w->move(px(c.x), py(c.y));
        else w->setGeometry(px(c.x), py(c.y), px(c.width), py(c.height));
        // Frames and groups stay at the bottom so they can't cover the controls they surround,
        // even when listed after them. Everything else is raised again, in list order.
        w->lower();
        if (c.kind != "FRAME" && c.kind != "GROUP") w->raise();
    }
    return dialog;
}

}  // namespace zx::kit
