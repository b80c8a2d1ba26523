// Compiled expression nodes (internal to the macro compiler and the VM).
//
// The parser builds a tree of these nodes once; evaluation walks the tree
// (each node's eval()) without looking at the text again. Names were bound
// to symbols when compiling; block parameters are slots of the block frame.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "xbase/block.h"
#include "xbase/symbol.h"
#include "xbase/value.h"

namespace zx::xbase {

class Vm;
class Class;
struct Method;

// The frame of the running block: its parameter slots and the block (for
// the cells it captured from enclosing blocks).
struct Frame {
    Value* slots = nullptr;
    const Block* block = nullptr;
};

// A read-modify-write applied to an lvalue (+=, ++, ...).
struct UpdateOp {
    virtual ~UpdateOp() = default;
    virtual Value apply(Vm& vm, const Value& old) const = 0;
    bool returnOld = false;  // post-increment answers the old value
};

class Node {
public:
    virtual ~Node() = default;
    virtual Value eval(Vm& vm, Frame& f) const = 0;

    virtual bool isLvalue() const noexcept { return false; }
    virtual void assign(Vm& vm, Frame& f, Value v) const;
    // `target := v` as an expression: the value (a message send answers
    // what the assignment method answered).
    virtual Value assignValue(Vm& vm, Frame& f, Value v) const {
        assign(vm, f, v);
        return v;
    }
    // Default: eval, apply, assign (sub-expressions evaluated twice; lvalues
    // with sub-expressions override it).
    virtual Value update(Vm& vm, Frame& f, const UpdateOp& op) const;
    // @name: the cell behind the lvalue (null when it cannot be referenced).
    virtual bool canReference() const noexcept { return false; }
    virtual Rc<Cell> reference(Vm& vm, Frame& f) const;
    // No calls, sends, macros or assignments inside (safe to reorder).
    virtual bool pure() const noexcept { return false; }

    // What the node is, for evaluators that read a leaf's value in place
    // instead of copying it out through eval().
    enum class Leaf : std::uint8_t { None, Const, Memvar, Param };

    int height = 1;
    Leaf leaf = Leaf::None;
};
using NodePtr = std::unique_ptr<Node>;

// The compiled body of a code block.
class BlockCode {
public:
    int paramCount = 0;
    std::vector<std::uint8_t> paramIsCell;  // used by an inner block: kept in a cell
    std::vector<std::string> paramNames;
    std::vector<NodePtr> body;
    std::string source;
};

// A compiled expression list.
class Expression {
public:
    std::vector<NodePtr> body;
    std::vector<Symbol*> calls;  // functions called by name (TYPE's "UI")
    std::string source;
};

// Evaluates a body (a comma list): the value of the last item.
[[gnu::always_inline]] inline Value evalBody(Vm& vm, Frame& f, const std::vector<NodePtr>& body) {
    if (body.size() == 1) [[likely]]
        return body.front()->eval(vm, f);
    Value r;
    for (const NodePtr& n : body) r = n->eval(vm, f);
    return r;
}

// ---- leaves ---------------------------------------------------------------

class ConstNode final : public Node {
public:
    explicit ConstNode(Value v) : value(std::move(v)) { leaf = Leaf::Const; }
    Value eval(Vm&, Frame&) const override { return value; }
    bool pure() const noexcept override { return true; }
    Value value;
};

class ParamNode final : public Node {
public:
    explicit ParamNode(int i) : index(i) { leaf = Leaf::Param; }
    Value eval(Vm&, Frame& f) const override { return f.slots[index].deref(); }
    bool isLvalue() const noexcept override { return true; }
    void assign(Vm& vm, Frame& f, Value v) const override;
    bool canReference() const noexcept override { return true; }
    Rc<Cell> reference(Vm& vm, Frame& f) const override;
    bool pure() const noexcept override { return true; }
    Value* storage(Frame& f) const { return &f.slots[index].derefMut(); }
    int index;
};

class CaptureNode final : public Node {
public:
    explicit CaptureNode(int i) : index(i) {}
    Value eval(Vm&, Frame& f) const override { return f.block->captures()[static_cast<std::size_t>(index)]->value; }
    bool isLvalue() const noexcept override { return true; }
    void assign(Vm& vm, Frame& f, Value v) const override;
    bool canReference() const noexcept override { return true; }
    Rc<Cell> reference(Vm& vm, Frame& f) const override;
    bool pure() const noexcept override { return true; }
    int index;
};

class SelfNode final : public Node {
public:
    Value eval(Vm& vm, Frame&) const override;
    bool pure() const noexcept override { return true; }
};

// An unaliased name: a field of the current work area, else a memory variable.
class MemvarNode final : public Node {
public:
    explicit MemvarNode(Symbol* s) : sym(s) { leaf = Leaf::Memvar; }
    Value eval(Vm& vm, Frame& f) const override;
    bool isLvalue() const noexcept override { return true; }
    void assign(Vm& vm, Frame& f, Value v) const override;
    bool canReference() const noexcept override { return true; }
    Rc<Cell> reference(Vm& vm, Frame& f) const override;
    bool pure() const noexcept override { return true; }
    Symbol* sym;
};

// M->name / MEMVAR->name.
class MemvarOnlyNode final : public Node {
public:
    explicit MemvarOnlyNode(Symbol* s) : sym(s) {}
    Value eval(Vm& vm, Frame& f) const override;
    bool isLvalue() const noexcept override { return true; }
    void assign(Vm& vm, Frame& f, Value v) const override;
    bool canReference() const noexcept override { return true; }
    Rc<Cell> reference(Vm& vm, Frame& f) const override;
    Symbol* sym;
};

// FIELD->name.
class FieldNode final : public Node {
public:
    explicit FieldNode(Symbol* s) : sym(s) {}
    Value eval(Vm& vm, Frame& f) const override;
    bool isLvalue() const noexcept override { return true; }
    void assign(Vm& vm, Frame& f, Value v) const override;
    Symbol* sym;
};

// alias->name, (expr)->name.
class AliasFieldNode final : public Node {
public:
    AliasFieldNode(NodePtr a, Symbol* s) : area(std::move(a)), sym(s) {}
    Value eval(Vm& vm, Frame& f) const override;
    bool isLvalue() const noexcept override { return true; }
    void assign(Vm& vm, Frame& f, Value v) const override;
    NodePtr area;
    Symbol* sym;
};

// alias->(expr), (expr)->(expr): the area is selected while expr runs.
class AliasExprNode final : public Node {
public:
    AliasExprNode(NodePtr a, std::vector<NodePtr> e) : area(std::move(a)), body(std::move(e)) {}
    Value eval(Vm& vm, Frame& f) const override;
    NodePtr area;
    std::vector<NodePtr> body;
};

// Parts of a macro name: literal text and &variables ("CUST&N." -> CUST + N).
struct MacroPart {
    bool isVar = false;
    std::string text;     // literal text, upper case
    Symbol* var = nullptr;
};

// &var: the variable's text compiled and evaluated.
class MacroVarNode final : public Node {
public:
    explicit MacroVarNode(Symbol* v) : var(v) {}
    Value eval(Vm& vm, Frame& f) const override;
    bool isLvalue() const noexcept override { return true; }
    void assign(Vm& vm, Frame& f, Value v) const override;
    bool canReference() const noexcept override { return true; }
    Rc<Cell> reference(Vm& vm, Frame& f) const override;
    Symbol* var;
};

// name&var.suffix: a variable whose name is built at run time.
class MacroNameNode final : public Node {
public:
    explicit MacroNameNode(std::vector<MacroPart> p) : parts(std::move(p)) {}
    Value eval(Vm& vm, Frame& f) const override;
    bool isLvalue() const noexcept override { return true; }
    void assign(Vm& vm, Frame& f, Value v) const override;
    bool canReference() const noexcept override { return true; }
    Rc<Cell> reference(Vm& vm, Frame& f) const override;
    Symbol& resolve(Vm& vm) const;
    std::vector<MacroPart> parts;
};

// &(expr).
class MacroExprNode final : public Node {
public:
    explicit MacroExprNode(NodePtr e) : expr(std::move(e)) {}
    Value eval(Vm& vm, Frame& f) const override;
    bool isLvalue() const noexcept override { return true; }
    void assign(Vm& vm, Frame& f, Value v) const override;
    NodePtr expr;
};

// ---- calls and messages -------------------------------------------------

class CallNode final : public Node {
public:
    CallNode(Symbol* s, std::vector<NodePtr> a) : sym(s), args(std::move(a)) {}
    Value eval(Vm& vm, Frame& f) const override;
    Value call(Vm& vm, std::span<Value> args) const;
    Symbol* sym;
    std::vector<NodePtr> args;
    // A function the registry lacks, as the VM's resolver answered it for
    // `resolvedContext` in `resolvedGeneration` (null: none there).
    mutable const void* resolved = nullptr;
    mutable const void* resolvedContext = nullptr;
    mutable std::uint32_t resolvedGeneration = 0;
};

// &name(args) / name&var.(args): the function named at run time.
class MacroCallNode final : public Node {
public:
    MacroCallNode(std::vector<MacroPart> p, std::vector<NodePtr> a) : parts(std::move(p)), args(std::move(a)) {}
    Value eval(Vm& vm, Frame& f) const override;
    std::vector<MacroPart> parts;
    std::vector<NodePtr> args;
};

class IifNode final : public Node {
public:
    IifNode(NodePtr c, NodePtr a, NodePtr b) : cond(std::move(c)), yes(std::move(a)), no(std::move(b)) {}
    Value eval(Vm& vm, Frame& f) const override;
    NodePtr cond, yes, no;
};

class SendNode final : public Node {
public:
    SendNode(NodePtr t, Symbol* m, Symbol* setter, std::vector<NodePtr> a, bool hasArgs, bool super)
        : target(std::move(t)), msg(m), setMsg(setter), args(std::move(a)), hasArgList(hasArgs), isSuper(super) {}
    Value eval(Vm& vm, Frame& f) const override;
    bool isLvalue() const noexcept override { return !hasArgList; }
    void assign(Vm& vm, Frame& f, Value v) const override;
    Value assignValue(Vm& vm, Frame& f, Value v) const override;
    Value update(Vm& vm, Frame& f, const UpdateOp& op) const override;
    Value send(Vm& vm, const Value& obj, Symbol& m, std::span<Value> a) const;

    NodePtr target;
    Symbol* msg;
    Symbol* setMsg;  // "_MSG"
    std::vector<NodePtr> args;
    bool hasArgList;
    bool isSuper;
    // Per call-site cache: class -> method.
    mutable const Class* cachedClass = nullptr;
    mutable const Method* cachedMethod = nullptr;
    mutable std::uint32_t cachedEpoch = 0;
    mutable const Class* cachedSetClass = nullptr;
    mutable const Method* cachedSetMethod = nullptr;
    mutable std::uint32_t cachedSetEpoch = 0;
};

// ---- indexes ----------------------------------------------------------------

class IndexNode final : public Node {
public:
    IndexNode(NodePtr c, NodePtr i) : container(std::move(c)), index(std::move(i)) {}
    Value eval(Vm& vm, Frame& f) const override;
    bool isLvalue() const noexcept override { return true; }
    void assign(Vm& vm, Frame& f, Value v) const override;
    Value update(Vm& vm, Frame& f, const UpdateOp& op) const override;
    bool pure() const noexcept override { return container->pure() && index->pure(); }
    NodePtr container, index;
};

// ---- operators ----------------------------------------------------------------

enum class BinOp : std::uint8_t {
    Add, Sub, Mul, Div, Mod, Pow,
    Eq, ExactEq, NotEq, Less, LessEq, Greater, GreaterEq, Contains,
};

Value applyBinary(Vm& vm, BinOp op, const Value& a, const Value& b);

class BinaryNode : public Node {
public:
    BinaryNode(BinOp o, NodePtr l, NodePtr r) : op(o), left(std::move(l)), right(std::move(r)) {}
    Value eval(Vm& vm, Frame& f) const override;
    bool pure() const noexcept override { return left->pure() && right->pure(); }
    BinOp op;
    NodePtr left, right;
};

// A binary node whose evaluation is made for the operator and the kinds of
// its operands (constants and variables are read in place).
NodePtr makeBinaryNode(BinOp op, NodePtr left, NodePtr right);

class NegNode final : public Node {
public:
    explicit NegNode(NodePtr e) : expr(std::move(e)) {}
    Value eval(Vm& vm, Frame& f) const override;
    bool pure() const noexcept override { return expr->pure(); }
    NodePtr expr;
};

class PlusNode final : public Node {
public:
    explicit PlusNode(NodePtr e) : expr(std::move(e)) {}
    Value eval(Vm& vm, Frame& f) const override;
    bool pure() const noexcept override { return expr->pure(); }
    NodePtr expr;
};

class NotNode final : public Node {
public:
    explicit NotNode(NodePtr e) : expr(std::move(e)) {}
    Value eval(Vm& vm, Frame& f) const override;
    bool pure() const noexcept override { return expr->pure(); }
    NodePtr expr;
};

class AndNode final : public Node {
public:
    AndNode(NodePtr l, NodePtr r) : left(std::move(l)), right(std::move(r)) {}
    Value eval(Vm& vm, Frame& f) const override;
    NodePtr left, right;
};

class OrNode final : public Node {
public:
    OrNode(NodePtr l, NodePtr r) : left(std::move(l)), right(std::move(r)) {}
    Value eval(Vm& vm, Frame& f) const override;
    NodePtr left, right;
};

class AssignNode final : public Node {
public:
    AssignNode(NodePtr t, NodePtr v);
    Value eval(Vm& vm, Frame& f) const override;
    NodePtr target, value;
    const MemvarNode* memvarTarget = nullptr;  // a plain variable target
};

// target op= value (also `x := x + y` for a plain variable x).
class CompoundAssignNode final : public Node {
public:
    CompoundAssignNode(BinOp o, NodePtr t, NodePtr v);
    Value eval(Vm& vm, Frame& f) const override;
    BinOp op;
    NodePtr target, value;
    const MemvarNode* memvarTarget = nullptr;  // plain variable targets
    const ParamNode* paramTarget = nullptr;
};

class IncDecNode final : public Node {
public:
    IncDecNode(NodePtr t, bool inc, bool post);
    Value eval(Vm& vm, Frame& f) const override;
    NodePtr target;
    bool increment, postfix;
    const MemvarNode* memvarTarget = nullptr;  // a plain variable target
};

// @lvalue as an argument.
class RefNode final : public Node {
public:
    explicit RefNode(NodePtr t) : target(std::move(t)) {}
    Value eval(Vm& vm, Frame& f) const override;
    NodePtr target;
};

// (a, b, c).
class SeqNode final : public Node {
public:
    explicit SeqNode(std::vector<NodePtr> i) : items(std::move(i)) {}
    Value eval(Vm& vm, Frame& f) const override { return evalBody(vm, f, items); }
    bool pure() const noexcept override {
        for (const auto& n : items)
            if (!n->pure()) return false;
        return true;
    }
    std::vector<NodePtr> items;
};

// ---- literals -------------------------------------------------------------------

class ArrayLitNode final : public Node {
public:
    explicit ArrayLitNode(std::vector<NodePtr> i) : items(std::move(i)) {}
    Value eval(Vm& vm, Frame& f) const override;
    std::vector<NodePtr> items;
};

class HashLitNode final : public Node {
public:
    HashLitNode(std::vector<NodePtr> k, std::vector<NodePtr> v) : keys(std::move(k)), values(std::move(v)) {}
    Value eval(Vm& vm, Frame& f) const override;
    std::vector<NodePtr> keys, values;
};

// Where an inner block takes a captured cell from: a parameter slot of the
// enclosing block, or one of the enclosing block's own captures.
struct CaptureSource {
    bool fromParam = true;
    int index = 0;
};

class BlockLitNode final : public Node {
public:
    BlockLitNode(std::shared_ptr<BlockCode> c, std::vector<CaptureSource> s) : code(std::move(c)), sources(std::move(s)) {}
    Value eval(Vm& vm, Frame& f) const override;
    std::shared_ptr<BlockCode> code;
    std::vector<CaptureSource> sources;
};

}  // namespace zx::xbase
