// FoxPro memo files (.FPT).
//
// A 512-byte header holds the next free block (big-endian, bytes 0-3) and
// the block size (big-endian, bytes 6-7). A memo starts on a block boundary
// with its type (1 = text) and length, both big-endian, then its bytes. A
// record's memo field holds the number of the memo's first block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/rdd/os_file.h"

namespace zx::xbase::rdd {

class FptFile {
public:
    static constexpr std::uint32_t kHeaderSize = 512;
    static constexpr std::uint32_t kDefaultBlockSize = 64;
    static constexpr std::uint32_t kTypeText = 1;

    // Opens a memo file; throws RddError(Open) or a corruption error for a
    // header that cannot be a memo header.
    static std::unique_ptr<FptFile> open(const std::filesystem::path& path, bool readOnly,
                                         bool shared);
    // Writes a new, empty memo file.
    static void create(const std::filesystem::path& path,
                       std::uint32_t blockSize = kDefaultBlockSize);

    // The memo starting at `block` ("" for block 0). A block outside the file
    // or a length past its end is a corruption error.
    std::string read(std::uint32_t block) const;

    // Stores `data` and returns its first block (0 for empty data). The memo
    // is written over `oldBlock` when it fits in the blocks the old memo
    // used, otherwise at the end of the file.
    std::uint32_t write(std::uint32_t oldBlock, std::string_view data);

    // Empties the file (back to its header).
    void clear();

    void sync() { file_.sync(); }
    std::uint32_t blockSize() const noexcept { return blockSize_; }
    const std::string& name() const noexcept { return file_.name(); }

private:
    FptFile() = default;
    std::uint32_t firstBlock() const noexcept;
    std::uint32_t readNextFree() const;
    void writeNextFree(std::uint32_t block);

    OsFile file_;
    std::uint32_t blockSize_ = kDefaultBlockSize;
    bool shared_ = true;
};

}  // namespace zx::xbase::rdd
