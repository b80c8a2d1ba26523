/*
 * Reports where a script is running by reading the top of the engine state on demand, and copies
 * the answers to the settings object. The statement text comes from the running line object or
 * from the latest macro text, and macroLineNewer decides which. noteMacroLine sets that flag here.
 */
#include "script/run_position.h"

#include "script/engine.h"
#include "script/zx_settings.h"

namespace zx::script {

void noteMacroLine(xbase::Vm& vm, std::string_view expression) {
    EngineState& st = engineState(vm);
    st.macroLine.assign(expression);
    st.macroLineNewer = true;
    ZxSettings settings(vm);
    if (settings.exists()) settings.set("cScrLine", Value(expression));
}

std::string currentScrLine(xbase::Vm& vm) {
    const EngineState& st = engineState(vm);
    if (!st.macroLineNewer && st.top && st.top->line) return std::string(st.top->line->slot(lin::cLine).text());
    return st.macroLine;
}

std::string currentDaRuravLine(xbase::Vm& vm) {
    const EngineState& st = engineState(vm);
    // With nothing running, the last published text is answered. Otherwise absent parts stay
    // empty, giving ":()" at the least, or "PROG:MAIN(x := 1)" when complete.
    if (!st.top) {
        ZxSettings settings(vm);
        return settings.text("cDaRuravLine");
    }
    std::string out;
    if (st.top->program) out += st.top->program->slot(scr::cProgram).text();
    out += ":";
    if (st.top->function) out += st.top->function->slot(fun::cName).text();
    out += "(";
    if (st.top->line) out += st.top->line->slot(lin::cLine).text();
    out += ")";
    return out;
}

Value currentLineObject(xbase::Vm& vm) {
    const EngineState& st = engineState(vm);
    if (!st.top || !st.top->line) return Value();
    return Value(Rc<Object>(st.top->line));
}

void publishPosition(xbase::Vm& vm) {
    ZxSettings settings(vm);
    if (!settings.exists()) return;
    settings.set("cScrLine", Value(currentScrLine(vm)));
    settings.set("oRunLine", currentLineObject(vm));
    settings.set("cDaRuravLine", Value(currentDaRuravLine(vm)));
}

}  // namespace zx::script
