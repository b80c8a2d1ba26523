// The program's settings object, the public variable oZx, seen from C++.
//
// Every area reads and writes oZx members through this view. A member is
// found once per class of the settings object (its accessor method, or
// the class's handler of unknown messages) and kept until the class
// changes, so a read of a data member is a slot read.
//
// While there is no settings object (oZx does not hold an object) or it
// does not answer a member, reads answer NIL (or the caller's default) and
// writes are dropped. A member whose accessor fails with an error nobody
// resolves reads as missing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/object.h"
#include "xbase/value.h"
#include "xbase/vm.h"

namespace zx::xbase {
class Vm;
class Class;
struct Symbol;
}

namespace zx::kit {

class ZxSettings {
public:
    explicit ZxSettings(xbase::Vm& vm) noexcept : vm_(vm) {}

    // The object in the public variable oZx, or NIL.
    xbase::Value object() const;
    // The symbol of the variable oZx (object() reads its cell).
    const xbase::Symbol& variable() const;
    // Whether a settings object is there to read and write.
    bool exists() const { return object().isObject(); }

    // oZx:member; NIL when the object or the member is missing.
    xbase::Value get(std::string_view member) const;
    // oZx:member; `otherwise` when it is missing or NIL.
    xbase::Value get(std::string_view member, const xbase::Value& otherwise) const;
    // oZx:member := value; false when there is no object or it cannot take it.
    bool set(std::string_view member, const xbase::Value& value) const;

    // Typed reads: `otherwise` unless the member holds a value of the type.
    bool logical(std::string_view member, bool otherwise) const;
    std::string text(std::string_view member, std::string_view otherwise = {}) const;
    double number(std::string_view member, double otherwise) const;

    // A member defaulted on first use: one that reads NIL is given the
    // default (when there is a settings object) and the default answers.
    bool logicalDefaulted(std::string_view member, bool otherwise) const;
    std::string textDefaulted(std::string_view member, std::string_view otherwise) const;

    // A member read or written on every script call, kept by its caller:
    // how the settings object's class keeps it, found through the view's
    // member cache once per class and kept until the class changes.
    class Member {
    public:
        explicit Member(std::string_view name);
        const std::string& name() const noexcept { return upper_; }

    private:
        friend class ZxSettings;
        std::string name_, upper_;
        mutable const xbase::Vm* vm_ = nullptr;
        mutable const xbase::Class* cls_ = nullptr;
        mutable std::uint32_t epoch_ = 0;
        mutable int index_ = kNotPlain;
        static constexpr int kNotPlain = -1;  // reached through its messages
        static constexpr int kAbsent = -2;    // no such member: reads as NIL
    };
    // The member's slot in `object` (the settings object, as object()
    // answered it) when its class keeps the member as plain data (its
    // reader and writer are the slot's own), else null: the member is then
    // read and written through get() and set().
    xbase::Value* plainSlot(const xbase::Value& object, const Member& m) const;
    // The member's value when it is plain data or the class has no such
    // member (NIL), else null.
    const xbase::Value* plainValue(const xbase::Value& object, const Member& m) const;

    // Members read or written together on every script call. They are found
    // together once per class of the settings object (again when a class
    // changes); while the object's class stays the same, bind() is one
    // compare and each member a slot read. A set belongs to one VM: it is
    // kept with that VM's own state (vm.extension<T>()), never beyond it.
    class MemberSet {
    public:
        MemberSet(std::initializer_list<std::string_view> names);
        std::size_t size() const noexcept { return names_.size(); }
        const std::string& name(std::size_t i) const noexcept { return names_[i]; }

        // After bind() answered true for `object`: member i's slot when the
        // class keeps it as plain data, else null (read and write it through
        // get() and set()).
        xbase::Value* plainSlot(xbase::Object& object, std::size_t i) const {
            const int k = index_[i];
            return k >= 0 ? &object.slot(k) : nullptr;
        }
        // The same, answering NIL when the class has no such member.
        const xbase::Value* plainValue(xbase::Object& object, std::size_t i) const {
            const int k = index_[i];
            if (k >= 0) return &object.slot(k);
            return k == kAbsent ? &absent_ : nullptr;
        }

    private:
        friend class ZxSettings;
        std::vector<std::string> names_;  // upper case
        mutable std::vector<int> index_;  // per member: its slot, or one of these
        static constexpr int kNotPlain = -1;  // reached through its messages
        static constexpr int kAbsent = -2;    // no such member: reads as NIL
        mutable const xbase::Vm* vm_ = nullptr;
        mutable const xbase::Class* cls_ = nullptr;
        mutable std::uint32_t epoch_ = 0;
        static const xbase::Value absent_;
    };
    // Binds the set to `object`'s class; false when `object` is not an object.
    bool bind(const xbase::Value& object, const MemberSet& set) const {
        if (!object.isObject()) return false;
        if (set.cls_ == &object.object().cls() && set.epoch_ == vm_.methodEpoch() && set.vm_ == &vm_) [[likely]]
            return true;
        bindFound(object.object().cls(), set);
        return true;
    }

protected:
    xbase::Vm& vm() const noexcept { return vm_; }

private:
    void bindFound(const xbase::Class& cls, const MemberSet& set) const;
    xbase::Vm& vm_;
};

// obj:member of any object, found as the view finds oZx members: NIL when
// the object does not answer it or the send fails unresolved.
xbase::Value readMember(xbase::Vm& vm, const xbase::Value& object, std::string_view member);
// obj:member := value; false when the object cannot take it.
bool writeMember(xbase::Vm& vm, const xbase::Value& object, std::string_view member, const xbase::Value& value);

}  // namespace zx::kit
