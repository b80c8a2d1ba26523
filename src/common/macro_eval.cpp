#include "common/macro_eval.h"

#include "common/messages_boxes.h"
#include "common/messages_settings.h"
#include "common/messages_text.h"
#include "common/trace_files.h"
#include "common/value_list.h"
#include "kit/prompter.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/block.h"
#include "xbase/macro.h"
#include "xbase/memvars.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::common {

using namespace platform::literals;
using xbase::Protected;
using xbase::runProtected;
using platform::trimBoth;
using xbase::Value;

namespace {

constexpr std::string_view kErrorTraceFile = "ZXERROR.TXT";

// An error object describing a text that does not compile (not raised).
Value syntaxError(xbase::Vm& vm, const xbase::CompileError& error, std::string_view text) {
    xbase::ErrorSpec desc;
    desc.genCode = error.genCode;
    desc.subCode = error.subCode;
    desc.description = std::string(xbase::errorDescription(error.genCode));
    if (!error.message.empty()) desc.description += ": " + error.message;
    desc.operation = std::string(text.substr(0, 200));
    desc.flags = xbase::CanSubstitute;
    return xbase::makeErrorObject(vm, desc);
}

// A compiled block, or the error object saying why there is none.
struct Compiled {
    Value block;
    Value failure;
};

Compiled compileSource(xbase::Vm& vm, const Value& source) {
    if (source.isBlock()) return {source, {}};
    if (!source.isText()) return {};
    const std::string text = blockSourceOf(source.text());
    xbase::CompileError error;
    const xbase::ExpressionPtr code = vm.macro().compile(text, &error);
    if (!code) return {Value(), syntaxError(vm, error, text)};
    // The text is a block literal: running it makes the block (its body runs later).
    Protected made = runProtected(vm, [&] { return vm.macro().run(*code); });
    if (!made.ok) return {Value(), made.failure};
    if (!made.value.isBlock()) {
        xbase::CompileError notBlock;
        notBlock.message = "no es un bloque de código"_w;
        return {Value(), syntaxError(vm, notBlock, text)};
    }
    return {made.value, {}};
}

// The failure part of EJEC_DEF: the error trace, then the message.
Value failureMessage(xbase::Vm& vm, const Value& failure) {
    writeTrace(kErrorTraceFile, errorTraceText(vm));
    Value message = vp(vm, Value("cError"));
    if (!message.isText() || isEmptyValue(message)) message = Value(failureText(vm, failure));
    return message;
}

// ---- script skins ------------------------------------------------------------

void fnMacroEje(xbase::Args& a) { a.ret(macroEje(a.vm(), a[1], a.logical(2), a.logical(3))); }

void fnBloqueCod(xbase::Args& a) {
    Value message;
    Value block = bloqueCod(a.vm(), a[1], &message);
    if (!block.isBlock()) a.setRef(2, message);
    a.ret(std::move(block));
}

void fnEjecDef(xbase::Args& a) {
    const bool silent = a.logical(4);
    const EjecDefOutcome outcome = ejecDef(a.vm(), a[1], silent);
    if (!outcome.ok) a.setRef(2, outcome.message);
    a.ret(ejecDefAnswer(outcome, silent));
}

void fnRunBlq(xbase::Args& a) { a.ret(runBlq(a.vm(), a[1], a.logical(2, true))); }
void fnValidExp(xbase::Args& a) { a.ret(Value(validExp(a.vm(), a[1], a[2]))); }
void fnGetFromVar(xbase::Args& a) { a.ret(getFromVar(a.vm(), a[1])); }
void fnIfFrmWnd(xbase::Args& a) { a.ret(ifFrmWnd(a.vm(), a[1], a[2])); }

}  // namespace

std::string failureText(xbase::Vm& vm, const Value& failure) {
    if (xbase::isErrorObject(failure)) return errorMessage(failure);
    if (failure.isText() && !isEmptyValue(failure)) return std::string(failure.text());
    return kit::ZxSettings(vm).text("cMsgError");
}

Value macroEje(xbase::Vm& vm, const Value& textArg, bool safe, bool returnError) {
    if (!textArg.isText() || isEmptyValue(textArg)) return Value();
    std::string_view text = textArg.text();
    if (text.starts_with('&')) text.remove_prefix(1);
    if (!safe) return vm.evalMacro(text);
    Protected run;
    {
        xbase::ErrorBlockScope breaking(vm, xbase::breakingErrorBlock());
        run = runProtected(vm, [&] { return vm.evalMacro(text); });
    }
    if (run.ok) return Value(true);
    mensajeErr(vm, textArg, Value("error in macroeje"));
    return returnError ? run.failure : Value(false);
}

std::string blockSourceOf(std::string_view text) {
    if (text.empty()) return "{||NIL}";
    const bool brace = text.find('{') != std::string_view::npos;
    const bool bar = text.find('|') != std::string_view::npos;
    if (brace && bar && !text.starts_with("{|")) return "{||" + std::string(text) + "}";
    if (bar) {
        if (!brace && text.find('}') == std::string_view::npos) return "{" + std::string(text) + "}";
        return std::string(text);
    }
    return "{||" + std::string(text) + "}";
}

Value bloqueCod(xbase::Vm& vm, const Value& source, Value* message) {
    if (source.isBlock()) return source;
    if (!source.isText()) return Value();
    Compiled compiled = compileSource(vm, source);
    if (compiled.block.isBlock()) return compiled.block;
    Value text = failureMessage(vm, compiled.failure);
    if (message != nullptr) *message = std::move(text);
    return Value();
}

EjecDefOutcome ejecDef(xbase::Vm& vm, const Value& source, bool silent) {
    EjecDefOutcome out;
    Compiled compiled = compileSource(vm, source);
    Value failure = compiled.failure;
    if (compiled.block.isBlock()) {
        Protected run = runProtected(vm, [&] { return vm.eval(compiled.block); });
        if (run.ok) {
            out.ok = true;
            out.value = std::move(run.value);
            return out;
        }
        failure = run.failure;
    }
    out.message = failureMessage(vm, failure);
    if (!silent) {
        const std::string text = valueText(vm, out.message);
        kit::prompter().alert(text, "Precaución"_w);
        if (text.find("OBJET") != std::string::npos)
            kit::prompter().alert("El Objeto a recibido un Valor no Válido"_w);
    }
    return out;
}

Value ejecDefAnswer(const EjecDefOutcome& outcome, bool silent) {
    if (outcome.ok) return outcome.value;
    return silent ? Value() : Value(true);
}

Value runBlq(xbase::Vm& vm, const Value& block, bool show) {
    kit::ZxSettings(vm).set("cErrorMsg", Value(""));
    Protected run;
    {
        ZxMembersScope quiet(vm, {{"lBotar", Value(false)}, {"lMsgError", Value(false)}, {"lCallar", Value(true)}});
        run = runProtected(vm, [&] { return vm.eval(block); });
    }
    if (run.ok) return run.value;
    const std::string message = failureText(vm, run.failure);
    kit::ZxSettings(vm).set("cErrorMsg", Value(message));
    if (show) mensajeErr(vm, Value(message), Value("Mensaje RUNBLQ"));
    return Value();
}

bool validExp(xbase::Vm& vm, const Value& textArg, const Value& method) {
    std::string text = textArg.isText() ? std::string(textArg.text()) : std::string();
    for (std::size_t at; (at = text.find(kCrLf)) != std::string::npos;) text.erase(at, kCrLf.size());
    std::erase(text, ';');
    Compiled compiled;
    {
        ZxMembersScope quiet(vm, {{"lCallar", Value(true)}});
        kit::ZxSettings(vm).set("cMsgError", Value(""));
        compiled = compileSource(vm, Value(text));
    }
    if (compiled.block.isBlock()) return true;
    std::string message = kit::ZxSettings(vm).text("cMsgError");
    if (isEmptyValue(Value(message))) {
        message = failureText(vm, compiled.failure);
        kit::ZxSettings(vm).set("cMsgError", Value(message));
    }
    std::string shown = "Metodo :";
    if (method.isText()) shown += method.text();
    shown += kCrLf;
    shown += text;
    shown += kCrLf;
    shown += message;
    kit::prompter().alert(shown, "Expresión Incorrecta"_w);
    return false;
}

Value getFromVar(xbase::Vm& vm, const Value& textArg) {
    if (!textArg.isText()) return textArg;
    const std::string_view text = textArg.text();
    if (text.starts_with('&')) return vm.evalMacro(text.substr(1));
    if (text.starts_with('{') && platform::cp1252Upper(text).find("OZX:") == std::string::npos) {
        std::string bare(text);
        std::erase(bare, '{');
        std::erase(bare, '}');
        return vm.evalMacro(bare);
    }
    const std::size_t first = text.find('{');
    const std::size_t last = text.rfind('}');
    if (first == std::string_view::npos || last == std::string_view::npos || last < first) return textArg;
    Value value;
    {
        ZxMembersScope quiet(vm, {{"lBotar", Value(false)}, {"lMsgError", Value(false)}, {"lCallar", Value(true)}});
        value = vm.evalMacro(text.substr(first + 1, last - first - 1));
    }
    std::string out(text.substr(0, first));
    out += valueText(vm, value);
    out += text.substr(last + 1);
    return Value(out);
}

Value ifFrmWnd(xbase::Vm& vm, const Value& name, const Value& expression) {
    if (!name.isText()) return Value();
    const std::string_view trimmed = trimBoth(name.text());
    if (trimmed.empty()) return Value();
    const xbase::Symbol* symbol = vm.findSymbol(trimmed);
    const xbase::Cell* cell = symbol ? xbase::Memvars::find(*symbol) : nullptr;
    if (cell == nullptr || !cell->value.isObject()) return Value();
    const Value handle = kit::readMember(vm, cell->value, "hWnd");
    if (!handle.isNumber() || handle.num() <= 0) return Value();
    const Value block = bloqueCod(vm, expression);
    if (!block.isBlock()) return Value();
    return vm.eval(block);
}

void registerMacroEval(xbase::Registry& reg) {
    reg.add("MACROEJE", &fnMacroEje);
    reg.add("BLOQUECOD", &fnBloqueCod);
    reg.add("EJEC_DEF", &fnEjecDef);
    reg.add("RUNBLQ", &fnRunBlq);
    reg.add("VALIDEXP", &fnValidExp);
    reg.add("GETFROMVAR", &fnGetFromVar);
    reg.add("IFFRMWND", &fnIfFrmWnd);
}

}  // namespace zx::common
