// Windows-1252 text at the edges of the program.
//
// Inside, every text is Windows-1252 bytes, one byte per character. These
// functions convert at the edges: Qt (UTF-16), files and terminals (UTF-8),
// and C++ literals written in UTF-8 source (the _w literal below).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zx::platform {

// Unicode code point of a Windows-1252 byte. The five bytes Windows leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the
// same value, as Windows itself converts them, so every byte round-trips.
char32_t cp1252ToUnicode(unsigned char byte) noexcept;

// Windows-1252 byte of a code point, or -1 when the code page has none.
int unicodeToCp1252(char32_t cp) noexcept;

// How many bytes at the start of a text are ASCII (the same bytes in
// Windows-1252 and UTF-8); isAscii: all of them.
std::size_t asciiPrefix(std::string_view text) noexcept;
inline bool isAscii(std::string_view text) noexcept { return asciiPrefix(text) == text.size(); }

std::string cp1252ToUtf8(std::string_view text);
std::u16string cp1252ToUtf16(std::string_view text);

// Characters without a Windows-1252 byte become `replacement`.
// Malformed UTF-8 sequences are taken byte by byte as Windows-1252 (so text
// that was already Windows-1252 survives a wrong guess unchanged).
std::string utf8ToCp1252(std::string_view text, char replacement = '?');
std::string utf16ToCp1252(std::u16string_view text, char replacement = '?');

// Case folding over the whole code page (á/Á, ñ/Ñ, œ/Œ, š/Š, ž/Ž, ÿ/Ÿ ...).
unsigned char cp1252Upper(unsigned char byte) noexcept;
// The upper-case byte of every byte (the table cp1252Upper reads), for loops
// that fold many bytes.
const unsigned char* cp1252UpperBytes() noexcept;
unsigned char cp1252Lower(unsigned char byte) noexcept;
std::string cp1252Upper(std::string_view text);
std::string cp1252Lower(std::string_view text);
// Case-blind equality over the code page.
bool cp1252EqualsNoCase(std::string_view a, std::string_view b) noexcept;

namespace detail {

template <std::size_t N>
struct Utf8Literal {
    char chars[N]{};
    consteval Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
    }
};

// Decodes UTF-8 at compile time and re-encodes as Windows-1252; a character
// outside the code page is a compile error.
constexpr unsigned char cp1252OfCodePoint(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
    constexpr char32_t high[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
        0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (high[i] == cp) return static_cast<unsigned char>(0x80 + i);
    throw "character outside Windows-1252";
}

template <Utf8Literal L>
struct Cp1252Literal {
    static constexpr std::size_t length() {
        std::size_t n = 0;
        for (std::size_t i = 0; i + 1 < sizeof(L.chars);) {
            unsigned char c = static_cast<unsigned char>(L.chars[i]);
            i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            ++n;
        }
        return n;
    }
    static constexpr std::array<char, length() + 1> make() {
        std::array<char, length() + 1> out{};
        std::size_t o = 0;
        for (std::size_t i = 0; i + 1 < sizeof(L.chars);) {
            unsigned char c = static_cast<unsigned char>(L.chars[i]);
            char32_t cp;
            int extra;
            if (c < 0x80) { cp = c; extra = 0; }
            else if (c < 0xE0) { cp = c & 0x1F; extra = 1; }
            else if (c < 0xF0) { cp = c & 0x0F; extra = 2; }
            else { cp = c & 0x07; extra = 3; }
            ++i;
            for (int k = 0; k < extra; ++k, ++i)
                cp = (cp << 6) | (static_cast<unsigned char>(L.chars[i]) & 0x3F);
            out[o++] = static_cast<char>(cp1252OfCodePoint(cp));
        }
        out[o] = '\0';
        return out;
    }
    static constexpr std::array<char, length() + 1> bytes = make();
};

}  // namespace detail

namespace literals {
// "Precaución"_w is the Windows-1252 text of a UTF-8 source literal.
template <detail::Utf8Literal L>
constexpr std::string_view operator""_w() {
    return std::string_view(detail::Cp1252Literal<L>::bytes.data(),
                            detail::Cp1252Literal<L>::bytes.size() - 1);
}
}  // namespace literals

}  // namespace zx::platform
