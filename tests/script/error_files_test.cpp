// The files errors and traces leave in TEMP: an error's file is named
// without listing the folder, a run keeps a bounded number of them, and
// every file that holds data is readable by its owner only.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/trace_files.h"
#include "db/statement_trace.h"
#include "platform/path.h"
#include "platform/path_counters.h"
#include "script/error_report.h"
#include "support/temp_folder.h"

namespace zx::script {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> errorFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("FILE_ERR_", 0) == 0) out.push_back(e.path());
    return out;
}

unsigned modeOf(const fs::path& p) {
    struct stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ErrorFiles, ARunKeepsTheNewestUpToTheLimit) {
    test_support::WorkFolder work("zx-errfiles");
    fs::create_directory("TEMP");
    fs::path last;
    for (int i = 0; i < 1000; ++i) {
        last = writeErrorFile("error " + std::to_string(i));
        ASSERT_FALSE(last.empty()) << i;
    }
    const std::vector<fs::path> kept = errorFiles(work.path() / "TEMP");
    EXPECT_EQ(kept.size(), kErrorFilesKept);
    // The newest is among them, whole.
    EXPECT_EQ(slurp(last), "error 999");
    // No two errors shared a file: every one kept holds its own text.
    std::vector<std::string> texts;
    for (const fs::path& p : kept) texts.push_back(slurp(p));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
    for (const std::string& t : texts) EXPECT_GE(std::stoi(t.substr(6)), 900) << t;
}

TEST(ErrorFiles, NamingDoesNotListTheFolder) {
    test_support::WorkFolder work("zx-errname");
    fs::create_directory("TEMP");
    const auto entriesForOneError = [] {
        const std::uint64_t before = platform::folderEntriesRead();
        EXPECT_FALSE(writeErrorFile("x").empty());
        return platform::folderEntriesRead() - before;
    };
    const std::uint64_t empty = entriesForOneError();
    for (int i = 0; i < 5000; ++i) std::ofstream(work.path() / "TEMP" / ("OTRO_" + std::to_string(i) + ".TXT")) << i;
    const std::uint64_t full = entriesForOneError();
    // What is read is the working folder's few names, whatever TEMP holds.
    EXPECT_EQ(full, empty);
    EXPECT_LT(full, 10u);
}

TEST(ErrorFiles, FilesHoldingDataAreTheOwnersOnly) {
    test_support::WorkFolder work("zx-errmode");
    const mode_t old = ::umask(022);
    const fs::path error = writeErrorFile("clave: secreta");
    ASSERT_FALSE(error.empty());
    ASSERT_TRUE(writeNamedFile("TEMP\\ERRORSYS.TXT", "x", true));
    appendTraceFile("TEMP\\TRAZA.TXT", "linea");
    ASSERT_TRUE(common::writeTrace("TEMP\\SQLMSGERROR.TXT", "error"));
    ASSERT_TRUE(common::writeTrace("TEMP\\CLIENTES_GETPROCE.SQL", "pila"));
    ASSERT_TRUE(common::writeTrace("TEMP\\SQLERR_CLIENTES.SQL", "INSERT ..."));
    const fs::path numbered = common::writeNewTrace("TEMP\\SQL", 45296.5, ".SQL", "SELECT 1");
    ASSERT_FALSE(numbered.empty());
    db::appendStatementTrace(work.path() / "TEMP" / "TRAZASQL.TXT", "DB", "SELECT usuario FROM ZXUSUARIOS");
    // A trace left readable by an older version is closed on the next write.
    std::ofstream(work.path() / "TEMP" / "VIEJA.TXT") << "x";
    fs::permissions(work.path() / "TEMP" / "VIEJA.TXT", fs::perms(0644));
    appendTraceFile("TEMP\\VIEJA.TXT", "y");
    ::umask(old);
    for (const char* name : {"ERRORSYS.TXT", "TRAZA.TXT", "SQLMSGERROR.TXT", "CLIENTES_GETPROCE.SQL",
                             "SQLERR_CLIENTES.SQL", "TRAZASQL.TXT", "VIEJA.TXT"})
        EXPECT_EQ(modeOf(work.path() / "TEMP" / name), 0600u) << name;
    EXPECT_EQ(modeOf(error), 0600u);
    EXPECT_EQ(modeOf(numbered), 0600u);
    EXPECT_EQ(slurp(work.path() / "TEMP" / "VIEJA.TXT"), "xy");
}

}  // namespace
}  // namespace zx::script
