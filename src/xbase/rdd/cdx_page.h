// Pages of a compound index file, laid out as FoxPro-compatible drivers
// write and check them.
//
// The file is made of 512-byte pages. Each tag (and the tag directory at
// offset 0) starts with a 1024-byte header; its keys sit in a tree of nodes:
// interior nodes hold full keys with the record number and the child page,
// both big-endian; leaf nodes hold compressed entries: per key one packed
// little-endian number of at least three bytes (record number, count of
// leading bytes shared with the previous key, count of trailing pad bytes
// dropped) and, stacked from the end of the page backwards, the key bytes
// that remain.
//
// Header fields: root page, free-page list (0 when empty; files we wrote
// before held -1, read the same), change counter, key length, options,
// signature 1, and at 502 the direction, at 504 and 510 the length of the
// key expression with its terminating zero, at 506 that of the FOR
// expression; both expressions follow at 512.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx::xbase::rdd {

inline constexpr std::uint32_t kCdxPageSize = 512;
inline constexpr std::uint32_t kCdxHeaderSize = 1024;
inline constexpr std::uint32_t kCdxNoPage = 0xFFFFFFFFu;
inline constexpr std::uint32_t kCdxNoFreePage = 0;
inline constexpr std::size_t kCdxLeafSpace = 488;      // bytes 24..511
inline constexpr std::size_t kCdxInteriorSpace = 500;  // bytes 12..511

// Node attributes.
inline constexpr std::uint16_t kCdxRoot = 1;
inline constexpr std::uint16_t kCdxLeaf = 2;

// Header option bits.
inline constexpr std::uint8_t kCdxUnique = 0x01;
inline constexpr std::uint8_t kCdxHasFor = 0x08;
inline constexpr std::uint8_t kCdxCompact = 0x20;
inline constexpr std::uint8_t kCdxCompound = 0x40;
inline constexpr std::uint8_t kCdxDirectory = 0x80;

struct CdxEntry {
    std::string key;  // always the full key length, padded
    std::uint32_t recno = 0;
    std::uint32_t child = 0;  // interior nodes only
};

struct CdxNode {
    std::uint32_t offset = 0;
    std::uint16_t attributes = kCdxLeaf | kCdxRoot;
    std::uint32_t left = kCdxNoPage;
    std::uint32_t right = kCdxNoPage;
    std::vector<CdxEntry> entries;
    bool dirty = false;
    // Leaves: the key bytes the entries need and their greatest record
    // number, kept while keys are added one by one (npos: not known).
    std::size_t keyBytes = static_cast<std::size_t>(-1);
    std::uint32_t maxRecno = 0;

    bool isLeaf() const noexcept { return attributes & kCdxLeaf; }
    bool isRoot() const noexcept { return attributes & kCdxRoot; }
};

// Decodes the page at `offset`. Throws a corruption error naming `fileName`
// for counts, bit widths or key sizes that do not fit in a page.
CdxNode decodeCdxNode(const unsigned char* page, std::uint32_t offset, int keyLength, char pad,
                      std::string_view fileName);

// Bytes of the packed number of each leaf entry, for a leaf whose greatest
// record number is `maxRecno`.
std::size_t cdxLeafEntryBytes(std::uint32_t maxRecno, int keyLength);

// Key bytes a leaf stores for `key` after `previous` (null for the first
// entry of the leaf).
std::size_t cdxStoredKeyBytes(const std::string* previous, const std::string& key, int keyLength,
                              char pad);

// Bytes the leaf entries [begin, end) need in a leaf page.
std::size_t cdxLeafBytes(const std::vector<CdxEntry>& entries, std::size_t begin,
                         std::size_t end, int keyLength, char pad);
inline bool cdxLeafFits(const std::vector<CdxEntry>& entries, std::size_t begin, std::size_t end,
                        int keyLength, char pad) {
    return cdxLeafBytes(entries, begin, end, keyLength, pad) <= kCdxLeafSpace;
}
inline std::size_t cdxInteriorCapacity(int keyLength) {
    return kCdxInteriorSpace / static_cast<std::size_t>(keyLength + 8);
}

// Encodes a node that fits into a 512-byte page.
void encodeCdxNode(const CdxNode& node, int keyLength, char pad, unsigned char* page);

// The 1024-byte header of a tag or of the tag directory.
struct CdxHeader {
    std::uint32_t root = kCdxNoPage;
    std::uint32_t freeList = kCdxNoFreePage;
    std::uint32_t counter = 0;  // changes with every update of the file
    int keyLength = 10;
    std::uint8_t options = kCdxCompact | kCdxCompound;
    std::uint8_t signature = 1;
    bool descending = false;
    std::string keyExpression;
    std::string forExpression;
};

CdxHeader decodeCdxHeader(const unsigned char* bytes, std::string_view fileName);
void encodeCdxHeader(const CdxHeader& header, unsigned char* bytes);

}  // namespace zx::xbase::rdd
