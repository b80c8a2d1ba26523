// Tokens of source lines: kinds, texts, bracket texts, comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xbase/pp/token.h"

namespace zx::xbase::pp {
namespace {

// Tokens written as "kind:text" with kinds I N S M L O.
std::vector<std::string> describe(const TokenList& tokens) {
    std::vector<std::string> out;
    for (const Token& t : tokens) {
        const char* kind = "";
        switch (t.kind) {
            case TokenKind::Identifier: kind = "I"; break;
            case TokenKind::Number: kind = "N"; break;
            case TokenKind::String: kind = "S"; break;
            case TokenKind::Macro: kind = "M"; break;
            case TokenKind::Logical: kind = "L"; break;
            case TokenKind::Operator: kind = "O"; break;
        }
        out.push_back(std::string(kind) + ":" + t.text);
    }
    return out;
}

KeywordTest keywords() {
    return [](std::string_view word) { return word == "SEEK" || word == "WITH"; };
}

struct TokenCase {
    const char* line;
    std::vector<std::string> tokens;
};

class TokenizeTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeTable, GivesTheTokens) {
    CommentState comments;
    EXPECT_EQ(describe(tokenizeLine(GetParam().line, comments, keywords())), GetParam().tokens)
        << GetParam().line;
    EXPECT_FALSE(comments.inBlock);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TokenizeTable,
    ::testing::Values(
        TokenCase{"x := 1.5 + .5", {"I:x", "O::=", "N:1.5", "O:+", "N:.5"}},
        TokenCase{"a==b != c <> d <= e >= f", {"I:a", "O:==", "I:b", "O:!=", "I:c", "O:<>", "I:d", "O:<=", "I:e",
                                              "O:>=", "I:f"}},
        TokenCase{"cli->nombre++ -- += -= *= /=", {"I:cli", "O:->", "I:nombre", "O:++", "O:--", "O:+=", "O:-=",
                                                   "O:*=", "O:/="}},
        TokenCase{"a .and. .NOT. b .Or. .t. .F.", {"I:a", "O:.and.", "O:.NOT.", "I:b", "O:.Or.", "L:.t.", "L:.F."}},
        TokenCase{"x=1.AND.y=2", {"I:x", "O:=", "N:1", "O:.AND.", "I:y", "O:=", "N:2"}},
        TokenCase{"? 'it''s' \"a\" ?? 0x1F", {"O:?", "S:'it'", "S:'s'", "S:\"a\"", "O:??", "N:0x1F"}},
        TokenCase{"&cVar &cVar. &cA.ext &(x)", {"M:&cVar", "M:&cVar.", "M:&cA.ext", "O:&", "O:(", "I:x", "O:)"}},
        TokenCase{"a[1] := [texto] + b[2][3]", {"I:a", "O:[", "N:1", "O:]", "O::=", "S:[texto]", "O:+", "I:b", "O:[",
                                                "N:2", "O:]", "O:[", "N:3", "O:]"}},
        TokenCase{"SEEK [ABC] WITH [x]", {"I:SEEK", "S:[ABC]", "I:WITH", "S:[x]"}},
        TokenCase{"SEEK[1] + a [2]", {"I:SEEK", "O:[", "N:1", "O:]", "O:+", "I:a", "O:[", "N:2", "O:]"}},
        TokenCase{"f(x)[1] + {1}[1]", {"I:f", "O:(", "I:x", "O:)", "O:[", "N:1", "O:]", "O:+", "O:{", "N:1", "O:}",
                                       "O:[", "N:1", "O:]"}},
        TokenCase{"{|a, b| a + b}", {"O:{", "O:|", "I:a", "O:,", "I:b", "O:|", "I:a", "O:+", "I:b", "O:}"}},
        TokenCase{"::nVal := Año", {"O:::", "I:nVal", "O::=", "I:Año"}},
        TokenCase{"x := \"sin cerrar", {"I:x", "O::=", "S:\"sin cerrar"}},
        TokenCase{"x := [sin cerrar", {"I:x", "O::=", "O:[", "I:sin", "I:cerrar"}},
        TokenCase{"x := 1 // comentario \"a", {"I:x", "O::=", "N:1"}},
        TokenCase{"x := 1 && comentario", {"I:x", "O::=", "N:1"}},
        TokenCase{"x := \"a//b\" + 'c&&d'", {"I:x", "O::=", "S:\"a//b\"", "O:+", "S:'c&&d'"}},
        TokenCase{"x := 1 /* dentro */ + 2", {"I:x", "O::=", "N:1", "O:+", "N:2"}},
        TokenCase{"  * una línea de comentario", {}},
        TokenCase{"", {}}));

TEST(Tokenizer, KeepsWhereBlanksStood) {
    CommentState comments;
    const TokenList t = tokenizeLine("  a:=b  +c", comments, keywords());
    ASSERT_EQ(t.size(), 5u);
    EXPECT_FALSE(t[0].spaceBefore);  // never before the first
    EXPECT_FALSE(t[1].spaceBefore);
    EXPECT_FALSE(t[2].spaceBefore);
    EXPECT_TRUE(t[3].spaceBefore);
    EXPECT_FALSE(t[4].spaceBefore);
    EXPECT_EQ(tokensToText(t), "a:=b +c");
}

TEST(Tokenizer, BlockCommentsRunOverLines) {
    CommentState comments;
    bool dropped = false;
    EXPECT_EQ(describe(tokenizeLine("a := 1 /* empieza", comments, keywords(), &dropped)),
              (std::vector<std::string>{"I:a", "O::=", "N:1"}));
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(comments.inBlock);
    EXPECT_TRUE(tokenizeLine("SKIP // sigue", comments, keywords()).empty());
    EXPECT_TRUE(comments.inBlock);
    EXPECT_EQ(describe(tokenizeLine("termina */ b := 2", comments, keywords())),
              (std::vector<std::string>{"I:b", "O::=", "N:2"}));
    EXPECT_FALSE(comments.inBlock);
}

TEST(Tokenizer, ReportsWhetherACommentWasDropped) {
    CommentState comments;
    bool dropped = true;
    tokenizeLine("a := 1", comments, keywords(), &dropped);
    EXPECT_FALSE(dropped);
    tokenizeLine("a := 1 // x", comments, keywords(), &dropped);
    EXPECT_TRUE(dropped);
}

TEST(Tokenizer, WordKeysUseTheFirstFourLetters) {
    EXPECT_EQ(wordKey("REPLACE"), wordKey("repl"));
    EXPECT_EQ(wordKey("REPLACE"), wordKey("Replac"));
    EXPECT_NE(wordKey("REP"), wordKey("REPLACE"));
    EXPECT_NE(wordKey("GO"), wordKey("GOTO"));
    EXPECT_EQ(wordKey("?"), wordKey("?"));
    EXPECT_NE(wordKey("?"), wordKey("??"));
}

}  // namespace
}  // namespace zx::xbase::pp
