#include "common/messages_translation.h"

#include "messages_test_support.h"

namespace zx::common::testing {
namespace {

using namespace platform::literals;

// A sample translation file: a comment, an empty line, CR LF and LF ends,
// the bracket form for texts with commas (a closing group keeps the last
// field whole), lines with fewer than three fields and a repeated number.
constexpr std::string_view kEnglish =
    "// English texts\r\n"
    "\r\n"
    "110,Acerca de...,About...\r\n"
    "112, Incluir , Add \n"
    "120,Advertencia,Warning\r\n"
    "130],[Uno, dos],[One, two],[\r\n"
    "140,Sin traducción\r\n"
    "150\r\n"
    "110,Acerca de...,Repeated (the first line wins)\r\n";

class TranslationTest : public MessagesTest {
protected:
    void writeLanguage(std::string_view language, std::string_view utf8) {
        const fs::path dir = folder / "BIN" / std::string(language);
        fs::create_directories(dir);
        platform::writeFileAtomic(dir / "TRANSLATOR.TXT", platform::utf8ToCp1252(utf8));
    }
    std::string mi(std::string_view utf8Text, const Value& number, const Value& module = {}) {
        const Value v = common::mi(vm, Value(platform::utf8ToCp1252(utf8Text)), number, module);
        return platform::cp1252ToUtf8(v.isText() ? v.text() : "<not text>");
    }
};

TEST_F(TranslationTest, EnglishSpanishAndAMissingLanguage) {
    writeLanguage("ENG", kEnglish);
    struct Case {
        const char* language;
        const char* text;
        int number;
        const char* expected;
    };
    const Case cases[] = {
        {"ENG", "Acerca de...", 110, "About..."},
        {"ENG", " Incluir ", 112, " Add "},  // the third field as it stands
        {"ENG", "Advertencia", 120, "Warning"},
        {"ENG", " Precaución ", 120, "Warning"},  // two Spanish texts, one number
        {"ENG", "Uno, dos", 130, "One, two"},     // bracket form keeps the comma
        {"ENG", "Advertencia", 121, "Advertencia [ZXWIN/121]"},
        {"ENG", "Sin traducción", 140, "Sin traducción [ZXWIN/140]"},  // two fields only
        {"ENG", "Vacío", 150, "Vacío [ZXWIN/150]"},                     // the number alone
        {"ENG", "Cualquiera", 0, "Cualquiera"},
        {"ESP", "Acerca de...", 110, "Acerca de..."},
        {"ESPX", "Acerca de...", 110, "Acerca de..."},  // begins with ESP: Spanish
        {"FRA", "Acerca de...", 110, "Acerca de... [ZXWIN/110]"},  // no file for it
    };
    for (const Case& c : cases) {
        setZx("cLanguage", Value(c.language));
        setZx("aTranslBin", Value());  // each language loads its own file
        EXPECT_EQ(mi(c.text, Value(c.number)), c.expected) << c.language << " " << c.number;
    }
}

TEST_F(TranslationTest, DefaultsAndTheModuleMarker) {
    writeLanguage("ENG", kEnglish);
    setZx("cLanguage", Value("ENG"));
    EXPECT_EQ(mi("Texto", Value(7), Value("ZXSQL")), "Texto [ZXSQL/7]");
    setZx("cIdTras", Value("ZXPAY"));
    EXPECT_EQ(mi("Texto", Value(7)), "Texto [ZXPAY/7]");
    EXPECT_EQ(mi("Texto", Value(7.5)), "Texto [ZXPAY/7.50]");
    // No text: "Advertencia"; no number: the text unchanged.
    EXPECT_EQ(platform::cp1252ToUtf8(common::mi(vm, Value(), Value(120)).text()), "Warning");
    EXPECT_EQ(platform::cp1252ToUtf8(common::mi(vm, Value()).text()), "Advertencia");
    // From scripts.
    EXPECT_EQ(platform::cp1252ToUtf8(eval("MI('Acerca de...', 110)").text()), "About...");
}

TEST_F(TranslationTest, TheTableLoadsOnceAndReloadsWhenEmptied) {
    writeLanguage("ENG", kEnglish);
    setZx("cLanguage", Value("ENG"));
    EXPECT_EQ(mi("Advertencia", Value(120)), "Warning");
    const Value table = zx("aTranslBin");
    ASSERT_TRUE(table.isArray());
    EXPECT_EQ(table.array().size(), 7u);  // comment and empty line dropped
    EXPECT_EQ(table.array().at(1).array().at(1).typeLetter(), 'N');

    // A changed file is not read again while the table is loaded...
    writeLanguage("ENG", "120,Advertencia,Caution\r\n");
    EXPECT_EQ(mi("Advertencia", Value(120)), "Warning");
    // ...until a script empties it.
    eval("oZx:aTranslBin := {}");
    EXPECT_EQ(mi("Advertencia", Value(120)), "Caution");
}

TEST_F(TranslationTest, SpanishNeedsNoSettingsObjectAndNoFile) {
    vm.memvars().release(*vm.symbol("OZX"));
    EXPECT_EQ(mi("Acerca de...", Value(110)), "Acerca de...");
    EXPECT_EQ(std::string(common::mi(vm, "Texto", 5)), "Texto");
}

}  // namespace
}  // namespace zx::common::testing
