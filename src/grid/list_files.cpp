/*
 * Finds a list definition's text, makes it the current one and answers the scripts' questions
 * about it. Loading tries one source after another and ends in setCurrentDefinition, which stores
 * the raw text; the first key lookup then parses it. That state is shared per Vm, so a new load
 * replaces what later key lookups see. Paths are confined to the current folder before a list file
 * is looked up or rebuilt.
 */
#include "grid/list_files.h"

#include <filesystem>
#include <system_error>

#include "common/convert_value.h"
#include "common/hooks_runner.h"
#include "common/messages_boxes.h"
#include "common/standard_files.h"
#include "kit/prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "script/vendor_fetch.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::grid {

namespace fs = std::filesystem;
using xbase::Args;
using xbase::Array;
using xbase::Value;

const ListDefinition& ListReaderState::current() {
    // Parsing waits for the first lookup and happens once per text. The returned reference points
    // into the shared state, so its lines are gone after the next setCurrentDefinition.
    if (!isParsed) {
        parsed = ListDefinition::parse(text);
        isParsed = true;
        // The newest record takes the parsed lines.
        if (!loaded.empty()) {
            Value lines = Value::newArray(0);
            // Each line becomes a four-item array: key, value, bracket line and a NIL. LBXGETLINES
            // builds the same shape, so the two must change together.
            for (const DefinitionLine& l : parsed.lines())
                lines.array().push(Value(Array::of({Value(l.key), Value(l.value), Value(l.bracketLine), Value()})));
            loaded.back().content = lines;
        }
    }
    return parsed;
}

ListReaderState& listReader(xbase::Vm& vm) { return vm.extension<ListReaderState>(); }

void setCurrentDefinition(xbase::Vm& vm, std::string_view text, std::string_view file) {
    ListReaderState& r = listReader(vm);
    r.text = std::string(text);
    // The old parse must be dropped together with the old text, or lookups would go on answering
    // from the previous definition.
    r.isParsed = false;
    r.parsed = {};
    if (!file.empty()) {
        const std::string name = upperText(file);
        bool known = false;
        // Names are compared without case, so "forms\a.lbx" and "FORMS\A.LBX" share one record. An
        // empty file name makes the text current without recording it.
        for (const auto& l : r.loaded) known = known || upperText(l.file) == name;
        if (!known) r.loaded.push_back({std::string(file), Value(std::string(text))});
    }
}

namespace {

kit::ZxSettings settings(xbase::Vm& vm) { return kit::ZxSettings(vm); }

bool fileExists(std::string_view path) {
    // With the error code, a path that cannot be examined counts as missing instead of throwing. A
    // folder is not accepted as a file.
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(platform::resolvePath(path), ec);
}

std::string bareName(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string folderOf(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    // The slash stays on the result: "FORMS\A.LBX" gives "FORMS\", and a bare name gives "".
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string readText(std::string_view path) {
    return common::zxMemoReadX(platform::pathToText(platform::resolvePath(path)), nullptr);
}

bool packageMode(xbase::Vm& vm) { return settings(vm).logical("lZxStd", false); }

}  // namespace

std::string listFolder(xbase::Vm& vm) {
    std::string folder = std::string(trimmed(settings(vm).text("cPathLbx")));
    if (folder.empty()) folder = "FORMS\\";
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder;
}

std::string listFilePath(xbase::Vm& vm, std::string_view name) {
    std::string file(trimmed(name));
    if (file.empty()) return {};
    // Only the last part of the path is searched for a dot, so a dot in a folder name does not
    // stop ".lbx" from being added. With the default folder, "clients" becomes
    // "FORMS\clients.lbx".
    if (bareName(file).find('.') == std::string::npos) file += ".lbx";
    if (file.find('\\') == std::string::npos && file.find('/') == std::string::npos) file = listFolder(vm) + file;
    // Only below the installation's folder: a definition is code.
    if (!platform::tryConfinedPath(fs::current_path(), file)) return {};
    return file;
}

bool buildListFile(xbase::Vm& vm, std::string_view file) {
    // The path is checked here again because BUILDLBX passes a script's name straight in, without
    // listFilePath.
    if (file.empty() || !platform::tryConfinedPath(fs::current_path(), file)) return false;
    const std::string name = bareName(file);
    const table::SqlBuilder sql = table::sqlBuilder(vm);
    const Value stored =
        table::firstValueOf(vm, "SELECT FIL_TEXTO FROM ZXFILES WHERE FIL_FILE" + sql.where("=", Value(name)));
    // No text in the answer ends the work before anything is written, as does a text that is empty
    // once trimmed and its placeholders undone.
    if (!stored.isText()) return false;
    const std::string text = table::undoPlaceholders(trimmed(stored.text()));
    if (text.empty()) return false;
    std::error_code ec;
    const fs::path target = platform::resolvePath(file);
    fs::create_directories(target.parent_path(), ec);
    return common::zxWrite(platform::pathToText(target), text);
}

LoadedList loadListDefinition(xbase::Vm& vm, std::string_view name) {
    using namespace platform::literals;
    std::string file = listFilePath(vm, name);
    // Keeps the name as the caller gave it for the message, since `file` is empty when the path
    // was refused.
    const std::string asked = file.empty() ? std::string(trimmed(name)) : file;
    const bool package = packageMode(vm);
    if (file.empty()) {
        common::showMensajeErr(vm, "Archivo " + asked + " no Existe");
        file = std::string(kMissingListFile);
    }
    if (!fileExists(file)) {
        // A copy in the installation's source folder comes first.
        const std::string source(trimmed(settings(vm).text("cFileSource")));
        if (!source.empty()) {
            // The whole relative path is looked up below the source folder: source "SRC" and file
            // "FORMS\A.LBX" give "SRC\FORMS\A.LBX".
            const std::string copy = source + (source.back() == '\\' || source.back() == '/' ? "" : "\\") + file;
            if (fileExists(copy)) {
                // The copy keeps the source's own spelling of the name.
                std::error_code ec;
                const fs::path from = platform::resolvePath(copy);
                const fs::path folder = platform::resolvePath(folderOf(file).empty() ? "." : folderOf(file));
                fs::create_directories(folder, ec);
                // Copy errors go to `ec` and do not throw; the existence checks further down
                // decide whether the file is there.
                fs::copy_file(from, folder / from.filename(), fs::copy_options::overwrite_existing, ec);
                common::runScriptHook(vm, "ZXSCRIMPORT", {Value(file)});
            }
        }
    }
    // Outside package mode each step runs only while the file is still missing: the download, then
    // the support ticket, then the shipped fallback's name.
    if (!package && !fileExists(file)) {
        script::vendorFetch(vm).dirAplDown(vm, bareName(file), folderOf(file));
        if (!fileExists(file))
            script::vendorFetch(vm).supportTicket(vm, "EDT", file, "Archivo " + bareName(file) + " no Existe");
        if (!fileExists(file)) {
            common::showMensajeErr(vm, "Archivo " + file + " no Existe");
            file = std::string(kMissingListFile);
        }
    }
    std::string text;
    bool found = false;
    if (package) {
        common::StandardFileOptions o;
        o.message = false;
        text = common::standardFileText(vm, file, o);
        // An empty text still counts as found when the file is on disk, so an empty definition
        // does not start a rebuild.
        found = !text.empty() || fileExists(file);
    } else if (fileExists(file)) {
        text = readText(file);
        found = true;
    }
    if (!found) {
        // The stored-files table is asked for whatever name `file` holds by now, which may already
        // be the fallback's.
        if (buildListFile(vm, file)) {
            text = readText(file);
        } else {
            kit::prompter().alert("Archivo " + file + " no Existe", {});
            file = std::string(kMissingListFile);
            if (fileExists(file)) text = readText(file);
        }
    }
    // Runs on every path, even with an empty text, so the previous list's definition does not stay
    // current.
    setCurrentDefinition(vm, text, file);
    return {file, text};
}

namespace {

// GETLBX(key, lEmpty, type, @lFound, lDefault)
void fnGetLbx(Args& a) {
    xbase::Vm& vm = a.vm();
    Value* found = a.ref(4);
    if (!a.isText(1) || trimmed(a.text(1)).empty()) {
        // A blank key answers "" whatever type was asked, and reports not found.
        if (found) *found = Value(false);
        return a.ret(Value(""));
    }
    const DefinitionLine* line = listReader(vm).current().find(a.text(1));
    if (found) *found = Value(line != nullptr);
    const std::string type = a.isText(3) ? upperText(trimmed(a.text(3))) : std::string();
    // Type "C" returns a present value with its blanks. A missing key goes on to the general case
    // below: NIL, or "" when the second argument is true.
    if (type == "C" && line) return a.ret(Value(line->value));
    Value value = line ? Value(line->value) : Value();
    if (value.isNil() && a.isLogical(2) && a[2].logical()) value = Value("");
    if (type == "N") {
        if (!line) return a.ret(Value::integer(0));
        return a.ret(common::convertValue(vm, value, "N"));
    }
    if (type == "L") {
        // A missing logical key takes the fifth argument as its answer, and false when that is no
        // logical.
        if (!line) return a.ret(Value(a.isLogical(5) && a[5].logical()));
        return a.ret(Value(definitionTrue(line->value)));
    }
    a.ret(value);
}

void fnLbxGetLines(Args& a) {
    ListReaderState& r = listReader(a.vm());
    // Asking for the lines does not parse them: a script gets the raw text until some key has been
    // looked up, and an array after that.
    if (!r.isParsed) return a.ret(Value(r.text));
    Value lines = Value::newArray(0);
    for (const DefinitionLine& l : r.parsed.lines())
        lines.array().push(Value(Array::of({Value(l.key), Value(l.value), Value(l.bracketLine), Value()})));
    a.ret(lines);
}

}  // namespace

void registerListReader(xbase::Registry& reg) {
    reg.add("INIGETLBX", [](Args& a) {
        const std::string text = a.isText(1) ? std::string(a.text(1)) : std::string();
        setCurrentDefinition(a.vm(), text, a.isText(2) ? a.text(2) : std::string_view());
        a.ret(Value(text));
    });
    reg.add("GETLBX", &fnGetLbx);
    reg.add("LBXGETLINES", &fnLbxGetLines);
    reg.add("LBXRELEASE", [](Args& a) {
        // Only the record of loaded files is emptied; the current definition stays and GETLBX goes
        // on answering from it.
        listReader(a.vm()).loaded.clear();
        a.ret(Value(true));
    });
    reg.add("BUILDLBX", [](Args& a) { a.ret(Value(a.isText(1) && buildListFile(a.vm(), a.text(1)))); });
}

}  // namespace zx::grid
