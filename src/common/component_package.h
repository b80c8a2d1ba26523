// The component package: standard definitions and compiled scripts kept
// compressed in the folder "ZXSTD", one pair of files per file type. For
// the type LBX the index is "ZXLBX.LBXI" and the data "ZXLBX.LBXX".
//
// The index is text: entries separated by ";", each one
// NAME:offset:length:0 (the name upper case, without folder and type; the
// offset and length of its stored bytes in the data file). Each entry's data
// is one zlib stream that inflates to at most kScriptInflateLimit bytes.
//
// An opened type stays cached with its data file open, and each entry's text
// once read, until close(): a second read of an entry touches no file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_descriptor.h"

namespace zx::common {

// An entry whose stored bytes cannot be read or inflated (corrupt, cut
// short, or larger than the limit). what() is Windows-1252.
struct PackageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ComponentPackage {
public:
    // `folder` is the package folder as a path text ("ZXSTD"), resolved
    // against the current folder when a type is first opened.
    explicit ComponentPackage(std::string folder = "ZXSTD") : folder_(std::move(folder)) {}

    // The text of the entry `name` (upper case, no folder, no type) of the
    // type `extension` (upper case, for example "KWS"); nothing when the
    // index has no such entry or the package files are missing. Throws
    // PackageError for an entry that cannot be read.
    std::optional<std::string> read(std::string_view extension, std::string_view name);

    // Closes the data files and forgets what was read.
    void close();

    // How many times an entry's data was read from its file (for checks
    // that the cache answers).
    std::uint64_t diskReads() const;

private:
    struct Entry {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::optional<std::string> text;
    };
    struct Type {
        std::map<std::string, Entry, std::less<>> entries;
        platform::FileDescriptor data;
    };
    Type& open(std::string_view extension);

    std::string folder_;
    mutable std::mutex mutex_;
    std::map<std::string, Type, std::less<>> types_;
    std::uint64_t diskReads_ = 0;
};

// The package the program's functions share (folder "ZXSTD").
ComponentPackage& processPackage();

// The two file names of a type: {"ZXLBX.LBXI", "ZXLBX.LBXX"}.
std::pair<std::string, std::string> packageFileNames(std::string_view extension);

// Writes the index and data files of one type into `folder` (each entry's
// text compressed at `level`), both under temporary names renamed into
// place. Names are taken upper case. Throws platform::IoError.
void writePackageType(const std::filesystem::path& folder, std::string_view extension,
                      const std::vector<std::pair<std::string, std::string>>& entries, int level = 9);

}  // namespace zx::common
