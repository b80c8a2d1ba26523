// One open DBF file: its header, its records, its memo file and its locks.
//
// This is the file layer below the work-area driver: it reads and writes
// whole records and knows nothing of indexes, filters or the current record.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/rdd/dbf_header.h"
#include "xbase/rdd/fpt_file.h"
#include "xbase/rdd/os_file.h"

namespace zx::xbase::rdd {

struct OpenOptions {
    bool shared = true;
    bool readOnly = false;
};

class DbfTable {
public:
    // Opens a table (".dbf" is added when the name has no extension) and its
    // memo file. Refused when another opening holds the file in a way that
    // excludes this one: RddError(Open) with osCode 32.
    static std::unique_ptr<DbfTable> open(const std::filesystem::path& path,
                                          const OpenOptions& options);

    // Creates a table (and its memo file when a field is a memo). The files
    // are written under temporary names and renamed into place; a table that
    // someone holds open is not replaced (RddError(Create), osCode 32).
    static void create(const std::filesystem::path& path, const Structure& fields);

    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    const std::string& name() const noexcept { return file_.name(); }
    const DbfHeader& header() const noexcept { return header_; }
    const std::vector<FieldInfo>& fields() const noexcept { return header_.fields; }
    bool shared() const noexcept { return shared_; }
    bool readOnly() const noexcept { return readOnly_; }
    FptFile* memo() noexcept { return memo_.get(); }
    const FptFile* memo() const noexcept { return memo_.get(); }

    // The record count; shared openings read it again from the file.
    std::uint32_t recordCount();
    std::uint32_t knownRecordCount() const noexcept { return header_.recordCount; }

    std::string blankRecord() const;
    // Reads record `recno` (1 .. count) into `buf`.
    void readRecord(std::uint32_t recno, std::string& buf) const;
    void writeRecord(std::uint32_t recno, std::string_view buf);

    // Adds a record and returns its number. Shared openings take the append
    // lock (waiting up to `wait`), read the count again and write the blank
    // record at once; refused: RddError(AppendLock). Exclusive openings only
    // count it: the caller writes the record.
    std::uint32_t appendRecord(std::chrono::milliseconds wait);

    // Locks (no-ops that succeed when the table is open exclusively).
    bool lockRecord(std::uint32_t recno);
    void unlockRecord(std::uint32_t recno) noexcept;
    bool lockFile();
    void unlockFile() noexcept;

    // Writes the record count and the date of the last change when they
    // changed, with the end-of-file mark.
    void flushHeader();
    // flushHeader, then the data reaches the disk.
    void commit();

    // Sets or clears the header flag that says a production index exists.
    void setStructuralIndexFlag(bool on);

    // Removes every record (exclusive openings only).
    void zap();
    // Keeps the records `keep` accepts, renumbered in order; the file is
    // rebuilt under a temporary name and renamed into place (exclusive
    // openings only). Memo blocks stay where they are.
    void pack(const std::function<bool(std::string_view record)>& keep);

private:
    // The record count as the header on disk holds it now.
    std::uint32_t headerCount();
    DbfTable() = default;
    std::uint64_t recordOffset(std::uint32_t recno) const noexcept;
    void requireExclusive(std::string_view operation) const;
    void requireWritable() const;
    void writeTableHeader();

    std::filesystem::path path_;
    OsFile file_;
    DbfHeader header_;
    std::unique_ptr<FptFile> memo_;
    bool shared_ = true;
    bool readOnly_ = false;
    bool headerDirty_ = false;
    bool changed_ = false;
};

}  // namespace zx::xbase::rdd
