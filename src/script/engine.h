// The script engine's operations on its objects (the C++ side of the
// messages of TScript, TScrFun and TScrLin) and its shared helpers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "script/script_model.h"
#include "xbase/array.h"
#include "xbase/error.h"

namespace zx::script {

using xbase::breakingErrorBlock;
using xbase::ErrorBlockScope;

inline constexpr std::string_view kCrLf = "\r\n";

// ---- the engine's running state (per program) ------------------------------

// The program's error members as a walk found them: given back when the
// walk records no error of its own.
struct ErrorMembers {
    Value error, line, lineNumber, object;  // cError, cLine, nLine, oError
    // Whether the program's members hold these very values.
    bool heldBy(Object& program) const noexcept {
        return fast(program, scr::cError).sameBits(error) && fast(program, scr::cLine).sameBits(line) &&
               fast(program, scr::nLine).sameBits(lineNumber) && fast(program, scr::oError).sameBits(object);
    }
};

// One function being run (on the C++ stack while its lines are walked).
struct RunFrame {
    Object* function = nullptr;
    Object* program = nullptr;
    Object* line = nullptr;       // the line running now
    RunFrame* outer = nullptr;
    const ErrorMembers* saved = nullptr;  // what the walk gives back
};

struct EngineState {
    Value currentProgram;         // the program being compiled or run (NIL outside)
    RunFrame* top = nullptr;      // innermost function being run
    std::string macroLine;        // the last expression SCR_MACEVAL was given
    bool macroLineNewer = false;  // ... given after the current line started
    Value errorHandler;           // the block SCRERRORSYS runs through (made on first use)
    // TScrFun, once a function of the program was run (null until then).
    const xbase::Class* functionClass = nullptr;
};

namespace detail {
// The program whose engine state was asked for last on this thread (every
// call and statement asks): found without a call.
struct HotEngine {
    const xbase::Vm* vm = nullptr;
    EngineState* state = nullptr;
};
inline thread_local constinit HotEngine hotEngine{};
EngineState& engineStateSlow(xbase::Vm& vm);
}  // namespace detail

// The engine's state of one running program (made on first use, ended
// with the program).
inline EngineState& engineState(xbase::Vm& vm) {
    const detail::HotEngine& hot = detail::hotEngine;
    if (hot.vm == &vm) [[likely]]
        return *hot.state;
    return detail::engineStateSlow(vm);
}

// Whether both hold the same program (or both none).
inline bool sameProgram(const Value& a, const Value& b) noexcept {
    return a.isObject() ? b.isObject() && &a.object() == &b.object() : a.isNil() && b.isNil();
}

// Makes a program the current one for a scope; afterwards the one current
// before is current again. A script function calling another of its
// program finds its program current already: nothing is assigned then.
class CurrentProgram {
public:
    CurrentProgram(xbase::Vm& vm, const Value& program)
        : current_(engineState(vm).currentProgram), previous_(current_) {
        if (!sameProgram(previous_, program)) current_ = program;
    }
    // `program` is a value of the caller's own that keeps the program until
    // the scope ends: when that program is current already, no copy is kept
    // (it is what a change made inside is undone to).
    CurrentProgram(const Value& program, EngineState& state) : current_(state.currentProgram) {
        if (sameProgram(current_, program)) {
            same_ = &program;
            return;
        }
        previous_ = std::exchange(current_, program);
    }
    // The program a plain call runs: the calling function's own, which
    // that caller keeps until the call ends (no copy is kept while it is
    // the current one).
    CurrentProgram(Object& program, EngineState& state) : current_(state.currentProgram) {
        if (current_.isObject() && &current_.object() == &program) {
            sameObject_ = &program;
            return;
        }
        previous_ = std::exchange(current_, Value(Rc<Object>(&program)));
    }
    ~CurrentProgram() {
        if (sameObject_) {
            reinstate(current_, *sameObject_);
        } else if (same_) {
            if (!sameProgram(current_, *same_)) current_ = *same_;
        } else if (!sameProgram(current_, previous_)) {
            current_ = std::move(previous_);
        }
    }
    // `program` current again (a statement may have made another current).
    static void reinstate(Value& current, Object& program) {
        if (!current.isObject() || &current.object() != &program) current = Value(Rc<Object>(&program));
    }
    CurrentProgram(const CurrentProgram&) = delete;
    CurrentProgram& operator=(const CurrentProgram&) = delete;

private:
    Value& current_;
    Value previous_;
    const Value* same_ = nullptr;
    Object* sameObject_ = nullptr;
};

// SCRERRORSYS: the error handler while a function runs (`function` is the
// running TScrFun): script functions of its program stand in for undefined
// functions, a zero division gives 0, sharing and append-lock errors set
// NETERR; anything else breaks out to the line walk (ErrorSignal).
Value scriptErrorHandler(Vm& vm, const Value& error, Object* function);

// ---- helpers shared by the compiler and the run time -----------------------

// CHKSYNTAX: brackets and quotes pair up; else the program's cError is set.
bool checkSyntax(Object* program, std::string_view text);
// SCR_MACEVAL: the value of the expression (or a block of it), NIL on any
// error, which is recorded in the program (cError, oError) and oZx.
Value macroEval(Vm& vm, std::string_view text, Object* program, bool asBlock);
// SCR_VARLIST: variable entries of a declaration or parameter list. Names
// are kept whole (as the runtime compares them) unless `nameLength` > 0 cuts
// them; only the script function SCR_VARLIST asks for a cut.
Rc<xbase::Array> variableList(Vm& vm, std::string_view declaration, Object* program, bool evaluate,
                              int nameLength = 0);
// SCR_GETERROR: the text of an error object (NIL: no error object).
std::string errorText(Vm& vm, const Value& error, Object* program);
// A compile error (syntax) as an error object, without raising it.
Value syntaxErrorObject(Vm& vm, std::string_view description, std::string_view operation);
// The program's cError for text whose brackets (`bracketsOff`) or quotes do
// not pair up: the kind of fault, CR LF, the text.
void setUnbalancedError(Object& program, bool bracketsOff, std::string_view text);
// A declaration without its leading LOCAL, PUBLIC, STATIC or PRIVATE (and
// blanks at both ends).
std::string_view withoutDeclarationWord(std::string_view declaration);

// ---- TScript ------------------------------------------------------------------

void programNew(Vm& vm, Object& prog, std::string_view text);
void programReset(Vm& vm, Object& prog);
// Lets go of the program's functions and breaks the links between them,
// their lines and the program (no script runs; for programs still loaded
// when the VM ends, which nothing else would free).
void detachProgram(Object& prog);
// PreProcess: the preprocessed text; on error the empty text and cError.
std::string programPreProcess(Vm& vm, Object& prog, std::string_view text);
// Compile: `text` NIL compiles cText (or the program's source file).
bool programCompile(Vm& vm, const Value& prog, const Value& text, bool show);
// Run: the function named (empty: the first one) with the arguments (Ref
// values are written back).
Value programRun(Vm& vm, const Value& prog, std::string_view function, std::span<Value> args);
Value programFunction(Object& prog, std::string_view name);  // GetFunction (NIL when none)
Value programFirstFunction(Object& prog);
bool programDelFunction(Object& prog, std::string_view name);
// Registers a function, replacing one of the same name.
void programAddFunction(Object& prog, const Value& function);
bool programAddPublic(Vm& vm, Object& prog, std::string_view declaration);
void programIniPublics(Vm& vm, Object& prog);
void programEndPublics(Vm& vm, Object& prog, bool release);
bool programMsgError(Vm& vm, Object& prog);
std::string programGetError(Object& prog);

// ---- compiled files ---------------------------------------------------------

// SavePCode: NIL path answers the compiled text; otherwise "" or false.
Value programSavePCode(Vm& vm, Object& prog, const Value& path, bool compress);
// LoadPCode: the rebuilt source-like text. A failed load leaves the program
// reset (no functions) with cError set.
std::string programLoadPCode(Vm& vm, const Value& prog, std::string_view pathOrText, bool plainOnly,
                             bool keepText);
// The compiled text of the whole program.
std::string programPCode(Object& prog);
// CTOKWSX.
bool compressCompiledFile(Vm& vm, std::string_view plainPath, bool report);

// ---- TScrFun ----------------------------------------------------------------

// Initialises a function object from a header line (New) or from a compiled
// header (NewPCode).
void functionInit(Vm& vm, Object& fn, const Value& prog, std::string_view header);
void functionInitP(Vm& vm, Object& fn, const Value& prog, std::string_view text);
bool functionAddPLine(Vm& vm, const Value& fn, std::string_view compiled, int fileLine);
// LOCAL and PRIVATE lines first declare the parameters as private variables.
void declareParamsAsPrivates(Vm& vm, Object& fn);
// Branch chains (IfFlowBeg, IfFlowElse, IfFlowEnd).
void chainBegin(Object& fn, const Value& line);
void chainElse(Object& fn, const Value& line, bool isElseIf);
void chainEnd(Object& fn, int endTarget);

// A new function from its header line; a bad header sets the program's cError.
Value functionNew(Vm& vm, const Value& prog, std::string_view header);
// A function from a compiled header (name, 0x01, parameters).
Value functionNewP(Vm& vm, const Value& prog, std::string_view text);
bool functionAddLine(Vm& vm, const Value& fn, std::string_view statement);
// Close (checked) or PClose (unchecked): registers the function.
bool functionClose(Vm& vm, const Value& fn, bool check);
bool functionAddVars(Vm& vm, Object& fn, std::string_view declaration, bool isStatic);
Value functionRun(Vm& vm, const Value& fn, const Rc<xbase::Array>& args, const Value& block);
// The arguments may hold Ref values: they receive the parameters' final
// values (other arguments are overwritten with them too).
Value functionRun(Vm& vm, const Value& fn, std::span<Value> args, const Value& block);
// Makes the running program's functions callable by name from its code
// (the VM's resolver of functions the registry lacks).
void installFunctionResolver(Vm& vm);
Value functionCall(Vm& vm, const Value& fn);
std::string functionPCode(Object& fn);
// GetVars: {kind, name, value} rows.
Rc<xbase::Array> functionVars(Vm& vm, Object& fn);

// Flow registration (each answers false after setting the program's cError).
bool flowIfBegin(Object& fn, const Value& line);
bool flowIfElse(Object& fn, const Value& line, bool isElseIf);
bool flowIfEnd(Object& fn, const Value& line);
bool flowCaseBegin(Object& fn, const Value& line);
bool flowCaseCase(Object& fn, const Value& line, bool isOtherwise);
bool flowCaseEnd(Object& fn, const Value& line);
bool flowWhileBegin(Object& fn, const Value& line);
bool flowWhileEnd(Object& fn, const Value& line);
bool flowForBegin(Object& fn, const Value& line);
bool flowForEnd(Object& fn, const Value& line);
bool flowExit(Object& fn, const Value& line);
bool flowLoop(Object& fn, const Value& line);

// ---- TScrLin ----------------------------------------------------------------

// A statement line from source text (appended by the caller); lineInit
// fills a given line object.
Value lineNew(Vm& vm, const Value& fn, std::string_view statement);
void lineInit(Vm& vm, const Value& line, const Value& fn, std::string_view statement);
void lineInitP(Vm& vm, const Value& line, const Value& fn, std::string_view compiled, int fileLine);
// A statement line rebuilt from its compiled form (code, 0x01, code text).
Value lineNewP(Vm& vm, const Value& fn, std::string_view compiled, int fileLine);
bool lineGenFor(Vm& vm, Object& line, std::string_view text);
// The FOR statement's structure (variable, TO, STEP) and brackets, without
// compiling its blocks.
bool checkForStatement(Object* program, std::string_view text);
std::string linePCode(Object& line);
// Runs one line of the function being walked: the order of the next line
// (0 ends the function).
int lineRun(Vm& vm, Object& fn, Object& line, bool afterFailedTest, bool* failedTest);

}  // namespace zx::script
