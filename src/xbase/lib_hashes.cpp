// Hash functions: HB_HASH HB_HGET HB_HGETDEF HB_HSET HB_HHASKEY HB_HPOS
// HB_HDEL HB_HDELAT HB_HKEYS HB_HVALUES HB_HKEYAT HB_HVALUEAT HB_HCLONE
// HB_HCLEAR HB_HEVAL HB_HSCAN HB_HCASEMATCH HB_HSETCASEMATCH HB_HDEFAULT
// HB_HSETDEFAULT HB_HAUTOADD HB_HSETAUTOADD.
//
// Keys are texts, numbers, dates or logicals; anything else, or a first
// argument that is not a hash, raises the argument error. Positions are
// 1-based in insertion order; a missing key (HB_HGET) or a position outside
// the hash raises the bound error (substitutable).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/hash.h"
#include "xbase/operators.h"
#include "xbase/registry.h"
#include "xbase/value.h"
#include "xbase/vm.h"

namespace zx::xbase {

namespace {

constexpr int kHashArg = 1123;
constexpr int kHashBound = 1132;

// A hash first and a valid key second.
bool hashAndKey(const Args& a) { return a.isHash(1) && Hash::isValidKey(a[2]); }

// The 0-based entry at the 1-based position of argument n, or -1.
std::int64_t entryIndex(const Args& a, int n) {
    if (!a.isNumber(n)) return -1;
    std::int64_t pos = a.integer(n);
    if (pos < 1 || static_cast<std::uint64_t>(pos) > a[1].hash().size()) return -1;
    return pos - 1;
}

// HB_HASH(k1, v1, k2, v2, ...).
void fnHbHash(Args& a) {
    if (a.count() % 2 != 0) return a.argError(kHashArg);
    Rc<Hash> h = Hash::make();
    for (int i = 1; i < a.count(); i += 2) {
        if (!Hash::isValidKey(a[i])) return a.argError(kHashArg);
        h->set(a[i], a[i + 1]);
    }
    a.ret(Value(h));
}

// HB_HGET(hash, key): the value; a missing key gives the hash's default
// value when it has one, else the bound error.
void fnHbHget(Args& a) {
    if (!hashAndKey(a)) return a.argError(kHashArg);
    Hash& h = a[1].hash();
    if (const Value* v = h.get(a[2])) return a.ret(*v);
    if (!h.defaultValue.isNil()) return a.ret(h.defaultValue.isArray() || h.defaultValue.isHash()
                                                  ? cloneDeep(h.defaultValue) : h.defaultValue);
    a.raiseError(gen::Bound, kHashBound);
}

// HB_HGETDEF(hash, key, [default]): the value, or the default.
void fnHbHgetdef(Args& a) {
    if (!hashAndKey(a)) return a.argError(kHashArg);
    const Value* v = a[1].hash().get(a[2]);
    a.ret(v ? *v : a[3]);
}

void fnHbHset(Args& a) {
    if (!hashAndKey(a)) return a.argError(kHashArg);
    a[1].hash().set(a[2], a[3]);
    a.ret(a[1]);
}

// HB_HHASKEY(hash, key, [@pos]).
void fnHbHhaskey(Args& a) {
    if (!hashAndKey(a)) return a.argError(kHashArg);
    auto pos = a[1].hash().find(a[2]);
    a.setRef(3, Value::integer(pos ? static_cast<std::int64_t>(*pos + 1) : 0));
    a.ret(Value(pos.has_value()));
}

void fnHbHpos(Args& a) {
    if (!hashAndKey(a)) return a.argError(kHashArg);
    auto pos = a[1].hash().find(a[2]);
    a.ret(Value::integer(pos ? static_cast<std::int64_t>(*pos + 1) : 0));
}

void fnHbHdel(Args& a) {
    if (!hashAndKey(a)) return a.argError(kHashArg);
    a[1].hash().remove(a[2]);
    a.ret(a[1]);
}

void fnHbHdelat(Args& a) {
    if (!a.isHash(1) || !a.isNumber(2)) return a.argError(kHashArg);
    std::int64_t i = entryIndex(a, 2);
    if (i < 0) return a.raiseError(gen::Bound, kHashBound);
    a[1].hash().removeAt(static_cast<std::size_t>(i));
    a.ret(a[1]);
}

void fnHbHkeys(Args& a) {
    if (!a.isHash(1)) return a.argError(kHashArg);
    const Hash& h = a[1].hash();
    std::vector<Value> keys;
    keys.reserve(h.size());
    for (const auto& e : h.entries()) keys.push_back(e.key);
    a.ret(Value(Array::of(std::move(keys))));
}

void fnHbHvalues(Args& a) {
    if (!a.isHash(1)) return a.argError(kHashArg);
    const Hash& h = a[1].hash();
    std::vector<Value> values;
    values.reserve(h.size());
    for (const auto& e : h.entries()) values.push_back(e.value);
    a.ret(Value(Array::of(std::move(values))));
}

void fnHbHkeyat(Args& a) {
    if (!a.isHash(1) || !a.isNumber(2)) return a.argError(kHashArg);
    std::int64_t i = entryIndex(a, 2);
    if (i < 0) return a.raiseError(gen::Bound, kHashBound);
    a.ret(a[1].hash().entry(static_cast<std::size_t>(i)).key);
}

// HB_HVALUEAT(hash, pos, [new]): the value at the position (replaced first
// when a new value is given).
void fnHbHvalueat(Args& a) {
    if (!a.isHash(1) || !a.isNumber(2)) return a.argError(kHashArg);
    std::int64_t i = entryIndex(a, 2);
    if (i < 0) return a.raiseError(gen::Bound, kHashBound);
    Value& slot = a[1].hash().valueAt(static_cast<std::size_t>(i));
    if (a.count() >= 3) slot = a[3];
    a.ret(slot);
}

// HB_HCLONE(hash): a copy; nested arrays and hashes are copied too.
void fnHbHclone(Args& a) {
    if (!a.isHash(1)) return a.argError(kHashArg);
    a.ret(cloneDeep(a[1]));
}

void fnHbHclear(Args& a) {
    if (!a.isHash(1)) return a.argError(kHashArg);
    a[1].hash().clear();
    a.ret(a[1]);
}

// HB_HEVAL(hash, block): the block gets key, value and position of each entry.
void fnHbHeval(Args& a) {
    if (!a.isHash(1) || !a.isBlock(2)) return a.argError(kHashArg);
    Value keep = a[1];
    Value block = a[2];
    for (std::size_t i = 0; i < keep.hash().size(); ++i) {
        Hash::Entry e = keep.hash().entry(i);
        a.vm().eval(block, {e.key, e.value, Value::integer(static_cast<std::int64_t>(i + 1))});
    }
    a.ret(keep);
}

// HB_HSCAN(hash, value | block): position of the first entry whose value is
// equal (`==`), or for which the block (key, value, position) answers .T.
void fnHbHscan(Args& a) {
    if (!a.isHash(1)) return a.argError(kHashArg);
    Value keep = a[1];
    const bool byBlock = a.isBlock(2);
    Value wanted = a[2];
    for (std::size_t i = 0; i < keep.hash().size(); ++i) {
        Hash::Entry e = keep.hash().entry(i);
        bool hit;
        if (byBlock) {
            Value r = a.vm().eval(wanted, {e.key, e.value, Value::integer(static_cast<std::int64_t>(i + 1))});
            hit = r.isLogical() && r.logical();
        } else {
            hit = valuesEqual(e.value, wanted, true, true);
        }
        if (hit) return a.ret(Value::integer(static_cast<std::int64_t>(i + 1)));
    }
    a.ret(Value::integer(0));
}

// HB_HCASEMATCH(hash, [lOn]): the previous setting; sets it when given.
void fnHbHcasematch(Args& a) {
    if (!a.isHash(1) || (a.has(2) && !a.isLogical(2))) return a.argError(kHashArg);
    Hash& h = a[1].hash();
    bool old = h.caseMatch();
    if (a.has(2)) h.setCaseMatch(a.logical(2));
    a.ret(Value(old));
}

void fnHbHsetcasematch(Args& a) {
    if (!a.isHash(1) || !a.isLogical(2)) return a.argError(kHashArg);
    a[1].hash().setCaseMatch(a.logical(2));
    a.ret(a[1]);
}

// HB_HDEFAULT(hash, [value]): the previous default value; sets it when given.
void fnHbHdefault(Args& a) {
    if (!a.isHash(1)) return a.argError(kHashArg);
    Hash& h = a[1].hash();
    Value old = h.defaultValue;
    if (a.count() >= 2) h.defaultValue = a[2];
    a.ret(std::move(old));
}

void fnHbHsetdefault(Args& a) {
    if (!a.isHash(1)) return a.argError(kHashArg);
    a[1].hash().defaultValue = a[2];
    a.ret(a[1]);
}

// HB_HAUTOADD(hash, [lOn]): whether `h[k] := v` may add keys.
void fnHbHautoadd(Args& a) {
    if (!a.isHash(1) || (a.has(2) && !a.isLogical(2))) return a.argError(kHashArg);
    Hash& h = a[1].hash();
    bool old = h.autoAdd;
    if (a.has(2)) h.autoAdd = a.logical(2);
    a.ret(Value(old));
}

void fnHbHsetautoadd(Args& a) {
    if (!a.isHash(1) || !a.isLogical(2)) return a.argError(kHashArg);
    a[1].hash().autoAdd = a.logical(2);
    a.ret(a[1]);
}

}  // namespace

void registerLibHashes(Registry& reg) {
    reg.add("HB_HASH", &fnHbHash);
    reg.add("HB_HGET", &fnHbHget);
    reg.add("HB_HGETDEF", &fnHbHgetdef);
    reg.add("HB_HSET", &fnHbHset);
    reg.add("HB_HHASKEY", &fnHbHhaskey);
    reg.add("HB_HPOS", &fnHbHpos);
    reg.add("HB_HDEL", &fnHbHdel);
    reg.add("HB_HDELAT", &fnHbHdelat);
    reg.add("HB_HKEYS", &fnHbHkeys);
    reg.add("HB_HVALUES", &fnHbHvalues);
    reg.add("HB_HKEYAT", &fnHbHkeyat);
    reg.add("HB_HVALUEAT", &fnHbHvalueat);
    reg.add("HB_HCLONE", &fnHbHclone);
    reg.add("HB_HCLEAR", &fnHbHclear);
    reg.add("HB_HEVAL", &fnHbHeval);
    reg.add("HB_HSCAN", &fnHbHscan);
    reg.add("HB_HCASEMATCH", &fnHbHcasematch);
    reg.add("HB_HSETCASEMATCH", &fnHbHsetcasematch);
    reg.add("HB_HDEFAULT", &fnHbHdefault);
    reg.add("HB_HSETDEFAULT", &fnHbHsetdefault);
    reg.add("HB_HAUTOADD", &fnHbHautoadd);
    reg.add("HB_HSETAUTOADD", &fnHbHsetautoadd);
}

}  // namespace zx::xbase
