#include "xbase/parser.h"

#include <algorithm>

#include "platform/codec.h"
#include "xbase/vm.h"

namespace zx::xbase {

using namespace zx::platform::literals;

namespace {

int heightOf(const NodePtr& n) { return n ? n->height : 0; }
int heightOf(const std::vector<NodePtr>& v) {
    int h = 0;
    for (const NodePtr& n : v) h = std::max(h, heightOf(n));
    return h;
}

std::string tokenText(const Token& t, std::string_view text) {
    if (t.kind == Tok::End) return "fin del texto";
    std::size_t len = 1;
    while (t.pos + len < text.size() && len < 12 && text[t.pos + len] != ' ') ++len;
    return "'" + std::string(text.substr(t.pos, len)) + "'";
}

bool sameVariable(const Node* a, const Node* b) {
    if (auto* x = dynamic_cast<const MemvarNode*>(a))
        if (auto* y = dynamic_cast<const MemvarNode*>(b)) return x->sym == y->sym;
    if (auto* x = dynamic_cast<const ParamNode*>(a))
        if (auto* y = dynamic_cast<const ParamNode*>(b)) return x->index == y->index;
    return false;
}

const Value* constantOf(const NodePtr& n) {
    const auto* c = dynamic_cast<const ConstNode*>(n.get());
    return c ? &c->value : nullptr;
}

// Two whole constants: their remainder, and their quotient when it is
// whole, are whole constants, as the compiler works them out (8 % 3 is 2,
// 100 / 10 / 5 is 2); the same operators on values known only when running
// give SET DECIMALS decimals. Answers false when nothing was folded.
bool foldWholeConstants(BinOp op, NodePtr& left, const NodePtr& right) {
    if (op != BinOp::Div && op != BinOp::Mod) return false;
    const Value* l = constantOf(left);
    const Value* r = constantOf(right);
    if (!l || !r || !l->isIntegral() || !r->isIntegral()) return false;
    const std::int64_t x = l->int64(), y = r->int64();
    if (y == 0 || (x == INT64_MIN && y == -1)) return false;
    if (op == BinOp::Div && x % y != 0) return false;
    static_cast<ConstNode*>(left.get())->value = Value::integer(op == BinOp::Div ? x / y : x % y);
    return true;
}

// A logical constant on one side of .AND. / .OR. decides at compile time
// what the short-circuit rule makes of it: .T. .AND. x is x, .F. .AND. x is
// .F., .T. .OR. x is .T., .F. .OR. x is x; a constant .AND. .F. is .F. and
// a constant .OR. .T. is .T., whatever the constant. Null when the
// operation stays.
NodePtr foldLogicalConstants(bool isAnd, NodePtr& left, NodePtr& right) {
    const Value* l = constantOf(left);
    if (l && l->isLogical()) return l->logical() == isAnd ? std::move(right) : std::move(left);
    const Value* r = constantOf(right);
    if (l && r && r->isLogical() && r->logical() != isAnd) return std::move(right);
    return nullptr;
}

}  // namespace

Parser::Nest::Nest(Parser& parser) : p(parser) {
    if (++p.depth_ > kMaxNesting)
        p.fail(std::string("demasiados niveles de anidamiento"_w), p.tok_.pos, 8, 1450);
}

Parser::Parser(Vm& vm, std::string_view text) : vm_(vm), text_(text), lex_(text) {}

void Parser::advance() {
    if (ahead_) {
        tok_ = std::move(*ahead_);
        ahead_.reset();
    } else {
        tok_ = lex_.next();
    }
    if (tok_.kind == Tok::Error) fail(tok_.text, tok_.pos);
}

const Token& Parser::peek() {
    if (!ahead_) ahead_ = lex_.next();
    return *ahead_;
}

void Parser::fail(std::string message, std::size_t pos, int genCode, int subCode) {
    CompileError e;
    e.message = std::move(message);
    e.position = pos;
    e.genCode = genCode;
    e.subCode = subCode;
    throw ParseFailure{std::move(e)};
}

void Parser::unexpected() {
    if (tok_.kind == Tok::End) fail(std::string("expresión incompleta"_w), tok_.pos);
    fail("inesperado " + tokenText(tok_, text_), tok_.pos);
}

void Parser::expect(Tok kind, const char* what) {
    if (tok_.kind != kind) fail(std::string("falta ") + what, tok_.pos);
    advance();
}

NodePtr Parser::finish(NodePtr n, int childHeight) {
    n->height = childHeight + 1;
    if (n->height > kMaxHeight || ++nodes_ > kMaxNodes)
        fail(std::string("expresión demasiado compleja"_w), tok_.pos, 8, 1450);
    return n;
}

std::unique_ptr<Expression> Parser::parseExpression() {
    advance();
    auto e = std::make_unique<Expression>();
    if (tok_.kind == Tok::End) fail(std::string("expresión vacía"_w), 0);
    e->body = parseList(Tok::End);
    if (tok_.kind != Tok::End) unexpected();
    e->calls = std::move(calls_);
    e->source = std::string(text_);
    return e;
}

std::vector<NodePtr> Parser::parseList(Tok end) {
    std::vector<NodePtr> items;
    for (;;) {
        items.push_back(parseExpr());
        if (tok_.kind == Tok::Comma) {
            advance();
            continue;
        }
        if (tok_.kind == end) break;
        unexpected();
    }
    return items;
}

std::vector<NodePtr> Parser::parseArgs() {
    // The "(" is consumed.
    std::vector<NodePtr> args;
    if (tok_.kind == Tok::RParen) {
        advance();
        return args;
    }
    for (;;) {
        if (tok_.kind == Tok::Comma || tok_.kind == Tok::RParen) {
            args.push_back(finish(std::make_unique<ConstNode>(Value()), 0));
        } else if (tok_.kind == Tok::At) {
            // @name: by reference (only as an argument)
            Nest nest(*this);
            std::size_t pos = tok_.pos;
            advance();
            NodePtr e = parsePostfix();
            if (!e->canReference()) fail(std::string("no se puede pasar por referencia"_w), pos);
            int h = heightOf(e);
            args.push_back(finish(std::make_unique<RefNode>(std::move(e)), h));
        } else {
            args.push_back(parseExpr());
        }
        if (tok_.kind == Tok::Comma) {
            advance();
            continue;
        }
        if (tok_.kind == Tok::RParen) {
            advance();
            break;
        }
        if (tok_.kind == Tok::End) fail("falta ')'", tok_.pos);
        unexpected();
    }
    return args;
}

NodePtr Parser::parseExpr() {
    Nest nest(*this);
    NodePtr left = parseOr();
    BinOp op;
    switch (tok_.kind) {
        case Tok::Assign: {
            if (!left->isLvalue()) fail(std::string("no se puede asignar a esta expresión"_w), tok_.pos);
            advance();
            NodePtr right = parseExpr();
            int h = std::max(heightOf(left), heightOf(right));
            if (auto* add = dynamic_cast<BinaryNode*>(right.get());
                add && (add->op == BinOp::Add || add->op == BinOp::Sub) && sameVariable(left.get(), add->left.get())) {
                NodePtr rhs = std::move(add->right);
                return finish(std::make_unique<CompoundAssignNode>(add->op, std::move(left), std::move(rhs)), h);
            }
            return finish(std::make_unique<AssignNode>(std::move(left), std::move(right)), h);
        }
        case Tok::PlusAssign: op = BinOp::Add; break;
        case Tok::MinusAssign: op = BinOp::Sub; break;
        case Tok::StarAssign: op = BinOp::Mul; break;
        case Tok::SlashAssign: op = BinOp::Div; break;
        case Tok::PercentAssign: op = BinOp::Mod; break;
        case Tok::PowerAssign: op = BinOp::Pow; break;
        default: return left;
    }
    if (!left->isLvalue()) fail(std::string("no se puede asignar a esta expresión"_w), tok_.pos);
    advance();
    NodePtr right = parseExpr();
    int h = std::max(heightOf(left), heightOf(right));
    return finish(std::make_unique<CompoundAssignNode>(op, std::move(left), std::move(right)), h);
}

NodePtr Parser::parseOr() {
    NodePtr left = parseAnd();
    while (tok_.kind == Tok::Or) {
        advance();
        NodePtr right = parseAnd();
        if (NodePtr folded = foldLogicalConstants(false, left, right)) {
            left = std::move(folded);
            continue;
        }
        int h = std::max(heightOf(left), heightOf(right));
        left = finish(std::make_unique<OrNode>(std::move(left), std::move(right)), h);
    }
    return left;
}

NodePtr Parser::parseAnd() {
    NodePtr left = parseNotLevel();
    while (tok_.kind == Tok::And) {
        advance();
        NodePtr right = parseNotLevel();
        if (NodePtr folded = foldLogicalConstants(true, left, right)) {
            left = std::move(folded);
            continue;
        }
        int h = std::max(heightOf(left), heightOf(right));
        left = finish(std::make_unique<AndNode>(std::move(left), std::move(right)), h);
    }
    return left;
}

NodePtr Parser::parseNotLevel() {
    if (tok_.kind == Tok::Not) {
        Nest nest(*this);
        advance();
        NodePtr e = parseNotLevel();
        int h = heightOf(e);
        return finish(std::make_unique<NotNode>(std::move(e)), h);
    }
    return parseRelational();
}

NodePtr Parser::parseRelational() {
    NodePtr left = parseAdditive();
    for (;;) {
        BinOp op;
        switch (tok_.kind) {
            case Tok::Eq: op = BinOp::Eq; break;
            case Tok::ExactEq: op = BinOp::ExactEq; break;
            case Tok::NotEq: op = BinOp::NotEq; break;
            case Tok::Less: op = BinOp::Less; break;
            case Tok::LessEq: op = BinOp::LessEq; break;
            case Tok::Greater: op = BinOp::Greater; break;
            case Tok::GreaterEq: op = BinOp::GreaterEq; break;
            case Tok::Dollar: op = BinOp::Contains; break;
            default: return left;
        }
        advance();
        NodePtr right = parseAdditive();
        int h = std::max(heightOf(left), heightOf(right));
        left = finish(makeBinaryNode(op, std::move(left), std::move(right)), h);
    }
}

NodePtr Parser::parseAdditive() {
    NodePtr left = parseMultiplicative();
    while (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus) {
        BinOp op = tok_.kind == Tok::Plus ? BinOp::Add : BinOp::Sub;
        advance();
        NodePtr right = parseMultiplicative();
        int h = std::max(heightOf(left), heightOf(right));
        left = finish(makeBinaryNode(op, std::move(left), std::move(right)), h);
    }
    return left;
}

NodePtr Parser::parseMultiplicative() {
    NodePtr left = parsePower();
    for (;;) {
        BinOp op;
        if (tok_.kind == Tok::Star) op = BinOp::Mul;
        else if (tok_.kind == Tok::Slash) op = BinOp::Div;
        else if (tok_.kind == Tok::Percent) op = BinOp::Mod;
        else return left;
        advance();
        NodePtr right = parsePower();
        if (foldWholeConstants(op, left, right)) continue;
        int h = std::max(heightOf(left), heightOf(right));
        left = finish(makeBinaryNode(op, std::move(left), std::move(right)), h);
    }
}

NodePtr Parser::parsePower() {
    NodePtr left = parseUnary();
    while (tok_.kind == Tok::Power) {
        advance();
        NodePtr right = parseUnary();
        int h = std::max(heightOf(left), heightOf(right));
        left = finish(makeBinaryNode(BinOp::Pow, std::move(left), std::move(right)), h);
    }
    return left;
}

NodePtr Parser::parseUnary() {
    switch (tok_.kind) {
        case Tok::Minus: {
            Nest nest(*this);
            advance();
            NodePtr e = parseUnary();
            if (auto* c = dynamic_cast<ConstNode*>(e.get()); c && c->value.isNumber()) {
                const Value& v = c->value;
                if (v.isIntegral() && v.int64() != INT64_MIN) c->value = Value::integer(-v.int64()).withFormat(v.width(), 0);
                else c->value = Value::number(-v.num(), v.width(), v.decimals());
                return e;
            }
            int h = heightOf(e);
            return finish(std::make_unique<NegNode>(std::move(e)), h);
        }
        case Tok::Plus: {
            Nest nest(*this);
            advance();
            NodePtr e = parseUnary();
            int h = heightOf(e);
            return finish(std::make_unique<PlusNode>(std::move(e)), h);
        }
        case Tok::Not: {
            Nest nest(*this);
            advance();
            NodePtr e = parseUnary();
            int h = heightOf(e);
            return finish(std::make_unique<NotNode>(std::move(e)), h);
        }
        case Tok::Inc:
        case Tok::Dec: {
            Nest nest(*this);
            bool inc = tok_.kind == Tok::Inc;
            std::size_t pos = tok_.pos;
            advance();
            NodePtr e = parseUnary();
            if (!e->isLvalue()) fail(std::string("'++' o '--' necesita una variable"_w), pos);
            int h = heightOf(e);
            return finish(std::make_unique<IncDecNode>(std::move(e), inc, false), h);
        }
        case Tok::At: fail(std::string("'@' sólo puede pasar un argumento por referencia"_w), tok_.pos);
        default: return parsePostfix();
    }
}

NodePtr Parser::parsePostfix() {
    NodePtr node = parsePrimary();
    for (;;) {
        switch (tok_.kind) {
            case Tok::LBracket: {
                advance();
                for (;;) {
                    NodePtr index = parseExpr();
                    int h = std::max(heightOf(node), heightOf(index));
                    node = finish(std::make_unique<IndexNode>(std::move(node), std::move(index)), h);
                    if (tok_.kind == Tok::Comma) {
                        advance();
                        continue;
                    }
                    break;
                }
                expect(Tok::RBracket, "']'");
                break;
            }
            case Tok::Colon:
                advance();
                node = parseMessage(std::move(node));
                break;
            case Tok::Arrow: {
                std::size_t pos = tok_.pos;
                advance();
                node = parseAliased(std::move(node), pos);
                break;
            }
            case Tok::Inc:
            case Tok::Dec: {
                if (!node->isLvalue()) return node;
                bool inc = tok_.kind == Tok::Inc;
                advance();
                int h = heightOf(node);
                node = finish(std::make_unique<IncDecNode>(std::move(node), inc, true), h);
                break;
            }
            default: return node;
        }
    }
}

NodePtr Parser::parseMessage(NodePtr target) {
    // The ":" is consumed.
    if (tok_.kind != Tok::Ident) fail(std::string("falta el nombre del mensaje"_w), tok_.pos);
    std::string name = tok_.text;
    advance();
    bool super = false;
    if (name == "SUPER" && tok_.kind == Tok::Colon) {
        advance();
        if (tok_.kind != Tok::Ident) fail(std::string("falta el nombre del mensaje"_w), tok_.pos);
        name = tok_.text;
        advance();
        super = true;
    }
    std::vector<NodePtr> args;
    bool hasArgs = false;
    if (tok_.kind == Tok::LParen) {
        Nest nest(*this);
        advance();
        args = parseArgs();
        hasArgs = true;
    }
    int h = std::max(heightOf(target), heightOf(args));
    Symbol* msg = vm_.symbol(name);
    Symbol* setter = vm_.symbol("_" + name);
    return finish(std::make_unique<SendNode>(std::move(target), msg, setter, std::move(args), hasArgs, super), h);
}

NodePtr Parser::parseAliased(NodePtr area, std::size_t pos) {
    // The "->" is consumed.
    if (tok_.kind == Tok::Ident) {
        Symbol* field = vm_.symbol(tok_.text);
        advance();
        int h = heightOf(area);
        return finish(std::make_unique<AliasFieldNode>(std::move(area), field), h);
    }
    if (tok_.kind == Tok::LParen) {
        Nest nest(*this);
        advance();
        std::vector<NodePtr> body = parseList(Tok::RParen);
        expect(Tok::RParen, "')'");
        int h = std::max(heightOf(area), heightOf(body));
        return finish(std::make_unique<AliasExprNode>(std::move(area), std::move(body)), h);
    }
    fail(std::string("falta el campo después de '->'"_w), pos);
}

NodePtr Parser::selfNode() {
    for (int d = static_cast<int>(scopes_.size()) - 1; d >= 0; --d) {
        const auto& params = scopes_[static_cast<std::size_t>(d)].params;
        if (std::find(params.begin(), params.end(), "SELF") != params.end()) return resolveName("SELF");
    }
    return finish(std::make_unique<SelfNode>(), 0);
}

NodePtr Parser::resolveName(const std::string& name) {
    int last = static_cast<int>(scopes_.size()) - 1;
    for (int d = last; d >= 0; --d) {
        Scope& s = scopes_[static_cast<std::size_t>(d)];
        auto it = std::find(s.params.begin(), s.params.end(), name);
        if (it == s.params.end()) continue;
        int index = static_cast<int>(it - s.params.begin());
        if (d == last) return finish(std::make_unique<ParamNode>(index), 0);
        s.captured[static_cast<std::size_t>(index)] = 1;
        CaptureSource src{true, index};
        int idx = 0;
        for (int k = d + 1; k <= last; ++k) {
            auto& caps = scopes_[static_cast<std::size_t>(k)].captures;
            auto found = std::find_if(caps.begin(), caps.end(), [&](const CaptureSource& c) {
                return c.fromParam == src.fromParam && c.index == src.index;
            });
            if (found == caps.end()) {
                caps.push_back(src);
                idx = static_cast<int>(caps.size()) - 1;
            } else {
                idx = static_cast<int>(found - caps.begin());
            }
            src = CaptureSource{false, idx};
        }
        return finish(std::make_unique<CaptureNode>(idx), 0);
    }
    return finish(std::make_unique<MemvarNode>(vm_.symbol(name)), 0);
}

std::vector<MacroPart> Parser::macroParts(const std::vector<LexPart>& parts) {
    std::vector<MacroPart> out;
    for (const LexPart& p : parts) {
        MacroPart m;
        m.isVar = p.isVar;
        if (p.isVar) m.var = vm_.symbol(p.text);
        else m.text = p.text;
        out.push_back(std::move(m));
    }
    return out;
}

NodePtr Parser::parsePrimary() {
    switch (tok_.kind) {
        case Tok::Number: {
            Value v = tok_.number;
            advance();
            return finish(std::make_unique<ConstNode>(std::move(v)), 0);
        }
        case Tok::String: {
            Value v(tok_.text);
            advance();
            return finish(std::make_unique<ConstNode>(std::move(v)), 0);
        }
        case Tok::True:
        case Tok::False: {
            bool b = tok_.kind == Tok::True;
            advance();
            return finish(std::make_unique<ConstNode>(Value(b)), 0);
        }
        case Tok::LParen: {
            Nest nest(*this);
            advance();
            if (tok_.kind == Tok::RParen) fail(std::string("expresión vacía entre paréntesis"_w), tok_.pos);
            std::vector<NodePtr> items = parseList(Tok::RParen);
            expect(Tok::RParen, "')'");
            if (items.size() == 1) return std::move(items[0]);
            int h = heightOf(items);
            return finish(std::make_unique<SeqNode>(std::move(items)), h);
        }
        case Tok::LBrace: return parseBrace();
        case Tok::MacroParen: {
            Nest nest(*this);
            advance();
            NodePtr e = parseExpr();
            expect(Tok::RParen, "')'");
            int h = heightOf(e);
            return finish(std::make_unique<MacroExprNode>(std::move(e)), h);
        }
        case Tok::Macro: {
            std::vector<MacroPart> parts = macroParts(tok_.parts);
            std::size_t pos = tok_.pos;
            advance();
            if (tok_.kind == Tok::LParen) {
                Nest nest(*this);
                advance();
                std::vector<NodePtr> args = parseArgs();
                int h = heightOf(args);
                return finish(std::make_unique<MacroCallNode>(std::move(parts), std::move(args)), h);
            }
            bool single = parts.size() == 1 && parts[0].isVar;
            if (tok_.kind == Tok::Arrow) {
                if (!single) fail(std::string("alias con macro no válido"_w), pos);
                advance();
                NodePtr area = finish(std::make_unique<MemvarNode>(parts[0].var), 0);
                return parseAliased(std::move(area), pos);
            }
            if (single) return finish(std::make_unique<MacroVarNode>(parts[0].var), 0);
            return finish(std::make_unique<MacroNameNode>(std::move(parts)), 0);
        }
        case Tok::DoubleColon: {
            advance();
            return parseMessage(selfNode());
        }
        case Tok::Ident: {
            std::string name = tok_.text;
            std::size_t pos = tok_.pos;
            const Token& next = peek();
            if (next.kind == Tok::LParen) {
                Nest nest(*this);
                advance();
                advance();
                std::vector<NodePtr> args = parseArgs();
                if (name == "IIF" || name == "IF") {
                    if (args.size() < 2 || args.size() > 3) fail(std::string("IIF() necesita 2 o 3 argumentos"_w), pos);
                    if (args.size() == 2) args.push_back(finish(std::make_unique<ConstNode>(Value()), 0));
                    int h = heightOf(args);
                    return finish(std::make_unique<IifNode>(std::move(args[0]), std::move(args[1]), std::move(args[2])), h);
                }
                Symbol* sym = vm_.symbol(name);
                calls_.push_back(sym);
                int h = heightOf(args);
                return finish(std::make_unique<CallNode>(sym, std::move(args)), h);
            }
            if (next.kind == Tok::Arrow) {
                advance();
                advance();
                if (name == "M" || name == "MEMVAR" || name == "FIELD" || name == "_FIELD") {
                    if (tok_.kind != Tok::Ident) fail(std::string("falta el nombre después de '->'"_w), pos);
                    Symbol* s = vm_.symbol(tok_.text);
                    advance();
                    if (name == "M" || name == "MEMVAR") return finish(std::make_unique<MemvarOnlyNode>(s), 0);
                    return finish(std::make_unique<FieldNode>(s), 0);
                }
                NodePtr area = finish(std::make_unique<ConstNode>(Value(name)), 0);
                return parseAliased(std::move(area), pos);
            }
            advance();
            if (name == "NIL") return finish(std::make_unique<ConstNode>(Value()), 0);
            if (name == "SELF") return selfNode();
            return resolveName(name);
        }
        default: unexpected();
    }
}

NodePtr Parser::parseBrace() {
    Nest nest(*this);
    std::size_t start = tok_.pos;
    advance();  // {
    if (tok_.kind == Tok::Pipe) return parseBlock(start);
    if (tok_.kind == Tok::HashArrow) {
        advance();
        expect(Tok::RBrace, "'}'");
        return finish(std::make_unique<HashLitNode>(std::vector<NodePtr>{}, std::vector<NodePtr>{}), 0);
    }
    if (tok_.kind == Tok::RBrace) {
        advance();
        return finish(std::make_unique<ArrayLitNode>(std::vector<NodePtr>{}), 0);
    }
    auto element = [&]() -> NodePtr {
        if (tok_.kind == Tok::Comma || tok_.kind == Tok::RBrace) return finish(std::make_unique<ConstNode>(Value()), 0);
        return parseExpr();
    };
    NodePtr first = element();
    if (tok_.kind == Tok::HashArrow) {
        std::vector<NodePtr> keys, values;
        keys.push_back(std::move(first));
        advance();
        values.push_back(parseExpr());
        while (tok_.kind == Tok::Comma) {
            advance();
            keys.push_back(parseExpr());
            expect(Tok::HashArrow, "'=>'");
            values.push_back(parseExpr());
        }
        expect(Tok::RBrace, "'}'");
        int h = std::max(heightOf(keys), heightOf(values));
        return finish(std::make_unique<HashLitNode>(std::move(keys), std::move(values)), h);
    }
    std::vector<NodePtr> items;
    items.push_back(std::move(first));
    while (tok_.kind == Tok::Comma) {
        advance();
        items.push_back(element());
    }
    expect(Tok::RBrace, "'}'");
    int h = heightOf(items);
    return finish(std::make_unique<ArrayLitNode>(std::move(items)), h);
}

NodePtr Parser::parseBlock(std::size_t start) {
    // At the first "|".
    advance();
    Scope scope;
    while (tok_.kind != Tok::Pipe) {
        if (tok_.kind != Tok::Ident) fail(std::string("parámetro de bloque no válido"_w), tok_.pos);
        if (std::find(scope.params.begin(), scope.params.end(), tok_.text) != scope.params.end())
            fail(std::string("parámetro repetido "_w) + tok_.text, tok_.pos);
        scope.params.push_back(tok_.text);
        scope.captured.push_back(0);
        advance();
        if (tok_.kind == Tok::Comma) {
            advance();
            continue;
        }
        if (tok_.kind != Tok::Pipe) fail("falta '|'", tok_.pos);
    }
    advance();  // closing |
    scopes_.push_back(std::move(scope));
    std::vector<NodePtr> body;
    if (tok_.kind != Tok::RBrace) body = parseList(Tok::RBrace);
    std::size_t end = tok_.pos + 1;
    expect(Tok::RBrace, "'}'");
    Scope done = std::move(scopes_.back());
    scopes_.pop_back();
    auto code = std::make_shared<BlockCode>();
    code->paramCount = static_cast<int>(done.params.size());
    code->paramIsCell = std::move(done.captured);
    code->paramNames = std::move(done.params);
    int h = heightOf(body);
    code->body = std::move(body);
    code->source = std::string(text_.substr(start, end - start));
    return finish(std::make_unique<BlockLitNode>(std::move(code), std::move(done.captures)), h);
}

}  // namespace zx::xbase
