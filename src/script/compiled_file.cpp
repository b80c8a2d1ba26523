// Compiled script files: the plain text form (.KWS) and its zlib form
// (.KWSX: the compressed bytes followed by one byte "x").
#include <filesystem>
#include <system_error>

#include "common/hooks_runner.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "script/engine.h"
#include "script/error_report.h"
#include "script/run_position.h"
#include "script/script_runner.h"
#include "script/source_scan.h"
#include "script/text_helpers.h"
#include "script/vendor_fetch.h"
#include "script/zx_settings.h"
#include "xbase/call_stack.h"
#include "xbase/io/zlib_codec.h"
#include "xbase/vm.h"

namespace zx::script {

using namespace platform::literals;
namespace fs = std::filesystem;

namespace {

// Folder part of a path text (with its final separator) and file part.
std::pair<std::string, std::string> splitFolder(std::string_view path) {
    // Either slash counts as a separator, and the folder keeps its own, so callers join folder and
    // name without adding one: "darurav\demo.kws" gives "darurav\" and "demo.kws", while a bare
    // "demo.kws" gives an empty folder.
    const std::size_t sep = path.find_last_of("\\/");
    if (sep == std::string_view::npos) return {std::string(), std::string(path)};
    return {std::string(path.substr(0, sep + 1)), std::string(path.substr(sep + 1))};
}

// Any failure reads as "no such file": the error code takes what the file system reports, the
// catch takes what resolving the path may throw. A directory of that name answers false too.
bool fileExists(std::string_view pathText) {
    try {
        std::error_code ec;
        return fs::is_regular_file(platform::resolvePath(pathText), ec);
    } catch (...) {
        return false;
    }
}

// An exception while resolving or reading becomes nullopt, so callers test the result instead of
// catching.
std::optional<std::string> readBytes(std::string_view pathText) {
    try {
        return platform::readFile(platform::resolvePath(pathText));
    } catch (...) {
        return std::nullopt;
    }
}


// Best effort: a missing file or a failed removal is not reported, and callers carry on either
// way.
void eraseFile(std::string_view pathText) {
    try {
        std::error_code ec;
        fs::remove(platform::resolvePath(pathText), ec);
    } catch (...) {
    }
}

// The text of a .KWSX file: nothing when it is missing or does not inflate
// within the limit.
std::optional<std::string> readCompressed(std::string_view pathText) {
    const std::optional<std::string> data = readBytes(pathText);
    // The empty case must leave here, because size() - 1 below would wrap around on a file of no
    // bytes.
    if (!data || data->empty()) return std::nullopt;
    // The last byte is dropped without being looked at: a file of 101 bytes hands 100 to the
    // inflater.
    return xbase::io::tryInflateZlib(std::string_view(*data).substr(0, data->size() - 1),
                                     xbase::io::kScriptInflateLimit);
}

}  // namespace

std::string programPCode(Object& prog) {
    std::string out;
    // The PUBLIC line goes out ahead of the functions, so programLoadPCode, which reads from the
    // top, declares the publics before it meets any FUNCTION line.
    std::string_view publics = member(prog, scr::cPublics).text();
    if (!slotArray(prog, scr::aPublics).empty() && !publics.empty()) {
        // One closing comma is cut, so "A,B," is written as "PUBLIC A,B".
        if (publics.back() == ',') publics.remove_suffix(1);
        out += "PUBLIC ";
        out += publics;
        out += kCrLf;
    }
    for (const Value& pair : slotArray(prog, scr::aFunctions).items())
        if (pair.isArray() && pair.array().at(2).isObject()) out += functionPCode(pair.array().at(2).object());
    return out;
}

// The answer has three forms: the compiled text when no usable path is given, false when the file
// can't be written, and "" once it has been written.
Value programSavePCode(Vm& vm, Object& prog, const Value& path, bool compress) {
    const std::string text = programPCode(prog);
    if (!path.isText() || trimBlanks(path.text()).empty()) return Value(text);
    const std::string target(trimBlanks(path.text()));
    if (!writeNamedFile(target, text)) return Value(false);
    const auto [folder, file] = splitFolder(target);
    const ZxSettings settings(vm);
    // This hook runs between the write and the check below, so fileExists judges the target as the
    // hook left it.
    if (settings.language() != 3) common::runScriptHook(vm, "ZXTRANSLATOR", {Value(takeOffExtension(file)), Value(false)});
    // The twin is erased before KWSTOKWSX runs; in the other order, a .kwsx made by that hook
    // would be deleted at once.
    if (fileExists(target)) {
        // The plain file is now the current one: its compressed twin goes.
        eraseFile(folder + platform::cp1252Lower(takeOffExtension(file)) + ".kwsx");
        if (compress) common::runScriptHook(vm, "KWSTOKWSX", {Value(target)});
    }
    return Value("");
}

// Works in two stages: find the text (given directly, compressed, or plain), then replay it line
// by line into the program. Nothing here resets the program before the replay; on failure it is
// reset and the answer is an empty string.
std::string programLoadPCode(Vm& vm, const Value& progV, std::string_view pathOrText, bool plainOnly, bool keepText) {
    Object& prog = progV.object();
    // Held until the function returns, so the early error returns also put the previous current
    // program back.
    CurrentProgram current(vm, progV);
    ClassScope classes(vm);
    // Declarations made while loading (parameters, static initialisers)
    // live in a scope of their own.
    xbase::CallFrame scope(vm, "LOADPCODE");
    std::string text;
    bool haveText = false;
    std::string failure;
    // CR LF is what tells text from a path: "PUBLIC A" followed by CR LF is loaded as text, but
    // the same line without it is looked up as a file name.
    if (pathOrText.find("\r\n") != std::string_view::npos) {
        text = std::string(pathOrText);
        haveText = true;
    } else {
        const std::string path(trimBlanks(pathOrText));
        const std::string name = takeOffExtension(splitFolder(path).second);
        if (!plainOnly) {
            // Only the bare name is used here: a path "other\demo.kws" still looks for
            // "darurav\demo.kwsx" first, and its own folder matters only for the plain file.
            const std::string compressed = "darurav\\" + name + ".kwsx";
            if (fileExists(compressed)) {
                std::optional<std::string> inflated = readCompressed(compressed);
                if (!inflated) {
                    // Compiled again from its source, then fetched again.
                    programReset(vm, compileScriptSource(vm, name).object());
                    // The program returned by the compilation is reset straight away; what counts
                    // is the file on disk, which is read again here and once more after the fetch.
                    inflated = readCompressed(compressed);
                    if (!inflated) {
                        vendorFetch(vm).aptGet(vm, name + ".kwsx");
                        inflated = readCompressed(compressed);
                    }
                }
                if (inflated) {
                    text = std::move(*inflated);
                    haveText = true;
                } else {
                    // Not final yet: the plain file is still tried below, and this message is
                    // shown only if that gives no text either.
                    failure = "Programa "_w;
                    failure += compressed;
                    failure += " no Compatible DaRurav";
                }
            }
        }
        if (!haveText && fileExists(path)) {
            if (std::optional<std::string> plain = readBytes(path)) {
                text = std::move(*plain);
                haveText = true;
            }
        }
        if (!haveText && failure.empty()) failure = "Programa " + path + " no Existe ";
    }

    member(prog, scr::cError) = Value("");
    member(prog, scr::cLine) = Value("");
    member(prog, scr::cText) = Value("");
    if (!haveText) {
        // The reset comes first so that it can't wipe the error set after it.
        programReset(vm, prog);
        setProgramError(prog, failure);
        programMsgError(vm, prog);
        return {};
    }

    std::string rebuilt;
    Value currentFn;
    long long count = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed runs to the end of the text; start then becomes size + 1
        // and ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string_view raw = std::string_view(text).substr(start, end - start);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string stripped;
        // Carriage returns inside a line are dropped too. The view then points into `stripped`,
        // which lives for this turn of the loop only.
        if (raw.find('\r') != std::string_view::npos) {
            for (char ch : raw)
                if (ch != '\r') stripped += ch;
            raw = stripped;
        }
        const std::string_view line = raw;
        start = end + 1;
        // The empty piece after a closing line feed is not a line: "A\nB\n" counts 2 lines, not 3.
        if (end == text.size() && line.empty()) break;
        ++count;
        // Set before the line is handled, so an error raised by it already carries the right
        // number.
        member(prog, scr::nLine) = Value(count);
        if (line.substr(0, 6) == "PUBLIC") {
            // Skips the word and one separator (6 + 1 characters). The size test matters:
            // substr(7) on a bare "PUBLIC" would throw.
            const std::string decl(line.size() > 7 ? line.substr(7) : std::string_view());
            programAddPublic(vm, prog, decl);
            rebuilt += "STATIC " + decl + std::string(kCrLf);
        } else if (line.substr(0, 8) == "FUNCTION") {
            // A function has no end mark in this form: the next header closes it, and the last one
            // is closed after the loop. Closing is what registers it in the program.
            if (currentFn.isObject()) functionClose(vm, currentFn, false);
            currentFn = functionNewP(vm, progV, line.size() > 9 ? line.substr(9) : std::string_view());
            rebuilt += "FUNCTION ";
            // Name and parameters come from the new function object, because the compiled header
            // parts them with 0x01 rather than with brackets.
            rebuilt += slotText(currentFn.object(), fun::cName);
            rebuilt += "(";
            rebuilt += slotText(currentFn.object(), fun::cParams);
            rebuilt += ")";
            rebuilt += kCrLf;
        } else if (currentFn.isObject()) {
            // Lines before the first FUNCTION never get here; they are counted but otherwise
            // ignored.
            Value lineV = lineNewP(vm, currentFn, line, static_cast<int>(count));
            if (!hasProgramError(prog) && lineV.isObject()) {
                slotArray(currentFn.object(), fun::aLines).push(lineV);
                rebuilt += slotText(lineV.object(), lin::cLine);
                rebuilt += kCrLf;
            }
        }
        if (hasProgramError(prog)) {
            member(prog, scr::cLine) = Value(line);
            break;
        }
    }
    if (hasProgramError(prog)) {
        // No half-loaded program: everything read so far goes.
        if (currentFn.isObject()) {
            // This function was not closed, so the program does not list it yet and programReset
            // can't reach it. Its links to its lines and back form a cycle of counted references,
            // which is broken by hand here.
            Object& fn = currentFn.object();
            for (const Value& l : slotArray(fn, fun::aLines).items())
                if (l.isObject()) {
                    l.object().slot(lin::oFunction) = Value();
                    l.object().slot(lin::oScript) = Value();
                }
            member(fn, fun::oScript) = Value();
        }
        // Kept aside across programReset and put back, so that the message and the caller see the
        // line that failed.
        const Value error = member(prog, scr::cError);
        const Value errLine = member(prog, scr::cLine);
        const Value errNLine = member(prog, scr::nLine);
        programReset(vm, prog);
        member(prog, scr::cError) = error;
        member(prog, scr::cLine) = errLine;
        member(prog, scr::nLine) = errNLine;
        programMsgError(vm, prog);
        return {};
    }
    if (currentFn.isObject()) functionClose(vm, currentFn, false);
    // cText and the returned string are the same: the text as read, or the rebuilt one with STATIC
    // for PUBLIC and source lines instead of compiled ones.
    member(prog, scr::cText) = Value(keepText ? text : rebuilt);
    return std::string(member(prog, scr::cText).text());
}

bool compressCompiledFile(Vm& vm, std::string_view plainPath, bool report) {
    auto [folder, file] = splitFolder(trimBlanks(plainPath));
    std::string path(trimBlanks(plainPath));
    // A bare name is taken from the DARURAV folder: "demo.kws" becomes "DARURAV\demo.kws", and its
    // twin is written there as well.
    if (folder.empty()) {
        folder = "DARURAV\\";
        path = folder + file;
    }
    if (!fileExists(path)) {
        if (report) {
            std::string msg = file + " no Existe en FUNCTION CTOKWSX() " + folder + "<-cDir";
            msg += kCrLf;
            msg += currentDaRuravLine(vm);
            msg += kCrLf;
            msg += callStackText(vm);
            reportError("CTOKWSX", msg);
        }
        return false;
    }
    const std::string target = folder + takeOffExtension(file) + ".kwsx";
    // The old twin goes before anything can fail; otherwise a failed read would leave an outdated
    // .kwsx, which programLoadPCode prefers to the plain file.
    eraseFile(target);
    const std::optional<std::string> plain = readBytes(path);
    if (!plain) return false;
    std::string compressed = xbase::io::deflateZlib(*plain);
    if (!compressed.empty()) {
        // The extra byte that readCompressed cuts off again; the two must change together.
        compressed += 'x';
        if (!writeNamedFile(target, compressed)) return false;
    }
    // The result of this extra copy is ignored, so failing to write it does not change the answer.
    writeNamedFile("DARURAV\\PP.PPO", *plain);
    return true;
}

}  // namespace zx::script
