#include "common/value_list.h"

#include "xbase/args.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::common {

using xbase::Value;

namespace {

bool isNilMarker(const Value& v) { return v.isText() && v.text() == kNilMarker; }

void fnVp(xbase::Args& a) { a.ret(vp(a.vm(), a[1], a[2])); }

}  // namespace

std::size_t ValueList::entryOf(std::string_view name, bool& added) {
    std::string key(name);
    if (auto it = index_.find(key); it != index_.end()) {
        added = false;
        return it->second;
    }
    added = true;
    entries_.emplace_back(key, Value());
    index_.emplace(std::move(key), entries_.size() - 1);
    return entries_.size() - 1;
}

Value ValueList::get(std::string_view name) {
    bool added = false;
    return entries_[entryOf(name, added)].second;
}

Value ValueList::put(std::string_view name, const Value& value) {
    bool added = false;
    Value& slot = entries_[entryOf(name, added)].second;
    slot = isNilMarker(value) ? Value() : value;
    return added ? slot : Value();
}

void ValueList::clear() {
    // Values first: an entry's value may hold the list's last reference to
    // an object whose End reads the list again.
    std::vector<std::pair<std::string, Value>> old;
    old.swap(entries_);
    index_.clear();
    for (auto& entry : old) entry.second = Value();
}

ValueList& valueList(xbase::Vm& vm) { return vm.extension<ValueList>(); }

Value vp(xbase::Vm& vm, const Value& name, const Value& value) {
    if (!name.isText()) return Value();
    ValueList& list = valueList(vm);
    if (name.text() == kNilMarker) {
        list.clear();
        return Value();
    }
    if (value.isNil()) return list.get(name.text());
    return list.put(name.text(), value);
}

void registerValueList(xbase::Registry& reg) { reg.add("VP", &fnVp); }

}  // namespace zx::common
