#include "xbase/lexer.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "platform/codec.h"
#include "xbase/number.h"
#include "platform/text_helpers.h"

namespace zx::xbase {

using namespace zx::platform::literals;

namespace {
bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool endsOperand(Tok k) {
    switch (k) {
        case Tok::Ident: case Tok::Number: case Tok::String: case Tok::True: case Tok::False:
        case Tok::Macro: case Tok::RParen: case Tok::RBracket: case Tok::RBrace:
        case Tok::Inc: case Tok::Dec:
            return true;
        default:
            return false;
    }
}
}  // namespace

bool Lexer::identStart(std::size_t i) const { return i < s_.size() && isAlpha(s_[i]); }
bool Lexer::identChar(std::size_t i) const { return i < s_.size() && (isAlpha(s_[i]) || isDigit(s_[i])); }

Token Lexer::make(Tok k, std::size_t pos, std::size_t len) {
    Token t;
    t.kind = k;
    t.pos = pos;
    i_ = pos + len;
    afterOperand_ = endsOperand(k);
    return t;
}

Token Lexer::lexNumber(std::size_t start) {
    std::size_t i = start;
    Token t;
    t.kind = Tok::Number;
    t.pos = start;
    if (s_[i] == '0' && i + 1 < s_.size() && (s_[i + 1] == 'x' || s_[i + 1] == 'X')) {
        std::size_t j = i + 2;
        std::uint64_t v = 0;
        int digits = 0;
        while (j < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[j]))) {
            int d = isDigit(s_[j]) ? s_[j] - '0' : (std::toupper(static_cast<unsigned char>(s_[j])) - 'A' + 10);
            v = (v << 4) | static_cast<unsigned>(d);
            ++digits;
            ++j;
        }
        if (digits == 0 || digits > 16 || identChar(j)) {
            Token e;
            e.kind = Tok::Error;
            e.pos = start;
            e.text = "número hexadecimal no válido"_w;
            return e;
        }
        t.number = Value::integer(static_cast<std::int64_t>(v));
        i_ = j;
        afterOperand_ = true;
        return t;
    }
    while (i < s_.size() && isDigit(s_[i])) ++i;
    std::size_t intEnd = i;
    bool fraction = false;
    if (i < s_.size() && s_[i] == '.' && i + 1 < s_.size() && isDigit(s_[i + 1])) {
        fraction = true;
        ++i;
        while (i < s_.size() && isDigit(s_[i])) ++i;
    } else if (i < s_.size() && s_[i] == '.' && !(i + 1 < s_.size() && isAlpha(s_[i + 1]))) {
        // "12." : a number with no decimals
        ++i;
    }
    if (identChar(i)) {
        Token e;
        e.kind = Tok::Error;
        e.pos = start;
        e.text = "número no válido"_w;
        return e;
    }
    // Read without the C library, whose numeric locale may not be "C".
    // A whole number too long for the usual ten positions is as wide as its
    // digits and a sign.
    const std::size_t intDigits = intEnd - start;
    const int width = intDigits >= 10 ? static_cast<int>(intDigits) + 1 : 10;
    if (!fraction) {
        std::int64_t whole = 0;
        const auto r = std::from_chars(s_.data() + start, s_.data() + intEnd, whole);
        if (r.ec == std::errc() && intDigits <= 18) {
            t.number = Value::integer(whole);
        } else {
            double d = 0.0;
            std::from_chars(s_.data() + start, s_.data() + intEnd, d);
            t.number = Value::number(d, 0, 0);
        }
        t.number = t.number.withFormat(width, 0);
    } else {
        double d = 0.0;
        std::from_chars(s_.data() + start, s_.data() + i, d);
        const int decimals = static_cast<int>(i - intEnd - 1);
        t.number = Value::number(d, width, decimals);
    }
    i_ = i;
    afterOperand_ = true;
    return t;
}

Token Lexer::lexString(std::size_t start, char close) {
    std::size_t end = s_.find(close, start + 1);
    if (end == std::string_view::npos) {
        Token e;
        e.kind = Tok::Error;
        e.pos = start;
        e.text = "cadena sin cerrar"_w;
        i_ = s_.size();
        return e;
    }
    Token t;
    t.kind = Tok::String;
    t.pos = start;
    t.text = std::string(s_.substr(start + 1, end - start - 1));
    i_ = end + 1;
    afterOperand_ = true;
    return t;
}

// A name, possibly built with macros: ABC, &var, abc&var.def, &var.&w.
Token Lexer::lexName(std::size_t start) {
    Token t;
    t.pos = start;
    std::size_t i = start;
    bool macro = false;
    while (i < s_.size()) {
        if (identStart(i)) {
            std::size_t j = i;
            while (identChar(j)) ++j;
            LexPart p;
            p.text = platform::asciiUpper(s_.substr(i, j - i));
            if (!t.parts.empty() && !t.parts.back().isVar) t.parts.back().text += p.text;
            else t.parts.push_back(std::move(p));
            i = j;
        } else if (s_[i] == '&' && identStart(i + 1)) {
            std::size_t j = i + 1;
            while (identChar(j)) ++j;
            LexPart p;
            p.isVar = true;
            p.text = platform::asciiUpper(s_.substr(i + 1, j - i - 1));
            t.parts.push_back(std::move(p));
            macro = true;
            i = j;
            if (i < s_.size() && s_[i] == '.') ++i;  // the optional terminator
        } else {
            break;
        }
    }
    if (!macro) {
        t.kind = Tok::Ident;
        t.text = t.parts.empty() ? std::string() : t.parts[0].text;
        t.parts.clear();
    } else {
        t.kind = Tok::Macro;
    }
    i_ = i;
    afterOperand_ = true;
    return t;
}

Token Lexer::next() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
    std::size_t p = i_;
    if (p >= s_.size()) return make(Tok::End, p, 0);
    char c = s_[p];
    auto at = [&](std::size_t k) { return p + k < s_.size() ? s_[p + k] : '\0'; };

    if (isAlpha(c)) return lexName(p);
    if (c == '&') {
        if (identStart(p + 1)) return lexName(p);
        if (at(1) == '(') return make(Tok::MacroParen, p, 2);
        Token e = make(Tok::Error, p, 1);
        e.text = "macro '&' incompleta"_w;
        return e;
    }
    if (isDigit(c)) return lexNumber(p);
    if (c == '"' || c == '\'') return lexString(p, c);
    if (c == '[') {
        if (afterOperand_) return make(Tok::LBracket, p, 1);
        return lexString(p, ']');
    }
    if (c == '.') {
        if (isDigit(at(1))) return lexNumber(p);
        // .T. .F. .Y. .N. .AND. .OR. .NOT.
        std::size_t j = p + 1;
        while (j < s_.size() && isAlpha(s_[j])) ++j;
        if (j < s_.size() && s_[j] == '.' && j > p + 1) {
            std::string w = platform::asciiUpper(s_.substr(p + 1, j - p - 1));
            std::size_t len = j - p + 1;
            if (w == "T" || w == "Y") return make(Tok::True, p, len);
            if (w == "F" || w == "N") return make(Tok::False, p, len);
            if (w == "AND") return make(Tok::And, p, len);
            if (w == "OR") return make(Tok::Or, p, len);
            if (w == "NOT") return make(Tok::Not, p, len);
        }
        Token e = make(Tok::Error, p, 1);
        e.text = "'.' inesperado"_w;
        return e;
    }
    switch (c) {
        case '(': return make(Tok::LParen, p, 1);
        case ')': return make(Tok::RParen, p, 1);
        case ']': return make(Tok::RBracket, p, 1);
        case '{': return make(Tok::LBrace, p, 1);
        case '}': return make(Tok::RBrace, p, 1);
        case ',': return make(Tok::Comma, p, 1);
        case '|': return make(Tok::Pipe, p, 1);
        case '@': return make(Tok::At, p, 1);
        case '$': return make(Tok::Dollar, p, 1);
        case '#': return make(Tok::NotEq, p, 1);
        case ':':
            if (at(1) == '=') return make(Tok::Assign, p, 2);
            if (at(1) == ':') return make(Tok::DoubleColon, p, 2);
            return make(Tok::Colon, p, 1);
        case '+':
            if (at(1) == '+') return make(Tok::Inc, p, 2);
            if (at(1) == '=') return make(Tok::PlusAssign, p, 2);
            return make(Tok::Plus, p, 1);
        case '-':
            if (at(1) == '-') return make(Tok::Dec, p, 2);
            if (at(1) == '=') return make(Tok::MinusAssign, p, 2);
            if (at(1) == '>') return make(Tok::Arrow, p, 2);
            return make(Tok::Minus, p, 1);
        case '*':
            if (at(1) == '*') {
                if (at(2) == '=') return make(Tok::PowerAssign, p, 3);
                return make(Tok::Power, p, 2);
            }
            if (at(1) == '=') return make(Tok::StarAssign, p, 2);
            return make(Tok::Star, p, 1);
        case '/':
            if (at(1) == '=') return make(Tok::SlashAssign, p, 2);
            return make(Tok::Slash, p, 1);
        case '%':
            if (at(1) == '=') return make(Tok::PercentAssign, p, 2);
            return make(Tok::Percent, p, 1);
        case '^':
            if (at(1) == '=') return make(Tok::PowerAssign, p, 2);
            return make(Tok::Power, p, 1);
        case '=':
            if (at(1) == '=') return make(Tok::ExactEq, p, 2);
            if (at(1) == '>') return make(Tok::HashArrow, p, 2);
            return make(Tok::Eq, p, 1);
        case '!':
            if (at(1) == '=') return make(Tok::NotEq, p, 2);
            return make(Tok::Not, p, 1);
        case '<':
            if (at(1) == '=') return make(Tok::LessEq, p, 2);
            if (at(1) == '>') return make(Tok::NotEq, p, 2);
            return make(Tok::Less, p, 1);
        case '>':
            if (at(1) == '=') return make(Tok::GreaterEq, p, 2);
            return make(Tok::Greater, p, 1);
        default: {
            Token e = make(Tok::Error, p, 1);
            e.text = "carácter no válido"_w;
            return e;
        }
    }
}

}  // namespace zx::xbase
