#include "shared/program_setup.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>

#include "common/common_functions.h"
#include "common/login_dialog.h"
#include "db/db_library.h"
#include "forms/forms_library.h"
#include "forms/layout_runtime.h"
#include "forms/record_form.h"
#include "grid/grid_library.h"
#include "kit/application.h"
#include "kit/kit_classes.h"
#include "output/output_library.h"
#include "output/printing/printing_classes.h"
#include "output/report/report_classes.h"
#include "script/script_engine.h"
#include "script/script_runner.h"
#include "shell/error_system.h"
#include "shell/shell_classes.h"
#include "table/table_library.h"
#include "xbase/io/script_functions.h"
#include "xbase/rdd/table_runtime.h"
#include "xbase/vm.h"

namespace zx::programs {

namespace {

// The script line is the engine's, and a script program missing from the
// component package comes from the script table through the engine (hooks
// are served by the engine itself, installed on the VM when it registers).
// Answers the line source and the lookup replaced.
std::pair<common::ScriptLineSource, common::ScriptSourceLookup> installScriptSources() {
    return {common::setScriptLineSource(&script::currentScriptPosition),
            common::setScriptSourceLookup(&script::packagedProgramSource)};
}

}  // namespace

// Qt wants a private runtime folder and complains on every start without
// one: a folder of this user's own under the temporary folder, made when
// missing; left unset when what is there is not ours and private.
static void ensureRuntimeFolder() {
    if (std::getenv("XDG_RUNTIME_DIR")) return;
    const std::string folder = (std::filesystem::temp_directory_path() / ("zx-runtime-" + std::to_string(::getuid()))).string();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 0);
}

ApplicationOnDemand::ApplicationOnDemand(const char* programName) : programName_(programName) {
    ensureRuntimeFolder();
    const auto isSet = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY") && !isSet("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Nobody sees offscreen windows: boxes are written to stderr and refused
    // rather than waiting for an answer that never comes (unless the run
    // chose its prompter itself).
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && std::string_view(platform) == "offscreen") ::setenv("ZX_PROMPTER", "console", 0);
    kit::setApplicationMaker([this] { get(); });
}

ApplicationOnDemand::~ApplicationOnDemand() {
    kit::setApplicationMaker({});
    app_.reset();
}

QApplication& ApplicationOnDemand::get() {
    if (!app_) {
        // Qt keeps references to argc and argv for the life of the application.
        static int argc = 1;
        static char* argv[] = {const_cast<char*>(programName_), nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        // Qt takes the user's locale for the C library; numbers are written
        // and read with a point whatever the user's language ("1.5", never
        // "1,5").
        std::setlocale(LC_NUMERIC, "C");
    }
    return *app_;
}

std::unique_ptr<ApplicationOnDemand> makeApplication(const char* programName) {
    return std::make_unique<ApplicationOnDemand>(programName);
}

void registerAllAreas(xbase::Vm& vm) {
    xbase::Registry& reg = vm.registry();
    // The standard library, objects and memory files: registered by the VM.
    xbase::io::registerIoFunctions(reg);
    vm.extension<xbase::TableRuntime>();  // the work areas and table functions
    kit::registerKitClasses(reg);
    common::registerCommonFunctions(reg);
    shell::registerShellClasses(reg);
    db::registerDbLibrary(reg);
    table::registerTableLibrary(reg);
    output::registerOutputClasses(reg);
    script::registerScriptEngine(reg);
    grid::registerGridLibrary(reg);
    forms::registerFormsFunctions(reg);
    output::registerReportClasses(reg);
    output::registerPrintingClasses(reg);
    // The error handler gives a released form variable its open record form back.
    shell::setOpenFormsSource(vm, [](xbase::Vm& v) { return forms::recordForms(v).openList; });
    // The login's access dialog is laid out by the installation's layout file.
    common::setDialogLayout(vm, [](xbase::Vm& v, const xbase::Value& dialog, std::string_view file)
                                    -> std::optional<common::DialogLayoutSize> {
        const auto size = forms::layOutDialog(v, dialog, file);
        if (!size) return std::nullopt;
        return common::DialogLayoutSize{size->width, size->height};
    });
}

ProgramRuntime::ProgramRuntime(xbase::Vm& vm) : vm_(vm) {
    registerAllAreas(vm);
    std::tie(previousLineSource_, previousSourceLookup_) = installScriptSources();
}

xbase::TableRuntime& ProgramRuntime::tables() { return vm_.extension<xbase::TableRuntime>(); }

ProgramRuntime::~ProgramRuntime() {
    common::setScriptSourceLookup(std::move(previousSourceLookup_));
    common::setScriptLineSource(std::move(previousLineSource_));
}

}  // namespace zx::programs
