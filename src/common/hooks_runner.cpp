#include "common/hooks_runner.h"

#include <utility>

#include "kit/zx_settings.h"
#include "xbase/vm.h"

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

struct BindingSlot {
    std::shared_ptr<ScriptBinding> binding;
};

}  // namespace

bool hookVerdict(const HookResult& result) noexcept {
    return result.found && (!result.value.isLogical() || result.value.logical());
}

void setScriptBinding(xbase::Vm& vm, std::shared_ptr<ScriptBinding> binding) {
    vm.extension<BindingSlot>().binding = std::move(binding);
}

ScriptBinding* scriptBinding(xbase::Vm& vm) {
    BindingSlot* slot = vm.findExtension<BindingSlot>();
    return slot ? slot->binding.get() : nullptr;
}

HookRunner setHookRunner(HookRunner runner) { return std::exchange(installedRunner(), std::move(runner)); }

HookResult runScriptHook(xbase::Vm& vm, std::string_view program, std::span<const xbase::Value> args) {
    // A copy: the runner may install another one while it runs.
    const HookRunner runner = installedRunner();
    if (runner) return runner(vm, program, args);
    if (ScriptBinding* engine = scriptBinding(vm)) return engine->runProgram(vm, program, args);
    return {};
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
