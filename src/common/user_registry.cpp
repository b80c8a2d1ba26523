#include "common/user_registry.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/codec.h"
#include "platform/text_file.h"
#include "platform/text_helpers.h"

namespace zx::common {

namespace fs = std::filesystem;

namespace {

std::mutex storeMutex;
fs::path& fileSlot() {
    static fs::path file;
    return file;
}

std::string folded(std::string_view s) {
    std::string out = platform::cp1252Upper(platform::trimBoth(s));
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

// The file as lines; the section of `key` spans [begin, end).
struct Store {
    std::vector<std::string> lines;

    void load(const fs::path& file) {
        try {
            lines = platform::readTextLines(file);
        } catch (const platform::IoError&) {
            lines.clear();
        }
    }
    // Index of the value line, or of the section header (`found` false).
    std::pair<std::size_t, std::size_t> section(std::string_view key) const {
        const std::string wanted = folded(key);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            if (l.size() < 2 || l.front() != '[' || l.back() != ']') continue;
            if (folded(std::string_view(l).substr(1, l.size() - 2)) != wanted) continue;
            std::size_t end = i + 1;
            while (end < lines.size() && !(lines[end].size() >= 2 && lines[end].front() == '[')) ++end;
            return {i, end};
        }
        return {lines.size(), lines.size()};
    }
    std::optional<std::size_t> valueLine(std::string_view key, std::string_view name) const {
        const auto [head, end] = section(key);
        const std::string wanted = folded(name);
        for (std::size_t i = head + 1; i < end; ++i) {
            const std::size_t eq = lines[i].find('=');
            if (eq != std::string::npos && folded(std::string_view(lines[i]).substr(0, eq)) == wanted) return i;
        }
        return std::nullopt;
    }
    bool save(const fs::path& file) const {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        try {
            std::error_code ec;
            fs::create_directories(file.parent_path(), ec);
            platform::WriteOptions options;
            options.secret = true;
            platform::writeFileAtomic(file, text, options);
            return true;
        } catch (const platform::IoError&) {
            return false;
        }
    }
};

}  // namespace

fs::path userRegistryFile() {
    std::lock_guard lock(storeMutex);
    if (!fileSlot().empty()) return fileSlot();
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".zentrix" / "registro.ini";
}

void setUserRegistryFile(fs::path file) {
    std::lock_guard lock(storeMutex);
    fileSlot() = std::move(file);
}

std::string registryKeyName(double hive, std::string_view subKey) {
    static const char* const hives[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                        "HKEY_USERS"};
    const double index = hive - 2147483648.0;
    std::string key = index >= 0 && index < 4 ? hives[static_cast<int>(index)] : "HKEY_" + std::to_string(static_cast<long long>(hive));
    if (!subKey.empty()) key += "\\" + std::string(subKey);
    return key;
}

std::optional<std::string> registryValue(std::string_view key, std::string_view name) {
    Store store;
    store.load(userRegistryFile());
    const auto line = store.valueLine(key, name);
    if (!line) return std::nullopt;
    const std::string& l = store.lines[*line];
    return l.substr(l.find('=') + 1);
}

bool setRegistryValue(std::string_view key, std::string_view name, std::string_view value) {
    const fs::path file = userRegistryFile();
    Store store;
    store.load(file);
    const std::string line = std::string(name) + "=" + std::string(value);
    if (const auto at = store.valueLine(key, name)) {
        store.lines[*at] = line;
    } else {
        auto [head, end] = store.section(key);
        if (head == store.lines.size()) {
            store.lines.push_back("[" + std::string(key) + "]");
            end = store.lines.size();
        }
        store.lines.insert(store.lines.begin() + static_cast<std::ptrdiff_t>(end), line);
    }
    return store.save(file);
}

bool deleteRegistryValue(std::string_view key, std::string_view name) {
    const fs::path file = userRegistryFile();
    Store store;
    store.load(file);
    const auto at = store.valueLine(key, name);
    if (!at) return false;
    store.lines.erase(store.lines.begin() + static_cast<std::ptrdiff_t>(*at));
    return store.save(file);
}

}  // namespace zx::common
