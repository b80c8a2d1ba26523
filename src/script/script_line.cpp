// TScrLin: one statement, built from source or from its compiled form, and
// run by the line walk.
#include <charconv>
#include <cstdlib>

#include "platform/codec.h"
#include "script/engine.h"
#include "script/error_report.h"
#include "script/line_step.h"
#include "script/run_position.h"
#include "script/source_scan.h"
#include "script/statement_code.h"
#include "xbase/block.h"
#include "xbase/error.h"
#include "xbase/macro.h"
#include "xbase/vm.h"

namespace zx::script {

using namespace platform::literals;
using xbase::Array;

namespace {

Keyword keywordForLoadedCode(int c) {
    switch (c) {
        case code::Return: return Keyword::Return;
        case code::ElseIf: return Keyword::ElseIf;
        case code::If: return Keyword::If;
        case code::DoWhile: return Keyword::DoWhile;
        case code::EndDo: return Keyword::EndDo;
        case code::Else: return Keyword::Else;
        case code::Exit: return Keyword::Exit;
        case code::Loop: return Keyword::Loop;
        case code::For: return Keyword::For;
        case code::Next: return Keyword::Next;
        case code::EndIf: return Keyword::EndIf;
        case code::Local: return Keyword::Local;
        case code::Static: return Keyword::Static;
        default: return Keyword::None;
    }
}

// A block of the code text; false (with the program's cError set) when it
// does not compile. A line read from a compiled file only has its brackets
// and quotes checked now: its block is compiled when it first runs.
bool compileInto(Vm& vm, Object& line, Object* program, std::string_view text, bool defer) {
    if (defer) return checkSyntax(program, text);
    Value b = macroEval(vm, text, program, true);
    if (!b.isBlock()) {
        if (program && !hasProgramError(*program)) setProgramError(*program, "Syntax error: " + std::string(text));
        return false;
    }
    member(line, lin::bLine) = std::move(b);
    return true;
}

// The blocks and flow registration of a line (both from source and from a
// compiled file).
bool buildLine(Vm& vm, Object& fn, const Value& lineV, int c, Keyword kw, std::string_view text, bool fromSource) {
    const bool defer = !fromSource;
    Object& line = lineV.object();
    Object* program = programOf(fn);
    bool ok = true;
    switch (c) {
        case code::Static:
            if (fromSource && slotBool(fn, fun::lOnCode)) {
                if (program) setProgramError(*program, "STATIC declaration follows executable statement");
                return false;
            }
            functionAddVars(vm, fn, text, true);
            break;
        case code::Local:
            if (fromSource && slotBool(fn, fun::lOnCode)) {
                if (program) setProgramError(*program, "LOCAL declaration follows executable statement");
                return false;
            }
            declareParamsAsPrivates(vm, fn);
            functionAddVars(vm, fn, text, false);
            break;
        case code::Expression:
            ok = compileInto(vm, line, program, text, defer);
            break;
        case code::Return:
            ok = compileInto(vm, line, program, trimBlanks(text).empty() ? std::string_view("NIL") : text, defer);
            break;
        case code::ElseIf:
            ok = compileInto(vm, line, program, text, defer) &&
                 (kw == Keyword::Case ? flowCaseCase(fn, lineV, false) : flowIfElse(fn, lineV, true));
            break;
        case code::If:
            ok = compileInto(vm, line, program, kw == Keyword::DoCase ? kDoCaseText : text, defer) &&
                 (kw == Keyword::DoCase ? flowCaseBegin(fn, lineV) : flowIfBegin(fn, lineV));
            break;
        case code::DoWhile:
            ok = compileInto(vm, line, program, text, defer) && flowWhileBegin(fn, lineV);
            break;
        case code::EndDo:
            ok = flowWhileEnd(fn, lineV);
            break;
        case code::Else:
            ok = kw == Keyword::Otherwise ? flowCaseCase(fn, lineV, true) : flowIfElse(fn, lineV, false);
            break;
        case code::Exit:
            ok = flowExit(fn, lineV);
            break;
        case code::Loop:
            ok = flowLoop(fn, lineV);
            break;
        case code::For:
            ok = (defer ? checkForStatement(program, text) : lineGenFor(vm, line, text)) && flowForBegin(fn, lineV);
            break;
        case code::Next:
            ok = flowForEnd(fn, lineV);
            break;
        case code::EndIf:
            ok = kw == Keyword::EndCase ? flowCaseEnd(fn, lineV) : flowIfEnd(fn, lineV);
            break;
        default:
            break;
    }
    if (c != code::Local && c != code::Static) member(fn, fun::lOnCode) = Value(true);
    return ok;
}

// Whether the text is a plain number ("2", "-1", "0.5"): its sign is then
// known when compiling.
bool numericLiteral(std::string_view t, double* value) {
    t = trimBlanks(t);
    if (t.empty()) return false;
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    bool digits = false;
    bool dot = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
            digits = true;
        } else if (t[i] == '.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    // Read without the C library, whose numeric locale may not be "C".
    const bool negative = t[0] == '-';
    if (t[0] == '-' || t[0] == '+') t.remove_prefix(1);
    double d = 0.0;
    std::from_chars(t.data(), t.data() + t.size(), d);
    *value = negative ? -d : d;
    return true;
}

// The statement code of a compiled line: the number before the byte 0x01
// (blanks around it ignored; anything else gives 0).
int compiledCode(std::string_view compiled) {
    std::string_view head = trimBlanks(compiled.substr(0, compiled.find('\x01')));
    int c = 0;
    for (char ch : head) {
        if (ch < '0' || ch > '9' || c > 100000) return c;
        c = c * 10 + (ch - '0');
    }
    return c;
}

}  // namespace

void lineInit(Vm& vm, const Value& lineV, const Value& fnV, std::string_view statement) {
    Object& fn = fnV.object();
    Object& line = lineV.object();
    Object* program = programOf(fn);
    member(line, lin::oFunction) = fnV;
    member(line, lin::oScript) = member(fn, fun::oScript);
    member(line, lin::nLine) = Value(program ? slotInt(*program, scr::nLine) : 0);
    member(line, lin::nOrder) = Value(static_cast<long long>(slotArray(fn, fun::aLines).size() + 1));
    member(line, lin::nJump) = Value(0);
    const std::string stmt = trimCopy(statement);
    Statement st = classifyStatement(stmt);
    if (st.code == code::Expression) st.text = rewriteAssignment(stmt);
    member(line, lin::cLine) = Value(stmt);
    member(line, lin::cCode) = Value(st.text);
    member(line, lin::nStatement) = Value(st.code);
    buildLine(vm, fn, lineV, st.code, st.keyword, st.text, true);
}

Value lineNew(Vm& vm, const Value& fnV, std::string_view statement) {
    Value line(makeLineObject(vm));
    lineInit(vm, line, fnV, statement);
    return line;
}

void lineInitP(Vm& vm, const Value& lineV, const Value& fnV, std::string_view compiled, int fileLine) {
    Object& fn = fnV.object();
    Object& line = lineV.object();
    const std::size_t sep = compiled.find('\x01');
    const std::string_view codeText = sep == std::string_view::npos ? std::string_view() : compiled.substr(sep + 1);
    const int c = compiledCode(compiled);
    member(line, lin::oFunction) = fnV;
    member(line, lin::oScript) = member(fn, fun::oScript);
    member(line, lin::nLine) = Value(fileLine);
    member(line, lin::nOrder) = Value(static_cast<long long>(slotArray(fn, fun::aLines).size() + 1));
    member(line, lin::nJump) = Value(0);
    member(line, lin::nStatement) = Value(c);
    member(line, lin::cCode) = Value(codeText);
    const std::string_view keyword = keywordOfCode(c);
    if (keyword.empty() && trimBlanks(codeText).size() == codeText.size()) {
        member(line, lin::cLine) = member(line, lin::cCode);  // the same text: shared
    } else {
        std::string display(keyword);
        display += ' ';
        display += codeText;
        member(line, lin::cLine) = Value(trimBlanks(display));
    }
    if (c != 0) buildLine(vm, fn, lineV, c, keywordForLoadedCode(c), codeText, false);
}

Value lineNewP(Vm& vm, const Value& fnV, std::string_view compiled, int fileLine) {
    if (compiledCode(compiled) == 0) return Value();
    Value line(makeLineObject(vm));
    lineInitP(vm, line, fnV, compiled, fileLine);
    return line;
}

namespace {

struct ForTexts {
    std::string init, incTest, test;
    bool ok = false;
};

// The three block texts of a FOR statement (without the word FOR) of the
// line at `order`. A STEP that is not a plain number is evaluated once, when
// the loop starts, into a private variable of the call named after the line.
ForTexts forTexts(std::string_view text, long long order) {
    ForTexts t;
    const ForParts p = parseForStatement(text);
    if (!p.ok) return t;
    const std::string& v = p.variable;
    const std::string end = "(" + p.end + ")";
    std::string step = p.step.empty() ? std::string("1") : p.step;
    double known = 0;
    t.init = v + " := (" + p.start + ")";
    if (numericLiteral(step, &known)) {
        t.test = v + (known > 0 ? " <= " : " >= ") + end;
    } else {
        const std::string held = "__FORSTEP" + std::to_string(order);
        t.init += ", " + held + " := (" + step + ")";
        step = held;
        t.test = "IIF(" + held + " > 0, " + v + " <= " + end + ", " + v + " >= " + end + ")";
    }
    t.incTest = v + " := " + v + " + (" + step + "), " + t.test;
    t.ok = true;
    return t;
}

Value forBlocks(Value init, Value incTest, Value test) {
    Rc<Array> blocks = Array::make(3);
    blocks->at(1) = std::move(init);
    blocks->at(2) = std::move(incTest);
    blocks->at(3) = std::move(test);
    return Value(std::move(blocks));
}

}  // namespace

bool checkForStatement(Object* program, std::string_view text) {
    if (parseForStatement(text).ok) return checkSyntax(program, text);
    if (program) setProgramError(*program, "Syntax error on FOR statement");
    return false;
}

bool lineGenFor(Vm& vm, Object& line, std::string_view text) {
    Object* program = programOf(line);
    const ForTexts t = forTexts(text, slotInt(line, lin::nOrder));
    if (!t.ok) {
        if (program) setProgramError(*program, "Syntax error on FOR statement");
        return false;
    }
    Value init = macroEval(vm, t.init, program, true);
    Value incTest = macroEval(vm, t.incTest, program, true);
    Value testBlock = macroEval(vm, t.test, program, true);
    if (!init.isBlock() || !incTest.isBlock() || !testBlock.isBlock()) {
        if (program && !hasProgramError(*program)) setProgramError(*program, "Syntax error on FOR statement");
        return false;
    }
    member(line, lin::bLine) = forBlocks(std::move(init), std::move(incTest), std::move(testBlock));
    return true;
}

std::string linePCode(Object& line) {
    const long long c = slotInt(line, lin::nStatement);
    std::string out = " ";
    if (c >= 0 && c < 10) out += ' ';
    out += std::to_string(c);
    out += '\x01';
    out += slotText(line, lin::cCode);
    out += kCrLf;
    return out;
}

namespace {

// A compiled block of a text, or a raised syntax error (the line's
// run-time error).
Value blockOrRaise(Vm& vm, std::string_view text) {
    std::string blockText = "{||";
    blockText += text;
    blockText += "}";
    xbase::CompileError ce;
    Rc<xbase::Block> b = vm.macro().compileBlock(blockText, &ce);
    if (!b) throw xbase::ErrorSignal(syntaxErrorObject(vm, ce.message, text));
    return Value(std::move(b));
}

}  // namespace

bool step::badCondition(Vm& vm) {
    reportError("Error Condicional", currentScrLine(vm));
    return false;
}

void step::compileDeferred(Vm& vm, Object& fn, Object& line, int c) {
    const std::string_view text = slotText(line, lin::cCode);
    switch (c) {
        case code::Expression:
        case code::ElseIf:
        case code::If:
        case code::DoWhile:
            member(line, lin::bLine) = blockOrRaise(vm, text);
            break;
        case code::Return:
            member(line, lin::bLine) = blockOrRaise(vm, trimBlanks(text).empty() ? std::string_view("NIL") : text);
            break;
        case code::For: {
            const ForTexts t = forTexts(text, slotInt(line, lin::nOrder));
            if (!t.ok) throw xbase::ErrorSignal(syntaxErrorObject(vm, "FOR", text));
            member(line, lin::bLine) =
                forBlocks(blockOrRaise(vm, t.init), blockOrRaise(vm, t.incTest), blockOrRaise(vm, t.test));
            break;
        }
        case code::Next: {
            // The FOR line stands just before the loop body NEXT jumps to.
            const Value& jump = member(line, lin::nJump);
            const Array& lines = slotArray(fn, fun::aLines);
            const long long head = jump.isNumber() ? jump.int64() - 1 : 0;
            if (!lines.inRange(head) || !lines.at(static_cast<std::size_t>(head)).isObject()) return;
            Object& forLine = lines.at(static_cast<std::size_t>(head)).object();
            if (forLine.slot(lin::bLine).isNil()) compileDeferred(vm, fn, forLine, code::For);
            const Value& blocks = forLine.slot(lin::bLine);
            if (blocks.isArray() && blocks.array().size() >= 2) member(line, lin::bLine) = blocks.array().at(2);
            break;
        }
        default:
            break;
    }
}

int lineRun(Vm& vm, Object& fn, Object& line, bool afterFailedTest, bool* failedTest) {
    return step::runLine(vm, fn, line, afterFailedTest, *failedTest);
}

}  // namespace zx::script
