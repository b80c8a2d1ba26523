#include "shell/table_rights.h"

#include <string>

#include "common/hooks_runner.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/text_helpers.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::shell {

using xbase::Args;
using xbase::Value;

namespace {

std::string key(std::string_view text) { return platform::cp1252Upper(platform::trimBlanks(text)); }

bool sameKey(const Value& v, const std::string& wanted) { return v.isText() && key(v.text()) == wanted; }

// The row of aMapaTab for the table; null when none.
Value* tableRow(xbase::Vm& vm, Value& map, std::string_view table) {
    map = kit::ZxSettings(vm).get("aMapaTab");
    if (!map.isArray()) return nullptr;
    const std::string wanted = key(table);
    for (Value& row : map.array().items())
        if (row.isArray() && row.array().size() >= 1 && sameKey(row.array().at(1), wanted)) return &row;
    return nullptr;
}

// ISTAB...(table) and SETTAB...(table, value) for one column.
template <int Column>
void isTab(Args& a) {
    a.ret(Value(a.isText(1) && tableRight(a.vm(), a.text(1), Column)));
}
template <int Column>
void setTab(Args& a) {
    const Value value = a.has(2) ? a[2] : Value(false);
    if (a.isText(1)) setTableRight(a.vm(), a.text(1), Column, value);
    a.ret(value);
}

void fnIsTabInc(Args& a) {
    a.ret(Value(a.isText(1) && tableRight(a.vm(), a.text(1), static_cast<int>(a.integer(2, 2)))));
}

void fnSetTabInc(Args& a) {
    const Value value = a.has(2) ? a[2] : Value(false);
    if (a.isText(1)) setTableRight(a.vm(), a.text(1), static_cast<int>(a.integer(3, 2)), value);
    a.ret(value);
}

void fnIsMapaMnu(Args& a) { a.ret(Value(menuEntryAllowed(a.vm(), a.isText(1) ? a.text(1) : std::string_view()))); }

void fnAccessField(Args& a) {
    a.ret(Value(fieldAccess(a.vm(), a.has(1) ? a[1] : Value("ZXUSUARIOS"), a.has(2) ? a[2] : Value("OPE_NOMBRE"),
                            a.has(3) ? a[3] : Value(3))));
}

// LEVELFIELD(table, column).
void fnLevelField(Args& a) {
    a.ret(levelField(a.vm(), a.isText(1) ? a.text(1) : std::string_view(), a.isText(2) ? a.text(2) : std::string_view()));
}

}  // namespace

bool tableRight(xbase::Vm& vm, std::string_view table, int column) {
    Value map;
    const Value* row = tableRow(vm, map, table);
    // No map, or no row for the table: nothing is restricted on it.
    if (row == nullptr) return true;
    if (!row->array().inRange(column)) return false;
    const Value& right = row->array().at(static_cast<std::size_t>(column));
    return right.isLogical() && right.logical();
}

void setTableRight(xbase::Vm& vm, std::string_view table, int column, const Value& value) {
    Value map;
    Value* row = tableRow(vm, map, table);
    if (row == nullptr || !row->array().inRange(column)) return;
    row->array().at(static_cast<std::size_t>(column)) = value;
}

bool menuEntryAllowed(xbase::Vm& vm, std::string_view code) {
    const Value map = kit::ZxSettings(vm).get("aMapaMnu");
    if (!map.isArray()) return true;
    const std::string wanted = key(code);
    for (const Value& v : map.array().items())
        if (sameKey(v, wanted)) return false;
    return true;
}

bool fieldAccess(xbase::Vm& vm, const Value& table, const Value& column, const Value& kind) {
    const int k = kind.isNumber() ? static_cast<int>(kind.int64()) : 3;
    if (k > 3) return true;
    if (k == 0 || k == 2 || !table.isText() || !column.isText()) return false;
    const Value map = kit::ZxSettings(vm).get("aMapaCampos");
    if (!map.isArray()) return true;
    const std::string t = key(table.text());
    const std::string c = key(column.text());
    for (const Value& row : map.array().items()) {
        if (!row.isArray() || row.array().size() < 2) continue;
        const xbase::Array& r = row.array();
        if (!sameKey(r.at(1), t) || !sameKey(r.at(2), c)) continue;
        // The flag says the access is denied; anything but a logical refuses.
        if (!r.inRange(k + 2) || !r.at(static_cast<std::size_t>(k + 2)).isLogical()) return false;
        return !r.at(static_cast<std::size_t>(k + 2)).logical();
    }
    return true;
}

Value levelField(xbase::Vm& vm, std::string_view table, std::string_view column) {
    const kit::ZxSettings s(vm);
    if (!s.get("aLevel").isArray()) s.set("aLevel", Value(xbase::Array::make()));
    const Value got = common::runScriptHook(vm, "ZXGETLEVELTABLE", {Value(table)}).value;
    const std::string wanted = key(column);
    if (got.isArray())
        for (const Value& e : got.array().items())
            if (e.isArray() && e.array().size() >= 2 && sameKey(e.array().at(1), wanted)) return e.array().at(2);
    return Value("");
}

void registerTableRights(xbase::Registry& reg) {
    reg.add("ISTABINC", &fnIsTabInc);
    reg.add("ISTABCON", &isTab<3>);
    reg.add("ISTABMOD", &isTab<4>);
    reg.add("ISTABELI", &isTab<5>);
    reg.add("ISTABPRN", &isTab<6>);
    reg.add("ISTABAUD", &isTab<7>);
    reg.add("ISTABQRY", &isTab<8>);
    reg.add("ISTABMNU", &isTab<9>);
    reg.add("SETTABINC", &fnSetTabInc);
    reg.add("SETTABCON", &setTab<3>);
    reg.add("SETTABMOD", &setTab<4>);
    reg.add("SETTABELI", &setTab<5>);
    reg.add("SETTABPRN", &setTab<6>);
    reg.add("SETTABAUD", &setTab<7>);
    reg.add("SETTABQRY", &setTab<8>);
    reg.add("SETTABMNU", &setTab<9>);
    reg.add("ISMAPAMNU", &fnIsMapaMnu);
    reg.add("ACCESSFIELD", &fnAccessField);
    reg.add("ACCESSFIELD32", &fnAccessField);
    reg.add("LEVELFIELD", &fnLevelField);
}

}  // namespace zx::shell
