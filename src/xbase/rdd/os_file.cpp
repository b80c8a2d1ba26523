#include "xbase/rdd/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/codec.h"
#include "platform/path.h"

namespace zx::xbase::rdd {

namespace {
thread_local OsFile::Calls callCount;
}  // namespace

OsFile::~OsFile() { close(); }

OsFile::OsFile(OsFile&& other) noexcept
    : fd_(other.fd_), access_(other.access_), name_(std::move(other.name_)) {
    other.fd_ = -1;
}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        access_ = other.access_;
        name_ = std::move(other.name_);
        other.fd_ = -1;
    }
    return *this;
}

OsFile OsFile::open(const std::filesystem::path& path, Access access, GenCode gen, SubCode sub) {
    const int flags = (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        throw RddError(gen, sub, std::string(describe(gen)), zx::platform::pathToText(path), osCodeOfErrno(err));
    }
    struct stat st{};
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw RddError(gen, sub, std::string(describe(gen)), zx::platform::pathToText(path), kOsAccessDenied);
    }
    OsFile f;
    f.fd_ = fd;
    f.access_ = access;
    f.name_ = zx::platform::pathToText(path);
    return f;
}

OsFile OsFile::create(const std::filesystem::path& path, GenCode gen, SubCode sub) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        throw RddError(gen, sub, std::string(describe(gen)), zx::platform::pathToText(path), osCodeOfErrno(err));
    }
    OsFile f;
    f.fd_ = fd;
    f.access_ = Access::ReadWrite;
    f.name_ = zx::platform::pathToText(path);
    return f;
}

void OsFile::close() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::size_t OsFile::readSome(std::uint64_t offset, void* buf, std::size_t n) const {
    std::size_t done = 0;
    auto* out = static_cast<char*>(buf);
    while (done < n) {
        ++callCount.reads;
        const ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            throw RddError(GenCode::Read, SubCode::Read, std::string(describe(GenCode::Read)),
                           name_, osCodeOfErrno(err));
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

void OsFile::readExact(std::uint64_t offset, void* buf, std::size_t n, SubCode sub,
                       const char* what) const {
    if (readSome(offset, buf, n) != n) throwCorrupt(sub, name_, what);
}

void OsFile::writeAt(std::uint64_t offset, const void* buf, std::size_t n) {
    if (access_ != Access::ReadWrite)
        throwError(GenCode::ReadOnly, SubCode::ReadOnly, name_);
    std::size_t done = 0;
    const auto* in = static_cast<const char*>(buf);
    while (done < n) {
        ++callCount.writes;
        const ssize_t r = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            throw RddError(GenCode::Write, SubCode::Write, std::string(describe(GenCode::Write)),
                           name_, osCodeOfErrno(err));
        }
        done += static_cast<std::size_t>(r);
    }
}

OsFile::Calls OsFile::calls() noexcept { return callCount; }

std::uint64_t OsFile::size() const {
    ++callCount.stats;
    struct stat st{};
    if (::fstat(fd_, &st) != 0) {
        const int err = errno;
        throw RddError(GenCode::Read, SubCode::Read, std::string(describe(GenCode::Read)), name_,
                       osCodeOfErrno(err));
    }
    return static_cast<std::uint64_t>(st.st_size);
}

void OsFile::truncate(std::uint64_t length) {
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        const int err = errno;
        throw RddError(GenCode::Write, SubCode::Write, std::string(describe(GenCode::Write)),
                       name_, osCodeOfErrno(err));
    }
}

void OsFile::sync() {
    if (::fdatasync(fd_) != 0 && errno != EINVAL) {
        const int err = errno;
        throw RddError(GenCode::Write, SubCode::Write, std::string(describe(GenCode::Write)),
                       name_, osCodeOfErrno(err));
    }
}

bool OsFile::tryLock(std::uint64_t offset, std::uint64_t length, LockKind kind) {
    struct flock fl{};
    fl.l_type = kind == LockKind::Write ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;  // required by open-file-description locks
    for (;;) {
        ++callCount.locks;
        if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return false;
        const int err = errno;
        throw RddError(GenCode::Lock, SubCode::Lock, std::string(describe(GenCode::Lock)), name_,
                       osCodeOfErrno(err));
    }
}

bool OsFile::lockWait(std::uint64_t offset, std::uint64_t length, LockKind kind,
                      std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (tryLock(offset, length, kind)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
}

void OsFile::unlock(std::uint64_t offset, std::uint64_t length) noexcept {
    if (fd_ < 0) return;
    struct flock fl{};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;
    ++callCount.locks;
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
    }
}

}  // namespace zx::xbase::rdd
