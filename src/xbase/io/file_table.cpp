#include "xbase/io/file_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/io/dos_error.h"

namespace zx::xbase::io {

namespace fs = std::filesystem;

namespace {

bool wantsRead(int access) { return access == kFoRead || access == kFoReadWrite; }
bool wantsWrite(int access) { return access == kFoWrite || access == kFoReadWrite; }

// What other handles may do while a handle with these share flags is open.
bool allowsRead(int share) { return share == kFoCompat || share == kFoDenyNone || share == kFoDenyWrite; }
bool allowsWrite(int share) { return share == kFoCompat || share == kFoDenyNone || share == kFoDenyRead; }

std::pair<std::uint64_t, std::uint64_t> idOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The last component of a path text (after the last "\" or "/").
std::string_view lastComponent(std::string_view text) {
    const auto cut = text.find_last_of("\\/");
    return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

}  // namespace

FileTable::~FileTable() { closeAll(); }

int FileTable::fail(int code) {
    lastError_ = code;
    return kBadHandle;
}

bool FileTable::shareAllows(const std::pair<std::uint64_t, std::uint64_t>& id, int access,
                            int share) const {
    for (const auto& [handle, e] : entries_) {
        if (e.id != id) continue;
        // The open handle must let us do what we ask ...
        if (wantsRead(access) && !allowsRead(e.share)) return false;
        if (wantsWrite(access) && !allowsWrite(e.share)) return false;
        // ... and our flags must let it keep doing what it does.
        if (wantsRead(e.access) && !allowsRead(share)) return false;
        if (wantsWrite(e.access) && !allowsWrite(share)) return false;
    }
    return true;
}

int FileTable::openResolved(const fs::path& p, int flags, int access, int share, unsigned mode) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) {
        const int err = errno;
        return fail(dosErrorOf(err, p));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(dosErrorFromErrno(err));
    }
    Entry e;
    e.fd = fd;
    e.access = access;
    e.share = share;
    e.path = p;
    e.id = idOf(st);
    entries_[fd] = std::move(e);
    lastError_ = kDosOk;
    return fd;
}

int FileTable::open(std::string_view name, int mode) {
    std::lock_guard lock(mutex_);
    const int access = mode & 0x07;
    const int share = mode & 0x70;
    if (access > kFoReadWrite) return fail(kDosInvalidAccess);
    if (name.empty()) return fail(kDosFileNotFound);
    const fs::path p = platform::resolvePath(name);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        const int err = errno;
        return fail(dosErrorOf(err, p));
    }
    if (S_ISDIR(st.st_mode)) return fail(kDosAccessDenied);
    if (!shareAllows(idOf(st), access, share)) return fail(kDosSharingViolation);
    const int flags = access == kFoRead ? O_RDONLY : access == kFoWrite ? O_WRONLY : O_RDWR;
    return openResolved(p, flags, access, share, 0);
}

int FileTable::create(std::string_view name, int attribute) {
    std::lock_guard lock(mutex_);
    if (name.empty()) return fail(kDosPathNotFound);
    const fs::path p = platform::resolvePath(name);
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(kDosAccessDenied);
        if (!shareAllows(idOf(st), kFoReadWrite, kFoCompat)) return fail(kDosSharingViolation);
    }
    const unsigned mode = (attribute & kFcReadOnly) ? 0444 : 0666;
    return openResolved(p, O_RDWR | O_CREAT | O_TRUNC, kFoReadWrite, kFoCompat, mode);
}

std::string FileTable::read(int handle, std::size_t count) {
    std::lock_guard lock(mutex_);
    std::string out;
    const auto it = entries_.find(handle);
    if (it == entries_.end()) {
        fail(kDosInvalidHandle);
        return out;
    }
    if (!wantsRead(it->second.access)) {
        fail(kDosAccessDenied);
        return out;
    }
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(it->second.fd, out.data() + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            out.resize(done);
            lastError_ = err == EIO ? kDosReadFault : dosErrorFromErrno(err);
            return out;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    lastError_ = kDosOk;
    return out;
}

std::string FileTable::readString(int handle, std::size_t count) {
    std::string block = read(handle, count);
    const auto zero = block.find('\0');
    if (zero == std::string::npos) return block;
    const int keepError = lastError();
    // Step back over what follows the byte 0.
    const auto back = static_cast<std::int64_t>(block.size() - zero - 1);
    if (back > 0) seek(handle, -back, kFsRelative);
    setLastError(keepError);
    block.resize(zero);
    return block;
}

std::size_t FileTable::write(int handle, std::string_view data) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(handle);
    if (it == entries_.end()) {
        fail(kDosInvalidHandle);
        return 0;
    }
    if (!wantsWrite(it->second.access)) {
        fail(kDosAccessDenied);
        return 0;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(it->second.fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            lastError_ = err == EIO ? kDosWriteFault : dosErrorFromErrno(err);
            return done;
        }
        done += static_cast<std::size_t>(n);
    }
    lastError_ = kDosOk;
    return done;
}

std::int64_t FileTable::seek(int handle, std::int64_t offset, int origin) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(handle);
    if (it == entries_.end()) {
        fail(kDosInvalidHandle);
        return 0;
    }
    const int fd = it->second.fd;
    const off_t current = ::lseek(fd, 0, SEEK_CUR);
    std::int64_t base = 0;
    if (origin == kFsRelative) {
        base = current;
    } else if (origin == kFsEnd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            lastError_ = dosErrorFromErrno(errno);
            return current;
        }
        base = st.st_size;
    }
    const std::int64_t target = base + offset;
    if (target < 0) {
        lastError_ = kDosSeekError;
        return current;
    }
    const off_t now = ::lseek(fd, static_cast<off_t>(target), SEEK_SET);
    if (now < 0) {
        lastError_ = kDosSeekError;
        return current;
    }
    lastError_ = kDosOk;
    return now;
}

bool FileTable::close(int handle) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(handle);
    if (it == entries_.end()) {
        fail(kDosInvalidHandle);
        return false;
    }
    const int rc = ::close(it->second.fd);
    const int err = errno;
    entries_.erase(it);
    if (rc != 0 && err != EINTR) {
        lastError_ = dosErrorFromErrno(err);
        return false;
    }
    lastError_ = kDosOk;
    return true;
}

int FileTable::erase(std::string_view name) {
    if (name.empty()) {
        setLastError(kDosFileNotFound);
        return -1;
    }
    const fs::path p = platform::resolvePath(name);
    std::lock_guard lock(mutex_);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return fail(dosErrorOf(ENOENT, p));
    if (S_ISDIR(st.st_mode)) return fail(kDosAccessDenied);
    for (const auto& [h, e] : entries_)
        if (e.id == idOf(st)) return fail(kDosSharingViolation);
    if (::unlink(p.c_str()) != 0) return fail(dosErrorFromErrno(errno));
    lastError_ = kDosOk;
    return 0;
}

int FileTable::rename(std::string_view from, std::string_view to) {
    if (from.empty()) {
        setLastError(kDosFileNotFound);
        return -1;
    }
    if (to.empty() || lastComponent(to).empty()) {
        setLastError(kDosPathNotFound);
        return -1;
    }
    const fs::path source = platform::resolvePath(from);
    const fs::path resolvedTarget = platform::resolvePath(to);
    std::lock_guard lock(mutex_);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return fail(dosErrorOf(ENOENT, source));
    for (const auto& [h, e] : entries_)
        if (e.id == idOf(st)) return fail(kDosSharingViolation);
    // The new name keeps the spelling given, so a rename that only changes
    // the case of the name works.
    const fs::path target =
        resolvedTarget.parent_path() / platform::cp1252ToUtf8(lastComponent(to));
    bool sameFile = false;
    for (const fs::path* t : {&target, &resolvedTarget}) {
        struct stat tt {};
        if (::lstat(t->c_str(), &tt) != 0) continue;
        if (idOf(tt) != idOf(st)) return fail(kDosAccessDenied);
        sameFile = true;
    }
    if (parentFolderMissing(target)) return fail(kDosPathNotFound);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                    sameFile ? 0u : RENAME_NOREPLACE) != 0) {
        const int err = errno;
        return fail(dosErrorOf(err, target));
    }
    lastError_ = kDosOk;
    return 0;
}

int FileTable::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void FileTable::setLastError(int code) {
    std::lock_guard lock(mutex_);
    lastError_ = code;
}

bool FileTable::isOpen(int handle) const {
    std::lock_guard lock(mutex_);
    return entries_.count(handle) != 0;
}

bool FileTable::isOpenPath(const fs::path& p) const {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    std::lock_guard lock(mutex_);
    for (const auto& [h, e] : entries_)
        if (e.id == idOf(st)) return true;
    return false;
}

bool FileTable::mayOpenPath(const fs::path& p, int access) const {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return true;
    std::lock_guard lock(mutex_);
    return shareAllows(idOf(st), access, kFoCompat);
}

std::size_t FileTable::openCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void FileTable::closeAll() {
    std::lock_guard lock(mutex_);
    for (auto& [h, e] : entries_) ::close(e.fd);
    entries_.clear();
}

FileTable& processFileTable() {
    static FileTable table;
    return table;
}

}  // namespace zx::xbase::io
