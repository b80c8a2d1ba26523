// Matching a rule's pattern against tokens and writing its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "xbase/pp/rule.h"
#include "xbase/pp/token.h"

namespace zx::xbase::pp {

// Literals an expression must stop before.
struct StopSet {
    const std::vector<Token>* literals = nullptr;
    bool exact = false;
    bool stops(const Token& t) const noexcept;
};

// End of the expression that starts at `pos` within [pos, end): a whole
// xBase expression with balanced brackets, ending before a comma, a ";", a
// stop literal, or a token that cannot continue it. Returns `pos` when no
// expression starts there.
std::size_t scanExpression(const TokenList& t, std::size_t pos, std::size_t end, const StopSet& stop);

// Index after the bracket group opened at `pos` (or `end` when unbalanced).
std::size_t skipGroup(const TokenList& t, std::size_t pos, std::size_t end);

// What one marker matched: a range of the input, split into elements for a
// list marker.
struct MatchValue {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> elements;  // list markers only
};

class RuleMatcher {
public:
    // Matches `rule` at `pos`. A command must take everything up to `end`; a
    // translation may stop earlier. On success `matchEnd` is the index after
    // the match.
    bool match(const Rule& rule, const TokenList& input, std::size_t pos, std::size_t end, bool whole,
               std::size_t& matchEnd);

    // The result of the last successful match. The first token takes
    // `leadingSpace`.
    TokenList result(bool leadingSpace) const;

private:
    bool sequence(const std::vector<MatchItem>& items, std::size_t& pos);
    bool marker(const MatchItem& item, std::size_t& pos);
    void record(int slot, MatchValue value);
    void rollback(std::size_t mark);

    const MatchValue* valueAt(int slot, int index) const;
    bool groupHasValue(const std::vector<ResultItem>& items, int index) const;
    std::size_t groupCount(const std::vector<ResultItem>& items) const;
    void emit(const std::vector<ResultItem>& items, int index, TokenList& out, bool& pending) const;
    void emitMarker(const ResultItem& item, int index, TokenList& out, bool& pending) const;

    const Rule* rule_ = nullptr;
    const TokenList* in_ = nullptr;
    std::size_t end_ = 0;
    std::vector<std::vector<MatchValue>> values_;
    std::vector<int> trail_;
};

}  // namespace zx::xbase::pp
