/*
 * Reads and writes the records and header of a DBF file and coordinates its openings through
 * byte-range locks. Each opening takes the open marker, as a read lock when shared and a write
 * lock when exclusive, before it parses the header. An exclusive opening counts appends in memory
 * and leaves the header and end mark to flushHeader; a shared one writes both within each append,
 * under the header lock, and recordCount rereads the count from the file. headerDirty_ says the
 * count on disk is behind, changed_ that something was written since the last flush. pack builds a
 * new file beside the table and renames it over the old one.
 */
#include "xbase/rdd/dbf_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/rdd/file_names.h"
#include "xbase/rdd/julian_date.h"
#include "xbase/rdd/lock_offsets.h"

namespace zx::xbase::rdd {

namespace fs = std::filesystem;

namespace {

constexpr char kEofMark = 0x1A;
constexpr char kDeletedFlag = '*';

// Refuses to replace a table that some opening holds.
void checkNotInUse(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    OsFile existing = OsFile::open(path, OsFile::Access::ReadWrite, GenCode::Create,
                                   SubCode::CreateTable);
    // A write lock conflicts with the read lock of a shared opening as well as the write lock of
    // an exclusive one, so either kind of user is noticed.
    if (!existing.tryLock(lock_offsets::kOpenMarker, 1, OsFile::LockKind::Write))
        throw RddError(GenCode::Create, SubCode::CreateTable,
                       std::string(describe(GenCode::Create)), zx::platform::pathToText(path),
                       kOsSharingViolation);
}

// Turns a platform I/O error into a creation error with the OS code, so callers of create see one
// exception type for failed writes.
void writeWhole(const fs::path& path, std::string_view data, SubCode sub) {
    try {
        zx::platform::writeFileAtomic(path, data);
    } catch (const zx::platform::IoError& e) {
        throw RddError(GenCode::Create, sub, std::string(describe(GenCode::Create)),
                       zx::platform::pathToText(path), osCodeOfErrno(e.osCode));
    }
}

}  // namespace

std::unique_ptr<DbfTable> DbfTable::open(const fs::path& requested, const OpenOptions& options) {
    std::unique_ptr<DbfTable> t(new DbfTable);
    t->path_ = withDefaultExtension(requested, ".dbf");
    // A read-only opening counts as shared even if the caller did not ask for it: others may be
    // writing, so counts are reread and locks are really taken.
    t->shared_ = options.shared || options.readOnly;
    t->readOnly_ = options.readOnly;
    t->file_ = OsFile::open(t->path_,
                            options.readOnly ? OsFile::Access::ReadOnly : OsFile::Access::ReadWrite,
                            GenCode::Open, SubCode::OpenTable);
    const bool exclusive = !options.shared && !options.readOnly;
    // Taken before the header is read, so no exclusive opening can be changing the file during the
    // parse.
    if (!t->file_.tryLock(lock_offsets::kOpenMarker, 1,
                          exclusive ? OsFile::LockKind::Write : OsFile::LockKind::Read))
        throw RddError(GenCode::Open, SubCode::OpenTable, std::string(describe(GenCode::Open)),
                       t->file_.name(), kOsSharingViolation);

    const std::uint64_t fileSize = t->file_.size();
    std::string bytes(32, '\0');
    // The string is cut to what was really read, so a short file reaches the parser as a short
    // string and is reported as truncated.
    bytes.resize(t->file_.readSome(0, bytes.data(), 32));
    const std::uint16_t headerLength = declaredHeaderLength(bytes);
    // The first 32 bytes tell how long the whole header is; the second read then fetches it from
    // the start again.
    if (headerLength > bytes.size()) {
        bytes.resize(headerLength);
        bytes.resize(t->file_.readSome(0, bytes.data(), headerLength));
    }
    t->header_ = parseDbfHeader(bytes, fileSize, t->file_.name());
    // The fields decide whether a memo file is needed, not the version byte.
    if (t->header_.hasMemoFields()) {
        t->memo_ = FptFile::open(companionFile(t->path_, ".fpt"), options.readOnly, t->shared_);
    }
    return t;
}

void DbfTable::create(const fs::path& requested, const Structure& fields) {
    const fs::path path = withDefaultExtension(requested, ".dbf");
    // An invalid structure throws here, before anything on disk is looked at or replaced.
    const DbfHeader header = headerForStructure(fields, zx::platform::pathToText(path));
    checkNotInUse(path);
    std::string data = serializeDbfHeader(header);
    data += kEofMark;
    // The memo file goes first: if writing it fails, no new table is left pointing to a missing
    // memo file.
    if (header.hasMemoFields()) {
        const fs::path memoPath = companionFile(path, ".fpt");
        std::string memoHead(FptFile::kHeaderSize, '\0');
        const std::uint32_t first = FptFile::kHeaderSize / FptFile::kDefaultBlockSize;
        // FPT numbers are stored high byte first, so a value below 256 goes in the last byte of
        // its field: byte 3 for the next free block, byte 7 for the block size.
        memoHead[3] = static_cast<char>(first);
        memoHead[7] = static_cast<char>(FptFile::kDefaultBlockSize);
        writeWhole(memoPath, memoHead, SubCode::CreateMemo);
    }
    writeWhole(path, data, SubCode::CreateTable);
}

DbfTable::~DbfTable() {
    try {
        // Exceptions must not leave a destructor. A caller that needs to hear of a failed header
        // write has to call commit() before destroying the table.
        if (!readOnly_) flushHeader();
    } catch (...) {
        // Closing cannot report; the data records are already written.
    }
}

std::uint64_t DbfTable::recordOffset(std::uint32_t recno) const noexcept {
    // Records count from 1, so callers must keep 0 out: the subtraction would wrap. With a 97-byte
    // header and 20-byte records, record 3 starts at 97 + 40 = 137. Passing the count plus one
    // gives the place of the end mark.
    return header_.headerLength + static_cast<std::uint64_t>(recno - 1) * header_.recordLength;
}

std::uint32_t DbfTable::headerCount() {
    unsigned char b[4];
    // If the four count bytes cannot be read, the last known count stands in.
    if (file_.readSome(4, b, 4) != 4) return header_.recordCount;
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint32_t DbfTable::recordCount() {
    // An exclusive opening relies on its own count, since the one on disk may lag behind its
    // appends.
    if (shared_) {
        unsigned char b[4];
        if (file_.readSome(4, b, 4) == 4) {
            const std::uint32_t count = static_cast<std::uint32_t>(b[0]) |
                                        (static_cast<std::uint32_t>(b[1]) << 8) |
                                        (static_cast<std::uint32_t>(b[2]) << 16) |
                                        (static_cast<std::uint32_t>(b[3]) << 24);
            // Another station's append is only seen once its record is there.
            const std::uint64_t size = file_.size();
            // Counts whole records only. With a 97-byte header and 20-byte records, a file of 278
            // bytes holds 181 / 20 = 9, so a header count of 10 is lowered to 9. The size test
            // keeps the unsigned subtraction from wrapping.
            const std::uint64_t fits = size > header_.headerLength
                                           ? (size - header_.headerLength) / header_.recordLength
                                           : 0;
            header_.recordCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, fits));
        }
    }
    return header_.recordCount;
}

// The deletion flag is blank too, so the record starts out undeleted.
std::string DbfTable::blankRecord() const { return std::string(header_.recordLength, ' '); }

void DbfTable::readRecord(std::uint32_t recno, std::string& buf) const {
    buf.resize(header_.recordLength);
    // The limit is the count last stored in header_; a shared opening sees other stations' newer
    // records only after recordCount() has refreshed it.
    if (recno == 0 || recno > header_.recordCount)
        throwCorrupt(SubCode::CorruptTable, file_.name(), "registro fuera de rango");
    file_.readExact(recordOffset(recno), buf.data(), buf.size(), SubCode::CorruptTable,
                    "registro incompleto");
}

void DbfTable::requireWritable() const {
    if (readOnly_) throwError(GenCode::ReadOnly, SubCode::ReadOnly, file_.name());
}

void DbfTable::requireExclusive(std::string_view operation) const {
    // Read-only is reported first, although such an opening is shared as well.
    requireWritable();
    if (shared_) throwError(GenCode::Shared, SubCode::Shared, file_.name(), operation);
}

void DbfTable::writeRecord(std::uint32_t recno, std::string_view buf) {
    requireWritable();
    // A longer buffer would run into the next record and a shorter one would leave old bytes at
    // the end.
    if (recno == 0 || recno > header_.recordCount || buf.size() != header_.recordLength)
        throwError(GenCode::Argument, SubCode::BadArgument, file_.name());
    file_.writeAt(recordOffset(recno), buf.data(), buf.size());
    // The count is unchanged, so headerDirty_ stays as it was; at most the date needs updating.
    changed_ = true;
}

std::uint32_t DbfTable::appendRecord(std::chrono::milliseconds wait) {
    requireWritable();
    // Only the count grows here and no bytes are written. The caller must fill the new record with
    // writeRecord before reading it back.
    if (!shared_) {
        // Stopping here keeps count plus one, which flushHeader uses to place the end mark, within
        // 32 bits.
        if (header_.recordCount == 0xFFFFFFFEu) throwError(GenCode::Limit, SubCode::Write, name());
        ++header_.recordCount;
        headerDirty_ = true;
        changed_ = true;
        return header_.recordCount;
    }
    if (!file_.lockWait(lock_offsets::kHeader, 1, OsFile::LockKind::Write, wait))
        throw RddError(GenCode::AppendLock, SubCode::AppendLock,
                       std::string(describe(GenCode::AppendLock)), file_.name(),
                       kOsSharingViolation);
    // Frees the append lock on every way out, including a failed write, so other stations are not
    // left waiting.
    struct Release {
        OsFile& f;
        ~Release() { f.unlock(lock_offsets::kHeader, 1); }
    } release{file_};
    // Under the append lock the header's count is every station's finished
    // appends: the file's size needs no asking.
    const std::uint32_t recno = headerCount() + 1;
    const std::string blank = blankRecord() + kEofMark;
    // The blank record overwrites the old end mark and brings its own. It is written before the
    // header so that the count on disk does not name a record that is not there yet.
    file_.writeAt(recordOffset(recno), blank.data(), blank.size());
    header_.recordCount = recno;
    changed_ = true;
    // Must happen before the lock is released: the next station takes its record number from this
    // count.
    writeTableHeader();
    return recno;
}

bool DbfTable::lockRecord(std::uint32_t recno) {
    // No other opening can exist beside an exclusive one, so there is nothing to lock.
    if (!shared_) return true;
    // Read locks let several read-only openings hold the same record while still keeping a
    // writer's lock out.
    return file_.tryLock(lock_offsets::record(recno), 1,
                         readOnly_ ? OsFile::LockKind::Read : OsFile::LockKind::Write);
}

void DbfTable::unlockRecord(std::uint32_t recno) noexcept {
    if (shared_) file_.unlock(lock_offsets::record(recno), 1);
}

bool DbfTable::lockFile() {
    if (!shared_) return true;
    return file_.tryLock(lock_offsets::kFileStart, lock_offsets::kFileLength,
                         readOnly_ ? OsFile::LockKind::Read : OsFile::LockKind::Write);
}

void DbfTable::unlockFile() noexcept {
    if (shared_) file_.unlock(lock_offsets::kFileStart, lock_offsets::kFileLength);
}

void DbfTable::writeTableHeader() {
    const Ymd today = todayYmd();
    header_.year = today.year;
    header_.month = today.month;
    header_.day = today.day;
    // Bytes 1-7 go out: three of date and four of count. The flags byte is left alone, so a stale
    // copy in memory cannot undo a change another station made to it.
    const std::string head = serializeTableHeader(header_);
    // Only the date and the record count change after creation.
    file_.writeAt(1, head.data() + 1, 7);
    headerDirty_ = false;
}

void DbfTable::flushHeader() {
    if (readOnly_ || !changed_) return;
    if (headerDirty_) {
        const char eof = kEofMark;
        // The place just after the last record: with 3 records, where record 4 would start.
        file_.writeAt(recordOffset(header_.recordCount + 1), &eof, 1);
        // A shared opening skips this, because its cached count may be old and would overwrite
        // another station's append. Its own appends have already written the header.
        writeTableHeader();
    } else if (!shared_) {
        writeTableHeader();
    }
    changed_ = false;
}

void DbfTable::commit() {
    if (readOnly_) return;
    // The header must be written before the sync, or the new count could miss it.
    flushHeader();
    file_.sync();
    if (memo_) memo_->sync();
}

void DbfTable::setStructuralIndexFlag(bool on) {
    if (readOnly_) return;
    const std::uint8_t flags = on ? (header_.tableFlags | kFlagStructuralIndex)
                                  : (header_.tableFlags & ~kFlagStructuralIndex);
    if (flags == header_.tableFlags) return;
    header_.tableFlags = flags;
    const char b = static_cast<char>(flags);
    // Written at once and on its own, since writeTableHeader does not cover byte 28.
    file_.writeAt(28, &b, 1);
}

void DbfTable::zap() {
    requireExclusive("ZAP");
    // This cuts off the end mark too; flushHeader puts a new one right after the header.
    file_.truncate(header_.headerLength);
    header_.recordCount = 0;
    headerDirty_ = true;
    changed_ = true;
    flushHeader();
    if (memo_) memo_->clear();
}

void DbfTable::pack(const std::function<bool(std::string_view record)>& keep) {
    requireExclusive("PACK");
    // The header is copied from the disk below, so pending changes have to be there first.
    flushHeader();
    const std::string target = path_.native();
    // The temporary file lies in the table's own directory, which keeps the later rename within
    // one file system.
    std::string tempPath = target + ".XXXXXX";
    const int fd = ::mkstemp(tempPath.data());
    if (fd < 0) {
        const int err = errno;
        throw RddError(GenCode::Create, SubCode::CreateTable, std::string(describe(GenCode::Create)),
                       file_.name(), osCodeOfErrno(err));
    }
    ::close(fd);
    // Removes the temporary file if anything fails before the rename; a successful rename sets
    // `keep`.
    struct TempGuard {
        std::string path;
        bool keep = false;
        ~TempGuard() {
            if (!keep) ::unlink(path.c_str());
        }
    } guard{tempPath};

    OsFile out = OsFile::open(tempPath, OsFile::Access::ReadWrite, GenCode::Create,
                              SubCode::CreateTable);
    struct stat st{};
    // mkstemp creates files for the owner only, so the table's permissions are carried over. A
    // failure here does not stop the pack.
    if (::fstat(file_.fd(), &st) == 0) ::fchmod(out.fd(), st.st_mode & 07777);

    // The raw header bytes are copied instead of being serialized from header_, whose field list
    // leaves out hidden system fields.
    std::string head(header_.headerLength, '\0');
    file_.readExact(0, head.data(), head.size(), SubCode::CorruptTable, "cabecera incompleta");
    std::uint64_t at = header_.headerLength;
    std::uint32_t kept = 0;
    std::string record;
    std::string chunk;
    for (std::uint32_t recno = 1; recno <= header_.recordCount; ++recno) {
        readRecord(recno, record);
        if (!keep(record)) continue;
        chunk += record;
        ++kept;
        // Kept records are gathered and written about 1 MiB at a time.
        if (chunk.size() >= (1u << 20)) {
            out.writeAt(at, chunk.data(), chunk.size());
            at += chunk.size();
            chunk.clear();
        }
    }
    // Runs even when no record was kept, so an empty result still gets its end mark.
    chunk += kEofMark;
    out.writeAt(at, chunk.data(), chunk.size());
    DbfHeader packed = header_;
    packed.recordCount = kept;
    const Ymd today = todayYmd();
    packed.year = today.year;
    packed.month = today.month;
    packed.day = today.day;
    const std::string tableHead = serializeTableHeader(packed);
    // Replaces only the date and the count in the copied header.
    head.replace(1, 7, tableHead, 1, 7);
    out.writeAt(0, head.data(), head.size());
    // The contents must reach the disk before the rename, or a crash could leave the table's name
    // on an incomplete file.
    out.sync();
    // The packed file is taken exclusively before it replaces the old one.
    if (!out.tryLock(lock_offsets::kOpenMarker, 1, OsFile::LockKind::Write))
        throwError(GenCode::Lock, SubCode::Lock, file_.name());
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        const int err = errno;
        throw RddError(GenCode::Write, SubCode::Write, std::string(describe(GenCode::Write)),
                       file_.name(), osCodeOfErrno(err));
    }
    guard.keep = true;
    // Errors raised later should name the table, not the temporary file.
    out.setName(file_.name());
    file_ = std::move(out);
    // The cached count must follow the new file, or readRecord would accept numbers past its end.
    // The memo file is not touched here, so memo references in kept records stay valid.
    header_ = packed;
    headerDirty_ = false;
    changed_ = false;
}

}  // namespace zx::xbase::rdd
