// Declaration of TScript, TScrFun and TScrLin for scripts: members in
// declaration order and messages in registration order.
#include <stdexcept>

#include "script/engine.h"
#include "script/script_model.h"
#include "script/statement_code.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::script {

using xbase::Args;
using xbase::Array;

namespace {

// The engine reads slots through the constants in scr, fun and lin, not by name. A member
// registered out of place would make it read a neighbour's value, so registration stops with an
// exception instead.
void expectIndex(int got, int want) {
    if (got != want) throw std::logic_error("script class member out of order");
}

Value selfValue(Args& a) { return a.self(); }
// Anything that is not an object becomes NIL, so the flow helpers receive either an object or NIL.
Value lineArg(Args& a, int n) { return a.isObject(n) ? a.arg(n) : Value(); }

// ---- TScript ----------------------------------------------------------------------

void scriptNew(Args& a) {
    // New returns the object itself, so a script can create and keep it in one expression.
    programNew(a.vm(), a.object(), a.text(1));
    a.ret(a.self());
}
void scriptReset(Args& a) { programReset(a.vm(), a.object()); }
void scriptPreProcess(Args& a) { a.ret(Value(programPreProcess(a.vm(), a.object(), a.text(1)))); }
// The text goes on as a plain value, not converted here, and the second argument counts as false
// when left out.
void scriptCompile(Args& a) { a.ret(Value(programCompile(a.vm(), selfValue(a), a.arg(1), a.logical(2, false)))); }
void scriptRun(Args& a) {
    const std::span<Value> raw = a.raw();
    // raw[0] is the function name, so the arguments start at index 1; with the name alone the span
    // is empty. It views the call's own values without copying them and sets no limit on their
    // number.
    const std::span<Value> args = raw.size() > 1 ? raw.subspan(1) : std::span<Value>();
    a.ret(programRun(a.vm(), selfValue(a), a.text(1), args));
}
// programFunction answers something other than an object when the name is unknown, and GetFunction
// passes that answer on unchanged.
void scriptIsFunction(Args& a) { a.ret(Value(programFunction(a.object(), a.text(1)).isObject())); }
void scriptGetFunction(Args& a) { a.ret(programFunction(a.object(), a.text(1))); }
void scriptDelFunction(Args& a) { a.ret(Value(programDelFunction(a.object(), a.text(1)))); }
void scriptAddPublic(Args& a) { a.ret(Value(programAddPublic(a.vm(), a.object(), a.text(1)))); }
void scriptIniPublics(Args& a) { programIniPublics(a.vm(), a.object()); }
void scriptEndPublics(Args& a) { programEndPublics(a.vm(), a.object(), a.logical(1, false)); }
void scriptMsgError(Args& a) { a.ret(Value(programMsgError(a.vm(), a.object()))); }
void scriptGetError(Args& a) { a.ret(Value(programGetError(a.object()))); }
// The second argument is true when left out, unlike the optional flags of Compile, LoadPCode and
// EndPublics, which start as false.
void scriptSavePCode(Args& a) { a.ret(programSavePCode(a.vm(), a.object(), a.arg(1), a.logical(2, true))); }
void scriptLoadPCode(Args& a) {
    a.ret(Value(programLoadPCode(a.vm(), selfValue(a), a.text(1), a.logical(2, false), a.logical(3, false))));
}
// Shared by the HandleEvent message of all three classes; it reads neither the object nor the
// arguments.
void answerTrue(Args& a) { a.ret(Value(true)); }

// ---- TScrFun ------------------------------------------------------------------------

void funNew(Args& a) {
    // The order is turned round: the script gives the name first and the owning object second,
    // while functionInit takes them the other way. NewPCode does the same with functionInitP.
    functionInit(a.vm(), a.object(), a.arg(2), a.text(1));
    a.ret(a.self());
}
void funRun(Args& a) {
    // A missing or non-array first argument becomes an empty array, so functionRun always gets
    // one. A given array is passed by reference, not copied.
    Rc<Array> args = a.isArray(1) ? a.arg(1).arrayRc() : Array::make();
    a.ret(functionRun(a.vm(), selfValue(a), args, a.arg(2)));
}
void funCall(Args& a) { a.ret(functionCall(a.vm(), selfValue(a))); }
void funAddLine(Args& a) { a.ret(Value(functionAddLine(a.vm(), selfValue(a), a.text(1)))); }
// Close and PClose share functionClose and differ only in the last flag: true here for lines added
// with AddLine, false for those added with AddPLine.
void funClose(Args& a) { a.ret(Value(functionClose(a.vm(), selfValue(a), true))); }
// The flag chooses the kind of variable: true for statics, false for locals. AddStatics and
// AddLocals fix it, while AddVars leaves it to the script and takes locals by default.
void funAddVars(Args& a) { a.ret(Value(functionAddVars(a.vm(), a.object(), a.text(1), a.logical(2, false)))); }
void funAddStatics(Args& a) { a.ret(Value(functionAddVars(a.vm(), a.object(), a.text(1), true))); }
void funAddLocals(Args& a) { a.ret(Value(functionAddVars(a.vm(), a.object(), a.text(1), false))); }
void funGetVars(Args& a) { a.ret(Value(functionVars(a.vm(), a.object()))); }
// The flow messages from here to StLoop turn a script's call into the matching engine helper,
// passing the line on which the statement stands.
void funIfBeg(Args& a) { a.ret(Value(flowIfBegin(a.object(), lineArg(a, 1)))); }
void funIfEnd(Args& a) { a.ret(Value(flowIfEnd(a.object(), lineArg(a, 1)))); }
void funIfElse(Args& a) { a.ret(Value(flowIfElse(a.object(), lineArg(a, 1), a.logical(2, false)))); }
// The three IfFlow messages set no return value, unlike IfBeg, IfElse and IfEnd.
void funIfFlowBeg(Args& a) { chainBegin(a.object(), lineArg(a, 1)); }
void funIfFlowElse(Args& a) { chainElse(a.object(), lineArg(a, 1), a.logical(2, false)); }
void funIfFlowEnd(Args& a) {
    const Value line = lineArg(a, 1);
    // The chain ends just after the given line: a line whose nOrder is 4 gives 5. Without a line
    // the position is 0.
    chainEnd(a.object(), line.isObject() ? static_cast<int>(slotInt(line.object(), lin::nOrder)) + 1 : 0);
}
void funCaseBeg(Args& a) { a.ret(Value(flowCaseBegin(a.object(), lineArg(a, 1)))); }
void funCaseEnd(Args& a) { a.ret(Value(flowCaseEnd(a.object(), lineArg(a, 1)))); }
void funCaseCase(Args& a) { a.ret(Value(flowCaseCase(a.object(), lineArg(a, 1), a.logical(2, false)))); }
void funWhileBeg(Args& a) { a.ret(Value(flowWhileBegin(a.object(), lineArg(a, 1)))); }
void funWhileEnd(Args& a) { a.ret(Value(flowWhileEnd(a.object(), lineArg(a, 1)))); }
void funForBeg(Args& a) { a.ret(Value(flowForBegin(a.object(), lineArg(a, 1)))); }
void funForEnd(Args& a) { a.ret(Value(flowForEnd(a.object(), lineArg(a, 1)))); }
void funStExit(Args& a) { a.ret(Value(flowExit(a.object(), lineArg(a, 1)))); }
void funStLoop(Args& a) { a.ret(Value(flowLoop(a.object(), lineArg(a, 1)))); }
void funGetPCode(Args& a) { a.ret(Value(functionPCode(a.object()))); }
void funNewPCode(Args& a) {
    functionInitP(a.vm(), a.object(), a.arg(2), a.text(1));
    a.ret(a.self());
}
void funAddPLine(Args& a) {
    // When the script gives no file line, the next position is used: a function that already holds
    // 3 lines gives 4.
    const int fileLine = static_cast<int>(a.integer(2, static_cast<long long>(slotArray(a.object(), fun::aLines).size() + 1)));
    a.ret(Value(functionAddPLine(a.vm(), selfValue(a), a.text(1), fileLine)));
}
void funPClose(Args& a) { a.ret(Value(functionClose(a.vm(), selfValue(a), false))); }

// ---- TScrLin ----------------------------------------------------------------------

void linNew(Args& a) {
    // Without an owning object in the second argument the line keeps its default values, but New
    // still returns it.
    if (a.isObject(2)) lineInit(a.vm(), selfValue(a), a.arg(2), a.text(1));
    a.ret(a.self());
}
void linRun(Args& a) {
    Object& line = a.object();
    const Value fn = line.slot(lin::oFunction);
    // A line can be created with no function, and oFunction can be set to another object. The slot
    // count is tested because fixed positions are read from it next; if the object is too small,
    // the answer is 0.
    if (!fn.isObject() || fn.object().slots().size() < static_cast<std::size_t>(fun::Count)) return a.ret(Value(0));
    const long long state = slotInt(fn.object(), fun::nState);
    bool failed = false;
    // The flag tells lineRun whether the function is currently in an If or ElseIf state, so the
    // result can depend on where the function stands.
    a.ret(Value(lineRun(a.vm(), fn.object(), line, state == code::ElseIf || state == code::If, &failed)));
}
void linGenForCode(Args& a) { a.ret(Value(lineGenFor(a.vm(), a.object(), a.text(1)))); }
void linGetPCode(Args& a) { a.ret(Value(linePCode(a.object()))); }
void linNewPLine(Args& a) {
    // The third argument is the file line, 0 when left out; AddPLine works out the next one
    // instead.
    if (a.isObject(2)) lineInitP(a.vm(), selfValue(a), a.arg(2), a.text(1), static_cast<int>(a.integer(3, 0)));
    a.ret(a.self());
}

}  // namespace

void registerScriptClasses(xbase::Registry& reg) {
    // One variable serves all three classes: each data call writes the position it gave out, and
    // the check beside it compares that at once. To add a member, put it at the same place here
    // and in the matching list of constants.
    int i = -1;
    auto script = reg.defineClass("TScript");
    script.data("aFunctions", Value(Array::make()), &i); expectIndex(i, scr::aFunctions);
    script.data("aPublics", Value(Array::make()), &i); expectIndex(i, scr::aPublics);
    script.data("cPublics", Value(""), &i); expectIndex(i, scr::cPublics);
    script.data("_oScript", Value(), &i); expectIndex(i, scr::_oScript);
    script.data("cProgram", Value(""), &i); expectIndex(i, scr::cProgram);
    script.data("cOldProg", Value(""), &i); expectIndex(i, scr::cOldProg);
    script.data("cTracer", Value(""), &i); expectIndex(i, scr::cTracer);
    // Needs p1 to p25 to be consecutive constants: for p = 3 the expected position is p1 + 2.
    for (int p = 1; p <= 25; ++p) {
        script.data("p" + std::to_string(p), Value(), &i);
        expectIndex(i, scr::p1 + p - 1);
    }
    // Seven members come before p1 and 25 in the loop, so this is the 33rd declared; changing the
    // loop's limit shifts every position after it.
    script.data("aParams", Value(Array::make()), &i); expectIndex(i, scr::aParams);
    // A member and a message share this name: the member starts at 0, while the message always
    // answers true.
    script.data("HandleEvent", Value(0), &i); expectIndex(i, scr::HandleEvent);
    script.data("oError", Value(), &i); expectIndex(i, scr::oError);
    script.data("aInclude", Value(Array::make()), &i); expectIndex(i, scr::aInclude);
    script.data("bCompile", Value(), &i); expectIndex(i, scr::bCompile);
    script.data("bRun", Value(), &i); expectIndex(i, scr::bRun);
    script.data("cText", Value(""), &i); expectIndex(i, scr::cText);
    script.data("cLine", Value(""), &i); expectIndex(i, scr::cLine);
    script.data("cError", Value(""), &i); expectIndex(i, scr::cError);
    script.data("cClpPif", Value(""), &i); expectIndex(i, scr::cClpPif);
    script.data("cClpPath", Value(""), &i); expectIndex(i, scr::cClpPath);
    script.data("cClpFlags", Value(""), &i); expectIndex(i, scr::cClpFlags);
    script.data("cClpExe", Value(""), &i); expectIndex(i, scr::cClpExe);
    script.data("cPPO", Value(""), &i); expectIndex(i, scr::cPPO);
    script.data("nLine", Value(0), &i); expectIndex(i, scr::nLine);
    script.data("lDefError", Value(false), &i); expectIndex(i, scr::lDefError);
    script.data("lPreprocess", Value(false), &i); expectIndex(i, scr::lPreprocess);
    // Starts as true; ScriptProgram::report sets it to false for the length of one message, and
    // projectOnError sets it from lMsgError before each call.
    script.data("lNoError", Value(true), &i); expectIndex(i, scr::lNoError);
    // End and Reset run the same handler, so End empties the program through programReset and does
    // nothing more.
    script.method("New", &scriptNew)
        .method("End", &scriptReset)
        .method("PreProcess", &scriptPreProcess)
        .method("Compile", &scriptCompile)
        .method("Run", &scriptRun)
        .method("IsFunction", &scriptIsFunction)
        .method("GetFunction", &scriptGetFunction)
        .method("DelFunction", &scriptDelFunction)
        .method("AddPublic", &scriptAddPublic)
        .method("IniPublics", &scriptIniPublics)
        .method("EndPublics", &scriptEndPublics)
        .method("Reset", &scriptReset)
        .method("MsgError", &scriptMsgError)
        .method("GetError", &scriptGetError)
        .method("SavePCode", &scriptSavePCode)
        .method("LoadPCode", &scriptLoadPCode)
        .method("HandleEvent", &answerTrue);

    // linRun accepts an object as a function only if it has at least fun::Count slots, so that
    // constant must not exceed the number of members declared here.
    auto function = reg.defineClass("TScrFun");
    function.data("oScript", Value(), &i); expectIndex(i, fun::oScript);
    function.data("aParams", Value(Array::make()), &i); expectIndex(i, fun::aParams);
    function.data("aLocals", Value(Array::make()), &i); expectIndex(i, fun::aLocals);
    function.data("aStatics", Value(Array::make()), &i); expectIndex(i, fun::aStatics);
    // AddPLine counts this array to number a line that comes without a file line.
    function.data("aLines", Value(Array::make()), &i); expectIndex(i, fun::aLines);
    function.data("aIf", Value(Array::make()), &i); expectIndex(i, fun::aIf);
    function.data("aCase", Value(Array::make()), &i); expectIndex(i, fun::aCase);
    function.data("aLoopFlow", Value(Array::make()), &i); expectIndex(i, fun::aLoopFlow);
    function.data("aExitFlow", Value(Array::make()), &i); expectIndex(i, fun::aExitFlow);
    function.data("aIfFlow", Value(Array::make()), &i); expectIndex(i, fun::aIfFlow);
    function.data("cName", Value(""), &i); expectIndex(i, fun::cName);
    function.data("cParams", Value(""), &i); expectIndex(i, fun::cParams);
    function.data("nWhile", Value(0), &i); expectIndex(i, fun::nWhile);
    function.data("nFor", Value(0), &i); expectIndex(i, fun::nFor);
    // Starts at 0; linRun compares it with code::If and code::ElseIf.
    function.data("nState", Value(0), &i); expectIndex(i, fun::nState);
    function.data("lOnCode", Value(false), &i); expectIndex(i, fun::lOnCode);
    function.data("xReturn", Value(), &i); expectIndex(i, fun::xReturn);
    // Spelled in capitals here though the constant is fun::HandleEvent; the check compares
    // positions only, so the spelling does not matter to it.
    function.data("HANDLEEVENT", Value(), &i); expectIndex(i, fun::HandleEvent);
    function.method("New", &funNew)
        .method("Run", &funRun)
        .method("Call", &funCall)
        .method("AddLine", &funAddLine)
        .method("Close", &funClose)
        .method("AddVars", &funAddVars)
        .method("AddStatics", &funAddStatics)
        .method("AddLocals", &funAddLocals)
        .method("GetVars", &funGetVars)
        .method("IfBeg", &funIfBeg)
        .method("IfEnd", &funIfEnd)
        .method("IfElse", &funIfElse)
        .method("IfFlowBeg", &funIfFlowBeg)
        .method("IfFlowElse", &funIfFlowElse)
        .method("IfFlowEnd", &funIfFlowEnd)
        .method("CaseBeg", &funCaseBeg)
        .method("CaseEnd", &funCaseEnd)
        .method("CaseCase", &funCaseCase)
        .method("WhileBeg", &funWhileBeg)
        .method("WhileEnd", &funWhileEnd)
        .method("ForBeg", &funForBeg)
        .method("ForEnd", &funForEnd)
        .method("StExit", &funStExit)
        .method("StLoop", &funStLoop)
        .method("GetPCode", &funGetPCode)
        .method("NewPCode", &funNewPCode)
        .method("AddPLine", &funAddPLine)
        .method("PClose", &funPClose)
        .method("HandleEvent", &answerTrue);

    auto line = reg.defineClass("TScrLin");
    line.data("oFunction", Value(), &i); expectIndex(i, lin::oFunction);
    line.data("oScript", Value(), &i); expectIndex(i, lin::oScript);
    line.data("bLine", Value(), &i); expectIndex(i, lin::bLine);
    // Holds the statement text that currentScrLine and currentDaRuravLine show for the running
    // line.
    line.data("cLine", Value(""), &i); expectIndex(i, lin::cLine);
    line.data("cCode", Value(""), &i); expectIndex(i, lin::cCode);
    line.data("nLine", Value(0), &i); expectIndex(i, lin::nLine);
    // The line's place within its function, from which IfFlowEnd works out where a chain ends.
    line.data("nOrder", Value(0), &i); expectIndex(i, lin::nOrder);
    line.data("nStatement", Value(0), &i); expectIndex(i, lin::nStatement);
    line.data("nJump", Value(0), &i); expectIndex(i, lin::nJump);
    line.data("HandleEvent", Value(), &i); expectIndex(i, lin::HandleEvent);
    // New and NewPLine both return the line; NewPLine also takes the file line.
    line.method("New", &linNew)
        .method("Run", &linRun)
        .method("GenForCode", &linGenForCode)
        .method("GetPCode", &linGetPCode)
        .method("NewPLine", &linNewPLine)
        .method("HandleEvent", &answerTrue);
}

}  // namespace zx::script
