/*
 * Runs scripted programs by name inside a VM and keeps the list of those already loaded. A run
 * looks in that list first, then on disk for a compiled file, then builds one from source text,
 * and asks the vendor's fetch component or hook scripts when those steps bring nothing. Each VM
 * has one state object holding the list, and the same array is published to scripts through the
 * settings. The current script object and several settings are shared by nested runs, so a run
 * saves them on entry and puts them back on exit. The functions at the end expose these steps to
 * scripts under upper-case names.
 */
#include "script/script_runner.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "common/hooks_runner.h"
#include "common/value_list.h"
#include "kit/prompter.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "script/engine.h"
#include "script/error_report.h"
#include "script/hook_scripts.h"
#include "script/program_source.h"
#include "script/source_scan.h"
#include "script/text_helpers.h"
#include "script/vendor_fetch.h"
#include "script/vm_state.h"
#include "script/zx_settings.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::script {

using namespace platform::literals;
using xbase::Args;
using xbase::Array;
namespace fs = std::filesystem;

namespace {

// Arguments past this count are dropped without an error: a call with 30 passes on the first 25.
constexpr std::size_t kMaxArgs = 25;

// ---- module state ---------------------------------------------------------------

struct RunnerState {
    explicit RunnerState(Vm& vm) : vm(vm) {}
    // The VM ends: its programs let go of their functions, and the current
    // script object, when it is one of its objects, is forgotten.
    ~RunnerState() {
        // The list is emptied before any program is reset, so code that runs during a reset finds
        // no half-ended program in it.
        const std::vector<Value> all = std::exchange(scripts->items(), {});
        // The try block sits inside the loop: a program whose reset throws does not keep the
        // others from being reset, and nothing escapes the destructor.
        for (const Value& script : all) try {
                if (isScriptObject(script)) programReset(vm, script.object());
            } catch (...) {
            }
        engineState(vm).currentProgram = Value();
    }
    RunnerState(const RunnerState&) = delete;
    RunnerState& operator=(const RunnerState&) = delete;

    Vm& vm;
    Rc<Array> scripts = Array::make();        // the loaded-script list (oZx:aScripts)
    // Kept for the life of the VM, so a module is reported once and not at every run that meets
    // its file.
    std::vector<std::string> modulesReported;  // pcode modules reported (upper-case paths)
    // The product scripts asked about a missing program are running: a
    // program they miss in turn is not asked about again.
    bool askingForMissing = false;
};

// The state belongs to the VM and is made on first use, so two VMs never share loaded programs.
RunnerState& stateOf(Vm& vm) { return vm.extension<RunnerState>(); }

// The list is published once in the settings object.
void publishList(Vm& vm) {
    // Without a settings object there is nowhere to publish. The runner still works from its own
    // array, and the next addition tries again.
    const ZxSettings settings(vm);
    if (!settings.exists()) return;
    RunnerState& st = stateOf(vm);
    const Value held = settings.get("aScripts");
    // Compares the array itself, not its contents. If a script has put another array in the
    // setting, the runner's own one replaces it here, and later changes show through without
    // setting it again.
    if (!held.isArray() || &held.array() != st.scripts.get()) settings.set("aScripts", Value(st.scripts));
}

// The form in which program names are compared: " abc " and "ABC" both give "ABC" and so mean the
// same loaded program.
std::string programKey(std::string_view name) { return upperText(trimBlanks(name)); }

// Position (1-based) of the program in the list; 0 when not loaded.
std::size_t positionOf(Vm& vm, std::string_view program) {
    // A linear scan in which the first match wins. The array is open to scripts, so entries that
    // are not script objects are stepped over but still count in the position.
    const std::string key = programKey(program);
    const auto& items = stateOf(vm).scripts->items();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (isScriptObject(items[i]) && programKey(items[i].object().slot(scr::cProgram).text()) == key) return i + 1;
    return 0;
}

void listAdd(Vm& vm, const Value& script) {
    stateOf(vm).scripts->push(script);
    publishList(vm);
}

// Resets the program without touching the list; callers take the object out themselves, before or
// after.
void endScript(Vm& vm, const Value& script) {
    if (isScriptObject(script)) programReset(vm, script.object());
}

// Ends and removes the program; whether it was loaded.
bool shutdownProgram(Vm& vm, std::string_view program) {
    const std::size_t at = positionOf(vm, program);
    if (at == 0) return false;
    auto& items = stateOf(vm).scripts->items();
    // The copy keeps the object alive once its entry is erased. The entry goes before the reset,
    // so a lookup made during the reset no longer finds the program.
    const Value script = items[at - 1];
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(at - 1));
    endScript(vm, script);
    return true;
}

// Matches the object and not the program name, so another object loaded under the same name stays
// in the list.
void removeObject(Vm& vm, const Value& script) {
    auto& items = stateOf(vm).scripts->items();
    std::erase_if(items, [&](const Value& v) { return v.identity() == script.identity(); });
}

// The test for a usable program. An object can be listed and still hold no functions, when its
// compiled file gave none.
bool hasFunctions(const Value& script) {
    return isScriptObject(script) && !slotArray(script.object(), scr::aFunctions).empty();
}

// ---- files ----------------------------------------------------------------------

struct ProgramFiles {
    // kws and kwsx are two forms of the compiled program, scr is its source text, and hrb is a
    // module that is only reported, not run.
    std::string kws, kwsx, scr, hrb;
};

ProgramFiles filesOf(Vm& vm, std::string_view program) {
    // The configured folder is joined as it stands, so it must end with its own separator. With a
    // blank setting, program ABC gives DARURAV\ABC.KWS, DARURAV\ABC.KWSx, SCRIPT\ABC.SCR and
    // zxxhrb\ABC.HRB.
    std::string folder = ZxSettings(vm).text("cPathKws");
    if (trimBlanks(folder).empty()) folder = "DARURAV\\";
    ProgramFiles f;
    f.kws = folder + std::string(program) + ".KWS";
    f.kwsx = f.kws + "x";
    f.scr = "SCRIPT\\" + std::string(program) + ".SCR";
    f.hrb = "zxxhrb\\" + std::string(program) + ".HRB";
    return f;
}

bool exists(std::string_view path) {
    if (trimBlanks(path).empty()) return false;
    try {
        std::error_code ec;
        // A folder of that name counts as absent. The error code covers a failing disk query, and
        // the catch covers a path that cannot be resolved.
        return fs::is_regular_file(platform::resolvePath(path), ec);
    } catch (...) {
        return false;
    }
}

// Whether files exist, each asked of the disk once while one program is
// looked up: a missing program is asked for the same few files many times
// over. Forgotten after any step that may have written one of them.
class FileChecks {
public:
    bool operator()(std::string_view path) {
        // Paths are compared as exact text. A plain scan is enough for the handful of names one
        // lookup asks about.
        for (const auto& [known, present] : known_)
            if (known == path) return present;
        const bool present = exists(path);
        known_.emplace_back(std::string(path), present);
        return present;
    }
    // Absent files are remembered too, so without this call a file just fetched or compiled would
    // still be taken as missing.
    void forget() { known_.clear(); }

private:
    std::vector<std::pair<std::string, bool>> known_;
};

// Whether the first file was written after the second.
bool modifiedAfter(std::string_view later, std::string_view earlier) {
    try {
        std::error_code e1, e2;
        const auto a = fs::last_write_time(platform::resolvePath(later), e1);
        const auto b = fs::last_write_time(platform::resolvePath(earlier), e2);
        // Equal times, or a time that cannot be read, give false, and the caller then keeps the
        // compiled copy it has.
        return !e1 && !e2 && a > b;
    } catch (...) {
        return false;
    }
}

// A file that cannot be read gives the same empty text as an empty file; callers that must tell
// them apart test for existence first.
std::string readText(std::string_view path) {
    try {
        return platform::readFile(platform::resolvePath(path));
    } catch (...) {
        return {};
    }
}

// Best effort: a file that is absent or cannot be removed is passed over, and the caller is not
// told.
void eraseFile(std::string_view path) {
    try {
        std::error_code ec;
        fs::remove(platform::resolvePath(path), ec);
    } catch (...) {
    }
}

bool copyFile(std::string_view from, std::string_view to) {
    if (!exists(from)) return false;
    return writeNamedFile(to, readText(from));
}

// The separator stays with the folder: DARURAV\ABC.KWS splits into "DARURAV\" and "ABC.KWS". A
// bare name gives an empty folder.
std::pair<std::string, std::string> folderAndName(std::string_view path) {
    const std::size_t sep = path.find_last_of("\\/");
    if (sep == std::string_view::npos) return {std::string(), std::string(path)};
    return {std::string(path.substr(0, sep + 1)), std::string(path.substr(sep + 1))};
}

// The path FTPFROMQRN is given: lower case, double backslashes made single.
std::string fetchPath(std::string_view path) {
    std::string out = platform::cp1252Lower(path);
    // The search resumes at the same position after each erase, so a run of three or more
    // backslashes also shrinks to one.
    for (std::size_t at = out.find("\\\\"); at != std::string::npos; at = out.find("\\\\", at)) out.erase(at, 1);
    return out;
}

// ---- program objects ---------------------------------------------------------------

// A new program object: program P, reset, preprocessing on, the include
// folder of the settings.
Value newScript(Vm& vm, std::string_view program) {
    Value script(makeScriptObject(vm));
    Object& o = script.object();
    // Comes before the slots are filled, because it resets the object and the name and flags set
    // below have to outlast that.
    programNew(vm, o, {});
    o.slot(scr::cProgram) = Value(program);
    o.slot(scr::lPreprocess) = Value(true);
    const std::string include(trimBlanks(ZxSettings(vm).text("cPathInc")));
    // The folder follows the switch with no space between them. With a blank setting the flags are
    // left as the reset made them.
    if (!include.empty()) o.slot(scr::cClpFlags) = Value("/i" + include);
    return script;
}

// A program loaded from its compiled file and put in the list.
Value loadListed(Vm& vm, std::string_view program, std::string_view path) {
    Value script = newScript(vm, program);
    ZxSettings(vm).set("oScript", script);
    // The object is listed whether or not the file gave any functions, so callers that need a
    // usable program must check with hasFunctions.
    programLoadPCode(vm, script, path, false, false);
    listAdd(vm, script);
    return script;
}

// Compiles a source text into the compiled file; false after an error
// (reported).
bool compileIntoFile(Vm& vm, std::string_view program, std::string_view text, std::string_view target) {
    const Value script = newScript(vm, program);
    bool ok = programCompile(vm, script, Value(text), true);
    // The save answers with a logical value when it fails; any other kind of result counts as
    // written.
    if (ok) ok = !programSavePCode(vm, script.object(), Value(target), true).isLogical();
    // The object served only to make the file. It is never listed, and it is reset whether or not
    // the compilation worked.
    programReset(vm, script.object());
    return ok;
}

void reportModuleOnce(Vm& vm, std::string_view path) {
    std::vector<std::string>& reported = stateOf(vm).modulesReported;
    const std::string key = platform::cp1252Upper(trimBlanks(path));
    if (std::find(reported.begin(), reported.end(), key) != reported.end()) return;
    // Recorded before the report is made, so a run started while the message is up does not report
    // the same module again.
    reported.push_back(key);
    reportError("Modulo " + std::string(path), "Modulo " + std::string(path) + " no soportado");
}

// Every way out of a run puts back the current script object, oZx:cScript
// and the value-list entries "SCRPROGRAM" and "lScrRun".
class RunScope {
public:
    explicit RunScope(Vm& vm)
        : vm_(vm),
          settings_(vm),
          current_(engineState(vm).currentProgram),
          script_(settings_.get("cScript")),
          caller_(common::valueList(vm).get("SCRPROGRAM")),
          running_(common::valueList(vm).get("lScrRun")) {}
    ~RunScope() {
        try {
            common::ValueList& vp = common::valueList(vm_);
            // A nested run finds true here and puts true back. The outermost run normally finds no
            // logical value, so the flag ends as false.
            vp.put("lScrRun", running_.isLogical() ? running_ : Value(false));
            vp.put("SCRPROGRAM", caller_);
            settings_.set("cScript", script_.isText() ? script_ : Value(""));
        } catch (...) {
        }
        // Outside the try block, so the current script object is put back even when restoring the
        // settings or the value list throws.
        engineState(vm_).currentProgram = std::move(current_);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    Vm& vm_;
    ZxSettings settings_;
    Value current_, script_, caller_, running_;
};

// Declared ahead because findOrLoad needs it. The parameter hides the exists() function, so inside
// such functions every file test goes through the remembered answers.
std::string compiledFile(Vm& vm, std::string_view name, FileChecks& exists);

// The program's loaded object with functions, loading it (and fetching it
// again when its file gives none); NIL when there is no compiled file.
// A compiled file that exists but gives no function leaves its path in
// `damaged`.
Value findOrLoad(Vm& vm, const std::string& program, const ProgramFiles& files, FileChecks& exists,
                 std::string& damaged) {
    Value script = loadedScript(vm, program);
    if (hasFunctions(script)) return script;
    // An object listed without functions is dropped first, so that loading again does not leave
    // two entries for one program. Its reset may run code that writes files, hence the forget.
    if (shutdownProgram(vm, program)) exists.forget();
    std::string path = compiledFile(vm, program, exists);
    if (!exists(path)) return Value();
    script = loadListed(vm, program, path);
    if (!hasFunctions(script)) damaged = path;
    // A compiled file that gives no function: fetched again by FTP, then
    // by name through the update component.
    for (int attempt = 0; attempt < 2 && !hasFunctions(script); ++attempt) {
        // The useless object leaves the list before the next attempt adds its own, so at most one
        // entry per program remains.
        removeObject(vm, script);
        endScript(vm, script);
        if (attempt == 0)
            vendorFetch(vm).ftpFromQrn(vm, fetchPath(files.kwsx));
        else
            vendorFetch(vm).aptGet(vm, folderAndName(files.kws).second);
        exists.forget();
        path = compiledFile(vm, program, exists);
        // When no file is left after a fetch, `damaged` still holds the path from the previous
        // load, and the caller reports that file as damaged.
        if (!exists(path)) return Value();
        script = loadListed(vm, program, path);
        damaged = hasFunctions(script) ? std::string() : path;
    }
    if (hasFunctions(script)) return script;
    removeObject(vm, script);
    endScript(vm, script);
    return Value();
}

// The arguments the function receives: the first `byReference` as given,
// the others by value.
std::vector<Value> passedArgs(std::span<Value> args, std::size_t byReference) {
    std::vector<Value> out;
    const std::size_t n = std::min(args.size(), kMaxArgs);
    out.reserve(n);
    // deref() cuts the link to the caller's variable, so the function can change only the first
    // `byReference` of them. With 12 arguments and a limit of 10, the last two are passed by
    // value.
    for (std::size_t i = 0; i < n; ++i) out.push_back(i < byReference ? args[i] : args[i].deref());
    return out;
}

std::string errorOf(const Value& script) { return std::string(script.object().slot(scr::cError).text()); }

}  // namespace

// ---- the runner -------------------------------------------------------------------

Value loadedScript(Vm& vm, std::string_view program) {
    const std::size_t at = positionOf(vm, program);
    return at == 0 ? Value() : stateOf(vm).scripts->at(at);
}

Value currentScript(Vm& vm) { return engineState(vm).currentProgram; }
void setCurrentScript(Vm& vm, const Value& script) { engineState(vm).currentProgram = script; }

// The outcome's first field tells whether the program was found, not whether it succeeded: a run
// that ends in an error gives true with the value false, a program not found gives false with
// false.
RunOutcome runProgram(Vm& vm, std::string_view name, std::span<Value> args, std::size_t byReference,
                      bool reportMissing) {
    // Comes first so that it saves the caller's values before they are overwritten below, and
    // restores them on every return and on an exception.
    RunScope scope(vm);
    const ZxSettings settings(vm);
    common::ValueList& vp = common::valueList(vm);
    std::string program(trimBlanks(name));
    const ProgramFiles files = filesOf(vm, program);
    // Both entries are read before they are replaced: the function name was left here by RUNFUNC,
    // and the caller's name is needed for the trace message.
    const Value function = vp.get("SCRRUNFUNCTION");
    const Value caller = vp.get("SCRPROGRAM");

    // A program in memory runs as it is: no file is looked at.
    FileChecks exists;
    if (!hasFunctions(loadedScript(vm, program))) {
        // The fetch is tried only when neither a compiled form nor the source is on disk. The
        // remembered answers are dropped only if it reports success.
        if (!exists(files.kwsx) && !exists(files.kws) && !exists(files.scr) &&
            vendorFetch(vm).ftpFromQrn(vm, fetchPath(files.kwsx)))
            exists.forget();
        // A module file does not end the run: it is reported once, and the lookup of the program
        // goes on as usual.
        if (exists(files.hrb)) {
            reportModuleOnce(vm, files.hrb);
            exists.forget();
        }
    }

    const bool multi = settings.logicalDefaulted("lScrMulti", true);
    settings.set("cOldScript", Value(settings.textDefaulted("cScript", "")));
    settings.set("cScript", Value(program));
    // The requested function applies to this run only. Left in place, it would also be taken by
    // the programs this one runs.
    vp.put("SCRRUNFUNCTION", Value());
    vp.put("SCRPROGRAM", Value(program));
    vp.put("lScrRun", Value(true));
    // Upper case from here on, for the lookup and the messages; `files` and the settings above
    // keep the name as the caller wrote it.
    program = upperText(program);

    std::string damaged;
    const Value script = findOrLoad(vm, program, files, exists, damaged);
    if (!script.isObject()) {
        if (!damaged.empty()) {
            // A file that is there but cannot be read as a program is said
            // so, also for a hook, whose missing program is no fault.
            const std::string text = "Programa " + program + ": el archivo " + damaged + std::string(" está dañado"_w);
            settings.set("cScriptErr", Value(text));
            reportError("EJECUTAR", text);
            return {false, Value(false)};
        }
        const std::string text = "Programa " + program + " no Existe ";
        settings.set("cScriptErr", Value(text));
        // cScriptErr is set in either case, so a caller that asked for silence can still find the
        // reason there.
        if (reportMissing) reportError("EJECUTAR", text);
        return {false, Value(false)};
    }

    std::string functionName;
    // A name that is absent, or is the marker text for NIL, leaves functionName empty, and the
    // program is run without a named function.
    if (function.isText() && function.text() != common::kNilMarker) functionName = trimBlanks(function.text());
    if (settings.logical("lTracerIni", false)) byReference = std::min<std::size_t>(byReference, 10);
    std::vector<Value> passed = passedArgs(args, byReference);
    // A run reports only its own errors.
    script.object().slot(scr::cError) = Value("");
    Value result;
    if (settings.logical("lTracerIni", false)) {
        const std::string from =
            caller.isText() && caller.text() != common::kNilMarker ? std::string(trimBlanks(caller.text())) : std::string();
        kit::prompter().waitWhile("Programa " + program, "Ejecutando desde " + from,
                                  [&] { result = programRun(vm, script, functionName, passed); });
    } else {
        result = programRun(vm, script, functionName, passed);
    }
    const std::string error = errorOf(script);
    if (!error.empty()) {
        // In CGI mode the error is neither stored nor shown, but the result still becomes false.
        if (!settings.logical("lCgi", false)) {
            settings.set("cScriptErr", Value(error));
            programMsgError(vm, script.object());
        }
        result = Value(false);
    }
    // Without lScrMulti no program stays in memory after its run, so the next call loads it from
    // disk again.
    if (!multi) {
        removeObject(vm, script);
        endScript(vm, script);
    }
    return {true, std::move(result)};
}

// For callers outside a run: it starts with no remembered answers, so every file is looked at
// afresh.
std::string compiledFileOf(Vm& vm, std::string_view name) {
    FileChecks exists;
    return compiledFile(vm, name, exists);
}

namespace {

// Returns the path of the compiled file, making or fetching that file if needed. The path comes
// back even when all attempts fail, so callers must test that the file exists.
std::string compiledFile(Vm& vm, std::string_view name, FileChecks& exists) {
    const ZxSettings settings(vm);
    const std::string program(trimBlanks(name));
    const ProgramFiles f = filesOf(vm, program);

    const std::string sourceKws(trimBlanks(settings.text("cFileSourceKws")));
    // The relative path, folder included, is added to the source folder, so that folder must
    // mirror the layout used here. A local compressed program is never overwritten.
    if (!sourceKws.empty() && !exists(f.kwsx) && exists(sourceKws + f.kwsx)) {
        // The compressed program is copied to its own place.
        if (copyFile(sourceKws + f.kwsx, f.kwsx)) common::runScriptHook(vm, "ZXSCRIMPORT", {Value(sourceKws + f.kwsx)});
        exists.forget();
    }
    // Only the source file is left: its text is stored as a new row in the program source. No file
    // is written by this step, so the remembered answers still hold.
    if (!exists(f.kws) && !exists(f.kwsx) && settings.logical("lScrAppend", false) && exists(f.scr)) {
        if (ProgramSource* source = programSource(vm)) {
            RecoveredProgram row;
            row.code = program;
            row.description = "Recuperado " + f.scr;
            row.text = readText(f.scr);
            const Value date = settings.get("dFecha");
            row.date = date.isDate() ? date.julian() : 0;
            row.time = std::string(vm.call("TIME", {}).text());
            source->appendProgram(vm, row);
        }
    }
    // The plain form wins over the compressed one. With neither present it names the plain one, so
    // callers always have a path to show. Must be called again after each forget().
    const auto candidate = [&] { return exists(f.kws) ? f.kws : exists(f.kwsx) ? f.kwsx : f.kws; };
    std::string path = candidate();
    if (exists(path) && exists(f.scr) && modifiedAfter(f.scr, path)) {
        // The source was edited after its compiled copy was made: compiled
        // again (a source that does not compile leaves the copy in use,
        // the compiler's error shown).
        const std::string text = readText(f.scr);
        // The target is the plain file even when the stale copy is the compressed one; the
        // candidate then picks the new plain file ahead of it.
        if (!text.empty() && compileIntoFile(vm, program, text, f.kws)) {
            exists.forget();
            path = candidate();
        }
    }
    if (!exists(path)) {
        // The program source is asked only when there is no local source and cIp is set. A local
        // source file always goes first.
        if (!exists(f.scr) && !trimBlanks(settings.text("cIp")).empty()) {
            ProgramSource* source = programSource(vm);
            const std::optional<std::string> text = source ? source->programText(vm, program) : std::nullopt;
            if (text && !text->empty()) {
                // The text is saved as the local source before it is compiled; if it cannot be
                // written, nothing is compiled.
                if (writeNamedFile(f.scr, *text)) compileIntoFile(vm, program, *text, f.kws);
                exists.forget();
            }
        } else if (exists(f.scr)) {
            const std::string text = readText(f.scr);
            if (!text.empty()) {
                compileIntoFile(vm, program, text, f.kws);
                exists.forget();
            }
        }
        path = candidate();
    }
    RunnerState& st = stateOf(vm);
    // The hooks are programs too, so one that is absent would come back here through its own run.
    // The flag ends that chain after one level.
    if (!exists(path) && !st.askingForMissing) {
        // The product's own scripts look for it in the vendor's directory
        // tables and record a support ticket; a script the installation
        // lacks is skipped.
        st.askingForMissing = true;
        try {
            const auto [folder, file] = folderAndName(f.kwsx);
            common::runScriptHook(vm, "ZXDIRAPLDOWN", {Value(file), Value(folder), Value(false), Value(true)});
            exists.forget();
            path = candidate();
            if (!exists(path) && settings.logical("lRegSopAuto", false))
                common::runScriptHook(vm, "ZXREGSOPORTEAUTO",
                                      {Value("KWS"), Value(path), Value("Programa " + program + " no Existe")});
        } catch (...) {
            // The flag must be cleared on this way out as well, or no later absent program would
            // be asked about in this VM.
            st.askingForMissing = false;
            throw;
        }
        st.askingForMissing = false;
    }
    return path;
}

// XCOMPILA's stub for a program that exists nowhere.
std::string stubProgram(std::string_view program) {
    std::string name;
    // Quotes are left out because the name goes inside a quoted string: a name such as A"B would
    // end that string early and the stub would not compile.
    for (char c : program)
        if (c != '"') name += c;
    return "FUNCTION MAIN()\r\n   MSGALERT(\"Programa: " + name + " No existe \")\r\nRETURN .F.\r\n";
}

// Builds a program object in memory and makes it the current script, but neither lists it nor
// saves its compiled form. It tries the compiled file, the same path with an X added, the source
// file and then the SCRNOTFOUND hook. The returned object may hold no functions.
Value xcompile(Vm& vm, std::string_view name, const Value& text, std::string kwsPath, bool erase,
               std::string sourcePath) {
    const std::string program(trimBlanks(name));
    const ProgramFiles f = filesOf(vm, program);
    if (trimBlanks(kwsPath).empty()) kwsPath = f.kws;
    if (trimBlanks(sourcePath).empty()) sourcePath = f.scr;
    const Value script = newScript(vm, program);
    setCurrentScript(vm, script);
    // Only kwsPath itself is deleted: the file with the added X, if there is one, is still taken
    // ahead of the source.
    if (erase) eraseFile(kwsPath);
    if (exists(kwsPath)) {
        programLoadPCode(vm, script, kwsPath, false, false);
    } else if (exists(kwsPath + "X")) {
        programLoadPCode(vm, script, kwsPath + "X", false, false);
    } else if (exists(sourcePath)) {
        programCompile(vm, script, Value(readText(sourcePath)), true);
    } else {
        const common::HookResult notFound = common::runScriptHook(vm, "SCRNOTFOUND", {Value(sourcePath), script});
        // The given text or the stub is used only if the hook did not settle the matter and
        // lServerDown is on; otherwise the object stays empty.
        if (!common::hookVerdict(notFound) && ZxSettings(vm).logical("lServerDown", false))
            programCompile(vm, script, Value(text.isText() ? std::string(text.text()) : stubProgram(program)), true);
    }
    return script;
}

}  // namespace

Value compileScriptSource(Vm& vm, std::string_view name) {
    const std::string program(trimBlanks(name));
    const ProgramFiles f = filesOf(vm, program);
    // Both compiled forms go first, so an old copy cannot be picked up later in place of this
    // source. If the compilation fails, the program has no compiled file left.
    eraseFile(f.kws);
    eraseFile(f.kwsx);
    std::string text;
    if (exists(f.scr)) {
        text = readText(f.scr);
    } else if (ProgramSource* source = programSource(vm)) {
        text = source->programText(vm, program).value_or(std::string());
    }
    const Value script = newScript(vm, program);
    // Saved only after a successful compilation. The object is returned either way, with its error
    // slot for the caller to read, and is not put in the list.
    if (programCompile(vm, script, Value(text), true)) programSavePCode(vm, script.object(), Value(f.kws), true);
    return script;
}

namespace {

// COMPILA: each program not loaded (every one with `force`) compiled again
// and listed; whether any was.
bool compileList(Vm& vm, std::string_view list, bool force) {
    bool any = false;
    for (const std::string& piece : splitTopLevel(list, ",").pieces) {
        const std::string program = programKey(piece);
        // Blank pieces are skipped, so "abc, ,def" handles ABC and DEF. Without `force`, a program
        // already in the list is left as it is.
        if (program.empty() || (!force && positionOf(vm, program) != 0)) continue;
        // With `force` the loaded object is ended first, otherwise the list would hold two entries
        // and lookups would keep finding the old one.
        shutdownProgram(vm, program);
        listAdd(vm, xcompile(vm, program, Value(), {}, false, {}));
        any = true;
    }
    return any;
}

// The arguments after the first `skip`, at most `limit` of them.
std::span<Value> argsAfter(Args& a, std::size_t skip, std::size_t limit) {
    const std::span<Value> raw = a.raw();
    if (raw.size() <= skip) return {};
    // With 5 arguments, a skip of 2 and a limit of 20, the span covers the last 3. It views the
    // caller's arguments and copies nothing.
    return raw.subspan(skip, std::min(limit, raw.size() - skip));
}

// ---- the functions scripts call ------------------------------------------------------

void fnEjecutar(Args& a) { a.ret(runProgram(a.vm(), a.text(1), argsAfter(a, 1, kMaxArgs)).value); }

// Takes up to 20 arguments after the name; the first 10 can be changed by the program and the rest
// are passed by value.
void fnScrRun(Args& a) { a.ret(runProgram(a.vm(), a.text(1), argsAfter(a, 1, 20), 10).value); }

void fnRunFunc(Args& a) {
    // runProgram reads this entry at its start and clears it, so it must be put immediately before
    // the call.
    common::valueList(a.vm()).put("SCRRUNFUNCTION", a[2]);
    a.ret(runProgram(a.vm(), a.text(1), argsAfter(a, 2, 20)).value);
}

// Runs a private copy of the program: it is loaded from disk even if the list has one, is never
// listed, and is reset at the end. Only the two compiled forms are looked for; nothing is fetched
// or compiled.
void fnRunNew(Args& a) {
    Vm& vm = a.vm();
    const Value previous = currentScript(vm);
    struct Back {
        Vm& vm;
        Value script;
        ~Back() { setCurrentScript(vm, script); }
    } back{vm, previous};
    const std::string program(trimBlanks(a.text(1)));
    const ProgramFiles f = filesOf(vm, program);
    const std::string path = exists(f.kws) ? f.kws : exists(f.kwsx) ? f.kwsx : std::string();
    if (path.empty()) {
        reportError("FUNCTION RUNNEW", "Programa " + program + " no Existe ");
        return a.ret(Value(false));
    }
    const Value script = newScript(vm, program);
    setCurrentScript(vm, script);
    // Declared after `back`, so it is destroyed first: the program is reset while it is still the
    // current script, and only then does the previous one return.
    struct End {
        Vm& vm;
        Value script;
        ~End() {
            try {
                programReset(vm, script.object());
            } catch (...) {
            }
        }
    } end{vm, script};
    programLoadPCode(vm, script, path, false, false);
    const std::span<Value> given = argsAfter(a, 1, 20);
    std::vector<Value> passed(given.begin(), given.end());
    Value result = programRun(vm, script, "", passed);
    // The error has to be read here, before the reset that happens on the way out.
    if (!errorOf(script).empty()) {
        programMsgError(vm, script.object());
        ZxSettings(vm).set("cScriptErr", Value(errorOf(script)));
        result = Value(false);
    }
    a.ret(std::move(result));
}

void fnXCompila(Args& a) {
    a.ret(xcompile(a.vm(), a.text(1), a[2], std::string(a.text(3)), a.logical(4, false), std::string(a.text(5))));
}

void fnCompila(Args& a) { a.ret(Value(compileList(a.vm(), a.text(1), a.logical(2, false)))); }

void fnCompilaScr(Args& a) { a.ret(compileScriptSource(a.vm(), a.text(1))); }

void fnLoadScript(Args& a) {
    Vm& vm = a.vm();
    const Value loaded = loadedScript(vm, a.text(1));
    if (loaded.isObject()) return a.ret(loaded);
    // Takes the plain compiled file directly, with no search for other forms and no compilation,
    // and lists the object even if it holds no functions.
    a.ret(loadListed(vm, trimBlanks(a.text(1)), filesOf(vm, trimBlanks(a.text(1))).kws));
}

void fnGetRunScrip(Args& a) {
    Vm& vm = a.vm();
    const Value loaded = loadedScript(vm, a.text(1));
    if (loaded.isObject()) return a.ret(loaded);
    const Value first = xcompile(vm, a.text(1), Value(), {}, false, {});
    if (!hasFunctions(first)) xcompile(vm, a.text(1), Value(), {}, false, {});
    a.ret(first);
}

void fnGetScript(Args& a) {
    // Without a name it only reads the current script. With one, a loaded program becomes current;
    // if it is not loaded, the current one stays and is returned.
    if (!a.isText(1)) return a.ret(currentScript(a.vm()));
    const Value loaded = loadedScript(a.vm(), a.text(1));
    if (loaded.isObject()) setCurrentScript(a.vm(), loaded);
    a.ret(currentScript(a.vm()));
}

void fnPutScript(Args& a) {
    setCurrentScript(a.vm(), a[1]);
    a.ret(a[1]);
}
void fnSetScript(Args& a) { setCurrentScript(a.vm(), a[1]); }
void fnAaddScript(Args& a) {
    setCurrentScript(a.vm(), a[1]);
    a.ret(Value(true));
}

void fnGetAScript(Args& a) {
    publishList(a.vm());
    // Scripts receive the runner's own array, not a copy, so what they add or remove changes which
    // programs count as loaded.
    a.ret(Value(stateOf(a.vm()).scripts));
}

void fnZxScriptRun(Args& a) { a.ret(Value(static_cast<long long>(positionOf(a.vm(), a.text(1))))); }

void fnShutdownScr(Args& a) {
    Vm& vm = a.vm();
    // A name ends that one program and tells whether it was loaded. A blank or absent name falls
    // through and ends them all.
    if (a.isText(1) && !trimBlanks(a.text(1)).empty()) return a.ret(Value(shutdownProgram(vm, a.text(1))));
    auto& items = stateOf(vm).scripts->items();
    // Swapped out before the resets, so a program that loads another one while ending adds it to
    // the fresh list and does not disturb this loop.
    const std::vector<Value> all = std::exchange(items, {});
    for (const Value& script : all) endScript(vm, script);
    a.ret(Value(!all.empty()));
}

void fnScrClose(Args& a) {
    Vm& vm = a.vm();
    const std::vector<Value> all = std::exchange(stateOf(vm).scripts->items(), {});
    for (const Value& script : all) endScript(vm, script);
}

void fnScrNoError(Args& a) {
    const Value current = currentScript(a.vm());
    if (!isScriptObject(current)) return a.ret(Value());
    Value& flag = current.object().slot(scr::lNoError);
    // Each call flips the flag and returns its new state, so two calls in a row leave it as it
    // was.
    flag = Value(!flag.logical());
    a.ret(flag);
}

void fnZxxHrbLoad(Args& a) {
    Vm& vm = a.vm();
    const std::string path(trimBlanks(a.text(1)));
    if (!exists(path)) {
        reportError(ZxSettings(vm).text("cTitleAlert", "Advertencia"), "Modulo " + path + std::string(" no fué encontrado"_w));
        return a.ret(Value(0));
    }
    // An existing module is not loaded either: it is reported once, and the caller gets 0 as it
    // does for an absent file.
    reportModuleOnce(vm, path);
    a.ret(Value(0));
}

void fnGetFilePpo(Args& a) { a.ret(Value(compiledFileOf(a.vm(), a.text(1)))); }

void fnScriptEdit(Args& a) { a.ret(runRegisteredFunction(a.vm(), "ZXLBX", {Value("zxprogra.lbx")})); }

void fnSaveFile(Args&) {}

}  // namespace

std::optional<std::string> packagedProgramSource(Vm& vm, std::string_view name, std::string_view file) {
    ProgramSource* source = programSource(vm);
    if (!source) return std::nullopt;
    const std::string program = programKey(name);
    std::optional<std::string> text = source->programText(vm, program);
    // An empty text counts as no program, so the existing file is not replaced by a compiled
    // nothing.
    if (!text || text->empty()) return std::nullopt;
    // The text is returned even if this fails; the compiler's error has been reported by then, and
    // the caller must check the file itself if it needs it.
    compileIntoFile(vm, program, *text, file);
    return text;
}

Value recompileScript(Vm& vm, std::string_view program) {
    // Forced, so an object already loaded is ended and replaced; references held elsewhere then
    // point to the ended one.
    compileList(vm, program, true);
    return loadedScript(vm, program);
}

// The new object becomes the current script but is not listed, so a later run by name does not
// find it and loads its own.
Value compileScript(Vm& vm, std::string_view program) { return xcompile(vm, program, Value(), {}, false, {}); }

void registerScriptRunner(xbase::Registry& reg) {
    // Made now (after the engine's own state, which the programs' End
    // needs), so it ends after what is made later and before that state.
    loadedPrograms(reg.vm());
    stateOf(reg.vm());
    reg.add("EJECUTAR", &fnEjecutar);
    reg.add("SCRRUN", &fnScrRun);
    reg.add("RUNFUNC", &fnRunFunc);
    reg.add("RUNNEW", &fnRunNew);
    reg.add("XCOMPILA", &fnXCompila);
    reg.add("COMPILA", &fnCompila);
    reg.add("COMPILA_SCR", &fnCompilaScr);
    reg.add("LOADSCRIPT", &fnLoadScript);
    reg.add("GETRUNSCRIP", &fnGetRunScrip);
    reg.add("GETSCRIPT", &fnGetScript);
    reg.add("PUTSCRIPT", &fnPutScript);
    reg.add("SETSCRIPT", &fnSetScript);
    reg.add("AADDSCRIPT", &fnAaddScript);
    reg.add("GETASCRIPT", &fnGetAScript);
    reg.add("ZXSCRIPTRUN", &fnZxScriptRun);
    reg.add("SHUTDOWNSCR", &fnShutdownScr);
    reg.add("SCRCLOSE", &fnScrClose);
    reg.add("SCRNOERROR", &fnScrNoError);
    reg.add("ZXXHRBLOAD", &fnZxxHrbLoad);
    reg.add("GETFILEPPO", &fnGetFilePpo);
    reg.add("SCRIPTEDIT", &fnScriptEdit);
    reg.add("SAVEFILE", &fnSaveFile);
}

}  // namespace zx::script
