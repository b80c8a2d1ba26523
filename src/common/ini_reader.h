// Key and value lines ("KEY=value", no sections) as the program's INI files
// hold them.
//
// A line's key is the text before its first "=", trimmed; a line without
// "=" is its own key. Keys are compared without case, against the whole
// key: TRACER does not match a TRACERSQL line. The first line of a key wins.
// Its value is the text after the first "=" (the whole line when there is
// none), cut to 200 characters, then trimmed. CR LF, LF and CR all end a
// line.
//
// Reading a file goes through a process-wide cache keyed by the resolved
// path and checked against the file's modification time, size and inode at
// every lookup, so a changed file is read again at once. A file modified in
// the last two seconds is always read again (its time stamp may not yet
// tell a further change).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zx::common {

class IniLines {
public:
    static constexpr std::size_t kValueCut = 200;

    IniLines() = default;
    explicit IniLines(std::string_view text);

    // The value of the first line of the key; nothing when no line has it.
    std::optional<std::string_view> find(std::string_view key) const;
    std::size_t lineCount() const noexcept { return lineCount_; }

private:
    void addLine(std::string_view line);

    std::vector<std::string> values_;
    std::unordered_map<std::string, std::size_t> firstByKey_;  // folded key -> index in values_
    std::size_t lineCount_ = 0;
};

// The lines of a file, read through the cache; null when the file does not
// exist or cannot be read (a folder, no permission).
std::shared_ptr<const IniLines> iniFile(const std::filesystem::path& file);

// The value of the key in the file; nothing when the file cannot be read or
// holds no line of the key.
std::optional<std::string> iniValue(const std::filesystem::path& file, std::string_view key);

// Forgets every cached file.
void clearIniCache();

}  // namespace zx::common
