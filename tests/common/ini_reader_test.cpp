#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "common/ini_reader.h"
#include "text_test_support.h"

namespace zx::common {
namespace {

using testing::Case;
using testing::CommonTest;
using testing::ScratchFolder;

TEST(IniLines, WholeKeysFirstLineAndValues) {
    const std::string longValue(250, 'a');
    const std::string blanksFirst = std::string(5, ' ') + std::string(245, 'b');
    const IniLines ini(
        "TRACERSQL=S\r\n"
        "TRACER=N\r\n"
        "\r\n"
        "  Spaced Key  =  value with blanks  \r\n"
        "K=first\r\n"
        "K=second\r\n"
        "EQ=a=b\r\n"
        "[MAIN]\r\n"
        "FLAG\r\n"
        "LONG=" + longValue + "\r\n"
        "LONG2=" + blanksFirst + "\r\n"
        "NOTHING=\r\n");
    struct Row {
        const char* key;
        std::optional<std::string> value;
    } rows[] = {
        {"TRACER", "N"},                       // not the TRACERSQL line that stands first
        {"tracersql", "S"},                    // keys compared without case
        {"TRACE", std::nullopt},               // the beginning of a key is no key
        {"spaced key", "value with blanks"},   // key and value trimmed
        {" K ", "first"},                      // the first line of a key wins
        {"EQ", "a=b"},                         // the value starts after the first "="
        {"[MAIN]", "[MAIN]"},                  // no sections: just a line
        {"FLAG", "FLAG"},                      // a line without "=" is its own value
        {"LONG", std::string(200, 'a')},       // cut to 200 characters
        {"LONG2", std::string(195, 'b')},      // cut first, then trimmed
        {"NOTHING", ""},
        {"MISSING", std::nullopt},
    };
    for (const Row& r : rows) {
        std::optional<std::string_view> got = ini.find(r.key);
        ASSERT_EQ(got.has_value(), r.value.has_value()) << r.key;
        if (got) {
            EXPECT_EQ(*got, *r.value) << r.key;
        }
    }
}

TEST(IniLines, EveryLineEndEndsALine) {
    for (std::string_view text : {"A=1\r\nB=2\r\nC=3", "A=1\nB=2\nC=3\n", "A=1\rB=2\rC=3\r", "A=1\nB=2\rC=3\r\n\x1A"}) {
        const IniLines ini(text);
        EXPECT_EQ(ini.find("A").value_or("?"), "1") << text;
        EXPECT_EQ(ini.find("B").value_or("?"), "2") << text;
        EXPECT_EQ(ini.find("C").value_or("?"), "3") << text;
    }
}

TEST(IniCache, ChangedFilesAreReadAgain) {
    ScratchFolder dir;
    const std::filesystem::path file = dir.path() / "a.ini";
    dir.write("a.ini", "K=1\r\n");
    // An old file is kept: the same lines come back.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    auto first = iniFile(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(iniFile(file), first);
    EXPECT_EQ(iniValue(file, "K").value_or("?"), "1");

    // Replaced by a rename (a new file), then edited in place (same size).
    dir.write("a.ini", "K=2\r\n");
    EXPECT_EQ(iniValue(file, "K").value_or("?"), "2");
    auto fresh = iniFile(file);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(iniFile(file), fresh);  // a recent file is read again, parsed again only when changed
    const auto stamp = std::filesystem::last_write_time(file);
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(2);
        f.put('3');
    }
    // Even with its old time stamp put back, a recent file is read again.
    std::filesystem::last_write_time(file, stamp);
    EXPECT_EQ(iniValue(file, "K").value_or("?"), "3");

    std::filesystem::remove(file);
    EXPECT_FALSE(iniFile(file));
    EXPECT_FALSE(iniValue(file, "K"));
    EXPECT_FALSE(iniFile(dir.path()));  // a folder is no file
}

class GetIniTest : public CommonTest {
protected:
    ScratchFolder dir;
    std::string file = dir.write("zentrix.ini",
                                 "TRACERSQL=S\r\n"
                                 "TRACER=N\r\n"
                                 "\r\n"
                                 "EMPTY=\r\n"
                                 "LOGIC=S\r\n"
                                 "NUM=1.234,56\r\n"
                                 "NUM2=12.5\r\n"
                                 "TEXT=  hola  \r\n"
                                 "DATE=15/03/2024\r\n"
                                 "X=X\r\n");
    std::string missing = (dir.path() / "none.ini").string();

    std::string call(std::string_view args) { return eval("GETINI(" + std::string(args) + ")"); }
};

TEST_F(GetIniTest, ValuesTypedByTheDefault) {
    const std::string f = "'" + file + "'";
    struct Row {
        std::string args;
        const char* expected;
    } rows[] = {
        {f + ", 'TRACER'", "C:N"},
        {f + ", 'tracer', .T.", "L:.F."},
        {f + ", 'TRACERSQL', .F.", "L:.T."},
        {f + ", 'EMPTY', 'def'", "C:def"},       // empty value: the default
        {f + ", 'EMPTY', .F.", "L:.F."},
        {f + ", 'EMPTY', .T.", "L:.T."},
        {f + ", 'EMPTY'", "C:"},                 // no default: empty text
        {f + ", 'LOGIC', .F.", "L:.T."},         // S is true
        {f + ", 'NUM', 1", "N:1234.56"},         // either decimal mark
        {f + ", 'NUM2', 1", "N:12.5"},
        {f + ", 'NUM', 0", "C:1.234,56"},        // an empty default does not type
        {f + ", 'TEXT'", "C:hola"},              // trimmed
        {f + ", 'TEXT', 'x'", "C:hola"},
        {f + ", 'DATE', CTOD('01/01/2000')", "D:20240315"},
        {f + ", 'X', .F.", "C:X"},               // not a logical word: the text
        {f + ", 'MISSING', 'd'", "C:d"},
        {f + ", 'MISSING', 7", "N:7"},
        {"'" + missing + "', 'K', 'd'", "C:d"},  // a missing file is no error
        {"'" + missing + "', 'K', .F.", "L:.F."},
        {"'" + missing + "', 'K'", "C:"},
        {"'" + dir.path().string() + "', 'K', 'd'", "C:d"},
        {"NIL, 'K', 'd'", "C:d"},
    };
    for (const Row& r : rows) EXPECT_EQ(call(r.args), r.expected) << r.args;
}

TEST_F(GetIniTest, LinuxAndOldMacLineEnds) {
    const std::string lf = dir.write("lf.ini", "A=1\nB=2\n");
    const std::string cr = dir.write("cr.ini", "A=1\rB=2\r");
    for (const std::string& f : {lf, cr}) {
        EXPECT_EQ(call("'" + f + "', 'B', 0"), "C:2");
        EXPECT_EQ(call("'" + f + "', 'B', 5"), "N:2");
        EXPECT_EQ(call("'" + f + "', 'A'"), "C:1");
    }
}

TEST_F(GetIniTest, NamesResolveWithoutCaseAndBackslashes) {
    std::filesystem::create_directories(dir.path() / "Zx");
    dir.write("Zx/Odbc.Ini", "SQLDATE=aaaa-mm-dd\r\n");
    const std::string name = dir.path().string() + "\\ZX\\ODBC.INI";
    EXPECT_EQ(call("'" + name + "', 'sqldate'"), "C:aaaa-mm-dd");
}

}  // namespace
}  // namespace zx::common
