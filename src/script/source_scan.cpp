#include "script/source_scan.h"

#include <vector>

#include "platform/codec.h"

namespace zx::script {

namespace {

// Walks the text byte by byte, skipping literals. For every byte outside a
// literal, visit(position, depth) is called before the byte changes the
// depth; visit returning false stops the walk. Answers how the text ended.
template <class Visit>
Balance walk(std::string_view t, Visit&& visit, unsigned char initialLast = 0) {
    std::string closers;  // short nesting stays in the string's own buffer
    unsigned char last = initialLast;  // last significant byte outside literals
    std::size_t i = 0;
    const std::size_t n = t.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (!visit(i, static_cast<int>(closers.size()))) return Balance::Ok;
        if (c == '"' || c == '\'') {
            const std::size_t close = t.find(static_cast<char>(c), i + 1);
            if (close == std::string_view::npos) return Balance::Quotes;
            i = close + 1;
            last = c;
            continue;
        }
        if (c == '[' && !(isIdentChar(last) || last == ')' || last == ']' || last == '}')) {
            // A [text] literal.
            const std::size_t close = t.find(']', i + 1);
            if (close == std::string_view::npos) return Balance::Quotes;
            i = close + 1;
            last = ']';
            continue;
        }
        if (c == '(' || c == '{' || c == '[') {
            closers.push_back(c == '(' ? ')' : c == '{' ? '}' : ']');
        } else if (c == ')' || c == '}' || c == ']') {
            if (closers.empty() || closers.back() != static_cast<char>(c)) return Balance::Brackets;
            closers.pop_back();
        }
        if (c != ' ' && c != '\t') last = c;
        ++i;
    }
    return closers.empty() ? Balance::Ok : Balance::Brackets;
}

bool startsWithAt(std::string_view t, std::size_t i, std::string_view what) noexcept {
    return t.size() - i >= what.size() && t.compare(i, what.size(), what) == 0;
}

bool equalsNoCaseAt(std::string_view t, std::size_t i, std::string_view word) noexcept {
    if (t.size() - i < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (platform::cp1252Upper(static_cast<unsigned char>(t[i + k])) !=
            platform::cp1252Upper(static_cast<unsigned char>(word[k])))
            return false;
    return true;
}

std::size_t skipBlanks(std::string_view t, std::size_t i) noexcept {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    return i;
}

std::size_t skipIdent(std::string_view t, std::size_t i) noexcept {
    if (i >= t.size() || !isIdentStart(static_cast<unsigned char>(t[i]))) return std::string_view::npos;
    while (i < t.size() && isIdentChar(static_cast<unsigned char>(t[i]))) ++i;
    return i;
}

// From an opening bracket at i, the position after its closing one (npos
// when it does not close).
std::size_t skipGroup(std::string_view t, std::size_t i) {
    std::size_t end = std::string_view::npos;
    const Balance b = walk(t.substr(i), [&](std::size_t pos, int depth) {
        const char c = t[i + pos];
        if (pos > 0 && depth == 1 && (c == ')' || c == ']' || c == '}')) {
            end = i + pos + 1;
            return false;
        }
        return true;
    }, 'a');
    if (b == Balance::Quotes) return std::string_view::npos;
    return end;
}

}  // namespace

bool isIdentStart(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0xC0;
}

bool isIdentChar(unsigned char c) noexcept { return isIdentStart(c) || (c >= '0' && c <= '9'); }

bool isIdentifier(std::string_view s) noexcept {
    if (s.empty() || !isIdentStart(static_cast<unsigned char>(s[0]))) return false;
    for (unsigned char c : s)
        if (!isIdentChar(c)) return false;
    return true;
}

std::string upperText(std::string_view s) { return platform::cp1252Upper(s); }

Balance checkBalance(std::string_view text) noexcept {
    return walk(text, [](std::size_t, int) { return true; });
}

SplitResult splitTopLevel(std::string_view text, std::string_view separator) {
    SplitResult r;
    if (separator.empty()) separator = ",";
    std::vector<std::size_t> cuts;
    std::size_t skipUntil = 0;
    r.balance = walk(text, [&](std::size_t i, int depth) {
        if (i < skipUntil) return true;
        if (depth == 0 && startsWithAt(text, i, separator)) {
            cuts.push_back(i);
            skipUntil = i + separator.size();
        }
        return true;
    });
    if (r.balance != Balance::Ok) return r;
    std::size_t start = 0;
    for (std::size_t cut : cuts) {
        r.pieces.emplace_back(text.substr(start, cut - start));
        start = cut + separator.size();
    }
    r.pieces.emplace_back(text.substr(start));
    return r;
}

std::string stripInlineComments(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    std::size_t copied = 0;
    std::size_t resumeAt = 0;
    bool cutRest = false;
    walk(line, [&](std::size_t i, int) {
        if (i < resumeAt) return true;
        const bool blankBefore = i > 0 && (line[i - 1] == ' ' || line[i - 1] == '\t');
        if (line[i] == '/' && startsWithAt(line, i, "//") && blankBefore) {
            out.append(line.substr(copied, i - copied));
            cutRest = true;
            return false;
        }
        if (line[i] == '&' && startsWithAt(line, i, "&&") && blankBefore) {
            out.append(line.substr(copied, i - copied));
            cutRest = true;
            return false;
        }
        if (line[i] == '/' && startsWithAt(line, i, "/*")) {
            const std::size_t close = line.find("*/", i + 2);
            if (close != std::string_view::npos) {
                out.append(line.substr(copied, i - copied));
                copied = close + 2;
                resumeAt = copied;
            }
        }
        return true;
    });
    if (!cutRest) out.append(line.substr(copied));
    return out;
}

std::size_t findTopLevel(std::string_view text, std::string_view needle, std::size_t from) noexcept {
    std::size_t found = std::string_view::npos;
    walk(text, [&](std::size_t i, int depth) {
        if (i >= from && depth == 0 && startsWithAt(text, i, needle)) {
            found = i;
            return false;
        }
        return true;
    });
    return found;
}

std::size_t findTopLevelWord(std::string_view text, std::string_view word, std::size_t from) noexcept {
    std::size_t found = std::string_view::npos;
    walk(text, [&](std::size_t i, int depth) {
        if (i < from || depth != 0) return true;
        if (!equalsNoCaseAt(text, i, word)) return true;
        const bool startOk = i == 0 || !isIdentChar(static_cast<unsigned char>(text[i - 1]));
        const std::size_t after = i + word.size();
        const bool endOk = after >= text.size() || !isIdentChar(static_cast<unsigned char>(text[after]));
        if (startOk && endOk) {
            found = i;
            return false;
        }
        return true;
    });
    return found;
}

std::string rewriteAssignment(std::string_view statement) {
    const std::string_view t = statement;
    std::size_t i = skipBlanks(t, 0);
    // The target's head: ::member, &macro, &(expr), name or alias->name.
    if (startsWithAt(t, i, "::")) {
        i = skipIdent(t, i + 2);
    } else if (i < t.size() && t[i] == '&') {
        if (i + 1 < t.size() && t[i + 1] == '(') {
            i = skipGroup(t, i + 1);
        } else {
            i = skipIdent(t, i + 1);
            if (i != std::string_view::npos && i < t.size() && t[i] == '.') ++i;
        }
    } else {
        i = skipIdent(t, i);
        if (i != std::string_view::npos) {
            const std::size_t arrow = skipBlanks(t, i);
            if (startsWithAt(t, arrow, "->")) i = skipIdent(t, skipBlanks(t, arrow + 2));
        }
    }
    if (i == std::string_view::npos) return std::string(statement);
    // Any number of [index] and :member parts.
    for (;;) {
        const std::size_t j = skipBlanks(t, i);
        if (j < t.size() && t[j] == '[') {
            i = skipGroup(t, j);
            if (i == std::string_view::npos) return std::string(statement);
            continue;
        }
        if (j + 1 < t.size() && t[j] == ':' && t[j + 1] != '=' && t[j + 1] != ':') {
            const std::size_t k = skipIdent(t, skipBlanks(t, j + 1));
            if (k == std::string_view::npos) return std::string(statement);
            i = k;
            continue;
        }
        i = j;
        break;
    }
    if (i >= t.size() || t[i] != '=' || (i + 1 < t.size() && t[i + 1] == '=')) return std::string(statement);
    std::string out(statement.substr(0, i));
    out += ":=";
    out.append(statement.substr(i + 1));
    return out;
}

ForParts parseForStatement(std::string_view text) {
    ForParts p;
    std::size_t assign = findTopLevel(text, ":=");
    std::size_t valueFrom = assign == std::string_view::npos ? 0 : assign + 2;
    if (assign == std::string_view::npos) {
        // A lone "=" (not part of "==", "<=", ">=", "!=").
        std::size_t from = 0;
        for (;;) {
            const std::size_t eq = findTopLevel(text, "=", from);
            if (eq == std::string_view::npos) return p;
            const bool pairedAfter = eq + 1 < text.size() && text[eq + 1] == '=';
            const bool pairedBefore = eq > 0 && (text[eq - 1] == '=' || text[eq - 1] == '<' ||
                                                 text[eq - 1] == '>' || text[eq - 1] == '!');
            if (!pairedAfter && !pairedBefore) {
                assign = eq;
                valueFrom = eq + 1;
                break;
            }
            from = eq + (pairedAfter ? 2 : 1);
        }
    }
    const std::string_view var = trimBlanks(text.substr(0, assign));
    if (!isIdentifier(var)) return p;
    const std::size_t to = findTopLevelWord(text, "TO", valueFrom);
    if (to == std::string_view::npos) return p;
    const std::string_view start = trimBlanks(text.substr(valueFrom, to - valueFrom));
    if (start.empty()) return p;
    const std::size_t endFrom = to + 2;
    const std::size_t step = findTopLevelWord(text, "STEP", endFrom);
    const std::string_view end =
        trimBlanks(text.substr(endFrom, step == std::string_view::npos ? std::string_view::npos : step - endFrom));
    if (end.empty()) return p;
    std::string_view stepText;
    if (step != std::string_view::npos) {
        stepText = trimBlanks(text.substr(step + 4));
        if (stepText.empty()) return p;
    }
    p.variable = upperText(var);
    p.start = std::string(start);
    p.end = std::string(end);
    p.step = std::string(stepText);
    p.ok = true;
    return p;
}

}  // namespace zx::script
