// Tokens of xBase source text as the preprocessor sees them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zx::xbase::pp {

enum class TokenKind : std::uint8_t {
    Identifier,  // names and keywords (bytes above 0x7F count as letters)
    Number,      // 12, 1.5, .5, 0x1F
    String,      // the text with its delimiters: "a", 'a', [a]
    Macro,       // &name, &name., &name.suffix
    Logical,     // .T. .F. .Y. .N.
    Operator,    // punctuation and operators, .AND. .OR. .NOT. included
};

struct Token {
    TokenKind kind = TokenKind::Operator;
    bool spaceBefore = false;  // white space stood before it in the source
    // Which rule or define wrote it (0: the source). A rule is not applied
    // again at a token it wrote itself, so "SHOW <x> => Show( <x> )" ends.
    std::uint32_t origin = 0;
    std::string text;

    bool isOp(std::string_view op) const { return kind == TokenKind::Operator && text == op; }
};

using TokenList = std::vector<Token>;

bool isIdentStart(unsigned char c) noexcept;
bool isIdentChar(unsigned char c) noexcept;

bool equalsNoCase(std::string_view a, std::string_view b) noexcept;

// Lookup key of a word: its first four characters, upper case, packed.
std::uint32_t wordKey(std::string_view text) noexcept;

// Reads one token at `pos` (which is not white space): identifiers, numbers,
// texts in double or single quotes, macros, dot words and operators. "[" is
// returned as an operator: whether it opens a text is the caller's choice.
// A text without its closing quote runs to the end of the line. Returns the
// position after the token.
std::size_t lexToken(std::string_view line, std::size_t pos, Token& out);

// Comment state carried from one line to the next ("/*" without "*/").
struct CommentState {
    bool inBlock = false;
};

// Decides, for "[" after an identifier and a blank, whether the identifier
// is a keyword (then "[" opens a text, as in SEEK [abc]) or a name being
// indexed.
using KeywordTest = std::function<bool(std::string_view upperWord)>;

// Splits a line of source into tokens. Comments are dropped: "//" and "&&"
// to the end of the line, "/* ... */" (carried over lines by `comments`) and
// a line whose first character is "*". "[" opens a text unless it follows a
// name, a macro or a closing bracket (then it indexes); after a keyword and
// a blank it opens a text. `hadComment` tells
// whether anything was dropped.
TokenList tokenizeLine(std::string_view line, CommentState& comments, const KeywordTest& isKeyword,
                       bool* hadComment = nullptr);

// The text of tokens, one blank where the source had white space.
std::string tokensToText(const Token* begin, const Token* end);
inline std::string tokensToText(const TokenList& tokens) {
    return tokensToText(tokens.data(), tokens.data() + tokens.size());
}

}  // namespace zx::xbase::pp
