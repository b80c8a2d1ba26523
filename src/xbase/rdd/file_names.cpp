#include "xbase/rdd/file_names.h"

#include <string>
#include <system_error>

namespace zx::xbase::rdd {

namespace fs = std::filesystem;

namespace {

bool equalsNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool hasUpperLetter(std::string_view s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}
bool hasLowerLetter(std::string_view s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// An existing entry of `folder` named `name` without regard to case.
fs::path findNoCase(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    const fs::path exact = folder / name;
    if (fs::exists(exact, ec)) return exact;
    const fs::path dir = folder.empty() ? fs::path(".") : folder;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (equalsNoCaseAscii(entry, name)) return folder / entry;
    }
    return {};
}

}  // namespace

fs::path withDefaultExtension(const fs::path& file, std::string_view extension) {
    if (file.has_extension()) return file;
    const std::string base = file.filename().string();
    const std::string lower = base + lowerAscii(extension);
    if (fs::path found = findNoCase(file.parent_path(), lower); !found.empty()) return found;
    const std::string ext = hasUpperLetter(base) && !hasLowerLetter(base) ? upperAscii(extension)
                                                                          : lowerAscii(extension);
    return file.parent_path() / (base + ext);
}

fs::path companionFile(const fs::path& file, std::string_view extension) {
    const std::string stem = file.stem().string();
    const std::string ownExt = file.extension().string();
    const std::string wanted = stem + lowerAscii(extension);
    if (fs::path found = findNoCase(file.parent_path(), wanted); !found.empty()) return found;
    const bool upper = hasUpperLetter(ownExt) && !hasLowerLetter(ownExt);
    return file.parent_path() / (stem + (upper ? upperAscii(extension) : lowerAscii(extension)));
}

}  // namespace zx::xbase::rdd
