#include "xbase/io/process_runner.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/codec.h"
#include "support/temp_folder.h"

namespace zx::xbase::io {
namespace {

using namespace zx::platform::literals;
using test_support::slurp;
using test_support::WorkFolder;

TEST(ProcessRunner, ExitCodeOfAProgramRunByArgumentList) {
    for (int code : {0, 1, 7, 42}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(runAndWait({ZX_EXIT_WITH, std::to_string(code)}), code);
    }
}

TEST(ProcessRunner, ArgumentsReachTheProgramUnchangedAndWithoutAShell) {
    WorkFolder w;
    const std::string args[] = {"$(echo no)", "a b", "\"comillas\"", "; rm -rf x", "*", std::string("Año"_w)};
    std::vector<std::string> argv = {ZX_EXIT_WITH, "3", (w / "args.txt").string()};
    argv.insert(argv.end(), std::begin(args), std::end(args));
    EXPECT_EQ(runAndWait(argv), 3);
    EXPECT_EQ(slurp(w / "args.txt"), "$(echo no)\na b\n\"comillas\"\n; rm -rf x\n*\nAño\n");
}

TEST(ProcessRunner, ProgramNamesWithFoldersGoThroughThePathFunction) {
    WorkFolder w;
    std::filesystem::create_directories(w / "Bin");
    std::filesystem::copy_file(ZX_EXIT_WITH, w / "Bin/Salida");
    EXPECT_EQ(runAndWait({".\\BIN\\SALIDA", "5"}), 5);
    EXPECT_EQ(runAndWait(splitCommandLine("bin\\salida 6")), 6);
}

TEST(ProcessRunner, DetachedRunAndMissingPrograms) {
    WorkFolder w;
    const long pid = runDetached({ZX_EXIT_WITH, "0", (w / "det.txt").string(), "listo"});
    EXPECT_GT(pid, 0);
    for (int i = 0; i < 200 && slurp(w / "det.txt") != "listo\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(slurp(w / "det.txt"), "listo\n");
    EXPECT_THROW(runAndWait({"NOEXISTE_PROGRAMA_ZX"}), platform::ProcessError);
    EXPECT_THROW(runAndWait({}), platform::ProcessError);
}

TEST(ProcessRunner, CommandLinesSplitAsWindowsProgramsSplitThem) {
    using V = std::vector<std::string>;
    struct Case {
        std::string_view line;
        V args;
    } cases[] = {
        {"ftp.exe -s:temp\\zx.ftp -n", {"ftp.exe", "-s:temp\\zx.ftp", "-n"}},
        {"  a   b  ", {"a", "b"}},
        {"\"C:\\Archivos de programa\\x.exe\" uno", {"C:\\Archivos de programa\\x.exe", "uno"}},
        {"a\\\\\"b c\" d", {"a\\b c", "d"}},
        {"a\\\"b", {"a\"b"}},
        {"\"\" x", {"", "x"}},
        {"\"dice \"\"hola\"\"\"", {"dice \"hola\""}},
        {"c:\\dir\\", {"c:\\dir\\"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        EXPECT_EQ(splitCommandLine(c.line), c.args);
    }
}

}  // namespace
}  // namespace zx::xbase::io
