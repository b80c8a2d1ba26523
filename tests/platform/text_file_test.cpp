#include "platform/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "support/temp_folder.h"

namespace zx::platform {
namespace {

using namespace literals;
using test_support::slurp;
using test_support::TempFolder;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const fs::path& p) {
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(TextFile, SplitsEveryKindOfLineEnd) {
    struct Case {
        std::string text;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"uno", {"uno"}},
        {"uno\r\ndos\r\n", {"uno", "dos"}},
        {"uno\ndos\n", {"uno", "dos"}},
        {"uno\rdos\r", {"uno", "dos"}},
        {"uno\r\ndos\ntres\rcuatro", {"uno", "dos", "tres", "cuatro"}},
        {"uno\n\ndos", {"uno", "", "dos"}},
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"uno\r\r\ndos", {"uno", "", "dos"}},
        {"uno\n\rdos", {"uno", "", "dos"}},
        {"uno\r\ndos\x1A", {"uno", "dos"}},
        {"uno\r\n\x1A", {"uno"}},
        {"uno\x1A\r\nbasura tras la marca", {"uno"}},
        {"\x1A", {}},
        {"a\tb \r\n  ", {"a\tb ", "  "}},
        {"Se\xF1" "al\r\n", {"Se\xF1" "al"}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << ::testing::PrintToString(c.text);
}

TEST(TextFile, ReadsBytesAndLinesFromDisk) {
    TempFolder tmp;
    const std::string bytes("a\0b\xFF\r\nc\rd\ne\x1A", 12);
    const auto p = tmp.file("datos.txt", bytes);
    EXPECT_EQ(readFile(p), bytes);
    EXPECT_EQ(readTextLines(p), (Lines{std::string("a\0b\xFF", 4), "c", "d", "e"}));
    EXPECT_EQ(readTextLines(tmp.file("vacio.txt", "")), Lines{});
    EXPECT_EQ(readFile(tmp.file("vacio2.txt", "")), "");
}

TEST(TextFile, ReadingAMissingFileThrowsWithItsName) {
    TempFolder tmp;
    try {
        readFile(tmp / "no_existe.txt");
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.osCode, ENOENT);
        EXPECT_NE(std::string(e.what()).find("no_existe.txt"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No se puede abrir"), std::string::npos) << e.what();
    }
    EXPECT_THROW(readTextLines(tmp / "no_existe.txt"), IoError);
    EXPECT_THROW(readFile(tmp.path()), IoError);  // a folder
}

TEST(TextFile, AtomicWriteCreatesAndReplacesLeavingNoTemporaryFile) {
    TempFolder tmp;
    const auto p = tmp / "salida.txt";
    writeFileAtomic(p, "primera versión larga\r\n"_w);
    EXPECT_EQ(slurp(p), std::string("primera versión larga\r\n"_w));
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"salida.txt"}));

    writeFileAtomic(p, "corta");
    EXPECT_EQ(slurp(p), "corta");
    writeFileAtomic(p, "", {.secret = false, .sync = true});
    EXPECT_EQ(slurp(p), "");
    const std::string binary("\0\x1A\xFF", 3);
    writeFileAtomic(p, binary);
    EXPECT_EQ(slurp(p), binary);
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"salida.txt"}));
}

TEST(TextFile, ModesOfWrittenFiles) {
    TempFolder tmp;
    const mode_t mask = ::umask(022);
    const auto secret = tmp / "credenciales.ini";
    writeFileAtomic(secret, "PASS=x", {.secret = true});
    EXPECT_EQ(modeOf(secret), 0600u);

    const auto plain = tmp / "plano.txt";
    writeFileAtomic(plain, "x");
    EXPECT_EQ(modeOf(plain), 0644u);

    // Writing a secret over a readable file closes it.
    writeFileAtomic(plain, "PASS=y", {.secret = true});
    EXPECT_EQ(modeOf(plain), 0600u);
    // A replaced file keeps its mode: a secret file written again without
    // the flag does not become readable by others.
    writeFileAtomic(secret, "PASS=z");
    EXPECT_EQ(modeOf(secret), 0600u);
    ASSERT_EQ(::chmod(plain.c_str(), 0640), 0);
    writeFileAtomic(plain, "otra");
    EXPECT_EQ(modeOf(plain), 0640u);
    ::umask(mask);
}

TEST(TextFile, FailedWritesThrowAndTouchNothing) {
    TempFolder tmp;
    // Into a missing folder: nothing is created anywhere.
    try {
        writeFileAtomic(tmp / "falta" / "x.txt", "datos");
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.osCode, ENOENT);
        EXPECT_NE(std::string(e.what()).find("x.txt"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(namesIn(tmp.path()).empty());

    // Over a folder: the folder and what it holds stay; no temporary file.
    tmp.file("carpeta/dentro.txt", "intacto");
    EXPECT_THROW(writeFileAtomic(tmp / "carpeta", "datos"), IoError);
    EXPECT_TRUE(fs::is_directory(tmp / "carpeta"));
    EXPECT_EQ(slurp(tmp / "carpeta/dentro.txt"), "intacto");
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"carpeta"}));

    EXPECT_THROW(writeFileAtomic(fs::path(), "x"), IoError);
    EXPECT_THROW(writeFileAtomic(tmp.path() / "", "x"), IoError);
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"carpeta"}));
}

}  // namespace
}  // namespace zx::platform
