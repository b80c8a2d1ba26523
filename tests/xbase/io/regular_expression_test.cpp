#include "xbase/io/regular_expression.h"

#include <gtest/gtest.h>

#include "platform/codec.h"

namespace zx::xbase::io {
namespace {

using namespace zx::platform::literals;

TEST(RegularExpression, SearchWithCaptures) {
    const auto re = Regex::compile("(\\d{4})-(\\d{2})-(\\d{2})");
    EXPECT_EQ(re->captureCount(), 3);
    const auto m = re->search("Fecha: 2024-03-15 fin");
    ASSERT_TRUE(m.has_value());
    ASSERT_EQ(m->groups.size(), 4u);
    EXPECT_EQ(m->groups[0].text, "2024-03-15");
    EXPECT_EQ(m->groups[0].offset, 7u);
    EXPECT_EQ(m->groups[1].text, "2024");
    EXPECT_EQ(m->groups[3].text, "15");
    EXPECT_FALSE(re->search("sin fecha").has_value());
}

TEST(RegularExpression, UnmatchedOptionalGroup) {
    const auto m = Regex::compile("a(x)?b")->search("zzab");
    ASSERT_TRUE(m.has_value());
    EXPECT_TRUE(m->groups[0].matched);
    EXPECT_FALSE(m->groups[1].matched);
}

TEST(RegularExpression, FullMatchAndFlags) {
    EXPECT_TRUE(Regex::compile("[A-Z]+\\d*")->fullMatch("ZXMENU2"));
    EXPECT_FALSE(Regex::compile("[A-Z]+\\d*")->fullMatch("ZXMENU2 "));
    EXPECT_FALSE(Regex::compile("[A-Z]+\\d*")->fullMatch("zxmenu2"));
    EXPECT_TRUE(Regex::compile("[A-Z]+\\d*", {.caseInsensitive = true})->fullMatch("zxmenu2"));
    EXPECT_FALSE(Regex::compile("^b")->search("a\nb").has_value());
    EXPECT_TRUE(Regex::compile("^b", {.multiLine = true})->search("a\nb").has_value());
    EXPECT_FALSE(Regex::compile("a.b")->search("a\nb").has_value());
    EXPECT_TRUE(Regex::compile("a.b", {.dotAll = true})->search("a\nb").has_value());
}

TEST(RegularExpression, WindowsTextIsMatchedByteByByte) {
    // One byte per character: "." takes "ñ" whole, lengths count bytes.
    const auto m = Regex::compile("^A.O$")->search("AÑO"_w);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->groups[0].text.size(), 3u);
    // Case-blind matching folds the accented letters of the code page.
    struct Case {
        std::string_view pattern, subject;
        bool matches;
    } cases[] = {
        {"ÁRBOL"_w, "árbol"_w, true},
        {"año"_w, "AÑO"_w, true},
        {"ŒUVRE"_w, "œuvre"_w, true},
        {"ÁRBOL"_w, "arbol", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::cp1252ToUtf8(c.pattern));
        EXPECT_EQ(Regex::compile(c.pattern, {.caseInsensitive = true})->fullMatch(c.subject), c.matches);
    }
    EXPECT_FALSE(Regex::compile("ÁRBOL"_w)->fullMatch("árbol"_w));
    // Letters of the code page are word characters; the classes keep their
    // ASCII meaning for digits and blanks.
    EXPECT_TRUE(Regex::compile("^\\w+$")->search("Añadió"_w).has_value());
    EXPECT_EQ(Regex::compile("\\b\\w+\\b")->searchAll("él y ñu"_w).size(), 3u);
    EXPECT_TRUE(Regex::compile("^[[:alpha:]]+$")->search("Ñandú"_w).has_value());
    EXPECT_TRUE(Regex::compile("^[[:upper:]]+$")->search("ÑANDÚ"_w).has_value());
    EXPECT_FALSE(Regex::compile("^[[:upper:]]+$")->search("ñandú"_w).has_value());
    EXPECT_TRUE(Regex::compile("^\\d+\\s+[[:xdigit:]]+[[:punct:]]$")->search("12 \tfA.").has_value());
    EXPECT_FALSE(Regex::compile("\\d")->search("½"_w).has_value());
}

TEST(RegularExpression, SearchAllFindsEveryMatchIncludingEmptyOnes) {
    const auto all = Regex::compile("(\\w+)=(\\d+)")->searchAll("a=1, bb=22,c=333");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].groups[1].text, "bb");
    EXPECT_EQ(all[2].groups[2].text, "333");
    EXPECT_EQ(Regex::compile("x*")->searchAll("axxb").size(), 4u);  // "", "xx", "", ""
    EXPECT_EQ(Regex::compile("\\d")->searchAll("1234567", 3).size(), 3u);
    EXPECT_TRUE(Regex::compile("z")->searchAll("abc").empty());
}

TEST(RegularExpression, BadPatternsGiveAClearError) {
    for (std::string_view bad : {"(abc", "[a-", "a{2,1}", "*x"}) {
        SCOPED_TRACE(std::string(bad));
        try {
            Regex::compile(bad);
            FAIL() << "compiled";
        } catch (const RegexError& e) {
            EXPECT_NE(std::string(e.what()).find("posición"_w), std::string::npos) << e.what();
        }
    }
}

TEST(RegularExpression, CompiledPatternsAreCached) {
    Regex::clearCache();
    const auto a = Regex::compile("ab+c");
    const auto b = Regex::compile("ab+c");
    const auto c = Regex::compile("ab+c", {.caseInsensitive = true});
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(Regex::cacheSize(), 2u);
    for (int i = 0; i < 300; ++i) Regex::compile("p" + std::to_string(i));
    EXPECT_LE(Regex::cacheSize(), 128u);
    EXPECT_TRUE(a->fullMatch("abbc"));  // still usable after leaving the cache
}

}  // namespace
}  // namespace zx::xbase::io
