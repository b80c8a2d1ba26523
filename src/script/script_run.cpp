// Running a script function: its variables as private variables of the
// call, the line walk, and the error handler that lets script functions
// call one another and keeps a failing statement from ending the function.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/codec.h"
#include "platform/path.h"
#include "script/call_trace.h"
#include "script/engine.h"
#include "script/error_report.h"
#include "script/hook_scripts.h"
#include "script/line_step.h"
#include "script/run_position.h"
#include "script/source_scan.h"
#include "script/statement_code.h"
#include "script/vm_state.h"
#include "script/zx_settings.h"
#include "xbase/block.h"
#include "xbase/call_stack.h"
#include "xbase/error.h"
#include "xbase/macro.h"
#include "xbase/memvars.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::script {

using namespace platform::literals;
using xbase::Array;

namespace {

class FramePush {
public:
    FramePush(RunFrame& f, EngineState& state) : f_(f), state_(state) {
        f_.outer = state_.top;
        state_.top = &f_;
    }
    ~FramePush() { state_.top = f_.outer; }
    FramePush(const FramePush&) = delete;
    FramePush& operator=(const FramePush&) = delete;

private:
    RunFrame& f_;
    EngineState& state_;
};

// A script function run from the error handler is not an error inside the
// handler: the handler depth is set aside while it runs.
class HandlerDepthAside {
public:
    explicit HandlerDepthAside(Vm& vm) : vm_(vm), saved_(vm.errorHandlerDepth()) { vm_.adjustErrorHandlerDepth(-saved_); }
    ~HandlerDepthAside() { vm_.adjustErrorHandlerDepth(saved_); }
    HandlerDepthAside(const HandlerDepthAside&) = delete;
    HandlerDepthAside& operator=(const HandlerDepthAside&) = delete;

private:
    Vm& vm_;
    int saved_;
};

[[gnu::noinline]] const Value& madeHandlerBlock(Value& block) {
    block = Value(xbase::Block::native(
        [](Vm& vm, std::span<const Value> args) -> Value {
            RunFrame* top = engineState(vm).top;
            return scriptErrorHandler(vm, args.empty() ? Value() : args[0], top ? top->function : nullptr);
        },
        "{|e| ScrErrorSys(e)}"));
    return block;
}

inline const Value& handlerBlock(EngineState& state) {
    Value& block = state.errorHandler;
    if (block.isNil()) [[unlikely]]
        return madeHandlerBlock(block);
    return block;
}

// The PUBLIC oScrFun holds the function while it runs; afterwards it is
// released, or holds again what it held before (the calling function).
class PublishedFunction {
public:
    PublishedFunction(Vm& vm, const Value& fn) : vm_(vm), symbol_(&functionSymbol(vm)) {
        xbase::Cell* cell = symbol_->memvar.get();
        if (cell && symbol_->privateLevel < 0) {
            cell_ = cell;
            held_ = publish(*cell, fn, previous_);
        } else {
            vm_.memvars().declarePublic(*symbol_).value = fn;
        }
    }
    ~PublishedFunction() {
        if (cell_)
            giveBack(vm_, *symbol_, *cell_, held_, previous_);
        else
            vm_.memvars().release(*symbol_);
    }
    // The function given to the PUBLIC `cell`: answers it when the cell held
    // it already (a function calling itself), else keeps what it held.
    static const Value* publish(xbase::Cell& cell, const Value& fn, Value& previous) {
        if (cell.value.sameBits(fn)) return &fn;
        previous = std::exchange(cell.value, fn);
        return nullptr;
    }
    // oScrFun after a call that found the PUBLIC `cell` there holding the
    // function already (`held`) or `previous`: given back, or released when
    // the call left another variable of that name.
    static void giveBack(Vm& vm, xbase::Symbol& symbol, xbase::Cell& cell, const Value* held, Value& previous) {
        if (symbol.memvar.get() != &cell)
            vm.memvars().release(symbol);
        else if (!held)
            cell.value = std::move(previous);
        else if (!cell.value.sameBits(*held))
            cell.value = *held;
    }
    PublishedFunction(const PublishedFunction&) = delete;
    PublishedFunction& operator=(const PublishedFunction&) = delete;

private:
    Vm& vm_;
    xbase::Symbol* symbol_;
    xbase::Cell* cell_ = nullptr;  // the public that was there before
    Value previous_;
    const Value* held_ = nullptr;  // what the public held already (the caller's own value)
};

// The settings object held by the variable oZx now, or NIL (as
// ZxSettings::object answers).
const Value kNoSettings;
const Value& settingsIn(const xbase::Symbol& variable) noexcept {
    const xbase::Cell* cell = variable.memvar.get();
    return cell && cell->value.isObject() ? cell->value : kNoSettings;
}

Value copied(const Value& v) { return v.isArray() ? xbase::cloneDeep(v) : v; }

// Whether the program is in the comma-separated list (compared upper case).
bool listed(std::string_view list, std::string_view program) {
    const std::string up = upperText(trimBlanks(program));
    for (const std::string& item : splitTopLevel(upperText(list), ",").pieces)
        if (trimBlanks(item) == up) return true;
    return false;
}

[[gnu::noinline]] void traceLine(Object& prog, Object& fn, Object& line, const std::string& traceFile) {
    std::string text(trimBlanks(prog.slot(scr::cProgram).text()));
    text += "/";
    text += slotText(fn, fun::cName);
    text += "/";
    text += slotText(line, lin::cLine);
    text.resize(80, ' ');
    if (!traceFile.empty()) appendTraceFile(traceFile, text + std::string(kCrLf));
}

// Records a run-time error of a line in the program.
[[gnu::noinline, gnu::cold]] void recordLineError(Vm& vm, Object& fn, Object& prog, Object& line, const Value& error) {
    publishPosition(vm);
    const ZxSettings settings(vm);
    const std::string script = settings.exists() ? settings.script() : std::string(prog.slot(scr::cProgram).text());
    std::string where = "DaRurav: " + script;
    where += kCrLf;
    where += " Función: "_w;
    where += slotText(fn, fun::cName);
    where += " Línea: "_w;
    where += currentScrLine(vm);
    const xbase::CallStack& stack = vm.callStack();
    for (std::size_t level = 0; level < 74; ++level) {
        const xbase::CallEntry* e = stack.at(level);
        if (!e) break;
        if (e->name.empty()) continue;
        where += kCrLf;
        where += "  Kernel: ";
        where += e->name;
        where += "(" + std::to_string(e->line) + ")";
    }
    prog.slot(scr::cLine) = line.slot(lin::cLine);
    prog.slot(scr::nLine) = line.slot(lin::nLine);
    prog.slot(scr::oError) = error;
    std::string text = errorText(vm, error, nullptr);
    text += kCrLf;
    text += where;
    text += kCrLf;
    text += slotText(line, lin::cLine);
    text += kCrLf;
    text += currentDaRuravLine(vm);
    setProgramError(prog, text);
    fn.slot(fun::xReturn) = Value();
}

// The LOCAL initialisers of the VM's functions, each compiled once: the
// compiled expression of an initialiser text, keyed by the text itself (held
// here, so the key stays that text while it is kept). Texts nobody else
// holds any more are let go when the table has grown.
class LocalInitialisers {
public:
    // The compiled initialiser `text` (null when it does not compile: it is
    // then evaluated as a macro each time, to raise its error as that does).
    const xbase::Expression* code(Vm& vm, const Value& text) {
        xbase::TextBody* body = text.textBody();
        if (!body) return nullptr;
        auto it = compiled_.find(body);
        if (it == compiled_.end()) [[unlikely]] {
            if (compiled_.size() >= sweepAt_) sweep();
            it = compiled_.emplace(body, Compiled{text, vm.macro().compile(body->view())}).first;
        }
        return it->second.code.get();
    }

private:
    struct Compiled {
        Value text;
        xbase::ExpressionPtr code;
    };
    void sweep() {
        std::erase_if(compiled_, [](const auto& e) { return e.second.text.textBody()->refCount() == 1; });
        sweepAt_ = std::max<std::size_t>(kFirstSweep, compiled_.size() * 2);
    }
    static constexpr std::size_t kFirstSweep = 1024;
    std::unordered_map<const xbase::TextBody*, Compiled> compiled_;
    std::size_t sweepAt_ = kFirstSweep;
};

// Each local: its initialiser evaluated anew (so it may call the program's
// functions), else a copy of its initial value. A failing initialiser is
// recorded like a failing line (the function's first LOCAL line) and the
// local starts as NIL.
void initialiseLocals(Vm& vm, Object& fn) {
    Array& locals = slotArray(fn, fun::aLocals);
    Object* prog = programOf(fn);
    RunFrame frame;
    frame.function = &fn;
    frame.program = prog;
    FramePush push(frame, engineState(vm));
    ErrorBlockScope handler(vm, handlerBlock(engineState(vm)));
    xbase::Memvars& mv = vm.memvars();
    LocalInitialisers& initialisers = vm.extension<LocalInitialisers>();
    for (const Value& e : locals.items()) {
        const Array& entry = e.array();
        Value v;
        const Value& initText = entry.at(var::InitText);
        if (initText.text().empty()) {
            v = copied(entry.at(var::Initial));
        } else {
            Value error;
            try {
                const xbase::Expression* code = initialisers.code(vm, initText);
                v = copied(code ? vm.macro().run(*code) : vm.evalMacro(initText.text()));
            } catch (const xbase::ErrorSignal& s) {
                error = s.error();
            } catch (const xbase::BreakSignal& b) {
                if (xbase::isErrorObject(b.value())) error = b.value();
            }
            if (!error.isNil() && prog && prog->slots().size() >= static_cast<std::size_t>(scr::Count)) {
                Value where;
                for (const Value& l : slotArray(fn, fun::aLines).items())
                    if (l.isObject() && slotInt(l.object(), lin::nStatement) == code::Local) {
                        where = l;
                        break;
                    }
                if (where.isObject()) {
                    frame.line = &where.object();
                    recordLineError(vm, fn, *prog, where.object(), error);
                    frame.line = nullptr;
                }
            }
        }
        mv.declarePrivate(symbolOfName(vm, entry.at(var::Name)), std::move(v));
    }
}

}  // namespace

Value scriptErrorHandler(Vm& vm, const Value& error, Object* function) {
    if (xbase::isErrorObject(error)) {
        const xbase::ErrorView e(error);
        if (e.genCode() == xbase::gen::NoFunc && function) {
            Object* prog = programOf(*function);
            const Value target = prog ? programFunction(*prog, e.operation()) : Value();
            if (target.isObject()) {
                // The function gets the error's arguments (by-reference ones
                // stay references, so the caller's variables receive the
                // parameters' final values).
                std::vector<Value> args;
                if (e.args().isArray()) args = e.args().array().items();
                HandlerDepthAside aside(vm);
                return functionRun(vm, target, std::span<Value>(args), Value());
            }
        }
        if (e.genCode() == xbase::gen::ZeroDiv) return Value(0);
        if ((e.genCode() == xbase::gen::Open && e.osCode() == 32 && e.canDefault()) ||
            (e.genCode() == xbase::gen::AppendLock && e.canDefault())) {
            runRegisteredFunction(vm, "NETERR", {Value(true)});
            return Value(false);
        }
    }
    throw xbase::ErrorSignal(error);
}

namespace {

// What a call does with its arguments when it ends: every argument receives
// its parameter's final value, or only those passed by reference (the
// arguments of a call from script code, which nobody reads afterwards).
enum class ArgsAfter { Overwritten, ReferencesOnly };
Value runFunction(Vm& vm, const Value& fnV, std::span<Value> args, const Value& block, ArgsAfter after);
Object* plainProgram(Vm& vm, Object& fn, const xbase::Symbol& settingsVariable, const EngineState& state);
Value runPlain(Vm& vm, const Value& fnV, Object& prog, std::span<Value> args, const xbase::Symbol& settingsVariable,
               EngineState& state);

// Script functions of the running program stand in for functions the
// registry lacks: looked up once per call site (the answers are kept while
// the programs' functions stay the same) and called directly.
class ProgramFunctions final : public xbase::FunctionResolver {
public:
    const void* context(Vm& vm) noexcept override {
        const RunFrame* top = engineState(vm).top;
        return top ? top->program : nullptr;
    }

    const void* resolve(Vm&, xbase::Symbol& name, const void* context) override {
        const std::uint32_t now = generation();
        if (now != generation_) {
            found_.clear();
            generation_ = now;
        }
        const Key key{context, &name};
        auto it = found_.find(key);
        if (it == found_.end()) {
            auto* program = static_cast<Object*>(const_cast<void*>(context));
            it = found_.emplace(key, programFunction(*program, name.name)).first;
        }
        // The answer is the kept value itself (its node stays while the
        // generation does, and a call site asks again when it changes).
        return it->second.isObject() ? &it->second : nullptr;
    }

    Value call(Vm& vm, const void* function, std::span<Value> args) override {
        const Value fn = *static_cast<const Value*>(function);
        if (!settingsVariable_) settingsVariable_ = &ZxSettings(vm).variable();
        EngineState& state = engineState(vm);
        if (Object* prog = plainProgram(vm, fn.object(), *settingsVariable_, state))
            return runPlain(vm, fn, *prog, args, *settingsVariable_, state);
        return runFunction(vm, fn, args, Value(), ArgsAfter::ReferencesOnly);
    }

private:
    struct Key {
        const void* program;
        const xbase::Symbol* name;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<const void*>()(k.program) * 31 + std::hash<const void*>()(k.name);
        }
    };
    std::uint32_t generation_ = 0;
    std::unordered_map<Key, Value, KeyHash> found_;  // NIL: the program has none
    const xbase::Symbol* settingsVariable_ = nullptr;  // oZx (the same symbol for the VM's life)
};

}  // namespace

void installFunctionResolver(Vm& vm) { vm.setFunctionResolver(std::make_unique<ProgramFunctions>()); }

namespace {

// The script error handler installed for a call; when the handler is in
// force already (a script function called from another) it is left there
// and only put back if the call changed it.
class HandlerScope {
public:
    HandlerScope(Vm& vm, EngineState& state) : vm_(vm) {
        const Value& block = handlerBlock(state);
        if (same(vm.errorBlock(), block))
            inForce_ = &block;  // the engine's own block, kept for the thread
        else
            previous_ = vm.setErrorBlock(block);
    }
    ~HandlerScope() {
        if (inForce_)
            reinstate(vm_, *inForce_);
        else if (!same(vm_.errorBlock(), previous_))
            vm_.setErrorBlock(std::move(previous_));
    }
    // `block` in force again (a statement may have installed another).
    static void reinstate(Vm& vm, const Value& block) {
        if (!same(vm.errorBlock(), block)) vm.setErrorBlock(block);
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
    const Value& previous() const noexcept { return inForce_ ? *inForce_ : previous_; }
    static bool same(const Value& a, const Value& b) noexcept {
        return a.isBlock() && b.isBlock() && &a.block() == &b.block();
    }

private:
    const Value* inForce_ = nullptr;
    Vm& vm_;
    Value previous_;
};

// A saved member given back (nothing to do when it was left as it was).
inline void putBack(Value& member, const Value& saved) noexcept {
    if (!member.sameBits(saved)) member = saved;
}

bool isEmptyText(const Value& v) noexcept { return v.kind() == xbase::Kind::Text && v.textBody()->size() == 0; }

bool isRunnable(Object& fn, Object* prog) {
    return prog && prog->slots().size() >= static_cast<std::size_t>(scr::Count) &&
           fn.slots().size() >= static_cast<std::size_t>(fun::Count);
}

// The statements of a function, walked from the first: the error the last
// failing line recorded (NIL when none failed).
template <bool Traced>
[[gnu::always_inline]] inline Value walkBody(Vm& vm, Object& fn, Object& prog, RunFrame& frame, EngineState& state,
                                             const std::string& traceFile) {
    // Held while the walk runs: a statement may replace the list.
    Value& linesMember = fast(fn, fun::aLines);
    const Rc<Array> lines(linesMember.isArray() ? &linesMember.array() : &madeSlotArray(linesMember));
    Value lastError;
    bool failed = false;
    int order = 1;
    // A statement may shorten the function's own line list: a line beyond
    // its end is not read.
    while (lines->inRange(order)) {
        const Value& item = lines->at(static_cast<std::size_t>(order));
        if (!item.isObject() || item.object().slots().size() < static_cast<std::size_t>(lin::Count)) {
            ++order;
            continue;
        }
        // Held while it runs: the statement may take it out of the list.
        const Rc<Object> held(&item.object());
        Object& line = *held;
        frame.line = &line;
        state.macroLineNewer = false;
        vm.callStack().setLine(fastInt(line, lin::nLine));
        int next;
        bool failedTest = false;
        try {
            if constexpr (Traced) traceLine(prog, fn, line, traceFile);
            const Value& step = fast(prog, scr::bRun);
            if (step.isBlock()) {
                const Value go = vm.eval(step, {Value(held), line.slot(lin::nLine)});
                if (go.isLogical() && !go.logical()) {
                    fn.slot(fun::xReturn) = Value();
                    break;
                }
            }
            next = step::runLine(vm, fn, line, failed, failedTest);
        } catch (const xbase::ErrorSignal& s) {
            lastError = s.error();
            recordLineError(vm, fn, prog, line, lastError);
            next = order + (slotText(prog, scr::cError).find("HANDLEEVENT") != std::string_view::npos ? 2 : 1);
        } catch (const xbase::BreakSignal& b) {
            // A BREAK with no recover sequence of its own abandons the line.
            if (xbase::isErrorObject(b.value())) {
                lastError = b.value();
                recordLineError(vm, fn, prog, line, lastError);
            }
            next = order + 1;
        }
        failed = failedTest;
        order = next;
    }
    return lastError;
}

// The same, as one function for every kind of call that takes the full path.
template <bool Traced>
[[gnu::noinline]] Value walkBodyCalled(Vm& vm, Object& fn, Object& prog, RunFrame& frame, EngineState& state,
                                       const std::string& traceFile) {
    return walkBody<Traced>(vm, fn, prog, frame, state, traceFile);
}

// Whether nothing recorded an error since the walk began: the program's
// error members are then given back as the walk found them.
inline void giveBackErrorMembers(Object& prog, const ErrorMembers& saved) noexcept {
    putBack(fast(prog, scr::cError), saved.error);
    putBack(fast(prog, scr::cLine), saved.line);
    putBack(fast(prog, scr::nLine), saved.lineNumber);
    putBack(fast(prog, scr::oError), saved.object);
}

// The members a walk starts from: no return value yet, not compiling, no
// statement run.
inline void startWalk(Object& fn) {
    if (Value& result = fast(fn, fun::xReturn); !result.isNil()) result = Value();
    if (Value& onCode = fast(fn, fun::lOnCode); !onCode.isLogical() || onCode.logical()) onCode = Value(false);
    // nState holds the code of the last statement of the call before.
    step::setState(fast(fn, fun::nState), 0);
}

// The end of a walk: the error members given back when neither this call
// nor one it made recorded an error, else the error passed on to the error
// block the call found (`foundHandler`) when the program asks for it.
inline void finishWalk(Vm& vm, Object& prog, RunFrame& frame, const Value& foundHandler, const Value& lastError) {
    frame.line = nullptr;
    if (lastError.isNil() && fast(prog, scr::cError).text().empty())
        giveBackErrorMembers(prog, *frame.saved);
    else if (slotBool(prog, scr::lDefError) && foundHandler.isBlock())
        vm.eval(foundHandler, {lastError});
}

// Call (the line walk) of a runnable function; `settingsObject` is oZx
// (NIL when there is none). The caller holds the program.
void walkLines(Vm& vm, const Value& fnV, Object& prog, const Value& settingsObject) {
    Object& fn = fnV.object();
    startWalk(fn);
    // An error recorded earlier by a caller of this program stays recorded
    // unless this call records one of its own.
    // A call of a function of the same program finds the members as its
    // caller kept them (the usual case): it shares the caller's copy.
    EngineState& state = engineState(vm);
    RunFrame frame;
    std::optional<ErrorMembers> own;
    const RunFrame* caller = state.top;
    if (caller && caller->program == &prog && caller->saved && caller->saved->heldBy(prog)) {
        frame.saved = caller->saved;
    } else {
        own.emplace(fast(prog, scr::cError), fast(prog, scr::cLine), fast(prog, scr::nLine), fast(prog, scr::oError));
        frame.saved = &*own;
    }
    if (!isEmptyText(fast(prog, scr::cError))) fast(prog, scr::cError) = Value(std::string_view());

    frame.function = &fn;
    frame.program = &prog;
    FramePush push(frame, state);
    HandlerScope handler(vm, state);

    std::string traceFile;
    bool tracing = false;
    if (const ZxSettings settings(vm); settingsObject.isObject() && mayTraceStatements(settings, settingsObject)) {
        // Each function call reads the settings once.
        std::string file = settings.fileToScr();
        if ((settings.tracer() || !file.empty()) && !listed(settings.scrNoTracer(), prog.slot(scr::cProgram).text())) {
            tracing = true;
            traceFile = std::move(file);
        }
    }

    finishWalk(vm, prog, frame, handler.previous(),
               tracing ? walkBodyCalled<true>(vm, fn, prog, frame, state, traceFile)
                       : walkBodyCalled<false>(vm, fn, prog, frame, state, traceFile));
}

const std::string kNoTraceFile;

// The walk of a plain call (plainProgram): no tracing, and the program's
// error members as the calling function of the same program kept them.
// The engine's error handler is in force; `foundHandler` is the one the
// call found.
void walkPlain(Vm& vm, Object& fn, Object& prog, EngineState& state, const Value& foundHandler) {
    startWalk(fn);
    RunFrame frame;
    frame.saved = state.top->saved;
    if (!isEmptyText(fast(prog, scr::cError))) fast(prog, scr::cError) = Value(std::string_view());
    frame.function = &fn;
    frame.program = &prog;
    FramePush push(frame, state);
    finishWalk(vm, prog, frame, foundHandler, walkBody<false>(vm, fn, prog, frame, state, kNoTraceFile));
}

// The same with the engine's handler installed for the walk.
[[gnu::noinline]] void walkPlainHandled(Vm& vm, Object& fn, Object& prog, EngineState& state) {
    HandlerScope handler(vm, state);
    walkPlain(vm, fn, prog, state, handler.previous());
}

// What a plain call usually finds in place (its caller is a function of
// the same program): oScrFun a PUBLIC not hidden by a PRIVATE, the program
// current, the engine's error handler in force. The call then only
// publishes itself, and afterwards puts back what changed meanwhile, as
// PublishedFunction, CurrentProgram and HandlerScope would.
class InPlaceCall {
public:
    static bool found(Vm& vm, Object& prog, const EngineState& state, const xbase::Symbol& published,
                      const Value& handler) noexcept {
        return published.memvar && published.privateLevel < 0 && state.currentProgram.isObject() &&
               &state.currentProgram.object() == &prog && HandlerScope::same(vm.errorBlock(), handler);
    }
    InPlaceCall(Vm& vm, const Value& fn, Object& prog, EngineState& state, xbase::Symbol& published,
                const Value& handler)
        : vm_(vm), prog_(prog), state_(state), published_(published), cell_(published.memvar.get()),
          handler_(handler), held_(PublishedFunction::publish(*cell_, fn, previous_)) {}
    ~InPlaceCall() {
        HandlerScope::reinstate(vm_, handler_);
        CurrentProgram::reinstate(state_.currentProgram, prog_);
        PublishedFunction::giveBack(vm_, published_, *cell_, held_, previous_);
    }
    InPlaceCall(const InPlaceCall&) = delete;
    InPlaceCall& operator=(const InPlaceCall&) = delete;

private:
    Vm& vm_;
    Object& prog_;
    EngineState& state_;
    xbase::Symbol& published_;
    xbase::Cell* cell_;  // the PUBLIC oScrFun
    const Value& handler_;
    Value previous_;     // what oScrFun held before (declared first: publish() fills it)
    const Value* held_;  // the function, when oScrFun held it already (a function calling itself)
};

}  // namespace

Value functionCall(Vm& vm, const Value& fnV) {
    Object& fn = fnV.object();
    Object* prog = programOf(fn);
    if (!isRunnable(fn, prog)) return Value();
    const Value progHold = fn.slot(fun::oScript);
    walkLines(vm, fnV, *prog, ZxSettings(vm).object());
    return fn.slot(fun::xReturn);
}

Value functionRun(Vm& vm, const Value& fnV, const Rc<Array>& args, const Value& block) {
    // The array may change size while the function runs: its elements are
    // written back afterwards.
    std::vector<Value> passed;
    if (args) passed = args->items();
    Value result = functionRun(vm, fnV, std::span<Value>(passed), block);
    if (args)
        for (std::size_t i = 0; i < passed.size() && i < args->size(); ++i) args->items()[i] = std::move(passed[i]);
    return result;
}

Value functionRun(Vm& vm, const Value& fnV, std::span<Value> args, const Value& block) {
    return runFunction(vm, fnV, args, block, ArgsAfter::Overwritten);
}

namespace {

Value runFunction(Vm& vm, const Value& fnV, std::span<Value> args, const Value& block, ArgsAfter after) {
    Object& fn = fnV.object();
    const Value progV = fn.slot(fun::oScript);
    Object* prog = progV.isObject() ? &progV.object() : nullptr;
    // A script call level counts once towards the nesting limit (its
    // statements run inside it).
    xbase::DepthGuard depth(vm);
    const xbase::Symbol& nameSymbol = symbolOfName(vm, fn.slot(fun::cName));
    xbase::CallFrame frame(vm, nameSymbol.name);

    const ZxSettings settings(vm);
    const xbase::Symbol& settingsVariable = settings.variable();
    const Value settingsObject = settingsIn(settingsVariable);
    const bool published = settingsObject.isObject();
    if (published) publishCall(vm, settings, settingsObject, prog, fn);

    xbase::Memvars& mv = vm.memvars();
    Array& params = slotArray(fn, fun::aParams);
    const std::size_t nArgs = args.size();
    // The parameters' symbols, kept for writing their values back.
    constexpr std::size_t kInlineParams = 8;
    xbase::Symbol* inlineSymbols[kInlineParams];
    std::vector<xbase::Symbol*> moreSymbols;
    xbase::Symbol** paramSymbols = inlineSymbols;
    if (params.size() > kInlineParams) {
        moreSymbols.resize(params.size());
        paramSymbols = moreSymbols.data();
    }
    const std::size_t nParams = params.size();
    const bool argsRead = after == ArgsAfter::Overwritten;
    for (std::size_t i = 1; i <= nParams; ++i) {
        // An argument nobody reads afterwards gives its value up.
        Value v = i > nArgs ? Value() : argsRead || args[i - 1].isRef() ? args[i - 1].deref() : std::move(args[i - 1]);
        xbase::Symbol& symbol = symbolOfName(vm, params.at(i).array().at(var::Name));
        paramSymbols[i - 1] = &symbol;
        mv.declarePrivate(symbol, std::move(v));
    }
    frame.markParameters();
    // A STATIC is one variable for every activation of the function, also
    // while it runs recursively: each call binds its name to the same cell.
    for (const Value& e : slotArray(fn, fun::aStatics).items()) {
        Value& held = e.array().at(var::Value);
        if (!held.isRef()) held = Value(xbase::makeRc<xbase::Cell>(std::move(held)));
        mv.bindPrivate(symbolOfName(vm, e.array().at(var::Name)), held.cellRc());
    }
    frame.markStatics();
    if (!slotArray(fn, fun::aLocals).empty()) initialiseLocals(vm, fn);

    {
        PublishedFunction publish(vm, fnV);
        CurrentProgram current(progV, engineState(vm));
        if (block.isBlock()) {
            vm.eval(block, {fnV});
        } else {
            Object* callProg = programOfFunction(vm, fn);
            // Read again: a parameter or local may be named like the
            // settings object.
            if (isRunnable(fn, callProg)) {
                const Value progHold = callProg == prog ? Value() : fn.slot(fun::oScript);
                walkLines(vm, fnV, *callProg, settingsIn(settingsVariable));
            }
        }
    }

    const std::size_t back = std::min(nArgs, nParams);
    for (std::size_t i = 1; i <= back; ++i) {
        Value& a = args[i - 1];
        if (!argsRead && !a.isRef()) continue;
        const xbase::Symbol& symbol = *paramSymbols[i - 1];
        Value v = symbol.memvar ? symbol.memvar->value : Value();
        if (a.isRef())
            a.derefMut() = std::move(v);
        else
            a = std::move(v);
    }
    if (published) finishCall(vm, settings, settingsObject, fn);
    return fn.slot(fun::xReturn);
}

}  // namespace

namespace {

// Parameters a plain call keeps the symbols of (more take the full path).
constexpr std::size_t kPlainParams = 8;

// The program of a function that a script function of the same program may
// call the plain way: no statement to trace (the settings object, when
// there is one, asks for none), no statement hook, no STATIC or LOCAL to
// set up, and the program's error members as the caller kept them. Null:
// the call takes the full path.
Object* plainProgram(Vm& vm, Object& fn, const xbase::Symbol& settingsVariable, const EngineState& state) {
    const RunFrame* caller = state.top;
    if (!caller || !caller->saved) return nullptr;
    // The caller's program is being walked, so it is a runnable one; a
    // function object (its class compared) has every member.
    Object* prog = programOfFunction(vm, fn);
    if (!prog || prog != caller->program) return nullptr;
    const Value& params = fast(fn, fun::aParams);
    const Value& statics = fast(fn, fun::aStatics);
    const Value& locals = fast(fn, fun::aLocals);
    if (!params.isArray() || params.array().size() > kPlainParams || !statics.isArray() ||
        !statics.array().empty() || !locals.isArray() || !locals.array().empty())
        return nullptr;
    if (fast(*prog, scr::bRun).isBlock() || !caller->saved->heldBy(*prog)) return nullptr;
    const Value& settings = settingsIn(settingsVariable);
    return settings.isObject() && mayTraceStatements(ZxSettings(vm), settings) ? nullptr : prog;
}

// runFunction for a plain call from script code (plainProgram answered
// `prog`): the same steps without those the call cannot need.
[[gnu::flatten]] Value runPlain(Vm& vm, const Value& fnV, Object& prog, std::span<Value> args,
                                const xbase::Symbol& settingsVariable, EngineState& state) {
    Object& fn = fnV.object();
    xbase::DepthGuard depth(vm);
    xbase::CallFrame frame(vm, symbolOfName(vm, fast(fn, fun::cName)).name);
    // The settings object, as the call found it, names the call and traces it.
    const ZxSettings settings(vm);
    const Value settingsObject = settingsIn(settingsVariable);
    const bool published = settingsObject.isObject();
    if (published) publishCall(vm, settings, settingsObject, &prog, fn);

    xbase::Memvars& mv = vm.memvars();
    const Array& params = fast(fn, fun::aParams).array();
    const std::size_t nParams = params.size();
    const std::size_t nArgs = args.size();
    xbase::Symbol* paramSymbols[kPlainParams];
    bool references = false;
    bool settingsParam = false;
    for (std::size_t i = 0; i < nParams; ++i) {
        Value v;
        if (i < nArgs) {
            if (args[i].isRef()) {
                references = true;
                v = args[i].deref();
            } else {
                v = std::move(args[i]);
            }
        }
        xbase::Symbol& symbol = symbolOfName(vm, params.items()[i].array().at(var::Name));
        paramSymbols[i] = &symbol;
        settingsParam |= &symbol == &settingsVariable;
        mv.declarePrivate(symbol, std::move(v));
    }
    // The call's own entry is the innermost one: its parameters are the
    // PRIVATEs made since it was entered.
    xbase::CallEntry& entry = vm.callStack().entries().back();
    entry.parameters = mv.privateMark() - entry.privateBase;

    // A parameter named like the settings object makes it one.
    const bool traced = settingsParam && settingsIn(settingsVariable).isObject();
    xbase::Symbol& functionVariable = functionSymbol(vm);
    const Value& handler = handlerBlock(state);
    if (!traced && InPlaceCall::found(vm, prog, state, functionVariable, handler)) [[likely]] {
        InPlaceCall inPlace(vm, fnV, prog, state, functionVariable, handler);
        walkPlain(vm, fn, prog, state, handler);
    } else {
        PublishedFunction publish(vm, fnV);
        CurrentProgram current(prog, state);
        if (traced)
            walkLines(vm, fnV, prog, settingsIn(settingsVariable));
        else
            walkPlainHandled(vm, fn, prog, state);
    }

    if (references) {
        for (std::size_t i = 0, back = std::min(nArgs, nParams); i < back; ++i) {
            if (!args[i].isRef()) continue;
            const xbase::Symbol& symbol = *paramSymbols[i];
            args[i].derefMut() = symbol.memvar ? symbol.memvar->value : Value();
        }
    }
    if (published) finishCall(vm, settings, settingsObject, fn);
    return fast(fn, fun::xReturn);
}

}  // namespace

}  // namespace zx::script
