// List definitions: texts of lines "KEY := value" that describe a list
// window (.LBX) or a paged browse (.BRW), and the keys other areas keep in
// the same form.
//
// A line holds a key, ":=" and a value. Keys are compared without case and
// without the blanks around them; the value is kept as written, up to the
// next ":=" or the end of the line. "//" starts a comment anywhere, values
// included. A line without ":=" is a key of its own (trimmed, upper case)
// with an empty value; a blank line is an entry with an empty key. CRs are
// dropped; lines end with LF. When a key is written twice, the first line
// counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx::grid {

struct DefinitionLine {
    std::string key;          // upper case, trimmed ("" for a blank line)
    std::string value;        // as written
    std::string bracketLine;  // the line without its ":=" when it holds "[", else ""
};

class ListDefinition {
public:
    ListDefinition() = default;
    static ListDefinition parse(std::string_view text);

    const std::vector<DefinitionLine>& lines() const noexcept { return lines_; }
    // The first line of the key (any case, blanks around ignored).
    const DefinitionLine* find(std::string_view key) const;
    // The key's value, nothing when the key is missing.
    std::optional<std::string> value(std::string_view key) const;
    // The key's value, "" when missing.
    std::string text(std::string_view key) const { return value(key).value_or(std::string()); }
    // A logical key: a value that, trimmed and upper case, begins with
    // ".T."; `otherwise` when the key is missing.
    bool logical(std::string_view key, bool otherwise = false) const;
    // A numeric key; `otherwise` when missing, 0 when it is no number.
    double number(std::string_view key, double otherwise = 0) const;
    // Whether the key's value is set (present and not blank).
    bool isSet(std::string_view key) const;

private:
    std::vector<DefinitionLine> lines_;
};

// Whether a text value reads as true: trimmed and upper case, it begins
// with ".T.".
bool definitionTrue(std::string_view value);
// Blanks (spaces, tabs) cut at both ends.
std::string_view trimmed(std::string_view s) noexcept;
std::string upperText(std::string_view s);
// A key number written with two digits at least ("SUB03", "COL12").
std::string twoDigits(int n);
// The trimmed, non-empty items of a comma list.
std::vector<std::string> splitNames(std::string_view list);

}  // namespace zx::grid
