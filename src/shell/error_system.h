// The program-wide handler of run-time errors.
//
// ERRORSYS installs it as the VM's error block. A zero division yields 0;
// every other error first writes the trace "TEMP\ERRORSYS" + seconds since
// midnight + ".TXT" (a new file each time, never one written before). An
// undefined variable named like an open record form's public variable gets
// its form back and the operation is retried; a sharing or access failure
// on opening, or an append lock, sets NETERR when the operation can take its
// default. An error raised while an earlier one is being handled ends the
// process with exit code 1. Otherwise the message and the call stack go to
// the settings object (cMsgError, cMsgError2, cMsgGetProce); quiet mode
// (oZx:lCallar) breaks at once, the normal mode shows a stop box with the
// timer jobs held and then breaks to the enclosing recover sequence, and
// the strict mode (oZx:lBotar) writes a full report and lets the user quit,
// retry or take the default.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::shell {

// ERRORMESSAGE: "(DOS Error n) " or "Error "/"Warning ", subsystem/subcode,
// the description and ": " + file name (or operation).
std::string errorMessage(const xbase::Value& error);

// CGETINFO: a value as the report shows it: text in quotes, "Class: " and
// the class name for an object, "Len: " and the length for a list, else
// its text form.
std::string cGetInfo(xbase::Vm& vm, const xbase::Value& value);

// One parameter or local of a calling level, for the strict-mode report.
struct ReportVariable {
    bool parameter = false;
    std::string name;
    xbase::Value value;
};
struct ReportLevel {
    std::string procedure;
    std::vector<ReportVariable> variables;
};
// Where the report takes the calling levels' variables from; without a
// source it reads the VM's frames: each level with its parameters and
// locals (a script function's).
using VariablesSource = std::function<std::vector<ReportLevel>(xbase::Vm& vm)>;
void setVariablesSource(xbase::Vm& vm, VariablesSource source);

// The open record forms, as GETAZXEDIT lists them: {number, public
// variable name, form} each. The program's start sets the forms' own list;
// none by default.
using OpenFormsSource = std::function<xbase::Value(xbase::Vm& vm)>;
void setOpenFormsSource(xbase::Vm& vm, OpenFormsSource source);

// The strict-mode dialog: shows the description and the stack lines with
// the buttons allowed and answers the one chosen.
enum class StrictChoice { Quit, Retry, Default };
struct StrictDialogRequest {
    std::string description;
    std::vector<std::string> stackLines;
    bool canRetry = false;
    bool canDefault = false;
};
using StrictDialog = std::function<StrictChoice(xbase::Vm& vm, const StrictDialogRequest& request)>;
// The default dialog asks the kit's prompter to choose among the buttons.
void setStrictDialog(xbase::Vm& vm, StrictDialog dialog);

// The full report of the strict mode.
std::string strictReport(xbase::Vm& vm, const xbase::Value& error);
// A name that looks like it holds a secret (CLAVE, PASS): its value is
// never written to a report.
bool isSecretName(std::string_view name);

// ERRORDIALOG(error): the handler. Answers what the failing operation
// receives (0 for a zero division, true to retry, false for the default);
// breaks out (BREAK without a value) where the error ends the operation.
xbase::Value errorDialog(xbase::Vm& vm, const xbase::Value& error);

// ERRORSYS: installs the handler as the VM's error block; answers the
// previous block.
xbase::Value installErrorSystem(xbase::Vm& vm);

// ERRORSYS, ERRORLINK, ERRORDIALOG, DOBREAK, ERRORMESSAGE, CGETINFO, ERRORCGI.
void registerErrorFunctions(xbase::Registry& reg);

}  // namespace zx::shell
