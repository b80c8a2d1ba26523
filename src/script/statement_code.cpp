#include "script/statement_code.h"

#include <array>

#include "script/source_scan.h"

namespace zx::script {

namespace {

bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// One word of the upper-cased line: [begin, end).
struct Word {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view text;
};

Word wordAt(std::string_view u, std::size_t from) {
    Word w;
    std::size_t i = from;
    while (i < u.size() && isBlank(u[i])) ++i;
    w.begin = i;
    while (i < u.size() && !isBlank(u[i]) && u[i] != '(') ++i;
    w.end = i;
    w.text = u.substr(w.begin, w.end - w.begin);
    return w;
}

// The word is followed by a blank (keywords written with a trailing blank).
bool blankAfter(std::string_view u, const Word& w) { return w.end < u.size() && isBlank(u[w.end]); }

// `word` is `full` shortened to at least `minimum` letters.
bool abbreviates(std::string_view word, std::string_view full, std::size_t minimum) {
    return word.size() >= minimum && word.size() <= full.size() && full.substr(0, word.size()) == word;
}

// The original text after a word and the blanks that follow it.
std::string textAfter(std::string_view original, std::size_t end) {
    return trimCopy(original.substr(end < original.size() ? end : original.size()));
}

}  // namespace

Statement classifyStatement(std::string_view statement) {
    Statement s;
    const std::string_view line = trimBlanks(statement);
    const std::string upper = upperText(line);
    const std::string_view u = upper;
    const Word w1 = wordAt(u, 0);
    const Word w2 = wordAt(u, w1.end);
    const std::string_view k = w1.text;

    auto set = [&](int c, Keyword kw, std::string text = {}) {
        s.code = c;
        s.keyword = kw;
        s.text = std::move(text);
        return s;
    };

    if (k == "STATIC" && blankAfter(u, w1)) return set(code::Static, Keyword::Static, textAfter(line, w1.end));
    if ((k == "LOCAL" || k == "PRIVATE") && blankAfter(u, w1))
        return set(code::Local, Keyword::Local, textAfter(line, w1.end));
    if (abbreviates(k, "RETURN", 4)) return set(code::Return, Keyword::Return, textAfter(line, w1.end));
    if (k == "IF" && blankAfter(u, w1)) return set(code::If, Keyword::If, textAfter(line, w1.end));
    if (k == "ENDIF") return set(code::EndIf, Keyword::EndIf);
    if (k == "ELSEIF" && blankAfter(u, w1)) return set(code::ElseIf, Keyword::ElseIf, textAfter(line, w1.end));
    if (k == "ELSE") return set(code::Else, Keyword::Else);
    if (k == "DO" && w2.text == "WHILE" && blankAfter(u, w2))
        return set(code::DoWhile, Keyword::DoWhile, textAfter(line, w2.end));
    if (k == "WHILE" && blankAfter(u, w1)) return set(code::DoWhile, Keyword::DoWhile, textAfter(line, w1.end));
    if (k == "ENDDO" || (k == "END" && w2.text == "DO")) return set(code::EndDo, Keyword::EndDo);
    if (k == "EXIT") return set(code::Exit, Keyword::Exit);
    if (k == "LOOP") return set(code::Loop, Keyword::Loop);
    if ((k == "DO" && w2.text == "CASE") || k == "DOCASE")
        return set(code::If, Keyword::DoCase, std::string(kDoCaseText));
    if (k == "ENDCASE" || (k == "END" && w2.text == "CASE")) return set(code::EndIf, Keyword::EndCase);
    if (k == "CASE" && blankAfter(u, w1)) return set(code::ElseIf, Keyword::Case, textAfter(line, w1.end));
    if (abbreviates(k, "OTHERWISE", 5)) return set(code::Else, Keyword::Otherwise);
    if (k == "FOR" && blankAfter(u, w1)) return set(code::For, Keyword::For, textAfter(line, w1.end));
    if (k == "NEXT") return set(code::Next, Keyword::Next);
    if (k == "END") return set(code::EndIf, Keyword::End);
    return set(code::Expression, Keyword::None, std::string(line));
}

std::string_view keywordOfCode(int c) noexcept {
    static constexpr std::array<std::string_view, 19> table = {
        "",         "",       "RETURN",   "ELSEIF",   "IF",        "DO WHILE", "END DO",
        "ELSE",     "EXIT",   "LOOP",     "FOR",      "NEXT",      "DO CASE",  "END CASE",
        "ENDIF",    "CASE",   "OTHERWISE", "LOCAL",   "STATIC"};
    if (c < 0 || c >= static_cast<int>(table.size())) return "";
    return table[static_cast<std::size_t>(c)];
}

bool isFunctionHeader(std::string_view line, std::size_t* nameStart) {
    const std::string upper = upperText(trimBlanks(line));
    const std::string_view u = upper;
    if (u.find("->") != std::string_view::npos) return false;
    Word w = wordAt(u, 0);
    if (w.text == "STATIC") w = wordAt(u, w.end);
    if (!abbreviates(w.text, "FUNCTION", 4) && !abbreviates(w.text, "PROCEDURE", 4)) return false;
    // The keyword is followed by a blank (the name comes next) or ends the
    // line (a header without a name).
    if (w.end < u.size() && !blankAfter(u, w)) return false;
    if (nameStart) *nameStart = w.end;
    return true;
}

}  // namespace zx::script
