// Helpers shared by the compiler and the run time: syntax check, macro
// evaluation with errors caught, variable lists and error texts.
#include <string>

#include "platform/codec.h"
#include "script/engine.h"
#include "script/error_report.h"
#include "script/run_position.h"
#include "script/source_scan.h"
#include "script/zx_settings.h"
#include "xbase/block.h"
#include "xbase/error.h"
#include "xbase/macro.h"
#include "xbase/vm.h"

namespace zx::script {

using namespace platform::literals;
using xbase::Array;

// With a null program the fault is only answered, not recorded. Balanced text leaves the program's
// cError as it was, so an earlier error is not cleared here.
bool checkSyntax(Object* program, std::string_view text) {
    const Balance b = checkBalance(text);
    if (b == Balance::Ok) return true;
    if (program)
        setProgramError(*program, b == Balance::Brackets ? "Descuadre de Paréntesis"_w : "Descuadre literal de cadenas"_w);
    return false;
}

Value syntaxErrorObject(Vm& vm, std::string_view description, std::string_view operation) {
    xbase::ErrorSpec desc;
    desc.genCode = xbase::gen::Syntax;
    desc.subCode = xbase::sub::MacroSyntax;
    desc.description = std::string(xbase::errorDescription(xbase::gen::Syntax));
    // The specific message follows the general one after a colon; an empty description leaves the
    // general text alone.
    if (!description.empty()) desc.description += ": " + std::string(description);
    // Only the start of the expression is kept: one of 300 characters is cut to its first 200.
    desc.operation = std::string(operation.substr(0, 200));
    desc.flags = xbase::CanSubstitute;
    return xbase::makeErrorObject(vm, desc);
}

namespace {

// Stores one failure in two places: the text in the settings' cMsgError, then, if there is a
// program, the text in cError and the error object itself in oError. Building the text also writes
// an error file, through errorText.
void recordMacroError(Vm& vm, Object* program, const Value& error) {
    const std::string text = errorText(vm, error, program);
    ZxSettings(vm).set("cMsgError", Value(text));
    if (!program) return;
    std::string full(program->slot(scr::cProgram).text());
    full += kCrLf;
    full += text;
    setProgramError(*program, full);
    program->slot(scr::oError) = error;
}

}  // namespace

// NIL is the answer for every failure but also for blank text, and an expression may itself give
// NIL. Callers that need to know must ask hasProgramError afterwards, as variableList does.
Value macroEval(Vm& vm, std::string_view text, Object* program, bool asBlock) {
    const std::string_view expr = trimBlanks(text);
    if (expr.empty()) return Value();
    // Noted before the checks, so an expression that fails to compile is on record too.
    noteMacroLine(vm, expr);
    if (!checkSyntax(program, expr)) return Value();
    xbase::CompileError ce;
    if (asBlock) {
        // Wraps the expression as a block without parameters: a + b becomes {||a + b}. It is only
        // compiled here; errors raised when the block runs later are not caught by this function.
        std::string blockText = "{||";
        blockText += expr;
        blockText += "}";
        Rc<xbase::Block> b = vm.macro().compileBlock(blockText, &ce);
        if (!b) {
            recordMacroError(vm, program, syntaxErrorObject(vm, ce.message, expr));
            return Value();
        }
        return Value(std::move(b));
    }
    xbase::ExpressionPtr e = vm.macro().compile(expr, &ce);
    // The compiler reports through `ce` and not with an error object, so one is made here to let
    // both kinds of failure share recordMacroError.
    if (!e) {
        recordMacroError(vm, program, syntaxErrorObject(vm, ce.message, expr));
        return Value();
    }
    xbase::Protected run;
    {
        // The breaking handler covers the run alone: an error breaks out to runProtected, which
        // hands it back in run.failure. The inner braces end the scope before the failure is
        // recorded, so that work runs under the previous handler.
        ErrorBlockScope scope(vm, breakingErrorBlock());
        run = xbase::runProtected(vm, [&] { return vm.macro().run(*e); });
    }
    if (run.ok) return run.value;
    recordMacroError(vm, program, run.failure);
    return Value();
}

void setUnbalancedError(Object& program, bool bracketsOff, std::string_view text) {
    std::string msg(bracketsOff ? "Descuadre en Paréntesis ()"_w : "Descuadren literal en Cadenas [] o \"\""_w);
    msg += kCrLf;
    msg += text;
    setProgramError(program, msg);
}

std::string_view withoutDeclarationWord(std::string_view declaration) {
    const std::string_view decl = trimBlanks(declaration);
    // Eight characters are enough: the longest word, PRIVATE, has seven, and one more shows the
    // blank after it.
    const std::string upper = upperText(decl.substr(0, 8));
    // The word counts only with a space or tab behind it: "LOCAL a, b" gives "a, b", but
    // "LOCALITY" stays whole, and so does a lone "LOCAL". One word at most is removed.
    for (std::string_view kw : {"LOCAL", "PUBLIC", "STATIC", "PRIVATE"})
        if (upper.size() > kw.size() && upper.compare(0, kw.size(), kw) == 0 &&
            (upper[kw.size()] == ' ' || upper[kw.size()] == '\t'))
            return trimBlanks(decl.substr(kw.size()));
    return decl;
}

// The list returned on an error is not complete: it is empty when brackets or quotes don't pair
// up, and holds the entries before the faulty one when an initial value fails. Callers must check
// the program's error before trusting it.
Rc<Array> variableList(Vm& vm, std::string_view declaration, Object* program, bool evaluate, int nameLength) {
    Rc<Array> list = Array::make();
    const std::string_view decl = withoutDeclarationWord(declaration);
    if (decl.empty()) return list;
    // Commas inside brackets don't split: "a, b[2,3], c := f(1,2)" gives three pieces.
    const SplitResult parts = splitTopLevel(decl, ",");
    if (parts.balance != Balance::Ok) {
        if (program) setUnbalancedError(*program, parts.balance == Balance::Brackets, decl);
        return list;
    }
    for (const std::string& piece : parts.pieces) {
        const std::string_view item = trimBlanks(piece);
        // Blank pieces are skipped, so "a,,b" declares two variables.
        if (item.empty()) continue;
        std::string_view name = item;
        std::string_view init;
        const std::size_t assign = findTopLevel(item, ":=");
        if (assign != std::string_view::npos) {
            name = trimBlanks(item.substr(0, assign));
            init = trimBlanks(item.substr(assign + 2));
        }
        Value value;
        const std::size_t bracket = name.find('[');
        if (bracket != std::string_view::npos && init.empty()) {
            // name[n] or name[n, m]: an array of that size.
            const std::size_t close = name.find(']', bracket);
            const std::string dims(name.substr(bracket + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                             : close - bracket - 1));
            std::vector<long long> sizes;
            for (const std::string& d : splitTopLevel(dims, ",").pieces) {
                // A size that is no number, or doesn't fit, counts as 0, and so does a negative
                // one. Only literal digits are read; a variable's name is not evaluated.
                long long n = 0;
                try {
                    n = std::stoll(trimCopy(d));
                } catch (...) {
                    n = 0;
                }
                sizes.push_back(n < 0 ? 0 : n);
            }
            // Innermost dimension first.
            auto build = [&](auto&& self, std::size_t level) -> Value {
                // For m[2,3], level 0 makes an array of 2 and fills each element by a call for
                // level 1, which makes an array of 3. Each row is built separately; one shared row
                // would make m[1,1] and m[2,1] the same element.
                const std::size_t n = level < sizes.size() ? static_cast<std::size_t>(sizes[level]) : 0;
                Rc<Array> a = Array::make(n);
                if (level + 1 < sizes.size())
                    for (std::size_t k = 1; k <= n; ++k) a->at(k) = self(self, level + 1);
                return Value(std::move(a));
            };
            value = build(build, 0);
            name = trimBlanks(name.substr(0, bracket));
        } else if (!init.empty() && evaluate) {
            // Initial values are worked out from left to right. With `evaluate` off the value
            // stays NIL, and only the text is kept, in InitText.
            value = macroEval(vm, init, program, false);
            // Also true if the program already had an error before this call. Without a program, a
            // failed value is stored as NIL and the walk goes on.
            if (program && hasProgramError(*program)) return list;
        }
        std::string upper = upperText(name);
        // With a nameLength of 10, CUSTOMERNUMBER becomes CUSTOMERNU; two names alike in their
        // first 10 letters then end up equal.
        if (nameLength > 0 && upper.size() > static_cast<std::size_t>(nameLength))
            upper.resize(static_cast<std::size_t>(nameLength));
        Rc<Array> entry = Array::make(var::Size);
        entry->at(var::Name) = Value(upper);
        entry->at(var::Value) = value;
        entry->at(var::Initial) = value;
        entry->at(var::Created) = Value(false);
        entry->at(var::InitText) = Value(init);
        list->push(Value(std::move(entry)));
    }
    return list;
}

// More than formatting: both paths also write the report to a file, so each call leaves a trace on
// disk.
std::string errorText(Vm& vm, const Value& error, Object* program) {
    std::string text;
    if (program) {
        text += "Programa ";
        text += program->slot(scr::cProgram).text();
        text += kCrLf;
    }
    const std::string daRuravLine = currentDaRuravLine(vm);
    const std::string scrLine = currentScrLine(vm);
    // Without an error object there is no headline to show, so the text gives the two positions
    // and the call stack instead.
    if (!xbase::isErrorObject(error)) {
        text += daRuravLine;
        text += kCrLf;
        text += scrLine;
        text += kCrLf;
        text += " sin Argumentos";
        text += kCrLf;
        text += callStackText(vm);
        writeNamedFile("TEMP\\ERRORSYS.TXT", text, true);
        return text;
    }
    text += xbase::ErrorView(error).headline("Atention ");
    text += kCrLf;
    text += daRuravLine;
    text += kCrLf;
    text += scrLine;
    // Here the call stack goes to the file only; the returned text, which ends up in cError, stays
    // short.
    writeErrorFile(text + std::string(kCrLf) + callStackText(vm));
    return text;
}

}  // namespace zx::script
