// A file written in one pass under a temporary name in its folder and put in
// place only when everything was written: every write is checked, the first
// failure is kept, and a file that is not finished is removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

namespace zx::output {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file beside `target`. False, with the reason in
    // error(), when it cannot be created.
    bool create(const std::filesystem::path& target);

    // Appends bytes (buffered). After a failure nothing more is written.
    void put(std::string_view bytes);
    // Marks the file failed (the first reason is kept); it will not be kept.
    void fail(std::string_view what, int osCode = 0);
    // Bytes given so far: the offset of what comes next.
    std::uint64_t offset() const noexcept { return offset_; }
    bool failed() const noexcept { return failed_; }
    const std::string& error() const noexcept { return error_; }

    // Writes what is buffered, closes and renames into place. False, leaving
    // no file behind, when anything failed on the way.
    bool commit();
    // Closes and removes the temporary file.
    void discard() noexcept;

private:
    bool flush();


    std::filesystem::path target_;
    std::string tempPath_;
    platform::FileDescriptor fd_;
    std::string buffer_;
    std::uint64_t offset_ = 0;
    bool failed_ = false;
    std::string error_;
};

}  // namespace zx::output
