// The xBase low-level file functions (FOPEN, FCREATE, FREAD, FWRITE, FSEEK,
// FCLOSE, FERASE, FRENAME, FERROR) over a table of open handles.
//
// Every name goes through the program's path function (backslashes,
// case-blind components). Handles are the numbers scripts hold; -1 is the
// failure value. Share flags work as Windows applies them between handles
// of this table: a second open that the first one's share flags deny, or
// whose own flags deny the first one's access, fails with code 32. A file
// that is open here can be neither erased nor renamed (code 32), as on
// Windows, so "erase, then check that it is gone" tells a file in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zx::xbase::io {

// FOPEN access (low bits) and share flags.
inline constexpr int kFoRead = 0;
inline constexpr int kFoWrite = 1;
inline constexpr int kFoReadWrite = 2;
inline constexpr int kFoCompat = 0x00;
inline constexpr int kFoExclusive = 0x10;
inline constexpr int kFoDenyWrite = 0x20;
inline constexpr int kFoDenyRead = 0x30;
inline constexpr int kFoDenyNone = 0x40;

// FCREATE attributes.
inline constexpr int kFcNormal = 0;
inline constexpr int kFcReadOnly = 1;
inline constexpr int kFcHidden = 2;
inline constexpr int kFcSystem = 4;

// FSEEK origins.
inline constexpr int kFsSet = 0;
inline constexpr int kFsRelative = 1;
inline constexpr int kFsEnd = 2;

inline constexpr int kBadHandle = -1;

class FileTable {
public:
    FileTable() = default;
    ~FileTable();
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;

    // FOPEN: an existing file; `mode` is access + share flags.
    int open(std::string_view name, int mode = kFoRead);
    // FCREATE: creates or empties the file, opened for reading and writing.
    int create(std::string_view name, int attribute = kFcNormal);
    // FREAD: up to `count` bytes from the position (fewer at the end).
    std::string read(int handle, std::size_t count);
    // FREADSTR: like read, but stops before the first byte 0; the position
    // moves past the text and the byte 0 that ended it.
    std::string readString(int handle, std::size_t count);
    // FWRITE: the number of bytes written (fewer on failure).
    std::size_t write(int handle, std::string_view data);
    // FSEEK: the new position; on failure the position stays and is returned.
    std::int64_t seek(int handle, std::int64_t offset, int origin = kFsSet);
    // FCLOSE
    bool close(int handle);
    // FERASE and FRENAME: 0 or -1 (the code in lastError()).
    int erase(std::string_view name);
    int rename(std::string_view from, std::string_view to);

    // FERROR: the code of the last operation (0 after a success).
    int lastError() const;
    void setLastError(int code);

    bool isOpen(int handle) const;
    // Whether the file at this resolved path is open in the table.
    bool isOpenPath(const std::filesystem::path& p) const;
    // Whether a new compatible-mode open of the file with this access
    // (kFoRead, kFoWrite, kFoReadWrite) would pass the share flags of the
    // handles already open.
    bool mayOpenPath(const std::filesystem::path& p, int access) const;
    std::size_t openCount() const;
    void closeAll();

private:
    struct Entry {
        int fd = -1;
        int access = kFoRead;
        int share = kFoCompat;
        std::filesystem::path path;
        std::pair<std::uint64_t, std::uint64_t> id;  // device, inode
    };
    int fail(int code);
    bool shareAllows(const std::pair<std::uint64_t, std::uint64_t>& id, int access, int share) const;
    int openResolved(const std::filesystem::path& p, int flags, int access, int share,
                     unsigned mode);

    mutable std::mutex mutex_;
    std::map<int, Entry> entries_;
    int lastError_ = 0;
};

// The table scripts share.
FileTable& processFileTable();

}  // namespace zx::xbase::io
