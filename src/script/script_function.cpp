// TScrFun while it is built: header, variables, statement lines and the
// flow stacks that give IF, DO CASE, DO WHILE, FOR, EXIT and LOOP their
// jump targets.
#include "platform/codec.h"
#include "script/engine.h"
#include "script/source_scan.h"
#include "script/statement_code.h"
#include "xbase/memvars.h"
#include "xbase/vm.h"

namespace zx::script {

using xbase::Array;

namespace {

int orderOf(const Value& line) { return line.isObject() ? static_cast<int>(slotInt(line.object(), lin::nOrder)) : 0; }
int codeOf(const Value& line) { return line.isObject() ? static_cast<int>(slotInt(line.object(), lin::nStatement)) : 0; }
void setJump(const Value& line, int target) {
    if (line.isObject()) member(line.object(), lin::nJump) = Value(target);
}
bool hasJump(const Value& line) {
    if (!line.isObject()) return true;
    const Value& j = member(line.object(), lin::nJump);
    return j.isArray() || (j.isNumber() && j.int64() != 0);
}

bool fail(Object& fn, std::string_view text) {
    if (Object* prog = programOf(fn)) setProgramError(*prog, text);
    return false;
}

long long count(Object& fn, int slot) { return slotInt(fn, slot); }
void addCount(Object& fn, int slot, int delta) { member(fn, slot) = Value(count(fn, slot) + delta); }
long long length(Object& fn, int slot) { return static_cast<long long>(slotArray(fn, slot).size()); }

Value record(long long a, long long b, long long c) {
    Rc<Array> r = Array::make(4);
    r->at(1) = Value(a);
    r->at(2) = Value(b);
    r->at(3) = Value(c);
    r->at(4) = Value(false);
    return Value(std::move(r));
}

// The open IF (or DO CASE) record no longer matches the loops and other
// structures opened since.
bool unclosed(Object& fn, const Array& rec, int otherSlot) {
    return rec.at(1).int64() != count(fn, fun::nWhile) || rec.at(2).int64() != count(fn, fun::nFor) ||
           rec.at(3).int64() != length(fn, otherSlot);
}

// Resolves the EXIT and LOOP lines waiting for the loop that `head` opens.
void resolveExits(Object& fn, const Value& head, int exitTarget, int loopTarget) {
    Array& waiting = slotArray(fn, fun::aExitFlow);
    std::vector<Value> keep;
    for (const Value& entry : waiting.items()) {
        const Array& e = entry.array();
        if (e.at(2).identity() != head.identity()) {
            keep.push_back(entry);
            continue;
        }
        setJump(e.at(1), e.at(3).logical() ? loopTarget : exitTarget);
    }
    waiting.items() = std::move(keep);
}

}  // namespace

// ---- header and variables ---------------------------------------------------

void functionInit(Vm& vm, Object& fn, const Value& prog, std::string_view header) {
    member(fn, fun::oScript) = prog;
    Object* program = prog.isObject() ? &prog.object() : nullptr;
    const std::string_view line = trimBlanks(header);
    std::size_t nameStart = std::string_view::npos;
    if (!isFunctionHeader(line, &nameStart)) {
        // Not a recognised keyword: the name still starts after the first
        // blank (the second after STATIC).
        std::size_t blank = line.find(' ');
        if (blank != std::string_view::npos && upperText(line.substr(0, blank)) == "STATIC") {
            const std::size_t second = line.find_first_not_of(' ', blank);
            blank = second == std::string_view::npos ? second : line.find(' ', second);
        }
        nameStart = blank;
    }
    if (nameStart == std::string_view::npos || nameStart >= line.size()) {
        if (program) setProgramError(*program, "No function name");
        return;
    }
    const std::string_view rest = trimBlanks(line.substr(nameStart));
    const std::size_t open = rest.find('(');
    if (open == std::string_view::npos) {
        if (program) setProgramError(*program, "Start bracket missing on FUNCTION statement");
        return;
    }
    if (rest.back() != ')') {
        if (program) setProgramError(*program, "End bracket missing on FUNCTION statement");
        return;
    }
    member(fn, fun::cName) = Value(upperText(trimBlanks(rest.substr(0, open))));
    const std::string params = trimCopy(rest.substr(open + 1, rest.size() - open - 2));
    member(fn, fun::cParams) = Value(params);
    member(fn, fun::aParams) = Value(variableList(vm, params, program, false));
}

void functionInitP(Vm& vm, Object& fn, const Value& prog, std::string_view text) {
    member(fn, fun::oScript) = prog;
    Object* program = prog.isObject() ? &prog.object() : nullptr;
    const std::size_t sep = text.find('\x01');
    const std::string_view name = text.substr(0, sep);
    const std::string_view params = sep == std::string_view::npos ? std::string_view() : text.substr(sep + 1);
    member(fn, fun::cName) = Value(upperText(trimBlanks(name)));
    member(fn, fun::cParams) = Value(params);
    member(fn, fun::aParams) = Value(variableList(vm, params, program, false));
}

Value functionNew(Vm& vm, const Value& prog, std::string_view header) {
    Value fn(makeFunctionObject(vm));
    functionInit(vm, fn.object(), prog, header);
    return fn;
}

Value functionNewP(Vm& vm, const Value& prog, std::string_view text) {
    Value fn(makeFunctionObject(vm));
    functionInitP(vm, fn.object(), prog, text);
    return fn;
}

bool functionAddVars(Vm& vm, Object& fn, std::string_view declaration, bool isStatic) {
    Object* program = programOf(fn);
    Rc<Array> list = variableList(vm, declaration, program, isStatic);
    if (list->empty() || (program && hasProgramError(*program))) return false;
    Array& target = slotArray(fn, isStatic ? fun::aStatics : fun::aLocals);
    for (const Value& entry : list->items()) {
        bool replaced = false;
        if (isStatic) {
            for (Value& existing : target.items()) {
                if (existing.array().at(var::Name).text() == entry.array().at(var::Name).text()) {
                    // A static shared by running calls is held in a cell.
                    existing.array().at(var::Value).derefMut() = entry.array().at(var::Value);
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) target.push(entry);
    }
    return true;
}

void declareParamsAsPrivates(Vm& vm, Object& fn) {
    for (const Value& entry : slotArray(fn, fun::aParams).items())
        vm.memvars().declarePrivate(*vm.symbol(entry.array().at(var::Name).text()));
}

// ---- lines --------------------------------------------------------------------

bool functionAddLine(Vm& vm, const Value& fnV, std::string_view statement) {
    Object& fn = fnV.object();
    Value line = lineNew(vm, fnV, statement);
    Object* program = programOf(fn);
    if (program && hasProgramError(*program)) return false;
    slotArray(fn, fun::aLines).push(std::move(line));
    return true;
}

bool functionAddPLine(Vm& vm, const Value& fnV, std::string_view compiled, int fileLine) {
    Object& fn = fnV.object();
    Value line = lineNewP(vm, fnV, compiled, fileLine);
    Object* program = programOf(fn);
    if (program && hasProgramError(*program)) return false;
    if (!line.isNil()) slotArray(fn, fun::aLines).push(std::move(line));
    return true;
}

bool functionClose(Vm& vm, const Value& fnV, bool check) {
    (void)vm;
    Object& fn = fnV.object();
    Object* program = programOf(fn);
    if (check) {
        if (slotText(fn, fun::cName).empty() || slotArray(fn, fun::aLines).empty())
            return fail(fn, "Function without name or body");
        if (count(fn, fun::nWhile) != 0) return fail(fn, "DOWHILE-ENDDO unbalanced structures");
        if (count(fn, fun::nFor) != 0) return fail(fn, "FOR-NEXT unbalanced structures");
        if (length(fn, fun::aCase) != 0) return fail(fn, "DOCASE-ENDCASE unbalanced structures");
        if (length(fn, fun::aIf) != 0) return fail(fn, "IF-ENDIF unbalanced structures");
    }
    for (int slot : {fun::aIf, fun::aCase, fun::aLoopFlow, fun::aExitFlow, fun::aIfFlow})
        slotArray(fn, slot).items().clear();
    if (program) programAddFunction(*program, fnV);
    return true;
}

// ---- branch chains (IF/ELSEIF/ELSE and DO CASE/CASE/OTHERWISE) --------------

void chainBegin(Object& fn, const Value& line) {
    Rc<Array> chain = Array::make(3);
    chain->at(1) = line;
    chain->at(2) = Value(Array::make());
    slotArray(fn, fun::aIfFlow).push(Value(std::move(chain)));
}

void chainElse(Object& fn, const Value& line, bool isElseIf) {
    Array& chains = slotArray(fn, fun::aIfFlow);
    if (chains.empty()) return;
    Array& chain = chains.items().back().array();
    Array& elseIfs = chain.at(2).array();
    const Value previous = elseIfs.empty() ? chain.at(1) : elseIfs.items().back();
    setJump(previous, isElseIf ? orderOf(line) : orderOf(line) + 1);
    if (isElseIf)
        elseIfs.push(line);
    else
        chain.at(3) = line;
}

void chainEnd(Object& fn, int endTarget) {
    Array& chains = slotArray(fn, fun::aIfFlow);
    if (chains.empty()) return;
    const Value chainV = chains.items().back();
    chains.items().pop_back();
    Array& chain = chainV.array();
    if (!hasJump(chain.at(1))) setJump(chain.at(1), endTarget);
    if (chain.at(3).isObject() && !hasJump(chain.at(3))) setJump(chain.at(3), endTarget);
    for (const Value& elseIf : chain.at(2).array().items()) {
        const Value& j = member(elseIf.object(), lin::nJump);
        const long long own = j.isNumber() && j.int64() != 0 ? j.int64() : endTarget;
        Rc<Array> pair = Array::make(2);
        pair->at(1) = Value(own);
        pair->at(2) = Value(endTarget);
        member(elseIf.object(), lin::nJump) = Value(std::move(pair));
    }
}

// ---- IF -------------------------------------------------------------------------

bool flowIfBegin(Object& fn, const Value& line) {
    slotArray(fn, fun::aIf).push(record(count(fn, fun::nWhile), count(fn, fun::nFor), length(fn, fun::aCase)));
    chainBegin(fn, line);
    return true;
}

bool flowIfElse(Object& fn, const Value& line, bool isElseIf) {
    Array& open = slotArray(fn, fun::aIf);
    if (open.empty()) return fail(fn, "ELSE does not match IF");
    Array& rec = open.items().back().array();
    if (unclosed(fn, rec, fun::aCase)) return fail(fn, "Unclosed structures on IF-ENDIF statement");
    if (rec.at(4).logical()) return fail(fn, "ELSE already declared on IF-ENDIF statement");
    if (!isElseIf) rec.at(4) = Value(true);
    chainElse(fn, line, isElseIf);
    return true;
}

bool flowIfEnd(Object& fn, const Value& line) {
    Array& open = slotArray(fn, fun::aIf);
    if (open.empty()) return fail(fn, "ENDIF does not match IF");
    if (unclosed(fn, open.items().back().array(), fun::aCase))
        return fail(fn, "Unclosed structures on IF-ENDIF statement");
    open.items().pop_back();
    chainEnd(fn, orderOf(line) + 1);
    return true;
}

// ---- DO CASE ------------------------------------------------------------------

bool flowCaseBegin(Object& fn, const Value& line) {
    slotArray(fn, fun::aCase).push(record(count(fn, fun::nWhile), count(fn, fun::nFor), length(fn, fun::aIf)));
    chainBegin(fn, line);
    return true;
}

bool flowCaseCase(Object& fn, const Value& line, bool isOtherwise) {
    Array& open = slotArray(fn, fun::aCase);
    if (open.empty()) return fail(fn, isOtherwise ? "OTHERWISE does not match DOCASE" : "CASE does not match DOCASE");
    Array& rec = open.items().back().array();
    if (unclosed(fn, rec, fun::aIf)) return fail(fn, "Unclosed structures on DOCASE-ENDCASE statement");
    if (rec.at(4).logical()) return fail(fn, "OTHERWISE already declared on DOCASE-ENDCASE statement");
    if (isOtherwise) rec.at(4) = Value(true);
    chainElse(fn, line, !isOtherwise);
    return true;
}

bool flowCaseEnd(Object& fn, const Value& line) {
    Array& open = slotArray(fn, fun::aCase);
    if (open.empty()) return fail(fn, "ENDCASE does not match DOCASE");
    if (unclosed(fn, open.items().back().array(), fun::aIf))
        return fail(fn, "Unclosed structures on DOCASE-ENDCASE statement");
    open.items().pop_back();
    chainEnd(fn, orderOf(line) + 1);
    return true;
}

// ---- loops --------------------------------------------------------------------

bool flowWhileBegin(Object& fn, const Value& line) {
    addCount(fn, fun::nWhile, 1);
    slotArray(fn, fun::aLoopFlow).push(line);
    return true;
}

bool flowWhileEnd(Object& fn, const Value& line) {
    Array& loops = slotArray(fn, fun::aLoopFlow);
    // The innermost open loop must be a DO WHILE (a FOR left open inside it
    // would otherwise be closed by this ENDDO).
    if (count(fn, fun::nWhile) <= 0 || loops.empty() || codeOf(loops.items().back()) != code::DoWhile)
        return fail(fn, "END DO does not match DO WHILE");
    addCount(fn, fun::nWhile, -1);
    const Value head = loops.items().back();
    loops.items().pop_back();
    const int after = orderOf(line) + 1;
    setJump(head, after);
    setJump(line, orderOf(head));
    resolveExits(fn, head, after, orderOf(head));
    return true;
}

bool flowForBegin(Object& fn, const Value& line) {
    addCount(fn, fun::nFor, 1);
    slotArray(fn, fun::aLoopFlow).push(line);
    return true;
}

bool flowForEnd(Object& fn, const Value& line) {
    Array& loops = slotArray(fn, fun::aLoopFlow);
    if (count(fn, fun::nFor) <= 0 || loops.empty() || codeOf(loops.items().back()) != code::For)
        return fail(fn, "NEXT does not match FOR");
    addCount(fn, fun::nFor, -1);
    const Value head = loops.items().back();
    loops.items().pop_back();
    const int after = orderOf(line) + 1;
    setJump(head, after);
    setJump(line, orderOf(head) + 1);
    // NEXT runs the FOR's increment-and-test block.
    const Value& blocks = member(head.object(), lin::bLine);
    if (blocks.isArray() && blocks.array().size() >= 2) member(line.object(), lin::bLine) = blocks.array().at(2);
    resolveExits(fn, head, after, orderOf(line));
    return true;
}

bool flowExit(Object& fn, const Value& line) {
    Array& loops = slotArray(fn, fun::aLoopFlow);
    if (loops.empty()) return true;  // no loop: the target stays 0 (the function ends)
    Rc<Array> entry = Array::make(3);
    entry->at(1) = line;
    entry->at(2) = loops.items().back();
    entry->at(3) = Value(false);
    slotArray(fn, fun::aExitFlow).push(Value(std::move(entry)));
    return true;
}

bool flowLoop(Object& fn, const Value& line) {
    Array& loops = slotArray(fn, fun::aLoopFlow);
    if (loops.empty()) return fail(fn, "LOOP does not match DO WHILE or FOR ");
    const Value head = loops.items().back();
    if (codeOf(head) == code::DoWhile) {
        setJump(line, orderOf(head));
        return true;
    }
    // In a FOR loop: to the NEXT line (increment and test), known at NEXT.
    Rc<Array> entry = Array::make(3);
    entry->at(1) = line;
    entry->at(2) = head;
    entry->at(3) = Value(true);
    slotArray(fn, fun::aExitFlow).push(Value(std::move(entry)));
    return true;
}

// ---- compiled text --------------------------------------------------------------

std::string functionPCode(Object& fn) {
    std::string out = "FUNCTION ";
    out += slotText(fn, fun::cName);
    out += '\x01';
    out += slotText(fn, fun::cParams);
    out += kCrLf;
    for (const Value& line : slotArray(fn, fun::aLines).items())
        if (line.isObject()) out += linePCode(line.object());
    return out;
}

Rc<Array> functionVars(Vm& vm, Object& fn) {
    Rc<Array> rows = Array::make();
    auto row = [&](std::string_view kind, std::string_view name, const Value& value) {
        Rc<Array> r = Array::make(3);
        r->at(1) = Value(kind);
        r->at(2) = Value(name);
        r->at(3) = value;
        rows->push(Value(std::move(r)));
    };
    auto current = [&](std::string_view name) -> Value {
        xbase::Symbol* s = vm.findSymbol(name);
        return s && s->memvar ? s->memvar->value : Value();
    };
    if (Object* prog = programOf(fn))
        for (const Value& e : slotArray(*prog, scr::aPublics).items())
            row("Public", e.array().at(var::Name).text(), current(e.array().at(var::Name).text()));
    for (auto [slot, kind] : {std::pair{fun::aParams, "Param"}, {fun::aStatics, "Static"}, {fun::aLocals, "Local"}})
        for (const Value& e : slotArray(fn, slot).items())
            row(kind, e.array().at(var::Name).text(), current(e.array().at(var::Name).text()));
    return rows;
}

}  // namespace zx::script
