// xBase hashes: insertion-ordered key/value pairs.
//
// Keys are texts, numbers, dates or logicals. By default keys compare as
// `==` does (case-sensitive, exact); setCaseMatch(false) makes text keys
// case-blind over the Windows-1252 code page. Lookups are O(1) on average.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {

class Hash : public Counted {
public:
    struct Entry {
        Value key;
        Value value;
    };

    Hash() = default;
    static Rc<Hash> make() { return makeRc<Hash>(); }

    // A valid key: C, M, N, D or L.
    static bool isValidKey(const Value& key) noexcept;

    std::size_t size() const noexcept { return entries_.size(); }
    // Position (0-based) of a key, or nullopt.
    std::optional<std::size_t> find(const Value& key) const;
    Value* get(const Value& key);
    const Value* get(const Value& key) const;
    // Inserts or replaces; the caller checks isValidKey.
    void set(const Value& key, Value value);
    bool remove(const Value& key);
    void clear();

    // 0-based positional access in insertion order.
    const Entry& entry(std::size_t i) const noexcept { return entries_[i]; }
    Value& valueAt(std::size_t i) noexcept { return entries_[i].value; }
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    void removeAt(std::size_t i);

    bool caseMatch() const noexcept { return caseMatch_; }
    void setCaseMatch(bool on);

    // Value of a missing key when not NIL (HB_HSETDEFAULT-style), and
    // whether `h[k] := v` may add keys (always true by default).
    Value defaultValue;
    bool autoAdd = true;

    Rc<Hash> copy() const;

private:
    std::uint64_t keyHash(const Value& key) const noexcept;
    bool keyEquals(const Value& a, const Value& b) const noexcept;
    void rebuildIndex();
    void indexInsert(std::size_t pos);

    std::vector<Entry> entries_;
    std::vector<std::int32_t> slots_;  // open addressing over entries_ (when large)
    bool caseMatch_ = true;
};

}  // namespace zx::xbase
