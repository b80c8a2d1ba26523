/*
 * Holds two replaceable hooks, one that runs kit scripts and one that opens links, and decides
 * which link references may be opened. linkTarget() turns a reference into a web or mail address
 * or an absolute file path, or refuses it; openLinkTarget() does no checking and passes its text
 * straight to the opener. Both hooks live for the whole process, and their setters return the
 * previous one so it can be put back.
 */
#include "kit/script_hooks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/codec.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text_helpers.h"

namespace zx::kit {

namespace {

KitScriptRunner& installedRunner() {
    static KitScriptRunner runner;
    return runner;
}

// The desktop opens the target by its own rules; by argument list.
void openWithDesktop(const std::string& target) { platform::startProcess({"xdg-open", target}); }

LinkOpener& installedOpener() {
    static LinkOpener opener = &openWithDesktop;
    return opener;
}

// substr stops at the end of the text, so a text shorter than head simply compares unequal.
bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// Extensions of programs and scripts the desktop would run rather than show.
bool programExtension(const std::filesystem::path& path) {
    // Keep the count equal to the entries: a spare slot would be an empty string and match every
    // file without an extension.
    static constexpr std::array<std::string_view, 24> kPrograms = {
        ".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".msi", ".vbs", ".vbe", ".js",      ".jse",     ".wsf",
        ".wsh", ".ps1", ".sh",  ".bash", ".csh", ".py", ".pl",  ".rb",  ".jar", ".desktop", ".appimage", ".run"};
    // Only the last extension counts, in any case: "report.pdf.EXE" gives ".exe".
    const std::string ext = platform::asciiLower(path.extension().string());
    return std::find(kPrograms.begin(), kPrograms.end(), ext) != kPrograms.end();
}

}  // namespace

KitScriptRunner setKitScriptRunner(KitScriptRunner runner) { return std::exchange(installedRunner(), std::move(runner)); }

xbase::Value runKitScript(xbase::Vm& vm, std::string_view program, std::initializer_list<xbase::Value> args) {
    // A copy: the program may install another runner while it runs.
    const KitScriptRunner runner = installedRunner();
    xbase::Value result;
    // The span points into the caller's argument list and is valid only during this call. Without
    // a runner the result stays a default Value.
    if (runner) runner(vm, program, std::span<const xbase::Value>(args.begin(), args.size()), result);
    return result;
}

LinkOpener setLinkOpener(LinkOpener opener) { return std::exchange(installedOpener(), std::move(opener)); }

void openLinkTarget(const std::string& targetUtf8) {
    // Copied for the same reason as the runner: replacing the opener during the call must not
    // destroy the one running.
    const LinkOpener opener = installedOpener();
    if (opener) opener(targetUtf8);
}

std::optional<std::string> linkTarget(std::string_view referenceCp1252) {
    std::string_view ref = referenceCp1252;
    while (!ref.empty() && static_cast<unsigned char>(ref.front()) <= ' ') ref.remove_prefix(1);
    while (!ref.empty() && static_cast<unsigned char>(ref.back()) <= ' ') ref.remove_suffix(1);
    if (ref.empty()) return std::nullopt;
    // The ends are already trimmed, so this refuses control characters inside the reference, such
    // as a line break or tab.
    for (unsigned char c : ref)
        if (c < ' ' || c == 127) return std::nullopt;
    // Lowered just for comparing; the returned address keeps its own case.
    const std::string low = platform::asciiLower(ref);
    if (startsWith(low, "http://") || startsWith(low, "https://") || startsWith(low, "mailto:")) {
        // Blanks are refused in addresses only; file names further down may contain them.
        if (ref.find_first_of(" \"<>") != std::string_view::npos) return std::nullopt;
        return platform::cp1252ToUtf8(ref);
    }
    // Any other scheme ("file:", "javascript:", a drive letter aside) is refused.
    const auto colon = ref.find(':');
    // A colon at index 1 is taken as a drive letter, so "C:\docs\a.txt" goes on, while "file:/a"
    // with its colon at 4 is refused.
    if (colon != std::string_view::npos && colon != 1) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path path = platform::resolvePath(ref);
    // status() follows symbolic links, so the type and permissions are those of the file behind
    // the link. Folders, devices and missing files are refused.
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return std::nullopt;
    using std::filesystem::perms;
    const perms p = status.permissions();
    // One execute bit, for owner, group or others, is enough to refuse the file, whatever its
    // extension.
    if ((p & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none) return std::nullopt;
    if (programExtension(path)) return std::nullopt;
    // An absolute path starts with "/", so the opening command can't read it as an option, and it
    // doesn't depend on the working folder.
    return std::filesystem::absolute(path, ec).string();
}

}  // namespace zx::kit
