// The script engine: compiled script programs (TScript, TScrFun, TScrLin),
// their compiled files (.KWS, .KWSX) and the compiler's functions, for
// scripts and for C++.
//
//     zx::xbase::Vm vm;
//     zx::script::registerScriptEngine(vm.registry());
//     zx::script::ScriptProgram prog(vm, "DEMO");
//     if (prog.compile("FUNCTION Main(a)\r\nRETURN a * 2\r\n"))
//         Value r = prog.run("", args);   // the first function
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::script {

// Registers the classes and functions of the engine.
void registerScriptEngine(xbase::Registry& reg);

// A TScript object held from C++ (New on creation, End when destroyed, so
// the program's references to itself are broken).
class ScriptProgram {
public:
    explicit ScriptProgram(xbase::Vm& vm, std::string_view name = {});
    ~ScriptProgram();
    ScriptProgram(const ScriptProgram&) = delete;
    ScriptProgram& operator=(const ScriptProgram&) = delete;

    const xbase::Value& object() const noexcept { return object_; }

    // Preprocess before compiling (standard commands, #include ...).
    void setPreprocess(bool on);
    // Compiler flags ("/i" + folders gives the include folders).
    void setFlags(std::string_view flags);

    bool compile(std::string_view text, bool show = false);
    // Runs a function (empty name: the first one). Arguments given as Ref
    // values receive the parameters' final values.
    xbase::Value run(std::string_view function, std::span<xbase::Value> args = {});

    std::string error() const;     // cError ("" when none)
    std::string getError() const;  // GetError: the text with its line
    // MsgError with reporting on.
    bool report();

    // The compiled text (.KWS form).
    std::string compiledText() const;
    // Writes the .KWS file (false on failure).
    bool save(std::string_view path);
    // Loads a compiled file or text; false (and the program reset) on failure.
    bool load(std::string_view pathOrText, bool plainOnly = false);

    std::size_t functionCount() const;
    bool isFunction(std::string_view name) const;

private:
    xbase::Vm& vm_;
    xbase::Value object_;
};

// CTOKWSX: writes the compressed form of a plain compiled file.
bool compressCompiledScript(xbase::Vm& vm, std::string_view plainPath);

// Runs the function `name` of the most recently loaded program that has one
// (a program counts as loaded from its compile or load until Reset or End)
// with the arguments; its result goes to `result`. False, and nothing run,
// when no loaded program has such a function.
bool runLoadedFunction(xbase::Vm& vm, std::string_view name, std::span<const xbase::Value> args,
                       xbase::Value& result);

// Where the script engine is: program + ":" + function + "(" + statement +
// ")"; oZx:cDaRuravLine while no script function runs.
std::string currentScriptPosition(xbase::Vm& vm);

}  // namespace zx::script
