// zxeval runs a file of cases: each line holds an expression, a TAB, and
// the line zxeval must print for it (type letter, TAB, text).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/text_file.h"
#include "support/temp_folder.h"

#ifdef ZXEVAL_PATH

namespace {

namespace fs = std::filesystem;

struct Case {
    int line;
    std::string expr;
    std::string expected;
};

std::vector<Case> readCases(const fs::path& file) {
    std::vector<Case> cases;
    std::ifstream in(file, std::ios::binary);
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
        ++n;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text[0] == '#') continue;
        std::size_t tab = text.find('\t');
        if (tab == std::string::npos) {
            ADD_FAILURE() << file << ":" << n << ": no TAB";
            continue;
        }
        cases.push_back(Case{n, text.substr(0, tab), text.substr(tab + 1)});
    }
    return cases;
}

std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> result;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) result.push_back(l);
    return result;
}

void runCasesFile(const std::string& name) {
    fs::path source = fs::path(ZX_TEST_DATA_DIR) / name;
    std::vector<Case> cases = readCases(source);
    ASSERT_FALSE(cases.empty());
    zx::test_support::TempFolder tmp("zxeval");
    const fs::path exprs = tmp / "exprs.txt";
    {
        std::ofstream out(exprs, std::ios::binary);
        for (const Case& c : cases) out << c.expr << "\n";
    }
    auto result = zx::platform::runProcessCapture({ZXEVAL_PATH, "-f", exprs.string()});
    ASSERT_EQ(result.exitCode, 0);
    std::vector<std::string> got = lines(result.out);
    ASSERT_EQ(got.size(), cases.size()) << result.out;
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], cases[i].expected) << name << ":" << cases[i].line << ": " << cases[i].expr;
}

TEST(Zxeval, RunsTheCoreCasesFile) { runCasesFile("zxeval_core_cases.txt"); }

// The cases file is part of the repository: a missing one fails the test.
TEST(Zxeval, RunsTheLibraryCasesFile) {
    ASSERT_TRUE(fs::exists(fs::path(ZX_TEST_DATA_DIR) / "zxeval_library_cases.txt"))
        << "falta el archivo de casos " << ZX_TEST_DATA_DIR << "/zxeval_library_cases.txt";
    runCasesFile("zxeval_library_cases.txt");
}

TEST(Zxeval, TakesExpressionsFromArgumentsAndStandardInput) {
    auto r = zx::platform::runProcessCapture({ZXEVAL_PATH, "-e", "x := 'ñ'", "-e", "x + \"\\\t\"", "-e", "1 +"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "C\tñ\nC\tñ\\\\\\t\nE\t7|1449|Error de sintaxis|1 +\n");

    // Standard input, one expression per line; variables persist.
    zx::test_support::TempFolder tmp("zxeval");
    const fs::path in = tmp / "stdin.txt";
    const fs::path out = tmp / "stdout.txt";
    {
        std::ofstream f(in, std::ios::binary);
        f << "a := 2\r\n\na * 21\n{1,2}\n{\"k\" => 1}\nERRORNEW()\n.T.\nCHR(10) + CHR(13)\n";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = ZXEVAL_PATH;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::string got = zx::platform::readFile(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> l = lines(got);
    ASSERT_GE(l.size(), 6u) << got;
    EXPECT_EQ(l[0], "N\t2");
    EXPECT_EQ(l[1], "N\t42");
    EXPECT_EQ(l[2], "A\t{2}");
    EXPECT_EQ(l[3], "H\t{=>1}");
    EXPECT_EQ(l[4], "O\tERROR");
    EXPECT_EQ(l[5], "L\t.T.");

    auto bad = zx::platform::runProcessCapture({ZXEVAL_PATH, "-x"});
    EXPECT_EQ(bad.exitCode, 2);
}

}  // namespace

#endif
