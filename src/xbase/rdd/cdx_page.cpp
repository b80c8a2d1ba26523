#include "xbase/rdd/cdx_page.h"

#include <cstring>

#include "platform/codec.h"
#include "xbase/rdd/byte_order.h"
#include "xbase/rdd/rdd_error.h"

namespace zx::xbase::rdd {

using namespace zx::platform::literals;

namespace {

int bitsFor(std::uint64_t v) {
    int b = 0;
    while (b < 64 && ((1ull << b) - 1) < v) ++b;
    return b;
}

std::uint64_t maskOf(int bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }

struct LeafLayout {
    int recBits = 0;
    int dupBits = 0;
    int trailBits = 0;
    int bytes = 0;
};

// Other drivers expect leaf entries of three bytes or more.
constexpr int kMinLeafEntryBytes = 3;

LeafLayout leafLayout(std::uint32_t maxRecno, int keyLength) {
    LeafLayout l;
    l.dupBits = l.trailBits = std::max(1, bitsFor(static_cast<std::uint64_t>(keyLength)));
    const int recBits = std::max(8, bitsFor(maxRecno));
    l.bytes = std::max(kMinLeafEntryBytes, (recBits + l.dupBits + l.trailBits + 7) / 8);
    l.recBits = std::min(32, l.bytes * 8 - l.dupBits - l.trailBits);
    return l;
}

std::size_t trailingPad(const std::string& key, char pad) {
    std::size_t n = 0;
    while (n < key.size() && key[key.size() - 1 - n] == pad) ++n;
    return n;
}

std::size_t sharedPrefix(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

}  // namespace

std::size_t cdxLeafEntryBytes(std::uint32_t maxRecno, int keyLength) {
    return static_cast<std::size_t>(leafLayout(maxRecno, keyLength).bytes);
}

std::size_t cdxStoredKeyBytes(const std::string* previous, const std::string& key, int keyLength,
                              char pad) {
    const auto len = static_cast<std::size_t>(keyLength);
    const std::size_t trail = std::min(len, trailingPad(key, pad));
    std::size_t dup = previous ? sharedPrefix(*previous, key) : 0;
    dup = std::min(dup, len - trail);
    return len - dup - trail;
}

std::size_t cdxLeafBytes(const std::vector<CdxEntry>& entries, std::size_t begin,
                         std::size_t end, int keyLength, char pad) {
    std::uint32_t maxRecno = 0;
    std::size_t keyBytes = 0;
    for (std::size_t i = begin; i < end; ++i) {
        maxRecno = std::max(maxRecno, entries[i].recno);
        keyBytes += cdxStoredKeyBytes(i == begin ? nullptr : &entries[i - 1].key, entries[i].key,
                                      keyLength, pad);
    }
    const LeafLayout l = leafLayout(maxRecno, keyLength);
    return (end - begin) * static_cast<std::size_t>(l.bytes) + keyBytes;
}

CdxNode decodeCdxNode(const unsigned char* p, std::uint32_t offset, int keyLength, char pad,
                      std::string_view fileName) {
    CdxNode n;
    n.offset = offset;
    n.attributes = le16(p);
    const std::size_t count = le16(p + 2);
    n.left = le32(p + 4);
    n.right = le32(p + 8);
    if (n.attributes > (kCdxRoot | kCdxLeaf))
        throwCorrupt(SubCode::CorruptIndex, fileName, "nodo de índice inválido"_w);
    const auto len = static_cast<std::size_t>(keyLength);
    if (!n.isLeaf()) {
        if (count * (len + 8) > kCdxInteriorSpace)
            throwCorrupt(SubCode::CorruptIndex, fileName, "nodo de índice inválido"_w);
        n.entries.resize(count);
        const unsigned char* e = p + 12;
        for (std::size_t i = 0; i < count; ++i, e += len + 8) {
            n.entries[i].key.assign(reinterpret_cast<const char*>(e), len);
            n.entries[i].recno = be32(e + len);
            n.entries[i].child = be32(e + len + 4);
        }
        return n;
    }
    const int recBits = p[20];
    const int dupBits = p[21];
    const int trailBits = p[22];
    const int bytes = p[23];
    if (bytes < 1 || bytes > 8 || recBits > 32 || dupBits > 16 || trailBits > 16 ||
        recBits + dupBits + trailBits > bytes * 8 ||
        count * static_cast<std::size_t>(bytes) > kCdxLeafSpace)
        throwCorrupt(SubCode::CorruptIndex, fileName, "hoja de índice inválida"_w);
    n.entries.resize(count);
    std::size_t keyEnd = kCdxPageSize;
    const std::size_t infoEnd = 24 + count * static_cast<std::size_t>(bytes);
    const std::string* prev = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t v = 0;
        const unsigned char* info = p + 24 + i * static_cast<std::size_t>(bytes);
        for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | info[b];
        const auto recno = static_cast<std::uint32_t>(v & maskOf(recBits));
        const auto dup = static_cast<std::size_t>((v >> recBits) & maskOf(dupBits));
        const auto trail = static_cast<std::size_t>((v >> (recBits + dupBits)) & maskOf(trailBits));
        if (dup + trail > len || (prev == nullptr && dup > 0))
            throwCorrupt(SubCode::CorruptIndex, fileName, "hoja de índice inválida"_w);
        const std::size_t stored = len - dup - trail;
        if (keyEnd < infoEnd + stored)
            throwCorrupt(SubCode::CorruptIndex, fileName, "hoja de índice inválida"_w);
        keyEnd -= stored;
        std::string& key = n.entries[i].key;
        key.reserve(len);
        if (dup) key.assign(*prev, 0, dup);
        key.append(reinterpret_cast<const char*>(p + keyEnd), stored);
        key.append(trail, pad);
        n.entries[i].recno = recno;
        prev = &key;
    }
    return n;
}

void encodeCdxNode(const CdxNode& n, int keyLength, char pad, unsigned char* p) {
    std::memset(p, 0, kCdxPageSize);
    putLe16(p, n.attributes);
    putLe16(p + 2, static_cast<std::uint32_t>(n.entries.size()));
    putLe32(p + 4, n.left);
    putLe32(p + 8, n.right);
    const auto len = static_cast<std::size_t>(keyLength);
    if (!n.isLeaf()) {
        if (n.entries.size() > cdxInteriorCapacity(keyLength))
            throwCorrupt(SubCode::CorruptIndex, {}, "nodo de índice lleno"_w);
        unsigned char* e = p + 12;
        for (const auto& entry : n.entries) {
            std::memcpy(e, entry.key.data(), std::min(len, entry.key.size()));
            putBe32(e + len, entry.recno);
            putBe32(e + len + 4, entry.child);
            e += len + 8;
        }
        return;
    }
    std::uint32_t maxRecno = 0;
    for (const auto& e : n.entries) maxRecno = std::max(maxRecno, e.recno);
    const LeafLayout l = leafLayout(maxRecno, keyLength);
    const std::size_t need = cdxLeafBytes(n.entries, 0, n.entries.size(), keyLength, pad);
    if (need > kCdxLeafSpace) throwCorrupt(SubCode::CorruptIndex, {}, "hoja de índice llena"_w);
    putLe16(p + 12, static_cast<std::uint32_t>(kCdxLeafSpace - need));
    putLe32(p + 14, static_cast<std::uint32_t>(maskOf(l.recBits)));
    p[18] = static_cast<unsigned char>(maskOf(l.dupBits));
    p[19] = static_cast<unsigned char>(maskOf(l.trailBits));
    p[20] = static_cast<unsigned char>(l.recBits);
    p[21] = static_cast<unsigned char>(l.dupBits);
    p[22] = static_cast<unsigned char>(l.trailBits);
    p[23] = static_cast<unsigned char>(l.bytes);
    std::size_t keyEnd = kCdxPageSize;
    for (std::size_t i = 0; i < n.entries.size(); ++i) {
        const std::string& key = n.entries[i].key;
        const std::size_t trail = std::min(len, trailingPad(key, pad));
        std::size_t dup = i == 0 ? 0 : sharedPrefix(n.entries[i - 1].key, key);
        dup = std::min(dup, len - trail);
        const std::uint64_t v = static_cast<std::uint64_t>(n.entries[i].recno) |
                                (static_cast<std::uint64_t>(dup) << l.recBits) |
                                (static_cast<std::uint64_t>(trail) << (l.recBits + l.dupBits));
        unsigned char* info = p + 24 + i * static_cast<std::size_t>(l.bytes);
        for (int b = 0; b < l.bytes; ++b) info[b] = static_cast<unsigned char>(v >> (8 * b));
        const std::size_t stored = len - dup - trail;
        keyEnd -= stored;
        std::memcpy(p + keyEnd, key.data() + dup, stored);
    }
}

CdxHeader decodeCdxHeader(const unsigned char* p, std::string_view fileName) {
    CdxHeader h;
    h.root = le32(p);
    h.freeList = le32(p + 4);
    if (h.freeList == kCdxNoPage) h.freeList = kCdxNoFreePage;
    h.counter = le32(p + 8);
    h.keyLength = le16(p + 12);
    h.options = p[14];
    h.signature = p[15];
    h.descending = le16(p + 502) != 0;
    if (h.keyLength < 1 || h.keyLength > 240)
        throwCorrupt(SubCode::CorruptIndex, fileName, "longitud de clave inválida"_w);
    const char* pool = reinterpret_cast<const char*>(p + 512);
    const std::size_t keyLen = strnlen(pool, 512);
    h.keyExpression.assign(pool, keyLen);
    if ((h.options & kCdxHasFor) && keyLen + 1 < 512) {
        const char* forPool = pool + keyLen + 1;
        h.forExpression.assign(forPool, strnlen(forPool, 512 - keyLen - 1));
    }
    return h;
}

void encodeCdxHeader(const CdxHeader& h, unsigned char* p) {
    std::memset(p, 0, kCdxHeaderSize);
    putLe32(p, h.root);
    putLe32(p + 4, h.freeList);
    putLe32(p + 8, h.counter);
    putLe16(p + 12, static_cast<std::uint32_t>(h.keyLength));
    p[14] = h.options;
    p[15] = h.signature;
    putLe16(p + 502, h.descending ? 1 : 0);
    const std::size_t keyPool = h.keyExpression.size() + 1;
    const std::size_t forPool = h.forExpression.size() + 1;
    if (keyPool + forPool > 512)
        throw RddError(GenCode::Limit, SubCode::CreateIndex, std::string(describe(GenCode::Limit)));
    putLe16(p + 504, static_cast<std::uint32_t>(keyPool));
    putLe16(p + 506, static_cast<std::uint32_t>(forPool));
    putLe16(p + 510, static_cast<std::uint32_t>(keyPool));
    std::memcpy(p + 512, h.keyExpression.data(), h.keyExpression.size());
    std::memcpy(p + 512 + keyPool, h.forExpression.data(), h.forExpression.size());
}

}  // namespace zx::xbase::rdd
