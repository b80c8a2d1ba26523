// ANSITOOEM / OEMTOANSI: Windows-1252 text to the DOS code page 850 used
// by OEM tables and back.
//
// Every printable Latin-1 character exists in both code pages and converts
// exactly. Characters one side lacks take a plain look-alike: the
// typographic quotes, dashes and ligatures of Windows-1252 become ASCII
// ("“" -> '"', "Œ" -> 'O'), and the line-drawing characters of code page 850
// become '|', '-', '+' or '#'.
#include <array>
#include <string>
#include <string_view>

#include "platform/codec.h"
#include "xbase/code_page.h"
#include "xbase/args.h"
#include "xbase/registry.h"
#include "xbase/value.h"

namespace zx::xbase {

namespace {

constexpr int kCodePageArg = 3005;

// Code points of code page 850, bytes 0x80-0xFF.
constexpr char32_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Plain look-alike of a character the other code page lacks.
char lookAlike(char32_t cp) noexcept {
    switch (cp) {
        case 0x20AC: return 'E';                                   // €
        case 0x201A: return ',';                                   // ‚
        case 0x201E: case 0x201C: case 0x201D: return '"';         // „ “ ”
        case 0x2026: return '.';                                   // …
        case 0x2020: case 0x2021: return '+';                      // † ‡
        case 0x02C6: return '^';
        case 0x2030: return '%';
        case 0x0160: return 'S';
        case 0x0161: return 's';
        case 0x2039: return '<';
        case 0x203A: return '>';
        case 0x0152: return 'O';
        case 0x0153: return 'o';
        case 0x017D: return 'Z';
        case 0x017E: return 'z';
        case 0x2018: case 0x2019: return '\'';
        case 0x2022: return '.';
        case 0x2013: case 0x2014: return '-';
        case 0x02DC: return '~';
        case 0x2122: return 'T';
        case 0x0178: return 'Y';
        case 0x0131: return 'i';                                   // ı
        case 0x2017: return '_';                                   // ‗
        case 0x2502: case 0x2551: return '|';
        case 0x2500: case 0x2550: return '-';
        case 0x2591: case 0x2592: case 0x2593: case 0x2588: case 0x2584: case 0x2580: case 0x25A0: return '#';
        default: break;
    }
    if (cp >= 0x2500 && cp <= 0x257F) return '+';  // corners and junctions
    return '?';
}

struct Tables {
    std::array<unsigned char, 256> toOem{};
    std::array<unsigned char, 256> toAnsi{};
    Tables() {
        for (int b = 0; b < 128; ++b) {
            toOem[b] = static_cast<unsigned char>(b);
            toAnsi[b] = static_cast<unsigned char>(b);
        }
        for (int b = 128; b < 256; ++b) {
            // Windows-1252 byte -> code page 850.
            char32_t cp = platform::cp1252ToUnicode(static_cast<unsigned char>(b));
            int oem = -1;
            for (int k = 0; k < 128 && oem < 0; ++k)
                if (kCp850High[k] == cp) oem = 128 + k;
            toOem[b] = static_cast<unsigned char>(oem >= 0 ? oem : lookAlike(cp));
            // Code page 850 byte -> Windows-1252.
            char32_t from850 = kCp850High[b - 128];
            int ansi = platform::unicodeToCp1252(from850);
            toAnsi[b] = static_cast<unsigned char>(ansi >= 0 ? ansi : lookAlike(from850));
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

std::string converted(std::string_view text, const std::array<unsigned char, 256>& table) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    return out;
}

void convert(Args& a, const std::array<unsigned char, 256>& table) {
    if (!a.isText(1)) return a.argError(kCodePageArg);
    a.ret(Value(converted(a.text(1), table)));
}

void fnAnsiToOem(Args& a) { convert(a, tables().toOem); }
void fnOemToAnsi(Args& a) { convert(a, tables().toAnsi); }

}  // namespace

std::string ansiToOem(std::string_view text) { return converted(text, tables().toOem); }
std::string oemToAnsi(std::string_view text) { return converted(text, tables().toAnsi); }

void registerLibCodePage(Registry& reg) {
    reg.add("ANSITOOEM", &fnAnsiToOem);
    reg.add("HB_ANSITOOEM", &fnAnsiToOem);
    reg.add("OEMTOANSI", &fnOemToAnsi);
    reg.add("HB_OEMTOANSI", &fnOemToAnsi);
}

}  // namespace zx::xbase
