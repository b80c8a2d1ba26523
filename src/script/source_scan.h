// Scanning one line of script text: quotes, brackets, comments, words.
//
// Texts are Windows-1252 bytes. A string literal is "...", '...' or
// [...] where "[" cannot be an index (it does not follow a name, a number
// or a closing bracket). Separators, "=" signs and keywords count only
// outside literals and, where said, at bracket depth 0.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_helpers.h"

namespace zx::script {

enum class Balance {
    Ok,
    Brackets,  // (, { and [ do not pair with ), } and ]
    Quotes,    // a literal is not closed
};

// Whether the brackets and quotes of an expression pair up.
Balance checkBalance(std::string_view text) noexcept;

struct SplitResult {
    std::vector<std::string> pieces;
    Balance balance = Balance::Ok;
};

// Cuts the text at every separator that stands outside literals at bracket
// depth 0. Pieces are not trimmed; a text that begins with the separator
// gives an empty first piece. Unbalanced text gives no pieces.
SplitResult splitTopLevel(std::string_view text, std::string_view separator);

// Removes " //" (or TAB "//") and all after it, "/* ... */" parts, and
// " &&" and all after it, outside literals.
std::string stripInlineComments(std::string_view line);

// Blanks and tabs trimmed at both ends.
using platform::trimBlanks;
inline std::string trimCopy(std::string_view s) { return std::string(trimBlanks(s)); }

// ASCII/Windows-1252 upper case.
std::string upperText(std::string_view s);

bool isIdentStart(unsigned char c) noexcept;
bool isIdentChar(unsigned char c) noexcept;
bool isIdentifier(std::string_view s) noexcept;

// The position of `word` (compared without case) as a whole word outside
// literals at bracket depth 0, from `from` on; npos when absent.
std::size_t findTopLevelWord(std::string_view text, std::string_view word, std::size_t from = 0) noexcept;

// The position of the first `needle` outside literals at depth 0 (npos).
std::size_t findTopLevel(std::string_view text, std::string_view needle, std::size_t from = 0) noexcept;

// Statement-level "=" assignment: when the statement is a target (a name,
// an alias->name, ::member, followed by any [index] and :member parts)
// then a lone "=", the "=" is turned into ":=". Anything else is returned
// unchanged (a comparison written as a statement stays one).
std::string rewriteAssignment(std::string_view statement);

// The FOR statement text (without the word FOR) cut into its parts.
struct ForParts {
    std::string variable;  // upper case
    std::string start;
    std::string end;
    std::string step;      // empty: 1
    bool ok = false;
};
ForParts parseForStatement(std::string_view text);

}  // namespace zx::script
