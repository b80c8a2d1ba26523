#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;
using test_support::slurp;
using test_support::TempFolder;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

// Waits (up to a generous limit) for a condition that another process makes
// true; the limit only keeps a broken build from hanging.
template <typename F>
bool eventually(F condition) {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < limit) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// State letter of a process from /proc ('Z' for a zombie), or 0 when the
// process no longer exists. The process may be reaped between opening its
// file and reading it (the read then fails with ESRCH): that is "gone" too.
char processState(long pid) {
    std::string stat;
    try {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        if (!in) return 0;
        stat.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
        return 0;
    }
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

TEST(Process, ReturnsTheExitCode) {
    struct Case {
        std::string script;
        int code;
    };
    const Case cases[] = {
        {"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -TERM $$", 128 + SIGTERM},
    };
    for (const Case& c : cases) EXPECT_EQ(runProcess({"sh", "-c", c.script}), c.code) << c.script;
    EXPECT_EQ(runProcess({"/bin/true"}), 0);
    EXPECT_EQ(runProcess({"false"}), 1);
}

TEST(Process, ArgumentsArriveIntactWithoutAShell) {
    EXPECT_EQ(runProcessCapture({"printf", "%s", "a;b $(x)"}).out, "a;b $(x)");
    const Args args = {"printf", "[%s]", "con espacios", "'simples'", "\"dobles\"", "", "a|b&&c>d",
                       "`id`", "*", "~", "línea\nnueva", "\\barra", "\xF1"};
    const ProcessOutput got = runProcessCapture(args);
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.out,
              "[con espacios]['simples'][\"dobles\"][][a|b&&c>d][`id`][*][~][línea\nnueva][\\barra][\xF1]");
}

TEST(Process, MissingOrBadProgramsThrow) {
    TempFolder tmp;
    const auto notExecutable = tmp.file("datos.sh", "exit 0\n");
    const std::vector<Args> bad = {
        {"zx-no-existe-este-programa"},
        {"/no/existe/programa"},
        {notExecutable.string()},
        {tmp.path().string()},
        {},
        {""},
        {"printf", std::string("a\0b", 3)},
    };
    for (const Args& argv : bad) {
        const std::string shown = argv.empty() ? "(none)" : argv[0];
        EXPECT_THROW(runProcess(argv), ProcessError) << shown;
        EXPECT_THROW(startProcess(argv), ProcessError) << shown;
        EXPECT_THROW(runProcessCapture(argv), ProcessError) << shown;
    }
    try {
        runProcess({"zx-no-existe-este-programa"});
    } catch (const ProcessError& e) {
        EXPECT_NE(std::string(e.what()).find("zx-no-existe-este-programa"), std::string::npos) << e.what();
    }
}

TEST(Process, WorkingFolderIsHonoured) {
    TempFolder tmp;
    tmp.file("aqui.txt", "contenido");
    ProcessOptions options;
    options.workingDir = tmp.path();
    EXPECT_EQ(runProcessCapture({"pwd", "-P"}, options).out, tmp.path().string() + "\n");
    EXPECT_EQ(runProcessCapture({"cat", "aqui.txt"}, options).out, "contenido");
    // A program named with a relative path is found from the working folder.
    tmp.file("tool.sh", "#!/bin/sh\nprintf herramienta\n");
    fs::permissions(tmp / "tool.sh", fs::perms::owner_all);
    EXPECT_EQ(runProcessCapture({"./tool.sh"}, options).out, "herramienta");

    options.workingDir = tmp / "no_existe";
    EXPECT_THROW(runProcess({"true"}, options), ProcessError);
    EXPECT_THROW(startProcess({"true"}, options), ProcessError);
}

TEST(Process, EnvironmentAndRedirection) {
    TempFolder tmp;
    ProcessOptions options;
    options.extraEnvironment = {"ZX_PRUEBA=hola mundo", "HOME=/casa"};
    EXPECT_EQ(runProcessCapture({"sh", "-c", "printf '%s|%s' \"$ZX_PRUEBA\" \"$HOME\""}, options).out,
              "hola mundo|/casa");
    options.extraEnvironment = {"SIN_IGUAL"};
    EXPECT_THROW(runProcess({"true"}, options), ProcessError);

    ProcessOptions redirect;
    redirect.stdoutFile = tmp / "out.txt";
    redirect.stderrFile = tmp / "err.txt";
    EXPECT_EQ(runProcess({"sh", "-c", "printf salida; printf error >&2; exit 2"}, redirect), 2);
    EXPECT_EQ(slurp(tmp / "out.txt"), "salida");
    EXPECT_EQ(slurp(tmp / "err.txt"), "error");

    redirect.stdoutFile = tmp / "falta" / "out.txt";
    EXPECT_THROW(runProcess({"true"}, redirect), ProcessError);
}

TEST(Process, ChildGetsDefaultSignalsAndNoStrayDescriptors) {
    // An ignored signal in this program is not ignored in the child.
    struct sigaction ignore {}, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &previous), 0);
    const int code = runProcess({"sh", "-c", "kill -USR1 $$; exit 0"});
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(code, 128 + SIGUSR1);

    // A descriptor someone left inheritable stays with us.
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::dup2(fd, 57), 0);
    const std::string fds = runProcessCapture({"ls", "/proc/self/fd"}).out;
    ::close(57);
    ::close(fd);
    EXPECT_EQ(fds.find("57"), std::string::npos) << fds;
}

TEST(Process, TimeoutKillsTheProgramAndWhatItStarted) {
    ProcessOptions options;
    options.timeout = 200ms;
    EXPECT_EQ(runProcess({"sleep", "60"}, options), 128 + SIGKILL);

    // The shell's own child is stopped too, so the output ends.
    const ProcessOutput got = runProcessCapture({"sh", "-c", "printf parcial; sleep 60; printf nunca"}, options);
    EXPECT_EQ(got.exitCode, 128 + SIGKILL);
    EXPECT_EQ(got.out, "parcial");

    options.timeout = 60s;
    EXPECT_EQ(runProcess({"sh", "-c", "exit 4"}, options), 4);
    EXPECT_EQ(runProcessCapture({"printf", "a tiempo"}, options).out, "a tiempo");
}

TEST(Process, StartReturnsWithoutWaitingAndLeavesNoZombie) {
    TempFolder tmp;
    ProcessOptions options;
    options.workingDir = tmp.path();
    // The child waits for a file that only appears after we are back.
    const long pid = startProcess({"sh", "-c", "while [ ! -e sigue ]; do sleep 0.01; done; printf fin > hecho"},
                                  options);
    ASSERT_GT(pid, 0);
    EXPECT_NE(processState(pid), 0);
    EXPECT_FALSE(fs::exists(tmp / "hecho"));
    tmp.file("sigue");
    EXPECT_TRUE(eventually([&] { return slurp(tmp / "hecho") == "fin"; }));
    // Once it has ended it is reaped: it does not linger as a zombie.
    EXPECT_TRUE(eventually([&] { return processState(pid) == 0; })) << "state " << processState(pid);

    const long quick = startProcess({"true"});
    EXPECT_TRUE(eventually([&] { return processState(quick) == 0; })) << "state " << processState(quick);
}

}  // namespace
}  // namespace zx::platform
