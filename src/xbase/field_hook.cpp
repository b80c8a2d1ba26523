#include "xbase/field_hook.h"

#include "xbase/error.h"
#include "xbase/number.h"
#include "xbase/symbol.h"
#include "xbase/vm.h"

namespace zx::xbase {

namespace {

std::string areaText(const Value& area) {
    if (area.isNumber()) return numberText(area);
    return std::string(area.text());
}

Value noField(Vm& vm, Symbol& name) {
    ErrorSpec desc;
    desc.genCode = gen::NoVar;
    desc.subCode = sub::UndefinedVariable;
    desc.operation = name.name;
    return raiseSubstitute(vm, std::move(desc));
}

Value noAlias(Vm& vm, const Value& area) {
    ErrorSpec desc;
    desc.genCode = gen::NoAlias;
    desc.subCode = sub::NoAlias;
    desc.operation = areaText(area);
    return raiseSubstitute(vm, std::move(desc));
}

}  // namespace

void NoFieldHook::writeField(Vm& vm, Symbol& name, const Value&) { noField(vm, name); }
Value NoFieldHook::readCurrentField(Vm& vm, Symbol& name) { return noField(vm, name); }
Value NoFieldHook::readAliased(Vm& vm, const Value& area, Symbol&) { return noAlias(vm, area); }
void NoFieldHook::writeAliased(Vm& vm, const Value& area, Symbol&, const Value&) { noAlias(vm, area); }
int NoFieldHook::selectArea(Vm& vm, const Value& area) {
    noAlias(vm, area);
    return 0;
}

}  // namespace zx::xbase
