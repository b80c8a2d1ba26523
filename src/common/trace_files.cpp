#include "common/trace_files.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>

#include "common/messages_text.h"
#include "platform/file_descriptor.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/call_stack.h"
#include "xbase/vm.h"

namespace zx::common {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kErrorTraceLevels = 84;  // levels 0 to 83
constexpr int kMaxNameTries = 10000;

template <class Line>
std::string stackLines(xbase::Vm& vm, std::size_t first, std::size_t end, Line&& line) {
    std::string out;
    const xbase::CallStack& stack = vm.callStack();
    for (std::size_t level = first; level < end; ++level) {
        const xbase::CallEntry* e = stack.at(level);
        if (e == nullptr) break;
        if (e->name.empty()) continue;
        if (!out.empty()) out += kCrLf;
        line(out, *e);
    }
    return out;
}

// Creates the file only when no file of that name exists. 1: created,
// 0: the name is taken, -1: the folder is missing, -2: another failure.
int claim(const fs::path& p) {
    platform::FileDescriptor fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) return 1;
    if (errno == EEXIST) return 0;
    return errno == ENOENT ? -1 : -2;
}

}  // namespace

std::string callStackText(xbase::Vm& vm, std::size_t firstLevel, std::size_t endLevel) {
    return stackLines(vm, firstLevel, endLevel, [](std::string& out, const xbase::CallEntry& e) {
        out += "   Called from ";
        out += e.name;
        out += "(" + std::to_string(e.line) + ")";
    });
}

std::string errorTraceText(xbase::Vm& vm) {
    return stackLines(vm, 0, kErrorTraceLevels, [](std::string& out, const xbase::CallEntry& e) {
        out += "Called ";
        out += e.name;
        out += "(" + std::to_string(e.line) + ")";
    });
}

double secondsSinceMidnight() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto sinceSecond = now - std::chrono::system_clock::from_time_t(t);
    const long hundredths = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() / 10);
    return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + (hundredths > 0 && hundredths < 100 ? hundredths / 100.0 : 0.0);
}

fs::path writeNewTrace(std::string_view prefix, double seconds, std::string_view extension, std::string_view content,
                       const fs::path& base) {
    const std::string stem = std::string(prefix) + lstrText(seconds);
    try {
        bool folderMade = false;
        for (int n = 1; n <= kMaxNameTries; ++n) {
            std::string name = stem;
            if (n > 1) name += "_" + std::to_string(n);
            name += extension;
            const fs::path p = platform::resolvePath(name, base);
            const int claimed = claim(p);
            if (claimed == 0) continue;
            if (claimed == -1 && !folderMade) {
                folderMade = true;
                std::error_code ec;
                fs::create_directories(p.parent_path(), ec);
                --n;  // the same name again, now that the folder is there
                continue;
            }
            if (claimed < 0) return {};
            // The name is ours: the content replaces the empty file in one step.
            try {
                platform::writeFileAtomic(p, content);
            } catch (const std::exception&) {
                std::error_code ec;
                fs::remove(p, ec);
                return {};
            }
            return p;
        }
    } catch (const std::exception&) {
        // A trace that cannot be written is not there; the caller goes on.
    }
    return {};
}

bool writeTrace(std::string_view name, std::string_view content, const fs::path& base) {
    try {
        platform::writeFileAtomic(platform::resolvePath(name, base), content);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zx::common
