// The text helpers every area shares, over std::string and string_view
// alike (a std::string converts to string_view; the trims answer views into
// the text given, the case changes answer new text).
//
// Trimming as the language does it: TRIM drops trailing blanks; LTRIM drops
// leading blanks, tabs, CR and LF; ALLTRIM does both. Names (variables,
// members, keys) are trimmed of blanks and tabs at both ends, expression
// texts of all white space.
//
// Case: asciiUpper/asciiLower change only the letters A-Z (file names,
// keywords, identifiers of outside formats); cp1252Upper/cp1252Lower
// (platform/codec.h, included here) fold the whole code page as UPPER and
// LOWER do (á/Á, ñ/Ñ ...).
//
// Header-only, below the runtime: the preprocessor and the table engine,
// which do not link the runtime core, use it too.
#pragma once

#include <string>
#include <string_view>

#include "platform/codec.h"

namespace zx::platform {

// TRIM / RTRIM.
inline std::string_view trimRight(std::string_view s) noexcept {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

// LTRIM.
inline std::string_view trimLeft(std::string_view s) noexcept {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    return s.substr(i);
}

// ALLTRIM.
inline std::string_view trimBoth(std::string_view s) noexcept { return trimLeft(trimRight(s)); }

// White space (blanks, tabs, CR, LF) dropped at both ends: expression and
// directive texts.
inline std::string_view trimSpace(std::string_view s) noexcept {
    std::size_t b = 0;
    std::size_t e = s.size();
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (b < e && space(s[b])) ++b;
    while (e > b && space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// A name as written: blanks and tabs dropped at both ends.
inline std::string_view trimBlanks(std::string_view s) noexcept {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Only the space character dropped at both ends (fields of fixed-width
// records, names in lists).
inline std::string_view stripSpaces(std::string_view s) noexcept {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The text with a-z made A-Z; every other byte as it is.
inline std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The text with A-Z made a-z; every other byte as it is.
inline std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace zx::platform
