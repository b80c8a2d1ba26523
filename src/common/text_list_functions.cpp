// List helpers under their script names: GETFROMLIST, AUNIQUE, ARREDUCE,
// ADEPURA and AINSERTAR.
#include <algorithm>

#include "common/common_functions.h"
#include "common/messages_text.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/operators.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::common {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

constexpr int kListArg = 4011;

// GETFROMLIST(cValue, aList): the first entry that begins with the value, else
// the first entry; the value itself when it is not a text or there is no list.
void fnGetfromlist(Args& a) {
    const Value& v = a[1];
    if (!a.isArray(2) || !v.isText() || a[2].array().empty()) return a.ret(v);
    const std::string_view prefix = v.text();
    for (const Value& item : a[2].array().items())
        if (item.isText() && item.text().substr(0, prefix.size()) == prefix) return a.ret(item);
    a.ret(a[2].array().at(1));
}

// AUNIQUE(aList): a new list of the distinct values (==), first seen first.
void fnAunique(Args& a) {
    if (!a.isArray(1)) return a.argError(kListArg);
    auto out = Array::make();
    for (const Value& item : a[1].array().items()) {
        const bool seen = std::any_of(out->items().begin(), out->items().end(), [&](const Value& kept) {
            return xbase::valuesEqual(kept, item, true, false);
        });
        if (!seen) out->push(item);
    }
    a.ret(Value(out));
}

// ARREDUCE(aList, nPos): the entry removed and the list shortened; a nested
// list has its entries set to NIL first. A position outside the list
// changes nothing.
void fnArreduce(Args& a) {
    if (!a.isArray(1) || !a.isNumber(2)) return a.argError(kListArg);
    Array& list = a[1].array();
    const std::int64_t pos = a.integer(2);
    if (list.inRange(pos)) {
        Value& entry = list.at(static_cast<std::size_t>(pos));
        if (entry.isArray())
            for (Value& inner : entry.array().items()) inner = Value();
        list.items().erase(list.items().begin() + (pos - 1));
    }
    a.ret(a[1]);
}

// ADEPURA(aList, [bCondition]): every entry for which the block yields .T.
// removed. Without a block an entry goes when it is empty, or, for a list of
// more than one element, when its first element is empty.
void fnAdepura(Args& a) {
    if (!a.isArray(1) || (a.has(2) && !a.isBlock(2))) return a.argError(kListArg);
    const Value list = a[1];
    const Value block = a[2];
    std::vector<Value>& items = list.array().items();
    std::size_t i = 0;
    while (i < items.size()) {
        const Value entry = items[i];
        bool drop;
        if (block.isBlock()) {
            const Value r = a.vm().eval(block, {entry});
            drop = r.isLogical() && r.logical();
        } else if (entry.isArray() && entry.array().size() > 1) {
            drop = isEmptyValue(entry.array().at(1));
        } else {
            drop = isEmptyValue(entry);
        }
        // The block may have changed the list: find the entry again.
        if (i >= items.size()) break;
        if (drop) items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        else ++i;
    }
    a.ret(list);
}

// AINSERTAR(aList, [nPos], xValue): the value inserted at the position (after
// the end by default; positions outside the list insert at its nearer end).
void fnAinsertar(Args& a) {
    if (!a.isArray(1) || (a.has(2) && !a.isNumber(2))) return a.argError(kListArg);
    std::vector<Value>& items = a[1].array().items();
    const auto size = static_cast<std::int64_t>(items.size());
    const std::int64_t pos = std::clamp<std::int64_t>(a.has(2) ? a.integer(2) : size + 1, 1, size + 1);
    items.insert(items.begin() + (pos - 1), a[3]);
    a.ret(a[1]);
}

}  // namespace

void registerListFunctions(xbase::Registry& reg) {
    reg.add("GETFROMLIST", &fnGetfromlist);
    reg.add("AUNIQUE", &fnAunique);
    reg.add("ARREDUCE", &fnArreduce);
    reg.add("ADEPURA", &fnAdepura);
    reg.add("AINSERTAR", &fnAinsertar);
}

}  // namespace zx::common
