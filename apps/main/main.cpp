// zxkvtv60_hrb: the main program. Started in an installation folder (the
// one that holds ZENTRIX.INI, ZX\ODBC.INI, SCRIPT\, FORMS\, BITMAPS\...).
//
//   zxkvtv60_hrb                      the start dialog, then the frame
//   zxkvtv60_hrb PROGRAMA.SCR         runs SCRIPT\PROGRAMA.SCR and ends
//                                     without a main window
//   zxkvtv60_hrb --screenshot FILE    starts as usual, saves a PNG of the
//                                     screen once the frame is ready, and
//                                     ends (run it under xvfb-run)
//
// Without a display the windows go to the offscreen platform and boxes to
// standard error. The exit code is 0 when the frame closed (the menu's
// Salir, SALIR once the frame is up) or the named program ran; 1 when it
// was not found or ended in a run-time error, when the installation has no
// connection definitions, or when the start ended the program (a failed
// connection, the login left, a named program answering .F.); 1 also when
// the error system ended the program; 2 for a bad command line. The program
// always ends by returning from here, never from inside a handler.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "kit/zx_settings.h"
#include "program_start.h"
#include "shared/console_output.h"
#include "shared/program_setup.h"
#include "shell/error_system.h"
#include "shell/exit_sequence.h"
#include "xbase/vm.h"

namespace {

int usage() {
    std::fputs("uso: zxkvtv60_hrb [PROGRAMA] | --screenshot ARCHIVO.png\n", stderr);
    return 2;
}

std::filesystem::path programFile(const char* argv0) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::absolute(argv0) : self;
}

}  // namespace

int main(int argc, char** argv) {
    zx::programs::MainOptions options;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (arg.starts_with("--") || !options.program.empty()) {
            return usage();
        } else {
            options.program = arg;
        }
    }
    options.programFile = programFile(argv[0]);
    bool saved = true;
    if (!screenshot.empty()) {
        saved = false;
        options.frameReady = [&screenshot, &saved](zx::xbase::Vm& vm) {
            // Once the frame has painted: the screen into the file, then the frame ends.
            QTimer::singleShot(700, [&vm, &screenshot, &saved] {
                if (QScreen* screen = QGuiApplication::primaryScreen())
                    saved = screen->grabWindow(0).save(QString::fromStdString(screenshot), "PNG");
                const zx::xbase::Value frame = zx::kit::ZxSettings(vm).get("oFrameZx");
                if (frame.isObject()) vm.send(frame, "End");
            });
        };
    }
    const auto app = zx::programs::makeApplication(argv[0]);
    zx::xbase::Vm vm;
    zx::programs::ProgramRuntime runtime(vm);
    zx::programs::registerConsoleOutput(vm.registry());
    // Run-time errors go to the program's own handler; whatever is still
    // open is closed as the run ends, before the VM goes.
    zx::shell::installErrorSystem(vm);
    const zx::shell::ExitProcedure exitProcedure(vm);
    const int code = zx::programs::runMainProgram(vm, options);
    zx::programs::finishConsoleOutput();
    if (!saved) {
        std::fprintf(stderr, "zxkvtv60_hrb: no se pudo guardar %s\n", screenshot.c_str());
        return 1;
    }
    return code;
}
