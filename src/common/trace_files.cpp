#include "common/trace_files.h"

#include <fcntl.h>

#include <cerrno>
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
// A trace holds statements, their data and the names typed: only its owner
// reads it.
constexpr platform::WriteOptions kPrivate{.secret = true};

// Creates the file only when no file of that name exists. 1: created,
// 0: the name is taken, -1: the folder is missing, -2: another failure.
int claim(const fs::path& p) {
    platform::FileDescriptor fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd) return 1;
    if (errno == EEXIST) return 0;
    return errno == ENOENT ? -1 : -2;
}

}  // namespace

std::string callStackText(xbase::Vm& vm, std::size_t firstLevel, std::size_t endLevel) {
    return xbase::callStackText(vm.callStack(), firstLevel, endLevel);
}

std::string errorTraceText(xbase::Vm& vm) { return xbase::callStackText(vm.callStack(), 0, kErrorTraceLevels, "Called "); }

fs::path writeNewTrace(std::string_view prefix, double seconds, std::string_view extension, std::string_view content,
                       const fs::path& base) {
    return writeNewTraceNamed(std::string(prefix) + lstrText(seconds), extension, content, base);
}

fs::path writeNewTraceNamed(std::string_view stem, std::string_view extension, std::string_view content,
                            const fs::path& base) {
    try {
        bool folderMade = false;
        for (int n = 1; n <= kMaxNameTries; ++n) {
            std::string name(stem);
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
                platform::writeFileAtomic(p, content, kPrivate);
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
        platform::writeFileAtomic(platform::resolvePath(name, base), content, kPrivate);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zx::common
