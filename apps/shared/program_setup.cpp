#include "shared/program_setup.h"

#include <tuple>
#include <utility>

#include "common/common_functions.h"
#include "script/script_engine.h"
#include "shell/shell_classes.h"
#include "xbase/io/script_functions.h"
#include "xbase/rdd/table_runtime.h"
#include "xbase/vm.h"

namespace zx::programs {

namespace {

// A hook runs the script function of that name of a loaded program; the
// script line is the engine's. Answers the runner and source replaced.
std::pair<common::HookRunner, common::ScriptLineSource> installScriptHooks() {
    common::HookRunner previousRunner = common::setHookRunner(
        [](xbase::Vm& vm, std::string_view program, std::span<const xbase::Value> args) {
            common::HookResult out;
            out.found = script::runLoadedFunction(vm, program, args, out.value);
            return out;
        });
    common::ScriptLineSource previousSource = common::setScriptLineSource(&script::currentScriptPosition);
    return {std::move(previousRunner), std::move(previousSource)};
}

}  // namespace

void registerAllAreas(xbase::Vm& vm, std::unique_ptr<xbase::TableRuntime>& tables) {
    xbase::Registry& reg = vm.registry();
    // The standard library, objects and memory files: registered by the VM.
    xbase::io::registerIoFunctions(reg);
    tables = std::make_unique<xbase::TableRuntime>(vm);  // the table functions
    // WINDOW KIT: zx::kit::registerKitClasses(reg);  (added when the kit's classes land)
    common::registerCommonFunctions(reg);
    shell::registerShellClasses(reg);
    // DATABASE: zx::db::registerDbLibrary(reg);  (added when the db area lands)
    script::registerScriptEngine(reg);
}

ProgramRuntime::ProgramRuntime(xbase::Vm& vm) {
    registerAllAreas(vm, tables_);
    std::tie(previousRunner_, previousLineSource_) = installScriptHooks();
}

ProgramRuntime::~ProgramRuntime() {
    common::setScriptLineSource(std::move(previousLineSource_));
    common::setHookRunner(std::move(previousRunner_));
}

}  // namespace zx::programs
