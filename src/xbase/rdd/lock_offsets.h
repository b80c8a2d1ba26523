// Where the table engine places its byte-range locks.
//
// Locks follow FoxPro's scheme: they sit far beyond any real data, counting
// down from 0x7FFFFFFE. Record n is the byte 0x7FFFFFFE - n, the header
// (append) lock is 0x7FFFFFFE itself, and a file lock covers every record
// byte and the header byte. The byte above, 0x7FFFFFFF, marks how the file
// is open: each shared opening holds a read lock on it and an exclusive
// opening a write lock, so the two exclude each other across processes.
#pragma once

#include <cstdint>

namespace zx::xbase::rdd::lock_offsets {

inline constexpr std::uint64_t kBase = 0x7FFFFFFEull;
inline constexpr std::uint64_t kOpenMarker = 0x7FFFFFFFull;

inline constexpr std::uint64_t record(std::uint32_t recno) { return kBase - recno; }
inline constexpr std::uint64_t kHeader = kBase;
inline constexpr std::uint64_t kFileStart = 1;
inline constexpr std::uint64_t kFileLength = kBase;  // bytes 1 .. 0x7FFFFFFE

// Memo and index files are locked at the header byte while they are changed.
inline constexpr std::uint64_t kMemoUpdate = kBase;
inline constexpr std::uint64_t kIndexUpdate = kBase;

}  // namespace zx::xbase::rdd::lock_offsets
