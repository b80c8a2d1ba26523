// Zip archives over minizip: writing (deflate level 9 by default, entries
// keep their folders relative to a base folder), listing, and extracting
// with every entry name confined below the target folder. An entry whose
// name would land outside it (an absolute name, a drive letter, "..") is
// refused and reported, and the other entries are still extracted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "xbase/io/file_stamp.h"

namespace zx::xbase::io {

struct ZipError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ZipEntryInfo {
    std::string name;  // Windows-1252 text, as stored ("/" or "\" separated)
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    FileStamp stamp;
    bool isFolder = false;
};

struct UnzipResult {
    struct Refused {
        std::string name;    // the entry's name
        std::string reason;  // Spanish text
    };
    std::vector<std::filesystem::path> extracted;  // files written
    std::vector<Refused> refused;
    bool ok() const noexcept { return refused.empty(); }
};

// Writes a new archive (replacing `archive` only once it is complete).
// Each file in `files`, absolute or relative to `baseFolder`, must lie below
// `baseFolder`; it is stored under its path relative to it.
void zipFiles(const std::filesystem::path& archive, const std::filesystem::path& baseFolder,
              const std::vector<std::filesystem::path>& files, int level = 9);

// Each file under the name given for it ("/" separated, Windows-1252 text;
// names are refused when they would not stay below an extraction folder).
struct ZipInput {
    std::filesystem::path file;
    std::string name;
};
void zipEntries(const std::filesystem::path& archive, const std::vector<ZipInput>& inputs,
                int level = 9);

// Every file below `folder`, stored with the folders relative to it.
void zipFolder(const std::filesystem::path& archive, const std::filesystem::path& folder,
               int level = 9);

std::vector<ZipEntryInfo> listZip(const std::filesystem::path& archive);

// Extracts into `target` (created when missing). With `keepFolders` false
// every file lands directly in `target` under its last name component.
// When `select` is given only the entries it accepts (by stored name) are
// extracted. Each file is written under a temporary name and renamed into
// place only when its checksum is right. Throws ZipError when the archive
// cannot be read at all.
UnzipResult unzipArchive(const std::filesystem::path& archive,
                         const std::filesystem::path& target, bool keepFolders = true,
                         const std::function<bool(const std::string&)>& select = {});

}  // namespace zx::xbase::io
