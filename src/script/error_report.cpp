#include "script/error_report.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/call_stack.h"
#include "xbase/date.h"
#include "xbase/number.h"
#include "platform/text_helpers.h"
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
    if (levels <= 1) return std::string();
    return xbase::callStackText(vm.callStack(), 0, static_cast<std::size_t>(levels - 1));
}

std::string secondsText() {
    const double seconds = xbase::secondsSinceMidnight();
    const bool whole = seconds == static_cast<double>(static_cast<long long>(seconds));
    const std::string text = xbase::formatNumber(seconds, 16, whole ? 0 : 2);
    return std::string(platform::trimBoth(text));
}

bool writeNamedFile(std::string_view pathText, std::string_view content) noexcept {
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
