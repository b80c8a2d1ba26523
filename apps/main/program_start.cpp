/*
 * Turns the outcome of a start into the process exit code and supplies the routine that runs
 * script text. runMainProgram passes runScriptText to the shell as a callback, so the shell
 * decides whether a script runs. Compile errors, ErrorSignal and BreakSignal go to standard error
 * and return early, before ran is set.
 */
#include "program_start.h"

#include <cstdio>

#include "platform/codec.h"
#include "script/script_engine.h"
#include "shell/exit_sequence.h"
#include "xbase/error.h"
#include "xbase/vm.h"

namespace zx::programs {

namespace {

void printError(std::string_view text) {
    const std::string utf8 = platform::cp1252ToUtf8(text) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

}  // namespace

shell::ScriptTextRun runScriptText(xbase::Vm& vm, std::string_view name, std::string_view text) {
    shell::ScriptTextRun out;
    script::ScriptProgram prog(vm, name);
    prog.setPreprocess(true);
    if (!prog.compile(text)) {
        printError(prog.getError());
        return out;
    }
    try {
        out.result = prog.run("");
    } catch (const xbase::ErrorSignal& e) {
        printError(xbase::ErrorView(e.error()).summary());
        return out;
    } catch (const xbase::BreakSignal&) {
        printError("BREAK");
        return out;
    }
    // A run can also return normally with its error left in prog, so a return from run() alone
    // does not prove success.
    if (!prog.error().empty()) {
        printError(prog.getError());
        return out;
    }
    out.ran = true;
    return out;
}

int runMainProgram(xbase::Vm& vm, const MainOptions& options) {
    shell::StartupRequest request;
    request.programFile = options.programFile;
    request.program = options.program;
    request.runScriptText = &runScriptText;
    request.frameReady = options.frameReady;
    const shell::StartupOutcome outcome = shell::zxWinIni(vm, request);
    switch (outcome.end) {
        // A requested exit code wins over the plain 0 of a closed frame.
        case shell::StartupEnd::FrameClosed: return shell::exitRequested(vm) ? shell::requestedExitCode(vm) : 0;
        case shell::StartupEnd::CommandLine:
            // A command-line program may have asked to end with a code (the
            // strict error dialog's Quit).
            if (shell::exitRequested(vm)) return shell::requestedExitCode(vm);
            return outcome.failed ? 1 : 0;
        case shell::StartupEnd::NoDefinitions:
        case shell::StartupEnd::Stopped: return 1;
    }
    // Reached only if end holds a value outside the cases above, which counts as failure.
    return 1;
}

}  // namespace zx::programs
