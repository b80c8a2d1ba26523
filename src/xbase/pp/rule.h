// A #command / #translate rule: its match pattern and its result pattern.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/pp/token.h"

namespace zx::xbase::pp {

enum class MatchMarker : std::uint8_t {
    Regular,     // <x>      one expression
    List,        // <x,...>  expressions separated by commas
    Restricted,  // <x: a, b> one of the words
    Wild,        // <*x*>    the rest of the statement
    Extended,    // <(x)>    a name (file names) or an expression in brackets
    Minimal,     // <!x!>    one name
};

enum class ResultMarker : std::uint8_t {
    Regular,     // <x>    the matched text
    Dumb,        // #<x>   the whole match as one text ("" when none)
    Normal,      // <"x">  each element as a text
    Smart,       // <(x)>  as a text unless bracketed, a macro or a literal
    Blockify,    // <{x}>  each element as a code block
    Logify,      // <.x.>  .T. when matched, else .F.
};

struct MatchItem {
    enum class Type : std::uint8_t { Literal, Marker, Optional };
    Type type = Type::Literal;
    Token literal;                              // Literal
    MatchMarker marker = MatchMarker::Regular;  // Marker
    int slot = -1;                              // Marker
    std::vector<TokenList> words;               // Restricted: the alternatives
    std::vector<MatchItem> children;            // Optional
    // Marker: the literals that may come right after it; an expression stops
    // before any of them.
    std::vector<Token> follow;
};

struct ResultItem {
    enum class Type : std::uint8_t { Literal, Marker, Group };
    Type type = Type::Literal;
    Token literal;                                // Literal
    ResultMarker marker = ResultMarker::Regular;  // Marker
    int slot = -1;                                // Marker
    bool spaceBefore = false;                     // Marker, Group
    std::vector<ResultItem> children;             // Group
};

enum class RuleKind : std::uint8_t { Command, Translate };

struct Rule {
    RuleKind kind = RuleKind::Command;
    bool exact = false;  // #xcommand/#xtranslate: words compared in full
    std::vector<MatchItem> pattern;
    std::vector<ResultItem> result;
    std::vector<std::string> slotNames;
    std::uint32_t order = 0;  // later rules are tried first; also the origin of its tokens
    std::string text;         // the directive's body as written
};

// Builds a rule from the text after the directive name ("<match> => <result>").
// Throws PreprocessError with the reason when the text is not a valid rule.
Rule parseRule(std::string_view body, RuleKind kind, bool exact);

// Keyword comparison of the preprocessor: without case; for the non-x forms
// a word of four or more letters may stand for a longer keyword it begins.
bool keywordMatches(std::string_view input, std::string_view keyword, bool exact) noexcept;

// Whether an input token equals a literal of a pattern.
bool literalMatches(const Token& input, const Token& literal, bool exact) noexcept;

// Identifier literals of a pattern, upper case (they are the keywords after
// which "[" opens a text).
void collectKeywords(const std::vector<MatchItem>& items, std::vector<std::string>& out);

}  // namespace zx::xbase::pp
