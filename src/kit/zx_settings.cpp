/*
 * Reads and writes members of script objects by name from C++, chiefly those of the object held in
 * the variable OZX. readMember() and writeMember() use a per-VM cache of accessors and run script
 * methods where a member has them. plainSlot() and plainValue() instead settle once per class
 * whether a member is a bare slot and then reuse its index. Both ways compare the VM's method
 * epoch, so a changed class is looked up afresh. The typed readers sit on top and fall back to the
 * caller's default.
 */
#include "kit/zx_settings.h"

#include <functional>
#include <unordered_map>

#include "platform/codec.h"
#include "xbase/error.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Value;

namespace {

// How one member is reached on one class: its read and write accessors
// (null when the class has none: then its handler of unknown messages, if
// any, takes the send).
struct Accessors {
    const xbase::Method* read = nullptr;
    const xbase::Method* write = nullptr;
    // Both names are kept even when the method is null, because a send to the unknown-message
    // handler still needs them.
    xbase::Symbol* readName = nullptr;
    xbase::Symbol* writeName = nullptr;
    bool unknownHandled = false;
};

struct NameHash {
    using is_transparent = void;
    // With is_transparent, a lookup by string_view needs no temporary std::string on each call.
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The members found so far, per class; forgotten when any class changes
// (the VM's method epoch moves).
class MemberCache;
// The cache last asked for on this thread (every script call asks).
struct LastMemberCache {
    const xbase::Vm* vm = nullptr;
    MemberCache* cache = nullptr;
};
thread_local LastMemberCache lastMemberCache;

class MemberCache {
public:
    explicit MemberCache(xbase::Vm& vm) : vm_(vm), settingsName_(vm.symbol("OZX")) {}
    ~MemberCache() {
        // Without this the thread would keep a pointer to a destroyed cache, and a later VM at the
        // same address would match it.
        if (lastMemberCache.cache == this) lastMemberCache = {};
    }
    MemberCache(const MemberCache&) = delete;
    MemberCache& operator=(const MemberCache&) = delete;

    xbase::Symbol& settingsName() const noexcept { return *settingsName_; }

    // The reference stays good while entries are added, as unordered_map does not move its
    // elements, but the next epoch change clears it. Callers should not use it after running
    // script code.
    const Accessors& of(const xbase::Class& cls, std::string_view member) {
        if (epoch_ != vm_.methodEpoch()) {
            classes_.clear();
            epoch_ = vm_.methodEpoch();
        }
        auto& members = classes_[&cls];
        if (auto it = members.find(member); it != members.end()) return it->second;
        Accessors a;
        const std::string upper = platform::cp1252Upper(member);
        a.readName = vm_.symbol(upper);
        // A writer is the reader's name with an underscore in front: nWidth is read through NWIDTH
        // and written through _NWIDTH.
        a.writeName = vm_.symbol("_" + upper);
        a.read = cls.find(a.readName);
        a.write = cls.find(a.writeName);
        a.unknownHandled = cls.onError() != nullptr;
        // Stored under the spelling asked for, so nWidth and NWIDTH make two entries with the same
        // symbols. Members that were not found are stored too, which spares the next search.
        return members.emplace(std::string(member), a).first->second;
    }

private:
    xbase::Vm& vm_;
    xbase::Symbol* settingsName_;
    std::uint32_t epoch_ = 0;
    std::unordered_map<const xbase::Class*,
                       std::unordered_map<std::string, Accessors, NameHash, std::equal_to<>>>
        classes_;
};

MemberCache& cacheOf(xbase::Vm& vm) {
    LastMemberCache& last = lastMemberCache;
    if (last.vm == &vm) [[likely]]
        return *last.cache;
    MemberCache& cache = vm.extension<MemberCache>();
    last = {&vm, &cache};
    return cache;
}

// Sends through the found accessor (or the unknown-message handler); an
// error nobody resolves makes the send count as not made.
Value sendFound(xbase::Vm& vm, const Value& object, const xbase::Method* method, xbase::Symbol& name,
                std::span<Value> args, bool& delivered) {
    delivered = false;
    try {
        // With a method it is invoked directly; without one the ordinary send leads to the class's
        // handler of unknown messages.
        Value answer = method ? vm.invokeMethod(object, *method, name, args)
                              : vm.sendSymbol(object, name, args);
        delivered = true;
        return answer;
    } catch (const xbase::ErrorSignal&) {
        // Only script errors end here, as NIL with delivered still false. Other exceptions pass
        // through to the caller.
        return Value();
    }
}

}  // namespace

Value readMember(xbase::Vm& vm, const Value& object, std::string_view member) {
    const Value& o = object.deref();
    if (!o.isObject()) return Value();
    const Accessors& a = cacheOf(vm).of(o.object().cls(), member);
    // Neither a reader nor a handler: answers NIL without a send, so no script error is raised for
    // a missing member.
    if (a.read == nullptr && !a.unknownHandled) return Value();
    // A plain getter is read from its slot directly, with no call into the VM.
    if (a.read && a.read->kind == xbase::MethodKind::Getter) return o.object().slot(a.read->index);
    bool delivered = false;
    // The delivered flag is dropped, so a reader that fails looks like a member holding NIL.
    return sendFound(vm, o, a.read, *a.readName, {}, delivered);
}

bool writeMember(xbase::Vm& vm, const Value& object, std::string_view member, const Value& value) {
    const Value& o = object.deref();
    if (!o.isObject()) return false;
    const Accessors& a = cacheOf(vm).of(o.object().cls(), member);
    if (a.write == nullptr && !a.unknownHandled) return false;
    if (a.write && a.write->kind == xbase::MethodKind::Setter) {
        o.object().slot(a.write->index) = value.deref();
        return true;
    }
    // The arguments travel as a mutable span, so the const value is copied first. True means the
    // send completed, not that the method stored anything.
    Value arg = value;
    bool delivered = false;
    sendFound(vm, o, a.write, *a.writeName, std::span<Value>(&arg, 1), delivered);
    return delivered;
}

const xbase::Symbol& ZxSettings::variable() const { return cacheOf(vm_).settingsName(); }

Value ZxSettings::object() const {
    const xbase::Symbol& name = cacheOf(vm_).settingsName();
    // The variable may not exist yet, or may hold something else than an object. Both give NIL,
    // which readMember() answers with NIL and writeMember() with false.
    if (!name.memvar) return Value();
    const Value& v = name.memvar->value;
    return v.isObject() ? v : Value();
}

ZxSettings::Member::Member(std::string_view name) : name_(name), upper_(platform::cp1252Upper(name)) {}

namespace {

// How the class keeps a member: its slot when its reader and writer are the
// slot's own, else `absent` when the class does not answer it at all (no
// reader, and no handler of unknown messages beyond the open record's),
// else `notPlain`.
int plainIndex(MemberCache& cache, const xbase::Class& cls, std::string_view member, int notPlain, int absent) {
    const Accessors& a = cache.of(cls, member);
    const xbase::Method* otherwise = cls.onError();
    // Reader and writer must share one slot. A getter on slot 4 with a setter on slot 4 gives 4;
    // if the writer is a method, using the slot would bypass it, so the member is not plain.
    if (a.read && a.write && a.read->kind == xbase::MethodKind::Getter &&
        a.write->kind == xbase::MethodKind::Setter && a.write->index == a.read->index)
        return a.read->index;
    if (!a.read && (!otherwise || otherwise->fn == &xbase::openRecordOnError)) return absent;
    return notPlain;
}

}  // namespace

const Value ZxSettings::MemberSet::absent_;

// Nothing counts as plain until bindFound() has filled the indexes, which run parallel to the
// names.
ZxSettings::MemberSet::MemberSet(std::initializer_list<std::string_view> names) : index_(names.size(), kNotPlain) {
    names_.reserve(names.size());
    for (std::string_view n : names) names_.push_back(platform::cp1252Upper(n));
}

void ZxSettings::bindFound(const xbase::Class& cls, const MemberSet& set) const {
    MemberCache& cache = cacheOf(vm_);
    for (std::size_t i = 0; i < set.names_.size(); ++i)
        set.index_[i] = plainIndex(cache, cls, set.names_[i], MemberSet::kNotPlain, MemberSet::kAbsent);
    // VM, class and epoch record what the indexes were found for; when one of them differs, the
    // indexes no longer apply.
    set.vm_ = &vm_;
    set.cls_ = &cls;
    set.epoch_ = vm_.methodEpoch();
}

xbase::Value* ZxSettings::plainSlot(const Value& object, const Member& m) const {
    if (!object.isObject()) return nullptr;
    xbase::Object& o = object.object();
    const xbase::Class& cls = o.cls();
    // Looks the member up again only when the VM, the class or the epoch has changed; otherwise
    // the stored index is used.
    if (m.vm_ != &vm_ || m.cls_ != &cls || m.epoch_ != vm_.methodEpoch()) {
        m.index_ = plainIndex(cacheOf(vm_), cls, m.name_, Member::kNotPlain, Member::kAbsent);
        m.vm_ = &vm_;
        m.cls_ = &cls;
        m.epoch_ = vm_.methodEpoch();
    }
    // Confirms the index against the class's slot count and slot name before it is used, so a
    // mismatch gives null and not another member's value.
    if (m.index_ < 0 || m.index_ >= cls.slotCount() || cls.slotName(m.index_) != m.upper_) return nullptr;
    return &o.slot(m.index_);
}

const xbase::Value* ZxSettings::plainValue(const Value& object, const Member& m) const {
    // Three outcomes: the slot itself, a shared NIL for a member the class does not have, or null
    // when the value has to be fetched with a send. index_ may be read afterwards because
    // plainSlot() has just refreshed it for this object.
    if (const Value* v = plainSlot(object, m)) return v;
    static const Value absent;
    return object.isObject() && m.index_ == Member::kAbsent ? &absent : nullptr;
}

Value ZxSettings::get(std::string_view member) const { return readMember(vm_, object(), member); }

Value ZxSettings::get(std::string_view member, const Value& otherwise) const {
    Value v = get(member);
    // A member that holds NIL cannot be told from a missing one; both give the default.
    return v.isNil() ? otherwise : v;
}

bool ZxSettings::set(std::string_view member, const Value& value) const {
    return writeMember(vm_, object(), member, value);
}

bool ZxSettings::logical(std::string_view member, bool otherwise) const {
    const Value v = get(member);
    // No conversion takes place: a member holding the number 1 gives the default, not true. text()
    // and number() are equally strict.
    return v.isLogical() ? v.logical() : otherwise;
}

std::string ZxSettings::text(std::string_view member, std::string_view otherwise) const {
    const Value v = get(member);
    return v.isText() ? std::string(v.text()) : std::string(otherwise);
}

double ZxSettings::number(std::string_view member, double otherwise) const {
    const Value v = get(member);
    return v.isNumber() ? v.num() : otherwise;
}

bool ZxSettings::logicalDefaulted(std::string_view member, bool otherwise) const {
    const Value v = get(member);
    if (v.isLogical()) return v.logical();
    // The default is written back only over NIL. With a default of true, NIL becomes .T. in the
    // object, while a member holding 5 keeps the 5 and the caller still gets true. A failed write
    // is ignored.
    if (v.isNil()) set(member, Value(otherwise));
    return otherwise;
}

std::string ZxSettings::textDefaulted(std::string_view member, std::string_view otherwise) const {
    const Value v = get(member);
    if (v.isText()) return std::string(v.text());
    // The same rule for text: only NIL is filled in, and a value of another type stays in the
    // object.
    if (v.isNil()) set(member, Value(otherwise));
    return std::string(otherwise);
}

}  // namespace zx::kit
