// Parser of xBase expression text into compiled nodes (internal).
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "xbase/lexer.h"
#include "xbase/macro.h"
#include "xbase/nodes.h"

namespace zx::xbase {

class Vm;

struct ParseFailure {
    CompileError error;
};

class Parser {
public:
    // Nesting of parentheses, blocks and unary operators.
    static constexpr int kMaxNesting = 200;
    // Height of the tree (long operator chains).
    static constexpr int kMaxHeight = 1000;
    // Nodes of one text.
    static constexpr std::size_t kMaxNodes = 1000000;

    Parser(Vm& vm, std::string_view text);
    // The whole text as an expression list; throws ParseFailure.
    std::unique_ptr<Expression> parseExpression();

private:
    struct Scope {
        std::vector<std::string> params;
        std::vector<std::uint8_t> captured;
        std::vector<CaptureSource> captures;
    };
    struct Nest {
        explicit Nest(Parser& p);
        ~Nest() { --p.depth_; }
        Parser& p;
    };

    void advance();
    const Token& peek();
    [[noreturn]] void fail(std::string message, std::size_t pos, int genCode = 7, int subCode = 1449);
    [[noreturn]] void unexpected();
    void expect(Tok kind, const char* what);
    NodePtr finish(NodePtr n, int childHeight);

    NodePtr parseExpr();
    std::vector<NodePtr> parseList(Tok end);
    std::vector<NodePtr> parseArgs();
    NodePtr parseOr();
    NodePtr parseAnd();
    NodePtr parseNotLevel();
    NodePtr parseRelational();
    NodePtr parseAdditive();
    NodePtr parseMultiplicative();
    NodePtr parsePower();
    NodePtr parseUnary();
    NodePtr parsePostfix();
    NodePtr parsePrimary();
    NodePtr parseBrace();
    NodePtr parseBlock(std::size_t start);
    NodePtr parseMessage(NodePtr target);
    NodePtr parseAliased(NodePtr area, std::size_t pos);
    NodePtr resolveName(const std::string& name);
    NodePtr selfNode();
    std::vector<MacroPart> macroParts(const std::vector<LexPart>& parts);

    Vm& vm_;
    std::string_view text_;
    Lexer lex_;
    Token tok_;
    std::optional<Token> ahead_;
    int depth_ = 0;
    std::size_t nodes_ = 0;
    std::vector<Scope> scopes_;
    std::vector<Symbol*> calls_;
};

}  // namespace zx::xbase
