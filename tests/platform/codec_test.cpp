#include "platform/codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zx::platform {
namespace {

using namespace literals;

// Literals become Windows-1252 bytes while compiling.
static_assert("Precaución"_w == std::string_view("Precauci\xF3n"));
static_assert("Año"_w.size() == 3);
static_assert("€"_w == std::string_view("\x80"));
static_assert(""_w.empty());

std::string allBytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
    return s;
}

TEST(Codec, EveryByteRoundTripsThroughUtf16AndUtf8) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(utf16ToCp1252(cp1252ToUtf16(one)), one) << "byte " << b;
        EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(one)), one) << "byte " << b;
        EXPECT_EQ(unicodeToCp1252(cp1252ToUnicode(static_cast<unsigned char>(b))), b) << "byte " << b;
    }
    const std::string all = allBytes();
    EXPECT_EQ(utf16ToCp1252(cp1252ToUtf16(all)), all);
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
    EXPECT_EQ(cp1252ToUtf16(all).size(), 256u);
}

TEST(Codec, HighBytesMapAsWindowsDoes) {
    struct Case {
        unsigned char byte;
        char32_t cp;
        const char* utf8;
    };
    const Case cases[] = {
        {0x80, 0x20AC, "€"}, {0x8A, 0x0160, "Š"}, {0x9A, 0x0161, "š"}, {0x9F, 0x0178, "Ÿ"},
        {0x85, 0x2026, "…"}, {0x99, 0x2122, "™"}, {0x96, 0x2013, "–"}, {0xF1, 0x00F1, "ñ"},
        {0xA0, 0x00A0, "\u00A0"},
        // Bytes Windows leaves undefined become the C1 control of that value.
        {0x81, 0x0081, "\u0081"}, {0x8D, 0x008D, "\u008D"}, {0x8F, 0x008F, "\u008F"},
        {0x90, 0x0090, "\u0090"}, {0x9D, 0x009D, "\u009D"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp1252ToUnicode(c.byte), c.cp) << int(c.byte);
        EXPECT_EQ(unicodeToCp1252(c.cp), c.byte) << int(c.byte);
        EXPECT_EQ(cp1252ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8) << int(c.byte);
    }
    EXPECT_EQ(cp1252ToUtf16("\x80"), u"\u20AC");
    EXPECT_EQ(utf16ToCp1252(u"\u20AC 5"), "\x80 5");
    // Code points the code page does not hold.
    for (char32_t cp : {char32_t(0x0100), char32_t(0x4E2D), char32_t(0x0080), char32_t(0x009F),
                        char32_t(0xFFFD), char32_t(0x1F600)})
        EXPECT_EQ(unicodeToCp1252(cp), -1) << std::hex << static_cast<unsigned>(cp);
}

TEST(Codec, SpanishLiteralsAreWindows1252) {
    EXPECT_EQ(std::string("Precaución"_w), "Precauci\xF3n");
    EXPECT_EQ(std::string("Año ÑANDÚ ¿Sí? €"_w), "A\xF1o \xD1" "AND\xDA \xBFS\xED? \x80");
    EXPECT_EQ(cp1252ToUtf8("Precaución"_w), "Precaución");
}

TEST(Codec, CaseFoldsTheWholeCodePage) {
    struct Pair {
        const char* lower;
        const char* upper;
    };
    const Pair pairs[] = {
        {"á", "Á"}, {"é", "É"}, {"ñ", "Ñ"}, {"ü", "Ü"}, {"ç", "Ç"}, {"ø", "Ø"}, {"þ", "Þ"},
        {"š", "Š"}, {"œ", "Œ"}, {"ž", "Ž"}, {"ÿ", "Ÿ"}, {"a", "A"}, {"z", "Z"},
    };
    for (const Pair& p : pairs) {
        const std::string low = utf8ToCp1252(p.lower), up = utf8ToCp1252(p.upper);
        ASSERT_EQ(low.size(), 1u);
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(cp1252Upper(static_cast<unsigned char>(low[0])), static_cast<unsigned char>(up[0])) << p.lower;
        EXPECT_EQ(cp1252Lower(static_cast<unsigned char>(up[0])), static_cast<unsigned char>(low[0])) << p.upper;
        EXPECT_TRUE(cp1252EqualsNoCase(low, up)) << p.lower;
    }
    // Characters without a partner in the code page stay as they are.
    for (const char* same : {"ß", "×", "÷", "µ", "ª", "º", "1", "€", "¿"}) {
        const std::string c = utf8ToCp1252(same);
        EXPECT_EQ(cp1252Upper(c), c) << same;
        EXPECT_EQ(cp1252Lower(c), c) << same;
    }
    EXPECT_EQ(cp1252Upper("Señal de ñandú y Œuvre"_w), "SEÑAL DE ÑANDÚ Y ŒUVRE"_w);
    EXPECT_EQ(cp1252Lower("AÑO ŠÍ ŸE"_w), "año ší ÿe"_w);
    EXPECT_TRUE(cp1252EqualsNoCase("MensajeErr1.TXT", "mensajeerr1.txt"));
    EXPECT_TRUE(cp1252EqualsNoCase("CAMIÓN"_w, "camión"_w));
    EXPECT_FALSE(cp1252EqualsNoCase("camion", "camión"_w));
    EXPECT_FALSE(cp1252EqualsNoCase("abc", "abcd"));
    EXPECT_TRUE(cp1252EqualsNoCase("", ""));
}

TEST(Codec, MalformedUtf8IsTakenByteByByte) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"Ca\xF1o", "Ca\xF1o"},             // already Windows-1252
        {"\xE1rbol", "\xE1rbol"},           // lead byte followed by ASCII
        {"fin\xC3", "fin\xC3"},             // truncated at the end
        {"\xC3(", "\xC3("},                 // bad continuation
        {"\xC0\xAF", "\xC0\xAF"},           // overlong "/"
        {"\xE0\x80\xAF", "\xE0\x80\xAF"},   // overlong, three bytes
        {"\xED\xA0\x80", "\xED\xA0\x80"},   // an encoded surrogate
        {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},  // beyond U+10FFFF
        {"\x80\xBF", "\x80\xBF"},           // stray continuation bytes
        {"\xFF\xFE", "\xFF\xFE"},
        {"ñ\xF1", "\xF1\xF1"},              // good and bad in one text
    };
    for (const Case& c : cases) EXPECT_EQ(utf8ToCp1252(c.in), c.out) << c.in;
}

TEST(Codec, CharactersOutsideTheCodePageAreReplaced) {
    EXPECT_EQ(utf8ToCp1252("a中b"), "a?b");
    EXPECT_EQ(utf8ToCp1252("😀"), "?");  // one character, one replacement
    EXPECT_EQ(utf8ToCp1252("x\u0100y", '_'), "x_y");
    EXPECT_EQ(utf16ToCp1252(u"a\U0001F600b"), "a?b");
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(utf16ToCp1252(lone, '#'), "a#b#");
    EXPECT_EQ(utf8ToCp1252(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(utf8ToCp1252(""), "");
    EXPECT_EQ(cp1252ToUtf8(""), "");
}

}  // namespace
}  // namespace zx::platform
