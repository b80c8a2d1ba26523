// What this library asks of the script engine, which sits above it: running
// a script program by name (the hooks MSGOFF and the like) and the text of
// the script line being run.
//
// Both are installed by the programs' start (apps/shared/program_setup.h),
// where the script engine serves them. Until then a hook answers "program
// not found" and the script line is read from oZx:cDaRuravLine. Tests
// install fakes (ScopedHookRunner).
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::common {

struct HookResult {
    bool found = false;   // false: no program of that name
    xbase::Value value;   // what the program answered (NIL when not found)
};

using HookRunner =
    std::function<HookResult(xbase::Vm& vm, std::string_view program, std::span<const xbase::Value> args)>;

// Installs the runner; an empty one goes back to "program not found".
// Answers the previous runner.
HookRunner setHookRunner(HookRunner runner);

// Runs the script program `program` with the arguments.
HookResult runScriptHook(xbase::Vm& vm, std::string_view program, std::span<const xbase::Value> args);
HookResult runScriptHook(xbase::Vm& vm, std::string_view program, std::initializer_list<xbase::Value> args);

// Installs a runner for the life of the object, then puts the old one back.
class ScopedHookRunner {
public:
    explicit ScopedHookRunner(HookRunner runner) : previous_(setHookRunner(std::move(runner))) {}
    ~ScopedHookRunner() { setHookRunner(std::move(previous_)); }
    ScopedHookRunner(const ScopedHookRunner&) = delete;
    ScopedHookRunner& operator=(const ScopedHookRunner&) = delete;

private:
    HookRunner previous_;
};

// The script line being run: program + ":" + function + "(" + line + ")",
// empty when no script runs.
using ScriptLineSource = std::function<std::string(xbase::Vm& vm)>;
ScriptLineSource setScriptLineSource(ScriptLineSource source);
std::string currentScriptLine(xbase::Vm& vm);

}  // namespace zx::common
