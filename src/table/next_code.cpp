/*
 * Steps a code to its next value by splitting it into a fixed head and a numeric tail. nextCode
 * trims the blanks, finds where the tail starts, reads it with valueOf, adds the step and writes
 * the sum back through zeroPadded or as plain text. A number too long for its place, or a result
 * longer than a non-empty input, ends in the overflow flag with an empty code, so callers test the
 * flag before using the code.
 */
#include "table/next_code.h"

#include <algorithm>
#include <cstdint>

namespace zx::table {

namespace {

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) noexcept {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// VAL of a text: its leading digits (blanks before them skipped).
std::int64_t valueOf(std::string_view text) noexcept {
    text = trimmed(text);
    std::int64_t n = 0;
    for (char c : text) {
        if (!isDigit(c)) break;
        // Stops before one more digit could pass the 64-bit range.
        if (n > (INT64_MAX - 9) / 10) break;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

bool allDigits(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

bool zeroPadded(std::int64_t n, std::size_t width, std::string& out) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    // A minus sign takes one of the places: -5 in width 3 gives "-05".
    const std::size_t need = digits.size() + (n < 0 ? 1 : 0);
    if (need > width) return false;
    out = (n < 0 ? "-" : "") + std::string(width - need, '0') + digits;
    return true;
}

NextCode nextCode(std::string_view original, bool zeroFill, std::int64_t step) {
    const std::string_view code = trimmed(original);
    std::size_t start = 0;
    for (char sep : {'-', '.', '*'}) {
        const std::size_t at = code.rfind(sep);
        if (at != std::string_view::npos) {
            start = at;
            break;
        }
    }
    std::size_t digit = start;
    while (digit < code.size() && !isDigit(code[digit])) ++digit;

    NextCode out;
    if (digit < code.size()) {
        const std::string_view tail = code.substr(digit);
        const std::int64_t n = valueOf(tail) + step;
        std::string grown;
        if (zeroFill) {
            if (!zeroPadded(n, tail.size(), grown)) return {{}, true};
        } else {
            grown = std::to_string(n);
            if (grown.size() > tail.size()) return {{}, true};
            grown.resize(tail.size(), ' ');
        }
        // With step 1, "AB09" splits at index 2 and becomes "AB10".
        out.code = std::string(code.substr(0, digit)) + grown;
    } else if (zeroFill && (code.empty() || isDigit(code.front()))) {
        // "12-" comes here, having no digit after its separator: 12 + 1 in width 3 gives "013".
        std::size_t width = code.empty() ? original.size() : code.size();
        if (width == 0) width = 1;
        if (!zeroPadded(valueOf(code) + step, width, out.code)) return {{}, true};
    } else {
        out.code = std::to_string(valueOf(code) + step);
    }
    if (!original.empty() && out.code.size() > original.size()) return {{}, true};
    out.code.resize(std::max(out.code.size(), original.size()), ' ');
    return out;
}

}  // namespace zx::table
