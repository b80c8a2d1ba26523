// Tokens of xBase expression text (internal to the macro compiler).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {

enum class Tok {
    End, Error,
    Ident, Number, String, True, False,
    Macro,       // name&var.suffix / &var (parts in Token::parts)
    MacroParen,  // &(  (the parenthesis is consumed)
    LParen, RParen, LBracket, RBracket, LBrace, RBrace, Comma, Pipe,
    Colon, DoubleColon, Arrow, HashArrow,
    Plus, Minus, Star, Slash, Percent, Power, Inc, Dec,
    Assign, PlusAssign, MinusAssign, StarAssign, SlashAssign, PercentAssign, PowerAssign,
    Eq, ExactEq, NotEq, Less, LessEq, Greater, GreaterEq, Dollar,
    And, Or, Not, At,
};

struct LexPart {
    bool isVar = false;
    std::string text;  // upper case
};

struct Token {
    Tok kind = Tok::End;
    std::size_t pos = 0;
    std::string text;          // identifier (upper case), string bytes, error detail
    Value number;              // Number
    std::vector<LexPart> parts;  // Macro
};

// Streams tokens; `[` is a string after an operator or at the start, an
// index after an operand.
class Lexer {
public:
    explicit Lexer(std::string_view text) : s_(text) {}
    Token next();

private:
    Token make(Tok k, std::size_t pos, std::size_t len);
    Token lexNumber(std::size_t start);
    Token lexString(std::size_t start, char close);
    Token lexName(std::size_t start);
    bool identStart(std::size_t i) const;
    bool identChar(std::size_t i) const;
    std::string_view s_;
    std::size_t i_ = 0;
    bool afterOperand_ = false;
};

}  // namespace zx::xbase
