// The macro compiler: expression text -> a tree of compiled nodes, evaluated
// without parsing again. Compiled texts are kept in a bounded LRU cache.
//
// Names are bound to symbols when compiling: a function name that is not
// known compiles fine and raises "undefined function" only when called; a
// variable reaches the memory variable visible at evaluation time (after a
// field of the current work area, see field_hook.h).
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "xbase/value.h"

namespace zx::xbase {

class Vm;
class Expression;  // a compiled expression list (opaque)
using ExpressionPtr = std::shared_ptr<const Expression>;

struct CompileError {
    std::string message;   // Spanish detail ("falta ')'")
    std::size_t position = 0;  // byte offset in the text
    int genCode = 7;       // 7 syntax, 8 too complex
    int subCode = 1449;
};

class MacroCompiler {
public:
    explicit MacroCompiler(Vm& vm, std::size_t cacheSize = 4096);
    ~MacroCompiler();

    // Compiles an expression list ("a, b, c" answers c). Null on error,
    // with `error` filled. Results are cached by text.
    ExpressionPtr compile(std::string_view text, CompileError* error = nullptr);
    // Evaluates a compiled expression in the current memory-variable context.
    Value run(const Expression& e);

    // A block from "{|a, b| ...}" text (with only blanks around it), or a
    // block without parameters whose body is the expression list. Null on
    // error.
    Rc<Block> compileBlock(std::string_view text, CompileError* error = nullptr);

    // TYPE(text): "UE" when it does not compile, "UI" when it calls a
    // function nobody registered, "U" when evaluating it fails (no error is
    // shown), else the value's type letter.
    std::string typeOf(std::string_view text);

    // Raises the compile error through the error system: genCode 7/8,
    // operation = the text (first 200 bytes), substitutable.
    Value raiseCompileError(const CompileError& error, std::string_view text);

    std::size_t cacheSize() const noexcept { return cache_.size(); }
    void clearCache();

private:
    ExpressionPtr compileUncached(std::string_view text, CompileError* error);

    Vm& vm_;
    std::size_t capacity_;
    using LruList = std::list<std::pair<std::string, ExpressionPtr>>;
    LruList lru_;
    std::unordered_map<std::string_view, LruList::iterator> cache_;
};

}  // namespace zx::xbase
