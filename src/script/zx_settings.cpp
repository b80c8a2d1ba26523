#include "script/zx_settings.h"

#include "script/vm_state.h"

#include "xbase/error.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::script {

using xbase::Value;

namespace {

// The settings object, or NIL.
Value settingsObject(xbase::Vm& vm) {
    const xbase::Symbol& s = settingsSymbol(vm);
    if (!s.memvar) return Value();
    const Value& v = s.memvar->value;
    return v.isObject() ? v : Value();
}

// Whether the object answers the message (or has a handler for unknown ones).
bool answers(xbase::Vm& vm, const Value& obj, std::string_view message) {
    xbase::Symbol* s = vm.findSymbol(message);
    const xbase::Class& cls = obj.object().cls();
    if (s && cls.find(s)) return true;
    return cls.onError() != nullptr;
}

}  // namespace

bool ZxSettings::exists() const { return settingsObject(vm_).isObject(); }

Value ZxSettings::get(std::string_view member) const {
    const Value obj = settingsObject(vm_);
    if (!obj.isObject() || !answers(vm_, obj, member)) return Value();
    try {
        return vm_.send(obj, member, {});
    } catch (const xbase::ErrorSignal&) {
        return Value();
    }
}

void ZxSettings::set(std::string_view member, const Value& value) const {
    const Value obj = settingsObject(vm_);
    if (!obj.isObject()) return;
    const std::string message = "_" + std::string(member);
    if (!answers(vm_, obj, message)) return;
    try {
        vm_.send(obj, message, {value});
    } catch (const xbase::ErrorSignal&) {
    }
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
