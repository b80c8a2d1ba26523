// How the program calls product scripts at its hook points: by name through
// the script runner (EJECUTAR), with the calling object or values as
// arguments. What a hook answers is read with common::hookVerdict: a
// logical decides, any other result counts as true, a run-time error in the
// script gives false (its text stays in oZx:cScriptErr) and a program found
// nowhere gives its caller nothing (false).
#pragma once

#include <span>
#include <string_view>

#include "common/hooks_runner.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::script {

// Runs the hook program. Nothing is shown for a program found nowhere:
// the function of that name of a loaded program answers instead when there
// is one, otherwise the result is "not found".
common::HookResult runHook(xbase::Vm& vm, std::string_view program, std::span<const xbase::Value> args);

// Makes the engine serve the VM's hooks and script-bound objects.
void installHookCalls(xbase::Vm& vm);

}  // namespace zx::script
