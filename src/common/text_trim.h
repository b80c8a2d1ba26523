// Trimming as the script language's TRIM, LTRIM and ALLTRIM do it: a
// trailing trim drops blanks; a leading trim drops blanks, tabs, CR and LF.
#pragma once

#include <string_view>

namespace zx::common {

inline std::string_view trimRight(std::string_view s) noexcept {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

inline std::string_view trimLeft(std::string_view s) noexcept {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    return s.substr(i);
}

inline std::string_view trimBoth(std::string_view s) noexcept { return trimLeft(trimRight(s)); }

}  // namespace zx::common
