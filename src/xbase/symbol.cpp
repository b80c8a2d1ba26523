#include "xbase/symbol.h"

#include "platform/codec.h"

namespace zx::xbase {

namespace {

// FNV-1a over the upper-cased bytes.
std::uint32_t foldedHash(std::string_view name, const unsigned char* up) noexcept {
    std::uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ up[static_cast<unsigned char>(c)]) * 16777619u;
    return h;
}

bool sameFolded(std::string_view stored, std::string_view name, const unsigned char* up) noexcept {
    if (stored.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (static_cast<unsigned char>(stored[i]) != up[static_cast<unsigned char>(name[i])]) return false;
    return true;
}

// Every area registered names somewhat over 4,000 symbols: room for them
// from the start, without a rehash on the way.
constexpr std::size_t kFirstEntries = 16384;

}  // namespace

SymbolTable::SymbolTable() : entries_(kFirstEntries) {}

SymbolTable::~SymbolTable() = default;

std::size_t SymbolTable::locate(std::string_view name, std::uint32_t hash) const noexcept {
    const unsigned char* up = platform::cp1252UpperBytes();
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Entry& e = entries_[i];
        if (e.symbol == nullptr || (e.hash == hash && sameFolded(e.symbol->name, name, up))) return i;
    }
}

Symbol* SymbolTable::find(std::string_view name) const noexcept {
    return entries_[locate(name, foldedHash(name, platform::cp1252UpperBytes()))].symbol;
}

Symbol* SymbolTable::intern(std::string_view name) {
    const unsigned char* up = platform::cp1252UpperBytes();
    const std::uint32_t hash = foldedHash(name, up);
    std::size_t slot = locate(name, hash);
    if (entries_[slot].symbol != nullptr) return entries_[slot].symbol;
    if (count_ % kBlock == 0) blocks_.push_back(std::make_unique<Symbol[]>(kBlock));
    Symbol& s = at(count_);
    s.name.resize(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) s.name[i] = static_cast<char>(up[static_cast<unsigned char>(name[i])]);
    s.id = static_cast<std::uint32_t>(++count_);
    // Kept at most half full, so a miss ends soon.
    if (count_ * 2 > entries_.size()) {
        grow();
        slot = locate(name, hash);
    }
    entries_[slot] = Entry{hash, &s};
    return &s;
}

void SymbolTable::grow() {
    std::vector<Entry> old(entries_.size() * 2);
    old.swap(entries_);
    const std::size_t mask = entries_.size() - 1;
    for (const Entry& e : old) {
        if (e.symbol == nullptr) continue;
        std::size_t i = e.hash & mask;
        while (entries_[i].symbol != nullptr) i = (i + 1) & mask;
        entries_[i] = e;
    }
}

}  // namespace zx::xbase
