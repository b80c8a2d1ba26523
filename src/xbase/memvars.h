// Memory variables: the PUBLIC table and the PRIVATE stack.
//
// Each symbol points at the cell of the variable visible now. Creating a
// PRIVATE pushes the symbol's previous binding on the PRIVATE stack; when
// the innermost PRIVATE scope (a CallFrame) ends, the bindings are restored.
// Reading and writing a variable is therefore a pointer dereference.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/symbol.h"
#include "xbase/value.h"

namespace zx::xbase {

class Vm;

// __MVSCOPE() answers.
namespace mvscope {
inline constexpr int NotFound = -2;       // no variable of that name
inline constexpr int Unknown = -1;
inline constexpr int Error = 0;           // bad argument
inline constexpr int Public = 1;
inline constexpr int PrivateGlobal = 2;   // PRIVATE of an outer frame
inline constexpr int PrivateLocal = 4;    // PRIVATE of the current frame
}  // namespace mvscope

class Memvars {
public:
    explicit Memvars(Vm& vm) : vm_(vm) {}

    // The visible variable's cell, or null.
    static Cell* find(const Symbol& s) noexcept { return s.memvar.get(); }

    // Reads a variable; an undefined one raises genCode 14 / subCode 1003
    // (canRetry: the handler may create it and retry; a default answer
    // reads NIL).
    Value get(Symbol& s);
    // Assigns; an undeclared name becomes a PRIVATE of the innermost frame.
    void put(Symbol& s, Value v);
    // The cell of a variable for @name, creating a PRIVATE (NIL) when none.
    Rc<Cell> cellFor(Symbol& s);

    // PUBLIC name: created (.F.) unless a variable of that name already
    // exists, which keeps its value. With an initial value, a new public
    // takes it.
    Cell& declarePublic(Symbol& s);
    Cell& declarePublic(Symbol& s, Value init);
    // PRIVATE name: a new variable (NIL or the value) in the innermost
    // frame, hiding an outer one until the frame ends. Declaring again in
    // the same frame keeps the variable and assigns the value if given.
    // Entered on every script call (its parameters): defined inline in vm.h.
    Cell& declarePrivate(Symbol& s);
    inline Cell& declarePrivate(Symbol& s, Value&& init);
    Cell& declarePrivate(Symbol& s, const Value& init) { return declarePrivate(s, Value(init)); }
    // A PRIVATE bound to an existing cell (a variable shared by several
    // frames, such as a function's STATIC during recursion).
    void bindPrivate(Symbol& s, Rc<Cell> cell);

    bool exists(const Symbol& s) const noexcept { return static_cast<bool>(s.memvar); }
    int scope(const Symbol& s) const noexcept;

    // RELEASE name: a PRIVATE becomes NIL (the variables it hides come back
    // when its frame ends); a PUBLIC is removed.
    void release(Symbol& s);
    // RELEASE ALL [LIKE|EXCEPT mask]: the PRIVATEs of the current frame
    // whose names match (include) or do not match (exclude) the mask (* and
    // ? wildcards; an empty mask matches all) become NIL.
    void releaseMatching(std::string_view mask, bool include);
    // Every PRIVATE and PUBLIC (CLEAR MEMORY).
    void clearAll();

    // PRIVATE stack height; popPrivates(mark) restores every binding pushed
    // since (the CallFrame does this).
    std::uint32_t privateMark() const noexcept { return static_cast<std::uint32_t>(privates_.size()); }
    void popPrivates(std::uint32_t mark) noexcept {
        // Every call makes cells for its variables: a cell nothing else holds
        // is emptied (its value goes now, as the variable does) and kept.
        while (privates_.size() > mark) {
            Saved& top = privates_.back();
            Symbol& s = *top.symbol;
            Rc<Cell> gone = std::exchange(s.memvar, std::move(top.previous));
            s.privateLevel = top.previousLevel;
            privates_.pop_back();
            if (gone && gone->refCount() == 1 && spareCells_.size() < kSpareCells) [[likely]] {
                gone->value = Value();
                spareCells_.push_back(std::move(gone));
            }
        }
    }

    // Every visible variable: {symbol, public?} (for memory files and
    // reports).
    struct Visible {
        Symbol* symbol;
        bool isPublic;
    };
    std::vector<Visible> visible() const;
    // The PRIVATEs made between two stack heights, oldest first, each with
    // the cell it had when made (an inner frame may hide it since).
    struct Made {
        Symbol* symbol;
        const Cell* cell;
    };
    std::vector<Made> made(std::uint32_t from, std::uint32_t to) const;

private:
    struct Saved {
        Symbol* symbol;
        Rc<Cell> previous;
        std::int32_t previousLevel;
    };
    // A new PRIVATE's cell: one left by a variable whose frame ended (and
    // that nothing else held), else a new one.
    Rc<Cell> newCell(Value&& init) {
        if (spareCells_.empty()) return makeRc<Cell>(std::move(init));
        Rc<Cell> c = std::move(spareCells_.back());
        spareCells_.pop_back();
        c->value = std::move(init);
        return c;
    }
    static constexpr std::size_t kSpareCells = 256;
    Vm& vm_;
    std::vector<Saved> privates_;
    std::vector<Rc<Cell>> spareCells_;  // empty cells kept for the next calls
    std::vector<Symbol*> publics_;  // symbols that ever held a public
};

// The masks of RELEASE ALL LIKE and SAVE ALL LIKE: "*" stands for any run
// of characters and "?" for one; both texts are upper case already.
bool nameMatchesMask(std::string_view upperMask, std::string_view upperName) noexcept;

}  // namespace zx::xbase
