#include "script/error_report.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/call_stack.h"
#include "xbase/vm.h"

namespace zx::script {

namespace {

void defaultReporter(std::string_view title, std::string_view text) {
    const std::string out = platform::cp1252ToUtf8(title) + "\n" + platform::cp1252ToUtf8(text) + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

ErrorReporter& reporterSlot() {
    static ErrorReporter reporter = &defaultReporter;
    return reporter;
}

}  // namespace

ErrorReporter setErrorReporter(ErrorReporter reporter) {
    ErrorReporter previous = std::move(reporterSlot());
    reporterSlot() = reporter ? std::move(reporter) : ErrorReporter(&defaultReporter);
    return previous;
}

void reportError(std::string_view title, std::string_view text) {
    const ErrorReporter reporter = reporterSlot();  // a copy: the reporter may replace itself
    reporter(title, text);
}

std::string callStackText(xbase::Vm& vm, int levels) {
    std::string out;
    const xbase::CallStack& stack = vm.callStack();
    for (int level = 1; level < levels; ++level) {
        const xbase::CallEntry* e = stack.at(static_cast<std::size_t>(level - 1));
        if (!e) break;
        if (e->name.empty()) continue;
        if (!out.empty()) out += "\r\n";
        out += "   Called from ";
        out += e->name;
        out += "(" + std::to_string(e->line) + ")";
    }
    return out;
}

std::string secondsText() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto centis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
    const long whole = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    std::string out = std::to_string(whole);
    if (centis != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%02d", static_cast<int>(centis));
        out += buf;
    }
    return out;
}

bool writeTraceFile(std::string_view pathText, std::string_view content) noexcept {
    try {
        const std::filesystem::path p = platform::resolvePath(pathText);
        std::error_code ec;
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
        platform::writeFileAtomic(p, content);
        return true;
    } catch (...) {
        return false;
    }
}

void appendTraceFile(std::string_view pathText, std::string_view text) noexcept {
    try {
        std::ofstream out(platform::resolvePath(pathText), std::ios::binary | std::ios::app);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    } catch (...) {
    }
}

}  // namespace zx::script
