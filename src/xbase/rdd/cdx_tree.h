// One tree of a compound index file: a tag, or the directory of tags.
//
// Entries are ordered by key bytes, then by record number. Interior entries
// carry the greatest key (and its record number) of the child they point to.
// Nodes are read once and kept decoded; changed nodes are written by flush.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xbase/rdd/cdx_page.h"

namespace zx::xbase::rdd {

class CdxFile;

class CdxTree {
public:
    CdxTree(CdxFile& file, std::uint32_t headerOffset, CdxHeader header, char pad);
    CdxTree(const CdxTree&) = delete;
    CdxTree& operator=(const CdxTree&) = delete;

    struct Pos {
        std::uint32_t page = kCdxNoPage;
        std::size_t index = 0;
        bool valid() const noexcept { return page != kCdxNoPage; }
    };

    const CdxHeader& header() const noexcept { return header_; }
    std::uint32_t headerOffset() const noexcept { return headerOffset_; }
    int keyLength() const noexcept { return header_.keyLength; }
    char pad() const noexcept { return pad_; }

    // Positions in key order (an invalid Pos when there is none).
    Pos first();
    Pos last();
    Pos next(Pos pos);
    Pos prev(Pos pos);
    CdxEntry at(Pos pos);

    // First entry not below (key, recno).
    Pos lowerBound(std::string_view key, std::uint32_t recno);
    // First entry whose first prefix.size() bytes are not below / above `prefix`.
    Pos lowerBoundPrefix(std::string_view prefix);
    Pos upperBoundPrefix(std::string_view prefix);

    void insert(std::string key, std::uint32_t recno);
    // False when the entry is not there.
    bool remove(std::string key, std::uint32_t recno);

    std::uint64_t count();
    // The entry at 0-based `ordinal` in key order.
    Pos nth(std::uint64_t ordinal);
    // The 0-based ordinal of `pos`.
    std::uint64_t ordinal(Pos pos);

    // Replaces the tree by `sorted` entries, packed into fresh pages.
    void build(std::vector<CdxEntry>&& sorted);

    // Writes changed nodes and the header.
    void flush();
    // Forgets every node and reads the header again (another process changed
    // the file).
    void invalidate();
    // Keeps memory bounded on large indexes: flushes and forgets the nodes
    // when many are held.
    void trimCache();

private:
    struct Step {
        std::uint32_t offset;
        std::size_t index;
    };

    CdxNode& node(std::uint32_t offset);
    CdxNode& addNode(std::uint16_t attributes);
    // Notes a changed node for the next flush.
    void markDirty(CdxNode& n);
    // The first (or last) leaf, down the first (or last) child of each node.
    std::uint32_t edgeLeaf(bool last);
    std::uint32_t leftmostLeaf() { return edgeLeaf(false); }
    std::uint32_t rightmostLeaf() { return edgeLeaf(true); }
    // The first (or last) entry from a leaf on, along the sibling links.
    Pos edgeEntryFrom(std::uint32_t leafOffset, bool last);
    Pos firstIn(std::uint32_t leafOffset) { return edgeEntryFrom(leafOffset, false); }
    Pos lastIn(std::uint32_t leafOffset) { return edgeEntryFrom(leafOffset, true); }
    template <class NotLess>
    Pos descend(NotLess notLess);
    std::uint32_t split(std::uint32_t offset);
    void fixAfterInsert(std::vector<Step>& path, std::uint32_t child, std::uint32_t sibling);
    void fixAfterRemove(std::vector<Step>& path, std::uint32_t child);
    std::string padded(std::string key) const;
    std::size_t walkLimit() const;

    CdxFile& file_;
    std::uint32_t headerOffset_;
    CdxHeader header_;
    char pad_;
    bool headerDirty_ = false;
    std::unordered_map<std::uint32_t, CdxNode> cache_;
    std::vector<std::uint32_t> dirty_;  // offsets of the changed nodes, each once
    std::optional<std::uint64_t> count_;
};

}  // namespace zx::xbase::rdd
