// The script engine serving the areas below it (common::ScriptBinding):
// hooks run by name through the script runner, and the program objects that
// TZxClass binds.
#include "script/hook_call.h"

#include <memory>
#include <vector>

#include "common/hooks_runner.h"
#include "script/engine.h"
#include "script/error_report.h"
#include "script/script_engine.h"
#include "script/script_runner.h"
#include "script/zx_settings.h"
#include "xbase/vm.h"

namespace zx::script {

namespace {

class EngineBinding final : public common::ScriptBinding {
public:
    common::HookResult runProgram(Vm& vm, std::string_view program, std::span<const Value> args) override {
        return runHook(vm, program, args);
    }

    Value currentProgram(Vm& vm) override { return currentScript(vm); }

    Value loadedProgram(Vm& vm, std::string_view name) override {
        const Value loaded = loadedScript(vm, name);
        return loaded.isObject() ? loaded : currentScript(vm);
    }

    bool hasFunction(const Value& program, std::string_view function) override {
        return isScriptObject(program) && programFunction(program.object(), function).isObject();
    }

    Value recompile(Vm& vm, std::string_view name) override { return recompileScript(vm, name); }

    FunctionRun runFunction(Vm& vm, const Value& program, std::string_view function, std::span<Value> args,
                            bool showErrors) override {
        FunctionRun out;
        if (!isScriptObject(program)) return out;
        Object& prog = program.object();
        prog.slot(scr::lNoError) = Value(!showErrors);
        prog.slot(scr::cError) = Value("");
        out.result = programRun(vm, program, function, args);
        out.error = std::string(prog.slot(scr::cError).text());
        return out;
    }

    void report(std::string_view title, std::string_view text) override { reportError(title, text); }
};

}  // namespace

common::HookResult runHook(Vm& vm, std::string_view program, std::span<const Value> args) {
    std::vector<Value> passed(args.begin(), args.end());
    const ZxSettings settings(vm);
    const Value lastError = settings.get("cScriptErr");
    RunOutcome run = runProgram(vm, program, passed, passed.size(), false);
    if (run.found) return {true, std::move(run.value)};
    // A program of that name exists nowhere: the function of that name of
    // a loaded program answers the hook.
    Value result;
    if (runLoadedFunction(vm, program, args, result)) {
        settings.set("cScriptErr", lastError);
        return {true, std::move(result)};
    }
    return {};
}

void installHookCalls(Vm& vm) { common::setScriptBinding(vm, std::make_shared<EngineBinding>()); }

}  // namespace zx::script
