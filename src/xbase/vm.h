// The xBase virtual machine: symbols, the registry, memory variables, SET
// state, the call stack, the error block and the macro compiler.
//
// One VM per process in the program (tests create their own). The VM is
// single-threaded: every value, block and object belongs to the thread that
// runs the VM.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xbase/args.h"
#include "xbase/call_stack.h"
#include "xbase/field_hook.h"
#include "xbase/memvars.h"
#include "xbase/registry.h"
#include "xbase/settings.h"
#include "xbase/symbol.h"
#include "xbase/value.h"

namespace zx::xbase {

class MacroCompiler;

// Functions the registry does not hold but the code running now can reach
// (a script program's own functions). A name the registry lacks is asked
// here before "undefined function" is raised; call sites keep the answer
// while the context and the generation stay the same.
class FunctionResolver {
public:
    virtual ~FunctionResolver() = default;
    // What the answers depend on now (null: nothing resolves now).
    virtual const void* context(Vm& vm) noexcept = 0;
    // The function `name` stands for in `context` (kept alive by the
    // resolver until the generation changes), or null.
    virtual const void* resolve(Vm& vm, Symbol& name, const void* context) = 0;
    // Runs a function resolve() answered.
    virtual Value call(Vm& vm, const void* function, std::span<Value> args) = 0;

    // Changes whenever a resolver's answers may change (a program's
    // functions added, replaced or removed); shared by every VM.
    static std::uint32_t generation() noexcept { return generation_.load(std::memory_order_relaxed); }
    static void bumpGeneration() noexcept { generation_.fetch_add(1, std::memory_order_relaxed); }

private:
    static inline std::atomic<std::uint32_t> generation_{1};
};

struct VmOptions {
    // Register the standard library (core functions and every lib_*.cpp).
    bool standardLibrary = true;
    // Deepest nesting of block evaluations, function calls and message
    // sends before "too deep" is raised; 0 takes the default (fits an 8 MB
    // stack, sanitizers included).
    int maxDepth = 0;
    // Compiled macro texts kept (least recently used ones are dropped).
    std::size_t macroCacheSize = 4096;
};

class Vm {
public:
    static constexpr int kDefaultMaxDepth = 3000;

    explicit Vm(const VmOptions& options = {});
    ~Vm();
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    // The VM in use on this thread: the latest one constructed that is still
    // alive (makeCurrent() switches).
    static Vm* current() noexcept;
    void makeCurrent() noexcept;

    Registry& registry() noexcept { return registry_; }
    Memvars& memvars() noexcept { return memvars_; }
    Settings& settings() noexcept { return settings_; }
    const Settings& settings() const noexcept { return settings_; }
    CallStack& callStack() noexcept { return callStack_; }
    MacroCompiler& macro() noexcept { return *macro_; }

    // ---- symbols ----------------------------------------------------------
    // The symbol of a name (created on first use; case-blind).
    Symbol* symbol(std::string_view name);
    Symbol* findSymbol(std::string_view name) const;

    // ---- evaluation ------------------------------------------------------
    // EVAL(block, args...): anything but a block raises "no method EVAL".
    Value eval(const Value& block, std::span<const Value> args = {});
    Value eval(const Value& block, std::initializer_list<Value> args) {
        return eval(block, std::span<const Value>(args.begin(), args.size()));
    }
    // A block without parameters run as part of the caller's own call
    // level (a script statement): no depth unit of its own.
    Value evalWithin(const Value& block);
    // Calls a function through the registry; an unknown one raises
    // "undefined function" (genCode 12, subCode 1001), whose handler's
    // value is the result.
    Value call(std::string_view name, std::span<const Value> args = {});
    Value call(std::string_view name, std::initializer_list<Value> args) {
        return call(name, std::span<const Value>(args.begin(), args.size()));
    }
    // Arguments may hold Ref values (by reference).
    Value callSymbol(Symbol& fn, std::span<Value> args);
    // The resolver of functions the registry lacks (null: none).
    FunctionResolver* functionResolver() const noexcept { return resolver_.get(); }
    void setFunctionResolver(std::unique_ptr<FunctionResolver> r) noexcept { resolver_ = std::move(r); }
    // obj:message(args...). The message may start with "_" (assignment).
    Value send(const Value& object, std::string_view message, std::span<const Value> args = {});
    Value send(const Value& object, std::string_view message, std::initializer_list<Value> args) {
        return send(object, message, std::span<const Value>(args.begin(), args.size()));
    }
    Value sendSymbol(const Value& object, Symbol& message, std::span<Value> args);
    // Sends starting the lookup at `start` (Super calls).
    Value sendFrom(const Value& object, const Class* start, Symbol& message, std::span<Value> args);
    // Runs a method found for `object` (used by cached call sites).
    Value invokeMethod(const Value& object, const Method& m, Symbol& message, std::span<Value> args);
    // A message the object's class does not define: ClassName, IsKindOf
    // and New answered by every object, then ON ERROR, then the "no
    // method" error (genCode 13 / 1004; 16 / 1005 for an assignment).
    Value messageNotUnderstood(const Value& object, Symbol& message, std::span<Value> args);

    // ---- macro compiler --------------------------------------------------
    // &(text): compiles (cached) and evaluates. A text that does not compile
    // raises genCode 7 / subCode 1449 (substitutable).
    Value evalMacro(std::string_view text);
    // A block from "{|a, b| ...}" text, or from an expression list (then a
    // block without parameters). Compile errors raise as evalMacro does.
    Value compileBlock(std::string_view text);

    // ---- errors ------------------------------------------------------------
    const Value& errorBlock() const noexcept { return errorBlock_; }
    // Installs a block (or NIL: no handler) and answers the previous one.
    Value setErrorBlock(Value block);
    // Number of error-block runs in progress. Inside the error block it is
    // 1 for an ordinary error and more than 1 for an error raised while an
    // earlier error was being handled (the program's error system then
    // quits with code 1).
    int errorHandlerDepth() const noexcept { return errorHandlerDepth_; }

    // ---- fields ------------------------------------------------------------
    void setFieldHook(FieldHook* hook) noexcept;  // null: the do-nothing hook
    FieldHook& fieldHook() noexcept { return *fieldHook_; }
    bool fieldLookupActive() const noexcept { return fieldLookupActive_; }
    // The table engine turns lookup on while a work area is open.
    void setFieldLookupActive(bool on) noexcept { fieldLookupActive_ = on; }

    // ---- depth -------------------------------------------------------------
    int depth() const noexcept { return depth_; }
    int maxDepth() const noexcept { return maxDepth_; }
    void setMaxDepth(int n) noexcept { maxDepth_ = n > 0 ? n : kDefaultMaxDepth; }
    // Raises "too deep" (genCode 8, subCode 1450) when the depth limit is
    // passed or the machine stack runs low (whichever comes first).
    void enter() {
        if (++depth_ > maxDepth_ || stackLow()) tooDeep();
    }
    // A local's address stands for the stack pointer (asking for the frame
    // address would keep a frame pointer in every function that checks).
    bool stackLow() const noexcept {
        char here;
        return reinterpret_cast<std::uintptr_t>(&here) < stackLimit_;
    }
    void leave() noexcept { --depth_; }

    // Self of the innermost running method (NIL outside methods) and the
    // class whose method runs (for Super).
    const Value& currentSelf() const noexcept;
    const Class* currentMethodClass() const noexcept { return methodClass_; }

    // ---- internals shared with the compiler and the error system ---------
    struct MethodContext {
        const Value* self;
        const Class* cls;
    };
    MethodContext swapMethodContext(MethodContext c) noexcept {
        MethodContext old{self_, methodClass_};
        self_ = c.self;
        methodClass_ = c.cls;
        return old;
    }
    void adjustErrorHandlerDepth(int delta) noexcept { errorHandlerDepth_ += delta; }
    Class* errorClass() const noexcept { return errorClass_; }
    void setErrorClass(Class* c) noexcept { errorClass_ = c; }
    std::uint32_t methodEpoch() const noexcept { return methodEpoch_; }
    void bumpMethodEpoch() noexcept { ++methodEpoch_; }

    // ---- per-program state -------------------------------------------------
    // One object of each type per VM for the state an area keeps for one
    // running program (open connections, handle tables, windows, work
    // areas...). Made on first use (T(Vm&) when T has that constructor,
    // else T()) and destroyed with the VM, the latest made first, while the
    // rest of the VM still works.
    template <class T>
    T& extension() {
        if (T* found = findExtension<T>()) [[likely]]
            return *found;
        auto made = std::make_unique<Holder<T>>(*this);
        T& value = made->value;
        extensions_.push_back({&extensionKey<T>, std::move(made)});
        return value;
    }
    // The extension when it was made; null otherwise.
    template <class T>
    T* findExtension() noexcept {
        for (auto& e : extensions_)
            if (e.key == &extensionKey<T>) return &static_cast<Holder<T>*>(e.holder.get())->value;
        return nullptr;
    }

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder final : HolderBase {
        template <class V = T>
            requires std::constructible_from<V, Vm&>
        explicit Holder(Vm& vm) : value(vm) {}
        template <class V = T>
            requires(!std::constructible_from<V, Vm&>)
        explicit Holder(Vm&) : value() {}
        T value;
    };
    template <class T>
    static constexpr char extensionKey = 0;
    struct Extension {
        const void* key;
        std::unique_ptr<HolderBase> holder;
    };
    void destroyExtensions() noexcept;

    [[noreturn]] void tooDeep();
    // Runs a compiled or native block; `self` (when given) is the first
    // argument, before `args`.
    Value runBlock(const Block& b, const Value* self, std::span<const Value> args);
    friend class Registry;

    SymbolTable symbols_;
    Registry registry_;
    Memvars memvars_;
    Settings settings_;
    CallStack callStack_;
    std::unique_ptr<MacroCompiler> macro_;
    std::unique_ptr<FunctionResolver> resolver_;
    Value errorBlock_;
    int errorHandlerDepth_ = 0;
    NoFieldHook noFieldHook_;
    FieldHook* fieldHook_ = &noFieldHook_;
    bool fieldLookupActive_ = false;
    int depth_ = 0;
    int maxDepth_ = kDefaultMaxDepth;
    const Value* self_ = nullptr;
    const Class* methodClass_ = nullptr;
    Class* errorClass_ = nullptr;
    std::uint32_t methodEpoch_ = 1;
    std::uintptr_t stackLimit_ = 0;
    std::uintptr_t stackHardLimit_ = 0;
    bool handlingTooDeep_ = false;
    std::vector<Extension> extensions_;
};

// RAII depth counter.
class DepthGuard {
public:
    explicit DepthGuard(Vm& vm) : vm_(vm) { vm_.enter(); }
    ~DepthGuard() { vm_.leave(); }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    Vm& vm_;
};

// ---- PRIVATE variables ------------------------------------------------------------

inline Cell& Memvars::declarePrivate(Symbol& s, Value&& init) {
    const std::int32_t level = vm_.callStack().scopeLevel();
    if (s.memvar && s.privateLevel == level) [[unlikely]] {
        s.memvar->value = std::move(init);
        return *s.memvar;
    }
    privates_.push_back(Saved{&s, std::move(s.memvar), s.privateLevel});
    s.memvar = newCell(std::move(init));
    s.privateLevel = level;
    return *s.memvar;
}

// ---- call frames ----------------------------------------------------------------

[[gnu::always_inline]] inline CallFrame::CallFrame(Vm& vm, std::string_view name, bool privateScope) : vm_(vm) {
    CallStack& cs = vm.callStack();
    index_ = cs.entries_.size();
    cs.entries_.push_back(CallEntry{name, 0, privateScope, vm.memvars().privateMark()});
    savedScope_ = cs.scopeLevel_;
    if (privateScope) cs.scopeLevel_ = static_cast<std::int32_t>(index_ + 1);
}

[[gnu::always_inline]] inline CallFrame::~CallFrame() {
    CallStack& cs = vm_.callStack();
    if (index_ < cs.entries_.size()) {
        const CallEntry& e = cs.entries_[index_];
        if (e.privateScope) vm_.memvars().popPrivates(e.privateBase);
        if (index_ + 1 == cs.entries_.size()) [[likely]]
            cs.entries_.pop_back();
        else
            cs.entries_.resize(index_);
    }
    cs.scopeLevel_ = savedScope_;
}

}  // namespace zx::xbase
