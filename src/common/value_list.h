// The value list: one list per running program of {name, value} entries
// through which windows and scripts hand values to one another (VP).
//
// Names are compared exactly (case and length). An entry may hold NIL. The
// text made of the single character of code 0 stands for NIL as a value and,
// as a name, empties the whole list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}

namespace zx::common {

inline constexpr std::string_view kNilMarker{"\0", 1};

class ValueList {
public:
    ValueList() = default;
    ~ValueList() { clear(); }
    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;

    // The value stored under the name; a name not yet listed is added
    // holding NIL.
    xbase::Value get(std::string_view name);
    // Stores the value (the code-0 text stores NIL). Answers NIL for a name
    // already listed and the value for a name added now.
    xbase::Value put(std::string_view name, const xbase::Value& value);
    // Every value NIL, then the list emptied.
    void clear();

    bool contains(std::string_view name) const { return index_.find(std::string(name)) != index_.end(); }
    std::size_t size() const noexcept { return entries_.size(); }

private:
    std::size_t entryOf(std::string_view name, bool& added);

    std::vector<std::pair<std::string, xbase::Value>> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

// The program's list (created on first use, ended with the program).
ValueList& valueList(xbase::Vm& vm);

// VP(name[, value]) as scripts call it: NIL or no value reads, the code-0
// name empties the list, a name that is not text does nothing.
xbase::Value vp(xbase::Vm& vm, const xbase::Value& name, const xbase::Value& value = {});

void registerValueList(xbase::Registry& reg);

}  // namespace zx::common
