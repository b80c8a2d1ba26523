#include "xbase/io/file_table.h"

#include <gtest/gtest.h>

#include "platform/codec.h"
#include "support/temp_folder.h"
#include "xbase/io/dos_error.h"

namespace zx::xbase::io {
namespace {

using namespace zx::platform::literals;
using test_support::slurp;
using test_support::WorkFolder;

TEST(FileTable, CreateWriteSeekReadClose) {
    WorkFolder w;
    FileTable t;
    const int h = t.create("Datos.TXT");
    ASSERT_GE(h, 0);
    EXPECT_EQ(t.lastError(), 0);
    EXPECT_EQ(t.write(h, "hola mundo"), 10u);
    EXPECT_EQ(t.seek(h, 0, kFsEnd), 10);
    EXPECT_EQ(t.seek(h, 5, kFsSet), 5);
    EXPECT_EQ(t.read(h, 100), "mundo");
    EXPECT_EQ(t.read(h, 100), "");  // at the end: nothing, and no error
    EXPECT_EQ(t.lastError(), 0);
    EXPECT_EQ(t.seek(h, -3, kFsRelative), 7);
    EXPECT_EQ(t.read(h, 2), "nd");
    EXPECT_TRUE(t.close(h));
    EXPECT_EQ(slurp(w / "Datos.TXT"), "hola mundo");
    EXPECT_EQ(t.openCount(), 0u);
}

TEST(FileTable, MixedCaseAndBackslashNamesReachTheSameFile) {
    WorkFolder w;
    w.file("Sub/Carpeta/Nota.Txt", "abc");
    FileTable t;
    for (const char* name : {"SUB\\CARPETA\\NOTA.TXT", "sub\\carpeta\\nota.txt", "Sub/Carpeta/Nota.Txt",
                             "sub\\\\CARPETA//nota.TXT", ".\\SUB\\x\\..\\Carpeta\\NOTA.txt"}) {
        SCOPED_TRACE(name);
        const int h = t.open(name);
        ASSERT_GE(h, 0) << t.lastError();
        EXPECT_EQ(t.read(h, 10), "abc");
        t.close(h);
    }
    // A new file keeps the spelling given, in the folder found without case.
    const int h = t.create("SUB\\CARPETA\\Nueva.DAT");
    ASSERT_GE(h, 0);
    t.close(h);
    EXPECT_TRUE(std::filesystem::exists(w / "Sub/Carpeta/Nueva.DAT"));
}

TEST(FileTable, ErrorCodesAreTheDosOnes) {
    WorkFolder w;
    w.folder("CARPETA");
    FileTable t;
    struct Case {
        const char* name;
        int mode;
        int code;
    } cases[] = {
        {"NOEXISTE.TXT", kFoRead, kDosFileNotFound},
        {"NOCARPETA\\NOEXISTE.TXT", kFoRead, kDosPathNotFound},
        {"CARPETA", kFoRead, kDosAccessDenied},
        {"", kFoRead, kDosFileNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.open(c.name, c.mode), kBadHandle);
        EXPECT_EQ(t.lastError(), c.code);
    }
    EXPECT_EQ(t.create("NOCARPETA\\NUEVO.TXT"), kBadHandle);
    EXPECT_EQ(t.lastError(), kDosPathNotFound);
    EXPECT_EQ(t.create("CARPETA"), kBadHandle);
    EXPECT_EQ(t.lastError(), kDosAccessDenied);

    // Handles that are not open.
    EXPECT_EQ(t.read(12345, 10), "");
    EXPECT_EQ(t.lastError(), kDosInvalidHandle);
    EXPECT_EQ(t.write(1, "x"), 0u);  // never the standard output
    EXPECT_EQ(t.lastError(), kDosInvalidHandle);
    EXPECT_FALSE(t.close(-1));
    EXPECT_EQ(t.lastError(), kDosInvalidHandle);
}

TEST(FileTable, AccessModesAreEnforced) {
    WorkFolder w;
    w.file("A.TXT", "12345");
    FileTable t;
    const int r = t.open("a.txt", kFoRead);
    ASSERT_GE(r, 0);
    EXPECT_EQ(t.write(r, "x"), 0u);
    EXPECT_EQ(t.lastError(), kDosAccessDenied);
    const int wr = t.open("a.txt", kFoWrite);
    ASSERT_GE(wr, 0);
    EXPECT_EQ(t.read(wr, 1), "");
    EXPECT_EQ(t.lastError(), kDosAccessDenied);
    EXPECT_EQ(t.write(wr, "AB"), 2u);
    t.close(wr);
    EXPECT_EQ(t.read(r, 5), "AB345");
    t.close(r);
    EXPECT_EQ(t.open("a.txt", 3), kBadHandle);
    EXPECT_EQ(t.lastError(), kDosInvalidAccess);
}

TEST(FileTable, ShareFlagsBetweenHandles) {
    WorkFolder w;
    w.file("S.DBF", "data");
    struct Case {
        int first;
        int second;
        bool secondOpens;
    } cases[] = {
        {kFoRead | kFoDenyNone, kFoReadWrite | kFoDenyNone, true},
        {kFoRead | kFoExclusive, kFoRead | kFoDenyNone, false},
        {kFoRead | kFoDenyNone, kFoRead | kFoExclusive, false},
        {kFoRead | kFoDenyWrite, kFoRead | kFoDenyNone, true},
        {kFoRead | kFoDenyWrite, kFoWrite | kFoDenyNone, false},
        {kFoReadWrite | kFoDenyNone, kFoRead | kFoDenyWrite, false},
        {kFoRead | kFoDenyRead, kFoRead | kFoDenyNone, false},
        {kFoRead | kFoDenyRead, kFoWrite | kFoDenyNone, true},
        {kFoReadWrite | kFoCompat, kFoReadWrite | kFoCompat, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.first << " then " << c.second);
        FileTable t;
        const int a = t.open("s.dbf", c.first);
        ASSERT_GE(a, 0);
        const int b = t.open("S.DBF", c.second);
        EXPECT_EQ(b >= 0, c.secondOpens);
        if (!c.secondOpens) {
            EXPECT_EQ(t.lastError(), kDosSharingViolation);
        }
        if (b >= 0) t.close(b);
        t.close(a);
        // Once the first handle is closed the second open works.
        const int again = t.open("S.DBF", c.second);
        EXPECT_GE(again, 0);
        t.close(again);
    }
}

TEST(FileTable, OpenFilesCannotBeErasedOrRenamed) {
    WorkFolder w;
    w.file("USO.TXT", "x");
    FileTable t;
    const int h = t.open("uso.txt", kFoRead | kFoDenyNone);
    ASSERT_GE(h, 0);
    EXPECT_EQ(t.erase("USO.TXT"), -1);
    EXPECT_EQ(t.lastError(), kDosSharingViolation);
    EXPECT_EQ(t.rename("USO.TXT", "OTRO.TXT"), -1);
    EXPECT_EQ(t.lastError(), kDosSharingViolation);
    EXPECT_TRUE(std::filesystem::exists(w / "USO.TXT"));
    t.close(h);
    EXPECT_EQ(t.erase("uso.TXT"), 0);
    EXPECT_EQ(t.lastError(), 0);
    EXPECT_FALSE(std::filesystem::exists(w / "USO.TXT"));
    EXPECT_EQ(t.erase("uso.TXT"), -1);
    EXPECT_EQ(t.lastError(), kDosFileNotFound);
}

TEST(FileTable, RenameKeepsNewSpellingAndRefusesToOverwrite) {
    WorkFolder w;
    w.file("viejo.txt", "1");
    w.file("Otro.txt", "2");
    w.folder("Destino");
    FileTable t;
    EXPECT_EQ(t.rename("VIEJO.TXT", "OTRO.TXT"), -1);
    EXPECT_EQ(t.lastError(), kDosAccessDenied);
    EXPECT_EQ(slurp(w / "Otro.txt"), "2");

    EXPECT_EQ(t.rename("VIEJO.TXT", "DESTINO\\Nuevo.Txt"), 0);
    EXPECT_EQ(slurp(w / "Destino/Nuevo.Txt"), "1");
    // Only the case changes.
    EXPECT_EQ(t.rename("destino\\nuevo.txt", "DESTINO\\NUEVO.TXT"), 0);
    EXPECT_TRUE(std::filesystem::exists(w / "Destino/NUEVO.TXT"));
    EXPECT_FALSE(std::filesystem::exists(w / "Destino/Nuevo.Txt"));

    EXPECT_EQ(t.rename("NOESTA.TXT", "X.TXT"), -1);
    EXPECT_EQ(t.lastError(), kDosFileNotFound);
    EXPECT_EQ(t.rename("OTRO.TXT", "NOCARPETA\\X.TXT"), -1);
    EXPECT_EQ(t.lastError(), kDosPathNotFound);
}

TEST(FileTable, ReadStringStopsAtByteZero) {
    WorkFolder w;
    w.file("Z.BIN", std::string("abc\0def", 7));
    FileTable t;
    const int h = t.open("Z.BIN");
    ASSERT_GE(h, 0);
    EXPECT_EQ(t.readString(h, 100), "abc");
    EXPECT_EQ(t.seek(h, 0, kFsRelative), 4);
    EXPECT_EQ(t.readString(h, 100), "def");
    t.close(h);
}

// Line reading through a fixed buffer: read a block, find the line end, and
// put the position back where the line ends. The table must keep positions
// exact across short reads at the end of the file and relative seeks.
TEST(FileTable, BlockLineReadingWithSeekBack) {
    WorkFolder w;
    std::string text;
    for (int i = 0; i < 30; ++i) text += "linea " + std::to_string(i) + std::string(static_cast<std::size_t>(i * 7), '.') + "\r\n";
    text += "ultima sin fin";
    w.file("LINEAS.TXT", text);
    FileTable t;
    const int h = t.open("LINEAS.TXT");
    ASSERT_GE(h, 0);
    std::vector<std::string> lines;
    for (;;) {
        const std::int64_t start = t.seek(h, 0, kFsRelative);
        std::string line;
        bool found = false;
        for (;;) {
            const std::string block = t.read(h, 100);
            if (block.empty()) break;
            const auto cr = block.find('\r');
            if (cr != std::string::npos) {
                line += block.substr(0, cr);
                found = true;
                break;
            }
            line += block;
        }
        if (!found && line.empty()) break;
        lines.push_back(line);
        // Past the CR LF, or at the end.
        t.seek(h, start + static_cast<std::int64_t>(line.size()) + (found ? 2 : 0), kFsSet);
        if (!found) break;
    }
    t.close(h);
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[3], "linea 3" + std::string(21, '.'));
    EXPECT_EQ(lines.back(), "ultima sin fin");
}

TEST(FileTable, SeekBeforeTheStartFailsAndKeepsThePosition) {
    WorkFolder w;
    w.file("P.TXT", "0123456789");
    FileTable t;
    const int h = t.open("P.TXT");
    ASSERT_GE(h, 0);
    t.seek(h, 4);
    EXPECT_EQ(t.seek(h, -10, kFsRelative), 4);
    EXPECT_EQ(t.lastError(), kDosSeekError);
    EXPECT_EQ(t.read(h, 2), "45");
    EXPECT_EQ(t.lastError(), 0);
    // Past the end is allowed; reading there gives nothing.
    EXPECT_EQ(t.seek(h, 20), 20);
    EXPECT_EQ(t.read(h, 1), "");
    t.close(h);
}

TEST(FileTable, CreateEmptiesAnExistingFileAndReadOnlyAttribute) {
    WorkFolder w;
    w.file("E.TXT", "contenido viejo");
    FileTable t;
    int h = t.create("e.txt");
    ASSERT_GE(h, 0);
    t.close(h);
    EXPECT_EQ(slurp(w / "E.TXT"), "");

    h = t.create("SOLO.TXT", kFcReadOnly);
    ASSERT_GE(h, 0);
    EXPECT_EQ(t.write(h, "x"), 1u);  // the creating handle may write
    t.close(h);
    if (::geteuid() != 0) {  // root ignores the mode
        EXPECT_EQ(t.open("SOLO.TXT", kFoWrite), kBadHandle);
        EXPECT_EQ(t.lastError(), kDosAccessDenied);
    }
}

}  // namespace
}  // namespace zx::xbase::io
