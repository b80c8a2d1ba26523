// What this library and the areas below the script engine ask of it: running
// a script program by name (the hooks MSGOFF, INSPECT, BRWSETWHERE and the
// like), the objects bound to script programs (TZxClass), and the text of
// the script line being run.
//
// The script engine serves a VM once it is registered on it (ScriptBinding,
// kept in the VM's extension slot); the script line source is installed by
// the programs' start (apps/shared/program_setup.h). Without an engine a
// hook answers "program not found" and the script line is read from
// oZx:cDaRuravLine. Tests install fakes (ScopedHookRunner), which take
// precedence over the engine.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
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

// A hook's verdict where a false result vetoes a step: a logical decides,
// any other result counts as true; a program that was not found gives
// false (the caller goes on with the false result).
bool hookVerdict(const HookResult& result) noexcept;

using HookRunner =
    std::function<HookResult(xbase::Vm& vm, std::string_view program, std::span<const xbase::Value> args)>;

// Installs the runner; an empty one goes back to "program not found".
// Answers the previous runner.
HookRunner setHookRunner(HookRunner runner);

// Runs the script program `program` with the arguments (EJECUTAR): the one
// way every area runs a product script by name. Arguments given as
// by-reference values receive what the script left in its parameters.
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

// What the script engine offers the areas below it for one VM.
class ScriptBinding {
public:
    virtual ~ScriptBinding() = default;

    // EJECUTAR of the program with the arguments.
    virtual HookResult runProgram(xbase::Vm& vm, std::string_view program, std::span<const xbase::Value> args) = 0;

    // The current script object (GETSCRIPT()), or NIL.
    virtual xbase::Value currentProgram(xbase::Vm& vm) = 0;
    // GETSCRIPT(name): the loaded program of that name, else the current one.
    virtual xbase::Value loadedProgram(xbase::Vm& vm, std::string_view name) = 0;
    // Whether the value is a program object holding the function.
    virtual bool hasFunction(const xbase::Value& program, std::string_view function) = 0;
    // COMPILA(name, .T.): compiled again and loaded; answers the program.
    virtual xbase::Value recompile(xbase::Vm& vm, std::string_view name) = 0;

    struct FunctionRun {
        xbase::Value result;
        std::string error;  // the program's error text after the run ("" when none)
    };
    // Runs a function of a program with the arguments; `showErrors` is the
    // program's error display during the run (lNoError its opposite).
    virtual FunctionRun runFunction(xbase::Vm& vm, const xbase::Value& program, std::string_view function,
                                    std::span<xbase::Value> args, bool showErrors) = 0;

    // Shows a message as the script engine shows its reports.
    virtual void report(std::string_view title, std::string_view text) = 0;
};

// Installs the engine's binding on a VM (the script engine does, when it
// registers); null when no engine serves it.
void setScriptBinding(xbase::Vm& vm, std::shared_ptr<ScriptBinding> binding);
ScriptBinding* scriptBinding(xbase::Vm& vm);

// The script line being run: program + ":" + function + "(" + line + ")",
// empty when no script runs.
using ScriptLineSource = std::function<std::string(xbase::Vm& vm)>;
ScriptLineSource setScriptLineSource(ScriptLineSource source);
std::string currentScriptLine(xbase::Vm& vm);

}  // namespace zx::common
