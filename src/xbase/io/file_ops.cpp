#include "xbase/io/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/io/atomic_output.h"
#include "xbase/io/directory_list.h"
#include "xbase/io/dos_error.h"
#include "xbase/io/file_table.h"
#include "xbase/io/wildcard.h"

namespace zx::xbase::io {

namespace fs = std::filesystem;

namespace {

// Whether another handle of the table keeps us from writing the file.
bool writeDenied(const FileTable* openFiles, const fs::path& p) {
    if (openFiles == nullptr) return false;
    return !openFiles->mayOpenPath(p, /*access=*/1);
}

}  // namespace

bool fileExists(std::string_view mask) {
    if (mask.empty()) return false;
    const auto cut = mask.find_last_of("\\/:");
    const std::string_view last = cut == std::string_view::npos ? mask : mask.substr(cut + 1);
    if (last.empty()) return false;
    if (hasWildcards(last)) return !listDirectory(mask, "H").empty();
    const fs::path p = platform::resolvePath(mask);
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<std::string> readWholeFile(std::string_view name, bool dropEof) {
    if (name.empty()) return std::nullopt;
    const fs::path p = platform::resolvePath(name);
    std::error_code ec;
    if (fs::is_directory(p, ec)) return std::nullopt;
    try {
        std::string data = platform::readFile(p);
        if (dropEof && !data.empty() && data.back() == '\x1A') data.pop_back();
        return data;
    } catch (const platform::IoError&) {
        return std::nullopt;
    }
}

int writeWholeFile(std::string_view name, std::string_view text, bool endWithEof,
                   const FileTable* openFiles) {
    if (name.empty()) return kDosPathNotFound;
    const fs::path p = platform::resolvePath(name);
    std::error_code ec;
    if (fs::is_directory(p, ec)) return kDosAccessDenied;
    if (parentFolderMissing(p)) return kDosPathNotFound;
    if (writeDenied(openFiles, p)) return kDosSharingViolation;
    try {
        if (endWithEof) {
            std::string data;
            data.reserve(text.size() + 1);
            data.append(text);
            data.push_back('\x1A');
            platform::writeFileAtomic(p, data);
        } else {
            platform::writeFileAtomic(p, text);
        }
    } catch (const platform::IoError& e) {
        return e.osCode != 0 ? dosErrorOf(e.osCode, p) : kDosWriteFault;
    }
    return kDosOk;
}

int makeDirectory(std::string_view name) {
    if (name.empty()) return kDosPathNotFound;
    const fs::path p = platform::resolvePath(name);
    if (::mkdir(p.c_str(), 0777) != 0) return dosErrorOf(errno, p);
    return kDosOk;
}

int removeDirectory(std::string_view name) {
    if (name.empty()) return kDosPathNotFound;
    const fs::path p = platform::resolvePath(name);
    if (::rmdir(p.c_str()) != 0) {
        const int err = errno;
        return err == ENOENT ? kDosPathNotFound : dosErrorOf(err, p);
    }
    return kDosOk;
}

int changeDirectory(std::string_view name) {
    if (name.empty()) return kDosPathNotFound;
    const fs::path p = platform::resolvePath(name);
    if (::chdir(p.c_str()) != 0) {
        const int err = errno;
        return err == ENOENT ? kDosPathNotFound : dosErrorOf(err, p);
    }
    return kDosOk;
}

std::string currentDirectoryText() {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec) return {};
    std::string text = platform::pathToText(cwd);
    for (char& c : text)
        if (c == '/') c = '\\';
    while (!text.empty() && text.front() == '\\') text.erase(text.begin());
    while (!text.empty() && text.back() == '\\') text.pop_back();
    return text;
}

int copyFile(std::string_view from, std::string_view to, const FileTable* openFiles) {
    if (from.empty()) return kDosFileNotFound;
    if (to.empty()) return kDosPathNotFound;
    const fs::path source = platform::resolvePath(from);
    const fs::path target = platform::resolvePath(to);
    std::error_code ec;
    if (fs::is_directory(source, ec)) return kDosAccessDenied;
    if (fs::is_directory(target, ec)) return kDosAccessDenied;
    if (parentFolderMissing(target)) return kDosPathNotFound;
    if (fs::exists(target, ec) && fs::equivalent(source, target, ec)) return kDosAccessDenied;
    if (writeDenied(openFiles, target)) return kDosSharingViolation;

    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return dosErrorOf(errno, source);
    struct stat st {};
    ::fstat(in, &st);
    int code = kDosOk;
    {
        AtomicOutput out(target, st.st_mode & 0777);
        if (!out.ok()) {
            code = dosErrorOf(out.error(), target);
        } else {
            std::string buffer(1 << 16, '\0');
            for (;;) {
                const ssize_t n = ::read(in, buffer.data(), buffer.size());
                if (n < 0) {
                    if (errno == EINTR) continue;
                    code = kDosReadFault;
                    break;
                }
                if (n == 0) break;
                if (!out.write(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
                    code = dosErrorOf(out.error(), target);
                    break;
                }
            }
            if (code == kDosOk && !out.commit()) code = dosErrorOf(out.error(), target);
        }
    }
    ::close(in);
    return code;
}

std::optional<FileStamp> fileStamp(std::string_view name) {
    if (name.empty()) return std::nullopt;
    return stampOf(platform::resolvePath(name));
}

std::uint64_t fileSize(std::string_view name) {
    if (name.empty()) return 0;
    const fs::path p = platform::resolvePath(name);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace zx::xbase::io
