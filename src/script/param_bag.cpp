// TParam: an open record of named parameters that scripts keep in a file
// between runs (the scripts TPARAM_SAVE and TPARAM_REST save and restore
// it). The bag lists the names of the members it was given.
#include <string>

#include "common/hooks_runner.h"
#include "kit/zx_settings.h"
#include "script/bound_classes.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::script {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

int iFile = -1, iVarName = -1, iName = -1, iPos = -1, iNames = -1;

xbase::Array& namesOf(xbase::Object& self) {
    Value& names = self.slot(iNames);
    if (!names.isArray()) names = Value(Array::make());
    return names.array();
}

// Position (1-based) of the name in the bag's list; 0 when not listed.
std::size_t positionOf(xbase::Object& self, std::string_view name) {
    const std::string key = xbase::memberName(name);
    const Array& names = namesOf(self);
    for (std::size_t i = 1; i <= names.size(); ++i)
        if (names.at(i).isText() && names.at(i).text() == key) return i;
    return 0;
}

// self:name := value, declaring the member first when needed.
Value assign(Args& a, std::string_view name, const Value& value) {
    xbase::Object& self = a.object();
    if (positionOf(self, name) == 0) namesOf(self).push(Value(xbase::memberName(name)));
    return xbase::assignMember(a.vm(), a.self(), name, value);
}

bool isDefined(Args& a, std::string_view name) { return xbase::hasData(a.object().cls(), name); }

void paramNew(Args& a) {
    xbase::Object& self = a.object();
    self.slot(iVarName) = a.isText(1) && !a.text(1).empty() ? a[1] : Value("PARAM");
    if (a.isText(2) && !a.text(2).empty())
        self.slot(iFile) = a[2];
    else
        self.slot(iFile) = Value(kit::ZxSettings(a.vm()).text("cFileEmTemp", "TEMP\\PARAM.TXT"));
    a.ret(a.self());
}

void paramRelease(Args& a) {
    xbase::Object& self = a.object();
    namesOf(self).items().clear();
    self.slot(iName) = Value("");
    self.slot(iPos) = Value(0);
}

void paramAdd(Args& a) {
    if (!isDefined(a, a.text(1))) assign(a, a.text(1), a[2]);
    a.ret(a.self());
}

void paramSet(Args& a) {
    assign(a, a.text(1), a[2]);
    a.ret(a.self());
}

void paramGet(Args& a) { a.ret(xbase::readData(a.vm(), a.self(), a.text(1))); }

void paramIsDef(Args& a) {
    a.ret(Value(isDefined(a, a.text(1)) && !xbase::readData(a.vm(), a.self(), a.text(1)).isNil()));
}

void paramGetPos(Args& a) {
    xbase::Object& self = a.object();
    self.slot(iName) = a[1];
    self.slot(iPos) = Value(static_cast<long long>(positionOf(self, a.text(1))));
    a.ret(self.slot(iPos));
}

void paramDel(Args& a) { a.ret(a.self()); }

void paramSave(Args& a) { a.ret(common::runScriptHook(a.vm(), "TPARAM_SAVE", {a.self()}).value); }
void paramRestore(Args& a) { a.ret(common::runScriptHook(a.vm(), "TPARAM_REST", {a.self()}).value); }
void paramInspect(Args& a) { a.ret(common::runScriptHook(a.vm(), "INSPECT", {a.self()}).value); }

void paramOnError(Args& a) {
    const std::string message = xbase::memberName(a.text(1));
    if (message.size() > 1 && message.front() == '_') return a.ret(assign(a, std::string_view(message).substr(1), a[2]));
    a.ret(Value());
}

}  // namespace

void registerParamBag(xbase::Registry& reg) {
    reg.defineClass("TParam")
        .data("_cFile", Value(), &iFile)
        .data("_cVarName", Value(), &iVarName)
        .data("cName", Value(""), &iName)
        .data("nPos", Value(0), &iPos)
        .data("aNames", Value(Array::make()), &iNames)
        .method("New", &paramNew)
        .method("End", &paramRelease)
        .method("Release", &paramRelease)
        .method("Add", &paramAdd)
        .method("Set", &paramSet)
        .method("Get", &paramGet)
        .method("IsDef", &paramIsDef)
        .method("GetPos", &paramGetPos)
        .method("Del", &paramDel)
        .method("Save", &paramSave)
        .method("Restore", &paramRestore)
        .method("Inspect", &paramInspect)
        .onError(&paramOnError);
}

}  // namespace zx::script
