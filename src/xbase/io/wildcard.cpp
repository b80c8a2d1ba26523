#include "xbase/io/wildcard.h"

#include "platform/codec.h"

namespace zx::xbase::io {

namespace {

bool sameChar(char a, char b) noexcept {
    return platform::cp1252Upper(static_cast<unsigned char>(a)) ==
           platform::cp1252Upper(static_cast<unsigned char>(b));
}

// Iterative glob match with one back-track point for the last "*".
bool globMatches(std::string_view mask, std::string_view name) noexcept {
    std::size_t m = 0, n = 0;
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && sameChar(mask[m], name[n])))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace

bool hasWildcards(std::string_view text) noexcept {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool maskMatches(std::string_view mask, std::string_view name) noexcept {
    if (mask.empty()) return false;
    if (mask == "*.*" || mask == "*") return true;
    if (mask.back() == '.' && mask != "." && mask != "..") {
        if (name.find('.') != std::string_view::npos) return false;
        return globMatches(mask.substr(0, mask.size() - 1), name);
    }
    if (globMatches(mask, name)) return true;
    // "NAME.*" also matches "NAME" without an extension.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return globMatches(mask.substr(0, mask.size() - 2), name);
    return false;
}

}  // namespace zx::xbase::io
