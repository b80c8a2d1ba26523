#include "xbase/reflection.h"

#include <unordered_map>

#include "platform/codec.h"
#include "xbase/error.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::xbase {

using platform::trimBlanks;

namespace {

// The method the class answers for an upper-case name, without creating a
// symbol for a name nobody used.
const Method* lookup(const Class& cls, std::string_view upper) {
    Symbol* s = cls.vm().findSymbol(upper);
    return s ? cls.find(s) : nullptr;
}

bool isAccessor(MethodKind k) noexcept {
    return k == MethodKind::Getter || k == MethodKind::Setter || k == MethodKind::ClassGetter ||
           k == MethodKind::ClassSetter;
}

}  // namespace

std::string memberName(std::string_view name) { return platform::cp1252Upper(trimBlanks(name)); }

bool isUniversalMessage(std::string_view m) noexcept {
    return m == "CLASSNAME" || m == "ISKINDOF" || m == "NEW" || m == "SUPER";
}

bool hasMessage(const Class& cls, std::string_view message) {
    std::string up = memberName(message);
    if (up.empty()) return false;
    return lookup(cls, up) != nullptr || isUniversalMessage(up);
}

bool hasMessage(const Value& object, std::string_view message) {
    const Value& o = object.deref();
    return o.isObject() && hasMessage(o.object().cls(), message);
}

bool hasData(const Class& cls, std::string_view name) {
    const Method* m = lookup(cls, memberName(name));
    return m && (m->kind == MethodKind::Getter || m->kind == MethodKind::ClassGetter);
}

bool hasMethod(const Class& cls, std::string_view name) {
    std::string up = memberName(name);
    const Method* m = lookup(cls, up);
    if (m) return !isAccessor(m->kind);
    return isUniversalMessage(up);
}

Value sendQuietly(Vm& vm, const Value& object, std::string_view message, std::span<const Value> args,
                  bool* delivered) {
    if (delivered) *delivered = false;
    const Value& o = object.deref();
    if (!o.isObject()) return Value();
    const Class& cls = o.object().cls();
    if (!hasMessage(cls, message) && cls.onError() == nullptr) return Value();
    try {
        Value answer = vm.send(o, message, args);
        if (delivered) *delivered = true;
        return answer;
    } catch (const ErrorSignal&) {
        return Value();
    }
}

Value readData(Vm& vm, const Value& object, std::string_view name) {
    const Value& o = object.deref();
    if (!o.isObject() || !hasData(o.object().cls(), name)) return Value();
    return vm.send(o, memberName(name), {});
}

std::vector<std::string> messageList(const Class& cls, MessageKinds kinds) {
    std::vector<const Class*> chain;
    for (const Class* c = &cls; c; c = c->parent()) chain.push_back(c);
    std::vector<std::pair<std::string, MethodKind>> entries;
    std::unordered_map<std::string, std::size_t> seen;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const Method* m : (*it)->ownMethods()) {
            const std::string& name = m->name->name;
            auto [pos, added] = seen.try_emplace(name, entries.size());
            if (added) entries.emplace_back(name, m->kind);
            else entries[pos->second].second = m->kind;
        }
    }
    auto pick = [&](auto&& want, std::vector<std::string>& out) {
        for (const auto& [name, kind] : entries)
            if (want(kind)) out.push_back(name);
    };
    std::vector<std::string> out;
    auto instance = [](MethodKind k) { return k == MethodKind::Getter; };
    auto classData = [](MethodKind k) { return k == MethodKind::ClassGetter; };
    switch (kinds) {
        case MessageKinds::AllData:
            pick(instance, out);
            pick(classData, out);
            break;
        case MessageKinds::InstanceData: pick(instance, out); break;
        case MessageKinds::ClassData: pick(classData, out); break;
        case MessageKinds::Methods: pick([](MethodKind k) { return !isAccessor(k); }, out); break;
    }
    return out;
}

std::vector<std::pair<std::string, Value>> valueList(const Value& object) {
    std::vector<std::pair<std::string, Value>> out;
    const Value& o = object.deref();
    if (!o.isObject()) return out;
    Object& obj = o.object();
    for (std::string& name : messageList(obj.cls(), MessageKinds::InstanceData)) {
        const Method* m = lookup(obj.cls(), name);
        Value v = m ? obj.slot(m->index) : Value();
        out.emplace_back(std::move(name), std::move(v));
    }
    return out;
}

int ensureMember(Class& cls, std::string_view name, Value init) {
    std::string up = memberName(name);
    if (up.empty() || isUniversalMessage(up)) return -1;
    if (const Method* m = lookup(cls, up)) {
        if (m->kind != MethodKind::Getter) return -1;
        if (!lookup(cls, "_" + up)) return cls.addData(up, cls.slotInit(m->index));  // restores the accessor pair
        return m->index;
    }
    return cls.addData(up, std::move(init));
}

Value assignMember(Vm& vm, const Value& object, std::string_view name, Value value) {
    const Value& o = object.deref();
    std::string up = memberName(name);
    std::string setter = "_" + up;
    if (!o.isObject() || up.empty()) return raiseMessageNotUnderstood(vm, o, setter, std::span<const Value>(&value, 1));
    Class& cls = o.object().cls();
    if (ensureMember(cls, up) < 0 && !hasMessage(cls, setter))
        return raiseMessageNotUnderstood(vm, o, setter, std::span<const Value>(&value, 1));
    return vm.send(o, setter, std::span<const Value>(&value, 1));
}

void openRecordOnError(Args& a) {
    std::string message = memberName(a.text(1));
    if (message.size() > 1 && message[0] == '_') {
        Value self = a.self();
        return a.ret(assignMember(a.vm(), self, std::string_view(message).substr(1), a.arg(2)));
    }
    a.ret(Value());
}

Value raiseMessageNotUnderstood(Vm& vm, const Value& object, std::string_view message, std::span<const Value> args) {
    std::string name = memberName(message);
    bool assignment = name.size() > 1 && name[0] == '_';
    ErrorSpec desc;
    desc.genCode = assignment ? gen::NoVarMethod : gen::NoMethod;
    desc.subCode = assignment ? sub::NoMember : sub::NoMethod;
    desc.operation = assignment ? name.substr(1) : name;
    desc.args.push_back(object.deref());
    for (const Value& v : args) desc.args.push_back(v.deref());
    desc.hasArgs = true;
    desc.flags = CanSubstitute;
    return raiseSubstitute(vm, std::move(desc));
}

int classHandle(const Registry& reg, const Class* cls) noexcept {
    const auto& all = reg.allClasses();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].get() == cls) return static_cast<int>(i + 1);
    return 0;
}

Class* classOf(const Registry& reg, const Value& v) {
    const Value& x = v.deref();
    if (x.isObject()) return &x.object().cls();
    if (x.isText()) {
        std::string_view name = trimBlanks(x.text());
        return name.empty() ? nullptr : reg.findClass(name);
    }
    if (x.isNumber()) {
        std::int64_t h = x.int64();
        const auto& all = reg.allClasses();
        if (h >= 1 && static_cast<std::uint64_t>(h) <= all.size()) return all[static_cast<std::size_t>(h - 1)].get();
    }
    return nullptr;
}

Value cloneObject(const Value& object) {
    const Value& o = object.deref();
    if (!o.isObject()) return o;
    Object& src = o.object();
    Rc<Object> copy = makeRc<Object>(&src.cls());
    copy->slots() = src.slots();
    return Value(std::move(copy));
}

}  // namespace zx::xbase
