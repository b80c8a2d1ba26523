#include "xbase/pp/rule.h"

#include <algorithm>

#include "platform/codec.h"
#include "xbase/pp/preprocess_error.h"
#include "platform/text_helpers.h"

namespace zx::xbase::pp {

using namespace zx::platform::literals;

bool keywordMatches(std::string_view input, std::string_view keyword, bool exact) noexcept {
    if (input.size() == keyword.size()) return equalsNoCase(input, keyword);
    if (exact || input.size() < 4 || input.size() > keyword.size()) return false;
    return equalsNoCase(input, keyword.substr(0, input.size()));
}

bool literalMatches(const Token& input, const Token& literal, bool exact) noexcept {
    switch (literal.kind) {
        case TokenKind::Identifier:
            return input.kind == TokenKind::Identifier && keywordMatches(input.text, literal.text, exact);
        case TokenKind::Logical:
            return input.kind == TokenKind::Logical && equalsNoCase(input.text, literal.text);
        case TokenKind::Operator:
            if (input.kind != TokenKind::Operator) return false;
            return literal.text.size() > 1 && literal.text[0] == '.' ? equalsNoCase(input.text, literal.text)
                                                                    : input.text == literal.text;
        default:
            return input.kind == literal.kind && input.text == literal.text;
    }
}

void collectKeywords(const std::vector<MatchItem>& items, std::vector<std::string>& out) {
    for (const auto& item : items) {
        if (item.type == MatchItem::Type::Literal && item.literal.kind == TokenKind::Identifier)
            out.push_back(platform::asciiUpper(item.literal.text));
        else if (item.type == MatchItem::Type::Optional)
            collectKeywords(item.children, out);
        else if (item.type == MatchItem::Type::Marker)
            for (const auto& word : item.words)
                for (const auto& tok : word)
                    if (tok.kind == TokenKind::Identifier) out.push_back(platform::asciiUpper(tok.text));
    }
}

namespace {

bool isBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class RuleParser {
public:
    RuleParser(Rule& rule) : rule_(rule) {}

    std::vector<MatchItem> parseMatch(std::string_view text) {
        s_ = text;
        i_ = 0;
        return matchSequence(false);
    }

    std::vector<ResultItem> parseResult(std::string_view text) {
        s_ = text;
        i_ = 0;
        return resultSequence(false);
    }

private:
    [[noreturn]] void fail(const std::string& why) const { throw PreprocessError(why); }

    bool skipBlanks() {
        bool any = false;
        while (i_ < s_.size() && isBlank(s_[i_])) {
            ++i_;
            any = true;
        }
        return any;
    }

    // Reads a marker name at j (after blanks); empty when none stands there.
    std::string_view readName(std::size_t& j) const {
        while (j < s_.size() && isBlank(s_[j])) ++j;
        const std::size_t start = j;
        if (j < s_.size() && isIdentStart(static_cast<unsigned char>(s_[j])))
            while (j < s_.size() && isIdentChar(static_cast<unsigned char>(s_[j]))) ++j;
        return s_.substr(start, j - start);
    }

    // Expects `text` at j after blanks; advances past it.
    bool expect(std::size_t& j, std::string_view text) const {
        while (j < s_.size() && isBlank(s_[j])) ++j;
        if (s_.compare(j, text.size(), text) != 0) return false;
        j += text.size();
        return true;
    }

    Token literalAt(bool space) {
        Token tok;
        if (s_[i_] == '\\') {
            tok.kind = TokenKind::Operator;
            if (i_ + 1 < s_.size()) {
                // An escaped character stands for itself, joined with what follows
                // when that makes one operator ("\<=" is "<=").
                Token next;
                const std::size_t end = lexToken(s_, i_ + 1, next);
                if (next.kind == TokenKind::Operator) {
                    tok = next;
                    i_ = end;
                } else {
                    tok.text.assign(1, s_[i_ + 1]);
                    i_ += 2;
                }
            } else {
                tok.text = "\\";
                ++i_;
            }
        } else {
            i_ = lexToken(s_, i_, tok);
        }
        tok.spaceBefore = space;
        return tok;
    }

    int newSlot(std::string_view name) {
        for (const auto& existing : rule_.slotNames)
            if (equalsNoCase(existing, name)) fail("Marcador repetido <" + std::string(name) + "> en la regla");
        rule_.slotNames.emplace_back(name);
        return static_cast<int>(rule_.slotNames.size()) - 1;
    }

    int slotOf(std::string_view name) const {
        for (std::size_t k = 0; k < rule_.slotNames.size(); ++k)
            if (equalsNoCase(rule_.slotNames[k], name)) return static_cast<int>(k);
        return -1;
    }

    // A match marker at '<'; false (position unchanged) when the text there is
    // an ordinary "<" literal.
    bool matchMarker(MatchItem& item) {
        std::size_t j = i_ + 1;
        while (j < s_.size() && isBlank(s_[j])) ++j;
        if (j >= s_.size()) return false;
        MatchMarker kind = MatchMarker::Regular;
        std::string_view name;
        std::vector<TokenList> words;
        const char c = s_[j];
        if (c == '*' || c == '(' || c == '!') {
            ++j;
            name = readName(j);
            const char close[2] = {c == '(' ? ')' : c, '\0'};
            if (name.empty() || !expect(j, close) || !expect(j, ">")) return false;
            kind = c == '*' ? MatchMarker::Wild : c == '(' ? MatchMarker::Extended : MatchMarker::Minimal;
        } else {
            name = readName(j);
            if (name.empty()) return false;
            std::size_t k = j;
            if (expect(k, ">")) {
                j = k;
            } else if (k = j; expect(k, ",")) {
                if (!expect(k, "...") || !expect(k, ">")) return false;
                kind = MatchMarker::List;
                j = k;
            } else if (k = j; expect(k, ":")) {
                const auto close = s_.find('>', k);
                if (close == std::string_view::npos) fail("Falta '>' en el marcador <" + std::string(name) + ":");
                std::string_view list = s_.substr(k, close - k);
                std::size_t start = 0;
                while (start <= list.size()) {
                    auto comma = list.find(',', start);
                    if (comma == std::string_view::npos) comma = list.size();
                    TokenList word;
                    std::string_view piece = list.substr(start, comma - start);
                    for (std::size_t p = 0; p < piece.size();) {
                        if (isBlank(piece[p])) {
                            ++p;
                            continue;
                        }
                        Token tok;
                        p = lexToken(piece, p, tok);
                        tok.spaceBefore = !word.empty();
                        word.push_back(std::move(tok));
                    }
                    if (word.empty())
                        fail(std::string("Palabra vacía en el marcador <"_w) + std::string(name) + ":" + std::string(list) + ">");
                    words.push_back(std::move(word));
                    start = comma + 1;
                }
                kind = MatchMarker::Restricted;
                j = close + 1;
            } else {
                return false;
            }
        }
        item.type = MatchItem::Type::Marker;
        item.marker = kind;
        item.slot = newSlot(name);
        item.words = std::move(words);
        i_ = j;
        return true;
    }

    std::vector<MatchItem> matchSequence(bool nested) {
        std::vector<MatchItem> items;
        for (;;) {
            const bool space = skipBlanks();
            if (i_ >= s_.size()) {
                if (nested) fail("Falta ']' en la regla");
                return items;
            }
            const char c = s_[i_];
            if (c == ']') {
                if (!nested) fail("']' sin '[' en la regla");
                ++i_;
                return items;
            }
            MatchItem item;
            if (c == '[') {
                ++i_;
                item.type = MatchItem::Type::Optional;
                item.children = matchSequence(true);
                if (item.children.empty()) fail(std::string("Cláusula opcional vacía en la regla"_w));
            } else if (c == '<' && matchMarker(item)) {
            } else {
                item.type = MatchItem::Type::Literal;
                item.literal = literalAt(space);
            }
            items.push_back(std::move(item));
        }
    }

    bool resultMarker(ResultItem& item, bool space) {
        std::size_t j = i_;
        ResultMarker kind = ResultMarker::Regular;
        if (s_[j] == '#') {
            ++j;
            if (j >= s_.size() || s_[j] != '<') return false;
            kind = ResultMarker::Dumb;
        }
        ++j;  // '<'
        while (j < s_.size() && isBlank(s_[j])) ++j;
        if (j >= s_.size()) return false;
        char close = '\0';
        if (kind == ResultMarker::Regular) {
            switch (s_[j]) {
                case '"': kind = ResultMarker::Normal; close = '"'; break;
                case '(': kind = ResultMarker::Smart; close = ')'; break;
                case '{': kind = ResultMarker::Blockify; close = '}'; break;
                case '.': kind = ResultMarker::Logify; close = '.'; break;
                default: break;
            }
            if (close) ++j;
        }
        const std::string_view name = readName(j);
        if (name.empty()) return false;
        if (close) {
            const char text[2] = {close, '\0'};
            if (!expect(j, text)) return false;
        }
        if (!expect(j, ">")) return false;
        const int slot = slotOf(name);
        if (slot < 0) fail("Marcador de resultado desconocido <" + std::string(name) + "> en la regla");
        item.type = ResultItem::Type::Marker;
        item.marker = kind;
        item.slot = slot;
        item.spaceBefore = space;
        i_ = j;
        return true;
    }

    std::vector<ResultItem> resultSequence(bool nested) {
        std::vector<ResultItem> items;
        for (;;) {
            const bool space = skipBlanks();
            if (i_ >= s_.size()) {
                if (nested) fail("Falta ']' en el resultado de la regla");
                return items;
            }
            const char c = s_[i_];
            if (c == ']') {
                if (!nested) fail("']' sin '[' en el resultado de la regla");
                ++i_;
                return items;
            }
            ResultItem item;
            if (c == '[') {
                ++i_;
                item.type = ResultItem::Type::Group;
                item.spaceBefore = space;
                item.children = resultSequence(true);
            } else if ((c == '<' || c == '#') && resultMarker(item, space)) {
            } else {
                item.type = ResultItem::Type::Literal;
                item.literal = literalAt(space);
            }
            items.push_back(std::move(item));
        }
    }

    Rule& rule_;
    std::string_view s_;
    std::size_t i_ = 0;
};

// Position of "=>" outside quotes and escapes.
std::size_t findArrow(std::string_view body) {
    for (std::size_t i = 0; i + 1 < body.size(); ++i) {
        const char c = body[i];
        if (c == '\\') {
            ++i;
        } else if (c == '"' || c == '\'') {
            const auto close = body.find(c, i + 1);
            if (close == std::string_view::npos) return std::string_view::npos;
            i = close;
        } else if (c == '=' && body[i + 1] == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// First literals of items[k..]; true when everything from k on may be skipped.
bool firstLiterals(const std::vector<MatchItem>& items, std::size_t k, std::vector<Token>& out) {
    for (; k < items.size(); ++k) {
        const MatchItem& item = items[k];
        switch (item.type) {
            case MatchItem::Type::Literal:
                out.push_back(item.literal);
                return false;
            case MatchItem::Type::Marker:
                if (item.marker == MatchMarker::Restricted)
                    for (const auto& word : item.words) out.push_back(word.front());
                return false;
            case MatchItem::Type::Optional:
                firstLiterals(item.children, 0, out);
                break;
        }
    }
    return true;
}

void computeFollow(std::vector<MatchItem>& items, const std::vector<Token>& outer) {
    for (std::size_t k = 0; k < items.size(); ++k) {
        MatchItem& item = items[k];
        if (item.type == MatchItem::Type::Literal) continue;
        std::vector<Token> follow;
        if (firstLiterals(items, k + 1, follow)) follow.insert(follow.end(), outer.begin(), outer.end());
        if (item.type == MatchItem::Type::Marker) {
            item.follow = std::move(follow);
            continue;
        }
        // Optional clauses next to each other come in any order and may
        // repeat: what ends one may be the start of any of them.
        std::size_t runStart = k;
        while (runStart > 0 && items[runStart - 1].type == MatchItem::Type::Optional) --runStart;
        for (std::size_t r = runStart; r <= k; ++r) firstLiterals(items[r].children, 0, follow);
        computeFollow(item.children, follow);
    }
}

std::string collapseBlanks(std::string_view text) {
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (isBlank(c)) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out.push_back(' ');
        blank = false;
        out.push_back(c);
    }
    return out;
}

}  // namespace

Rule parseRule(std::string_view body, RuleKind kind, bool exact) {
    Rule rule;
    rule.kind = kind;
    rule.exact = exact;
    rule.text = collapseBlanks(body);
    const auto arrow = findArrow(body);
    if (arrow == std::string_view::npos) throw PreprocessError("Falta '=>' en la regla: " + rule.text);
    RuleParser parser(rule);
    rule.pattern = parser.parseMatch(body.substr(0, arrow));
    if (rule.pattern.empty()) throw PreprocessError(std::string("Regla sin patrón: "_w) + rule.text);
    rule.result = parser.parseResult(body.substr(arrow + 2));
    computeFollow(rule.pattern, {});
    return rule;
}

}  // namespace zx::xbase::pp
