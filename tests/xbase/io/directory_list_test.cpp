#include "xbase/io/directory_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "platform/codec.h"
#include "support/temp_folder.h"

namespace zx::xbase::io {
namespace {

using namespace zx::platform::literals;
using test_support::WorkFolder;

std::vector<std::string> names(const std::vector<DirEntry>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.name);
    return out;
}

void setTime(const std::filesystem::path& p, int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    utimbuf u{t, t};
    ::utime(p.c_str(), &u);
}

TEST(DirectoryList, RowsCarryNameSizeDateTimeAndAttributes) {
    WorkFolder w;
    const auto f = w.file("TEMP/Informe.TXT", "12345");
    setTime(f, 2024, 3, 15, 9, 8, 7);
    w.folder("TEMP/Sub");
    w.file("TEMP/.oculto", "h");

    const auto rows = listDirectory("temp\\*.*");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Informe.TXT");
    EXPECT_EQ(rows[0].size, 5u);
    EXPECT_EQ(rows[0].stamp.year, 2024);
    EXPECT_EQ(rows[0].stamp.month, 3);
    EXPECT_EQ(rows[0].stamp.day, 15);
    EXPECT_EQ(rows[0].stamp.timeText(), "09:08:07");
    EXPECT_EQ(rows[0].stamp.julianDay(), 2460385);
    EXPECT_EQ(rows[0].attributes, "A");
}

TEST(DirectoryList, FoldersAndHiddenEntriesOnlyWhenAsked) {
    WorkFolder w;
    w.file("TEMP/b.txt");
    w.file("TEMP/A.TXT");
    w.folder("TEMP/Sub");
    w.file("TEMP/.oculto");
    using V = std::vector<std::string>;
    EXPECT_EQ(names(listDirectory("TEMP\\*.*")), (V{"A.TXT", "b.txt"}));
    EXPECT_EQ(names(listDirectory("TEMP\\*.*", "D")), (V{".", "..", "A.TXT", "b.txt", "Sub"}));
    EXPECT_EQ(names(listDirectory("TEMP\\*.*", "H")), (V{".oculto", "A.TXT", "b.txt"}));
    EXPECT_EQ(names(listDirectory("TEMP\\*.*", "dh")), (V{".", "..", ".oculto", "A.TXT", "b.txt", "Sub"}));

    const auto rows = listDirectory("TEMP\\S*", "DH");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].attributes, "D");
    EXPECT_EQ(rows[0].size, 0u);
    const auto hidden = listDirectory("TEMP\\.oculto", "H");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].attributes, "HA");
}

TEST(DirectoryList, MaskFormsAndMissingFolders) {
    WorkFolder w;
    w.file("uno.dbf");
    w.file("dos.DBF");
    w.file("tres.txt");
    w.file("Año.txt");  // UTF-8 on disk, Windows-1252 in the row
    using V = std::vector<std::string>;
    EXPECT_EQ(names(listDirectory("*.DBF")), (V{"dos.DBF", "uno.dbf"}));
    EXPECT_EQ(names(listDirectory("")), (V{std::string("Año.txt"_w), "dos.DBF", "tres.txt", "uno.dbf"}));
    EXPECT_EQ(names(listDirectory(".\\")), (V{std::string("Año.txt"_w), "dos.DBF", "tres.txt", "uno.dbf"}));
    EXPECT_EQ(names(listDirectory("AÑO.TXT"_w)), (V{std::string("Año.txt"_w)}));
    EXPECT_TRUE(listDirectory("NOCARPETA\\*.*").empty());
    EXPECT_TRUE(listDirectory("*.XYZ").empty());
}

}  // namespace
}  // namespace zx::xbase::io
