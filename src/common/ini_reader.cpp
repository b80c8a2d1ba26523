#include "common/ini_reader.h"

#include <sys/stat.h>
#include <time.h>

#include <mutex>

#include "platform/codec.h"
#include "platform/text_file.h"

#include "platform/text_helpers.h"

namespace zx::common {

using platform::trimBoth;

namespace {

std::string foldedKey(std::string_view key) { return platform::cp1252Upper(trimBoth(key)); }

// What tells a changed file: a rewrite, an edit in place or a rename over it.
struct FileStamp {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    std::int64_t size = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec),
                     static_cast<std::int64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_dev)};
}

std::int64_t nowSeconds() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec);
}

class IniCache {
public:
    static constexpr std::size_t kMaxFiles = 64;
    // File systems stamp modification times coarsely (a clock tick, or
    // seconds): a file changed this recently may change again without its
    // stamp changing, so it is read again at every lookup until it is older
    // (its lines are parsed again only when its bytes differ).
    static constexpr std::int64_t kRacySeconds = 2;

    std::shared_ptr<const IniLines> get(const std::filesystem::path& file) {
        const std::optional<FileStamp> stamp = stampOf(file);
        const std::int64_t now = nowSeconds();
        std::lock_guard lock(mutex_);
        if (!stamp) {
            entries_.erase(file.native());
            return nullptr;
        }
        auto it = entries_.find(file.native());
        if (it != entries_.end() && it->second.stamp == *stamp && it->second.settled) return it->second.lines;
        std::string text;
        try {
            text = platform::readFile(file);
        } catch (const platform::IoError&) {
            entries_.erase(file.native());
            return nullptr;
        }
        // A file changed while it was read is read again at the next lookup.
        const std::optional<FileStamp> after = stampOf(file);
        std::shared_ptr<const IniLines> lines;
        if (it != entries_.end() && it->second.text == text) lines = it->second.lines;
        else lines = std::make_shared<const IniLines>(text);
        if (after && *after == *stamp) {
            if (it == entries_.end() && entries_.size() >= kMaxFiles) entries_.clear();
            entries_[file.native()] = Entry{*stamp, lines, std::move(text), stamp->seconds < now - kRacySeconds};
        } else {
            entries_.erase(file.native());
        }
        return lines;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    struct Entry {
        FileStamp stamp;
        std::shared_ptr<const IniLines> lines;
        std::string text;      // the bytes the lines were parsed from
        bool settled = false;  // old enough for its stamp to tell every change
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

IniCache& cache() {
    static IniCache c;
    return c;
}

}  // namespace

IniLines::IniLines(std::string_view text) {
    for (const std::string& line : platform::splitLines(text)) addLine(line);
}

void IniLines::addLine(std::string_view line) {
    ++lineCount_;
    const std::size_t eq = line.find('=');
    const std::string_view key = eq == std::string_view::npos ? line : line.substr(0, eq);
    std::string folded = foldedKey(key);
    if (firstByKey_.find(folded) != firstByKey_.end()) return;  // the first line of a key wins
    const std::string_view rest = eq == std::string_view::npos ? line : line.substr(eq + 1);
    firstByKey_.emplace(std::move(folded), values_.size());
    values_.emplace_back(trimBoth(rest.substr(0, kValueCut)));
}

std::optional<std::string_view> IniLines::find(std::string_view key) const {
    auto it = firstByKey_.find(foldedKey(key));
    if (it == firstByKey_.end()) return std::nullopt;
    return std::string_view(values_[it->second]);
}

std::shared_ptr<const IniLines> iniFile(const std::filesystem::path& file) { return cache().get(file); }

std::optional<std::string> iniValue(const std::filesystem::path& file, std::string_view key) {
    std::shared_ptr<const IniLines> lines = iniFile(file);
    if (!lines) return std::nullopt;
    std::optional<std::string_view> v = lines->find(key);
    if (!v) return std::nullopt;
    return std::string(*v);
}

void clearIniCache() { cache().clear(); }

}  // namespace zx::common
