// Start-up to the main frame ready on a copy of the demo installation (a
// later start: the databases exist and are checked), against a bare Qt
// program that opens a main window and lets it show: this program started
// again as a process of its own (QApplication, QMainWindow shown
// maximised, events processed, end), and the same window alone in this
// process.
//
// Needs a running server: the connection file named by ZX_TEST_MARIADB_ENV
// (scripts/mariadb.sh start writes one). Runs on the offscreen platform.
// Run: ZX_TEST_MARIADB_ENV=<file> build/default/bench/zx_bench_startup
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "kit/kit_classes.h"
#include "kit/zx_settings.h"
#include "db/connection_registry.h"
#include "program_start.h"
#include "script/script_engine.h"
#include "shared/program_setup.h"
#include "support/temp_folder.h"
#include "support/zentrix_databases.h"
#include "xbase/vm.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The bare Qt program: this executable started with ZX_BENCH_BARE_QT set.
[[maybe_unused]] const bool kBareProgram = [] {
    if (std::getenv("ZX_BENCH_BARE_QT") == nullptr) return false;
    int argc = 1;
    char name[] = "zx_bench_bare_qt";
    char* argv[] = {name, nullptr};
    QApplication a(argc, argv);
    QMainWindow w;
    w.setWindowTitle("Zentrix");
    w.showMaximized();
    QApplication::processEvents();
    std::_Exit(0);
    return true;
}();
using zx::xbase::Value;

QApplication& app() {
    static int argc = 1;
    static char name[] = "zx_bench_startup";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *a;
}

// The demo installation in a work folder, its databases created by a first start.
class Installation {
public:
    Installation() {
        const fs::path demo = fs::path(ZX_SOURCE_DIR) / "demo";
        fs::copy(demo, work_.path(), fs::copy_options::recursive | fs::copy_options::skip_symlinks);
        fs::create_directories(work_ / "SCHEMA");
        fs::copy_file(zx::test::zentrixSchemaPath(), work_ / "SCHEMA" / "zentrix.schema");
        const std::string cfg = dbs_.config().name(), dat = dbs_.company().name();
        work_.write("ZX/ODBC.INI", "[" + cfg + "]\r\nTYPE=MYSQL\r\nDATABASE=" + cfg + "\r\n\r\n[" + dat +
                                       "]\r\nTYPE=MYSQL\r\nDATABASE=" + dat + "\r\n");
        std::string ini;
        {
            std::ifstream in(work_ / "ZENTRIX.INI", std::ios::binary);
            std::stringstream all;
            all << in.rdbuf();
            ini = all.str();
        }
        ini.replace(ini.find("DSNNAME=ZXDEMO"), 14, "DSNNAME=" + dat);
        for (std::size_t p; (p = ini.find("ZXCONFIG32")) != std::string::npos;) ini.replace(p, 10, cfg);
        work_.write("ZENTRIX.INI", ini);
        const auto& env = zx::test::MariadbEnv::get();
        ::setenv("ZX_MYSQL_HOST", env.host.c_str(), 1);
        ::setenv("ZX_MYSQL_PORT", std::to_string(env.port).c_str(), 1);
        ::setenv("ZX_MYSQL_USER", env.user.c_str(), 1);
        ::setenv("ZX_MYSQL_PASSWORD", env.password.c_str(), 1);
        ::setenv("ZX_DEMO_HEADLESS", "1", 1);
        zx::xbase::Vm vm;
        zx::programs::ProgramRuntime runtime(vm);
        zx::script::ScriptProgram prog(vm, "ZXSETVAR");
        std::ifstream in(work_ / "SCRIPT" / "ZXSETVAR.SCR", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        prog.compile(text.str());
        fs::create_directories(work_ / "DARURAV");
        prog.save((work_ / "DARURAV" / "ZXSETVAR.KWS").string());
        if (startOnce() != 0) throw std::runtime_error("the first start of the demo failed");
    }

    // One start to the frame ready; the frame then ends.
    int startOnce() {
        zx::test_support::CurrentFolder here(work_.path());
        zx::xbase::Vm vm;
        zx::programs::ProgramRuntime runtime(vm);
        zx::programs::MainOptions options;
        options.programFile = work_ / "zxkvtv60_hrb";
        options.frameReady = [](zx::xbase::Vm& vm) {
            QTimer::singleShot(0, [&vm] {
                const Value frame = zx::kit::ZxSettings(vm).get("oFrameZx");
                if (frame.isObject()) vm.send(frame, "End");
            });
        };
        const int code = zx::programs::runMainProgram(vm, options);
        zx::db::closeAllConnections(vm);
        zx::kit::resetKitState(vm);
        return code;
    }

private:
    zx::test::ZentrixDatabases dbs_{false};
    zx::test_support::TempFolder work_{"zxbench"};
};

void BM_StartupToFrameReady(benchmark::State& state) {
    app();
    auto prompts = std::make_shared<zx::kit::ScriptedPrompter>();
    zx::kit::ScopedPrompter scope(prompts);
    Installation installation;
    for (auto _ : state)
        if (installation.startOnce() != 0) state.SkipWithError("the start failed");
}
BENCHMARK(BM_StartupToFrameReady)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_BareQtProgram(benchmark::State& state) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    ::setenv("ZX_BENCH_BARE_QT", "1", 1);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the bare program");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    ::unsetenv("ZX_BENCH_BARE_QT");
}
BENCHMARK(BM_BareQtProgram)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// The same window alone in this process.
void BM_BareQtMainWindow(benchmark::State& state) {
    app();
    for (auto _ : state) {
        QMainWindow w;
        w.setWindowTitle("Zentrix");
        w.showMaximized();
        QApplication::processEvents();
        w.close();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_BareQtMainWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
