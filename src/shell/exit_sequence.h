// The program's exit: the frame's close check, SALIR and the exit
// procedure ZXEXIT that the process runs as it ends.
//
// Closing the main frame asks the exit script ZXFIN first; only when it
// lets the frame close is the user marked inactive (CHKMDI). SALIR asks
// (with its confirmation flag), records the workstation's log-off, closes
// the table cursors, the data sources and the native MySQL objects, ends the
// frame and quits. ZXEXIT closes whatever is still open.
#pragma once

#include <functional>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::shell {

// How the program ends with an exit code. The default keeps the code and
// ends every window (the frame's and the dialogs' event loops end with
// them); tests put their own.
using QuitAction = std::function<void(int code)>;
QuitAction setQuitAction(xbase::Vm& vm, QuitAction action);
// Asks the program to end with the code (the first request's code stays)
// and returns: the callers unwind to the program's start.
void quitProgram(xbase::Vm& vm, int code);
// Whether the program has been asked to end, and with which code.
bool exitRequested(xbase::Vm& vm);
int requestedExitCode(xbase::Vm& vm);

// Releases the kit's windows and resources (nothing thrown).
void releaseKitResources(xbase::Vm& vm) noexcept;

// CHKMDI: frees the rich-text library handle and marks the user
// (oZx:cUsuario) inactive in ZXUSUARIOS when the dictionary has that
// table. Answers true.
bool chkMdi(xbase::Vm& vm);

// The frame's close check: the exit script ZXFIN (called with false)
// decides; when it lets the frame close, CHKMDI runs. Answers whether the
// frame closes.
bool frameCloseCheck(xbase::Vm& vm);

// SALIR(flag, confirm): false when the user refuses to leave; otherwise
// everything is closed and the program quits.
bool salir(xbase::Vm& vm, bool confirm);

// ZXEXIT: closes the data sources, the local work areas and the native
// MySQL objects still open.
void zxExit(xbase::Vm& vm) noexcept;
// ZXEXIT as the program's run ends: held by the program's entry for the
// whole run, it closes what is still open before the VM goes.
class ExitProcedure {
public:
    explicit ExitProcedure(xbase::Vm& vm) : vm_(vm) {}
    ~ExitProcedure() { zxExit(vm_); }
    ExitProcedure(const ExitProcedure&) = delete;
    ExitProcedure& operator=(const ExitProcedure&) = delete;

private:
    xbase::Vm& vm_;
};

// CHKMDI, CLOSEALLWINDOWS, SALIR, ZXEXIT.
void registerExitFunctions(xbase::Registry& reg);

}  // namespace zx::shell
