#include "xbase/nodes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/hash.h"
#include "xbase/macro.h"
#include "xbase/number.h"
#include "xbase/object.h"
#include "xbase/operators.h"
#include "xbase/vm.h"

namespace zx::xbase {

namespace {

constexpr std::size_t kInlineArgs = 8;

// Evaluates argument nodes into a buffer and hands them to `fn`.
template <class F>
Value withArgs(Vm& vm, Frame& f, const std::vector<NodePtr>& nodes, F&& fn) {
    std::size_t n = nodes.size();
    if (n <= kInlineArgs) {
        // Only as many values as there are arguments are constructed.
        alignas(Value) unsigned char raw[kInlineArgs * sizeof(Value)];
        auto* buf = reinterpret_cast<Value*>(raw);
        struct Built {
            Value* buf;
            std::size_t count = 0;
            ~Built() {
                for (std::size_t i = 0; i < count; ++i) buf[i].~Value();
            }
        } built{buf};
        for (std::size_t i = 0; i < n; ++i) {
            new (&buf[i]) Value(nodes[i]->eval(vm, f));
            built.count = i + 1;
        }
        return fn(std::span<Value>(buf, n));
    }
    std::vector<Value> buf(n);
    for (std::size_t i = 0; i < n; ++i) buf[i] = nodes[i]->eval(vm, f);
    return fn(std::span<Value>(buf));
}

Value argError(Vm& vm, int subCode, std::string_view operation, std::vector<Value> args) {
    return raiseOperandError(vm, gen::Arg, subCode, operation, std::move(args));
}

[[noreturn]] void boundError(Vm& vm, int subCode, const Value& c, const Value& i) {
    using namespace zx::platform::literals;
    ErrorSpec desc;
    desc.genCode = gen::Bound;
    desc.subCode = subCode;
    desc.operation = std::string(subCode == sub::BoundAccess ? "acceso al array"_w : "asignación al array"_w);
    desc.args = {c, i};
    desc.hasArgs = true;
    raiseFatal(vm, std::move(desc));
}

// Appends to a text value in place when it is not shared, with room to
// grow (so `s += t` in a loop does not copy the whole text each time).
void appendText(Value& target, std::string_view more) {
    TextBody* body = target.textBody();
    if (body->tryAppend(more)) return;
    std::size_t size = body->size() + more.size();
    std::size_t cap = body->size() * 2;
    if (cap < size) cap = size;
    if (cap < 16) cap = 16;
    TextBody* grown = TextBody::makeUninitialised(size, cap);
    std::memcpy(grown->data(), body->data(), body->size());
    std::memcpy(grown->data() + body->size(), more.data(), more.size());
    Kind kind = target.kind();
    Value next = Value::fromBody(grown, kind);
    target = std::move(next);
}

Value compileAndRun(Vm& vm, const Value& text, std::string_view operation) {
    if (!text.isText()) return argError(vm, 1065, operation, {text});
    return vm.evalMacro(text.text());
}

// The single lvalue node of a macro text (for &var := value).
const Node* macroLvalue(Vm& vm, std::string_view text, ExpressionPtr& keep) {
    CompileError err;
    keep = vm.macro().compile(text, &err);
    if (!keep) {
        vm.macro().raiseCompileError(err, text);
        return nullptr;
    }
    if (keep->body.size() != 1 || !keep->body[0]->isLvalue()) {
        CompileError e;
        using namespace zx::platform::literals;
        e.message = std::string("no se puede asignar a esta expresión"_w);
        vm.macro().raiseCompileError(e, text);
        return nullptr;
    }
    return keep->body[0].get();
}

// &text := value, for a text held by a variable or given by an expression.
void assignThroughMacro(Vm& vm, const Value& text, Value v) {
    if (!text.isText()) {
        argError(vm, 1065, "&", {text});
        return;
    }
    ExpressionPtr keep;
    if (const Node* target = macroLvalue(vm, text.text(), keep)) {
        Frame empty;
        target->assign(vm, empty, std::move(v));
    }
}

std::string macroName(Vm& vm, const std::vector<MacroPart>& parts) {
    std::string name;
    for (const MacroPart& p : parts) {
        if (!p.isVar) {
            name += p.text;
            continue;
        }
        Value v = vm.memvars().get(*p.var);
        if (!v.isText()) {
            argError(vm, 1065, "&", {v});
            continue;
        }
        std::string_view t = v.text();
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        name += platform::cp1252Upper(t);
    }
    return name;
}

[[gnu::noinline]] Value readVariable(Vm& vm, Symbol& s) {
    if (vm.fieldLookupActive()) {
        Value out;
        if (vm.fieldHook().readField(vm, s, out)) return out;
    }
    if (Cell* c = s.memvar.get()) return c->value;
    return vm.memvars().get(s);
}

// A variable's value where it lives: only while it is bound and no field
// of the current work area can stand for its name (null otherwise:
// readVariable decides).
[[gnu::always_inline]] inline const Value* boundValue(Vm& vm, const Symbol& s) noexcept {
    if (!vm.fieldLookupActive()) [[likely]]
        if (Cell* c = s.memvar.get()) [[likely]]
            return &c->value;
    return nullptr;
}

// The value of a leaf, read where it lives (null: the node must run).
[[gnu::always_inline]] inline const Value* peekLeaf(Vm& vm, Frame& f, const Node& n) noexcept {
    switch (n.leaf) {
        case Node::Leaf::Const: return &static_cast<const ConstNode&>(n).value;
        case Node::Leaf::Memvar: return boundValue(vm, *static_cast<const MemvarNode&>(n).sym);
        case Node::Leaf::Param: return &f.slots[static_cast<const ParamNode&>(n).index].deref();
        case Node::Leaf::None: break;
    }
    return nullptr;
}

}  // namespace

// ---- Node defaults -------------------------------------------------------

void Node::assign(Vm&, Frame&, Value) const { throw std::logic_error("assignment to a non-lvalue node"); }

Value Node::update(Vm& vm, Frame& f, const UpdateOp& op) const {
    Value old = eval(vm, f);
    Value next = op.apply(vm, old);
    assign(vm, f, next);
    return op.returnOld ? old : next;
}

Rc<Cell> Node::reference(Vm&, Frame&) const { return nullptr; }

// ---- leaves ---------------------------------------------------------------

void ParamNode::assign(Vm&, Frame& f, Value v) const {
    Value& s = f.slots[index];
    if (s.isRef()) s.cell().value = std::move(v);
    else s = std::move(v);
}

Rc<Cell> ParamNode::reference(Vm&, Frame& f) const {
    Value& s = f.slots[index];
    if (!s.isRef()) s = Value(makeRc<Cell>(std::move(s)));
    return s.cellRc();
}

void CaptureNode::assign(Vm&, Frame& f, Value v) const {
    f.block->captures()[static_cast<std::size_t>(index)]->value = std::move(v);
}

Rc<Cell> CaptureNode::reference(Vm&, Frame& f) const { return f.block->captures()[static_cast<std::size_t>(index)]; }

Value SelfNode::eval(Vm& vm, Frame&) const { return vm.currentSelf(); }

Value MemvarNode::eval(Vm& vm, Frame&) const {
    if (const Value* v = boundValue(vm, *sym)) [[likely]]
        return *v;
    return readVariable(vm, *sym);
}
void MemvarNode::assign(Vm& vm, Frame&, Value v) const { vm.memvars().put(*sym, std::move(v)); }
Rc<Cell> MemvarNode::reference(Vm& vm, Frame&) const { return vm.memvars().cellFor(*sym); }

Value MemvarOnlyNode::eval(Vm& vm, Frame&) const {
    if (Cell* c = sym->memvar.get()) return c->value;
    return vm.memvars().get(*sym);
}
void MemvarOnlyNode::assign(Vm& vm, Frame&, Value v) const { vm.memvars().put(*sym, std::move(v)); }
Rc<Cell> MemvarOnlyNode::reference(Vm& vm, Frame&) const { return vm.memvars().cellFor(*sym); }

Value FieldNode::eval(Vm& vm, Frame&) const { return vm.fieldHook().readCurrentField(vm, *sym); }
void FieldNode::assign(Vm& vm, Frame&, Value v) const { vm.fieldHook().writeField(vm, *sym, v); }

Value AliasFieldNode::eval(Vm& vm, Frame& f) const {
    Value a = area->eval(vm, f);
    return vm.fieldHook().readAliased(vm, a, *sym);
}

void AliasFieldNode::assign(Vm& vm, Frame& f, Value v) const {
    Value a = area->eval(vm, f);
    vm.fieldHook().writeAliased(vm, a, *sym, v);
}

Value AliasExprNode::eval(Vm& vm, Frame& f) const {
    Value a = area->eval(vm, f);
    FieldHook& hook = vm.fieldHook();
    int previous = hook.selectArea(vm, a);
    struct Restore {
        Vm& vm;
        FieldHook& hook;
        int previous;
        ~Restore() { hook.restoreArea(vm, previous); }
    } restore{vm, hook, previous};
    return evalBody(vm, f, body);
}

Value MacroVarNode::eval(Vm& vm, Frame&) const { return compileAndRun(vm, readVariable(vm, *var), "&"); }

void MacroVarNode::assign(Vm& vm, Frame&, Value v) const { assignThroughMacro(vm, readVariable(vm, *var), std::move(v)); }

Rc<Cell> MacroVarNode::reference(Vm& vm, Frame&) const {
    Value text = readVariable(vm, *var);
    if (!text.isText()) return makeRc<Cell>();
    ExpressionPtr keep;
    const Node* target = macroLvalue(vm, text.text(), keep);
    Frame empty;
    if (target && target->canReference()) return target->reference(vm, empty);
    return makeRc<Cell>();
}

Symbol& MacroNameNode::resolve(Vm& vm) const { return *vm.symbol(macroName(vm, parts)); }
Value MacroNameNode::eval(Vm& vm, Frame&) const { return readVariable(vm, resolve(vm)); }
void MacroNameNode::assign(Vm& vm, Frame&, Value v) const { vm.memvars().put(resolve(vm), std::move(v)); }
Rc<Cell> MacroNameNode::reference(Vm& vm, Frame&) const { return vm.memvars().cellFor(resolve(vm)); }

Value MacroExprNode::eval(Vm& vm, Frame& f) const { return compileAndRun(vm, expr->eval(vm, f), "&"); }

void MacroExprNode::assign(Vm& vm, Frame& f, Value v) const { assignThroughMacro(vm, expr->eval(vm, f), std::move(v)); }

// ---- calls and messages ------------------------------------------------------

// The function for `sym` called with evaluated arguments: the registry's
// (unless the running program's own comes first for that name), else the
// one the VM's resolver finds (asked again only when the context
// or the resolver's generation changed), else the undefined-function way.
[[gnu::always_inline]] inline Value CallNode::call(Vm& vm, std::span<Value> a) const {
    if (!sym->isFunction() || sym->programFirst) {
        if (FunctionResolver* r = vm.functionResolver()) {
            if (const void* context = r->context(vm)) [[likely]] {
                const std::uint32_t generation = FunctionResolver::generation();
                if (context != resolvedContext || generation != resolvedGeneration) [[unlikely]] {
                    resolved = r->resolve(vm, *sym, context);
                    resolvedContext = context;
                    resolvedGeneration = generation;
                }
                if (resolved) [[likely]]
                    return r->call(vm, resolved, a);
            }
        }
    }
    return vm.callSymbol(*sym, a);
}

namespace {
// Calls with other than one argument, out of line (their buffer would make
// every call's frame larger).
[[gnu::noinline]] Value callWithArgs(const CallNode& n, Vm& vm, Frame& f) {
    return withArgs(vm, f, n.args, [&](std::span<Value> a) { return n.call(vm, a); });
}
}  // namespace

Value CallNode::eval(Vm& vm, Frame& f) const {
    if (args.size() == 1) {
        // One argument: its value alone, no buffer.
        Value arg = args.front()->eval(vm, f);
        return call(vm, std::span<Value>(&arg, 1));
    }
    return callWithArgs(*this, vm, f);
}

Value MacroCallNode::eval(Vm& vm, Frame& f) const {
    Symbol& s = *vm.symbol(macroName(vm, parts));
    return withArgs(vm, f, args, [&](std::span<Value> a) { return vm.callSymbol(s, a); });
}

Value IifNode::eval(Vm& vm, Frame& f) const {
    Value c = cond->eval(vm, f);
    if (!c.isLogical()) {
        c = argError(vm, sub::Conditional, "IIF", {c});
        if (!c.isLogical()) return Value();
    }
    return c.logical() ? yes->eval(vm, f) : no->eval(vm, f);
}

Value SendNode::send(Vm& vm, const Value& obj, Symbol& m, std::span<Value> a) const {
    if (isSuper) {
        const Class* mc = vm.currentMethodClass();
        const Class* start = mc ? mc->parent() : (obj.isObject() ? obj.object().cls().parent() : nullptr);
        return vm.sendFrom(obj, start, m, a);
    }
    if (obj.isObject()) {
        const Class* cls = &obj.object().cls();
        bool isSet = &m == setMsg;
        const Class*& cc = isSet ? cachedSetClass : cachedClass;
        const Method*& cm = isSet ? cachedSetMethod : cachedMethod;
        std::uint32_t& ce = isSet ? cachedSetEpoch : cachedEpoch;
        if (cls != cc || ce != vm.methodEpoch()) {
            cc = cls;
            cm = cls->find(&m);
            ce = vm.methodEpoch();
        }
        if (const Method* method = cm) {
            if (method->kind == MethodKind::Getter) return obj.object().slot(method->index);
            return vm.invokeMethod(obj, *method, m, a);
        }
    }
    return vm.messageNotUnderstood(obj, m, a);
}

Value SendNode::eval(Vm& vm, Frame& f) const {
    Value obj = target->eval(vm, f);
    return withArgs(vm, f, args, [&](std::span<Value> a) { return send(vm, obj, *msg, a); });
}

void SendNode::assign(Vm& vm, Frame& f, Value v) const { assignValue(vm, f, std::move(v)); }

Value SendNode::assignValue(Vm& vm, Frame& f, Value v) const {
    Value obj = target->eval(vm, f);
    return send(vm, obj, *setMsg, std::span<Value>(&v, 1));
}

Value SendNode::update(Vm& vm, Frame& f, const UpdateOp& op) const {
    Value obj = target->eval(vm, f);
    Value old = send(vm, obj, *msg, {});
    Value next = op.apply(vm, old);
    Value arg = next;
    send(vm, obj, *setMsg, std::span<Value>(&arg, 1));
    return op.returnOld ? old : next;
}

// ---- indexes --------------------------------------------------------------------

namespace {

Value indexRead(Vm& vm, const Value& c, const Value& i) {
    if (c.isArray()) {
        if (!i.isNumber()) return argError(vm, sub::ArrayAccess, "[]", {c, i});
        std::int64_t pos = i.int64();
        Array& a = c.array();
        if (!a.inRange(pos)) boundError(vm, sub::BoundAccess, c, i);
        return a.at(static_cast<std::size_t>(pos)).deref();
    }
    if (c.isHash()) {
        Hash& h = c.hash();
        if (!Hash::isValidKey(i)) return argError(vm, sub::ArrayAccess, "[]", {c, i});
        if (const Value* v = h.get(i)) return *v;
        if (!h.defaultValue.isNil()) return h.defaultValue;
        boundError(vm, sub::BoundAccess, c, i);
    }
    return argError(vm, sub::ArrayAccess, "[]", {c, i});
}

void indexWrite(Vm& vm, const Value& c, const Value& i, Value v) {
    if (c.isArray()) {
        if (!i.isNumber()) {
            argError(vm, sub::ArrayAssign, "[]", {c, i});
            return;
        }
        std::int64_t pos = i.int64();
        Array& a = c.array();
        if (!a.inRange(pos)) boundError(vm, sub::BoundAssign, c, i);
        a.at(static_cast<std::size_t>(pos)) = std::move(v);
        return;
    }
    if (c.isHash()) {
        Hash& h = c.hash();
        if (!Hash::isValidKey(i)) {
            argError(vm, sub::ArrayAssign, "[]", {c, i});
            return;
        }
        if (Value* slot = h.get(i)) {
            *slot = std::move(v);
            return;
        }
        if (!h.autoAdd) boundError(vm, sub::BoundAssign, c, i);
        h.set(i, std::move(v));
        return;
    }
    argError(vm, sub::ArrayAssign, "[]", {c, i});
}

}  // namespace

Value IndexNode::eval(Vm& vm, Frame& f) const {
    Value c = container->eval(vm, f);
    Value i = index->eval(vm, f);
    return indexRead(vm, c, i);
}

void IndexNode::assign(Vm& vm, Frame& f, Value v) const {
    Value c = container->eval(vm, f);
    Value i = index->eval(vm, f);
    indexWrite(vm, c, i, std::move(v));
}

Value IndexNode::update(Vm& vm, Frame& f, const UpdateOp& op) const {
    Value c = container->eval(vm, f);
    Value i = index->eval(vm, f);
    Value old = indexRead(vm, c, i);
    Value next = op.apply(vm, old);
    indexWrite(vm, c, i, next);
    return op.returnOld ? old : next;
}

// ---- operators ----------------------------------------------------------------------

Value applyBinary(Vm& vm, BinOp op, const Value& a, const Value& b) {
    switch (op) {
        case BinOp::Add: return opAdd(vm, a, b);
        case BinOp::Sub: return opSub(vm, a, b);
        case BinOp::Mul: return opMul(vm, a, b);
        case BinOp::Div: return opDiv(vm, a, b);
        case BinOp::Mod: return opMod(vm, a, b);
        case BinOp::Pow: return opPow(vm, a, b);
        case BinOp::Eq: return Value(opEqual(vm, a, b));
        case BinOp::ExactEq: return Value(opExactEqual(vm, a, b));
        case BinOp::NotEq: return Value(opNotEqual(vm, a, b));
        case BinOp::Less: return Value(opLess(vm, a, b));
        case BinOp::LessEq: return Value(opLessEqual(vm, a, b));
        case BinOp::Greater: return Value(opGreater(vm, a, b));
        case BinOp::GreaterEq: return Value(opGreaterEqual(vm, a, b));
        case BinOp::Contains: return Value(opContains(vm, a, b));
    }
    return Value();
}

namespace {
// Doubles below this hold every whole number exactly.
constexpr double kWholeExact = 9007199254740992.0;
// The most decimals a product carries.
constexpr int kMaxMulDecimals = 16;

// The operator on two whole numbers where the answer needs no more than the
// numbers; otherwise() when it does not (an overflow, a zero divisor: the
// operator's general rules apply then). The answers are the ones opAdd,
// opMod, opLess ... give. Every answer is returned as it is made, so it is
// built in place in the caller's result.
template <BinOp Op, class Otherwise>
[[gnu::always_inline]] inline Value wholeBinary(Vm& vm, std::int64_t x, std::int64_t y, Otherwise&& otherwise) {
    std::int64_t r;
    if constexpr (Op == BinOp::Add) {
        if (!__builtin_add_overflow(x, y, &r)) [[likely]]
            return Value::integer(r);
    } else if constexpr (Op == BinOp::Sub) {
        if (!__builtin_sub_overflow(x, y, &r)) [[likely]]
            return Value::integer(r);
    } else if constexpr (Op == BinOp::Mul) {
        if (!__builtin_mul_overflow(x, y, &r)) [[likely]]
            return Value::integer(r);
    } else if constexpr (Op == BinOp::Mod) {
        // The remainder with the SET DECIMALS decimals (a zero divisor
        // goes the error's way).
        if (y != 0) [[likely]] {
            r = y == -1 ? 0 : x % y;
            const int dec = vm.settings().decimals;
            if (dec == 0) return Value::integer(r);
            return Value::numberDec(static_cast<double>(r), dec);
        }
    } else if constexpr (Op == BinOp::Less) {
        return Value(x < y);
    } else if constexpr (Op == BinOp::LessEq) {
        return Value(x <= y);
    } else if constexpr (Op == BinOp::Greater) {
        return Value(x > y);
    } else if constexpr (Op == BinOp::GreaterEq) {
        return Value(x >= y);
    } else if constexpr (Op == BinOp::Eq || Op == BinOp::ExactEq) {
        return Value(x == y);
    } else if constexpr (Op == BinOp::NotEq) {
        return Value(x != y);
    }
    return otherwise();
}

// The same on any two values: whole numbers, then numbers held as doubles
// (or one of each); otherwise() for every other case.
template <BinOp Op, class Otherwise>
[[gnu::always_inline]] inline Value quickBinary(Vm& vm, const Value& a, const Value& b, Otherwise&& otherwise) {
    if (a.isIntegral() && b.isIntegral()) [[likely]]
        return wholeBinary<Op>(vm, a.int64(), b.int64(), otherwise);
    if (a.isNumber() && b.isNumber()) {
        // Numbers compare by value whatever their width and decimals.
        const double x = a.num(), y = b.num();
        if constexpr (Op == BinOp::Add) {
            return Value::numberDec(x + y, std::max(a.decimals(), b.decimals()));
        } else if constexpr (Op == BinOp::Sub) {
            return Value::numberDec(x - y, std::max(a.decimals(), b.decimals()));
        } else if constexpr (Op == BinOp::Mul) {
            return Value::numberDec(x * y, std::min(a.decimals() + b.decimals(), kMaxMulDecimals));
        } else if constexpr (Op == BinOp::Less) {
            // Ordered as the operators order them (a NaN is neither below
            // nor above: "<=" and ">=" hold).
            return Value(x < y);
        } else if constexpr (Op == BinOp::LessEq) {
            return Value(!(x > y));
        } else if constexpr (Op == BinOp::Greater) {
            return Value(x > y);
        } else if constexpr (Op == BinOp::GreaterEq) {
            return Value(!(x < y));
        } else if constexpr (Op == BinOp::Eq || Op == BinOp::ExactEq) {
            return Value(x == y);
        } else if constexpr (Op == BinOp::NotEq) {
            return Value(x != y);
        } else if constexpr (Op == BinOp::Mod) {
            // Whole operands (a remainder computed earlier carries
            // decimals): the remainder of integers, as fmod gives it.
            if (y != 0.0 && x > -kWholeExact && x < kWholeExact && y > -kWholeExact && y < kWholeExact &&
                x == static_cast<double>(static_cast<std::int64_t>(x)) &&
                y == static_cast<double>(static_cast<std::int64_t>(y))) {
                const std::int64_t n = static_cast<std::int64_t>(x), d = static_cast<std::int64_t>(y);
                const std::int64_t r = d == -1 ? 0 : n % d;
                return Value::numberDec(r == 0 ? std::copysign(0.0, x) : static_cast<double>(r), vm.settings().decimals);
            }
        }
    }
    return otherwise();
}

// The operator on operands of its own (an error handler it runs may change
// any variable).
template <BinOp Op>
[[gnu::noinline]] Value applyOwned(Vm& vm, const Value& a, const Value& b) {
    return quickBinary<Op>(vm, a, b, [&] { return applyBinary(vm, Op, a, b); });
}

// Both operands evaluated.
template <BinOp Op>
Value runNodes(const BinaryNode& n, Vm& vm, Frame& f) {
    const Value a = n.left->eval(vm, f);
    const Value b = n.right->eval(vm, f);
    return quickBinary<Op>(vm, a, b, [&] { return applyBinary(vm, Op, a, b); });
}

// The same, out of line (the way taken when a quicker one does not apply).
template <BinOp Op>
[[gnu::noinline]] Value runNodesApart(const BinaryNode& n, Vm& vm, Frame& f) {
    return runNodes<Op>(n, vm, f);
}

// The right operand run and applied to an evaluated left one.
template <BinOp Op>
[[gnu::noinline]] Value finishRight(const BinaryNode& n, Vm& vm, Frame& f, const Value& a) {
    const Value b = n.right->eval(vm, f);
    return applyOwned<Op>(vm, a, b);
}

// A leaf on the right (read in place after the left side ran).
template <BinOp Op>
Value runNodeLeaf(const BinaryNode& n, Vm& vm, Frame& f) {
    const Value a = n.left->eval(vm, f);
    if (const Value* b = peekLeaf(vm, f, *n.right)) [[likely]]
        return quickBinary<Op>(vm, a, *b, [&] { return finishRight<Op>(n, vm, f, a); });
    return finishRight<Op>(n, vm, f, a);
}

// Leaves on both sides: read in place, nothing runs between the reads.
template <BinOp Op>
Value runLeaves(const BinaryNode& n, Vm& vm, Frame& f) {
    if (const Value* a = peekLeaf(vm, f, *n.left)) [[likely]]
        if (const Value* b = peekLeaf(vm, f, *n.right)) [[likely]]
            return quickBinary<Op>(vm, *a, *b, [&] { return runNodesApart<Op>(n, vm, f); });
    return runNodesApart<Op>(n, vm, f);
}

// How the operands are read. A whole-number constant on the right is kept
// in the node itself: `n < 2`, `n - 1`, `i % 3 == 0` read it without
// looking at the constant's value.
enum class Shape {
    Nodes,        // both run
    NodeLeaf,     // the left runs, the right is read in place
    Leaves,       // both read in place
    NodeWhole,    // the left runs; a whole constant on the right
    MemvarWhole,  // a variable name on the left; a whole constant on the right
    ParamWhole,   // a block parameter on the left; a whole constant on the right
};

template <BinOp Op, Shape S>
class BinaryNodeOf final : public BinaryNode {
public:
    BinaryNodeOf(NodePtr l, NodePtr r) : BinaryNode(Op, std::move(l), std::move(r)) {
        if constexpr (S == Shape::NodeWhole || S == Shape::MemvarWhole || S == Shape::ParamWhole)
            whole = static_cast<const ConstNode&>(*right).value.int64();
        if constexpr (S == Shape::MemvarWhole) name = static_cast<const MemvarNode&>(*left).sym;
        if constexpr (S == Shape::ParamWhole) slot = static_cast<const ParamNode&>(*left).index;
    }

    [[gnu::flatten]] Value eval(Vm& vm, Frame& f) const override {
        if constexpr (S == Shape::Leaves) {
            return runLeaves<Op>(*this, vm, f);
        } else if constexpr (S == Shape::NodeLeaf) {
            return runNodeLeaf<Op>(*this, vm, f);
        } else if constexpr (S == Shape::Nodes) {
            return runNodes<Op>(*this, vm, f);
        } else if constexpr (S == Shape::NodeWhole) {
            const Value a = left->eval(vm, f);
            auto otherwise = [&] { return finishRight<Op>(*this, vm, f, a); };
            if (a.isIntegral()) [[likely]]
                return wholeBinary<Op>(vm, a.int64(), whole, otherwise);
            return quickBinary<Op>(vm, a, constant(), otherwise);
        } else {
            // Read in place as MemvarNode/ParamNode read it; anything else
            // (a field standing for the name, an unbound name, a reference,
            // a number with decimals, another type) takes the general way.
            const Value* a;
            if constexpr (S == Shape::MemvarWhole) {
                a = boundValue(vm, *name);
                if (!a) [[unlikely]]
                    return runNodesApart<Op>(*this, vm, f);
            } else {
                a = &f.slots[slot].deref();
            }
            auto otherwise = [&] { return runNodesApart<Op>(*this, vm, f); };
            if (a->isIntegral()) [[likely]]
                return wholeBinary<Op>(vm, a->int64(), whole, otherwise);
            return quickBinary<Op>(vm, *a, constant(), otherwise);
        }
    }

private:
    const Value& constant() const noexcept { return static_cast<const ConstNode&>(*right).value; }
    std::int64_t whole = 0;
    Symbol* name = nullptr;
    int slot = 0;
};

template <BinOp Op>
NodePtr makeShaped(NodePtr left, NodePtr right) {
    const bool leftLeaf = left->leaf != Node::Leaf::None, rightLeaf = right->leaf != Node::Leaf::None;
    const bool rightWhole =
        right->leaf == Node::Leaf::Const && static_cast<const ConstNode&>(*right).value.isIntegral();
    if (rightWhole) {
        if (left->leaf == Node::Leaf::Memvar)
            return std::make_unique<BinaryNodeOf<Op, Shape::MemvarWhole>>(std::move(left), std::move(right));
        if (left->leaf == Node::Leaf::Param)
            return std::make_unique<BinaryNodeOf<Op, Shape::ParamWhole>>(std::move(left), std::move(right));
        if (!leftLeaf)
            return std::make_unique<BinaryNodeOf<Op, Shape::NodeWhole>>(std::move(left), std::move(right));
    }
    if (leftLeaf && rightLeaf) return std::make_unique<BinaryNodeOf<Op, Shape::Leaves>>(std::move(left), std::move(right));
    if (rightLeaf) return std::make_unique<BinaryNodeOf<Op, Shape::NodeLeaf>>(std::move(left), std::move(right));
    return std::make_unique<BinaryNodeOf<Op, Shape::Nodes>>(std::move(left), std::move(right));
}

}  // namespace

NodePtr makeBinaryNode(BinOp op, NodePtr left, NodePtr right) {
    switch (op) {
        case BinOp::Add: return makeShaped<BinOp::Add>(std::move(left), std::move(right));
        case BinOp::Sub: return makeShaped<BinOp::Sub>(std::move(left), std::move(right));
        case BinOp::Mul: return makeShaped<BinOp::Mul>(std::move(left), std::move(right));
        case BinOp::Mod: return makeShaped<BinOp::Mod>(std::move(left), std::move(right));
        case BinOp::Eq: return makeShaped<BinOp::Eq>(std::move(left), std::move(right));
        case BinOp::ExactEq: return makeShaped<BinOp::ExactEq>(std::move(left), std::move(right));
        case BinOp::NotEq: return makeShaped<BinOp::NotEq>(std::move(left), std::move(right));
        case BinOp::Less: return makeShaped<BinOp::Less>(std::move(left), std::move(right));
        case BinOp::LessEq: return makeShaped<BinOp::LessEq>(std::move(left), std::move(right));
        case BinOp::Greater: return makeShaped<BinOp::Greater>(std::move(left), std::move(right));
        case BinOp::GreaterEq: return makeShaped<BinOp::GreaterEq>(std::move(left), std::move(right));
        case BinOp::Div:
        case BinOp::Pow:
        case BinOp::Contains: break;
    }
    return std::make_unique<BinaryNode>(op, std::move(left), std::move(right));
}

Value BinaryNode::eval(Vm& vm, Frame& f) const {
    const Value a = left->eval(vm, f);
    const Value b = right->eval(vm, f);
    return applyBinary(vm, op, a, b);
}

Value NegNode::eval(Vm& vm, Frame& f) const { return opNeg(vm, expr->eval(vm, f)); }

Value PlusNode::eval(Vm& vm, Frame& f) const {
    Value v = expr->eval(vm, f);
    if (v.isNumber()) return v;
    return argError(vm, sub::Plus, "+", {v});
}

Value NotNode::eval(Vm& vm, Frame& f) const {
    Value v = expr->eval(vm, f);
    if (v.isLogical()) return Value(!v.logical());
    return argError(vm, sub::Not, ".NOT.", {v});
}

// .AND. / .OR. short-circuit: the left operand must be logical (else the
// conditional error, whose logical answer goes on in its place; any other
// answer is the result); the right one is the result as it is, whatever
// its type.
namespace {

bool logicalOperand(Vm& vm, Value& l, std::string_view operation) {
    if (l.isLogical()) [[likely]]
        return true;
    l = argError(vm, sub::Conditional, operation, {l});
    return l.isLogical();
}

}  // namespace

Value AndNode::eval(Vm& vm, Frame& f) const {
    Value l = left->eval(vm, f);
    if (!logicalOperand(vm, l, ".AND.") || !l.logical()) return l;
    return right->eval(vm, f);
}

Value OrNode::eval(Vm& vm, Frame& f) const {
    Value l = left->eval(vm, f);
    if (!logicalOperand(vm, l, ".OR.") || l.logical()) return l;
    return right->eval(vm, f);
}

AssignNode::AssignNode(NodePtr t, NodePtr v) : target(std::move(t)), value(std::move(v)) {
    memvarTarget = dynamic_cast<const MemvarNode*>(target.get());
}

Value AssignNode::eval(Vm& vm, Frame& f) const {
    if (const MemvarNode* m = memvarTarget) {
        // As MemvarNode::assign, without the calls.
        Value v = value->eval(vm, f);
        if (Cell* c = m->sym->memvar.get()) [[likely]]
            c->value = v;
        else
            vm.memvars().put(*m->sym, v);
        return v;
    }
    return target->assignValue(vm, f, value->eval(vm, f));
}

namespace {

struct BinaryUpdate final : UpdateOp {
    BinaryUpdate(BinOp o, const Node& v, Frame& fr) : op(o), value(v), f(fr) {}
    Value apply(Vm& vm, const Value& old) const override { return applyBinary(vm, op, old, value.eval(vm, f)); }
    BinOp op;
    const Node& value;
    Frame& f;
};

// Storage of a plain variable target, when it is a memory variable or a
// block parameter (not a field).
// x + y (Add) or x - y (Sub) into r, false when it does not fit.
inline bool wholeAddOrSub(BinOp op, std::int64_t x, std::int64_t y, std::int64_t& r) noexcept {
    return !(op == BinOp::Add ? __builtin_add_overflow(x, y, &r) : __builtin_sub_overflow(x, y, &r));
}

inline Value* plainStorage(Vm& vm, const CompoundAssignNode& n, Frame& f) {
    if (const MemvarNode* m = n.memvarTarget) {
        if (vm.fieldLookupActive()) {
            Value ignored;
            if (vm.fieldHook().readField(vm, *m->sym, ignored)) return nullptr;
        }
        return m->sym->memvar ? &m->sym->memvar->value : nullptr;
    }
    if (const ParamNode* p = n.paramTarget) return p->storage(f);
    return nullptr;
}

}  // namespace

CompoundAssignNode::CompoundAssignNode(BinOp o, NodePtr t, NodePtr v)
    : op(o), target(std::move(t)), value(std::move(v)) {
    memvarTarget = dynamic_cast<const MemvarNode*>(target.get());
    paramTarget = dynamic_cast<const ParamNode*>(target.get());
}

Value CompoundAssignNode::eval(Vm& vm, Frame& f) const {
    if (op == BinOp::Add || op == BinOp::Sub) {
        Value* slot = plainStorage(vm, *this, f);
        if (slot && slot->isNumber()) {
            // Whole numbers stay whole while they fit; a whole constant or
            // variable is added or taken in place.
            std::int64_t r;
            const bool whole = slot->isIntegral();
            if (const Value* rb = whole ? peekLeaf(vm, f, *value) : nullptr;
                rb && rb->isIntegral() && wholeAddOrSub(op, slot->int64(), rb->int64(), r)) {
                *slot = Value::integer(r);
                return *slot;
            }
            const Value old = *slot;
            Value rhs = value->eval(vm, f);
            if (whole && rhs.isIntegral() && wholeAddOrSub(op, old.int64(), rhs.int64(), r)) {
                if (Value* now = plainStorage(vm, *this, f)) {
                    *now = Value::integer(r);
                    return *now;
                }
            }
            // Any other number: the sum as the operator gives it, stored
            // where the variable is now (as assigning it would).
            Value next = applyBinary(vm, op, old, rhs);
            if (Value* now = plainStorage(vm, *this, f)) {
                *now = next;
                return next;
            }
            target->assign(vm, f, next);
            return next;
        }
        if (op == BinOp::Add && slot && slot->kind() == Kind::Text) {
            Value old = *slot;
            Value rhs = value->eval(vm, f);
            slot = plainStorage(vm, *this, f);
            if (rhs.isText() && slot && slot->kind() == Kind::Text && slot->textBody() == old.textBody()) {
                old.clear();
                appendText(*slot, rhs.text());
                return *slot;
            }
            Value next = opAdd(vm, old, rhs);
            target->assign(vm, f, next);
            return next;
        }
    }
    BinaryUpdate u(op, *value, f);
    return target->update(vm, f, u);
}

namespace {
struct IncUpdate final : UpdateOp {
    explicit IncUpdate(bool inc, bool post) : increment(inc) { returnOld = post; }
    Value apply(Vm& vm, const Value& old) const override { return increment ? opInc(vm, old) : opDec(vm, old); }
    bool increment;
};
}  // namespace

IncDecNode::IncDecNode(NodePtr t, bool inc, bool post) : target(std::move(t)), increment(inc), postfix(post) {
    memvarTarget = dynamic_cast<const MemvarNode*>(target.get());
}

Value IncDecNode::eval(Vm& vm, Frame& f) const {
    // A whole number in a plain memory variable: changed in place.
    if (const MemvarNode* m = memvarTarget; m && !vm.fieldLookupActive())
        if (Cell* c = m->sym->memvar.get()) {
            Value& v = c->value;
            std::int64_t r;
            if (v.isIntegral() &&
                !(increment ? __builtin_add_overflow(v.int64(), 1, &r) : __builtin_sub_overflow(v.int64(), 1, &r))) {
                if (postfix) {
                    Value old = v;
                    v = Value::integer(r);
                    return old;
                }
                v = Value::integer(r);
                return v;
            }
        }
    IncUpdate u(increment, postfix);
    return target->update(vm, f, u);
}

Value RefNode::eval(Vm& vm, Frame& f) const {
    Rc<Cell> c = target->reference(vm, f);
    if (!c) return target->eval(vm, f);
    return Value(std::move(c));
}

// ---- literals ---------------------------------------------------------------------------

Value ArrayLitNode::eval(Vm& vm, Frame& f) const {
    std::vector<Value> out;
    out.reserve(items.size());
    for (const NodePtr& n : items) out.push_back(n->eval(vm, f));
    return Value(Array::of(std::move(out)));
}

Value HashLitNode::eval(Vm& vm, Frame& f) const {
    Rc<Hash> h = Hash::make();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Value k = keys[i]->eval(vm, f);
        Value v = values[i]->eval(vm, f);
        if (!Hash::isValidKey(k)) {
            argError(vm, sub::ArrayAssign, "=>", {k, v});
            continue;
        }
        h->set(k, std::move(v));
    }
    return Value(h);
}

Value BlockLitNode::eval(Vm&, Frame& f) const {
    std::vector<Rc<Cell>> cells;
    cells.reserve(sources.size());
    for (const CaptureSource& s : sources) {
        if (s.fromParam) {
            Value& slot = f.slots[s.index];
            if (!slot.isRef()) slot = Value(makeRc<Cell>(std::move(slot)));
            cells.push_back(slot.cellRc());
        } else {
            cells.push_back(f.block->captures()[static_cast<std::size_t>(s.index)]);
        }
    }
    return Value(makeRc<Block>(code, std::move(cells)));
}

}  // namespace zx::xbase
