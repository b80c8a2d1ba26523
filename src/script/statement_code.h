// Statement codes of a compiled script line and the keywords that give them.
#pragma once

#include <string>
#include <string_view>

namespace zx::script {

namespace code {
inline constexpr int Expression = 1;
inline constexpr int Return = 2;
inline constexpr int ElseIf = 3;     // ELSEIF, CASE
inline constexpr int If = 4;         // IF, DO CASE
inline constexpr int DoWhile = 5;    // DO WHILE, WHILE
inline constexpr int EndDo = 6;
inline constexpr int Else = 7;       // ELSE, OTHERWISE
inline constexpr int Exit = 8;
inline constexpr int Loop = 9;
inline constexpr int For = 10;
inline constexpr int Next = 11;
inline constexpr int DoCase = 12;    // keyword table only
inline constexpr int EndCase = 13;   // keyword table only
inline constexpr int EndIf = 14;     // ENDIF, ENDCASE, END
inline constexpr int Case = 15;      // keyword table only
inline constexpr int Otherwise = 16; // keyword table only
inline constexpr int Local = 17;     // LOCAL, PRIVATE
inline constexpr int Static = 18;
}  // namespace code

// The code text kept for DO CASE (its test always fails).
inline constexpr std::string_view kDoCaseText = ".f.";

enum class Keyword {
    None,
    Static, Local, Return, If, EndIf, ElseIf, Else, DoWhile, EndDo, Exit, Loop,
    DoCase, EndCase, Case, Otherwise, For, Next, End,
};

struct Statement {
    int code = code::Expression;
    Keyword keyword = Keyword::None;
    std::string text;  // the code text
};

// The statement code of a trimmed statement. A keyword is a whole word: it
// ends at a blank, "(" or the end of the line (keywords written with a
// trailing blank, such as "IF " and "FOR ", need the blank). RETURN may be
// shortened to RETU and OTHERWISE to OTHER.
Statement classifyStatement(std::string_view statement);

// The keyword a code is shown with when a line is rebuilt from its code
// ("" for expressions and unknown codes).
std::string_view keywordOfCode(int code) noexcept;

// Whether a trimmed line declares a function: FUNCTION or PROCEDURE
// (shortened to four letters or more), optionally after STATIC, and no
// "->" in the line. `nameStart` receives where the name begins.
bool isFunctionHeader(std::string_view line, std::size_t* nameStart = nullptr);

}  // namespace zx::script
