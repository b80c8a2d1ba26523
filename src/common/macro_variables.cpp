#include "common/macro_variables.h"

#include <string>
#include <vector>

#include "common/messages_text.h"
#include "xbase/array.h"
#include "xbase/memvars.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::common {

using xbase::Array;
using platform::trimBoth;
using xbase::Value;

namespace {

std::vector<std::string> namesOf(const Value& names) {
    if (names.isText()) return splitNames(names.text());
    std::vector<std::string> out;
    if (!names.isArray()) return out;
    for (const Value& item : names.array().items()) {
        if (!item.isText()) continue;
        const std::string_view name = trimBoth(item.text());
        if (!name.empty()) out.emplace_back(name);
    }
    return out;
}

void fnPublico(xbase::Args& a) {
    if (a.isText(1)) publico(a.vm(), a.text(1), a[2]);
    a.ret(a[2]);
}

void fnMover(xbase::Args& a) { a.ret(Value(mover(a.vm(), a[1], a[2]))); }
void fnSaveVar(xbase::Args& a) { a.ret(saveVar(a.vm(), a[1])); }
void fnRestVar(xbase::Args& a) { a.ret(Value(restVar(a.vm(), a[1], a.logical(2)))); }

}  // namespace

void publico(xbase::Vm& vm, std::string_view names, const Value& value) {
    for (const std::string& name : splitNames(names)) {
        xbase::Symbol& s = *vm.symbol(name);
        vm.memvars().declarePublic(s);
        vm.memvars().put(s, value);
    }
}

bool mover(xbase::Vm& vm, const Value& value, const Value& name) {
    if (value.isNil() || !name.isText()) return false;
    const std::string_view n = trimBoth(name.text());
    if (n.empty()) return false;
    vm.memvars().put(*vm.symbol(n), value);
    return true;
}

Value saveVar(xbase::Vm& vm, const Value& names) {
    auto savedNames = Array::make();
    auto savedValues = Array::make();
    for (const std::string& name : namesOf(names)) {
        const xbase::Cell* cell = xbase::Memvars::find(*vm.symbol(name));
        if (cell == nullptr) continue;
        savedNames->push(Value(name));
        savedValues->push(cell->value.isArray() ? xbase::cloneDeep(cell->value) : cell->value);
    }
    return Value(Array::of({Value(savedNames), Value(savedValues)}));
}

bool restVar(xbase::Vm& vm, const Value& pair, bool create) {
    if (!pair.isArray() || pair.array().size() < 2) return false;
    const Value& names = pair.array().at(1);
    const Value& values = pair.array().at(2);
    if (!names.isArray() || !values.isArray()) return false;
    const std::size_t n = names.array().size();
    for (std::size_t i = 1; i <= n; ++i) {
        const Value& name = names.array().at(i);
        if (!name.isText()) continue;
        const std::string_view trimmed = trimBoth(name.text());
        if (trimmed.empty()) continue;
        xbase::Symbol& s = *vm.symbol(trimmed);
        if (create) vm.memvars().declarePublic(s);
        vm.memvars().put(s, values.array().inRange(static_cast<std::int64_t>(i)) ? values.array().at(i) : Value());
    }
    return true;
}

void registerMacroVariables(xbase::Registry& reg) {
    reg.add("PUBLICO", &fnPublico);
    reg.add("MOVER", &fnMover);
    reg.add("SAVEVAR", &fnSaveVar);
    reg.add("SAVE_VAR", &fnSaveVar);
    reg.add("RESTVAR", &fnRestVar);
    reg.add("REST_VAR", &fnRestVar);
}

}  // namespace zx::common
