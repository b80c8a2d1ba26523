// Regular expressions under the names scripts know: HB_REGEX,
// HB_REGEXMATCH, HB_REGEXHAS, HB_REGEXLIKE, HB_REGEXALL, HB_REGEXCOMP and
// HB_ISREGEX. The pattern is a text or a compiled pattern from HB_REGEXCOMP.
#include <memory>

#include "xbase/array.h"
#include "xbase/io/regular_expression.h"
#include "xbase/io/script_functions.h"
#include "xbase/io/script_support.h"
#include "xbase/registry.h"

namespace zx::xbase::io {

namespace {

class RegexHandle : public Handle {
public:
    explicit RegexHandle(std::shared_ptr<const Regex> re) : regex(std::move(re)) {}
    std::string_view typeName() const noexcept override { return "REGEX"; }
    std::shared_ptr<const Regex> regex;
};

const RegexHandle* regexHandleOf(const Value& v) {
    if (!v.isPointer()) return nullptr;
    return dynamic_cast<const RegexHandle*>(&v.handle());
}

// The compiled pattern of argument 1 (case-sensitive unless `caseArg` is
// .F., "^"/"$" at line ends when `lineArg` is .T.), or null after raising
// the error of a bad pattern.
std::shared_ptr<const Regex> patternOf(Args& a, int caseArg, int lineArg) {
    if (const RegexHandle* h = regexHandleOf(a.arg(1))) return h->regex;
    if (!a.isText(1)) {
        a.argError(3012);
        return nullptr;
    }
    RegexFlags flags;
    flags.caseInsensitive = caseArg > 0 && !a.logical(caseArg, true);
    flags.multiLine = lineArg > 0 && a.logical(lineArg, false);
    try {
        return Regex::compile(a.text(1), flags);
    } catch (const RegexError& e) {
        a.raiseError(gen::Arg, 3015, e.what());
        return nullptr;
    }
}

Value matchArray(const RegexMatch& m, bool onlyText) {
    auto arr = Array::make(0);
    for (const auto& g : m.groups) {
        if (onlyText) {
            arr->push(Value::text(g.text));
        } else {
            auto triple = Array::make(0);
            triple->push(Value::text(g.text));
            triple->push(Value::integer(g.matched ? static_cast<std::int64_t>(g.offset) + 1 : 0));
            triple->push(Value::integer(g.matched ? static_cast<std::int64_t>(g.offset + g.text.size()) : 0));
            arr->push(Value(triple));
        }
    }
    return Value(arr);
}

// HB_REGEX(xPattern, cText, [lCaseSensitive], [lNewLine]) -> {cWhole,
// cGroup1, ...}, or {} when nothing matches.
void fnHbRegex(Args& a) {
    auto re = patternOf(a, 3, 4);
    if (!re) return;
    const auto m = re->search(a.text(2));
    a.ret(m ? matchArray(*m, true) : Value(Array::make(0)));
}

// HB_REGEXHAS(xPattern, cText, [lCaseSensitive], [lNewLine]) -> lFound
void fnHbRegexhas(Args& a) {
    auto re = patternOf(a, 3, 4);
    if (!re) return;
    a.ret(Value::logical(re->search(a.text(2)).has_value()));
}

// HB_REGEXLIKE(xPattern, cText, [lCaseSensitive], [lNewLine]) -> lWholeTextMatches
void fnHbRegexlike(Args& a) {
    auto re = patternOf(a, 3, 4);
    if (!re) return;
    a.ret(Value::logical(re->fullMatch(a.text(2))));
}

// HB_REGEXMATCH(xPattern, cText, [lCaseSensitive], [lNewLine], [lFull]):
// the whole text must match unless lFull is .F.
void fnHbRegexmatch(Args& a) {
    auto re = patternOf(a, 3, 4);
    if (!re) return;
    const std::string_view text = a.text(2);
    a.ret(Value::logical(a.logical(5, true) ? re->fullMatch(text) : re->search(text).has_value()));
}

// HB_REGEXALL(xPattern, cText, [lCaseSensitive], [lNewLine], [nMaxMatches],
//             [nGetMatch], [lOnlyMatch]) -> every match as HB_REGEX gives
// it; with nGetMatch (1 the whole match, 2 the first group ...) only that
// text of each; with lOnlyMatch .F. each text becomes {cText, nStart, nEnd}.
void fnHbRegexall(Args& a) {
    auto re = patternOf(a, 3, 4);
    if (!re) return;
    const auto max = static_cast<std::size_t>(std::max<std::int64_t>(0, a.integer(5)));
    const auto get = a.integer(6);
    const bool onlyText = a.logical(7, true);
    auto all = Array::make(0);
    for (const auto& m : re->searchAll(a.text(2), max)) {
        if (get > 0) {
            if (static_cast<std::size_t>(get) > m.groups.size()) continue;
            RegexMatch one;
            one.groups.push_back(m.groups[static_cast<std::size_t>(get) - 1]);
            const Value v = matchArray(one, onlyText);
            all->push(v.arrayRc()->at(1));
        } else {
            all->push(matchArray(m, onlyText));
        }
    }
    a.ret(Value(all));
}

// HB_REGEXCOMP(cPattern, [lCaseSensitive], [lNewLine]) -> pRegex
void fnHbRegexcomp(Args& a) {
    auto re = patternOf(a, 2, 3);
    if (!re) return;
    a.ret(Value(Rc<Handle>(new RegexHandle(std::move(re)))));
}

// HB_ISREGEX(x) -> lIsCompiledPattern
void fnHbIsregex(Args& a) { a.ret(Value::logical(regexHandleOf(a.arg(1)) != nullptr)); }

}  // namespace

void registerRegexFunctions(Registry& reg) {
    reg.add("HB_REGEX", &fnHbRegex);
    reg.add("HB_REGEXHAS", &fnHbRegexhas);
    reg.add("HB_REGEXLIKE", &fnHbRegexlike);
    reg.add("HB_REGEXMATCH", &fnHbRegexmatch);
    reg.add("HB_REGEXALL", &fnHbRegexall);
    reg.add("HB_REGEXCOMP", &fnHbRegexcomp);
    reg.add("HB_ISREGEX", &fnHbIsregex);
}

}  // namespace zx::xbase::io
