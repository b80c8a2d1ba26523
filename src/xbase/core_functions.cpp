// The core's own script functions: blocks and types, memory variables by
// name, errors, the call stack and SET.
#include <string>

#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/macro.h"
#include "xbase/memvars.h"
#include "xbase/registry.h"
#include "xbase/standard_library.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::xbase {

using platform::trimBlanks;

namespace {

// Every name given as text, or in arrays of texts, in the arguments.
template <class F>
void eachName(Args& a, F&& fn) {
    for (int i = 1; i <= a.count(); ++i) {
        const Value& v = a.arg(i);
        if (v.isText()) {
            std::string_view n = trimBlanks(v.text());
            if (!n.empty()) fn(n);
        } else if (v.isArray()) {
            for (const Value& item : v.array().items()) {
                if (!item.isText()) continue;
                std::string_view n = trimBlanks(item.text());
                if (!n.empty()) fn(n);
            }
        }
    }
}

void fnEval(Args& a) {
    std::span<Value> raw = a.raw();
    if (raw.empty()) return a.ret(a.vm().eval(Value()));
    a.ret(a.vm().eval(raw[0], std::span<const Value>(raw.data() + 1, raw.size() - 1)));
}

void fnValtype(Args& a) { a.ret(Value(std::string(1, a.arg(1).typeLetter()))); }

void fnType(Args& a) {
    if (!a.isText(1)) return a.argError(1121);
    a.ret(Value(a.vm().macro().typeOf(a.text(1))));
}

void fnMvPublic(Args& a) {
    Vm& vm = a.vm();
    eachName(a, [&](std::string_view n) { vm.memvars().declarePublic(*vm.symbol(n)); });
}

void fnMvPrivate(Args& a) {
    Vm& vm = a.vm();
    eachName(a, [&](std::string_view n) { vm.memvars().declarePrivate(*vm.symbol(n)); });
}

void fnMvExist(Args& a) {
    if (!a.isText(1)) return a.ret(Value(false));
    Symbol* s = a.vm().findSymbol(trimBlanks(a.text(1)));
    a.ret(Value(s != nullptr && a.vm().memvars().exists(*s)));
}

void fnMvGet(Args& a) {
    if (!a.isText(1)) return a.argError(3009);
    a.ret(a.vm().memvars().get(*a.vm().symbol(trimBlanks(a.text(1)))));
}

void fnMvPut(Args& a) {
    if (!a.isText(1)) return a.argError(3010);
    Value v = a.arg(2);
    a.vm().memvars().put(*a.vm().symbol(trimBlanks(a.text(1))), v);
    a.ret(v);
}

void fnMvXRelease(Args& a) {
    Vm& vm = a.vm();
    eachName(a, [&](std::string_view n) {
        if (Symbol* s = vm.findSymbol(n)) vm.memvars().release(*s);
    });
}

void fnMvRelease(Args& a) {
    std::string_view mask = a.isText(1) ? a.text(1) : std::string_view("*");
    a.vm().memvars().releaseMatching(mask, a.logical(2, true));
}

void fnMvScope(Args& a) {
    if (!a.isText(1)) return a.ret(Value(mvscope::Error));
    Symbol* s = a.vm().findSymbol(trimBlanks(a.text(1)));
    a.ret(Value(s ? a.vm().memvars().scope(*s) : mvscope::NotFound));
}

void fnMvClear(Args& a) { a.vm().memvars().clearAll(); }

void fnErrorBlock(Args& a) {
    Value previous = a.vm().errorBlock();
    if (a.isBlock(1)) a.vm().setErrorBlock(a.arg(1));
    a.ret(previous);
}

void fnErrorNew(Args& a) {
    ErrorSpec desc;
    desc.subSystem = "";
    desc.description = " ";
    Value e = makeErrorObject(a.vm(), desc);
    e.object().slot(errslot::Description) = Value("");
    a.ret(e);
}

void fnBreak(Args& a) { throw BreakSignal(a.arg(1)); }

// Level 0 is the function that calls PROCNAME (the entry below PROCNAME's own).
const CallEntry* callerAt(Args& a) {
    std::int64_t level = a.integer(1, 0);
    if (level < 0) return nullptr;
    return a.vm().callStack().at(static_cast<std::size_t>(level) + 1);
}

void fnProcName(Args& a) {
    const CallEntry* e = callerAt(a);
    a.ret(Value(e ? e->name : std::string_view()));
}

void fnProcLine(Args& a) {
    const CallEntry* e = callerAt(a);
    a.ret(Value(e ? e->line : 0));
}

void fnProcFile(Args& a) { a.ret(Value("")); }

void fnSet(Args& a) {
    if (!a.isNumber(1)) return a.ret(Value());
    int n = static_cast<int>(a.integer(1));
    Settings& s = a.vm().settings();
    if (a.count() >= 2) return a.ret(s.set(n, a.arg(2)));
    a.ret(s.get(n));
}

void fnSetCentury(Args& a) {
    Settings& s = a.vm().settings();
    bool previous = s.century;
    if (a.count() >= 1) {
        const Value& v = a.arg(1);
        if (v.isLogical()) s.setCentury(v.logical());
        else if (v.isText()) {
            std::string t = platform::cp1252Upper(trimBlanks(v.text()));
            if (t == "ON") s.setCentury(true);
            else if (t == "OFF") s.setCentury(false);
        }
    }
    a.ret(Value(previous));
}

void fnQSelf(Args& a) { a.ret(a.vm().currentSelf()); }

}  // namespace

void registerCoreFunctions(Registry& reg) {
    reg.add("EVAL", &fnEval);
    reg.add("VALTYPE", &fnValtype);
    reg.add("TYPE", &fnType);
    reg.add("__MVPUBLIC", &fnMvPublic);
    reg.add("__MVPRIVATE", &fnMvPrivate);
    reg.add("__MVEXIST", &fnMvExist);
    reg.add("__MVGET", &fnMvGet);
    reg.add("__MVPUT", &fnMvPut);
    reg.add("__MVXRELEASE", &fnMvXRelease);
    reg.add("__MVRELEASE", &fnMvRelease);
    reg.add("__MVSCOPE", &fnMvScope);
    reg.add("__MVCLEAR", &fnMvClear);
    reg.add("ERRORBLOCK", &fnErrorBlock);
    reg.add("ERRORNEW", &fnErrorNew);
    reg.add("BREAK", &fnBreak);
    reg.add("PROCNAME", &fnProcName);
    reg.add("PROCLINE", &fnProcLine);
    reg.add("PROCFILE", &fnProcFile);
    reg.add("SET", &fnSet);
    reg.add("__SETCENTURY", &fnSetCentury);
    reg.add("QSELF", &fnQSelf);
}

}  // namespace zx::xbase
