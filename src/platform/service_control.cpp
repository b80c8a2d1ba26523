#include "platform/service_control.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/process.h"

namespace zx::platform {

namespace {

std::mutex serviceMutex;
std::vector<std::string>& programSlot() {
    static std::vector<std::string> program{"systemctl"};
    return program;
}

std::vector<std::string> commandFor(std::string_view verb, std::string_view unit) {
    std::vector<std::string> argv;
    {
        std::lock_guard lock(serviceMutex);
        argv = programSlot();
    }
    argv.emplace_back(verb);
    argv.emplace_back("--");
    argv.emplace_back(unit);
    return argv;
}

ProcessOptions waitAtMost(std::chrono::milliseconds limit) {
    ProcessOptions options;
    options.timeout = limit;
    return options;
}

bool runVerb(std::string_view verb, std::string_view unit) {
    if (!isUnitName(unit)) return false;
    try {
        return runProcessCapture(commandFor(verb, unit), waitAtMost(std::chrono::seconds(90))).exitCode == 0;
    } catch (const ProcessError&) {
        return false;
    }
}

}  // namespace

bool isUnitName(std::string_view name) noexcept {
    if (name.empty() || name.size() > 255 || name.front() == '-') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
               c == '-' || c == '_' || c == '.' || c == '@' || c == '\\';
    });
}

std::vector<std::string> setServiceProgram(std::vector<std::string> program) {
    if (program.empty()) program = {"systemctl"};
    std::lock_guard lock(serviceMutex);
    return std::exchange(programSlot(), std::move(program));
}

bool systemdRunning() noexcept {
    std::error_code ec;
    return std::filesystem::is_directory("/run/systemd/system", ec);
}

bool serviceIsActive(std::string_view unit) {
    if (!isUnitName(unit)) return false;
    try {
        const ProcessOutput r = runProcessCapture(commandFor("is-active", unit), waitAtMost(std::chrono::seconds(20)));
        std::string_view out = r.out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.remove_suffix(1);
        return r.exitCode == 0 && out == "active";
    } catch (const ProcessError&) {
        return false;
    }
}

bool startService(std::string_view unit) { return runVerb("start", unit); }
bool stopService(std::string_view unit) { return runVerb("stop", unit); }

}  // namespace zx::platform
