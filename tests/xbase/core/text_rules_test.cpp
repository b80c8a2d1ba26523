// Character classes and trimming as the runtime offers them to C++.
#include <gtest/gtest.h>

#include <string>

#include "platform/codec.h"
#include "xbase/character_class.h"
#include "platform/text_helpers.h"

namespace zx::xbase {

using platform::trimBlanks;
using platform::trimBoth;
using platform::trimLeft;
using platform::trimRight;
namespace {

TEST(CharacterClass, LettersOfTheCodePage) {
    struct Case {
        const char* utf8;
        bool letter, upper, lower;
    };
    const Case cases[] = {
        {"A", true, true, false},  {"z", true, false, true}, {"Ñ", true, true, false}, {"ñ", true, false, true},
        {"É", true, true, false},  {"ü", true, false, true}, {"Š", true, true, false}, {"œ", true, false, true},
        {"ª", true, false, false}, {"º", true, false, false}, {"µ", true, false, true}, {"ÿ", true, false, true},
        {"×", false, false, false}, {"÷", false, false, false}, {"1", false, false, false}, {"_", false, false, false},
        {" ", false, false, false}, {"€", false, false, false},
    };
    for (const Case& c : cases) {
        const std::string b = platform::utf8ToCp1252(c.utf8);
        ASSERT_EQ(b.size(), 1u) << c.utf8;
        const auto ch = static_cast<unsigned char>(b[0]);
        EXPECT_EQ(isLetter(ch), c.letter) << c.utf8;
        EXPECT_EQ(isUpperLetter(ch), c.upper) << c.utf8;
        EXPECT_EQ(isLowerLetter(ch), c.lower) << c.utf8;
    }
    EXPECT_TRUE(isDigitChar('0'));
    EXPECT_FALSE(isDigitChar('a'));
}

TEST(TextTrim, AsTrimLtrimAlltrimAndNames) {
    EXPECT_EQ(trimRight(" \ta \t  "), " \ta \t");
    EXPECT_EQ(trimLeft(" \t\r\na b "), "a b ");
    EXPECT_EQ(trimBoth("\r\n x  "), "x");
    EXPECT_EQ(trimBoth("   "), "");
    EXPECT_EQ(trimBlanks("\t cName \t"), "cName");
    EXPECT_EQ(trimBlanks("\r\ncName"), "\r\ncName");
    EXPECT_EQ(trimBlanks(""), "");
    EXPECT_EQ(platform::stripSpaces("  \tCLI_CODIGO \t "), "\tCLI_CODIGO \t");
    EXPECT_EQ(platform::stripSpaces("    "), "");
}

TEST(TextCase, AsciiOnlyOrTheWholeCodePage) {
    using namespace platform::literals;
    const std::string mixed(std::string("Año_ñandú 9z"_w));
    // The ASCII forms leave every byte outside A-Z/a-z as it is...
    EXPECT_EQ(platform::asciiUpper(mixed), std::string("AñO_ñANDú 9Z"_w));
    EXPECT_EQ(platform::asciiLower(std::string("AÑO Ñandú"_w)), std::string("aÑo Ñandú"_w));
    // ... the code page's fold the accented letters too.
    EXPECT_EQ(platform::cp1252Upper(mixed), std::string("AÑO_ÑANDÚ 9Z"_w));
    EXPECT_EQ(platform::asciiUpper(std::string()), "");
}

}  // namespace
}  // namespace zx::xbase
