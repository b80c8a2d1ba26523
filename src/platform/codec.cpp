#include "platform/codec.h"

namespace zx::platform {

namespace {

// Code points of the bytes 0x80-0x9F. Windows leaves 0x81, 0x8D, 0x8F, 0x90
// and 0x9D undefined and converts them to the C1 controls of the same value.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct CaseTables {
    unsigned char upper[256];
    unsigned char lower[256];
};

constexpr CaseTables makeCaseTables() {
    CaseTables t{};
    for (int i = 0; i < 256; ++i) {
        t.upper[i] = static_cast<unsigned char>(i);
        t.lower[i] = static_cast<unsigned char>(i);
    }
    auto pair = [&t](int up, int low) {
        t.upper[low] = static_cast<unsigned char>(up);
        t.lower[up] = static_cast<unsigned char>(low);
    };
    for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 0x20);
    // À..Þ / à..þ, except × (0xD7) and ÷ (0xF7).
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7) pair(c, c + 0x20);
    pair(0x8A, 0x9A);  // Š š
    pair(0x8C, 0x9C);  // Œ œ
    pair(0x8E, 0x9E);  // Ž ž
    pair(0x9F, 0xFF);  // Ÿ ÿ
    return t;
}

constexpr CaseTables kCase = makeCaseTables();

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {  // every Windows-1252 character lies in the first plane
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one well-formed UTF-8 sequence at text[i]. Returns its length, or
// 0 when the bytes there are not a well-formed sequence (stray continuation
// byte, truncated or overlong sequence, surrogate, beyond U+10FFFF).
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t len;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2; min = 0x80; cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3; min = 0x800; cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4; min = 0x10000; cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char cc = byte(i + k);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::size_t asciiPrefix(std::string_view text) noexcept {
    std::size_t n = 0;
    while (n < text.size() && static_cast<unsigned char>(text[n]) < 0x80) ++n;
    return n;
}

char32_t cp1252ToUnicode(unsigned char byte) noexcept {
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return byte;
}

int unicodeToCp1252(char32_t cp) noexcept {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp) return 0x80 + i;
    return -1;
}

std::string cp1252ToUtf8(std::string_view text) {
    // ASCII is the same bytes in both: copied as a whole up to the first
    // byte that is not.
    const std::size_t ascii = asciiPrefix(text);
    std::string out;
    out.reserve(text.size() + (text.size() - ascii) / 4);
    out.append(text.substr(0, ascii));
    for (char ch : text.substr(ascii)) appendUtf8(out, cp1252ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}

std::u16string cp1252ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char ch : text)
        out.push_back(static_cast<char16_t>(cp1252ToUnicode(static_cast<unsigned char>(ch))));
    return out;
}

std::string utf8ToCp1252(std::string_view text, char replacement) {
    const std::size_t ascii = asciiPrefix(text);
    std::string out;
    out.reserve(text.size());
    out.append(text.substr(0, ascii));
    for (std::size_t i = ascii; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(text, i, cp);
        if (len == 0) {
            out.push_back(text[i]);  // not UTF-8 here: keep the byte as it is
            ++i;
            continue;
        }
        const int b = unicodeToCp1252(cp);
        out.push_back(b < 0 ? replacement : static_cast<char>(b));
        i += len;
    }
    return out;
}

std::string utf16ToCp1252(std::u16string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;  // a pair: one character beyond the first plane
            out.push_back(replacement);
            continue;
        }
        const int b = unicodeToCp1252(u);  // a lone surrogate has no byte either
        out.push_back(b < 0 ? replacement : static_cast<char>(b));
    }
    return out;
}

unsigned char cp1252Upper(unsigned char byte) noexcept { return kCase.upper[byte]; }
const unsigned char* cp1252UpperBytes() noexcept { return kCase.upper; }
unsigned char cp1252Lower(unsigned char byte) noexcept { return kCase.lower[byte]; }

std::string cp1252Upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(kCase.upper[static_cast<unsigned char>(ch)]);
    return out;
}

std::string cp1252Lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(kCase.lower[static_cast<unsigned char>(ch)]);
    return out;
}

bool cp1252EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (kCase.upper[static_cast<unsigned char>(a[i])] !=
            kCase.upper[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

}  // namespace zx::platform
