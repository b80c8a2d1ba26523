#include "xbase/rdd/file_names.h"
#include "platform/text_helpers.h"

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
    const std::string wanted = file.filename().string() + zx::platform::asciiLower(extension);
    if (fs::path found = findNoCase(file.parent_path(), wanted); !found.empty()) return found;
    return file.parent_path() / wanted;
}

fs::path companionFile(const fs::path& file, std::string_view extension) {
    const std::string wanted = file.stem().string() + zx::platform::asciiLower(extension);
    if (fs::path found = findNoCase(file.parent_path(), wanted); !found.empty()) return found;
    return file.parent_path() / wanted;
}

}  // namespace zx::xbase::rdd
