// glimra32: the Spanish dialogs, pictures, cursor, icons and texts of the
// report progress dialogs and the print preview. No code of its own beyond
// handing them out; the pictures are drawn once, on first request, into
// 16-colour (the cursor: two-colour) BMP images.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kit/resource_format.h"

#define ZX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// ---- texts -------------------------------------------------------------------

const char* const kStrings[] = {
    "Cancelar",
    "Imprimiendo página ",
    "Previsualización",
    "Generando página",
    "El ancho del listado es superior al ancho de la hoja, ¿Desea Continuar?",
    "Atención",
    "&Primera",
    "&Anterior",
    "&Siguiente",
    "&Ultima",
    "&Zoom",
    "&Normal",
    "Dos pá&ginas",
    "Una pá&gina",
    "&Imprimir",
    "&Salir",
    "&Fichero",
    "&Página",
    "Número de Página: ",
    "Ya existe una Ventana de Previsualización",
    "Ir a la primera página",
    "Ir a la anterior página",
    "Ir a la siguiente página",
    "Ir a la última página",
    "Zoom de la página",
    "Deshacer Zoom de la página",
    "Previsualización en dos páginas",
    "Previsualización en una página",
    "Imprimir la página actual",
    "Salir de la previsualización",
};

// ---- dialogs -----------------------------------------------------------------

constexpr unsigned kProgressFrame = ZX_RES_VISIBLE | ZX_RES_CAPTION | ZX_RES_MODALFRAME | ZX_RES_SYSMODAL;

const ZxResourceControl kPrintProc[] = {
    {2, "BUTTON", "Cancelar", 72, 59, 50, 15, 0},
    {-1, "FRAME", "", 10, 11, 174, 38, 0},
    {-1, "ICON", "PRINT", 17, 20, 0, 0, 0},
    {-1, "TEXT", "Imprimiendo página:", 46, 26, 66, 10, 0},
    {101, "RTEXT", "1", 113, 26, 22, 10, ZX_RES_RIGHT},
};

const ZxResourceControl kPreviewProc[] = {
    {2, "BUTTON", "Previsualizar", 72, 59, 50, 16, 0},
    {-1, "FRAME", "", 10, 11, 174, 38, 0},
    {-1, "ICON", "PRINT", 17, 20, 0, 0, 0},
    {-1, "TEXT", "Generando página:", 46, 26, 66, 10, 0},
    {101, "RTEXT", "1", 111, 26, 22, 10, ZX_RES_RIGHT},
};

const ZxResourceControl kPrint[] = {
    {1072, "GROUP", "Campo de impresión", 7, 8, 144, 64, 0},
    {103, "RADIO", "&Todo", 14, 19, 76, 12, ZX_RES_GROUPSTART},
    {104, "RADIO", "Página &Actual", 14, 31, 76, 12, 0},
    {105, "RADIO", "&Páginas", 14, 43, 76, 12, 0},
    {1089, "RTEXT", "&Desde:", 22, 58, 25, 9, ZX_RES_RIGHT},
    {106, "EDIT", "", 50, 56, 26, 12, ZX_RES_RIGHT | ZX_RES_BORDER},
    {1090, "TEXT", "&Hasta:", 80, 58, 25, 9, 0},
    {107, "EDIT", "", 108, 56, 26, 12, ZX_RES_BORDER},
    {101, "DEFBUTTON", "Aceptar", 162, 5, 42, 14, 0},
    {102, "BUTTON", "Cancelar", 162, 22, 42, 14, 0},
};

const ZxResourceDialog kDialogs[] = {
    {"PRINT_PROC", "Imprimiendo", "MS Sans Serif", 8, 173, 87, 194, 82, kProgressFrame,
     static_cast<int>(std::size(kPrintProc)), kPrintProc},
    {"PREVIEW_PROC", "Previsualizar", "MS Sans Serif", 8, 173, 87, 194, 82, kProgressFrame,
     static_cast<int>(std::size(kPreviewProc)), kPreviewProc},
    {"PRINT", "Imprimir", "Helv", 8, 64, 37, 215, 81, ZX_RES_CAPTION | ZX_RES_SYSMENU | ZX_RES_MODALFRAME,
     static_cast<int>(std::size(kPrint)), kPrint},
};

bool sameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

// ---- pictures ----------------------------------------------------------------

// The 16 colours of the Windows palette.
const std::uint32_t kPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
enum Colour : std::uint8_t { Black = 0, DarkBlue = 4, Grey = 7, DarkGrey = 8, Red = 9, Blue = 12, White = 15 };

struct Canvas {
    int width, height;
    std::vector<std::uint8_t> px;
    Canvas(int w, int h, std::uint8_t background) : width(w), height(h), px(static_cast<std::size_t>(w * h), background) {}
    void set(int x, int y, std::uint8_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) px[static_cast<std::size_t>(y * width + x)] = c;
    }
    void rect(int x0, int y0, int x1, int y1, std::uint8_t c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) set(x, y, c);
    }
    void frame(int x0, int y0, int x1, int y1, std::uint8_t c) {
        for (int x = x0; x <= x1; ++x) set(x, y0, c), set(x, y1, c);
        for (int y = y0; y <= y1; ++y) set(x0, y, c), set(x1, y, c);
    }
    void ring(int cx, int cy, int r, std::uint8_t c) {
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x) {
                const int d = x * x + y * y;
                if (d <= r * r && d >= (r - 2) * (r - 2)) set(cx + x, cy + y, c);
            }
    }
};

void put16(std::string& s, std::uint16_t v) { s.append({static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}); }
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A BMP file of the canvas: 4 bits a pixel, or 1 bit (black on white).
std::string bmpOf(const Canvas& c, bool mono) {
    const int bits = mono ? 1 : 4;
    const int colours = mono ? 2 : 16;
    const int rowBytes = ((c.width * bits + 31) / 32) * 4;
    const std::uint32_t dataOffset = 14 + 40 + static_cast<std::uint32_t>(colours) * 4;
    std::string s;
    s += "BM";
    put32(s, dataOffset + static_cast<std::uint32_t>(rowBytes * c.height));
    put32(s, 0);
    put32(s, dataOffset);
    put32(s, 40);
    put32(s, static_cast<std::uint32_t>(c.width));
    put32(s, static_cast<std::uint32_t>(c.height));
    put16(s, 1);
    put16(s, static_cast<std::uint16_t>(bits));
    put32(s, 0);
    put32(s, static_cast<std::uint32_t>(rowBytes * c.height));
    put32(s, 2835);
    put32(s, 2835);
    put32(s, static_cast<std::uint32_t>(colours));
    put32(s, 0);
    for (int i = 0; i < colours; ++i) {
        const std::uint32_t rgb = mono ? (i == 0 ? 0x000000 : 0xFFFFFF) : kPalette[i];
        s += static_cast<char>(rgb & 0xFF);
        s += static_cast<char>((rgb >> 8) & 0xFF);
        s += static_cast<char>((rgb >> 16) & 0xFF);
        s += '\0';
    }
    for (int y = c.height - 1; y >= 0; --y) {
        std::string row(static_cast<std::size_t>(rowBytes), '\0');
        for (int x = 0; x < c.width; ++x) {
            const std::uint8_t v = c.px[static_cast<std::size_t>(y * c.width + x)];
            if (mono) {
                if (v != Black) row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
            } else {
                row[static_cast<std::size_t>(x / 2)] |= static_cast<char>(x % 2 ? v : v << 4);
            }
        }
        s += row;
    }
    return s;
}

void pointer(Canvas& c, int tipX, int cy, int size, int dir) {
    // A solid triangle whose tip is at tipX, pointing left (-1) or right (1).
    for (int i = 0; i < size; ++i)
        for (int y = cy - i / 2; y <= cy + i / 2; ++y) c.set(tipX - dir * i, y, DarkBlue);
}

void page(Canvas& c, int x0, int y0, int x1, int y1) {
    c.rect(x0, y0, x1, y1, White);
    c.frame(x0, y0, x1, y1, Black);
    for (int y = y0 + 4; y < y1 - 2; y += 3) c.rect(x0 + 3, y, x1 - 3, y, DarkGrey);
}

void magnifier(Canvas& c, int cx, int cy, int r, std::uint8_t colour) {
    c.ring(cx, cy, r, colour);
    for (int i = 0; i < r; ++i) c.rect(cx + r - 2 + i, cy + r - 2 + i, cx + r + i, cy + r + i, colour);
}

void printer(Canvas& c, int x0, int y0, int w) {
    c.rect(x0 + w / 4, y0, x0 + w * 3 / 4, y0 + w / 3, White);
    c.frame(x0 + w / 4, y0, x0 + w * 3 / 4, y0 + w / 3, Black);
    c.rect(x0, y0 + w / 3, x0 + w, y0 + w * 2 / 3, Grey);
    c.frame(x0, y0 + w / 3, x0 + w, y0 + w * 2 / 3, Black);
    c.rect(x0 + w - 5, y0 + w / 3 + 3, x0 + w - 3, y0 + w / 3 + 4, Red);
}

struct Picture {
    std::string bytes;
    ZxResourceImage image{};
};

Picture make(const Canvas& c, bool mono = false, int hotX = 0, int hotY = 0) {
    Picture p;
    p.bytes = bmpOf(c, mono);
    p.image = {nullptr, 0, hotX, hotY};
    return p;
}

std::map<std::string, Picture> drawAll() {
    std::map<std::string, Picture> out;
    auto button = [] { return Canvas(26, 26, Grey); };
    {
        Canvas c = button();
        c.rect(6, 7, 7, 18, DarkBlue);
        pointer(c, 9, 13, 12, -1);
        out["BITMAP:TOP"] = make(c);
    }
    {
        Canvas c = button();
        pointer(c, 7, 13, 12, -1);
        out["BITMAP:PREVIOUS"] = make(c);
    }
    {
        Canvas c = button();
        pointer(c, 18, 13, 12, 1);
        out["BITMAP:NEXT"] = make(c);
    }
    {
        Canvas c = button();
        pointer(c, 16, 13, 12, 1);
        c.rect(18, 7, 19, 18, DarkBlue);
        out["BITMAP:BOTTOM"] = make(c);
    }
    {
        Canvas c = button();
        magnifier(c, 11, 11, 7, Black);
        c.rect(8, 10, 14, 11, Blue);
        c.rect(10, 8, 11, 14, Blue);
        out["BITMAP:ZOOM"] = make(c);
    }
    {
        Canvas c = button();
        magnifier(c, 11, 11, 7, Black);
        c.rect(8, 10, 14, 11, Blue);
        out["BITMAP:UNZOOM"] = make(c);
    }
    {
        Canvas c = button();
        page(c, 7, 4, 18, 21);
        out["BITMAP:ONE_PAGE"] = make(c);
    }
    {
        Canvas c = button();
        page(c, 2, 4, 12, 21);
        page(c, 14, 4, 24, 21);
        out["BITMAP:TWO_PAGES"] = make(c);
    }
    {
        Canvas c = button();
        printer(c, 3, 5, 20);
        out["BITMAP:PRINTER"] = make(c);
    }
    {
        Canvas c(23, 26, Grey);
        c.rect(4, 3, 14, 22, DarkGrey);
        c.frame(4, 3, 14, 22, Black);
        pointer(c, 20, 13, 9, 1);
        out["BITMAP:EXIT"] = make(c);
    }
    {
        Canvas c(32, 32, Grey);
        page(c, 5, 2, 22, 29);
        magnifier(c, 19, 17, 7, DarkBlue);
        out["ICON:PREVIEW"] = make(c);
    }
    {
        Canvas c(32, 32, Grey);
        printer(c, 2, 6, 28);
        out["ICON:PRINT"] = make(c);
    }
    {
        // The magnifier: black on white (white is see-through), hot spot in the glass.
        Canvas c(32, 32, White);
        c.ring(9, 8, 7, Black);
        for (int i = 0; i < 9; ++i) c.rect(14 + i, 13 + i, 16 + i, 15 + i, Black);
        out["CURSOR:LUPA"] = make(c, true, 9, 8);
    }
    for (auto& [key, p] : out) {
        p.image.bytes = reinterpret_cast<const unsigned char*>(p.bytes.data());
        p.image.size = p.bytes.size();
    }
    return out;
}

const std::map<std::string, Picture>& pictures() {
    static const std::map<std::string, Picture> all = drawAll();
    return all;
}

std::string upper(const char* s) {
    std::string out(s ? s : "");
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    return out;
}

}  // namespace

ZX_EXPORT int zxres_language(void) { return 3082; }

ZX_EXPORT const char* zxres_string(int id) {
    if (id < 1 || id > static_cast<int>(std::size(kStrings))) return nullptr;
    return kStrings[id - 1];
}

ZX_EXPORT const ZxResourceDialog* zxres_dialog(const char* name) {
    if (!name) return nullptr;
    for (const ZxResourceDialog& d : kDialogs)
        if (sameName(d.name, name)) return &d;
    return nullptr;
}

ZX_EXPORT const ZxResourceImage* zxres_image(const char* kind, const char* name) {
    const auto& all = pictures();
    const auto it = all.find(upper(kind) + ":" + upper(name));
    return it == all.end() ? nullptr : &it->second.image;
}
