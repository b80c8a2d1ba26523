#include "xbase/macro.h"

#include <new>

#include "xbase/error.h"
#include "xbase/nodes.h"
#include "xbase/parser.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::xbase {

using platform::trimSpace;

namespace {
// Longer texts are compiled each time (they are rare and would crowd the cache).
constexpr std::size_t kMaxCachedText = 4096;
}  // namespace

MacroCompiler::MacroCompiler(Vm& vm, std::size_t cacheSize) : vm_(vm), capacity_(cacheSize ? cacheSize : 1) {}
MacroCompiler::~MacroCompiler() = default;

ExpressionPtr MacroCompiler::compileUncached(std::string_view text, CompileError* error) {
    try {
        Parser parser(vm_, text);
        return ExpressionPtr(parser.parseExpression());
    } catch (ParseFailure& f) {
        if (error) *error = std::move(f.error);
    } catch (const std::bad_alloc&) {
        if (error) {
            *error = CompileError{};
            error->message = "memoria insuficiente";
            error->genCode = 8;
            error->subCode = 1450;
        }
    }
    return nullptr;
}

ExpressionPtr MacroCompiler::compile(std::string_view text, CompileError* error) {
    if (text.size() > kMaxCachedText) return compileUncached(text, error);
    auto it = cache_.find(text);
    if (it != cache_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->second;
    }
    ExpressionPtr e = compileUncached(text, error);
    if (!e) return nullptr;
    lru_.emplace_front(std::string(text), e);
    cache_.emplace(std::string_view(lru_.front().first), lru_.begin());
    while (cache_.size() > capacity_) {
        cache_.erase(std::string_view(lru_.back().first));
        lru_.pop_back();
    }
    return e;
}

Value MacroCompiler::run(const Expression& e) {
    DepthGuard depth(vm_);
    Frame f;
    return evalBody(vm_, f, e.body);
}

Rc<Block> MacroCompiler::compileBlock(std::string_view text, CompileError* error) {
    std::string_view t = trimSpace(text);
    if (!t.empty() && t.front() == '{') {
        CompileError err;
        ExpressionPtr e = compile(t, &err);
        if (e && e->body.size() == 1) {
            if (auto* lit = dynamic_cast<const BlockLitNode*>(e->body[0].get())) {
                Frame f;
                Value b = lit->eval(vm_, f);
                return b.blockRc();
            }
        }
        if (!e) {
            // "{|x| ..." with a fault: report it as the block text it is.
            if (t.size() > 1 && t[1] == '|') {
                if (error) *error = err;
                return nullptr;
            }
        }
    }
    std::string wrapped = "{||";
    wrapped += text;
    wrapped += "}";
    ExpressionPtr e = compile(wrapped, error);
    if (!e) {
        if (error && error->position >= 3) error->position -= 3;
        return nullptr;
    }
    // A text that closes the braces itself ("} + X() + {") would be more
    // than the block: it is refused, never run while compiling.
    const auto* lit = e->body.size() == 1 ? dynamic_cast<const BlockLitNode*>(e->body[0].get()) : nullptr;
    if (lit == nullptr) {
        if (error) *error = CompileError{"sintaxis incorrecta del bloque", 0};
        return nullptr;
    }
    Frame f;
    Value b = lit->eval(vm_, f);
    return b.blockRc();
}

std::string MacroCompiler::typeOf(std::string_view text) {
    CompileError err;
    ExpressionPtr e = compile(text, &err);
    if (!e) return "UE";
    for (Symbol* s : e->calls)
        if (!s->isFunction()) return "UI";
    ErrorBlockScope scope(vm_, breakingErrorBlock());
    const Protected p = runProtected(vm_, [&] { return run(*e); });
    if (p.ok) return std::string(1, p.value.typeLetter());
    // A name no variable, field or area answers is undefined ("U"); any
    // other error while evaluating is an error of the expression ("UE").
    if (isErrorObject(p.failure)) {
        const int genCode = ErrorView(p.failure).genCode();
        if (genCode == gen::NoVar || genCode == gen::NoAlias) return "U";
    }
    return "UE";
}

Value MacroCompiler::raiseCompileError(const CompileError& error, std::string_view text) {
    ErrorSpec desc;
    desc.genCode = error.genCode;
    desc.subCode = error.subCode;
    desc.operation = std::string(text.substr(0, 200));
    desc.args = {Value(text.substr(0, 4096))};
    desc.hasArgs = true;
    desc.flags = CanSubstitute;
    Value err = makeErrorObject(vm_, desc);
    if (err.isObject()) err.object().slot(errslot::Cargo) = Value(error.message);
    ErrorOutcome out = launchError(vm_, err);
    return out.action == ErrorOutcome::Substitute ? std::move(out.value) : Value();
}

void MacroCompiler::clearCache() {
    cache_.clear();
    lru_.clear();
}

}  // namespace zx::xbase
