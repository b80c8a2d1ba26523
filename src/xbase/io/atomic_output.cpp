#include "xbase/io/atomic_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace zx::xbase::io {

AtomicOutput::AtomicOutput(std::filesystem::path target, unsigned mode) : target_(std::move(target)) {
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(rd()));
        temp_ = target_.parent_path() / ("." + target_.filename().string().substr(0, 200) + suffix);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error_ = errno;
        temp_.clear();
    }
}

AtomicOutput::~AtomicOutput() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool AtomicOutput::write(std::string_view data) {
    if (!ok()) return false;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicOutput::commit() {
    if (!ok()) return false;
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) {
        error_ = errno;
        return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    temp_.clear();
    return true;
}

}  // namespace zx::xbase::io
