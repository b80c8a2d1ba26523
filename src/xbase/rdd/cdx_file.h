// A compound index file (.CDX): a directory of tags, each tag a tree of its
// own in the same file.
//
// Shared openings coordinate through the index file's update lock: readers
// take it shared, writers exclusively, and a counter in the directory header
// tells every opening when another one changed the file, so it forgets what
// it had read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xbase/rdd/cdx_page.h"
#include "xbase/rdd/cdx_tree.h"
#include "xbase/rdd/os_file.h"

namespace zx::xbase::rdd {

class CdxFile {
public:
    // Opens an existing index file; a directory that cannot be read is a
    // corruption error.
    static std::unique_ptr<CdxFile> open(const std::filesystem::path& path, bool shared,
                                         bool readOnly);
    // Creates an empty index file (no tags), replacing any file of that name.
    static std::unique_ptr<CdxFile> create(const std::filesystem::path& path, bool shared);

    ~CdxFile();
    CdxFile(const CdxFile&) = delete;
    CdxFile& operator=(const CdxFile&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    const std::string& name() const noexcept { return file_.name(); }
    bool shared() const noexcept { return shared_; }
    bool readOnly() const noexcept { return readOnly_; }

    struct TagEntry {
        std::string name;        // upper case
        std::uint32_t header = 0;
    };
    // The tags in the order they were added to the file.
    const std::vector<TagEntry>& tags() const noexcept { return tags_; }
    const CdxHeader& tagHeader(std::uint32_t headerOffset) const;

    // The tree of a tag; `pad` is the key pad byte of the tag's key type.
    CdxTree& tagTree(std::uint32_t headerOffset, char pad);

    // Adds a tag whose keys are `sorted` (replacing a tag of the same name)
    // and returns its header offset.
    std::uint32_t addTag(const std::string& name, CdxHeader header, char pad,
                         std::vector<CdxEntry>&& sorted);

    // Writes every changed page.
    void flush();
    // Moves the file to `target` (a rebuilt index replacing the old one).
    void moveTo(const std::filesystem::path& target);

    // Page store of the trees.
    std::uint64_t size() const noexcept { return size_; }
    void readPage(std::uint32_t offset, unsigned char* buf, std::size_t length) const;
    void writePage(std::uint32_t offset, const unsigned char* buf, std::size_t length);
    std::uint32_t allocate(std::size_t length);

    // Held around every use of the trees. Shared openings lock the file
    // (shared for reading, exclusively for writing), forget stale pages, and
    // after a write flush and announce the change.
    class Access {
    public:
        Access(CdxFile& file, bool write);
        ~Access() noexcept(false);
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;

    private:
        CdxFile& file_;
        bool write_;
        bool outer_;
        int uncaught_;
    };

private:
    CdxFile() = default;
    void loadDirectory();
    std::uint32_t readCounter() const;
    void writeCounter();

    std::filesystem::path path_;
    OsFile file_;
    bool shared_ = true;
    bool readOnly_ = false;
    std::uint64_t size_ = 0;
    std::unique_ptr<CdxTree> directory_;
    std::vector<TagEntry> tags_;
    std::map<std::uint32_t, CdxHeader> headers_;
    std::map<std::uint32_t, std::unique_ptr<CdxTree>> trees_;
    std::uint32_t counter_ = 0;
    int accessDepth_ = 0;
    bool accessWrite_ = false;
    bool changed_ = false;
};

}  // namespace zx::xbase::rdd
