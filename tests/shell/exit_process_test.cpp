// The main program as a process of its own, started in a plain copy of the
// demo installation, for every road out of it: Salir from the frame's menu,
// the login left (Esc, and its "Salir" button), a start refused (no
// connection definitions), and a command-line program answering .F. Each
// road must end the process by returning an exit code, never by a signal.
//
// The roads that need a person are driven on a virtual X screen (Xvfb) with
// real key presses and mouse clicks sent by xdotool; the others run
// offscreen, where the program's boxes go to standard error.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/codec.h"
#include "script/script_engine.h"
#include "shared/program_setup.h"
#include "support/demo_installation.h"
#include "support/temp_folder.h"
#include "support/zentrix_databases.h"
#include "xbase/vm.h"

namespace zx::shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long anything may take before the test gives up on a hung process
// (a safety net: no verdict depends on it).
constexpr auto kPatience = std::chrono::seconds(240);

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

// A child process: the program and its arguments, run in a folder with
// extra environment, its standard output and error into a file.
struct Child {
    pid_t pid = -1;
    fs::path output;
};

Child spawn(const std::vector<std::string>& argv, const fs::path& folder, const std::map<std::string, std::string>& env,
            const std::vector<std::string>& unset, const fs::path& output) {
    Child c;
    c.output = output;
    c.pid = ::fork();
    if (c.pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        for (const auto& name : unset) ::unsetenv(name.c_str());
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
            ::close(fd);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return c;
}

// How a process ended.
struct Ending {
    bool finished = false;  // ended on its own before the test gave up
    bool signalled = false;
    int code = -1;
    int signal = 0;
    std::string output;
};

Ending waitFor(const Child& c) {
    Ending e;
    const auto until = Clock::now() + kPatience;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(c.pid, &status, WNOHANG);
        if (r == c.pid) break;
        if (r < 0) return e;
        if (Clock::now() > until) {
            ::kill(c.pid, SIGKILL);
            ::waitpid(c.pid, &status, 0);
            e.output = slurp(c.output);
            return e;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    e.finished = true;
    e.signalled = WIFSIGNALED(status);
    if (e.signalled) e.signal = WTERMSIG(status);
    if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
    e.output = slurp(c.output);  // the program writes UTF-8
    return e;
}

std::string describe(const Ending& e) {
    std::ostringstream out;
    out << (e.finished ? "" : "did not end (killed); ") << (e.signalled ? "signal " + std::to_string(e.signal) : "")
        << " code " << e.code << "\n--- output ---\n"
        << e.output;
    return out.str();
}

// A virtual X screen of the test's own.
class VirtualScreen {
public:
    VirtualScreen() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
            }
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char ch;
        while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number.push_back(ch);
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualScreen() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    const std::string& display() const { return display_; }
    // What the last xdotool that failed said.
    const std::string& lastError() const { return lastError_; }

    // xdotool on this screen; answers what it printed and whether it worked.
    std::optional<std::string> xdotool(const std::vector<std::string>& args) const {
        fs::path out = fs::temp_directory_path() / ("zxxdo." + std::to_string(::getpid()));
        std::vector<std::string> argv{"timeout", std::to_string(kPatience.count()), "xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const Child c = spawn(argv, fs::current_path(), {{"DISPLAY", display_}}, {}, out);
        int status = 0;
        ::waitpid(c.pid, &status, 0);
        std::string text = slurp(out);
        fs::remove(out);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            lastError_ = text;
            return std::nullopt;
        }
        return text;
    }

    // Waits for a shown top-level window whose title matches; its id.
    std::string window(const std::string& title) const {
        // A window closing while xdotool looks at it (the start dialog as
        // the login opens) makes it fail with an X error: it looks again.
        const auto until = Clock::now() + kPatience;
        while (Clock::now() < until) {
            if (const auto found = xdotool({"search", "--sync", "--onlyvisible", "--name", title})) {
                std::istringstream ids(*found);
                std::string id;
                if (ids >> id) return id;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }

    // Waits until no shown window has the title.
    bool gone(const std::string& title) const {
        const auto until = Clock::now() + kPatience;
        while (Clock::now() < until) {
            if (!xdotool({"search", "--onlyvisible", "--name", title})) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Keys typed into a window that is given the keyboard first.
    bool keys(const std::string& window, const std::vector<std::string>& keys) const {
        if (!xdotool({"windowfocus", "--sync", window})) return false;
        std::vector<std::string> args{"key", "--delay", "60"};
        args.insert(args.end(), keys.begin(), keys.end());
        return xdotool(args).has_value();
    }
    bool type(const std::string& window, const std::string& text) const {
        if (!xdotool({"windowfocus", "--sync", window})) return false;
        return xdotool({"type", "--delay", "60", text}).has_value();
    }
    bool click(const std::string& window, int x, int y) const {
        return xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"})
            .has_value();
    }

private:
    pid_t pid_ = -1;
    std::string display_;
    mutable std::string lastError_;
};

// Waits until the process has nothing left to do for a moment: its CPU
// time stands still while it waits for input.
void waitIdle(pid_t pid) {
    auto cpu = [pid]() -> long long {
        std::istringstream stat(slurp("/proc/" + std::to_string(pid) + "/stat"));
        std::string field;
        long long total = 0;
        for (int i = 1; stat >> field; ++i)
            if (i == 14 || i == 15) total += std::atoll(field.c_str());
        return total;
    };
    const auto until = Clock::now() + kPatience;
    long long last = -1;
    int still = 0;
    while (Clock::now() < until && still < 8) {
        const long long now = cpu();
        still = now == last ? still + 1 : 0;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
}

// The demo installation copied as an installer would (what a run of the
// demo left in the source folder stays behind), naming the test server's
// databases; ZXSETVAR compiled, as an installation ships it.
class ExitProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::copyDemoInstallation(work.path());
        test_support::pointDemoInstallation(work.path(), cfgName(), dataName());
        compile("ZXSETVAR", slurp(work / "SCRIPT" / "ZXSETVAR.SCR"));
    }

    std::string cfgName() const { return dbs.config().name(); }
    std::string dataName() const { return dbs.company().name(); }

    void compile(const std::string& name, const std::string& text) {
        xbase::Vm vm;
        programs::ProgramRuntime runtime(vm);
        script::ScriptProgram prog(vm, name);
        ASSERT_TRUE(prog.compile(text)) << prog.getError();
        fs::create_directories(work / "DARURAV");
        ASSERT_TRUE(prog.save((work / "DARURAV" / (name + ".KWS")).string()));
    }

    std::map<std::string, std::string> serverEnv() const {
        const auto& env = test::MariadbEnv::get();
        return {{"ZX_MYSQL_HOST", env.host},
                {"ZX_MYSQL_PORT", std::to_string(env.port)},
                {"ZX_MYSQL_USER", env.user},
                {"ZX_MYSQL_PASSWORD", env.password}};
    }

    // The program started offscreen (boxes go to standard error).
    Child startOffscreen(const std::vector<std::string>& args = {}) {
        auto env = serverEnv();
        env["QT_QPA_PLATFORM"] = "offscreen";
        std::vector<std::string> argv{ZX_MAIN_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return spawn(argv, work.path(), env, {"DISPLAY", "WAYLAND_DISPLAY", "ZX_DEMO_HEADLESS", "ZX_PROMPTER"},
                     work / "salida.txt");
    }

    // The program started on the virtual screen, the login dialog shown.
    Child startOnScreen(const VirtualScreen& screen) {
        auto env = serverEnv();
        env["DISPLAY"] = screen.display();
        env["QT_QPA_PLATFORM"] = "xcb";
        return spawn({ZX_MAIN_PROGRAM}, work.path(), env, {"WAYLAND_DISPLAY", "ZX_DEMO_HEADLESS", "ZX_PROMPTER"},
                     work / "salida.txt");
    }

    std::string query(const std::string& database, const std::string& sql) {
        auto m = test::connectMysql(test::MariadbEnv::get(), test::Transport::Socket, database);
        if (mysql_query(m.get(), sql.c_str()) != 0) return "<error> " + std::string(mysql_error(m.get()));
        MYSQL_RES* r = mysql_store_result(m.get());
        MYSQL_ROW row = r != nullptr ? mysql_fetch_row(r) : nullptr;
        std::string out = row != nullptr && row[0] != nullptr ? row[0] : "<none>";
        if (r != nullptr) mysql_free_result(r);
        return out;
    }

    void requireScreenTools() {
        if (!onPath("Xvfb") || !onPath("xdotool"))
            FAIL() << "the roads driven by a person need Xvfb and xdotool (scripts/packages.txt)";
    }

    test::ZentrixDatabases dbs{false};
    test_support::TempFolder work{"zxexit"};
};

// No connection definitions: the box goes to standard error and the start
// is refused with its exit code, the process ending on its own.
TEST_F(ExitProcessTest, RefusedStartEndsWithItsCode) {
    writeFile(work / "ZX" / "ODBC.INI", "");
    const Ending e = waitFor(startOffscreen());
    ASSERT_TRUE(e.finished) << describe(e);
    EXPECT_FALSE(e.signalled) << describe(e);
    EXPECT_EQ(e.code, 1) << describe(e);
    EXPECT_NE(e.output.find("No hay Definición de Dsn en ODBC.INI"), std::string::npos) << describe(e);
}

// A program named on the command line that answers .F. ends the program
// through SALIR before the frame; .T. lets the start go on.
TEST_F(ExitProcessTest, CommandLineProgramAnsweringFalseEndsTheProgram) {
    compile("NOSIGUE", "FUNCTION NoSigue()\r\n   MEMOWRIT(\"TEMP\\nosigue.txt\", \"corrio\")\r\nRETURN .F.\r\n");
    const Ending e = waitFor(startOffscreen({"NOSIGUE"}));
    ASSERT_TRUE(e.finished) << describe(e);
    EXPECT_FALSE(e.signalled) << describe(e);
    EXPECT_EQ(e.code, 1) << describe(e);
    EXPECT_EQ(slurp(work / "TEMP" / "nosigue.txt"), "corrio");
    // The exit finds nothing opened and reads no dictionary from it.
    EXPECT_EQ(e.output.find("sin conexi"), std::string::npos) << describe(e);
    // Nothing was opened: the databases were never reached.
    EXPECT_EQ(query(cfgName(), "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='" + cfgName() + "'"),
              "0");
}

// The login left: with Esc, and with a click on its "Salir" button. The
// program says it will close, and ends with the code of a refused start.
TEST_F(ExitProcessTest, LeavingTheLoginEndsTheProgram) {
    requireScreenTools();
    VirtualScreen screen;
    ASSERT_FALSE(screen.display().empty());
    for (const bool button : {false, true}) {
        SCOPED_TRACE(button ? "Salir button" : "Esc");
        const Child child = startOnScreen(screen);
        const std::string login = screen.window("Seguridad de Acceso");
        ASSERT_FALSE(login.empty()) << screen.lastError() << slurp(work / "salida.txt");
        waitIdle(child.pid);
        if (button)
            // The button "Salir" of the dialog (its place in the dialog's
            // layout: left 470, top 220, 80 x 24 pixels).
            ASSERT_TRUE(screen.click(login, 510, 232));
        else
            ASSERT_TRUE(screen.keys(login, {"Escape"}));
        // The box that says the program will close, answered with Enter.
        const std::string box = screen.window("^Advertencia$");
        ASSERT_FALSE(box.empty());
        ASSERT_TRUE(screen.gone("Seguridad de Acceso"));
        waitIdle(child.pid);
        ASSERT_TRUE(screen.keys(box, {"Return"}));
        const Ending e = waitFor(child);
        ASSERT_TRUE(e.finished) << describe(e);
        EXPECT_FALSE(e.signalled) << describe(e);
        EXPECT_EQ(e.code, 1) << describe(e);
    }
}

// The whole short road: log in with DEMO, Tab, demo, Enter; the frame's
// menu with the keyboard to its last entry "Salir", Enter. The frame
// closes, the user is marked inactive, the process ends with 0.
TEST_F(ExitProcessTest, SalirFromTheMenuEndsWithZero) {
    requireScreenTools();
    VirtualScreen screen;
    ASSERT_FALSE(screen.display().empty());
    const Child child = startOnScreen(screen);
    const std::string login = screen.window("Seguridad de Acceso");
    ASSERT_FALSE(login.empty()) << screen.lastError() << slurp(work / "salida.txt");
    waitIdle(child.pid);
    ASSERT_TRUE(screen.type(login, "DEMO"));
    ASSERT_TRUE(screen.keys(login, {"Tab"}));
    ASSERT_TRUE(screen.type(login, "demo"));
    ASSERT_TRUE(screen.keys(login, {"Return"}));
    ASSERT_TRUE(screen.gone("Seguridad de Acceso")) << slurp(work / "salida.txt");
    const std::string frame = screen.window("^Zentrix \\[MYSQL\\]");
    ASSERT_FALSE(frame.empty());
    waitIdle(child.pid);
    // Logged in: the user is active until the program ends.
    EXPECT_EQ(query(cfgName(), "UPDATE ZXUSUARIOS SET OPE_ACTIVO=1 WHERE OPE_NUMERO='01'"), "<none>");
    EXPECT_EQ(query(cfgName(), "SELECT OPE_ACTIVO FROM ZXUSUARIOS WHERE OPE_NUMERO='01'"), "1");
    // Alt+P opens "Aplicaciones"; Left goes back over the bar's start to its
    // last entry, "Salir"; Enter picks it.
    ASSERT_TRUE(screen.keys(frame, {"alt+p"}));
    waitIdle(child.pid);
    ASSERT_TRUE(screen.keys(frame, {"Escape", "Left", "Return"}));
    const Ending e = waitFor(child);
    ASSERT_TRUE(e.finished) << describe(e);
    EXPECT_FALSE(e.signalled) << describe(e);
    EXPECT_EQ(e.code, 0) << describe(e);
    EXPECT_EQ(query(cfgName(), "SELECT OPE_ACTIVO FROM ZXUSUARIOS WHERE OPE_NUMERO='01'"), "0");
}

// A MySQL server address where something listens but never answers as a
// server: each connection attempt is accepted and dropped at once, and
// counted.
class DeafServer {
public:
    DeafServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = 0;
        socklen_t size = sizeof at;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd_, 64) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                if (stop_) {
                    ::close(c);
                    return;
                }
                ++attempts_;
                ::close(c);
            }
        });
    }
    ~DeafServer() {
        stop_ = true;
        // Wakes the accept with one last connection of its own.
        const int c = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(static_cast<std::uint16_t>(port_));
        if (c >= 0) {
            (void)::connect(c, reinterpret_cast<sockaddr*>(&at), sizeof at);
            ::close(c);
        }
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    DeafServer(const DeafServer&) = delete;
    DeafServer& operator=(const DeafServer&) = delete;

    int port() const { return port_; }
    int attempts() const { return attempts_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> attempts_{0};
    std::thread thread_;
};

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Started without a screen while the server cannot be reached: the program
// tries a few times, says why once, and ends with the code of a refused
// start instead of waiting in the settings dialog for nobody.
TEST_F(ExitProcessTest, AStartWithoutAScreenAndNoServerEndsWithItsReason) {
    DeafServer deaf;
    ASSERT_GT(deaf.port(), 0);
    auto env = serverEnv();
    env["ZX_MYSQL_HOST"] = "127.0.0.1";
    env["ZX_MYSQL_PORT"] = std::to_string(deaf.port());
    env["QT_QPA_PLATFORM"] = "offscreen";
    const Child child = spawn({ZX_MAIN_PROGRAM}, work.path(), env,
                              {"DISPLAY", "WAYLAND_DISPLAY", "ZX_DEMO_HEADLESS", "ZX_PROMPTER"}, work / "salida.txt");
    const Ending e = waitFor(child);
    ASSERT_TRUE(e.finished) << describe(e);
    EXPECT_FALSE(e.signalled) << describe(e);
    EXPECT_EQ(e.code, 1) << describe(e);
    EXPECT_EQ(occurrences(e.output, "No hay conexion con 127.0.0.1"), 1u) << describe(e);
    EXPECT_NE(e.output.find("Será Cerrado"), std::string::npos) << describe(e);
    // A handful of attempts, never a storm.
    EXPECT_GE(deaf.attempts(), 1) << describe(e);
    EXPECT_LE(deaf.attempts(), 4) << describe(e);
}

// A run that opened its connections and ended: every connection was closed
// by the program, none left for the server to drop (its Aborted_clients
// does not move). The counter is the whole server's: the test holds only
// when nothing else runs against the server, so it is run on its own
// (--gtest_also_run_disabled_tests), not in the parallel suite.
TEST_F(ExitProcessTest, DISABLED_TheConnectionsAreClosedAtTheEnd) {
    compile("CONECTA", "FUNCTION Conecta()\r\n"
                       "   LOCAL o := OPENODBC(oZx:cDsnConfig)\r\n"
                       "   LOCAL d := OPENODBC(oZx:cDsnData)\r\n"
                       "   MEMOWRIT(\"TEMP\\conecta.txt\", IIF(ValType(o) == \"O\" .AND. ValType(d) == \"O\", \"si\", \"no\"))\r\n"
                       "RETURN NIL\r\n");
    auto aborted = [&] {
        return query(cfgName(), "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE "
                                "VARIABLE_NAME='ABORTED_CLIENTS'");
    };
    const std::string before = aborted();
    const Ending e = waitFor(startOffscreen({"CONECTA"}));
    ASSERT_TRUE(e.finished) << describe(e);
    EXPECT_FALSE(e.signalled) << describe(e);
    EXPECT_EQ(slurp(work / "TEMP" / "conecta.txt"), "si") << describe(e);
    EXPECT_EQ(aborted(), before) << describe(e);
}

// An installation whose schema description is missing, or cannot be read:
// the start says so and ends with its code, never by a signal.
TEST_F(ExitProcessTest, MissingOrUnreadableSchemaEndsTheStartCleanly) {
    const fs::path schema = work / "SCHEMA" / "zentrix.schema";
    const std::string text = slurp(schema);
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "unreadable");
        fs::remove(schema);
        if (!missing) {
            fs::create_directories(schema);  // a folder where the file should be
        }
        const Ending e = waitFor(startOffscreen());
        ASSERT_TRUE(e.finished) << describe(e);
        EXPECT_FALSE(e.signalled) << describe(e);
        EXPECT_EQ(e.code, 1) << describe(e);
        EXPECT_NE(e.output.find("zentrix.schema"), std::string::npos) << describe(e);
        fs::remove_all(schema);
    }
    writeFile(schema, text);
}

// A record form's public variable released by a script: the program's
// error handler gives the variable its open form back and the statement
// goes on, without a box.
TEST_F(ExitProcessTest, ReleasedFormVariableGetsItsFormBackInTheProgram) {
    writeFile(work / "SCRIPT" / "FORMA.SCR",
              "FUNCTION Forma()\r\n"
              "   LOCAL oForm := ZXEDIT():New(\"Ficha de prueba\", \"\", \"oPrueba\")\r\n"
              "   RELEASE oPrueba\r\n"
              "   ERRORSYS(.T.)\r\n"
              "   MEMOWRIT(\"TEMP\\forma.txt\", oPrueba:cTitle + IIF(oPrueba == oForm, \" misma\", \" otra\"))\r\n"
              "RETURN NIL\r\n");
    const Ending e = waitFor(startOffscreen({"FORMA.SCR"}));
    ASSERT_TRUE(e.finished) << describe(e);
    EXPECT_FALSE(e.signalled) << describe(e);
    EXPECT_EQ(e.code, 0) << describe(e);
    EXPECT_EQ(slurp(work / "TEMP" / "forma.txt"), "Ficha de prueba misma");
    EXPECT_EQ(e.output.find("Variable no existe"), std::string::npos) << describe(e);
}

// The strict mode: the report lists each calling script function with its
// parameters and locals; nobody answers the box, so the program quits with 1.
TEST_F(ExitProcessTest, StrictReportListsParametersAndLocals) {
    writeFile(work / "SCRIPT" / "ESTRICTO.SCR",
              "FUNCTION Estricto()\r\n"
              "RETURN Calcula(\"Ana\", 3)\r\n"
              "FUNCTION Calcula(cNombre, nVeces)\r\n"
              "   LOCAL nTotal := 41, cClave := \"s3creta\"\r\n"
              "   ERRORSYS(.T.)\r\n"
              "   oZx:lCallar := .F.\r\n"
              "   oZx:lBotar := .T.\r\n"
              "   nTotal := nTotal + cNombre\r\n"
              "RETURN nTotal\r\n");
    const Ending e = waitFor(startOffscreen({"ESTRICTO.SCR"}));
    ASSERT_TRUE(e.finished) << describe(e);
    EXPECT_FALSE(e.signalled) << describe(e);
    EXPECT_EQ(e.code, 1) << describe(e);
    std::string report = slurp(work / "TEMP" / "Error.log");
    if (report.empty()) report = slurp(work / "temp" / "Error.log");
    const std::size_t level = report.find("   CALCULA\r\n");
    ASSERT_NE(level, std::string::npos) << report;
    const std::string listed = report.substr(level, report.find("\r\n\r\n", level) - level);
    for (const char* line : {"     Param 1:    C    \"Ana\"", "     Param 2:    N    3", "     Local 1:    N    41",
                             "     Local 2:    C    "})
        EXPECT_NE(listed.find(line), std::string::npos) << line << "\n" << report;
    EXPECT_EQ(report.find("s3creta"), std::string::npos);
}

}  // namespace
}  // namespace zx::shell
