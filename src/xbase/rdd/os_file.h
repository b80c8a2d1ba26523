// An open file of the table engine: positioned reads and writes, and
// byte-range locks owned by this open file (Linux open-file-description
// locks), so a lock taken through one work area survives the closing of
// another descriptor of the same file in the same process.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "xbase/rdd/rdd_error.h"

namespace zx::xbase::rdd {

class OsFile {
public:
    enum class Access { ReadOnly, ReadWrite };
    enum class LockKind { Read, Write };

    OsFile() = default;
    ~OsFile();
    OsFile(OsFile&& other) noexcept;
    OsFile& operator=(OsFile&& other) noexcept;
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;

    // Opens an existing file; throws RddError(gen, sub) with the mapped
    // operating-system code when it cannot.
    static OsFile open(const std::filesystem::path& path, Access access, GenCode gen,
                       SubCode sub);
    // Creates (or truncates) a file for writing.
    static OsFile create(const std::filesystem::path& path, GenCode gen, SubCode sub);

    bool isOpen() const noexcept { return fd_ >= 0; }
    int fd() const noexcept { return fd_; }
    const std::string& name() const noexcept { return name_; }
    bool writable() const noexcept { return access_ == Access::ReadWrite; }
    // The name errors give (after a file was renamed into place).
    void setName(std::string name) { name_ = std::move(name); }

    // Reads up to n bytes at `offset`; returns how many were read (fewer at
    // the end of the file).
    std::size_t readSome(std::uint64_t offset, void* buf, std::size_t n) const;
    // Reads exactly n bytes or throws a corruption error (`sub`) naming what
    // was expected there.
    void readExact(std::uint64_t offset, void* buf, std::size_t n, SubCode sub,
                   const char* what) const;
    void writeAt(std::uint64_t offset, const void* buf, std::size_t n);
    std::uint64_t size() const;
    void truncate(std::uint64_t length);
    void sync();
    void close() noexcept;

    // Tries a lock once: true when taken, false when another open file holds
    // a conflicting one. Other failures throw.
    bool tryLock(std::uint64_t offset, std::uint64_t length, LockKind kind);
    // Tries until taken or `timeout` has passed, sleeping a little between
    // tries.
    bool lockWait(std::uint64_t offset, std::uint64_t length, LockKind kind,
                  std::chrono::milliseconds timeout);
    void unlock(std::uint64_t offset, std::uint64_t length) noexcept;

    // The system calls the engine's files made on this thread: what an
    // operation costs, counted (for the tests and benchmarks of the
    // shared-mode paths).
    struct Calls {
        std::uint64_t locks = 0;   // lock and unlock calls
        std::uint64_t stats = 0;   // size asked of the system
        std::uint64_t reads = 0;
        std::uint64_t writes = 0;
    };
    static Calls calls() noexcept;

private:
    int fd_ = -1;
    Access access_ = Access::ReadOnly;
    std::string name_;
};

}  // namespace zx::xbase::rdd
