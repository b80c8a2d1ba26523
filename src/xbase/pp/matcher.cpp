#include "xbase/pp/matcher.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zx::xbase::pp {

bool StopSet::stops(const Token& t) const noexcept {
    if (!literals) return false;
    for (const Token& lit : *literals)
        if (literalMatches(t, lit, exact)) return true;
    return false;
}

namespace {

bool isOpenBracket(const Token& t) noexcept {
    return t.kind == TokenKind::Operator && t.text.size() == 1 &&
           (t.text[0] == '(' || t.text[0] == '[' || t.text[0] == '{');
}
bool isCloseBracket(const Token& t) noexcept {
    return t.kind == TokenKind::Operator && t.text.size() == 1 &&
           (t.text[0] == ')' || t.text[0] == ']' || t.text[0] == '}');
}

bool isBinaryOperator(const Token& t) noexcept {
    if (t.kind != TokenKind::Operator) return false;
    static constexpr std::array<std::string_view, 25> ops = {
        "+",  "-",  "*",  "/",  "%",  "^",  "**", "=",  "==", "!=", "<>", "#",  "<",
        ">",  "<=", ">=", "$",  ":=", "+=", "-=", "*=", "/=", "%=", "^=", "**="};
    for (const auto op : ops)
        if (t.text == op) return true;
    return equalsNoCase(t.text, ".AND.") || equalsNoCase(t.text, ".OR.");
}

bool isPrefixOperator(const Token& t) noexcept {
    if (t.kind != TokenKind::Operator) return false;
    return t.text == "-" || t.text == "+" || t.text == "!" || t.text == "++" || t.text == "--" ||
           t.text == "@" || equalsNoCase(t.text, ".NOT.");
}

bool isValue(const Token& t) noexcept {
    return t.kind == TokenKind::Identifier || t.kind == TokenKind::Number || t.kind == TokenKind::String ||
           t.kind == TokenKind::Logical || t.kind == TokenKind::Macro;
}

}  // namespace

std::size_t skipGroup(const TokenList& t, std::size_t pos, std::size_t end) {
    int depth = 0;
    for (std::size_t i = pos; i < end; ++i) {
        if (isOpenBracket(t[i])) {
            ++depth;
        } else if (isCloseBracket(t[i])) {
            if (--depth == 0) return i + 1;
        }
    }
    return end;
}

std::size_t scanExpression(const TokenList& t, std::size_t pos, std::size_t end, const StopSet& stop) {
    if (pos >= end || stop.stops(t[pos])) return pos;
    std::size_t i = pos;
    std::size_t good = pos;  // end of the longest complete expression so far
    for (;;) {
        // An operand, after any prefix operators.
        while (i < end && isPrefixOperator(t[i])) ++i;
        if (i >= end) return good;
        const Token& tok = t[i];
        if (isValue(tok)) {
            ++i;
        } else if (tok.isOp("(") || tok.isOp("{")) {
            i = skipGroup(t, i, end);
        } else if (tok.isOp("&") && i + 1 < end && t[i + 1].isOp("(")) {
            i = skipGroup(t, i + 1, end);
        } else if (tok.isOp("::") && i + 1 < end &&
                   (t[i + 1].kind == TokenKind::Identifier || t[i + 1].kind == TokenKind::Macro)) {
            i += 2;
        } else {
            return good;
        }
        good = i;
        // What may follow an operand.
        for (;;) {
            if (i >= end) return i;
            const Token& next = t[i];
            if (stop.stops(next)) return i;
            if (next.isOp("(") || next.isOp("[")) {
                i = skipGroup(t, i, end);
            } else if ((next.isOp(":") || next.isOp("::")) && i + 1 < end &&
                       (t[i + 1].kind == TokenKind::Identifier || t[i + 1].kind == TokenKind::Macro)) {
                i += 2;
            } else if (next.isOp("->") && i + 1 < end) {
                if (t[i + 1].kind == TokenKind::Identifier || t[i + 1].kind == TokenKind::Macro)
                    i += 2;
                else if (t[i + 1].isOp("("))
                    i = skipGroup(t, i + 1, end);
                else
                    return i;
            } else if (next.isOp("++") || next.isOp("--")) {
                ++i;
            } else if (isBinaryOperator(next)) {
                ++i;
                break;  // another operand follows
            } else {
                return i;
            }
            good = i;
        }
    }
}

// ---------------------------------------------------------------------------
// Matching

bool RuleMatcher::match(const Rule& rule, const TokenList& input, std::size_t pos, std::size_t end, bool whole,
                        std::size_t& matchEnd) {
    rule_ = &rule;
    in_ = &input;
    end_ = end;
    values_.assign(rule.slotNames.size(), {});
    trail_.clear();
    std::size_t p = pos;
    if (!sequence(rule.pattern, p)) return false;
    if (p == pos || (whole && p != end)) return false;
    matchEnd = p;
    return true;
}

void RuleMatcher::record(int slot, MatchValue value) {
    values_[static_cast<std::size_t>(slot)].push_back(std::move(value));
    trail_.push_back(slot);
}

void RuleMatcher::rollback(std::size_t mark) {
    while (trail_.size() > mark) {
        values_[static_cast<std::size_t>(trail_.back())].pop_back();
        trail_.pop_back();
    }
}

bool RuleMatcher::sequence(const std::vector<MatchItem>& items, std::size_t& pos) {
    const TokenList& t = *in_;
    std::size_t k = 0;
    while (k < items.size()) {
        const MatchItem& item = items[k];
        if (item.type == MatchItem::Type::Optional) {
            // A run of optional clauses: each may match, in any order, again
            // and again, until none takes anything more.
            std::size_t runEnd = k;
            while (runEnd < items.size() && items[runEnd].type == MatchItem::Type::Optional) ++runEnd;
            bool progress = true;
            while (progress && pos < end_) {
                progress = false;
                for (std::size_t r = k; r < runEnd; ++r) {
                    const std::size_t mark = trail_.size();
                    std::size_t p = pos;
                    if (sequence(items[r].children, p) && p > pos) {
                        pos = p;
                        progress = true;
                        break;
                    }
                    rollback(mark);
                }
            }
            k = runEnd;
            continue;
        }
        if (item.type == MatchItem::Type::Literal) {
            if (pos >= end_ || !literalMatches(t[pos], item.literal, rule_->exact)) return false;
            ++pos;
        } else if (!marker(item, pos)) {
            return false;
        }
        ++k;
    }
    return true;
}

bool RuleMatcher::marker(const MatchItem& item, std::size_t& pos) {
    const TokenList& t = *in_;
    const StopSet stop{&item.follow, rule_->exact};
    const auto u32 = [](std::size_t v) { return static_cast<std::uint32_t>(v); };
    switch (item.marker) {
        case MatchMarker::Regular: {
            const std::size_t e = scanExpression(t, pos, end_, stop);
            if (e == pos) return false;
            record(item.slot, {u32(pos), u32(e), {}});
            pos = e;
            return true;
        }
        case MatchMarker::List: {
            if (pos >= end_ || stop.stops(t[pos])) return false;
            MatchValue value;
            std::size_t p = pos;
            for (;;) {
                const std::size_t e = scanExpression(t, p, end_, stop);
                value.elements.emplace_back(u32(p), u32(e));
                if (e < end_ && t[e].isOp(",")) {
                    p = e + 1;
                    continue;
                }
                p = e;
                break;
            }
            if (p == pos) return false;
            value.begin = u32(pos);
            value.end = u32(p);
            record(item.slot, std::move(value));
            pos = p;
            return true;
        }
        case MatchMarker::Restricted: {
            for (const TokenList& word : item.words) {
                std::size_t e = pos;
                if (word.size() == 1 && word[0].isOp("&")) {
                    if (pos < end_ && t[pos].kind == TokenKind::Macro)
                        e = pos + 1;
                    else if (pos + 1 < end_ && t[pos].isOp("&") && t[pos + 1].isOp("("))
                        e = skipGroup(t, pos + 1, end_);
                } else {
                    std::size_t k = 0;
                    while (k < word.size() && pos + k < end_ && literalMatches(t[pos + k], word[k], rule_->exact))
                        ++k;
                    if (k == word.size()) e = pos + k;
                }
                if (e > pos) {
                    record(item.slot, {u32(pos), u32(e), {}});
                    pos = e;
                    return true;
                }
            }
            return false;
        }
        case MatchMarker::Wild:
            record(item.slot, {u32(pos), u32(end_), {}});
            pos = end_;
            return true;
        case MatchMarker::Extended: {
            if (pos >= end_ || stop.stops(t[pos])) return false;
            const Token& first = t[pos];
            std::size_t e;
            if (first.isOp("(") || first.kind == TokenKind::String || (first.isOp("&") && pos + 1 < end_)) {
                e = scanExpression(t, pos, end_, stop);
            } else {
                // A name: everything up to white space (file names, paths).
                if (first.isOp(",") || first.isOp(";") || isCloseBracket(first) || first.isOp(":=")) return false;
                e = pos + 1;
                while (e < end_ && !t[e].spaceBefore && !t[e].isOp(",") && !t[e].isOp(";") && !isCloseBracket(t[e]))
                    ++e;
            }
            if (e == pos) return false;
            record(item.slot, {u32(pos), u32(e), {}});
            pos = e;
            return true;
        }
        case MatchMarker::Minimal:
            if (pos >= end_ || stop.stops(t[pos]) ||
                (t[pos].kind != TokenKind::Identifier && t[pos].kind != TokenKind::Macro))
                return false;
            record(item.slot, {u32(pos), u32(pos + 1), {}});
            ++pos;
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Results

namespace {

Token makeToken(TokenKind kind, std::string text, bool space = false) {
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    t.spaceBefore = space;
    return t;
}

void push(TokenList& out, Token tok, bool& pending) {
    tok.spaceBefore = tok.spaceBefore || pending;
    pending = false;
    // "f( <x> )" with nothing matched reads "f()".
    if (tok.isOp(")") && !out.empty() && out.back().isOp("(")) tok.spaceBefore = false;
    out.push_back(std::move(tok));
}

// A text literal holding `text`, in whichever quotes it does not contain.
void pushQuoted(TokenList& out, const std::string& text, bool& pending) {
    if (text.find('"') == std::string::npos) {
        push(out, makeToken(TokenKind::String, "\"" + text + "\""), pending);
    } else if (text.find('\'') == std::string::npos) {
        push(out, makeToken(TokenKind::String, "'" + text + "'"), pending);
    } else if (text.find(']') == std::string::npos) {
        push(out, makeToken(TokenKind::String, "[" + text + "]"), pending);
    } else {
        // Holds every kind of quote: joined from pieces.
        push(out, makeToken(TokenKind::Operator, "("), pending);
        std::size_t start = 0;
        bool firstPiece = true;
        for (;;) {
            const auto quote = text.find('"', start);
            const std::string piece = text.substr(start, quote == std::string::npos ? std::string::npos : quote - start);
            if (!firstPiece) out.push_back(makeToken(TokenKind::Operator, "+", true));
            out.push_back(makeToken(TokenKind::String, "\"" + piece + "\"", !firstPiece));
            firstPiece = false;
            if (quote == std::string::npos) break;
            out.push_back(makeToken(TokenKind::Operator, "+", true));
            out.push_back(makeToken(TokenKind::String, "'\"'", true));
            start = quote + 1;
        }
        out.push_back(makeToken(TokenKind::Operator, ")"));
    }
}

void pushRange(TokenList& out, const TokenList& in, std::size_t b, std::size_t e, bool& pending) {
    for (std::size_t i = b; i < e; ++i) {
        Token tok = in[i];
        if (i == b) tok.spaceBefore = false;
        push(out, std::move(tok), pending);
    }
}

// A macro written as a name: &name -> name; &name.more -> name + "more".
void pushMacroAsName(TokenList& out, const TokenList& in, std::size_t b, std::size_t e, bool& pending) {
    const std::string& macro = in[b].text;
    const auto dot = macro.find('.');
    std::string name = macro.substr(1, dot == std::string::npos ? std::string::npos : dot - 1);
    std::string rest = dot == std::string::npos ? std::string() : macro.substr(dot + 1);
    rest += tokensToText(in.data() + b + 1, in.data() + e);
    push(out, makeToken(TokenKind::Identifier, std::move(name)), pending);
    if (!rest.empty()) {
        out.push_back(makeToken(TokenKind::Operator, "+", true));
        bool space = true;
        pushQuoted(out, rest, space);
    }
}

void pushSmart(TokenList& out, const TokenList& in, std::size_t b, std::size_t e, bool& pending) {
    if (b == e) {
        pushQuoted(out, std::string(), pending);
        return;
    }
    const Token& first = in[b];
    if (first.isOp("(") || (e - b == 1 && (first.kind == TokenKind::String || first.kind == TokenKind::Number))) {
        pushRange(out, in, b, e, pending);
    } else if (first.isOp("&") && b + 1 < e && in[b + 1].isOp("(")) {
        pushRange(out, in, b + 1, e, pending);
    } else if (first.kind == TokenKind::Macro) {
        pushMacroAsName(out, in, b, e, pending);
    } else {
        pushQuoted(out, tokensToText(in.data() + b, in.data() + e), pending);
    }
}

}  // namespace

const MatchValue* RuleMatcher::valueAt(int slot, int index) const {
    const auto& values = values_[static_cast<std::size_t>(slot)];
    if (values.empty()) return nullptr;
    if (index < 0) return &values.front();
    if (static_cast<std::size_t>(index) < values.size()) return &values[static_cast<std::size_t>(index)];
    if (values.size() == 1) return &values.front();  // a single match serves every repetition
    return nullptr;
}

bool RuleMatcher::groupHasValue(const std::vector<ResultItem>& items, int index) const {
    for (const ResultItem& item : items) {
        if (item.type == ResultItem::Type::Marker && valueAt(item.slot, index)) return true;
        if (item.type == ResultItem::Type::Group && groupHasValue(item.children, index)) return true;
    }
    return false;
}

std::size_t RuleMatcher::groupCount(const std::vector<ResultItem>& items) const {
    std::size_t count = 0;
    for (const ResultItem& item : items) {
        if (item.type == ResultItem::Type::Marker)
            count = std::max(count, values_[static_cast<std::size_t>(item.slot)].size());
        else if (item.type == ResultItem::Type::Group)
            count = std::max(count, groupCount(item.children));
    }
    return count;
}

void RuleMatcher::emit(const std::vector<ResultItem>& items, int index, TokenList& out, bool& pending) const {
    for (const ResultItem& item : items) {
        switch (item.type) {
            case ResultItem::Type::Literal: {
                Token tok = item.literal;
                tok.origin = rule_->order;
                push(out, std::move(tok), pending);
                break;
            }
            case ResultItem::Type::Marker:
                emitMarker(item, index, out, pending);
                break;
            case ResultItem::Type::Group:
                if (index >= 0) {
                    // Inside a repetition: once, with that repetition's values.
                    if (groupHasValue(item.children, index)) {
                        pending = pending || item.spaceBefore;
                        emit(item.children, index, out, pending);
                    }
                } else {
                    const std::size_t count = groupCount(item.children);
                    for (std::size_t r = 0; r < count; ++r) {
                        if (!groupHasValue(item.children, static_cast<int>(r))) continue;
                        pending = pending || item.spaceBefore;
                        emit(item.children, static_cast<int>(r), out, pending);
                    }
                }
                break;
        }
    }
}

void RuleMatcher::emitMarker(const ResultItem& item, int index, TokenList& out, bool& pending) const {
    const TokenList& in = *in_;
    const MatchValue* value = valueAt(item.slot, index);
    pending = pending || item.spaceBefore;
    if (item.marker == ResultMarker::Logify) {
        push(out, makeToken(TokenKind::Logical, value ? ".T." : ".F."), pending);
        return;
    }
    if (item.marker == ResultMarker::Dumb) {
        pushQuoted(out, value ? tokensToText(in.data() + value->begin, in.data() + value->end) : std::string(),
                   pending);
        return;
    }
    if (!value) return;
    if (item.marker == ResultMarker::Regular) {
        pushRange(out, in, value->begin, value->end, pending);
        return;
    }
    // The other markers treat each element of a list on its own.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> single;
    const auto* elements = &value->elements;
    if (elements->empty()) {
        single.emplace_back(value->begin, value->end);
        elements = &single;
    }
    bool firstElement = true;
    for (const auto& [b, e] : *elements) {
        if (!firstElement) out.push_back(makeToken(TokenKind::Operator, ","));
        bool space = firstElement ? pending : true;
        firstElement = false;
        switch (item.marker) {
            case ResultMarker::Normal:
                pushQuoted(out, tokensToText(in.data() + b, in.data() + e), space);
                break;
            case ResultMarker::Smart:
                pushSmart(out, in, b, e, space);
                break;
            case ResultMarker::Blockify:
                if (b == e) break;
                push(out, makeToken(TokenKind::Operator, "{"), space);
                out.push_back(makeToken(TokenKind::Operator, "|"));
                out.push_back(makeToken(TokenKind::Operator, "|"));
                space = true;
                pushRange(out, in, b, e, space);
                out.push_back(makeToken(TokenKind::Operator, "}", true));
                break;
            default:
                break;
        }
        pending = false;
    }
}

TokenList RuleMatcher::result(bool leadingSpace) const {
    TokenList out;
    bool pending = false;
    emit(rule_->result, -1, out, pending);
    if (!out.empty()) out.front().spaceBefore = leadingSpace;
    return out;
}

}  // namespace zx::xbase::pp
