// Regular expressions over PCRE2, byte by byte: texts are Windows-1252, so
// the UTF mode stays off and "." or a class matches one byte. Case-blind
// matching folds the code page's letters (á/Á, ñ/Ñ) through PCRE2's
// character tables built for it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zx::xbase::io {

struct RegexError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RegexFlags {
    bool caseInsensitive = false;
    bool multiLine = false;  // "^" and "$" also at line ends
    bool dotAll = false;     // "." also matches a line end
    bool operator==(const RegexFlags&) const = default;
};

struct RegexCapture {
    bool matched = false;  // an optional group that took no part is unmatched
    std::size_t offset = 0;
    std::string text;
};

// groups[0] is the whole match, then one entry per capture group.
struct RegexMatch {
    std::vector<RegexCapture> groups;
};

class Regex {
public:
    // Compiled patterns are kept in a small process-wide cache; compiling
    // the same pattern with the same flags again takes it from there.
    // Throws RegexError for a bad pattern.
    static std::shared_ptr<const Regex> compile(std::string_view pattern, RegexFlags flags = {});

    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // The first match at or after `start`.
    std::optional<RegexMatch> search(std::string_view subject, std::size_t start = 0) const;
    // Whether the pattern matches the whole subject.
    bool fullMatch(std::string_view subject) const;
    // Every match from left to right (at most `maxMatches` when not 0).
    std::vector<RegexMatch> searchAll(std::string_view subject, std::size_t maxMatches = 0) const;

    int captureCount() const noexcept { return captures_; }
    const std::string& pattern() const noexcept { return pattern_; }

    // Entries in the cache (for tests).
    static std::size_t cacheSize();
    static void clearCache();

private:
    struct Code;
    Regex(std::string pattern, RegexFlags flags);
    std::optional<RegexMatch> run(std::string_view subject, std::size_t start, unsigned options) const;

    std::string pattern_;
    RegexFlags flags_;
    std::unique_ptr<Code> code_;
    int captures_ = 0;
};

}  // namespace zx::xbase::io
