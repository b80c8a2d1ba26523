/*
 * Registers the script classes and library, and wraps a script program object for C++ callers. A
 * ScriptProgram creates its object, compiles or loads text into it, then runs its functions;
 * errors stay in the object's cError slot until read. Scripts already loaded can also be searched
 * for a function by name.
 */
#include "script/script_engine.h"

#include <vector>

#include "script/bound_classes.h"
#include "script/engine.h"
#include "script/hook_call.h"
#include "script/library.h"
#include "script/run_position.h"
#include "script/script_model.h"
#include "script/script_runner.h"
#include "script/vm_state.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::script {

void registerScriptEngine(xbase::Registry& reg) {
    installFunctionResolver(reg.vm());
    registerScriptClasses(reg);
    registerScriptLibrary(reg);
    registerScriptRunner(reg);
    registerProjectClasses(reg);
    registerParamBag(reg);
    registerPerceptron(reg);
    installHookCalls(reg.vm());
}

ScriptProgram::ScriptProgram(xbase::Vm& vm, std::string_view name) : vm_(vm), object_(makeScriptObject(vm)) {
    // programNew gets an empty text and the name is put straight into its slot afterwards, so that
    // programNew cannot overwrite it.
    programNew(vm_, object_.object(), {});
    object_.object().slot(scr::cProgram) = Value(name);
}

ScriptProgram::~ScriptProgram() {
    // An exception leaving a destructor would end the process, so errors while resetting are
    // dropped.
    try {
        programReset(vm_, object_.object());
    } catch (...) {
    }
}

void ScriptProgram::setPreprocess(bool on) { object_.object().slot(scr::lPreprocess) = Value(on); }
void ScriptProgram::setFlags(std::string_view flags) { object_.object().slot(scr::cClpFlags) = Value(flags); }

bool ScriptProgram::compile(std::string_view text, bool show) {
    return programCompile(vm_, object_, Value(text), show);
}

Value ScriptProgram::run(std::string_view function, std::span<Value> args) {
    return programRun(vm_, object_, function, args);
}

std::string ScriptProgram::error() const { return std::string(object_.object().slot(scr::cError).text()); }
std::string ScriptProgram::getError() const { return programGetError(object_.object()); }

bool ScriptProgram::report() {
    Object& prog = object_.object();
    // lNoError is turned off for this one message and then put back, so the caller's setting
    // lasts.
    const Value saved = prog.slot(scr::lNoError);
    prog.slot(scr::lNoError) = Value(false);
    const bool shown = programMsgError(vm_, prog);
    prog.slot(scr::lNoError) = saved;
    return shown;
}

std::string ScriptProgram::compiledText() const { return programPCode(object_.object()); }

bool ScriptProgram::save(std::string_view path) {
    const Value r = programSavePCode(vm_, object_.object(), Value(path), false);
    // A logical answer means the save failed; any other kind of value counts as success.
    return !r.isLogical();
}

bool ScriptProgram::load(std::string_view pathOrText, bool plainOnly) {
    // Success is judged by cError being empty, not by the returned value.
    programLoadPCode(vm_, object_, pathOrText, plainOnly, false);
    return error().empty();
}

std::size_t ScriptProgram::functionCount() const { return slotArray(object_.object(), scr::aFunctions).size(); }

bool ScriptProgram::isFunction(std::string_view name) const {
    return programFunction(object_.object(), name).isObject();
}

bool compressCompiledScript(xbase::Vm& vm, std::string_view plainPath) {
    return compressCompiledFile(vm, plainPath, false);
}

bool runLoadedFunction(xbase::Vm& vm, std::string_view name, std::span<const Value> args, Value& result) {
    const std::vector<Value> programs = loadedPrograms(vm);
    // Searched from the end: if two loaded programs both define the function, the later in the
    // list runs.
    for (auto it = programs.rbegin(); it != programs.rend(); ++it) {
        if (!programFunction(it->object(), name).isObject()) continue;
        // programRun needs writable values, so it gets a copy and the caller's arguments stay
        // unchanged.
        std::vector<Value> passed(args.begin(), args.end());
        result = programRun(vm, *it, name, passed);
        return true;
    }
    // Nothing was found, and result is left as the caller had it.
    return false;
}

std::string currentScriptPosition(xbase::Vm& vm) { return currentDaRuravLine(vm); }

}  // namespace zx::script
