// The script runner: EJECUTAR and its companions. A program is run by name:
// its compiled form is found in the loaded-script list, in its compiled
// file (oZx:cPathKws + P + ".KWS", else ".KWSx"), compiled again from its
// source file ("SCRIPT\" + P + ".SCR") or its row of the script table
// ZXPROGRA (program_source.h), fetched from the vendor's server
// (vendor_fetch.h), or asked of the product scripts ZXDIRAPLDOWN and
// ZXREGSOPORTEAUTO (skipped when the installation lacks them); it is kept in the loaded-script list while
// oZx:lScrMulti is on (the default) and its first function, or the one
// RUNFUNC named, runs with the caller's arguments by reference.
//
// Around every run the current script object, oZx:cScript and the value-
// list entries "SCRPROGRAM" and "lScrRun" are saved and put back, whatever
// way the run ends. A portable pcode module ("zxxhrb\" + P + ".HRB") cannot
// run here: it is reported once and the script runs instead.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::script {

struct RunOutcome {
    bool found = false;   // a program with functions was found and run
    xbase::Value value;   // its result; false after a run-time error or when not found
};

// EJECUTAR: runs the program with the arguments. Arguments held as Ref
// values receive the parameters' final values; only the first
// `byReference` keep their reference (SCRRUN: 10). A program that cannot be
// found after every fallback answers false, leaves "Programa " + P +
// " no Existe " in oZx:cScriptErr and, with `reportMissing`, shows it.
RunOutcome runProgram(xbase::Vm& vm, std::string_view program, std::span<xbase::Value> args,
                      std::size_t byReference = 25, bool reportMissing = true);

// GETFILEPPO: the path of the program's compiled file, produced first when
// needed (whether or not it exists afterwards).
std::string compiledFileOf(xbase::Vm& vm, std::string_view program);

// The loaded script object of the program (NIL when not loaded).
xbase::Value loadedScript(xbase::Vm& vm, std::string_view program);
// COMPILA(program, .T.): compiled again and put in the list; the object.
xbase::Value recompileScript(xbase::Vm& vm, std::string_view program);
// XCOMPILA(program): a new program object, not listed.
xbase::Value compileScript(xbase::Vm& vm, std::string_view program);

// COMPILA_SCR: the compiled file written again from the source file, or
// from the program's row of the script table; the program object.
xbase::Value compileScriptSource(xbase::Vm& vm, std::string_view program);

// A script program missing from the component package: its row of the
// script table compiled and saved under `file` (the asked compiled file);
// answers the source text, nothing when the table has no such program.
std::optional<std::string> packagedProgramSource(xbase::Vm& vm, std::string_view name, std::string_view file);

// The current script object (GETSCRIPT()) and PUTSCRIPT.
xbase::Value currentScript(xbase::Vm& vm);
void setCurrentScript(xbase::Vm& vm, const xbase::Value& script);

// EJECUTAR, SCRRUN, RUNFUNC, RUNNEW, XCOMPILA, COMPILA, COMPILA_SCR,
// LOADSCRIPT, GETRUNSCRIP, GETSCRIPT, PUTSCRIPT, SETSCRIPT, AADDSCRIPT,
// GETASCRIPT, ZXSCRIPTRUN, SHUTDOWNSCR, SCRCLOSE, SCRNOERROR, ZXXHRBLOAD,
// GETFILEPPO, SCRIPTEDIT and SAVEFILE.
void registerScriptRunner(xbase::Registry& reg);

}  // namespace zx::script
