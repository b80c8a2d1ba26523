#include "db/dictionary_support.h"

#include <cmath>

#include "common/hooks_runner.h"
#include "common/trace_files.h"
#include "db/class_support.h"
#include "db/connection_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/array.h"

namespace zx::db::dict {

using xbase::Value;

const Value& item(const Value& list, std::size_t n) noexcept {
    static const Value nil;
    if (!list.isArray() || !list.array().inRange(static_cast<std::int64_t>(n))) return nil;
    return list.array().at(n);
}

std::string cellText(const Value& v) {
    if (v.isText()) return std::string(trimBlanks(v.text()));
    if (v.isNumber()) {
        const double d = v.num();
        if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
        return std::to_string(d);
    }
    return {};
}

bool cellLogical(const Value& v) noexcept {
    if (v.isLogical()) return v.logical();
    if (v.isNumber()) return v.num() != 0;
    if (v.isText()) {
        const std::string_view t = trimBlanks(v.text());
        return t == "1" || t == "T" || t == "t" || t == "Y" || t == "y" || t == "S" || t == "s";
    }
    return false;
}

std::string upperName(std::string_view name) { return platform::cp1252Upper(trimBlanks(name)); }

std::string setting(xbase::Vm& vm, std::string_view member) { return kit::ZxSettings(vm).text(member); }

std::string resolveMarker(xbase::Vm& vm, std::string_view dataSource) {
    const std::string_view given = trimBlanks(dataSource);
    if (given.empty()) return {};
    switch (given.front()) {
        case '<': return std::string(trimBlanks(setting(vm, "cDsnData")));
        case '.': return std::string(trimBlanks(setting(vm, "cDsnConfig")));
        case '-': return std::string(trimBlanks(setting(vm, "cDsnDicc")));
        default: return std::string(given);
    }
}

Value connectionFor(xbase::Vm& vm, std::string_view dataSource) {
    const Value conn = openConnection(vm, dataSource);
    if (!conn.isObject() || !memberOf(vm, conn, "lSuccess").logical()) return Value();
    return conn;
}

bool reconnect(xbase::Vm& vm, const Value& connection) {
    if (!connection.isObject()) return false;
    const Value server = memberOf(vm, connection, "oConnect");
    if (!server.isObject()) return false;
    const Value holder = memberOf(vm, server, "oError");
    Value wasShown;
    if (holder.isObject()) wasShown = vm.send(holder, "SetAutoError", {Value(false)});
    const bool ok = vm.send(server, "ReConnect").logical();
    const Value after = memberOf(vm, server, "oError");
    if (after.isObject() && wasShown.isLogical()) vm.send(after, "SetAutoError", {wasShown});
    return ok;
}

SelectedRows rowsOrNone(xbase::Vm& vm, const Value& connection, std::string_view sql) {
    auto rows = selectRows(vm, connection, sql);
    return rows ? std::move(*rows) : SelectedRows{};
}

std::string callStack(xbase::Vm& vm) { return common::callStackText(vm, 0, 40); }

std::optional<Value> runHook(xbase::Vm& vm, std::string_view program, std::vector<Value> args) {
    const common::HookResult r = common::runScriptHook(vm, program, std::span<const Value>(args));
    if (!r.found) return std::nullopt;
    return r.value;
}

}  // namespace zx::db::dict
