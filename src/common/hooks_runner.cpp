#include "common/hooks_runner.h"

#include <utility>

#include "kit/zx_settings.h"

namespace zx::common {

namespace {

HookRunner& installedRunner() {
    static HookRunner runner;
    return runner;
}

ScriptLineSource& installedLineSource() {
    static ScriptLineSource source;
    return source;
}

}  // namespace

HookRunner setHookRunner(HookRunner runner) { return std::exchange(installedRunner(), std::move(runner)); }

HookResult runScriptHook(xbase::Vm& vm, std::string_view program, std::span<const xbase::Value> args) {
    // A copy: the runner may install another one while it runs.
    const HookRunner runner = installedRunner();
    if (!runner) return {};
    return runner(vm, program, args);
}

HookResult runScriptHook(xbase::Vm& vm, std::string_view program, std::initializer_list<xbase::Value> args) {
    return runScriptHook(vm, program, std::span<const xbase::Value>(args.begin(), args.size()));
}

ScriptLineSource setScriptLineSource(ScriptLineSource source) {
    return std::exchange(installedLineSource(), std::move(source));
}

std::string currentScriptLine(xbase::Vm& vm) {
    const ScriptLineSource source = installedLineSource();
    if (source) return source(vm);
    return kit::ZxSettings(vm).text("cDaRuravLine");
}

}  // namespace zx::common
