// A file written piece by piece under a temporary name in its own folder
// and renamed into place by commit(), so a reader never sees half a file.
// Without commit() the temporary file is removed.
#pragma once

#include <filesystem>
#include <string_view>

namespace zx::xbase::io {

class AtomicOutput {
public:
    // Creates the temporary file; errno-style code in error() when it fails.
    explicit AtomicOutput(std::filesystem::path target, unsigned mode = 0666);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    bool ok() const noexcept { return fd_ >= 0 && error_ == 0; }
    int error() const noexcept { return error_; }  // errno of the failure, 0 when none
    bool write(std::string_view data);
    // Closes and renames onto the target (replacing it).
    bool commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace zx::xbase::io
