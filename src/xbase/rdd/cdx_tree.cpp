#include "xbase/rdd/cdx_tree.h"

#include <algorithm>
#include <cstring>

#include "platform/codec.h"
#include "xbase/rdd/cdx_file.h"
#include "xbase/rdd/rdd_error.h"

namespace zx::xbase::rdd {

using namespace zx::platform::literals;

namespace {

constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxCachedNodes = 8192;

int compareEntry(const CdxEntry& e, std::string_view key, std::uint32_t recno) {
    const int c = std::memcmp(e.key.data(), key.data(), std::min(e.key.size(), key.size()));
    if (c != 0) return c;
    if (e.key.size() != key.size()) return e.key.size() < key.size() ? -1 : 1;
    return e.recno < recno ? -1 : e.recno > recno ? 1 : 0;
}

int comparePrefix(const CdxEntry& e, std::string_view prefix) {
    const std::size_t n = std::min(e.key.size(), prefix.size());
    const int c = std::memcmp(e.key.data(), prefix.data(), n);
    if (c != 0) return c;
    return e.key.size() < prefix.size() ? -1 : 0;
}

// First index of `entries` for which notLess holds (entries are ordered).
template <class NotLess>
std::size_t firstNotLess(const std::vector<CdxEntry>& entries, NotLess notLess) {
    std::size_t lo = 0, hi = entries.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (notLess(entries[mid]))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

}  // namespace

CdxTree::CdxTree(CdxFile& file, std::uint32_t headerOffset, CdxHeader header, char pad)
    : file_(file), headerOffset_(headerOffset), header_(std::move(header)), pad_(pad) {}

std::string CdxTree::padded(std::string key) const {
    key.resize(static_cast<std::size_t>(header_.keyLength), pad_);
    return key;
}

std::size_t CdxTree::walkLimit() const {
    return static_cast<std::size_t>(file_.size() / kCdxPageSize) + 1;
}

CdxNode& CdxTree::node(std::uint32_t offset) {
    if (auto it = cache_.find(offset); it != cache_.end()) return it->second;
    if (offset == kCdxNoPage || offset % kCdxPageSize != 0 || offset < kCdxPageSize ||
        static_cast<std::uint64_t>(offset) + kCdxPageSize > file_.size())
        throwCorrupt(SubCode::CorruptIndex, file_.name(), "página de índice fuera de rango"_w);
    unsigned char page[kCdxPageSize];
    file_.readPage(offset, page, kCdxPageSize);
    CdxNode n = decodeCdxNode(page, offset, header_.keyLength, pad_, file_.name());
    for (const auto& e : n.entries)
        if (!n.isLeaf() && (e.child == offset || e.child == kCdxNoPage))
            throwCorrupt(SubCode::CorruptIndex, file_.name(), "nodo de índice inválido"_w);
    return cache_.emplace(offset, std::move(n)).first->second;
}

CdxNode& CdxTree::addNode(std::uint16_t attributes) {
    CdxNode n;
    n.offset = file_.allocate(kCdxPageSize);
    n.attributes = attributes;
    const std::uint32_t offset = n.offset;
    CdxNode& added = cache_.emplace(offset, std::move(n)).first->second;
    markDirty(added);
    return added;
}

std::uint32_t CdxTree::edgeLeaf(bool last) {
    std::uint32_t off = header_.root;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        CdxNode& n = node(off);
        if (n.isLeaf()) return off;
        if (n.entries.empty())
            throwCorrupt(SubCode::CorruptIndex, file_.name(), "nodo de índice vacío"_w);
        off = last ? n.entries.back().child : n.entries.front().child;
    }
    throwCorrupt(SubCode::CorruptIndex, file_.name(), "índice demasiado profundo"_w);
}

CdxTree::Pos CdxTree::edgeEntryFrom(std::uint32_t off, bool last) {
    const std::size_t limit = walkLimit();
    for (std::size_t steps = 0; off != kCdxNoPage; ++steps) {
        if (steps > limit)
            throwCorrupt(SubCode::CorruptIndex, file_.name(), "enlaces de índice en ciclo"_w);
        CdxNode& n = node(off);
        if (!n.isLeaf()) throwCorrupt(SubCode::CorruptIndex, file_.name(), "hoja de índice inválida"_w);
        if (!n.entries.empty()) return {off, last ? n.entries.size() - 1 : 0};
        off = last ? n.left : n.right;
    }
    return {};
}

CdxTree::Pos CdxTree::first() {
    trimCache();
    return firstIn(leftmostLeaf());
}

CdxTree::Pos CdxTree::last() {
    trimCache();
    return lastIn(rightmostLeaf());
}

CdxTree::Pos CdxTree::next(Pos pos) {
    if (!pos.valid()) return {};
    trimCache();
    CdxNode& n = node(pos.page);
    if (pos.index + 1 < n.entries.size()) return {pos.page, pos.index + 1};
    return firstIn(n.right);
}

CdxTree::Pos CdxTree::prev(Pos pos) {
    if (!pos.valid()) return {};
    trimCache();
    CdxNode& n = node(pos.page);
    if (pos.index > 0 && pos.index - 1 < n.entries.size()) return {pos.page, pos.index - 1};
    return lastIn(n.left);
}

CdxEntry CdxTree::at(Pos pos) {
    CdxNode& n = node(pos.page);
    if (pos.index >= n.entries.size())
        throwCorrupt(SubCode::CorruptIndex, file_.name(), "posición de índice inválida"_w);
    return n.entries[pos.index];
}

template <class NotLess>
CdxTree::Pos CdxTree::descend(NotLess notLess) {
    trimCache();
    std::uint32_t off = header_.root;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        CdxNode& n = node(off);
        const std::size_t i = firstNotLess(n.entries, notLess);
        if (n.isLeaf()) {
            if (i < n.entries.size()) return {off, i};
            return firstIn(n.right);
        }
        if (i == n.entries.size()) return {};
        off = n.entries[i].child;
    }
    throwCorrupt(SubCode::CorruptIndex, file_.name(), "índice demasiado profundo"_w);
}

CdxTree::Pos CdxTree::lowerBound(std::string_view key, std::uint32_t recno) {
    const std::string k = padded(std::string(key));
    return descend([&](const CdxEntry& e) { return compareEntry(e, k, recno) >= 0; });
}

CdxTree::Pos CdxTree::lowerBoundPrefix(std::string_view prefix) {
    return descend([&](const CdxEntry& e) { return comparePrefix(e, prefix) >= 0; });
}

CdxTree::Pos CdxTree::upperBoundPrefix(std::string_view prefix) {
    return descend([&](const CdxEntry& e) { return comparePrefix(e, prefix) > 0; });
}

std::uint32_t CdxTree::split(std::uint32_t offset) {
    CdxNode& n = node(offset);
    const std::size_t count = n.entries.size();
    std::size_t at = count / 2;
    if (n.isLeaf()) {
        auto fits = [&](std::size_t s) {
            return cdxLeafFits(n.entries, 0, s, header_.keyLength, pad_) &&
                   cdxLeafFits(n.entries, s, count, header_.keyLength, pad_);
        };
        if (!fits(at)) {
            std::size_t best = 0;
            for (std::size_t s = 1; s < count; ++s) {
                if (!fits(s)) continue;
                const auto gap = [&](std::size_t x) { return x > count / 2 ? x - count / 2 : count / 2 - x; };
                if (best == 0 || gap(s) < gap(best)) best = s;
            }
            if (best == 0) throwCorrupt(SubCode::CorruptIndex, file_.name(), "hoja de índice llena"_w);
            at = best;
        }
    }
    CdxNode& sib = addNode(static_cast<std::uint16_t>(n.attributes & ~kCdxRoot));
    sib.entries.assign(std::make_move_iterator(n.entries.begin() + static_cast<std::ptrdiff_t>(at)),
                       std::make_move_iterator(n.entries.end()));
    n.entries.resize(at);
    sib.left = offset;
    sib.right = n.right;
    if (n.right != kCdxNoPage) {
        CdxNode& right = node(n.right);
        right.left = sib.offset;
        markDirty(right);
    }
    n.right = sib.offset;
    markDirty(n);
    return sib.offset;
}

void CdxTree::insert(std::string key, std::uint32_t recno) {
    trimCache();
    key = padded(std::move(key));
    std::vector<Step> path;
    std::uint32_t off = header_.root;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth)
            throwCorrupt(SubCode::CorruptIndex, file_.name(), "índice demasiado profundo"_w);
        CdxNode& n = node(off);
        if (n.isLeaf()) break;
        if (n.entries.empty())
            throwCorrupt(SubCode::CorruptIndex, file_.name(), "nodo de índice vacío"_w);
        std::size_t i = firstNotLess(
            n.entries, [&](const CdxEntry& e) { return compareEntry(e, key, recno) >= 0; });
        if (i == n.entries.size()) i = n.entries.size() - 1;
        path.push_back({off, i});
        off = n.entries[i].child;
    }
    CdxNode& leaf = node(off);
    const std::size_t pos = firstNotLess(
        leaf.entries, [&](const CdxEntry& e) { return compareEntry(e, key, recno) > 0; });
    if (pos > 0 && leaf.entries[pos - 1].key == key && leaf.entries[pos - 1].recno == recno)
        return;  // already there (a write repeated after a failure)
    // The leaf's size follows from what it needed before and the entries the
    // new key sits between.
    const int len = header_.keyLength;
    if (leaf.keyBytes == static_cast<std::size_t>(-1)) {
        leaf.keyBytes = 0;
        leaf.maxRecno = 0;
        for (std::size_t i = 0; i < leaf.entries.size(); ++i) {
            leaf.keyBytes += cdxStoredKeyBytes(i ? &leaf.entries[i - 1].key : nullptr,
                                               leaf.entries[i].key, len, pad_);
            leaf.maxRecno = std::max(leaf.maxRecno, leaf.entries[i].recno);
        }
    }
    const std::string* before = pos ? &leaf.entries[pos - 1].key : nullptr;
    std::size_t keyBytes = leaf.keyBytes + cdxStoredKeyBytes(before, key, len, pad_);
    if (pos < leaf.entries.size()) {
        const std::string& after = leaf.entries[pos].key;
        keyBytes = keyBytes - cdxStoredKeyBytes(before, after, len, pad_) +
                   cdxStoredKeyBytes(&key, after, len, pad_);
    }
    leaf.maxRecno = std::max(leaf.maxRecno, recno);
    leaf.keyBytes = keyBytes;
    leaf.entries.insert(leaf.entries.begin() + static_cast<std::ptrdiff_t>(pos),
                        CdxEntry{std::move(key), recno, 0});
    markDirty(leaf);
    if (count_) ++*count_;
    std::uint32_t sibling = kCdxNoPage;
    const std::size_t need = leaf.entries.size() * cdxLeafEntryBytes(leaf.maxRecno, len) + keyBytes;
    if (need > kCdxLeafSpace) {
        leaf.keyBytes = static_cast<std::size_t>(-1);
        sibling = split(off);
    } else if (pos + 1 != leaf.entries.size()) {
        return;  // the greatest key of the leaf did not change
    }
    fixAfterInsert(path, off, sibling);
}

void CdxTree::fixAfterInsert(std::vector<Step>& path, std::uint32_t child, std::uint32_t sibling) {
    std::size_t level = path.size();
    for (;;) {
        if (level == 0) {
            if (sibling == kCdxNoPage) return;
            // The root split: a new root above the two halves.
            CdxNode& oldRoot = node(child);
            oldRoot.attributes &= static_cast<std::uint16_t>(~kCdxRoot);
            markDirty(oldRoot);
            CdxNode& sib = node(sibling);
            sib.attributes &= static_cast<std::uint16_t>(~kCdxRoot);
            CdxNode& root = addNode(kCdxRoot);
            const CdxEntry& a = node(child).entries.back();
            const CdxEntry& b = node(sibling).entries.back();
            root.entries.push_back({a.key, a.recno, child});
            root.entries.push_back({b.key, b.recno, sibling});
            header_.root = root.offset;
            headerDirty_ = true;
            return;
        }
        const Step st = path[level - 1];
        CdxNode& parent = node(st.offset);
        const CdxEntry& childMax = node(child).entries.back();
        parent.entries[st.index].key = childMax.key;
        parent.entries[st.index].recno = childMax.recno;
        std::size_t lastTouched = st.index;
        if (sibling != kCdxNoPage) {
            const CdxEntry& sibMax = node(sibling).entries.back();
            parent.entries.insert(parent.entries.begin() + static_cast<std::ptrdiff_t>(st.index + 1),
                                  CdxEntry{sibMax.key, sibMax.recno, sibling});
            lastTouched = st.index + 1;
        }
        markDirty(parent);
        const bool maxChanged = lastTouched + 1 == parent.entries.size();
        std::uint32_t parentSibling = kCdxNoPage;
        if (parent.entries.size() > cdxInteriorCapacity(header_.keyLength))
            parentSibling = split(st.offset);
        if (parentSibling == kCdxNoPage && !maxChanged) return;
        child = st.offset;
        sibling = parentSibling;
        --level;
    }
}

bool CdxTree::remove(std::string key, std::uint32_t recno) {
    trimCache();
    key = padded(std::move(key));
    std::vector<Step> path;
    std::uint32_t off = header_.root;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth)
            throwCorrupt(SubCode::CorruptIndex, file_.name(), "índice demasiado profundo"_w);
        CdxNode& n = node(off);
        if (n.isLeaf()) break;
        const std::size_t i = firstNotLess(
            n.entries, [&](const CdxEntry& e) { return compareEntry(e, key, recno) >= 0; });
        if (i == n.entries.size()) return false;
        path.push_back({off, i});
        off = n.entries[i].child;
    }
    CdxNode& leaf = node(off);
    const std::size_t i = firstNotLess(
        leaf.entries, [&](const CdxEntry& e) { return compareEntry(e, key, recno) >= 0; });
    if (i == leaf.entries.size() || compareEntry(leaf.entries[i], key, recno) != 0) return false;
    leaf.entries.erase(leaf.entries.begin() + static_cast<std::ptrdiff_t>(i));
    leaf.keyBytes = static_cast<std::size_t>(-1);
    markDirty(leaf);
    if (count_ && *count_ > 0) --*count_;
    fixAfterRemove(path, off);
    return true;
}

void CdxTree::fixAfterRemove(std::vector<Step>& path, std::uint32_t child) {
    std::size_t level = path.size();
    for (;;) {
        CdxNode& n = node(child);
        if (level == 0) {
            if (n.entries.empty() && !n.isLeaf()) {
                n.attributes = kCdxRoot | kCdxLeaf;
                n.left = n.right = kCdxNoPage;
                markDirty(n);
            }
            return;
        }
        const Step st = path[level - 1];
        CdxNode& parent = node(st.offset);
        if (n.entries.empty()) {
            // An empty node leaves the tree; its page is not reused.
            if (n.left != kCdxNoPage) {
                CdxNode& l = node(n.left);
                l.right = n.right;
                markDirty(l);
            }
            if (n.right != kCdxNoPage) {
                CdxNode& r = node(n.right);
                r.left = n.left;
                markDirty(r);
            }
            cache_.erase(child);
            parent.entries.erase(parent.entries.begin() + static_cast<std::ptrdiff_t>(st.index));
            markDirty(parent);
            const bool wasLast = st.index == parent.entries.size();
            if (!parent.entries.empty() && !wasLast) return;
        } else {
            const bool isLast = st.index + 1 == parent.entries.size();
            parent.entries[st.index].key = n.entries.back().key;
            parent.entries[st.index].recno = n.entries.back().recno;
            markDirty(parent);
            if (!isLast) return;
        }
        child = st.offset;
        --level;
    }
}

std::uint64_t CdxTree::count() {
    if (count_) return *count_;
    trimCache();
    std::uint64_t total = 0;
    std::uint32_t off = leftmostLeaf();
    const std::size_t limit = walkLimit();
    for (std::size_t steps = 0; off != kCdxNoPage; ++steps) {
        if (steps > limit)
            throwCorrupt(SubCode::CorruptIndex, file_.name(), "enlaces de índice en ciclo"_w);
        CdxNode& n = node(off);
        total += n.entries.size();
        off = n.right;
    }
    count_ = total;
    return total;
}

CdxTree::Pos CdxTree::nth(std::uint64_t ordinal) {
    trimCache();
    std::uint32_t off = leftmostLeaf();
    const std::size_t limit = walkLimit();
    for (std::size_t steps = 0; off != kCdxNoPage; ++steps) {
        if (steps > limit)
            throwCorrupt(SubCode::CorruptIndex, file_.name(), "enlaces de índice en ciclo"_w);
        CdxNode& n = node(off);
        if (ordinal < n.entries.size()) return {off, static_cast<std::size_t>(ordinal)};
        ordinal -= n.entries.size();
        off = n.right;
    }
    return {};
}

std::uint64_t CdxTree::ordinal(Pos pos) {
    trimCache();
    std::uint64_t before = 0;
    std::uint32_t off = leftmostLeaf();
    const std::size_t limit = walkLimit();
    for (std::size_t steps = 0; off != kCdxNoPage; ++steps) {
        if (steps > limit)
            throwCorrupt(SubCode::CorruptIndex, file_.name(), "enlaces de índice en ciclo"_w);
        CdxNode& n = node(off);
        if (off == pos.page) return before + pos.index;
        before += n.entries.size();
        off = n.right;
    }
    return before;
}

void CdxTree::build(std::vector<CdxEntry>&& sorted) {
    cache_.clear();
    dirty_.clear();
    count_ = sorted.size();
    const int keyLength = header_.keyLength;
    for (auto& e : sorted) e.key = padded(std::move(e.key));
    std::vector<std::uint32_t> level;
    if (sorted.empty()) {
        CdxNode& root = addNode(kCdxRoot | kCdxLeaf);
        header_.root = root.offset;
        headerDirty_ = true;
        flush();
        return;
    }
    // Leaves, filled as far as each page allows.
    const std::size_t len = static_cast<std::size_t>(keyLength);
    std::size_t start = 0;
    CdxNode* previous = nullptr;
    std::vector<std::pair<CdxEntry, std::uint32_t>> upper;  // greatest entry of each node
    while (start < sorted.size()) {
        std::size_t end = start;
        std::size_t keyBytes = 0;
        std::uint32_t maxRecno = 0;
        while (end < sorted.size()) {
            const std::string& key = sorted[end].key;
            std::size_t trail = 0;
            while (trail < len && key[len - 1 - trail] == pad_) ++trail;
            std::size_t dup = 0;
            if (end > start) {
                const std::string& prevKey = sorted[end - 1].key;
                while (dup < len && prevKey[dup] == key[dup]) ++dup;
            }
            dup = std::min(dup, len - trail);
            const std::size_t add = len - dup - trail;
            const std::uint32_t recs = std::max(maxRecno, sorted[end].recno);
            const std::size_t bytes = cdxLeafEntryBytes(recs, keyLength);
            if (end > start && (end - start + 1) * bytes + keyBytes + add > kCdxLeafSpace) break;
            keyBytes += add;
            maxRecno = recs;
            ++end;
        }
        CdxNode& leaf = addNode(kCdxLeaf);
        leaf.entries.assign(std::make_move_iterator(sorted.begin() + static_cast<std::ptrdiff_t>(start)),
                            std::make_move_iterator(sorted.begin() + static_cast<std::ptrdiff_t>(end)));
        if (previous) {
            previous->right = leaf.offset;
            leaf.left = previous->offset;
        }
        upper.push_back({CdxEntry{leaf.entries.back().key, leaf.entries.back().recno, 0}, leaf.offset});
        previous = &leaf;
        start = end;
    }
    // Interior levels until one node remains.
    const std::size_t capacity = cdxInteriorCapacity(keyLength);
    while (upper.size() > 1) {
        std::vector<std::pair<CdxEntry, std::uint32_t>> next;
        previous = nullptr;
        const std::size_t nodes = (upper.size() + capacity - 1) / capacity;
        std::size_t taken = 0;
        for (std::size_t k = 0; k < nodes; ++k) {
            // Spread the children evenly over the nodes of this level.
            const std::size_t take = (upper.size() - taken) / (nodes - k);
            CdxNode& n = addNode(0);
            for (std::size_t j = 0; j < take; ++j) {
                auto& [entry, child] = upper[taken + j];
                n.entries.push_back({std::move(entry.key), entry.recno, child});
            }
            taken += take;
            if (previous) {
                previous->right = n.offset;
                n.left = previous->offset;
            }
            next.push_back({CdxEntry{n.entries.back().key, n.entries.back().recno, 0}, n.offset});
            previous = &n;
        }
        upper = std::move(next);
    }
    CdxNode& root = node(upper.front().second);
    root.attributes |= kCdxRoot;
    header_.root = root.offset;
    headerDirty_ = true;
    flush();
}

void CdxTree::markDirty(CdxNode& n) {
    if (n.dirty) return;
    n.dirty = true;
    dirty_.push_back(n.offset);
}

void CdxTree::flush() {
    // Only the changed nodes, in file order.
    if (dirty_.size() > 1) std::sort(dirty_.begin(), dirty_.end());
    unsigned char page[kCdxPageSize];
    for (const std::uint32_t offset : dirty_) {
        const auto it = cache_.find(offset);
        if (it == cache_.end() || !it->second.dirty) continue;
        encodeCdxNode(it->second, header_.keyLength, pad_, page);
        file_.writePage(offset, page, kCdxPageSize);
        it->second.dirty = false;
    }
    dirty_.clear();
    if (headerDirty_) {
        unsigned char head[kCdxHeaderSize];
        encodeCdxHeader(header_, head);
        file_.writePage(headerOffset_, head, kCdxHeaderSize);
        headerDirty_ = false;
    }
}

void CdxTree::invalidate() {
    cache_.clear();
    dirty_.clear();
    count_.reset();
    headerDirty_ = false;
    unsigned char head[kCdxHeaderSize];
    file_.readPage(headerOffset_, head, kCdxHeaderSize);
    CdxHeader fresh = decodeCdxHeader(head, file_.name());
    if (fresh.keyLength != header_.keyLength)
        throwCorrupt(SubCode::CorruptIndex, file_.name(), "longitud de clave cambiada");
    header_ = std::move(fresh);
}

void CdxTree::trimCache() {
    if (cache_.size() <= kMaxCachedNodes) return;
    flush();
    cache_.clear();
}

}  // namespace zx::xbase::rdd
