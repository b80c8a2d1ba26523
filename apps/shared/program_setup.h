// The programs' one start: every area's functions and classes registered on
// a VM, lowest layer first, and the script engine serving the hooks of the
// common library.
//
//     zx::xbase::Vm vm;                        // the standard library
//     zx::programs::ProgramRuntime runtime(vm);
//     vm.evalMacro("CTOO(5, 'C')");            // any registered function
//
// A hook (MSGOFF, INSPECT...) runs the script program of that name through
// the script runner (EJECUTAR); a program found nowhere leaves the hook to
// the function of that name of the most recently loaded program that has
// one, else the hook answers "program not found". The current script line
// is the script engine's.
#pragma once

#include <memory>

#include <QApplication>

#include "common/hooks_runner.h"
#include "common/standard_files.h"

namespace zx::xbase {
class Vm;
class TableRuntime;
}  // namespace zx::xbase

namespace zx::programs {

// The Qt application every window needs: this object is made before the VM
// and ended after it, and makes the application when the first window, box,
// picture or font needs one (a script that opens none never pays for it).
// Without a display (no DISPLAY or WAYLAND_DISPLAY and no QT_QPA_PLATFORM)
// windows go to the offscreen platform; there boxes go to stderr (refused,
// as nobody answering), so scripts run headless.
class ApplicationOnDemand {
public:
    explicit ApplicationOnDemand(const char* programName);
    ~ApplicationOnDemand();
    ApplicationOnDemand(const ApplicationOnDemand&) = delete;
    ApplicationOnDemand& operator=(const ApplicationOnDemand&) = delete;

    // The application, made now when not yet made.
    QApplication& get();
    bool made() const noexcept { return app_ != nullptr; }

private:
    const char* programName_;
    std::unique_ptr<QApplication> app_;
};
std::unique_ptr<ApplicationOnDemand> makeApplication(const char* programName);

// registerAllAreas, and the script engine installed as the common library's
// script-line source and source of script programs missing from the
// component package. Lives as long as the VM is used; the earlier ones come
// back when it ends.
class ProgramRuntime {
public:
    explicit ProgramRuntime(xbase::Vm& vm);
    ~ProgramRuntime();
    ProgramRuntime(const ProgramRuntime&) = delete;
    ProgramRuntime& operator=(const ProgramRuntime&) = delete;

    // The work areas and table functions of the VM (in its extension slot).
    xbase::TableRuntime& tables();

private:
    xbase::Vm& vm_;
    common::ScriptLineSource previousLineSource_;
    common::ScriptSourceLookup previousSourceLookup_;
};

// Registers every area's functions and classes in layering order: the
// standard library with the object and memory-file functions (the VM's
// own), files and I/O, tables (the work areas live in the VM's extension
// slot), the window kit, common, shell, databases, script engine. A name
// registered twice stops the start unless the later area declares it an
// override.
void registerAllAreas(xbase::Vm& vm);

}  // namespace zx::programs
