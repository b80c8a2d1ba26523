#include "platform/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codec.h"
#include "support/temp_folder.h"

namespace zx::platform {
namespace {

using namespace literals;
using test_support::TempFolder;

class PathTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp.file("temp/MensajeErr1.txt");
        tmp.file("DARURAV/p.kwsx");
        tmp.file("a/b");
        tmp.file("Dup/Foo.txt", "upper");
        tmp.file("Dup/foo.txt", "lower");
        tmp.file("AÑO/señal.txt");  // names on disk are UTF-8
        tmp.file("lat\xEDn.txt");   // an old name in Latin-1 bytes
    }
    void TearDown() override { clearDriveMappings(); }

    TempFolder tmp;
};

TEST_F(PathTest, ResolvesEachComponentWithoutRegardToCase) {
    struct Case {
        std::string text;  // Windows-1252, as scripts write it
        std::string expected;  // below the base folder, native
    };
    const std::vector<Case> cases = {
        {"TEMP\\MensajeErr1.txt", "temp/MensajeErr1.txt"},
        {"temp/mensajeerr1.TXT", "temp/MensajeErr1.txt"},
        {"darurav\\P.KWSX", "DARURAV/p.kwsx"},
        {"DARURAV\\p.kwsx", "DARURAV/p.kwsx"},
        {"a\\\\b", "a/b"},
        {"a//b", "a/b"},
        {"a\\/\\b", "a/b"},
        {"A\\B\\", "a/b"},
        {".\\temp\\.\\MENSAJEERR1.TXT", "temp/MensajeErr1.txt"},
        {"temp\\..\\darurav\\p.KWSX", "DARURAV/p.kwsx"},
        {"nuevo\\..\\TEMP", "temp"},
        // Two names differing only in case: the exact one wins; otherwise the
        // first by bytes.
        {"Dup\\foo.txt", "Dup/foo.txt"},
        {"dup\\Foo.txt", "Dup/Foo.txt"},
        {"DUP\\FOO.TXT", "Dup/Foo.txt"},
        // New names keep their spelling, below folders found without case.
        {"darurav\\Nuevo.KWS", "DARURAV/Nuevo.KWS"},
        {"Nueva\\Carpeta\\X.txt", "Nueva/Carpeta/X.txt"},
        {"temp\\MensajeErr1.txt\\dentro", "temp/MensajeErr1.txt/dentro"},
        // Windows-1252 texts map to UTF-8 names on disk.
        {"Año\\Señal.txt"_w.data(), "AÑO/señal.txt"},
        {"año\\SEÑAL.TXT"_w.data(), "AÑO/señal.txt"},
        {"AÑO\\Nueva señal.txt"_w.data(), "AÑO/Nueva señal.txt"},
        {"LATÍN.TXT"_w.data(), "lat\xEDn.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolvePath(c.text, tmp.path()), tmp / c.expected) << c.text;
}

TEST_F(PathTest, EmptyTextAndAbsoluteTexts) {
    EXPECT_EQ(resolvePath("", tmp.path()), tmp.path());
    EXPECT_EQ(resolvePath("\\", tmp.path()), fs::path("/"));
    std::string absolute = tmp.path().string() + "\\TEMP\\mensajeerr1.txt";
    for (char& c : absolute)
        if (c == '/') c = '\\';
    EXPECT_EQ(resolvePath(absolute, "/somewhere/else"), tmp / "temp/MensajeErr1.txt");
    EXPECT_EQ(resolvePath("/..\\..\\etc", tmp.path()), fs::path("/etc"));
    // A NUL ends the text; what follows cannot reach the file system.
    EXPECT_EQ(resolvePath(std::string("temp\\MENSAJEERR1.TXT\0\\..\\x", 26), tmp.path()),
              tmp / "temp/MensajeErr1.txt");
}

TEST_F(PathTest, RelativeTextWithoutBaseUsesTheCurrentFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(tmp.path());
    const fs::path got = resolvePath("Darurav\\P.kwsx");
    fs::current_path(before);
    EXPECT_EQ(got, tmp / "DARURAV/p.kwsx");
}

TEST_F(PathTest, BaseFoldersAreTakenLexicallyNormal) {
    const std::string base = tmp.path().native();
    const std::vector<std::string> bases = {base, base + "/", base + "/./", base + "/a/..", base + "//temp/../"};
    for (const std::string& b : bases) EXPECT_EQ(resolvePath("darurav\\P.KWSX", b), tmp / "DARURAV/p.kwsx") << b;
}

TEST_F(PathTest, DriveLettersMapThroughSettings) {
    setDriveMapping('C', tmp.path());
    EXPECT_EQ(resolvePath("c:\\Temp\\MENSAJEERR1.TXT", "/elsewhere"), tmp / "temp/MensajeErr1.txt");
    EXPECT_EQ(resolvePath("C:DARURAV\\P.KWSX"), tmp / "DARURAV/p.kwsx");
    EXPECT_EQ(resolvePath("C:\\"), tmp.path());
    // An unmapped drive is the root folder.
    EXPECT_EQ(resolvePath("X:\\tmp"), fs::path("/tmp"));
    clearDriveMappings();
    EXPECT_EQ(resolvePath("C:\\tmp"), fs::path("/tmp"));
    EXPECT_THROW(setDriveMapping('1', tmp.path()), PathError);
}

TEST_F(PathTest, PathToTextGivesWindows1252) {
    EXPECT_EQ(pathToText(tmp / "AÑO/señal.txt"), (tmp.path().string() + "/AÑO/señal.txt"_w.data()));
    EXPECT_EQ(pathToText("plain/name.txt"), "plain/name.txt");
}

TEST_F(PathTest, ConfinedNamesStayBelowTheirBase) {
    struct Case {
        std::string name;
        std::string expected;
    };
    const std::vector<Case> accepted = {
        {"temp\\MENSAJEERR1.TXT", "temp/MensajeErr1.txt"},
        {"nuevo\\archivo.txt", "nuevo/archivo.txt"},
        {".\\a\\\\b", "a/b"},
        {"Año\\Señal.txt"_w.data(), "AÑO/señal.txt"},
        {"dir\\", "dir"},
        {"name.with..dots", "name.with..dots"},
    };
    for (const Case& c : accepted) {
        EXPECT_EQ(confinedPath(tmp.path(), c.name), tmp / c.expected) << c.name;
        EXPECT_EQ(tryConfinedPath(tmp.path(), c.name), tmp / c.expected) << c.name;
    }
}

TEST_F(PathTest, ConfinementRefusesNamesThatLeaveTheBase) {
    const std::vector<std::string> refused = {
        "..\\etc",       "/etc/passwd", "\\etc\\passwd", "..",         "a\\..\\..\\x",
        "a/../b",        "C:\\x",       "c:x",           "a\x01" "b",  "a\nb",
        "a\tb",          "a\x7F",       "a\x81",         "\x9D",       std::string("a\0b", 3),
        "",              ".",           ".\\.\\",        "//server/share",
    };
    for (const std::string& name : refused) {
        EXPECT_THROW(confinedPath(tmp.path(), name), PathError) << name;
        EXPECT_EQ(tryConfinedPath(tmp.path(), name), std::nullopt) << name;
    }
}

TEST_F(PathTest, RefusalMessageNamesTheReasonWithoutControlCharacters) {
    try {
        confinedPath(tmp.path(), "mal\nnombre");
        FAIL() << "not refused";
    } catch (const PathError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("Nombre de archivo no permitido"), std::string::npos) << what;
        EXPECT_NE(what.find("carácter de control"_w), std::string::npos) << what;
        EXPECT_NE(what.find("mal?nombre"), std::string::npos) << what;
    }
    try {
        confinedPath(tmp.path(), "..\\etc");
        FAIL() << "not refused";
    } catch (const PathError& e) {
        EXPECT_NE(std::string(e.what()).find("..\\etc"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace zx::platform
