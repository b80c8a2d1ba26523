/*
 * Reads whole files, cuts text into lines, and writes files by replacement or by appending.
 * Failures in reading and replacing end in one helper that throws IoError, while the private
 * append answers false. A replacement goes from permission lookup to an exclusively created
 * temporary file, then data, mode, optional sync and close, and last the rename; that order keeps
 * the target intact until the new content is complete.
 */
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>

#include "platform/codec.h"
#include "platform/file_descriptor.h"
#include "platform/os_error.h"
#include "platform/path.h"

namespace zx::platform {

using namespace literals;

namespace {

// Takes errno as an argument, so its value is fixed before the string work here can change it.
// Code 0 means no system call failed, and the reason is left out.
[[noreturn]] void fail(std::string_view what, const std::filesystem::path& p, int code) {
    std::string message(what);
    message.append(" ");
    message.append(pathToText(p));
    if (code != 0) {
        message.append(": ");
        message.append(utf8ToCp1252(osErrorText(code)));
    }
    throw IoError(message, code);
}


// Removes the temporary file unless the rename took it.
class TempFile {
public:
    // An empty path means nothing to delete, which is the state release() leaves. Copying is
    // barred so that two objects never unlink the same name.
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::string path_;
};

std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 rng(std::random_device{}() ^
                                     static_cast<unsigned long long>(
                                         std::chrono::steady_clock::now().time_since_epoch().count()));
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s = ".";
    // Ten base-36 digits give about 3.7e15 names. The shared counter also varies the value between
    // calls in different threads, but uniqueness is finally decided by O_EXCL in the caller.
    auto value = rng() ^ (static_cast<unsigned long long>(counter.fetch_add(1)) << 48);
    for (int i = 0; i < 10; ++i) {
        s.push_back(digits[value % 36]);
        value /= 36;
    }
    s.append(".tmp");
    return s;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the data, so the loop goes on with the rest.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string readFile(const std::filesystem::path& p) {
    FileDescriptor fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fail("No se puede abrir el archivo", p, errno);
    std::string data;
    struct stat st;
    // The size is only a hint for the allocation. Reading goes on until read() returns 0, so a
    // file that grows or reports size 0 is still read to its end.
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("No se puede leer el archivo", p, errno);
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

std::vector<std::string> splitLines(std::string_view text) {
    // 0x1A is the old end-of-file mark: the text ends there.
    if (const auto eof = text.find('\x1A'); eof != std::string_view::npos) text = text.substr(0, eof);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF is stepped over as one end: "a\r\n\nb" gives "a", "" and "b". Without this the LF
        // would add an empty line.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text ending in a line end adds no empty last line: "a\n" gives just "a", and empty text
    // gives no lines.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> readTextLines(const std::filesystem::path& p) {
    return splitLines(readFile(p));
}

void writeFileAtomic(const std::filesystem::path& p, std::string_view data,
                     const WriteOptions& options) {
    if (p.empty() || !p.has_filename()) fail("Nombre de archivo no válido"_w, p, 0);

    // A file that is replaced keeps its permissions (unless it now holds a
    // secret), as writing over it in place would.
    mode_t mode = 0600;
    bool keepMode = false;
    struct stat old;
    if (::stat(p.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (!options.secret) {
            mode = old.st_mode & 07777;
            keepMode = true;
        }
    }

    const std::string target = p.native();
    const auto slash = target.rfind('/');
    // The folder keeps its slash: "/a/b.txt" splits into "/a/" and "b.txt", while a bare "b.txt"
    // leaves it empty, meaning the current directory.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    // A secret, or a file whose mode is set afterwards, starts as 0600 so
    // nobody else can open it meanwhile; a new plain file gets 0666 less
    // the umask, as any created file does.
    const mode_t createMode = (options.secret || keepMode) ? 0600 : 0666;
    int fdNumber = -1;
    std::string tempPath;
    for (int attempt = 0; attempt < 100 && fdNumber < 0; ++attempt) {
        // Cutting the name to 200 bytes keeps the temporary name at 216 at most, within the usual
        // 255-byte limit. Sharing the target's folder keeps the rename on one file system.
        tempPath = folder + "." + name.substr(0, 200) + uniqueSuffix();
        fdNumber = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        // Only a name already taken is worth another try; other errors would repeat.
        if (fdNumber < 0 && errno != EEXIST) fail("No se puede crear el archivo", p, errno);
    }
    if (fdNumber < 0) fail("No se puede crear el archivo", p, EEXIST);
    FileDescriptor fd(fdNumber);
    // Made only once the open has succeeded, so a file that already had the name is never deleted.
    TempFile temp(tempPath);

    if (!writeAll(fd.get(), data)) fail("No se puede escribir el archivo", p, errno);
    if (keepMode && ::fchmod(fd.get(), mode) != 0) fail("No se puede escribir el archivo", p, errno);
    if (options.sync && ::fsync(fd.get()) != 0) fail("No se puede escribir el archivo", p, errno);
    // Closed before the rename because some file systems report a failed write only at close.
    if (fd.close() != 0) fail("No se puede escribir el archivo", p, errno);

    if (::rename(temp.path().c_str(), target.c_str()) != 0) fail("No se puede reemplazar el archivo", p, errno);
    temp.release();

    if (options.sync) {
        FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // Makes the rename itself durable. The target is already replaced by now, so a failure
        // here is not reported.
        if (dir.get() >= 0) ::fsync(dir.get());
    }
}

bool appendPrivateFile(const std::filesystem::path& p, std::string_view data) noexcept {
    FileDescriptor fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (fd.get() < 0) return false;
    struct stat st;
    // Drops group and other bits but keeps the owner's: 0644 becomes 0600, 0755 becomes 0700.
    if (::fstat(fd.get(), &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd.get(), st.st_mode & 0700);
    return writeAll(fd.get(), data) && fd.close() == 0;
}

}  // namespace zx::platform
