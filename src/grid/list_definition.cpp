/*
 * Turns the text of a definition into an ordered list of key, value and bracket lines, and answers
 * lookups on that list. Parsing does no checking: a line of any shape becomes an entry, and how a
 * value is read is decided when it is asked for. The lookups share one linear search, so the first
 * matching line decides the text, logical and numeric answers alike.
 */
#include "grid/list_definition.h"

#include <algorithm>
#include <cctype>

namespace zx::grid {

std::string_view trimmed(std::string_view s) noexcept {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string> splitNames(std::string_view list) {
    std::vector<std::string> out;
    std::size_t from = 0;
    // The bound includes size() so that a trailing comma leads to one last empty part, which is
    // dropped: "A, ,B," gives "A" and "B".
    while (from <= list.size()) {
        const std::size_t comma = list.find(',', from);
        const std::string_view part = trimmed(list.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (!part.empty()) out.emplace_back(part);
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return out;
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string upperText(std::string_view s) {
    std::string out(s);
    // toupper needs a non-negative value, so characters above 127 pass through unsigned char
    // first.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool definitionTrue(std::string_view value) { return upperText(trimmed(value)).starts_with(".T."); }

namespace {

DefinitionLine parseLine(std::string_view line) {
    // The comment is cut before ":=" and "[" are looked for, so neither counts inside a comment,
    // and a value holding "//" ends there.
    if (const std::size_t comment = line.find("//"); comment != std::string_view::npos) line = line.substr(0, comment);
    DefinitionLine out;
    const std::size_t mark = line.find(":=");
    if (mark == std::string_view::npos) {
        out.key = upperText(trimmed(line));
    } else {
        out.key = upperText(trimmed(line.substr(0, mark)));
        std::string_view rest = line.substr(mark + 2);
        // "A := B := C" gives key "A" and value " B "; the blanks stay for the readers to trim.
        if (const std::size_t next = rest.find(":="); next != std::string_view::npos) rest = rest.substr(0, next);
        out.value = std::string(rest);
    }
    if (line.find('[') != std::string_view::npos) {
        std::string whole(line);
        for (std::size_t p; (p = whole.find(":=")) != std::string::npos;) whole.erase(p, 2);
        out.bracketLine = std::move(whole);
    }
    return out;
}

}  // namespace

ListDefinition ListDefinition::parse(std::string_view text) {
    ListDefinition d;
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '\r') clean.push_back(c);
    std::string_view rest(clean);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // Blank lines keep their entry, so entry positions match the line positions of the text.
        d.lines_.push_back(trimmed(line).empty() ? DefinitionLine{} : parseLine(line));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return d;
}

const DefinitionLine* ListDefinition::find(std::string_view key) const {
    const std::string k = upperText(trimmed(key));
    // Blank lines are stored under an empty key, so without this test a blank request would match
    // one of them.
    if (k.empty()) return nullptr;
    const auto it = std::find_if(lines_.begin(), lines_.end(), [&](const DefinitionLine& l) { return l.key == k; });
    return it == lines_.end() ? nullptr : &*it;
}

std::optional<std::string> ListDefinition::value(std::string_view key) const {
    if (const DefinitionLine* l = find(key)) return l->value;
    return std::nullopt;
}

bool ListDefinition::logical(std::string_view key, bool otherwise) const {
    const DefinitionLine* l = find(key);
    return l == nullptr ? otherwise : definitionTrue(l->value);
}

double ListDefinition::number(std::string_view key, double otherwise) const {
    const auto v = value(key);
    if (!v) return otherwise;
    try {
        // stod reads the leading number and ignores what follows, so "12 px" gives 12. A present
        // but blank value throws and gives 0, not `otherwise`.
        return std::stod(std::string(trimmed(*v)));
    } catch (...) {
        return 0;
    }
}

bool ListDefinition::isSet(std::string_view key) const {
    const DefinitionLine* l = find(key);
    return l != nullptr && !trimmed(l->value).empty();
}

}  // namespace zx::grid
