#include "common/zx_class.h"

#include <string>
#include <vector>

#include "common/common_functions.h"
#include "common/hooks_runner.h"
#include "common/macro_variables.h"
#include "common/messages_translation.h"
#include "common/trace_files.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::common {

using namespace platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

int iScript = -1, iVarName = -1, iIsDef = -1, iMsgError = -1, iTablesH = -1, iOScript = -1, iClassName = -1;

constexpr std::string_view kCrLf = "\r\n";

std::string stackText(xbase::Vm& vm) { return callStackText(vm, 1, 20); }

// The program's name as messages show it: cScript when it names one.
std::string programName(const Value& script) { return script.isText() ? std::string(script.text()) : std::string(); }

// The object published again under its variable name, when it has one.
void republish(Args& a) {
    const Value& name = a.object().slot(iVarName);
    if (name.isText() && !name.text().empty()) publico(a.vm(), name.text(), a.self());
}

void show(xbase::Vm& vm, std::string_view title, std::string_view text) {
    if (ScriptBinding* engine = scriptBinding(vm)) engine->report(title, text);
}

// New(program, variable name)
void zxNew(Args& a) {
    xbase::Vm& vm = a.vm();
    xbase::Object& self = a.object();
    self.slot(iVarName) = a[2];
    self.slot(iClassName) = Value("TZXCLASS");
    ScriptBinding* engine = scriptBinding(vm);
    if (a.isText(1) && !a.text(1).empty()) {
        // The program's first function initialises the object; the object
        // is then bound to that program as it is loaded.
        const std::string program(a.text(1));
        runScriptHook(vm, program, {a.self()});
        self.slot(iOScript) = engine ? engine->loadedProgram(vm, program) : Value();
        self.slot(iScript) = Value(program);
    } else {
        const Value current = engine ? engine->currentProgram(vm) : Value();
        self.slot(iOScript) = current;
        self.slot(iScript) = current;
    }
    republish(a);
    a.ret(a.self());
}

void zxAdd(Args& a) { a.ret(xbase::assignMember(a.vm(), a.self(), a.text(1), a[2])); }

void zxGet(Args& a) { a.ret(a.vm().send(a.self(), a.text(1))); }

void zxSet(Args& a) {
    if (!xbase::hasMessage(a.self(), a.text(1))) return a.ret(xbase::assignMember(a.vm(), a.self(), a.text(1), a[2]));
    const Value value = a[2];
    a.ret(a.vm().send(a.self(), "_" + std::string(a.text(1)), std::span<const Value>(&value, 1)));
}

void zxIsDef(Args& a) {
    xbase::Object& self = a.object();
    self.slot(iIsDef) = Value(true);
    const bool answers = xbase::hasMessage(a.self(), a.text(1));
    self.slot(iIsDef) = Value(false);
    a.ret(Value(answers));
}

// cClassName when New set it; a subclass that never ran it answers its own
// class name.
void zxClassName(Args& a) {
    const Value& name = a.object().slot(iClassName);
    a.ret(name.isText() && !name.text().empty() ? name : Value(std::string(a.object().cls().name())));
}

void zxClose(Args& a) { a.ret(a.vm().send(a.self(), "End")); }
void zxEnd(Args&) {}

// A message the class does not define.
void zxOnError(Args& a) {
    xbase::Vm& vm = a.vm();
    xbase::Object& self = a.object();
    const std::string message(a.text(1));
    if (message.size() > 1 && message.front() == '_') {
        Value value = a[2];
        xbase::assignMember(vm, a.self(), std::string_view(message).substr(1), value);
        return a.ret(value);
    }
    if (self.slot(iIsDef).logical()) return a.ret(Value());
    republish(a);
    ScriptBinding* engine = scriptBinding(vm);
    if (!engine) return a.ret(Value());
    const std::string program = programName(self.slot(iScript));
    if (!engine->hasFunction(self.slot(iOScript), message)) {
        if (!program.empty()) self.slot(iOScript) = engine->recompile(vm, program);
        show(vm, stackText(vm),
             mi(vm, "REQUIERE COMPILAR ", 1020) + program + std::string(kCrLf) + mi(vm, "Funcion ", 1021) + message);
        show(vm, mi(vm, "Funcion no existe: ", 1022), "FUNCTION " + message + std::string(kCrLf) + stackText(vm));
    }
    if (engine->hasFunction(self.slot(iOScript), message)) {
        std::vector<Value> args;
        for (int n = 2; n <= a.count(); ++n) args.push_back(a.raw()[static_cast<std::size_t>(n - 1)]);
        const bool showErrors = self.slot(iMsgError).logical();
        ScriptBinding::FunctionRun run = engine->runFunction(vm, self.slot(iOScript), message, args, showErrors);
        republish(a);
        if (!run.error.empty() && showErrors)
            show(vm, mi(vm, "Programa", 1023) + program + std::string(kCrLf) + "Function: " + message, run.error);
        return a.ret(std::move(run.result));
    }
    show(vm, mi(vm, "Programa no está en ejecución"_w, 1024) + program, message);
    a.ret(Value());
}

}  // namespace

void registerZxClass(xbase::Registry& reg) {
    reg.defineClass("TZxClass")
        .data("cScript", Value(), &iScript)
        .data("cVarName", Value(), &iVarName)
        .data("lIsDef", Value(false), &iIsDef)
        .data("lMsgError", Value(false), &iMsgError)
        .data("aTablesH", Value(Array::make()), &iTablesH)
        .data("oScript", Value(), &iOScript)
        .data("cClassName", Value(), &iClassName)
        .method("New", &zxNew)
        .method("Add", &zxAdd)
        .method("Get", &zxGet)
        .method("Set", &zxSet)
        .method("IsDef", &zxIsDef)
        .method("ClassName", &zxClassName)
        .method("Close", &zxClose)
        .method("End", &zxEnd)
        .onError(&zxOnError);
    // THTML declares aTablesH again (its parent's member).
    reg.defineClass("THTML", "TZxClass").data("aTablesH", Value(Array::make()));
}

}  // namespace zx::common
