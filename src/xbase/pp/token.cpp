#include "xbase/pp/token.h"

#include "platform/text_helpers.h"

#include <array>
#include <cstring>

namespace zx::xbase::pp {

bool isIdentStart(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool isIdentChar(unsigned char c) noexcept { return isIdentStart(c) || (c >= '0' && c <= '9'); }

static char upperChar(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool equalsNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperChar(a[i]) != upperChar(b[i])) return false;
    return true;
}

std::uint32_t wordKey(std::string_view text) noexcept {
    std::uint32_t key = 0;
    const std::size_t n = text.size() < 4 ? text.size() : 4;
    for (std::size_t i = 0; i < n; ++i)
        key = (key << 8) | static_cast<unsigned char>(upperChar(text[i]));
    return key | (static_cast<std::uint32_t>(n) << 29);  // short words differ from long ones
}

namespace {

bool isDigit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }
bool isHexDigit(unsigned char c) noexcept {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Dot words: .T. .F. .Y. .N. (logicals) and .AND. .OR. .NOT. (operators).
std::size_t lexDotWord(std::string_view s, std::size_t pos, Token& out) {
    static constexpr std::array<std::string_view, 7> words = {".T.", ".F.", ".Y.", ".N.", ".AND.", ".OR.", ".NOT."};
    for (std::size_t w = 0; w < words.size(); ++w) {
        const auto word = words[w];
        if (pos + word.size() <= s.size() && equalsNoCase(s.substr(pos, word.size()), word)) {
            out.kind = w < 4 ? TokenKind::Logical : TokenKind::Operator;
            out.text.assign(s.substr(pos, word.size()));
            return pos + word.size();
        }
    }
    return pos;
}

constexpr std::array<std::string_view, 21> multiOperators = {
    "...", "**=", ":=", "==", "!=", "<>", "<=", ">=", "->", "++", "--", "+=",
    "-=",  "*=",  "/=", "%=", "^=", "**", "::", "??", "=>"};

}  // namespace

std::size_t lexToken(std::string_view s, std::size_t pos, Token& out) {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    const std::size_t n = s.size();
    std::size_t i = pos;
    if (isIdentStart(c)) {
        while (i < n && isIdentChar(static_cast<unsigned char>(s[i]))) ++i;
        out.kind = TokenKind::Identifier;
    } else if (isDigit(c) || (c == '.' && pos + 1 < n && isDigit(static_cast<unsigned char>(s[pos + 1])))) {
        if (c == '0' && i + 2 < n && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
            isHexDigit(static_cast<unsigned char>(s[i + 2]))) {
            i += 2;
            while (i < n && isHexDigit(static_cast<unsigned char>(s[i]))) ++i;
        } else {
            while (i < n && isDigit(static_cast<unsigned char>(s[i]))) ++i;
            if (i + 1 < n && s[i] == '.' && isDigit(static_cast<unsigned char>(s[i + 1]))) {
                ++i;
                while (i < n && isDigit(static_cast<unsigned char>(s[i]))) ++i;
            }
        }
        out.kind = TokenKind::Number;
    } else if (c == '"' || c == '\'') {
        const auto close = s.find(static_cast<char>(c), pos + 1);
        i = close == std::string_view::npos ? n : close + 1;
        out.kind = TokenKind::String;
    } else if (c == '&' && pos + 1 < n && isIdentStart(static_cast<unsigned char>(s[pos + 1]))) {
        ++i;
        while (i < n && isIdentChar(static_cast<unsigned char>(s[i]))) ++i;
        if (i < n && s[i] == '.') {
            ++i;
            while (i < n && isIdentChar(static_cast<unsigned char>(s[i]))) ++i;
        }
        out.kind = TokenKind::Macro;
    } else if (c == '.') {
        const std::size_t end = lexDotWord(s, pos, out);
        if (end != pos) return end;
        out.kind = TokenKind::Operator;
        i = pos + 1;
        if (i + 1 < n && s[i] == '.' && s[i + 1] == '.') i += 2;  // "..."
    } else {
        out.kind = TokenKind::Operator;
        i = pos + 1;
        for (const auto op : multiOperators) {
            if (s.compare(pos, op.size(), op) == 0) {
                i = pos + op.size();
                break;
            }
        }
    }
    out.text.assign(s.substr(pos, i - pos));
    return i;
}

namespace {

// Whether "[" opens a text after the tokens so far. After a name it indexes,
// unless the name is a keyword and a blank stands between (SEEK [abc]).
bool bracketOpensText(const TokenList& tokens, bool spaceBefore, const KeywordTest& isKeyword) {
    if (tokens.empty()) return true;
    const Token& prev = tokens.back();
    switch (prev.kind) {
        case TokenKind::Identifier:
            return spaceBefore && isKeyword && isKeyword(platform::asciiUpper(prev.text));
        case TokenKind::Macro:
        case TokenKind::Number:
        case TokenKind::String:
        case TokenKind::Logical:
            return false;
        case TokenKind::Operator:
            return !(prev.text == ")" || prev.text == "]" || prev.text == "}");
    }
    return true;
}

}  // namespace

TokenList tokenizeLine(std::string_view line, CommentState& comments, const KeywordTest& isKeyword,
                       bool* hadComment) {
    TokenList tokens;
    bool dropped = false;
    std::size_t i = 0;
    const std::size_t n = line.size();
    bool space = false;
    if (comments.inBlock) {
        const auto close = line.find("*/");
        dropped = true;
        if (close == std::string_view::npos) {
            i = n;
        } else {
            comments.inBlock = false;
            i = close + 2;
            space = true;
        }
    } else {
        std::size_t first = 0;
        while (first < n && isBlank(line[first])) ++first;
        if (first < n && line[first] == '*') {
            if (hadComment) *hadComment = true;
            return tokens;
        }
    }
    while (i < n) {
        const char c = line[i];
        if (isBlank(c)) {
            space = true;
            ++i;
            continue;
        }
        if ((c == '/' && i + 1 < n && line[i + 1] == '/') || (c == '&' && i + 1 < n && line[i + 1] == '&')) {
            dropped = true;
            break;
        }
        if (c == '/' && i + 1 < n && line[i + 1] == '*') {
            dropped = true;
            const auto close = line.find("*/", i + 2);
            if (close == std::string_view::npos) {
                comments.inBlock = true;
                break;
            }
            i = close + 2;
            space = true;
            continue;
        }
        Token tok;
        if (c == '[' && bracketOpensText(tokens, space, isKeyword)) {
            const auto close = line.find(']', i + 1);
            if (close != std::string_view::npos) {
                tok.kind = TokenKind::String;
                tok.text.assign(line.substr(i, close + 1 - i));
                i = close + 1;
            } else {
                tok.kind = TokenKind::Operator;
                tok.text = "[";
                ++i;
            }
        } else {
            i = lexToken(line, i, tok);
        }
        tok.spaceBefore = space && !tokens.empty();
        space = false;
        tokens.push_back(std::move(tok));
    }
    if (hadComment) *hadComment = dropped;
    return tokens;
}

std::string tokensToText(const Token* begin, const Token* end) {
    std::string out;
    std::size_t size = 0;
    for (const Token* t = begin; t != end; ++t) size += t->text.size() + 1;
    out.reserve(size);
    for (const Token* t = begin; t != end; ++t) {
        if (t->spaceBefore && t != begin) out.push_back(' ');
        out += t->text;
    }
    return out;
}

}  // namespace zx::xbase::pp
