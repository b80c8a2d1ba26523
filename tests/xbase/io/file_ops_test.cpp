#include "xbase/io/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/codec.h"
#include "platform/path.h"
#include "support/temp_folder.h"
#include "xbase/io/dos_error.h"
#include "xbase/io/file_table.h"

namespace zx::xbase::io {
namespace {

using namespace zx::platform::literals;
using test_support::slurp;
using test_support::WorkFolder;

TEST(FileOps, FileFindsFilesByMixedCaseBackslashNamesAndMasks) {
    WorkFolder w;
    w.file("Temp/Error.Log");
    w.folder("Temp/Carpeta");
    struct Case {
        std::string_view name;
        bool exists;
    } cases[] = {
        {"TEMP\\ERROR.LOG", true},
        {"temp/error.log", true},
        {"temp\\\\Error.Log", true},
        {"TEMP\\*.LOG", true},
        {"TEMP\\E????.LOG", true},
        {"TEMP\\*.TXT", false},
        {"TEMP\\CARPETA", false},  // a folder is not a file
        {"TEMP\\", false},
        {"NOCARPETA\\ERROR.LOG", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(fileExists(c.name), c.exists);
    }
}

TEST(FileOps, MemoWriteEndsWithEofAndMemoReadDropsIt) {
    WorkFolder w;
    w.folder("Salida");
    const std::string text(std::string_view("Línea 1\r\nLínea 2"_w));
    EXPECT_EQ(writeWholeFile("SALIDA\\Memo.TXT", text, true), 0);
    EXPECT_EQ(slurp(w / "Salida/Memo.TXT"), text + "\x1A");
    EXPECT_EQ(readWholeFile("salida\\memo.txt"), text);
    EXPECT_EQ(readWholeFile("salida\\memo.txt", false), text + "\x1A");

    EXPECT_EQ(writeWholeFile("SALIDA\\Memo.TXT", "otro", false), 0);  // replaces it whole
    EXPECT_EQ(slurp(w / "Salida/Memo.TXT"), "otro");

    EXPECT_FALSE(readWholeFile("NOESTA.TXT").has_value());
    EXPECT_FALSE(readWholeFile("SALIDA").has_value());
    EXPECT_EQ(writeWholeFile("NOCARPETA\\X.TXT", "x", true), kDosPathNotFound);
    EXPECT_EQ(writeWholeFile("SALIDA", "x", true), kDosAccessDenied);
}

TEST(FileOps, MemoWriteRespectsHandlesThatDenyWriting) {
    WorkFolder w;
    w.file("BLOQ.TXT", "original");
    FileTable t;
    const int h = t.open("BLOQ.TXT", kFoRead | kFoDenyWrite);
    ASSERT_GE(h, 0);
    EXPECT_EQ(writeWholeFile("bloq.txt", "nuevo", true, &t), kDosSharingViolation);
    EXPECT_EQ(slurp(w / "BLOQ.TXT"), "original");
    t.close(h);
    EXPECT_EQ(writeWholeFile("bloq.txt", "nuevo", false, &t), 0);
    EXPECT_EQ(slurp(w / "BLOQ.TXT"), "nuevo");
}

TEST(FileOps, Folders) {
    WorkFolder w;
    EXPECT_EQ(makeDirectory("Nueva"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(w / "Nueva"));
    EXPECT_EQ(makeDirectory("NUEVA"), kDosAccessDenied);  // exists (found without case)
    EXPECT_EQ(makeDirectory("NOESTA\\SUB"), kDosPathNotFound);
    EXPECT_EQ(makeDirectory("NUEVA\\Sub"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(w / "Nueva/Sub"));

    EXPECT_EQ(removeDirectory("nueva"), kDosAccessDenied);  // not empty
    EXPECT_EQ(changeDirectory("NUEVA\\SUB"), 0);
    EXPECT_EQ(std::filesystem::current_path(), w / "Nueva/Sub");
    EXPECT_EQ(changeDirectory("..\\.."), 0);
    EXPECT_EQ(std::filesystem::current_path(), w.path());
    EXPECT_EQ(changeDirectory("NOESTA"), kDosPathNotFound);
    EXPECT_EQ(removeDirectory("NUEVA\\SUB"), 0);
    EXPECT_EQ(removeDirectory("NUEVA"), 0);
    EXPECT_EQ(removeDirectory("NUEVA"), kDosPathNotFound);
}

TEST(FileOps, CurrentDirectoryTextHasNoLeadingSeparatorAndUsesBackslashes) {
    WorkFolder w;
    w.folder("Año");
    ASSERT_EQ(changeDirectory("AÑO"_w), 0);
    const std::string cur = currentDirectoryText();
    std::string expected = platform::pathToText(w / "Año");
    for (char& c : expected)
        if (c == '/') c = '\\';
    EXPECT_EQ(cur, expected.substr(1));
    EXPECT_NE(cur.front(), '\\');
    EXPECT_EQ(cur.substr(cur.size() - 3), "Año"_w);
}

TEST(FileOps, CopyFile) {
    WorkFolder w;
    w.file("Origen/Datos.DBF", std::string(200000, 'z'));
    w.folder("Copia");
    EXPECT_EQ(copyFile("ORIGEN\\DATOS.DBF", "COPIA\\Datos.DBF"), 0);
    EXPECT_EQ(slurp(w / "Copia/Datos.DBF"), std::string(200000, 'z'));
    w.file("Copia/Viejo.txt", "viejo contenido largo");
    EXPECT_EQ(copyFile("origen\\datos.dbf", "copia\\VIEJO.TXT"), 0);  // replaces it
    EXPECT_EQ(std::filesystem::file_size(w / "Copia/Viejo.txt"), 200000u);

    EXPECT_EQ(copyFile("NOESTA.DBF", "COPIA\\X.DBF"), kDosFileNotFound);
    EXPECT_EQ(copyFile("ORIGEN\\DATOS.DBF", "NOCARPETA\\X.DBF"), kDosPathNotFound);
    EXPECT_EQ(copyFile("ORIGEN\\DATOS.DBF", "COPIA"), kDosAccessDenied);
    EXPECT_EQ(copyFile("ORIGEN\\DATOS.DBF", "origen\\datos.dbf"), kDosAccessDenied);
    EXPECT_EQ(std::filesystem::file_size(w / "Origen/Datos.DBF"), 200000u);
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w / "Copia"), {}), 2);
}

TEST(FileOps, DateTimeAndSize) {
    WorkFolder w;
    w.file("Sub/Tam.bin", std::string(1234, 'a'));
    EXPECT_EQ(fileSize("SUB\\TAM.BIN"), 1234u);
    EXPECT_EQ(fileSize("NOESTA.BIN"), 0u);
    EXPECT_EQ(fileSize("SUB"), 0u);
    const auto stamp = fileStamp("sub\\tam.bin");
    ASSERT_TRUE(stamp.has_value());
    const auto now = FileStamp::fromTime(std::time(nullptr));
    EXPECT_LE(std::abs(stamp->julianDay() - now.julianDay()), 1);
    EXPECT_EQ(stamp->timeText().size(), 8u);
    EXPECT_FALSE(fileStamp("NOESTA.BIN").has_value());
}

TEST(FileStampTest, JulianDays) {
    EXPECT_EQ(julianDayOf(2000, 1, 1), 2451545);
    EXPECT_EQ(julianDayOf(1970, 1, 1), 2440588);
    EXPECT_EQ(julianDayOf(2024, 2, 29) + 1, julianDayOf(2024, 3, 1));
}

}  // namespace
}  // namespace zx::xbase::io
