#include "xbase/hash.h"

#include <cstring>

#include "platform/codec.h"

namespace zx::xbase {

namespace {
constexpr std::size_t kLinearLimit = 8;

std::uint64_t mix(std::uint64_t h) noexcept {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}
}  // namespace

bool Hash::isValidKey(const Value& key) noexcept {
    switch (key.kind()) {
        case Kind::Text:
        case Kind::Memo:
        case Kind::Number:
        case Kind::Date:
        case Kind::Logical: return true;
        default: return false;
    }
}

std::uint64_t Hash::keyHash(const Value& key) const noexcept {
    switch (key.kind()) {
        case Kind::Text:
        case Kind::Memo: {
            std::uint64_t h = 1469598103934665603ULL;
            for (char c : key.text()) {
                unsigned char b = static_cast<unsigned char>(c);
                if (!caseMatch_) b = platform::cp1252Upper(b);
                h = (h ^ b) * 1099511628211ULL;
            }
            return h;
        }
        case Kind::Number: {
            double d = key.num();
            if (d == 0) d = 0;  // -0 and 0 are one key
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            return mix(bits ^ 0x1234);
        }
        case Kind::Date: return mix(static_cast<std::uint64_t>(key.julian()) ^ 0x5678);
        case Kind::Logical: return key.logical() ? 0x9abc : 0xdef0;
        default: return 0;
    }
}

bool Hash::keyEquals(const Value& a, const Value& b) const noexcept {
    if (a.isText() && b.isText()) {
        if (caseMatch_) return a.text() == b.text();
        return platform::cp1252EqualsNoCase(a.text(), b.text());
    }
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::Number: return a.num() == b.num();
        case Kind::Date: return a.julian() == b.julian();
        case Kind::Logical: return a.logical() == b.logical();
        default: return false;
    }
}

void Hash::rebuildIndex() {
    slots_.clear();
    if (entries_.size() <= kLinearLimit) return;
    std::size_t n = 16;
    while (n < entries_.size() * 2) n <<= 1;
    slots_.assign(n, -1);
    for (std::size_t i = 0; i < entries_.size(); ++i) indexInsert(i);
}

void Hash::indexInsert(std::size_t pos) {
    std::size_t mask = slots_.size() - 1;
    std::size_t s = keyHash(entries_[pos].key) & mask;
    while (slots_[s] >= 0) s = (s + 1) & mask;
    slots_[s] = static_cast<std::int32_t>(pos);
}

std::optional<std::size_t> Hash::find(const Value& key) const {
    if (!isValidKey(key)) return std::nullopt;
    if (slots_.empty()) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (keyEquals(entries_[i].key, key)) return i;
        return std::nullopt;
    }
    std::size_t mask = slots_.size() - 1;
    std::size_t s = keyHash(key) & mask;
    while (slots_[s] >= 0) {
        std::size_t pos = static_cast<std::size_t>(slots_[s]);
        if (keyEquals(entries_[pos].key, key)) return pos;
        s = (s + 1) & mask;
    }
    return std::nullopt;
}

Value* Hash::get(const Value& key) {
    auto pos = find(key);
    return pos ? &entries_[*pos].value : nullptr;
}

const Value* Hash::get(const Value& key) const {
    auto pos = find(key);
    return pos ? &entries_[*pos].value : nullptr;
}

void Hash::set(const Value& key, Value value) {
    if (auto pos = find(key)) {
        entries_[*pos].value = std::move(value);
        return;
    }
    Value k = key.deref();
    if (k.isMemo()) k = Value(k.text());
    entries_.push_back(Entry{std::move(k), std::move(value)});
    if (entries_.size() > kLinearLimit) {
        if (slots_.empty() || entries_.size() * 2 > slots_.size()) rebuildIndex();
        else indexInsert(entries_.size() - 1);
    }
}

bool Hash::remove(const Value& key) {
    auto pos = find(key);
    if (!pos) return false;
    removeAt(*pos);
    return true;
}

void Hash::removeAt(std::size_t i) {
    if (i >= entries_.size()) return;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    rebuildIndex();
}

void Hash::clear() {
    entries_.clear();
    slots_.clear();
}

void Hash::setCaseMatch(bool on) {
    if (caseMatch_ == on) return;
    caseMatch_ = on;
    rebuildIndex();
}

Rc<Hash> Hash::copy() const {
    Rc<Hash> h = make();
    h->entries_ = entries_;
    h->caseMatch_ = caseMatch_;
    h->defaultValue = defaultValue;
    h->autoAdd = autoAdd;
    h->rebuildIndex();
    return h;
}

}  // namespace zx::xbase
