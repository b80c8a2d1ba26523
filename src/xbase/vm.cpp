#include "xbase/vm.h"

#include <pthread.h>

#include <algorithm>
#include <array>

#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/error.h"
#include "xbase/macro.h"
#include "xbase/nodes.h"
#include "xbase/reflection.h"
#include "xbase/standard_library.h"

namespace zx::xbase {

namespace detail {
extern thread_local int g_currentDecimals;
}

namespace {

// Live VMs of this thread; the last one is the current VM.
thread_local std::vector<Vm*> g_vms;

constexpr std::size_t kInlineSlots = 8;

void defineErrorClass(Vm& vm) {
    // Slots in the order of errslot.
    ClassBuilder b = vm.registry().defineClass("ERROR");
    b.data("ARGS")
        .data("CANDEFAULT", Value(false))
        .data("CANRETRY", Value(false))
        .data("CANSUBSTITUTE", Value(false))
        .data("CARGO")
        .data("DESCRIPTION", Value(""))
        .data("FILENAME", Value(""))
        .data("GENCODE", Value(0))
        .data("OPERATION", Value(""))
        .data("OSCODE", Value(0))
        .data("SEVERITY", Value(2))
        .data("SUBCODE", Value(0))
        .data("SUBSYSTEM", Value(""))
        .data("TRIES", Value(0));
    vm.setErrorClass(b.cls());
}

void stackBounds(std::uintptr_t& soft, std::uintptr_t& hard) {
    soft = hard = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size > 0) {
        std::size_t reserve = std::max<std::size_t>(size / 8, 768 * 1024);
        if (reserve > size / 2) reserve = size / 2;
        auto low = reinterpret_cast<std::uintptr_t>(addr);
        soft = low + reserve;
        hard = low + reserve / 3;
    }
    pthread_attr_destroy(&attr);
}

struct MethodScope {
    MethodScope(Vm& vm, const Value* self, const Class* cls) : vm(vm), saved(vm.swapMethodContext({self, cls})) {}
    ~MethodScope() { vm.swapMethodContext(saved); }
    Vm& vm;
    Vm::MethodContext saved;
};

}  // namespace

Vm::Vm(const VmOptions& options)
    : registry_(*this),
      memvars_(*this),
      macro_(std::make_unique<MacroCompiler>(*this, options.macroCacheSize)),
      maxDepth_(options.maxDepth > 0 ? options.maxDepth : kDefaultMaxDepth) {
    g_vms.push_back(this);
    settings_.onDecimalsChanged = [](int d) { detail::g_currentDecimals = d; };
    detail::g_currentDecimals = settings_.decimals;
    stackBounds(stackLimit_, stackHardLimit_);
    defineErrorClass(*this);
    if (options.standardLibrary) registerStandardLibrary(registry_);
}

Vm::~Vm() {
    // Script functions are no longer looked up once the extensions that
    // hold the programs are going.
    resolver_.reset();
    destroyExtensions();
    memvars_.clearAll();
    errorBlock_.clear();
    bool wasCurrent = !g_vms.empty() && g_vms.back() == this;
    g_vms.erase(std::remove(g_vms.begin(), g_vms.end(), this), g_vms.end());
    if (wasCurrent && !g_vms.empty()) detail::g_currentDecimals = g_vms.back()->settings_.decimals;
}

void Vm::destroyExtensions() noexcept {
    // One at a time, the latest first: an extension's destructor may still
    // use the ones made before it (and even make one, ended in turn).
    while (!extensions_.empty()) {
        std::unique_ptr<HolderBase> last = std::move(extensions_.back().holder);
        extensions_.pop_back();
        last.reset();
    }
}

Vm* Vm::current() noexcept { return g_vms.empty() ? nullptr : g_vms.back(); }

void Vm::makeCurrent() noexcept {
    g_vms.erase(std::remove(g_vms.begin(), g_vms.end(), this), g_vms.end());
    g_vms.push_back(this);
    detail::g_currentDecimals = settings_.decimals;
}

// ---- symbols ------------------------------------------------------------------

Symbol* Vm::symbol(std::string_view name) { return symbols_.intern(name); }

Symbol* Vm::findSymbol(std::string_view name) const { return symbols_.find(name); }

// ---- evaluation ----------------------------------------------------------------

Value Vm::eval(const Value& blockValue, std::span<const Value> args) {
    const Value& bv = blockValue.deref();
    if (!bv.isBlock()) {
        std::vector<Value> operands{bv};
        for (const Value& a : args) operands.push_back(a.deref());
        return raiseOperandError(*this, gen::NoMethod, sub::EvalArg, "EVAL", std::move(operands));
    }
    Rc<Block> keep(&bv.block());
    return runBlock(*keep, nullptr, args);
}

Value Vm::evalWithin(const Value& blockValue) {
    const Value& bv = blockValue.deref();
    if (bv.isBlock()) {
        const Block& b = bv.block();
        if (!b.nativeBody() && b.code()->paramCount == 0) {
            if (stackLow()) [[unlikely]] {
                enter();  // raises "too deep"
                leave();
            }
            Rc<Block> keep(&bv.block());
            Frame f{nullptr, keep.get()};
            return evalBody(*this, f, keep->code()->body);
        }
    }
    return eval(blockValue);
}

Value Vm::runBlock(const Block& b, const Value* self, std::span<const Value> args) {
    DepthGuard depth(*this);
    if (const Block::NativeBody* native = b.nativeBody()) {
        if (!self) return (*native)(*this, args);
        std::vector<Value> all;
        all.reserve(args.size() + 1);
        all.push_back(*self);
        all.insert(all.end(), args.begin(), args.end());
        return (*native)(*this, all);
    }
    const BlockCode& code = *b.code();
    auto n = static_cast<std::size_t>(code.paramCount);
    std::size_t first = self ? 1 : 0;
    // The parameter slots: on the C++ stack for the usual few parameters,
    // constructed only as many as the block has.
    alignas(Value) unsigned char inlineSlots[kInlineSlots * sizeof(Value)];
    std::vector<Value> heapSlots;
    Value* slots;
    if (n <= kInlineSlots) slots = reinterpret_cast<Value*>(inlineSlots);
    else {
        heapSlots.resize(n);
        slots = heapSlots.data();
    }
    struct Constructed {
        Value* slots;
        std::size_t count = 0;
        bool owned;
        ~Constructed() {
            if (owned)
                for (std::size_t i = 0; i < count; ++i) slots[i].~Value();
        }
    } constructed{slots, 0, n <= kInlineSlots};
    for (std::size_t i = 0; i < n; ++i) {
        Value v;
        if (i < first) v = *self;
        else if (i - first < args.size()) v = args[i - first];
        if (code.paramIsCell[i] && !v.isRef()) v = Value(makeRc<Cell>(std::move(v)));
        if (constructed.owned) {
            new (&slots[i]) Value(std::move(v));
            constructed.count = i + 1;
        } else {
            slots[i] = std::move(v);
        }
    }
    Frame f{slots, &b};
    return evalBody(*this, f, code.body);
}

Value Vm::callSymbol(Symbol& fn, std::span<Value> args) {
    if (fn.programFirst && resolver_) [[unlikely]] {
        if (const void* context = resolver_->context(*this))
            if (const void* target = resolver_->resolve(*this, fn, context)) return resolver_->call(*this, target, args);
    }
    if (fn.fn || fn.closure) {
        DepthGuard depth(*this);
        CallFrame frame(*this, fn.name, false);
        Args a(*this, args, &fn);
        if (fn.fn) {
            fn.fn(a);
        } else {
            auto keep = fn.closure;  // the function may be registered again while it runs
            (*keep)(a);
        }
        return std::move(a.result());
    }
    if (resolver_) {
        if (const void* context = resolver_->context(*this)) {
            if (const void* target = resolver_->resolve(*this, fn, context)) return resolver_->call(*this, target, args);
        }
    }
    ErrorSpec desc;
    desc.genCode = gen::NoFunc;
    desc.subCode = sub::UndefinedFunction;
    desc.operation = fn.name;
    // By-reference arguments stay references, so a handler that runs the
    // function elsewhere can write them back.
    desc.args.assign(args.begin(), args.end());
    desc.hasArgs = true;
    desc.flags = CanSubstitute;
    return raiseSubstitute(*this, std::move(desc));
}

Value Vm::call(std::string_view name, std::span<const Value> args) {
    std::vector<Value> copy(args.begin(), args.end());
    return callSymbol(*symbol(name), copy);
}

Value Vm::send(const Value& object, std::string_view message, std::span<const Value> args) {
    std::vector<Value> copy(args.begin(), args.end());
    return sendSymbol(object, *symbol(message), copy);
}

Value Vm::sendSymbol(const Value& objectValue, Symbol& message, std::span<Value> args) {
    const Value& obj = objectValue.deref();
    if (obj.isObject()) {
        if (const Method* m = obj.object().cls().find(&message)) return invokeMethod(obj, *m, message, args);
    }
    return messageNotUnderstood(obj, message, args);
}

Value Vm::sendFrom(const Value& objectValue, const Class* start, Symbol& message, std::span<Value> args) {
    const Value& obj = objectValue.deref();
    if (obj.isObject() && start) {
        if (const Method* m = start->find(&message)) return invokeMethod(obj, *m, message, args);
    }
    return messageNotUnderstood(obj, message, args);
}

Value Vm::invokeMethod(const Value& obj, const Method& m, Symbol& message, std::span<Value> args) {
    switch (m.kind) {
        case MethodKind::Getter: return obj.object().slot(m.index);
        case MethodKind::Setter: {
            Value v = args.empty() ? Value() : args[0].deref();
            obj.object().slot(m.index) = v;
            return v;
        }
        case MethodKind::ClassGetter: return m.owner->classData(m.index);
        case MethodKind::ClassSetter: {
            Value v = args.empty() ? Value() : args[0].deref();
            m.owner->classData(m.index) = v;
            return v;
        }
        case MethodKind::Virtual: return Value();
        case MethodKind::Native:
        case MethodKind::Closure: {
            DepthGuard depth(*this);
            CallFrame frame(*this, m.procName, false);
            Value self = obj;
            MethodScope scope(*this, &self, m.owner);
            Args a(*this, args, &message, &self);
            if (m.fn) {
                m.fn(a);
            } else {
                auto keep = m.closure;
                (*keep)(a);
            }
            return std::move(a.result());
        }
        case MethodKind::Block: {
            CallFrame frame(*this, m.procName, false);
            Value self = obj;
            MethodScope scope(*this, &self, m.owner);
            Value block = m.block;  // the method may be redefined while it runs
            if (!block.isBlock()) return eval(block);  // raises "no method EVAL"
            return runBlock(block.block(), &self, args);
        }
    }
    return Value();
}

Value Vm::messageNotUnderstood(const Value& objectValue, Symbol& message, std::span<Value> args) {
    const Value& obj = objectValue.deref();
    const std::string& name = message.name;
    if (obj.isBlock() && name == "EVAL") return eval(obj, std::span<const Value>(args.data(), args.size()));
    if (obj.isObject()) {
        Class& cls = obj.object().cls();
        if (name == "CLASSNAME") return Value(cls.symbol()->name);
        if (name == "NEW" || name == "SUPER") return obj;
        if (name == "ISKINDOF") {
            const Value& a = args.empty() ? Args::nilValue() : args[0].deref();
            const Class* other = nullptr;
            if (a.isText()) other = registry_.findClass(a.text());
            else if (a.isObject()) other = &a.object().cls();
            return Value(other != nullptr && cls.isKindOf(other));
        }
        if (const Method* handler = cls.onError()) {
            std::vector<Value> all;
            all.reserve(args.size() + 2);
            Value self = obj;
            if (handler->kind == MethodKind::Block) all.push_back(self);
            all.push_back(Value(name));
            all.insert(all.end(), args.begin(), args.end());
            CallFrame frame(*this, handler->procName, false);
            MethodScope scope(*this, &self, handler->owner);
            if (handler->kind == MethodKind::Block) {
                Value block = handler->block;
                return eval(block, all);
            }
            DepthGuard depth(*this);
            Args a(*this, all, &message, &self);
            handler->fn(a);
            return std::move(a.result());
        }
    }
    return raiseMessageNotUnderstood(*this, obj, name, args);
}

// ---- macro -------------------------------------------------------------------------

Value Vm::evalMacro(std::string_view text) {
    CompileError err;
    ExpressionPtr e = macro_->compile(text, &err);
    if (!e) return macro_->raiseCompileError(err, text);
    return macro_->run(*e);
}

Value Vm::compileBlock(std::string_view text) {
    CompileError err;
    Rc<Block> b = macro_->compileBlock(text, &err);
    if (!b) return macro_->raiseCompileError(err, text);
    return Value(std::move(b));
}

// ---- errors and state -----------------------------------------------------------------

Value Vm::setErrorBlock(Value block) {
    Value old = std::move(errorBlock_);
    errorBlock_ = std::move(block);
    return old;
}

void Vm::setFieldHook(FieldHook* hook) noexcept {
    fieldHook_ = hook ? hook : &noFieldHook_;
    if (!hook) fieldLookupActive_ = false;
}

const Value& Vm::currentSelf() const noexcept { return self_ ? *self_ : Args::nilValue(); }

void Vm::tooDeep() {
    --depth_;  // the failed enter() does not count
    ErrorSpec desc;
    desc.genCode = gen::Complexity;
    desc.subCode = sub::TooComplex;
    desc.description = "Demasiados niveles de llamadas anidadas";
    if (const CallEntry* top = callStack_.at(0)) desc.operation = std::string(top->name);
    if (handlingTooDeep_) throw ErrorSignal(makeErrorObject(*this, desc));
    // Let the error block run with a little more room.
    struct Relax {
        Vm& vm;
        std::uintptr_t limit;
        int max;
        Relax(Vm& v) : vm(v), limit(v.stackLimit_), max(v.maxDepth_) {
            vm.handlingTooDeep_ = true;
            vm.stackLimit_ = vm.stackHardLimit_;
            vm.maxDepth_ = vm.depth_ + 64;
        }
        ~Relax() {
            vm.handlingTooDeep_ = false;
            vm.stackLimit_ = limit;
            vm.maxDepth_ = max;
        }
    } relax(*this);
    raiseFatal(*this, std::move(desc));
}

}  // namespace zx::xbase
