#include "script/zx_settings.h"

#include "script/vm_state.h"
#include "xbase/memvars.h"
#include "xbase/reflection.h"
#include "xbase/symbol.h"

namespace zx::script {

using xbase::Value;

Value settingsObjectIn(const xbase::Symbol& s) {
    if (!s.memvar) return Value();
    const Value& v = s.memvar->value;
    return v.isObject() ? v : Value();
}

namespace {

// The settings object, or NIL.
Value settingsObject(xbase::Vm& vm) { return settingsObjectIn(settingsSymbol(vm)); }

}  // namespace

bool ZxSettings::exists() const { return settingsObject(vm_).isObject(); }
Value ZxSettings::object() const { return settingsObject(vm_); }

Value ZxSettings::get(std::string_view member) const { return xbase::sendQuietly(vm_, settingsObject(vm_), member); }

void ZxSettings::set(std::string_view member, const Value& value) const {
    xbase::sendQuietly(vm_, settingsObject(vm_), "_" + std::string(member), std::span<const Value>(&value, 1));
}

bool ZxSettings::logical(std::string_view member, bool otherwise) const {
    const Value v = get(member);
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

std::string ZxSettings::scrNoTracer() const {
    return text("cScrNoTracer", "ZXTRAZASQL,TTABLEINSERT,ZXERRSQLINSERT,SQLMSGERR,ZXFECHASRV");
}

}  // namespace zx::script
