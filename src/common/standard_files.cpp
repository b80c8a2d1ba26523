/*
 * Finds a standard file's text by trying sources in turn. A readable plain file ends the search;
 * otherwise the settings of the VM choose between a download request with a second read, and the
 * package followed by the script source lookup. That lookup is one slot for the whole process,
 * guarded by a mutex. In package mode the existence check runs the same search, so it too can show
 * boxes and request downloads. The single-file helpers at the end bypass the search.
 */
#include "common/standard_files.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/component_package.h"
#include "common/hooks_runner.h"
#include "common/messages_boxes.h"
#include "common/messages_settings.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/io/zlib_codec.h"
#include "xbase/vm.h"

namespace zx::common {

using namespace platform::literals;
using xbase::Value;
namespace fs = std::filesystem;

namespace {

std::mutex lookupMutex;
// The reference is to shared state, so callers hold lookupMutex while they use it.
ScriptSourceLookup& lookupSlot() {
    static ScriptSourceLookup lookup;
    return lookup;
}

bool isPlainFile(const fs::path& p) {
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::optional<std::string> plainText(const fs::path& p) {
    if (!isPlainFile(p)) return std::nullopt;
    try {
        return platform::readFile(p);
    } catch (const platform::IoError&) {
        return std::nullopt;
    }
}

// "DARURAV\ZXCBTEPAGO.KWS" -> folder "DARURAV\", name "ZXCBTEPAGO.KWS"
std::pair<std::string, std::string> splitFolder(std::string_view file) {
    const std::size_t cut = file.find_last_of("\\/:");
    if (cut == std::string_view::npos) return {std::string(), std::string(file)};
    return {std::string(file.substr(0, cut + 1)), std::string(file.substr(cut + 1))};
}

// The script's answer is dropped, so only a new read of the path shows whether a file arrived.
void requestDownload(xbase::Vm& vm, std::string_view file) {
    const auto [folder, name] = splitFolder(file);
    runScriptHook(vm, "ZXDIRAPLDOWN", {Value(name), Value(folder), Value(false), Value(true)});
}

bool packageMode(xbase::Vm& vm) { return kit::ZxSettings(vm).logical("lZxStd", false); }

}  // namespace

bool plainFileExists(std::string_view name) { return !name.empty() && isPlainFile(platform::resolvePath(name)); }

ScriptSourceLookup setScriptSourceLookup(ScriptSourceLookup lookup) {
    std::lock_guard lock(lookupMutex);
    return std::exchange(lookupSlot(), std::move(lookup));
}

std::string standardFileText(xbase::Vm& vm, std::string_view file, const StandardFileOptions& options) {
    const fs::path path = platform::resolvePath(file);
    if (auto text = plainText(path)) return *text;
    // Reached only when the plain file gave nothing; a readable one leaves the package untouched.
    if (options.close) processPackage().close();
    if (!packageMode(vm) && !options.force) {
        requestDownload(vm, file);
        return plainText(path).value_or(std::string());
    }

    // The package is asked by upper-case extension and base, without the folder: "DARURAV\a.b.kws"
    // gives "KWS" and "A.B". Without a dot the extension is empty.
    const std::string upper = platform::cp1252Upper(splitFolder(file).second);
    const std::size_t dot = upper.rfind('.');
    const std::string base = dot == std::string::npos ? upper : upper.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : upper.substr(dot + 1);

    std::optional<std::string> entry;
    try {
        entry = processPackage().read(extension, base);
    } catch (const PackageError& e) {
        if (options.message) showMensajeErr(vm, e.what());
        return {};
    }
    // An entry that is present but empty still ends the search here, without reaching the script
    // lookup; with messages off it is returned silently.
    if (entry) {
        if (entry->empty() && options.message) {
            showMensajeErr(vm, "Componente " + upper + std::string(" está Vacio"_w));
            if (!isPlainFile(path)) {
                requestDownload(vm, file);
                return plainText(path).value_or(std::string());
            }
        }
        return *entry;
    }

    std::string result;
    // A plain file found here is one whose read failed above; then only the two script extensions
    // still go to the lookup.
    if (!isPlainFile(path) || extension == "KWS" || extension == "KWSX") {
        ScriptSourceLookup lookup;
        {
            // Copied under the lock but called after its release, so a lookup that itself comes
            // back for a standard file does not deadlock.
            std::lock_guard lock(lookupMutex);
            lookup = lookupSlot();
        }
        if (lookup)
            if (auto source = lookup(vm, base, file)) result = std::move(*source);
    }
    if (options.message) requestDownload(vm, file);
    return result;
}

bool isStandardFile(xbase::Vm& vm, std::string_view file, bool message, bool force) {
    // Here an empty file counts as existing, whereas the package route below answers false for
    // empty text.
    if (!packageMode(vm) && !force) {
        const bool exists = isPlainFile(platform::resolvePath(file));
        if (!exists && message) showMensajeErr(vm, "Archivo " + std::string(file) + " no Existe");
        return exists;
    }
    StandardFileOptions options;
    options.message = message;
    options.force = force;
    return !standardFileText(vm, file, options).empty();
}

bool zxWrite(std::string_view file, std::string_view text) {
    const fs::path path = platform::resolvePath(file);
    std::error_code ec;
    if (fs::is_directory(path, ec)) return false;
    try {
        platform::writeFileAtomic(path, text);
    } catch (const platform::IoError&) {
        return false;
    }
    return isPlainFile(path);
}

bool zxWriteX(xbase::Vm& vm, std::string_view file, std::string_view text) {
    if (!kit::ZxSettings(vm).logical("lFileX", false)) return zxWrite(file, text);
    std::string packed(file);
    packed += '\x02';
    packed += xbase::io::deflateZlib(text);
    return zxWrite(file, packed);
}

std::string zxMemoReadX(std::string_view file, std::string* originalName, bool* failed) {
    if (failed) *failed = false;
    auto content = plainText(platform::resolvePath(file));
    if (!content) {
        if (failed) *failed = true;
        return {};
    }
    // Compressed bytes may also hold the value 2; the first one ends the name, so the name itself
    // must not contain it.
    const std::size_t mark = content->find('\x02');
    if (mark == std::string::npos) return *content;
    // Set before inflating, so the name can be filled even when the read then fails.
    if (originalName) *originalName = content->substr(0, mark);
    try {
        return xbase::io::inflateZlib(std::string_view(*content).substr(mark + 1), kPackedFileInflateLimit);
    } catch (const xbase::io::ZlibError&) {
        if (failed) *failed = true;
        return {};
    }
}

}  // namespace zx::common
