// TScript: a program's life (New, Reset), preprocessing, compiling, its
// functions and program variables, running a function and reporting.
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "script/engine.h"
#include "script/error_report.h"
#include "script/run_position.h"
#include "script/source_scan.h"
#include "script/statement_code.h"
#include "script/vm_state.h"
#include "script/zx_settings.h"
#include "xbase/call_stack.h"
#include "xbase/memvars.h"
#include "xbase/pp/preprocess_error.h"
#include "xbase/pp/script_preprocessor.h"
#include "xbase/pp/source_text.h"
#include "xbase/vm.h"

namespace zx::script {

using namespace platform::literals;
using xbase::Array;
namespace fs = std::filesystem;

namespace {

// Breaks the references from a function and its lines back to their
// program and function, so the objects free when nothing holds them.
void detachFunction(const Value& fnV) {
    if (!fnV.isObject()) return;
    Object& fn = fnV.object();
    for (const Value& line : slotArray(fn, fun::aLines).items()) {
        if (!line.isObject()) continue;
        // A line refers to both its function and its program, so both slots must go. From here on
        // programOf gives null for the line.
        line.object().slot(lin::oFunction) = Value();
        line.object().slot(lin::oScript) = Value();
    }
    for (int slot : {fun::aIf, fun::aCase, fun::aLoopFlow, fun::aExitFlow, fun::aIfFlow})
        slotArray(fn, slot).items().clear();
    fn.slot(fun::oScript) = Value();
}

std::string removeAmpersands(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '&') out += c;
    return out;
}

// The folder of the program file (for the default include folders).
fs::path programFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // The same error code picks the fallback: if the link cannot be read, the current folder is
    // used, through the overload that does not throw.
    return ec ? fs::current_path(ec) : exe.parent_path();
}

// The last source line handled, written to the trace file only when an
// error is reported.
void writeCompileLine(std::string_view line) { writeNamedFile("temp\\compile_line.txt", line); }

// Turns the exact setting off for the life of the object. The destructor puts the saved value back
// on every way out of the scope, early returns and exceptions included.
class ExactOff {
public:
    explicit ExactOff(Vm& vm) : vm_(vm), saved_(vm.settings().exact) { vm_.settings().exact = false; }
    ~ExactOff() { vm_.settings().exact = saved_; }
    ExactOff(const ExactOff&) = delete;
    ExactOff& operator=(const ExactOff&) = delete;

private:
    Vm& vm_;
    bool saved_;
};

// substr clamps its length, so a text shorter than the prefix compares unequal and needs no length
// check.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

// ---- life ---------------------------------------------------------------------

void programNew(Vm& vm, Object& prog, std::string_view text) {
    prog.slot(scr::aFunctions) = Value(Array::make());
    prog.slot(scr::aPublics) = Value(Array::make());
    prog.slot(scr::cPublics) = Value("");
    prog.slot(scr::cTracer) = Value("");
    prog.slot(scr::aParams) = Value(Array::make());
    prog.slot(scr::HandleEvent) = Value(0);
    prog.slot(scr::aInclude) = Value(Array::make());
    prog.slot(scr::cText) = Value(text);
    for (int slot : {scr::cLine, scr::cError, scr::cClpPif, scr::cClpPath, scr::cClpFlags, scr::cClpExe, scr::cPPO,
                     scr::cProgram, scr::cOldProg})
        prog.slot(slot) = Value("");
    prog.slot(scr::nLine) = Value(0);
    prog.slot(scr::lDefError) = Value(false);
    prog.slot(scr::lPreprocess) = Value(false);
    // While this stays true programMsgError returns false at once, so a new program does not
    // report its errors there until the flag is cleared.
    prog.slot(scr::lNoError) = Value(true);
    const ZxSettings settings(vm);
    settings.set("lCallar", Value(true));
    settings.set("lBotar", Value(false));
}

// Each entry of aFunctions is a {name, function} pair. The functions let go of the program first,
// then emptying the list lets the program go of them, which breaks the cycle from both ends.
void detachProgram(Object& prog) {
    for (const Value& pair : slotArray(prog, scr::aFunctions).items())
        if (pair.isArray() && pair.array().size() >= 2) detachFunction(pair.array().at(2));
    slotArray(prog, scr::aFunctions).items().clear();
}

void programReset(Vm& vm, Object& prog) {
    detachProgram(prog);
    // Reset, delete and add each make this call after changing the function list; new code that
    // changes the list needs it too.
    xbase::FunctionResolver::bumpGeneration();
    forgetLoadedProgram(vm, prog);
    // This must run while aPublics is still filled, since the list tells which public variables
    // the program created and has to release.
    programEndPublics(vm, prog, true);
    prog.slot(scr::cText) = Value("");
    prog.slot(scr::cError) = Value("");
}

// ---- functions ------------------------------------------------------------------

Value programFunction(Object& prog, std::string_view name) {
    std::string key = upperText(trimBlanks(name));
    // Only the first 15 characters count: CALCULATEINVOICETOTAL is looked up as CALCULATEINVOIC.
    // The comparison is exact, so a stored name must be in upper case and no longer than 15 to be
    // found.
    if (key.size() > 15) key.resize(15);
    for (const Value& pair : slotArray(prog, scr::aFunctions).items())
        if (pair.isArray() && pair.array().at(1).text() == key) return pair.array().at(2);
    return Value();
}

// The function that runs when programRun gets a blank name. Arrays count from 1 here, and an empty
// list gives an empty Value, which the caller must test.
Value programFirstFunction(Object& prog) {
    const Array& fns = slotArray(prog, scr::aFunctions);
    if (fns.empty() || !fns.at(1).isArray()) return Value();
    return fns.at(1).array().at(2);
}

bool programDelFunction(Object& prog, std::string_view name) {
    const std::string key = upperText(name);
    auto& items = slotArray(prog, scr::aFunctions).items();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->isArray() && it->array().at(1).text() == key) {
            // This copy keeps the function alive once its pair is erased, because the frame check
            // and the detaching below still use it.
            const Value removed = it->array().at(2);
            items.erase(it);
            xbase::FunctionResolver::bumpGeneration();
            // A function replaced while it runs keeps its own references.
            bool running = false;
            // Walks the run frames from the innermost outwards. Detaching a function found there
            // would take away the program and line references that its running code may still
            // need.
            for (RunFrame* f = engineState(prog.cls().vm()).top; f; f = f->outer)
                if (removed.isObject() && f->function == &removed.object()) running = true;
            if (!running) detachFunction(removed);
            // A program without functions is taken off the loaded programs; programAddFunction
            // puts it back when it gets one again.
            if (items.empty()) forgetLoadedProgram(prog.cls().vm(), prog);
            return true;
        }
    }
    return false;
}

void programAddFunction(Object& prog, const Value& function) {
    const std::string_view name = slotText(function.object(), fun::cName);
    // An older function of the same name goes first, so a name stays unique. The new one is
    // appended, which can change the first function: adding A again to the list A, B gives B, A,
    // and a run without a name then starts B.
    programDelFunction(prog, name);
    Rc<Array> pair = Array::make(2);
    pair->at(1) = Value(name);
    pair->at(2) = function;
    slotArray(prog, scr::aFunctions).push(Value(std::move(pair)));
    xbase::FunctionResolver::bumpGeneration();
    noteLoadedProgram(prog.cls().vm(), prog);
}

// ---- program variables --------------------------------------------------------

bool programAddPublic(Vm& vm, Object& prog, std::string_view declaration) {
    Rc<Array> list = variableList(vm, declaration, &prog, true);
    if (list->empty() || hasProgramError(prog)) return false;
    const std::string_view text = withoutDeclarationWord(declaration);
    // cPublics collects the declarations as text, each closed by a comma, so "a" followed by "b"
    // gives "a,b,".
    std::string publics(prog.slot(scr::cPublics).text());
    publics += text;
    publics += ",";
    prog.slot(scr::cPublics) = Value(publics);
    Array& target = slotArray(prog, scr::aPublics);
    for (const Value& entry : list->items()) {
        bool found = false;
        for (Value& existing : target.items())
            if (existing.array().at(var::Name).text() == entry.array().at(var::Name).text()) {
                // A name declared again gets only the new value; its entry keeps its place, its
                // initial value and its created flag.
                existing.array().at(var::Value) = entry.array().at(var::Value);
                found = true;
            }
        if (!found) target.push(entry);
    }
    return true;
}

void programIniPublics(Vm& vm, Object& prog) {
    for (const Value& e : slotArray(prog, scr::aPublics).items()) {
        Array& entry = e.array();
        // The created flag makes this a one-time step for each variable. A second run skips the
        // entry, so the public variable keeps what the first run left in it.
        if (entry.at(var::Created).logical()) continue;
        vm.memvars().declarePublic(*vm.symbol(entry.at(var::Name).text())).value = entry.at(var::Value);
        entry.at(var::Created) = Value(true);
    }
}

// Works in two modes. Without release it copies the live values back into the list and leaves the
// variables in place, as after each run; with release it removes them and empties the list, as on
// Reset.
void programEndPublics(Vm& vm, Object& prog, bool release) {
    Array& publics = slotArray(prog, scr::aPublics);
    for (const Value& e : publics.items()) {
        Array& entry = e.array();
        xbase::Symbol* s = vm.findSymbol(entry.at(var::Name).text());
        if (release) {
            // Only a variable that this program created and that is still public is released, so a
            // public one made elsewhere or a private one of the same name survives.
            if (entry.at(var::Created).logical() && s && s->memvar && vm.memvars().scope(*s) == xbase::mvscope::Public)
                vm.memvars().release(*s);
        } else if (s && s->memvar) {
            entry.at(var::Value) = s->memvar->value;
        }
    }
    if (release) {
        publics.items().clear();
        prog.slot(scr::cPublics) = Value("");
    }
}

// ---- preprocessing and compiling ---------------------------------------------------

std::string programPreProcess(Vm& vm, Object& prog, std::string_view text) {
    std::vector<fs::path> folders;
    Array& include = slotArray(prog, scr::aInclude);
    try {
        // The folders are worked out once and kept in aInclude. Later changes to the INCLUDE
        // variable or to cClpFlags have no effect until that array is emptied.
        if (include.empty()) {
            const char* env = std::getenv("INCLUDE");
            folders = xbase::pp::scriptIncludeFolders(prog.slot(scr::cClpFlags).text(), env ? env : "", programFolder());
            for (const fs::path& f : folders) include.push(Value(platform::cp1252Lower(platform::pathToText(f))));
        } else {
            for (const Value& f : include.items()) folders.push_back(platform::resolvePath(f.text()));
        }
    } catch (const std::exception& e) {
        setProgramError(prog, e.what());
        return {};
    }
    xbase::pp::Preprocessor& pp = xbase::pp::scriptPreprocessor(folders);
    ZxSettings(vm).set("lInitPP", Value(true));
    try {
        xbase::pp::TextOptions options;
        options.cutWidth = 254;
        xbase::pp::PreprocessedText out =
            xbase::pp::preprocessText(pp, text, std::string(prog.slot(scr::cProgram).text()), options);
        // The slot must take its copy before the next line moves the text out.
        prog.slot(scr::cPPO) = Value(out.text);
        return std::move(out.text);
    } catch (const xbase::pp::PreprocessError& e) {
        setProgramError(prog, e.message());
        const std::vector<std::string> lines = platform::splitLines(text);
        if (e.line() > 0 && static_cast<std::size_t>(e.line()) <= lines.size())
            writeCompileLine(trimBlanks(lines[static_cast<std::size_t>(e.line() - 1)]));
        prog.slot(scr::nLine) = Value(e.line());
        return {};
    } catch (const std::exception& e) {
        setProgramError(prog, e.what());
        return {};
    }
}

bool programCompile(Vm& vm, const Value& progV, const Value& textV, bool show) {
    Object& prog = progV.object();
    // cError is the failure signal of the whole compile: the helpers set it and the loop tests it
    // after each step. An error left from an earlier compile would stop this one at its first
    // test.
    prog.slot(scr::cError) = Value("");
    CurrentProgram current(vm, progV);
    ClassScope classes(vm);
    // Declarations made while compiling (parameters, static initialisers)
    // live in a scope of their own.
    xbase::CallFrame scope(vm, "COMPILE");
    const ZxSettings settings(vm);

    // The source is taken from the argument, else from cText, else from the .scr file named by
    // cProgram. A file that is missing or cannot be read sets no error and leaves cText empty.
    if (textV.isText()) {
        prog.slot(scr::cText) = textV;
    } else if (prog.slot(scr::cText).text().empty()) {
        std::string name(trimBlanks(prog.slot(scr::cProgram).text()));
        if (name.empty()) name = "NONAME";
        try {
            const fs::path source = platform::resolvePath("SCRIPT\\" + name + ".scr");
            std::error_code ec;
            if (fs::is_regular_file(source, ec)) prog.slot(scr::cText) = Value(platform::readFile(source));
        } catch (const std::exception&) {
        }
    }
    std::string text(prog.slot(scr::cText).text());

    if (slotBool(prog, scr::lPreprocess)) {
        // Only the local text is replaced; cText keeps the source as written, and the expanded
        // form stays in cPPO.
        text = programPreProcess(vm, prog, text);
        if (hasProgramError(prog)) {
            writeNamedFile("TEMP\\COMPILA.ERR", programGetError(prog));
            if (show) reportError("Compilación"_w, "Error Compilación, Ver TEMP\\COMPILA.ERR "_w);
            return false;
        }
    }

    ExactOff exactOff(vm);
    const bool published = settings.exists();
    const std::string traceFile = published ? settings.fileToScr() : std::string();
    const bool tracing = published && (settings.tracer() || !traceFile.empty());
    const Value compileBlock = prog.slot(scr::bCompile);
    // nLine is the source line being read, not an index into the split text, since markers can
    // move it. pending gathers the pieces of a continued statement, so each path that finishes or
    // drops a line has to clear it.
    long long nLine = 1;
    prog.slot(scr::nLine) = Value(nLine);
    std::string pending;
    std::string lastLine;
    std::string lastStatement;
    bool inComment = false;
    Value currentFn;

    for (const std::string& raw : platform::splitLines(text)) {
        prog.slot(scr::nLine) = Value(nLine);
        pending += trimBlanks(raw);
        prog.slot(scr::cLine) = Value(pending);
        if (published) settings.set("cCompile", Value(pending));
        const std::string upper = upperText(std::string_view(pending).substr(0, 16));

        if (inComment) {
            if (startsWith(pending, "/*")) {
                setProgramError(prog, "Comments can not be nested");
                break;
            }
            if (startsWith(pending, "*/")) inComment = false;
            pending.clear();
            ++nLine;
            continue;
        }
        if (startsWith(pending, "#")) {
            const long long marker = std::atoll(pending.size() > 5 ? pending.c_str() + 5 : "");
            if (marker == 0) {
                setProgramError(prog, "The pre-processor engine must be turned ON to compile this source line: " + pending);
                break;
            }
            // The marker numbers the line after it, so nLine is set and not also increased.
            nLine = marker;
            pending.clear();
            continue;
        }
        if (startsWith(upper, "EXTERN")) {
            pending.clear();
            ++nLine;
            continue;
        }
        if (startsWith(pending, "/*")) {
            inComment = true;
            pending.clear();
            ++nLine;
            continue;
        }
        // Must be tested before the "*" below, which would otherwise swallow a stray end mark as a
        // plain comment line.
        if (startsWith(pending, "*/")) {
            setProgramError(prog, "End comment does not match beginning of comment");
            break;
        }
        if (startsWith(pending, "*") || startsWith(pending, "//")) {
            pending.clear();
            ++nLine;
            continue;
        }
        pending = trimCopy(stripInlineComments(pending));
        if (!pending.empty() && pending.back() == ';') {
            pending.pop_back();
            pending = trimCopy(pending);
            pending += ' ';
            ++nLine;
            continue;
        }
        if (trimBlanks(pending).empty()) {
            pending.clear();
            ++nLine;
            continue;
        }
        std::string line = trimCopy(pending);
        pending.clear();
        lastLine = line;

        if (compileBlock.isBlock()) {
            // The bCompile block sees each complete line with its number and may rewrite it. A
            // result that is empty or not text drops the line, and an error it sets in the program
            // stops the compile.
            const Value r = vm.eval(compileBlock, {Value(line), Value(nLine)});
            if (hasProgramError(prog)) break;
            line = r.isText() ? trimCopy(r.text()) : std::string();
            if (line.empty()) {
                ++nLine;
                continue;
            }
        }

        if (isFunctionHeader(line)) {
            // A header ends the function before it, so that one is closed, with its open
            // structures checked, before the new one starts.
            if (currentFn.isObject() && !functionClose(vm, currentFn, true)) break;
            currentFn = functionNew(vm, progV, line);
            if (hasProgramError(prog)) break;
        } else if (!currentFn.isObject() && startsWith(upperText(line.substr(0, 7)), "STATIC") &&
                   (line.size() == 6 || line[6] == ' ' || line[6] == '\t')) {
            // STATIC ahead of the first function declares program variables; inside a function the
            // line goes on as an ordinary statement. The check of the seventh character keeps a
            // name such as STATICS from matching.
            programAddPublic(vm, prog, line);
            if (hasProgramError(prog)) break;
        } else if (!currentFn.isObject()) {
            setProgramError(prog, "Statement outside of procedure or function");
            break;
        } else {
            // Only a line holding ";" is cut into statements (a line with
            // unbalanced brackets then meets the syntax check).
            SplitResult parts;
            if (line.find(';') == std::string::npos)
                parts.pieces.push_back(line);
            else
                parts = splitTopLevel(line, ";");
            if (parts.balance != Balance::Ok) {
                setUnbalancedError(prog, parts.balance == Balance::Brackets, line);
                break;
            }
            for (const std::string& piece : parts.pieces) {
                const std::string_view statement = trimBlanks(piece);
                if (statement.empty()) continue;
                lastStatement = statement;
                // This break leaves only the loop over the pieces; the error test after it ends
                // the compile. lastStatement is set beforehand, so the trace names the statement
                // that failed.
                if (!functionAddLine(vm, currentFn, statement)) break;
                if (tracing && !traceFile.empty())
                    appendTraceFile(traceFile, std::string(prog.slot(scr::cProgram).text()) + "/" +
                                                std::string(statement) + std::string(kCrLf));
            }
            if (hasProgramError(prog)) break;
        }
        ++nLine;
    }

    if (!hasProgramError(prog) && currentFn.isObject()) {
        // Structures left open are reported on the program's last line.
        if (nLine > 1) prog.slot(scr::nLine) = Value(nLine - 1);
        functionClose(vm, currentFn, true);
    }
    if (hasProgramError(prog)) {
        // A function left half built keeps no references to the program.
        bool registered = false;
        if (currentFn.isObject())
            for (const Value& pair : slotArray(prog, scr::aFunctions).items())
                if (pair.array().at(2).identity() == currentFn.identity()) registered = true;
        if (currentFn.isObject() && !registered) detachFunction(currentFn);
        const std::string report = programGetError(prog);
        writeNamedFile("TEMP\\COMPILA_ERR" + secondsText() + ".ERR", report);
        writeCompileLine(lastLine);
        if (tracing) writeNamedFile("TEMP\\COMPILE_AADDLINE_.TXT", lastStatement);
        if (show) reportError("Compilación"_w, report);
        return false;
    }
    return true;
}

// ---- running and reporting ----------------------------------------------------------

Value programRun(Vm& vm, const Value& progV, std::string_view function, std::span<Value> args) {
    Object& prog = progV.object();
    CurrentProgram current(vm, progV);
    Rc<Array> passed = Array::make(args.size());
    // Fills p1 to p25 on every call and empties the unused ones, so no argument of an earlier run
    // shows through. Arguments past the 25th are found only in aParams.
    for (std::size_t i = 0; i < 25; ++i)
        prog.slot(scr::p1 + static_cast<int>(i)) = i < args.size() ? args[i].deref() : Value();
    for (std::size_t i = 0; i < args.size(); ++i) passed->at(i + 1) = args[i].deref();
    prog.slot(scr::aParams) = Value(passed);

    const Value fn = trimBlanks(function).empty() ? programFirstFunction(prog) : programFunction(prog, function);
    if (!fn.isObject()) {
        const ZxSettings settings(vm);
        std::string msg("Función : "_w);
        msg += function;
        msg += " no encontrada ";
        msg += kCrLf;
        msg += "Cant" + std::to_string(slotArray(prog, scr::aFunctions).size());
        msg += kCrLf;
        const std::string caller = settings.script();
        if (!caller.empty()) msg += "Llamado :" + caller;
        msg += kCrLf;
        msg += "Programa: ";
        msg += prog.slot(scr::cProgram).text();
        msg += callStackText(vm);
        setProgramError(prog, msg);
        return Value();
    }
    // The arguments as passed: a by-reference one receives its parameter's
    // final value.
    Rc<Array> callArgs = Array::make(args.size());
    // Unlike the copies above, these are not dereferenced; with plain values the called function
    // could not write back to the caller's variables.
    for (std::size_t i = 0; i < args.size(); ++i) callArgs->at(i + 1) = args[i];
    programIniPublics(vm, prog);
    Value result = functionRun(vm, fn, callArgs, Value());
    // Brings the list up to date with what the run left in the public variables, without releasing
    // them, so the next run goes on from there.
    programEndPublics(vm, prog, false);
    return result;
}

std::string programGetError(Object& prog) {
    const std::string_view error = prog.slot(scr::cError).text();
    if (error.empty()) return {};
    std::string out = removeAmpersands(error);
    out += " on line: " + std::to_string(slotInt(prog, scr::nLine)) + ":";
    out += kCrLf;
    out += kCrLf;
    out += prog.slot(scr::cLine).text();
    return out;
}

bool programMsgError(Vm& vm, Object& prog) {
    const std::string_view error = prog.slot(scr::cError).text();
    if (error.empty() || slotBool(prog, scr::lNoError)) return false;
    std::string text = removeAmpersands(error);
    // A line number of 0 means the error has no place in the source, so the position and the
    // source line are left out.
    if (slotInt(prog, scr::nLine) > 0) {
        text += " linea: " + std::to_string(slotInt(prog, scr::nLine)) + ":";
        text += kCrLf;
        text += prog.slot(scr::cLine).text();
    }
    const ZxSettings settings(vm);
    // The text is stored even when scrError is off; that setting governs only the dump file and
    // the message.
    settings.set("cScrError", Value(text));
    if (settings.scrError()) {
        const std::string program(trimBlanks(prog.slot(scr::cProgram).text()));
        // A program called SALES dumps to TEMP\SALES.ERR. The file receives the source text, while
        // the function names and the call stack appear only in the message.
        const std::string dump = program.empty() ? std::string("DARURAV.ERR") : "TEMP\\" + program + ".ERR";
        std::string shown = text;
        shown += kCrLf;
        for (const Value& pair : slotArray(prog, scr::aFunctions).items()) {
            shown += pair.array().at(1).text();
            shown += kCrLf;
        }
        shown += "VER " + dump;
        shown += kCrLf;
        shown += callStackText(vm);
        writeNamedFile(dump, prog.slot(scr::cText).text());
        reportError("DarUrav Error [" + program + "]", shown);
    }
    return true;
}

}  // namespace zx::script
