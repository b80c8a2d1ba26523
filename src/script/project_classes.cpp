// TPROJECT and its subclasses TACTIVIDAD, TTAREA and TVARS: a project tree
// whose objects are bound to the script programs of their class names. A
// message the classes do not define runs the function of that name of the
// bound program, with the object as its first argument.
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "platform/codec.h"
#include "script/bound_classes.h"
#include "script/engine.h"
#include "script/error_report.h"
#include "script/script_runner.h"
#include "script/source_scan.h"
#include "script/zx_settings.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::script {

using namespace platform::literals;
using xbase::Args;
using xbase::Array;

namespace {

// Slot positions filled in by registerProjectClasses; -1 until then, so no handler may run before
// registration. The handlers also use them on subclass objects, so a subclass that redeclares a
// member must keep its inherited slot.
int iName = -1, iScript = -1, iOScript = -1, iAct = -1;
int iPry = -1, iTareas = -1;

// Lets runScript recognise PREPARE however it is typed, " prepare " included. Without this test,
// PREPARE reaching runScript through the error handler would send PREPARE again, endlessly.
bool isPrepare(std::string_view function) { return upperText(trimBlanks(function)) == "PREPARE"; }

// The bound program, compiled from cScript when the object has none yet.
Value boundProgram(Vm& vm, Object& self) {
    // A reference, so the compiled program is stored in oScript and later calls reuse it. Changing
    // cScript afterwards compiles nothing while oScript still holds a script object.
    Value& program = self.slot(iOScript);
    if (!isScriptObject(program) && self.slot(iScript).isText()) program = compileScript(vm, self.slot(iScript).text());
    return isScriptObject(program) ? program : Value();
}

// Looks only at what is already compiled; the type test must come first because object() needs an
// object.
bool programHas(const Value& program, std::string_view function) {
    return isScriptObject(program) && programFunction(program.object(), function).isObject();
}

// RunScript(function, arguments...): the function of the bound program.
Value runScript(Vm& vm, const Value& selfV, std::string_view function, std::span<Value> args) {
    Object& self = selfV.object();
    // PREPARE readies the project before each script call.
    if (!isPrepare(function) && programHas(self.slot(iOScript), "PREPARE")) vm.send(selfV, "PREPARE");
    const Value program = boundProgram(vm, self);
    const std::string script(self.slot(iScript).text());
    // No program gives NIL, while a missing function below is reported but answers true, so
    // callers can tell the two apart.
    if (!program.isObject()) {
        reportError("No Está Compilado en Memoria "_w, "Script" + script);
        return Value();
    }
    if (!programHas(program, function)) {
        reportError("RunScript", std::string("Función : "_w) + std::string(function) + " No Existe ");
        return Value(true);
    }
    // Cleared before the run so that the text read afterwards belongs to this call and not to an
    // earlier one. An error is reported, yet the result is still returned.
    program.object().slot(scr::cError) = Value("");
    Value result = programRun(vm, program, function, args);
    const std::string_view error = program.object().slot(scr::cError).text();
    if (!error.empty()) reportError(script + "FUNCTION " + std::string(function), error);
    return result;
}

// The newest project becomes oPry, which activityNew uses when it is given no project.
void projectNew(Args& a) {
    a.object().slot(iName) = a.isText(1) ? a[1] : Value("PYR");
    ZxSettings(a.vm()).set("oPry", a.self());
    a.ret(a.self());
}

// Registered for End so that the message is answered here and does not fall through to
// projectOnError as a script function.
void nothing(Args&) {}

// Sends the name as a message, so it can reach a member, a method or a function of the bound
// program.
void projectGet(Args& a) { a.ret(a.vm().send(a.self(), a.text(1))); }

// Defined means the message answers something other than NIL: a member holding NIL counts as
// undefined, and asking runs whatever the name leads to.
bool projectIsDef(Args& a, std::string_view name) { return !a.vm().send(a.self(), name).isNil(); }

void projectIsDefMessage(Args& a) { a.ret(Value(projectIsDef(a, a.text(1)))); }

// Assigns only when the name still answers NIL, whereas Set always assigns. Both return the
// object, so calls can be chained.
void projectAdd(Args& a) {
    if (!projectIsDef(a, a.text(1))) xbase::assignMember(a.vm(), a.self(), a.text(1), a[2]);
    a.ret(a.self());
}

void projectSet(Args& a) {
    xbase::assignMember(a.vm(), a.self(), a.text(1), a[2]);
    a.ret(a.self());
}

void projectInspect(Args& a) { a.ret(common::runScriptHook(a.vm(), "INSPECT", {a.self()}).value); }

void projectRunScript(Args& a) {
    const std::span<Value> raw = a.raw();
    std::vector<Value> args;
    // raw[0] is the function name and up to 11 arguments follow: with 13 values, indexes 1 to 11
    // are passed and index 12 is dropped.
    for (std::size_t i = 1; i < raw.size() && i <= 11; ++i) args.push_back(raw[i]);
    a.ret(runScript(a.vm(), a.self(), a.text(1), args));
}

// Does not compile, so the answer is false until oScript holds a program.
void projectIsFunction(Args& a) { a.ret(Value(programHas(a.object().slot(iOScript), a.text(1)))); }

void projectAddActividad(Args& a) {
    Value& list = a.object().slot(iAct);
    // A script may have put another kind of value in aAct; it is replaced by a new array before
    // the push.
    if (!list.isArray()) list = Value(Array::make());
    list.array().push(a[1]);
    a.ret(a[1]);
}

void projectOnError(Args& a) {
    Vm& vm = a.vm();
    const std::string message = xbase::memberName(a.text(1));
    // A leading underscore marks an assignment: "_CTIPO" stores the value in CTIPO and answers
    // that value.
    if (message.size() > 1 && message.front() == '_') {
        xbase::assignMember(vm, a.self(), std::string_view(message).substr(1), a[2]);
        return a.ret(a[2]);
    }
    // Compiling here fills oScript before runScript looks there for PREPARE, and lets an unknown
    // message be reported with the call stack.
    const Value program = boundProgram(vm, a.object());
    if (!programHas(program, message)) {
        reportError("Función no existe "_w, "FUNCTION " + message + std::string(kCrLf) + callStackText(vm));
        return a.ret(Value());
    }
    // Only a logical true in lMsgError makes lNoError false; a missing or non-logical value makes
    // it true.
    const Value flag = xbase::readData(vm, a.self(), "lMsgError");
    program.object().slot(scr::lNoError) = Value(!(flag.isLogical() && flag.logical()));
    // The object goes first, so the function receives at most 12 arguments.
    std::vector<Value> args{a.self()};
    const std::span<Value> raw = a.raw();
    for (std::size_t i = 1; i < raw.size() && i <= 11; ++i) args.push_back(raw[i]);
    a.ret(runScript(vm, a.self(), message, args));
}

// ---- the subclasses ------------------------------------------------------------

void activityNew(Args& a) {
    Object& self = a.object();
    self.slot(iName) = a.isText(1) ? a[1] : Value("PYR");
    const Value project = a.isObject(2) ? a[2] : ZxSettings(a.vm()).get("oPry");
    self.slot(iPry) = project;
    self.slot(iTareas) = Value(Array::make());
    // The activity adds itself to the project's list, which works because readData hands back the
    // shared array. Without a project or an array it stays unlisted, with no error.
    if (project.isObject()) {
        const Value list = xbase::readData(a.vm(), project, "aAct");
        if (list.isArray()) list.array().push(a.self());
    }
    a.ret(a.self());
}

void taskNew(Args& a) {
    ZxSettings(a.vm()).set("oTarea", a.self());
    a.object().slot(iName) = a.isText(1) ? a[1] : Value("TAREA");
    // Runs after the name is set so the hook sees a named task; its result is ignored.
    common::runScriptHook(a.vm(), "INSPECT", {a.self()});
    a.ret(a.self());
}

void varsNew(Args& a) {
    ZxSettings(a.vm()).set("oVar", a.self());
    // The name is the second argument here, not the first as in the other classes.
    a.object().slot(iName) = a.isText(2) ? a[2] : Value("A1");
    a.ret(a.self());
}

}  // namespace

void registerProjectClasses(xbase::Registry& reg) {
    // Must come first, since the classes below name TPROJECT as their parent.
    reg.defineClass("TPROJECT")
        .data("cName", Value(), &iName)
        .data("cProgram", Value())
        .data("cScript", Value("TPROJECT"), &iScript)
        .data("oScript", Value(), &iOScript)
        .data("aCodigos", Value(Array::make()))
        .data("aVars", Value(Array::make()))
        .data("nCantid", Value(1))
        .data("nPrecio", Value(0))
        .data("nTotal", Value(0))
        .data("nCosto", Value(0))
        .data("cTipo", Value("Producto"))
        .data("nNivel", Value(1))
        .data("dDesde", Value::emptyDate())
        .data("dHasta", Value::emptyDate())
        .data("aAct", Value(Array::make()), &iAct)
        .method("New", &projectNew)
        .method("End", &nothing)
        .method("Get", &projectGet)
        .method("Set", &projectSet)
        .method("Add", &projectAdd)
        .method("IsDef", &projectIsDefMessage)
        .method("Inspect", &projectInspect)
        .method("RunScript", &projectRunScript)
        .method("IsFunction", &projectIsFunction)
        .method("ADDACTIVIDAD", &projectAddActividad)
        .onError(&projectOnError);

    // Only this class has the slots iPry and iTareas, so only activityNew may use them.
    reg.defineClass("TACTIVIDAD", "TPROJECT")
        .data("oPry", Value(), &iPry)
        .data("nNivel", Value(2))
        .data("aTareas", Value(Array::make()), &iTareas)
        .data("cScript", Value("TACTIVIDAD"))
        .method("New", &activityNew)
        .method("End", &nothing);
    reg.defineClass("TTAREA", "TPROJECT")
        .data("oAct", Value())
        .data("nNivel", Value(3))
        .data("cName", Value("TAREA"))
        .data("cScript", Value("TTAREA"))
        .method("New", &taskNew)
        .method("End", &nothing);
    // cScript is not redeclared, so these objects stay bound to the program TPROJECT.
    reg.defineClass("TVARS", "TPROJECT")
        .data("oProject", Value())
        .data("nNivel", Value(2))
        .data("cName", Value("TAREA"))
        .method("New", &varsNew)
        .method("End", &nothing);
}

}  // namespace zx::script
