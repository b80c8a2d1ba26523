#include "script/error_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/codec.h"
#include "platform/file_descriptor.h"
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

bool writeNamedFile(std::string_view pathText, std::string_view content, bool privateFile) noexcept {
    try {
        const std::filesystem::path p = platform::resolvePath(pathText);
        std::error_code ec;
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
        platform::writeFileAtomic(p, content, platform::WriteOptions{.secret = privateFile});
        return true;
    } catch (...) {
        return false;
    }
}

std::filesystem::path writeErrorFile(std::string_view content) noexcept {
    // This run's error files, oldest first, and the name last given.
    static std::mutex guard;
    static std::deque<std::filesystem::path> written;
    static std::string lastStem;
    static int lastNumber = 0;
    try {
        // Absolute: the oldest is removed where it was written, whatever the
        // current folder is by then.
        const std::filesystem::path folder = std::filesystem::absolute(platform::resolvePath("TEMP"));
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const std::string stem = "FILE_ERR_" + secondsText();
        const std::lock_guard lock(guard);
        // Errors of the same hundredth of a second take "_2", "_3"... after
        // the seconds: each name is tried once, the folder never listed.
        int number = stem == lastStem ? lastNumber + 1 : 1;
        std::filesystem::path p;
        int fd = -1;
        for (int tries = 0; fd < 0; ++tries, ++number) {
            if (tries == 1000) return {};
            p = folder / (stem + (number > 1 ? "_" + std::to_string(number) : std::string()) + ".err");
            fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST) return {};
        }
        lastStem = stem;
        lastNumber = number - 1;
        platform::FileDescriptor file(fd);
        for (std::string_view rest = content; !rest.empty();) {
            const ssize_t n = ::write(file.get(), rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        file.close();
        written.push_back(p);
        while (written.size() > kErrorFilesKept) {
            std::filesystem::remove(written.front(), ec);
            written.pop_front();
        }
        return p;
    } catch (...) {
        return {};
    }
}

void appendTraceFile(std::string_view pathText, std::string_view text) noexcept {
    try {
        platform::appendPrivateFile(platform::resolvePath(pathText), text);
    } catch (...) {
    }
}

}  // namespace zx::script
