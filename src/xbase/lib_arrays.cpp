// Array functions: ARRAY AADD ASIZE ADEL AINS AFILL ASCAN ASORT AEVAL ACOPY
// ACLONE ATAIL.
//
// Positions are 1-based. A position outside the array (0, negative, beyond
// the end) changes nothing: ADEL/AINS leave the array as it is, AFILL,
// ASCAN, AEVAL and ACOPY cover only the part of the asked range that
// exists. A start below 1 counts as 1; a count below 1 covers nothing.
// ASCAN, ASORT, ACOPY, ACLONE, ATAIL, ADEL, AINS and AFILL answer NIL (ASCAN
// 0) for a first argument that is not an array (ACOPY also for a second
// one), as xBase does; AADD, ASIZE,
// AEVAL and ARRAY raise the argument error.
//
// Code blocks run by ASCAN, ASORT and AEVAL may change the array: the scan
// re-reads the size at each step, and ASORT with a block sorts a copy of the
// range and writes it back only when every comparison succeeded, so an
// error raised by the block loses no element.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/operators.h"
#include "xbase/registry.h"
#include "xbase/settings.h"
#include "xbase/value.h"
#include "xbase/vm.h"

namespace zx::xbase {

using namespace zx::platform::literals;

namespace {

constexpr int kAaddArg = 1123;   // also ARRAY with a dimension that is not a number
constexpr int kAevalArg = 2017;
constexpr int kAsizeArg = 2023;
constexpr int kDimensionBound = 1131;

// Largest number of elements an array may have (and ARRAY() may create in
// all its dimensions together).
constexpr std::uint64_t kMaxArrayLength = std::uint64_t{1} << 28;

// The 1-based range [first, last] that start (arg s) and count (arg c) ask
// for, cut to the array's size; empty when first > last.
struct Span {
    std::size_t first = 1;
    std::size_t last = 0;
    bool empty() const noexcept { return first > last; }
};

Span span(const Args& a, int s, int c, std::size_t size) {
    Span r;
    std::int64_t start = a.isNumber(s) ? a.integer(s) : 1;
    if (start < 1) start = 1;
    if (static_cast<std::uint64_t>(start) > size) return r;
    std::uint64_t room = size - static_cast<std::uint64_t>(start) + 1;
    std::uint64_t count = room;
    if (a.isNumber(c)) {
        std::int64_t n = a.integer(c);
        if (n < 1) return r;
        count = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), room);
    }
    r.first = static_cast<std::size_t>(start);
    r.last = static_cast<std::size_t>(start + static_cast<std::int64_t>(count) - 1);
    return r;
}

bool isTrue(const Value& v) noexcept { return v.isLogical() && v.logical(); }

// ---- creating and growing ----------------------------------------------------------

Value makeArray(const std::vector<std::size_t>& dims, std::size_t level) {
    Rc<Array> arr = Array::make(dims[level]);
    if (level + 1 < dims.size())
        for (Value& item : arr->items()) item = makeArray(dims, level + 1);
    return Value(arr);
}

// A dimension below 0 or beyond the limit: the bound error of the array
// dimension (substitutable; the handler's value is the result).
void dimensionError(Args& a) {
    ErrorSpec desc;
    desc.genCode = gen::Bound;
    desc.subCode = kDimensionBound;
    desc.operation = std::string("dimensión del array"_w);
    for (int i = 1; i <= a.count(); ++i) desc.args.push_back(a[i]);
    desc.hasArgs = true;
    desc.flags = CanSubstitute;
    a.ret(raiseSubstitute(a.vm(), std::move(desc)));
}

// ARRAY(n1, [n2, ...]): an array of n1 elements, each an array of n2...
void fnArray(Args& a) {
    if (a.count() == 0) return a.ret(Value());
    std::vector<std::size_t> dims;
    std::uint64_t total = 1;
    for (int i = 1; i <= a.count(); ++i) {
        if (!a.isNumber(i)) return a.argError(kAaddArg);
        std::int64_t n = a.integer(i);
        if (n < 0 || static_cast<std::uint64_t>(n) > kMaxArrayLength) return dimensionError(a);
        if (n > 0) total *= static_cast<std::uint64_t>(n);
        if (total > kMaxArrayLength) return dimensionError(a);
        dims.push_back(static_cast<std::size_t>(n));
        if (n == 0) break;  // deeper dimensions have nothing to hang on
    }
    a.ret(makeArray(dims, 0));
}

// AADD(array, value): appends and answers the value.
void fnAadd(Args& a) {
    if (!a.isArray(1)) return a.argError(kAaddArg);
    Array& arr = a[1].array();
    if (arr.size() >= kMaxArrayLength) return a.raiseError(gen::Bound, kDimensionBound);
    Value v = a[2];
    arr.push(v);
    a.ret(std::move(v));
}

// ASIZE(array, n): grows with NILs or cuts; n below 0 is 0.
void fnAsize(Args& a) {
    if (!a.isArray(1) || !a.isNumber(2)) return a.argError(kAsizeArg);
    std::int64_t n = a.integer(2);
    if (n < 0) n = 0;
    if (static_cast<std::uint64_t>(n) > kMaxArrayLength) return a.raiseError(gen::Bound, kDimensionBound);
    a[1].array().resize(static_cast<std::size_t>(n));
    a.ret(a[1]);
}

// ADEL(array, pos, [lShrink]): removes the element, shifting the rest left;
// the last element becomes NIL (or the array shrinks with lShrink).
void fnAdel(Args& a) {
    if (!a.isArray(1)) return a.ret(Value());
    Array& arr = a[1].array();
    std::int64_t pos = a.integer(2, 0);
    if (a.isNumber(2) && arr.inRange(pos)) {
        auto& items = arr.items();
        items.erase(items.begin() + (pos - 1));
        if (!a.logical(3)) items.emplace_back();
    }
    a.ret(a[1]);
}

// AINS(array, pos, [value], [lGrow]): inserts NIL (or the value) at pos,
// shifting the rest right; the last element falls off (or the array grows
// with lGrow).
void fnAins(Args& a) {
    if (!a.isArray(1)) return a.ret(Value());
    Array& arr = a[1].array();
    std::int64_t pos = a.integer(2, 0);
    if (a.isNumber(2) && arr.inRange(pos)) {
        auto& items = arr.items();
        bool grow = a.logical(4);
        if (grow && items.size() >= kMaxArrayLength) return a.raiseError(gen::Bound, kDimensionBound);
        items.insert(items.begin() + (pos - 1), a[3]);
        if (!grow) items.pop_back();
    }
    a.ret(a[1]);
}

// AFILL(array, value, [start], [count]).
void fnAfill(Args& a) {
    if (!a.isArray(1)) return a.ret(Value());
    Array& arr = a[1].array();
    Span r = span(a, 3, 4, arr.size());
    for (std::size_t i = r.first; i <= r.last; ++i) arr.at(i) = a[2];
    a.ret(a[1]);
}

// ---- scanning and evaluating ----------------------------------------------------------

// The first position in the range whose element equals `wanted` (0 when
// none): one loop per kind of the sought value, the usual comparison only
// for elements held by reference.
std::size_t scanForValue(const Array& arr, Span r, const Value& wanted, bool exact, bool setExact) {
    const std::vector<Value>& items = arr.items();
    auto generic = [&](std::size_t i) { return valuesEqual(items[i - 1], wanted, exact, setExact); };
    switch (wanted.kind()) {
        case Kind::Number: {
            const double x = wanted.num();
            const bool whole = wanted.isIntegral();
            const std::int64_t xi = wanted.int64();
            for (std::size_t i = r.first; i <= r.last; ++i) {
                const Value& v = items[i - 1];
                if (v.isIntegral()) {
                    if (whole ? v.int64() == xi : static_cast<double>(v.int64()) == x) return i;
                } else if (v.isNumber()) {
                    if (v.num() == x) return i;
                } else if (v.isRef() && generic(i)) {
                    return i;
                }
            }
            return 0;
        }
        case Kind::Text:
        case Kind::Memo: {
            const std::string_view t = wanted.text();
            for (std::size_t i = r.first; i <= r.last; ++i) {
                const Value& v = items[i - 1];
                if (v.isText()) {
                    if (exact ? v.text() == t : valuesEqual(v, wanted, false, setExact)) return i;
                } else if (v.isRef() && generic(i)) {
                    return i;
                }
            }
            return 0;
        }
        case Kind::Date:
        case Kind::Logical:
        case Kind::Nil:
        case Kind::Array:
        case Kind::Hash:
        case Kind::Block:
        case Kind::Object:
        case Kind::Pointer: {
            // Same kind and same payload (identity for shared bodies).
            for (std::size_t i = r.first; i <= r.last; ++i) {
                const Value& v = items[i - 1];
                if (v.kind() == wanted.kind()) {
                    if (generic(i)) return i;
                } else if (v.isRef() && generic(i)) {
                    return i;
                }
            }
            return 0;
        }
        default:
            for (std::size_t i = r.first; i <= r.last; ++i)
                if (generic(i)) return i;
            return 0;
    }
}

// ASCAN(array, value | block, [start], [count], [lExact]): the position of
// the first element equal to the value (`=`: SET EXACT rules for texts, or
// `==` with lExact) or for which the block, given the element and its
// position, answers .T.; 0 when none.
void fnAscan(Args& a) {
    if (!a.isArray(1)) return a.ret(Value::integer(0));
    Value keep = a[1];
    Array& arr = keep.array();
    Span r = span(a, 3, 4, arr.size());
    if (a.isBlock(2)) {
        Value block = a[2];
        for (std::size_t i = r.first; i <= r.last && i <= arr.size(); ++i) {
            Value item = arr.at(i);
            if (isTrue(a.vm().eval(block, {item, Value::integer(static_cast<std::int64_t>(i))})))
                return a.ret(Value::integer(static_cast<std::int64_t>(i)));
        }
        return a.ret(Value::integer(0));
    }
    a.ret(Value::integer(static_cast<std::int64_t>(
        scanForValue(arr, r, a[2].deref(), a.logical(5), a.vm().settings().exact))));
}

// AEVAL(array, block, [start], [count]): evaluates the block with each
// element and its position; answers the array.
void fnAeval(Args& a) {
    if (!a.isArray(1) || !a.isBlock(2)) return a.argError(kAevalArg);
    Value keep = a[1];
    Value block = a[2];
    Array& arr = keep.array();
    Span r = span(a, 3, 4, arr.size());
    for (std::size_t i = r.first; i <= r.last && i <= arr.size(); ++i) {
        Value item = arr.at(i);
        a.vm().eval(block, {item, Value::integer(static_cast<std::int64_t>(i))});
    }
    a.ret(keep);
}

// ---- sorting ------------------------------------------------------------------------------

// Stable bottom-up merge sort that never assumes the ordering is
// consistent (a block may answer anything) and may throw from `before`.
template <class Before>
void mergeSort(std::vector<Value>& v, Before&& before) {
    const std::size_t n = v.size();
    if (n < 2) return;
    std::vector<Value> tmp(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            std::size_t mid = std::min(lo + width, n);
            std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) tmp[k++] = before(v[j], v[i]) ? std::move(v[j++]) : std::move(v[i++]);
            while (i < mid) tmp[k++] = std::move(v[i++]);
            while (j < hi) tmp[k++] = std::move(v[j++]);
        }
        v.swap(tmp);
    }
}

// Numbers only: sorts (value, position) pairs, which keeps equal numbers in
// their order (1 and 1.0 differ in format), then moves each element once to
// its place by following the cycles of the permutation. NaN sorts after
// everything, so the order stays total.
void sortNumbersInPlace(Value* items, std::size_t n) {
    std::vector<std::pair<double, std::uint32_t>> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        double d = items[i].num();
        keys[i] = {std::isnan(d) ? HUGE_VAL : d, static_cast<std::uint32_t>(i)};
    }
    std::sort(keys.begin(), keys.end());
    // Position k takes the element now at keys[k].second; a position whose
    // source is itself is done.
    for (std::size_t first = 0; first < n; ++first) {
        if (keys[first].second == first) continue;
        Value held = std::move(items[first]);
        std::size_t k = first;
        for (;;) {
            std::size_t from = keys[k].second;
            keys[k].second = static_cast<std::uint32_t>(k);
            if (from == first) {
                items[k] = std::move(held);
                break;
            }
            items[k] = std::move(items[from]);
            k = from;
        }
    }
}

// ASORT(array, [start], [count], [block]): sorts the range in place, stable.
// Without a block, ascending in xBase order (numbers, dates, logicals by
// value, texts byte by byte; values of different types by type). The block
// receives two elements and answers .T. when the first goes before the
// second.
void fnAsort(Args& a) {
    if (!a.isArray(1)) return a.ret(Value());
    Value keep = a[1];
    Array& arr = keep.array();
    Span r = span(a, 2, 3, arr.size());
    if (r.empty() || r.last == r.first) return a.ret(keep);
    auto first = arr.items().begin() + static_cast<std::ptrdiff_t>(r.first - 1);
    auto last = arr.items().begin() + static_cast<std::ptrdiff_t>(r.last);
    if (!a.isBlock(4)) {
        // The built-in order cannot fail: sort the elements where they are.
        if (std::all_of(first, last, [](const Value& v) { return v.isNumber(); }))
            sortNumbersInPlace(&*first, static_cast<std::size_t>(last - first));
        else
            std::stable_sort(first, last, [](const Value& x, const Value& y) { return compareForSort(x, y) < 0; });
        return a.ret(keep);
    }
    // A block may fail or change the array: sort a copy, write back at the end.
    std::vector<Value> work(first, last);
    Value block = a[4];
    Vm& vm = a.vm();
    mergeSort(work, [&](const Value& x, const Value& y) { return isTrue(vm.eval(block, {x, y})); });
    auto& now = arr.items();
    for (std::size_t k = 0; k < work.size() && r.first - 1 + k < now.size(); ++k)
        now[r.first - 1 + k] = std::move(work[k]);
    a.ret(keep);
}

// ---- copying ----------------------------------------------------------------------------

// ACOPY(source, target, [start], [count], [targetPos]): copies elements
// (nested arrays by reference) as far as both arrays reach; answers the
// target.
void fnAcopy(Args& a) {
    if (!a.isArray(1) || !a.isArray(2)) return a.ret(Value());
    Value src = a[1];
    Value dst = a[2];
    Span r = span(a, 3, 4, src.array().size());
    std::int64_t at = a.isNumber(5) ? a.integer(5) : 1;
    if (at < 1) at = 1;
    std::size_t dstSize = dst.array().size();
    if (!r.empty() && static_cast<std::uint64_t>(at) <= dstSize) {
        std::size_t n = std::min(r.last - r.first + 1, dstSize - static_cast<std::size_t>(at) + 1);
        std::vector<Value> piece(src.array().items().begin() + static_cast<std::ptrdiff_t>(r.first - 1),
                                 src.array().items().begin() + static_cast<std::ptrdiff_t>(r.first - 1 + n));
        for (std::size_t k = 0; k < n; ++k) dst.array().at(static_cast<std::size_t>(at) + k) = std::move(piece[k]);
    }
    a.ret(dst);
}

// ACLONE(array): a deep copy (nested arrays copied too).
void fnAclone(Args& a) { a.ret(a.isArray(1) ? cloneDeep(a[1]) : Value()); }

void fnAtail(Args& a) {
    if (!a.isArray(1) || a[1].array().empty()) return a.ret(Value());
    a.ret(a[1].array().items().back());
}

}  // namespace

void registerLibArrays(Registry& reg) {
    reg.add("ARRAY", &fnArray);
    reg.add("AADD", &fnAadd);
    reg.add("ASIZE", &fnAsize);
    reg.add("ADEL", &fnAdel);
    reg.add("AINS", &fnAins);
    reg.add("AFILL", &fnAfill);
    reg.add("ASCAN", &fnAscan);
    reg.add("AEVAL", &fnAeval);
    reg.add("ASORT", &fnAsort);
    reg.add("ACOPY", &fnAcopy);
    reg.add("ACLONE", &fnAclone);
    reg.add("ATAIL", &fnAtail);
}

}  // namespace zx::xbase
