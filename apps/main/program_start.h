// The main program's start over every registered area: ZXWININI with the
// script engine running a command-line .SCR, and the program's exit code.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "shell/startup.h"

namespace zx::xbase {
class Vm;
}

namespace zx::programs {

struct MainOptions {
    std::filesystem::path programFile;  // the program file (its folder holds ZENTRIX.INS)
    std::string program;                // the command-line program ("" when none)
    std::function<void(xbase::Vm&)> frameReady;
};

// Runs the start in the current folder (the installation). The exit code:
// 0 when the frame closed or the command-line program ran; 1 when that
// program was not found or ended in a run-time error, when there were no
// connection definitions, or when a step ended the program; the code the
// program was asked to end with (SALIR 0, the error system 1) once the
// frame was up.
int runMainProgram(xbase::Vm& vm, const MainOptions& options);

// A script's text compiled as the program `name` and its first function
// run; errors go to the script engine's report.
shell::ScriptTextRun runScriptText(xbase::Vm& vm, std::string_view name, std::string_view text);

}  // namespace zx::programs
