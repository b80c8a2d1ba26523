#include "db/settings_access.h"

#include <string>

#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Value;

namespace {
Value settingsObject(xbase::Vm& vm) {
    xbase::Symbol* name = vm.findSymbol("OZX");
    if (name == nullptr) return Value();
    const xbase::Cell* cell = xbase::Memvars::find(*name);
    if (cell == nullptr || !cell->value.isObject()) return Value();
    return cell->value;
}
}  // namespace

Value zxSetting(xbase::Vm& vm, std::string_view member, const Value& otherwise) {
    const Value settings = settingsObject(vm);
    if (!settings.isObject()) return otherwise;
    if (settings.object().cls().find(vm.symbol(member)) == nullptr) return otherwise;
    return vm.send(settings, member);
}

void setZxSetting(xbase::Vm& vm, std::string_view member, const Value& value) {
    const Value settings = settingsObject(vm);
    if (!settings.isObject()) return;
    const xbase::Class& cls = settings.object().cls();
    const std::string setter = "_" + std::string(member);
    if (cls.find(vm.symbol(setter)) == nullptr && cls.onError() == nullptr) return;
    vm.send(settings, setter, {value});
}

}  // namespace zx::db
