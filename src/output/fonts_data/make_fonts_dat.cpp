// Builds "fonts.dat", the character widths the PDF writer measures text
// with, from the AFM metrics of the URW base fonts (the metric-compatible
// clones of Times, Helvetica and Courier).
//
//     make_fonts_dat <folder of the .afm files> <fonts.dat to write>
//
// One row per family (Times, Helvetica, Courier), 896 signed 16-bit
// little-endian numbers per row: for each Windows-1252 code 32..255 the
// widths of the regular, bold, italic and bold-italic faces, in thousandths
// of the font size. Codes without a character get 0.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Glyph names of the Windows-1252 codes 32..255 ("" where the code page has
// no character).
constexpr std::array<const char*, 224> kGlyphs = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
    "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "braceleft", "bar", "braceright", "asciitilde", "",
    // 0x80
    "Euro", "", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", "", "Zcaron", "",
    "", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
    "tilde", "trademark", "scaron", "guilsinglright", "oe", "", "zcaron", "Ydieresis",
    // 0xA0
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",
    // 0xC0
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    // 0xE0
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
};

// The four faces of each family, in style order.
constexpr std::array<std::array<const char*, 4>, 3> kFaces = {{
    {"NimbusRoman-Regular", "NimbusRoman-Bold", "NimbusRoman-Italic", "NimbusRoman-BoldItalic"},
    {"NimbusSans-Regular", "NimbusSans-Bold", "NimbusSans-Italic", "NimbusSans-BoldItalic"},
    {"NimbusMonoPS-Regular", "NimbusMonoPS-Bold", "NimbusMonoPS-Italic", "NimbusMonoPS-BoldItalic"},
}};

// Glyph name -> advance width, from the "C ... ; WX w ; N name ;" lines.
bool readWidths(const std::string& file, std::map<std::string, int>& widths) {
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("C ", 0) != 0) continue;
        std::istringstream fields(line);
        std::string item, name;
        int wx = -1;
        while (std::getline(fields, item, ';')) {
            std::istringstream words(item);
            std::string key;
            words >> key;
            if (key == "WX") words >> wx;
            else if (key == "N") words >> name;
        }
        if (!name.empty() && wx >= 0) widths.emplace(name, wx);
    }
    return !widths.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "uso: make_fonts_dat <carpeta de los .afm> <fonts.dat>\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::string out;
    out.reserve(3 * 1792);
    for (const auto& family : kFaces) {
        std::array<std::map<std::string, int>, 4> faces;
        for (int s = 0; s < 4; ++s) {
            const std::string file = folder + "/" + family[s] + ".afm";
            if (!readWidths(file, faces[s])) {
                std::cerr << "make_fonts_dat: no se pueden leer las medidas de " << file << "\n";
                return 1;
            }
        }
        for (const char* glyph : kGlyphs) {
            for (int s = 0; s < 4; ++s) {
                int w = 0;
                if (*glyph) {
                    auto it = faces[s].find(glyph);
                    if (it == faces[s].end()) {
                        std::cerr << "make_fonts_dat: falta el carácter " << glyph << " en " << family[s] << "\n";
                        return 1;
                    }
                    w = it->second;
                }
                const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(w));
                out += static_cast<char>(v & 0xFF);
                out += static_cast<char>(v >> 8);
            }
        }
    }
    const std::string target = argv[2];
    const std::string temp = target + ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(out.data(), static_cast<std::streamsize>(out.size()));
        f.close();
        if (!f) {
            std::cerr << "make_fonts_dat: no se puede escribir " << temp << "\n";
            std::remove(temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::cerr << "make_fonts_dat: no se puede escribir " << target << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
