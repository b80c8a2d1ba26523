// xBase arrays: a shared, growable list of values (1-based from scripts).
#pragma once

#include <cstddef>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {

class Array : public Counted {
public:
    Array() = default;
    explicit Array(std::size_t size) : items_(size) {}
    explicit Array(std::vector<Value> items) : items_(std::move(items)) {}

    static Rc<Array> make(std::size_t size = 0) { return makeRc<Array>(size); }
    static Rc<Array> of(std::vector<Value> items) { return makeRc<Array>(std::move(items)); }

    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    // 1-based access; the caller checks bounds (inRange).
    bool inRange(std::int64_t pos) const noexcept { return pos >= 1 && static_cast<std::size_t>(pos) <= items_.size(); }
    Value& at(std::size_t pos) noexcept { return items_[pos - 1]; }
    const Value& at(std::size_t pos) const noexcept { return items_[pos - 1]; }
    void push(Value v) { items_.push_back(std::move(v)); }
    void resize(std::size_t n) { items_.resize(n); }

    std::vector<Value>& items() noexcept { return items_; }
    const std::vector<Value>& items() const noexcept { return items_; }

    // A shallow copy (ACLONE copies nested arrays too: see cloneDeep).
    Rc<Array> copy() const { return of(items_); }

private:
    std::vector<Value> items_;
};

// Deep copy of nested arrays (and hashes); other shared bodies are shared.
Value cloneDeep(const Value& v);

}  // namespace zx::xbase
