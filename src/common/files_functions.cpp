// The file, component-package and scrambling functions of the common
// library under their script names.
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "common/common_functions.h"
#include "common/folder_listing.h"
#include "common/messages_boxes.h"
#include "common/messages_settings.h"
#include "common/standard_files.h"
#include "common/text_scrambler.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::common {

using xbase::Args;
using xbase::Array;
using xbase::Value;
namespace fs = std::filesystem;

namespace {

// An argument of the wrong type counts as a missing one: a number where a text is expected gives
// `otherwise`.
std::string textArg(Args& a, int n, std::string_view otherwise = {}) {
    return a.isText(n) ? std::string(a.text(n)) : std::string(otherwise);
}

// GETFILESTD([cFile], [lMessage], [lForce], [lClose]) -> cText
void fnGetfilestd(Args& a) {
    StandardFileOptions options;
    options.message = a.logical(2, true);
    options.force = a.logical(3, false);
    options.close = a.logical(4, false);
    a.ret(Value(standardFileText(a.vm(), textArg(a, 1, "DARURAV\\ZXCBTEPAGO.KWS"), options)));
}

// ISFILESTD(cFile, [lMessage], [lForce]) -> lFound
void fnIsfilestd(Args& a) {
    a.ret(Value(isStandardFile(a.vm(), textArg(a, 1), a.logical(2, true), a.logical(3, false))));
}

// RUNSTD(cProgram, ...) -> xResult: a compiled program of the package,
// loaded once into a script object kept in oZx:aRunStd.
void fnRunstd(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string program = textArg(a, 1);
    const std::string name = platform::cp1252Upper(program);
    StandardFileOptions options;
    options.force = true;
    // The text is fetched on each call, even when the script object is already kept, so a program
    // whose text comes back empty is reported and not run from the kept copy.
    const std::string text = standardFileText(vm, "DARURAV\\" + program + ".KWS", options);
    if (text.empty()) {
        showMensajeErr(vm, "Programa " + program + " no encontrado en ZXSTD\\zxkws.kwsx");
        return a.ret(Value());
    }
    Value loaded = kit::ZxSettings(vm).get("aRunStd");
    if (!loaded.isArray()) {
        loaded = Value(Array::make());
        // The new list is stored in the settings while still empty; the push further down then
        // adds to the list that later calls will find.
        kit::ZxSettings(vm).set("aRunStd", loaded);
    }
    Value script;
    // Rows are {upper-cased name, script object}, which makes the lookup independent of the case
    // the caller used. Rows of another shape are skipped, and with duplicates the last match wins.
    for (const Value& item : loaded.array().items())
        if (item.isArray() && item.array().size() >= 2 && item.array().at(1).isText() &&
            item.array().at(1).text() == name)
            script = item.array().at(2);
    if (!script.isObject()) {
        script = vm.send(vm.call("TSCRIPT"), "New", {Value(name)});
        // The flag is set before LoadPCode so that it is in place when the text is loaded.
        kit::writeMember(vm, script, "lPreprocess", Value(true));
        vm.send(script, "LoadPCode", {Value(text + "\r\n")});
        loaded.array().push(Value(Array::of({Value(name), script})));
    }
    // Run receives an empty text first, then the caller's arguments without the program name:
    // RUNSTD("X", 1, 2) runs with ("", 1, 2). The count stops at 20, and anything beyond that is
    // dropped.
    std::vector<Value> args{Value("")};
    const auto raw = a.raw();
    for (std::size_t i = 1; i < raw.size() && i <= 20; ++i) args.push_back(raw[i]);
    a.ret(vm.send(script, "Run", std::span<const Value>(args.data(), args.size())));
}

// ZXWRITE(cFile, cText) -> lWritten
void fnZxwrite(Args& a) { a.ret(Value(zxWrite(textArg(a, 1), textArg(a, 2)))); }
// ZXWRITEX(cFile, cText) -> lWritten
void fnZxwritex(Args& a) { a.ret(Value(zxWriteX(a.vm(), textArg(a, 1), textArg(a, 2)))); }

// ZXMEMOREADX(cFile) -> cText (oZx:cFileOrg receives the packed name)
void fnZxmemoreadx(Args& a) {
    std::string original;
    bool failed = false;
    std::string text = zxMemoReadX(textArg(a, 1), &original, &failed);
    // cFileOrg is overwritten on each call, failed ones included, so a script must read it before
    // the next ZXMEMOREADX.
    kit::ZxSettings(a.vm()).set("cFileOrg", Value(original));
    // A missing file gives its text without a message; the box is for a file that exists but could
    // not be read.
    if (failed && plainFileExists(textArg(a, 1)))
        showMensajeErr(a.vm(), "Archivo " + textArg(a, 1) + " no pudo ser Leido");
    a.ret(Value(std::move(text)));
}

// ISFILEKWS(cFile) -> the file, or the name less its last character, exists
void fnIsfilekws(Args& a) {
    const std::string file = textArg(a, 1);
    // "DATA.KWSX" is also found as "DATA.KWS". The length test keeps a one-letter name from being
    // cut down to an empty path.
    a.ret(Value(plainFileExists(file) || (file.size() > 1 && plainFileExists(file.substr(0, file.size() - 1)))));
}

// TEMPOCRP(cName) -> cPath, the file erased
void fnTempocrp(Args& a) {
    std::string name = textArg(a, 1);
    // A dot anywhere in the name counts as an extension, so "TMP" becomes "TMP.DBF" and "TMP.CDX"
    // stays as it is.
    if (name.find('.') == std::string::npos) name += ".DBF";
    const std::string path = kit::ZxSettings(a.vm()).text("cPathCrp") + name;
    const fs::path file = platform::resolvePath(path);
    std::error_code ec;
    // The error code is not looked at, since a file that was not there is a good outcome too; what
    // counts is whether the file still exists afterwards. The path is returned in either case.
    fs::remove(file, ec);
    if (fs::exists(file, ec)) showMensajeErr(a.vm(), "Archivo " + path + " esta Abierto o Protegido");
    a.ret(Value(path));
}

// TXTTOARRAY(cFile) -> {cLine, ...}
void fnTxttoarray(Args& a) {
    auto lines = Array::make();
    const std::string file = textArg(a, 1);
    // A missing file and a read error both answer a list, not a message, so the caller can't tell
    // them from an empty file.
    if (plainFileExists(file)) try {
            for (std::string& line : platform::readTextLines(platform::resolvePath(file)))
                lines->push(Value(std::move(line)));
        } catch (const platform::IoError&) {
        }
    a.ret(Value(std::move(lines)));
}

// ZXISDRIVE(cFolder) -> whether the folder can be entered
void fnZxisdrive(Args& a) {
    std::error_code ec;
    const fs::path folder = platform::resolvePath(textArg(a, 1));
    // textArg turns a non-text argument into "", so isText is tested as well. For a folder, X_OK
    // asks for the right to enter it, which a folder that merely exists may not grant.
    a.ret(Value(a.isText(1) && fs::is_directory(folder, ec) && ::access(folder.c_str(), X_OK) == 0));
}

// LEERDIR(cFolder, [cMask], [cExcludedFolders], [cExcludedExtensions])
//   -> {{cFolder, cName, nSize, dDate, cTime, cAttributes}, ...}
void fnLeerdir(Args& a) {
    auto rows = Array::make();
    // The loop takes each entry by reference because its folder text is moved into the row; the
    // list is a temporary that nobody reads afterwards.
    for (ListedFile& f : listFolderTree(textArg(a, 1), textArg(a, 2, "*.*"), textArg(a, 3), textArg(a, 4))) {
        const auto& s = f.entry.stamp;
        rows->push(Value(Array::of({Value(std::move(f.folder)), Value(f.entry.name),
                                    Value::integer(static_cast<std::int64_t>(f.entry.size)),
                                    Value::date(xbase::julianFromYmd(s.year, s.month, s.day)),
                                    Value(s.timeText()), Value(f.entry.attributes)})));
    }
    a.ret(Value(std::move(rows)));
}

// REMOVEDIR(cFolder) -> lRemoved (only an empty folder)
void fnRemovedir(Args& a) {
    std::error_code ec;
    const fs::path folder = platform::resolvePath(textArg(a, 1));
    // fs::remove would delete a plain file too, hence the folder test before it. On a folder with
    // contents it fails and sets the error code, which gives false.
    a.ret(Value(a.isText(1) && fs::is_directory(folder, ec) && fs::remove(folder, ec) && !ec));
}

// CSHORTNAME(cPath) -> cPath: names have no short form here.
void fnCshortname(Args& a) { a.ret(Value(textArg(a, 1))); }

// ENCRIPT(cText, lScramble) -> cText
void fnEncript(Args& a) {
    // A value that is not text is handed back unchanged instead of raising an error.
    if (!a.isText(1)) return a.ret(a[1]);
    a.ret(Value(scrambleText(a.text(1), a.logical(2, false))));
}

// ENCRIPT2(cText, [lScramble], [nShift]) -> cText
void fnEncript2(Args& a) {
    if (!a.isText(1)) return a.ret(a[1]);
    // The flag defaults to true here but to false in ENCRIPT, so a call with the text alone passes
    // opposite flags to the two scramblers.
    a.ret(Value(scrambleText2(a.text(1), a.logical(2, true),
                              static_cast<int>(a.integer(3, kScramble2Shift)))));
}

}  // namespace

void registerFilesFunctions(xbase::Registry& reg) {
    reg.add("GETFILESTD", &fnGetfilestd);
    reg.add("ISFILESTD", &fnIsfilestd);
    reg.add("RUNSTD", &fnRunstd);
    reg.add("ZXWRITE", &fnZxwrite);
    reg.add("ZXWRITEX", &fnZxwritex);
    reg.add("ZXMEMOREADX", &fnZxmemoreadx);
    reg.add("ISFILEKWS", &fnIsfilekws);
    reg.add("TEMPOCRP", &fnTempocrp);
    reg.add("TXTTOARRAY", &fnTxttoarray);
    reg.add("ZXISDRIVE", &fnZxisdrive);
    reg.add("LEERDIR", &fnLeerdir);
    reg.add("REMOVEDIR", &fnRemovedir);
    reg.add("CSHORTNAME", &fnCshortname);
    reg.add("ENCRIPT", &fnEncript);
    reg.add("ENCRIPT2", &fnEncript2);
}

}  // namespace zx::common
