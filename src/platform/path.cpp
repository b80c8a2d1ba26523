#include "platform/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/codec.h"
#include "platform/path_counters.h"

namespace zx::platform {

using namespace literals;

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool hasDriveLetter(std::string_view text) {
    return text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':';
}

// Control characters, counting the five bytes that stand for C1 controls.
bool isControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 ||
           c == 0x9D;
}

struct DriveMappings {
    std::mutex mutex;
    std::array<fs::path, 26> folders;
};

DriveMappings& driveMappings() {
    static DriveMappings mappings;
    return mappings;
}

int driveIndex(char letter) {
    if (!isAsciiLetter(letter)) return -1;
    return (letter | 0x20) - 'a';
}

fs::path driveFolder(char letter) {
    const int index = driveIndex(letter);
    if (index < 0) return {};
    auto& m = driveMappings();
    std::lock_guard lock(m.mutex);
    return m.folders[static_cast<std::size_t>(index)];
}

// Whether a native path has no empty, "." or ".." component (a trailing
// separator aside): lexically_normal() would give it back as it is.
bool isLexicallyNormal(std::string_view p) {
    if (p.empty()) return false;
    std::size_t pos = p.front() == '/' ? 1 : 0;
    while (pos < p.size()) {
        std::size_t end = p.find('/', pos);
        if (end == std::string_view::npos) end = p.size();
        const std::string_view component = p.substr(pos, end - pos);
        if (component.empty() || component == "." || component == "..") return false;
        pos = end + 1;
    }
    return true;
}

// The current folder as a native string ("." when it cannot be read).
std::string currentFolder() {
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE || buffer.size() > (1u << 20)) return ".";
        buffer.resize(buffer.size() * 2);
    }
}

// The folder a path text starts from, as a native string without a
// trailing separator (except the root itself). Advances `pos` past a drive
// letter.
std::string startFolder(std::string_view text, const fs::path& base, std::size_t& pos) {
    std::string s;
    if (hasDriveLetter(text)) {
        pos = 2;
        s = driveFolder(text[0]).native();
        if (s.empty()) s = "/";
    } else if (!text.empty() && isSeparator(text[0])) {
        s = "/";
    } else if (!base.empty()) {
        s = base.native();
    } else {
        s = currentFolder();
    }
    if (!isLexicallyNormal(s)) s = fs::path(s).lexically_normal().native();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (s.empty()) s = ".";
    return s;
}

std::string joinNative(const std::string& folder, std::string_view name) {
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out = folder;
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// One component up, lexically (a path text's ".." means its parent folder).
void popComponent(std::string& folder) {
    if (folder == "/") return;
    const auto slash = folder.rfind('/');
    const std::string_view last =
        slash == std::string::npos ? std::string_view(folder) : std::string_view(folder).substr(slash + 1);
    if (last == "." || last == "..") {
        folder = folder == "." ? std::string("..") : folder + "/..";
    } else if (slash == std::string::npos) {
        folder = ".";
    } else if (slash == 0) {
        folder = "/";
    } else {
        folder.resize(slash);
    }
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// The entry of `folder` whose name equals `name` without regard to case
// (both compared as Windows-1252 text). When several do, the one whose name
// sorts first by bytes, so the choice does not depend on listing order.
std::atomic<std::uint64_t> entriesRead{0};

std::optional<std::string> findNoCase(const std::string& folder, std::string_view name) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir.get())) {
        entriesRead.fetch_add(1, std::memory_order_relaxed);
        const std::string_view onDisk(entry->d_name);
        if (onDisk == "." || onDisk == "..") continue;
        // A name that is not Windows-1252 text cannot equal one that is:
        // NUL never appears in a component, so it is a safe replacement.
        // An ASCII name is the same text in both encodings.
        const bool same = isAscii(onDisk) ? cp1252EqualsNoCase(onDisk, name)
                                          : cp1252EqualsNoCase(utf8ToCp1252(onDisk, '\0'), name);
        if (!same) continue;
        if (!best || onDisk < *best) best = std::string(onDisk);
    }
    return best;
}

std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (isControlByte(static_cast<unsigned char>(c))) c = '?';
    return out;
}

// Calls `f` with each component of a path text from `pos` on; separators
// of both kinds separate and empty components (doubled separators) drop.
template <typename F>
void forEachComponent(std::string_view text, std::size_t pos, F&& f) {
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        if (end > pos) f(text.substr(pos, end - pos));
        pos = end + 1;
    }
}

}  // namespace

std::uint64_t folderEntriesRead() noexcept { return entriesRead.load(std::memory_order_relaxed); }

fs::path resolvePath(std::string_view text, const fs::path& base) {
    // The system's file calls took C strings: a path text ends at a NUL.
    text = text.substr(0, text.find('\0'));
    std::size_t pos = 0;
    const std::string start = startFolder(text, base, pos);

    // Most names are spelled as on disk: one lstat of the whole path answers
    // them. A ".." is climbed by name (not through symbolic links), so such
    // texts take the walk below.
    {
        std::string whole = start;
        bool climbs = false;
        forEachComponent(text, pos, [&](std::string_view component) {
            if (component == "..") climbs = true;
            if (climbs || component == ".") return;
            whole = joinNative(whole, cp1252ToUtf8(component));
        });
        struct stat st;
        if (!climbs && ::lstat(whole.c_str(), &st) == 0) return fs::path(std::move(whole));
    }

    std::string folder = start;
    // Once a component is missing, nothing below it can exist: no more
    // look-ups until ".." climbs back above it.
    std::size_t missingDepth = 0;  // 0: every folder so far exists
    std::size_t depth = 0;
    forEachComponent(text, pos, [&](std::string_view component) {
        if (component == ".") return;
        if (component == "..") {
            popComponent(folder);
            if (depth > 0) --depth;
            if (missingDepth > depth) missingDepth = 0;
            return;
        }
        ++depth;
        std::string exact = joinNative(folder, cp1252ToUtf8(component));
        if (missingDepth == 0) {
            struct stat st;
            if (::lstat(exact.c_str(), &st) == 0) {
                folder = std::move(exact);
                return;
            }
            if (errno == ENOENT) {
                if (auto found = findNoCase(folder, component)) {
                    folder = joinNative(folder, *found);
                    return;
                }
            }
            missingDepth = depth;
        }
        folder = std::move(exact);  // a new name keeps the spelling given
    });
    return fs::path(std::move(folder));
}

std::string pathToText(const fs::path& p) { return utf8ToCp1252(p.native()); }

fs::path confinedPath(const fs::path& base, std::string_view outsideName) {
    const auto refuse = [&](std::string_view why) {
        std::string message(std::string("Nombre de archivo no permitido ("_w));
        message.append(why);
        message.append("): ");
        message.append(printable(outsideName));
        throw PathError(message);
    };
    for (char c : outsideName)
        if (isControlByte(static_cast<unsigned char>(c))) refuse("carácter de control"_w);
    if (!outsideName.empty() && isSeparator(outsideName[0])) refuse("ruta absoluta");
    if (hasDriveLetter(outsideName)) refuse("letra de unidad");
    bool namesSomething = false;
    std::size_t pos = 0;
    while (pos <= outsideName.size()) {
        std::size_t end = pos;
        while (end < outsideName.size() && !isSeparator(outsideName[end])) ++end;
        const std::string_view component = outsideName.substr(pos, end - pos);
        if (component == "..") refuse("\"..\"");
        if (!component.empty() && component != ".") namesSomething = true;
        pos = end + 1;
    }
    if (!namesSomething) refuse("nombre vacío"_w);
    return resolvePath(outsideName, base);
}

std::optional<fs::path> tryConfinedPath(const fs::path& base, std::string_view outsideName) noexcept {
    try {
        return confinedPath(base, outsideName);
    } catch (...) {
        return std::nullopt;
    }
}

void setDriveMapping(char driveLetter, const fs::path& folder) {
    const int index = driveIndex(driveLetter);
    if (index < 0) throw PathError(std::string("Letra de unidad no válida: "_w) + printable({&driveLetter, 1}));
    auto& m = driveMappings();
    std::lock_guard lock(m.mutex);
    m.folders[static_cast<std::size_t>(index)] = folder;
}

void clearDriveMappings() {
    auto& m = driveMappings();
    std::lock_guard lock(m.mutex);
    for (auto& f : m.folders) f.clear();
}

}  // namespace zx::platform
