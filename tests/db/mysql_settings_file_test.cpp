// The saved server settings (MYSQL.MEM): the byte layout against a fixed
// file, the mode of the written file, and the port and address rules.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "db/mysql_settings_file.h"
#include "platform/text_file.h"
#include "support/temp_folder.h"
#include "xbase/memory_file.h"

namespace zx::db {
namespace {

// The path is built from the source tree, so the test finds the file whatever the working
// directory is.
const std::filesystem::path kFixture = std::filesystem::path(ZX_SOURCE_DIR) / "tests/db/data/MYSQL.MEM";

// These are the values held in the fixed file, in the order host, password, login, date mask,
// port. The quote and the backslash in the password check that such characters survive. A change
// here needs a matching change in MYSQL.MEM, because the encoded result is compared with it byte
// for byte.
MysqlServerSettings fixtureSettings() {
    return {"127.0.0.1", "s3cr'e\\to", "zentrix", "AAAA-MM-DD", 3306};
}

unsigned modeOf(const std::filesystem::path& p) {
    // Zeroed first, so a failed stat records a test failure and yields mode 0 instead of garbage.
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
}

TEST(MysqlSettingsFile, ReadsAndWritesTheFixedFileByteForByte) {
    const std::string bytes = platform::readFile(kFixture);
    // Five 32-byte headers, the values, and the end mark.
    ASSERT_EQ(bytes.size(), 208u);
    // The size check above stops the test on a short file, so back() and bytes[11] stay in range.
    // Of the 208 bytes, 160 are headers and 1 is the end mark, which leaves 47 for the values.
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 0x1A);
    EXPECT_EQ(bytes.substr(0, 6), "_MYCIP");
    EXPECT_EQ(static_cast<unsigned char>(bytes[11]), 195);

    const MysqlServerSettings s = decodeMysqlSettings(bytes);
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.password, "s3cr'e\\to");
    EXPECT_EQ(s.login, "zentrix");
    EXPECT_EQ(s.sqlDate, "AAAA-MM-DD");
    EXPECT_EQ(s.port, 3306);
    // The texts are not kept in clear.
    EXPECT_EQ(bytes.find("zentrix"), std::string::npos);
    EXPECT_EQ(bytes.find("s3cr"), std::string::npos);

    // Equality over the whole file means encoding must be repeatable: a time stamp or random
    // filler would break it.
    EXPECT_EQ(encodeMysqlSettings(fixtureSettings()), bytes);
}

TEST(MysqlSettingsFile, WrittenFileIsTheUsersOwnAndReadsBack) {
    test_support::TempFolder folder("zxmem");
    const auto file = folder.path() / "MYSQL.MEM";
    writeMysqlSettings(file, fixtureSettings());
    EXPECT_EQ(modeOf(file), 0600u);
    const auto back = readMysqlSettings(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->password, "s3cr'e\\to");

    // A file left readable by others is narrowed when it is read.
    std::filesystem::copy_file(kFixture, folder.path() / "OLD.MEM");
    ::chmod((folder.path() / "OLD.MEM").c_str(), 0644);
    // Reading changes the mode on disk, so a copy is used and the file in the source tree keeps
    // its own.
    ASSERT_TRUE(readMysqlSettings(folder.path() / "OLD.MEM"));
    EXPECT_EQ(modeOf(folder.path() / "OLD.MEM"), 0600u);

    // A missing file gives an empty result, while a damaged one throws.
    EXPECT_FALSE(readMysqlSettings(folder.path() / "NONE.MEM"));
}

TEST(MysqlSettingsFile, DamagedFileIsRefusedAndAnOldFileStays) {
    test_support::TempFolder folder("zxmem");
    const std::string bytes = platform::readFile(kFixture);
    // 100 bytes cannot hold even the five headers, which take 160.
    EXPECT_THROW(decodeMysqlSettings(bytes.substr(0, 100)), xbase::MemoryFileError);

    const auto file = folder.path() / "MYSQL.MEM";
    std::filesystem::copy_file(kFixture, file);
    MysqlServerSettings bad = fixtureSettings();
    bad.password = "\xF9";  // scrambles to the format's zero byte
    EXPECT_THROW(writeMysqlSettings(file, bad), xbase::MemoryFileError);
    // The refusal has to come before the old file is touched, so its bytes are still the same
    // after the throw.
    EXPECT_EQ(platform::readFile(file), bytes);
}

TEST(MysqlSettingsFile, PortAndAddressRules) {
    EXPECT_EQ(serverPort(0), 3306);
    EXPECT_EQ(serverPort(-1), 3306);
    EXPECT_EQ(serverPort(3307), 3307);
    // Outer spaces are dropped and localhost is matched in any case, but only as the whole name:
    // localhost.example passes unchanged. The numeric address matters because MySQL client
    // libraries take the name localhost to mean the Unix socket and not TCP.
    const struct {
        const char* typed;
        const char* address;
    } cases[] = {{"localhost", "127.0.0.1"}, {" LocalHost  ", "127.0.0.1"}, {"10.0.0.1 ", "10.0.0.1"},
                 {"localhost.example", "localhost.example"}};
    for (const auto& c : cases) EXPECT_EQ(serverAddress(c.typed), c.address) << c.typed;
}

}  // namespace
}  // namespace zx::db
