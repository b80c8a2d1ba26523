// The main program's start: ZXWININI (the settings object, the INI keys,
// the connection definitions, a program named on the command line, the
// main MDI frame with its button bar and message bar), ZXRUNINI, and the
// frame's init: the start dialog DIALOGINI with its connection step ZXINI
// and its main step ZXMAIN.
//
// The product's scripts at the start (ZXSETVAR, INSTALL_UNZIP,
// MYSQLRESTORECONFIG, IMPORTZXTABLAS, ZXINICHKTABLES, MYSQLRESTOREBDKVT,
// AAAIMPDBF, ZXINI, ZXINIEMP, SETBMPFRAME, ZXFIN, ZXITEM*...) run by name
// through the script runner. The database server is never restarted by the
// start-up: where a first opening of a data source on a local server used to
// restart it, a trace line is written instead.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::shell {

// A command-line script's text run as a program (the script engine lies
// above this area, so the program hands the runner in).
struct ScriptTextRun {
    bool ran = false;  // compiled and ran without a run-time error
    xbase::Value result;
};
using ScriptTextRunner =
    std::function<ScriptTextRun(xbase::Vm& vm, std::string_view name, std::string_view text)>;

struct StartupRequest {
    std::filesystem::path programFile;  // cExe
    std::string program;                // the command-line argument ("" when none)
    ScriptTextRunner runScriptText;
    // Called once when the start dialog has closed and the frame is ready.
    std::function<void(xbase::Vm&)> frameReady;
};

enum class StartupEnd {
    FrameClosed,    // the frame's event loop ended
    CommandLine,    // the command-line program ended the start (no main window)
    NoDefinitions,  // no usable connection definitions: box 121 shown
    Stopped,        // a step refused to go on and the program ended
};

struct StartupOutcome {
    StartupEnd end = StartupEnd::FrameClosed;
    bool failed = false;  // the command-line program was not found or failed
    xbase::Value result;
};

// ZXWININI: the whole start; returns when the program is to end.
StartupOutcome zxWinIni(xbase::Vm& vm, const StartupRequest& request);

// ZXRUNINI: the command-line program by its extension (.SCR, .SRE, none).
struct CommandLineRun {
    xbase::Value result;
    bool failed = false;
};
CommandLineRun zxRunIni(xbase::Vm& vm, std::string_view program, const xbase::Value& first,
                        const xbase::Value& second, const ScriptTextRunner& runText);

// The wallpaper for a screen: "mural\zx" + height + "x" + width + ".bmp"
// when it exists, else "mural\zx1024x1280.bmp".
std::string wallpaperFile(int width, int height);

// The marker file of a data source: the name + ".chk" in the current folder.
std::filesystem::path markerFile(std::string_view dataSource);

// The start dialog and its two steps (the frame's init handler).
void dialogIni(xbase::Vm& vm, const xbase::Value& program);
bool zxIni(xbase::Vm& vm);
void zxMain(xbase::Vm& vm);

// MAIN, ZXWININI, ZXRUNINI, DIALOGINI, ZXINI, ZXMAIN and WAITRUN for
// scripts; a script program's own function of one of these names comes
// first inside that program.
void registerStartupFunctions(xbase::Registry& reg);

// True once a step has ended the program (SALIR, or the plain end when no
// exit sequence is registered).
bool startupStopped(xbase::Vm& vm);

}  // namespace zx::shell
