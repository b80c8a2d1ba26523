// Whole-file reading and writing.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zx::platform {

// what() is a Windows-1252 message naming the file and the system's reason.
struct IoError : std::runtime_error {
    IoError(const std::string& what, int osCode) : std::runtime_error(what), osCode(osCode) {}
    int osCode;  // errno of the failed call (0 when none)
};

// The bytes of a file; throws IoError.
std::string readFile(const std::filesystem::path& p);

// Splits text into lines: CR LF, LF and CR all end a line; a trailing 0x1A
// (and what follows it) is dropped; a final line without an end is kept.
// The 0x1A is the old end-of-file mark: the first one ends the text.
std::vector<std::string> splitLines(std::string_view text);
std::vector<std::string> readTextLines(const std::filesystem::path& p);

struct WriteOptions {
    bool secret = false;  // mode 0600 (files holding passwords)
    bool sync = false;    // fsync before the rename
};

// Writes the whole file under a temporary name in the same folder and
// renames it into place, so a reader never sees half a file. A file that is
// replaced keeps its permissions (a secret is always 0600); a new one gets
// 0666 less the umask. On failure the old file is untouched, no temporary
// file is left and IoError is thrown.
void writeFileAtomic(const std::filesystem::path& p, std::string_view data,
                     const WriteOptions& options = {});

// Appends to a file only its owner may read (a trace holding data): created
// 0600, and an older one found readable by others is made 0600 too. False
// when it cannot be written.
bool appendPrivateFile(const std::filesystem::path& p, std::string_view data) noexcept;

}  // namespace zx::platform
