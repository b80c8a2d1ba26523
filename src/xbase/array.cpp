#include "xbase/array.h"

#include "xbase/hash.h"

namespace zx::xbase {

namespace {
Value cloneDeepAt(const Value& v, int depth) {
    // Nesting deeper than this is a cycle or a pathological structure:
    // the rest is shared rather than copied.
    if (depth > 256) return v;
    if (v.isArray()) {
        const auto& src = v.array().items();
        std::vector<Value> out;
        out.reserve(src.size());
        for (const Value& item : src) out.push_back(cloneDeepAt(item, depth + 1));
        return Value(Array::of(std::move(out)));
    }
    if (v.isHash()) {
        Rc<Hash> h = v.hash().copy();
        for (std::size_t i = 0; i < h->size(); ++i) h->valueAt(i) = cloneDeepAt(h->entry(i).value, depth + 1);
        return Value(h);
    }
    return v;
}
}  // namespace

Value cloneDeep(const Value& v) { return cloneDeepAt(v, 0); }

}  // namespace zx::xbase
