// Services, processes and the desktop helpers of the common library under
// their script names. Services are systemd units queried by name; programs
// run by argument list.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/common_functions.h"
#include "common/messages_boxes.h"
#include "common/messages_settings.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/process.h"
#include "platform/service_control.h"
#include "xbase/args.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::common {

using xbase::Args;
using xbase::Value;
namespace fs = std::filesystem;

namespace {

// A service name as scripts write it ("MYSQL ") as a unit name ("mysql").
std::string unitOf(std::string_view name) {
    std::string unit(platform::trimBoth(name));
    for (char& c : unit)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return unit;
}

// The one service the program may start and stop: oZx:cMySqlService.
bool controllable(xbase::Vm& vm, const std::string& unit) {
    return !unit.empty() && unit == unitOf(kit::ZxSettings(vm).text("cMySqlService", "MYSQL"));
}

bool refused(xbase::Vm& vm, std::string_view name) {
    showMensajeErr(vm, "Servicio " + std::string(name) + " no puede ser controlado desde el programa");
    return false;
}

// ISSERVICERUN(cService) -> lRunning. A text holding "NET " was once a
// command to run: nothing runs from a text, the answer is false.
void fnIsservicerun(Args& a) {
    if (!a.isText(1) || platform::cp1252Upper(a.text(1)).find("NET ") != std::string::npos)
        return a.ret(Value(false));
    a.ret(Value(platform::serviceIsActive(unitOf(a.text(1)))));
}

// SERVICERUN(cService) -> lRunning afterwards
void fnServicerun(Args& a) {
    const std::string unit = unitOf(a.text(1));
    if (platform::serviceIsActive(unit)) return a.ret(Value(true));
    if (!controllable(a.vm(), unit)) return a.ret(Value(refused(a.vm(), a.text(1))));
    platform::startService(unit);
    a.ret(Value(platform::serviceIsActive(unit)));
}

// SERVICESTOP(cService) -> lStillRunning
void fnServicestop(Args& a) {
    const std::string unit = unitOf(a.text(1));
    if (!platform::serviceIsActive(unit)) return a.ret(Value(false));
    if (!controllable(a.vm(), unit)) {
        refused(a.vm(), a.text(1));
        return a.ret(Value(true));
    }
    platform::stopService(unit);
    a.ret(Value(platform::serviceIsActive(unit)));
}

// The file name of a process's program ("" when it cannot be read).
std::string programNameOf(const fs::path& procEntry) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink(procEntry / "exe", ec);
    if (!ec) return exe.filename().string();
    std::ifstream cmdline(procEntry / "cmdline", std::ios::binary);
    std::string first;
    std::getline(cmdline, first, '\0');
    return fs::path(first).filename().string();
}

// KILLPROCESSBYNAME(cProgram) -> lEnded: every process of ours whose
// program file name is exactly the text (case counts) gets signal 9.
void fnKillprocessbyname(Args& a) {
    const std::string wanted = platform::cp1252ToUtf8(a.text(1));
    bool ended = false;
    std::error_code ec;
    if (!wanted.empty())
        for (const auto& e : fs::directory_iterator("/proc", ec)) {
            const std::string pidText = e.path().filename().string();
            if (pidText.empty() || !std::all_of(pidText.begin(), pidText.end(), ::isdigit)) continue;
            const pid_t pid = static_cast<pid_t>(std::stol(pidText));
            if (pid == ::getpid() || programNameOf(e.path()) != wanted) continue;
            ended = ::kill(pid, SIGKILL) == 0 || ended;
        }
    a.ret(Value(ended));
}

// GCP() -> nProcessId
void fnGcp(Args& a) { a.ret(Value::integer(::getpid())); }

// RSPROCESS(nProcess, nKind) -> 1: a process needs no registering here.
void fnRsprocess(Args& a) { a.ret(Value::integer(1)); }

// APAGAR(nFlags) -> .F.: the program does not shut the machine down.
void fnApagar(Args& a) { a.ret(Value(false)); }

// The desktop calculators, first found wins.
constexpr const char* kCalculators[] = {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk",
                                        "xcalc"};

// CALCULADORA() -> lStarted
void fnCalculadora(Args& a) {
    for (const char* program : kCalculators) try {
            platform::startProcess({program});
            return a.ret(Value(true));
        } catch (const platform::ProcessError&) {
        }
    showMensajeErr(a.vm(), "No hay calculadora instalada");
    a.ret(Value(false));
}

// SEEKCALCULADORA() -> .F.: windows of other programs are not searched.
void fnSeekcalculadora(Args& a) { a.ret(Value(false)); }

}  // namespace

void registerSystemFunctions(xbase::Registry& reg) {
    reg.add("ISSERVICERUN", &fnIsservicerun);
    reg.add("SERVICERUN", &fnServicerun);
    reg.add("SERVICESTOP", &fnServicestop);
    reg.add("KILLPROCESSBYNAME", &fnKillprocessbyname);
    reg.add("GCP", &fnGcp);
    reg.add("RSPROCESS", &fnRsprocess);
    reg.add("APAGAR", &fnApagar);
    reg.add("CALCULADORA", &fnCalculadora);
    reg.add("SEEKCALCULADORA", &fnSeekcalculadora);
}

}  // namespace zx::common
