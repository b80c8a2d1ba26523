// The script compiler's functions offered to scripts.
#include <string>

#include "kit/window_registry.h"
#include "platform/codec.h"
#include "script/engine.h"
#include "script/error_report.h"
#include "script/library.h"
#include "script/run_position.h"
#include "script/source_scan.h"
#include "script/text_helpers.h"
#include "script/zx_settings.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/error.h"
#include "xbase/io/file_table.h"
#include "xbase/macro.h"
#include "xbase/memvars.h"
#include "xbase/pp/script_preprocessor.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::script {

using namespace platform::literals;
using xbase::Args;
using xbase::Array;

namespace {

// The program an argument names, else the one being compiled or run.
Object* programArg(Args& a, int n) {
    if (isScriptObject(a.arg(n))) return &a.arg(n).object();
    const Value& current = engineState(a.vm()).currentProgram;
    return current.isObject() ? &current.object() : nullptr;
}

// Runs `body`; an error (or BREAK) inside answers the error value.
template <class Body>
Value catchError(Vm& vm, Body&& body, Value* result) {
    ErrorBlockScope scope(vm, breakingErrorBlock());
    try {
        *result = body();
        return Value();
    } catch (const xbase::BreakSignal& b) {
        return b.value().isNil() ? Value(true) : b.value();
    } catch (const xbase::ErrorSignal& s) {
        return s.error();
    }
}

void recordInProgram(Vm& vm, Object* program, const Value& error) {
    if (!program) return;
    std::string text(program->slot(scr::cProgram).text());
    text += kCrLf;
    text += errorText(vm, error, program);
    setProgramError(*program, text);
    program->slot(scr::oError) = error;
}

void fnScrMacEval(Args& a) { a.ret(macroEval(a.vm(), a.text(1), programArg(a, 2), a.logical(3, false))); }

void fnChkSyntax(Args& a) { a.ret(Value(checkSyntax(programArg(a, 2), a.text(1)))); }

void fnScrLine2List(Args& a) {
    const std::string_view sep = a.isText(3) && !a.text(3).empty() ? a.text(3) : std::string_view(",");
    const SplitResult r = splitTopLevel(a.text(1), sep);
    Rc<Array> out = Array::make();
    if (r.balance != Balance::Ok) {
        if (Object* prog = programArg(a, 2)) setUnbalancedError(*prog, r.balance == Balance::Brackets, a.text(1));
        return a.ret(Value(std::move(out)));
    }
    for (const std::string& piece : r.pieces) out->push(Value(piece));
    a.ret(Value(std::move(out)));
}

void fnScrVarList(Args& a) {
    a.ret(Value(variableList(a.vm(), a.text(1), programArg(a, 2), a.logical(3, true),
                             static_cast<int>(a.integer(4, 10)))));
}

void fnScrGenBlock(Args& a) {
    std::string text(a.text(1));
    for (char& c : text)
        if (c == '\x02') c = '"';
    a.ret(macroEval(a.vm(), text, programArg(a, 0), false));
}

void fnScrAsignaObject(Args& a) {
    Vm& vm = a.vm();
    const Value object = a.arg(1);
    const std::string_view text = trimBlanks(a.text(2));
    const bool returnObject = a.logical(3, true);
    const std::size_t open = text.find('(');
    const std::string message(trimBlanks(text.substr(0, open)));
    std::vector<std::string> argTexts;
    if (open != std::string_view::npos) {
        std::string_view inner = text.substr(open + 1);
        if (!inner.empty() && inner.back() == ')') inner.remove_suffix(1);
        if (!trimBlanks(inner).empty()) argTexts = splitTopLevel(inner, ",").pieces;
    }
    if (argTexts.size() > 30) argTexts.resize(30);
    Value result;
    const Value error = catchError(vm, [&]() -> Value {
        std::vector<Value> args;
        args.reserve(argTexts.size());
        for (const std::string& t : argTexts)
            args.push_back(trimBlanks(t).empty() ? Value() : vm.evalMacro(trimBlanks(t)));
        return vm.send(object, message, std::span<const Value>(args.data(), args.size()));
    }, &result);
    if (!error.isNil()) {
        recordInProgram(vm, programArg(a, 0), error);
        return a.ret(Value());
    }
    a.ret(returnObject ? object : result);
}

void fnScrSelect(Args& a) {
    Vm& vm = a.vm();
    const Value block = a.arg(2);
    if (!vm.registry().has("DBSELECTAREA") || !vm.registry().has("SELECT")) {
        a.ret(vm.eval(block));
        return;
    }
    const Value previous = vm.call("SELECT", {});
    struct Back {
        Vm& vm;
        Value area;
        ~Back() {
            try {
                vm.call("DBSELECTAREA", {area});
            } catch (...) {
            }
        }
    } back{vm, previous};
    vm.call("DBSELECTAREA", {a.arg(1)});
    a.ret(vm.eval(block));
}

void fnScrGenPublic(Args& a) {
    Vm& vm = a.vm();
    const std::string name(trimBlanks(a.text(1)));
    if (name.empty()) return;
    vm.memvars().declarePublic(*vm.symbol(name));
    const std::string_view target = trimBlanks(a.text(2));
    if (!target.empty()) a.ret(vm.evalMacro(std::string(target) + " := " + name));
}

void fnIfValLogic(Args& a) {
    if (a.isLogical(1)) return a.ret(a.arg(1));
    reportError("Error Condicional", currentScrLine(a.vm()));
    a.ret(Value(false));
}

void fnErrorHandler(Args& a) {
    if (a.logical(2, false)) throw xbase::BreakSignal(a.arg(1));
}

void fnExitPP(Args& a) {
    if (xbase::pp::scriptPreprocessorReady()) xbase::pp::releaseScriptPreprocessor();
    ZxSettings(a.vm()).set("lInitPP", Value(false));
}

void fnNStatics(Args& a) { a.ret(Value(0)); }

void fnTakeOffExt(Args& a) { a.ret(Value(takeOffExtension(a.text(1)))); }
void fnCFilePath(Args& a) { a.ret(Value(filePathOf(a.text(1)))); }

void fnTokenCount(Args& a) {
    const std::string_view sep = a.isText(2) && !a.text(2).empty() ? a.text(2) : std::string_view(",");
    a.ret(Value(static_cast<long long>(tokenCount(a.text(1), sep))));
}

void fnReadLine(Args& a) {
    std::string rest(a.text(1));
    const std::string line = cutLine(rest);
    a.setRef(1, Value(rest));
    a.ret(Value(line));
}

void fnReadFileLine(Args& a) {
    static LineReader reader;
    if (a.isLogical(1)) return a.ret(Value(reader.atEnd()));
    if (!a.isNumber(1)) {
        reader.reset();
        return a.ret(Value(""));
    }
    const int handle = static_cast<int>(a.integer(1));
    xbase::io::FileTable& files = xbase::io::processFileTable();
    a.ret(Value(reader.next(handle, [&](std::size_t n) { return files.read(handle, n); })));
}

void fnFixLog(Args& a) { a.ret(Value(fixConsoleLog(a.text(1)))); }

// CURWND(): the kit's object of the active window, NIL when none.
void fnCurWnd(Args& a) { a.ret(kit::activeWindowObject(a.vm())); }

void fnParOnBlock(Args& a) { a.ret(Value(unwrapBlockBody(a.text(1)))); }

void fnScrErrorSys(Args& a) {
    Object* fn = isFunctionObject(a.arg(2)) ? &a.arg(2).object() : (engineState(a.vm()).top ? engineState(a.vm()).top->function : nullptr);
    a.ret(scriptErrorHandler(a.vm(), a.arg(1), fn));
}

void fnScrGetError(Args& a) {
    a.ret(Value(errorText(a.vm(), a.arg(1), isScriptObject(a.arg(2)) ? &a.arg(2).object() : nullptr)));
}

void fnCtoKwsx(Args& a) { a.ret(Value(compressCompiledFile(a.vm(), a.text(1), a.logical(3, false)))); }

}  // namespace

void registerScriptLibrary(xbase::Registry& reg) {
    reg.add("SCR_MACEVAL", &fnScrMacEval);
    reg.add("CHKSYNTAX", &fnChkSyntax);
    reg.add("SCR_LINE2LIST", &fnScrLine2List);
    reg.add("SCR_VARLIST", &fnScrVarList);
    reg.add("SCRGENBLOCK", &fnScrGenBlock);
    reg.add("SCRASIGNAOBJECT", &fnScrAsignaObject);
    reg.add("SCRSELECT", &fnScrSelect);
    reg.add("SCRGENPUBLIC", &fnScrGenPublic);
    reg.add("IFVALLOGIC", &fnIfValLogic);
    reg.add("ERRORHANDLER", &fnErrorHandler);
    reg.add("__EXITPP", &fnExitPP);
    reg.add("NSTATICS", &fnNStatics);
    reg.add("TAKEOFFEXT", &fnTakeOffExt);
    reg.add("CFILEPATH", &fnCFilePath);
    reg.add("TOKENCOUNT", &fnTokenCount);
    reg.add("READLINE", &fnReadLine);
    reg.add("READFILELINE", &fnReadFileLine);
    reg.add("FIXLOG", &fnFixLog);
    reg.add("CURWND", &fnCurWnd);
    reg.add("PARONBLOCK", &fnParOnBlock);
    reg.add("SCRERRORSYS", &fnScrErrorSys);
    reg.add("SCR_GETERROR", &fnScrGetError);
    reg.add("CTOKWSX", &fnCtoKwsx);
}

}  // namespace zx::script
