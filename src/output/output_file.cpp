/*
 * Moves bytes from put() through a 256 KiB buffer to a file descriptor; create() comes first and
 * commit() or discard() last. A non-empty tempPath_ means there is a temporary file to remove.
 * Once failed_ is set, put() only advances offset_ and flush() refuses, which is how commit()
 * learns of an earlier failure.
 */
#include "output/output_file.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "platform/codec.h"
#include "platform/os_error.h"
#include "platform/path.h"

namespace zx::output {

using namespace zx::platform::literals;

namespace {
constexpr std::size_t kBufferSize = 1 << 18;
}

bool OutputFile::create(const std::filesystem::path& target) {
    // Drops whatever an earlier create() left open, so one object can write several files in turn.
    discard();
    failed_ = false;
    error_.clear();
    offset_ = 0;
    target_ = target;
    const std::string name = target.filename().string();
    if (name.empty()) {
        fail("Nombre de archivo no válido"_w, 0);
        return false;
    }
    const std::string folder = target.has_parent_path() ? target.parent_path().string() + "/" : std::string();
    std::random_device seed;
    std::mt19937_64 random(seed());
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        // The name is cut to 200 bytes so that the leading dot and the 13-character suffix still
        // fit in a usual 255-byte file name.
        tempPath_ = folder + "." + name.substr(0, 200) + suffix;
        // O_EXCL refuses a name that already exists instead of overwriting it; only that error is
        // worth another random suffix.
        fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        // Kept at once, because later calls may change errno.
        const int code = errno;
        tempPath_.clear();
        fail("No se puede crear el archivo", code);
        return false;
    }
    fd_.reset(fd);
    buffer_.reserve(kBufferSize);
    return true;
}

void OutputFile::fail(std::string_view what, int osCode) {
    if (failed_) return;
    failed_ = true;
    error_ = std::string(what) + " " + platform::pathToText(target_);
    if (osCode != 0) error_ += ": " + platform::utf8ToCp1252(platform::osErrorText(osCode));
}

void OutputFile::put(std::string_view bytes) {
    offset_ += bytes.size();
    if (failed_) return;
    if (buffer_.size() + bytes.size() > kBufferSize && !flush()) return;
    // The buffer is empty here, so assign() loses nothing: a block this large is over the limit
    // with any byte already waiting, and that forced the flush above.
    if (bytes.size() >= kBufferSize) {
        buffer_.assign(bytes);
        flush();
        return;
    }
    buffer_.append(bytes);
}

bool OutputFile::flush() {
    if (failed_) return false;
    if (!fd_) {
        fail("No se puede escribir el archivo", EBADF);
        return false;
    }
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        // write() may take only part of the bytes, so the loop advances by what it took.
        const ssize_t n = ::write(fd_.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("No se puede escribir el archivo", errno);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
}

bool OutputFile::commit() {
    if (!flush()) {
        discard();
        return false;
    }
    // Closing can still report a write error, so it is checked before the rename replaces the
    // target.
    if (fd_.close() != 0) {
        fail("No se puede escribir el archivo", errno);
        discard();
        return false;
    }
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        fail("No se puede reemplazar el archivo", errno);
        discard();
        return false;
    }
    tempPath_.clear();
    return true;
}

void OutputFile::discard() noexcept {
    fd_.close();
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    buffer_.clear();
}

}  // namespace zx::output
