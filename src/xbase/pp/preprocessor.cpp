#include "xbase/pp/preprocessor.h"

#include <array>
#include <cstdint>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/pp/line_joiner.h"
#include "xbase/pp/matcher.h"
#include "xbase/pp/rule.h"
#include "xbase/pp/standard_headers.h"
#include "xbase/pp/token.h"
#include "platform/text_helpers.h"

namespace zx::xbase::pp {

using platform::trimSpace;

using namespace zx::platform::literals;
namespace fs = std::filesystem;

namespace {

// Passes over one line (each pass applies every define, translation and
// command that fits) before it counts as endless.
constexpr int kMaxExpansions = 256;
// Tokens one line may grow to.
constexpr std::size_t kMaxTokens = 200000;
// Nesting of #include files.
constexpr int kMaxIncludeDepth = 16;
// Rule match attempts, weighted by the tokens each may look at, allowed
// for one line.
constexpr std::uint64_t kMaxWork = 50'000'000;

struct Define {
    std::uint32_t id = 0;  // origin of the tokens it writes
    bool function = false;
    std::vector<std::string> params;
    TokenList value;
};

struct Conditional {
    bool parentActive = true;
    bool taken = false;  // the #ifdef test was true
    bool elseSeen = false;
    bool active = true;
};

enum class Directive {
    Define, Undef, Ifdef, Ifndef, Else, Endif, Include, Command, XCommand, Translate, XTranslate, Error, Stdout, Unknown
};

Directive directiveOf(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, Directive>, 13> names = {{
        {"DEFINE", Directive::Define},
        {"UNDEF", Directive::Undef},
        {"IFDEF", Directive::Ifdef},
        {"IFNDEF", Directive::Ifndef},
        {"ELSE", Directive::Else},
        {"ENDIF", Directive::Endif},
        {"INCLUDE", Directive::Include},
        {"COMMAND", Directive::Command},
        {"XCOMMAND", Directive::XCommand},
        {"TRANSLATE", Directive::Translate},
        {"XTRANSLATE", Directive::XTranslate},
        {"ERROR", Directive::Error},
        {"STDOUT", Directive::Stdout},
    }};
    for (const auto& [name, directive] : names)
        if (keywordMatches(word, name, false)) return directive;
    return Directive::Unknown;
}

// Removes "//", "&&" and "/* */" comments outside quotes from a directive.
std::string stripComments(std::string_view s, CommentState& comments) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    char quote = '\0';
    while (i < s.size()) {
        if (comments.inBlock) {
            const auto close = s.find("*/", i);
            if (close == std::string_view::npos) return out;
            comments.inBlock = false;
            i = close + 2;
            out.push_back(' ');
            continue;
        }
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = '\0';
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == '\\' && i + 1 < s.size()) {
            out.push_back(c);
            out.push_back(s[i + 1]);
            i += 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (i + 1 < s.size() && ((c == '/' && s[i + 1] == '/') || (c == '&' && s[i + 1] == '&'))) {
            break;
        } else if (i + 1 < s.size() && c == '/' && s[i + 1] == '*') {
            comments.inBlock = true;
            i += 2;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// Whether a token after a statement's first word makes the statement an
// expression (an assignment, a call, a send ...) rather than a command.
bool continuesExpression(const Token& t) noexcept {
    if (t.kind != TokenKind::Operator) return false;
    static constexpr std::array<std::string_view, 34> ops = {
        ":=", "=",  "==", "!=", "<>", "#",  "<",  ">",  "<=", ">=", "+",  "-",  "*", "/", "%", "^", "**",
        "$",  "+=", "-=", "*=", "/=", "%=", "^=", "**=", "(",  "[",  ":",  "::", "->", "++", "--", ",", "."};
    for (const auto op : ops)
        if (t.text == op) return true;
    return equalsNoCase(t.text, ".AND.") || equalsNoCase(t.text, ".OR.");
}

// Statements of a line: ranges between ";" outside brackets.
void splitStatements(const TokenList& t, std::vector<std::pair<std::size_t, std::size_t>>& out) {
    out.clear();
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (tok.kind != TokenKind::Operator || tok.text.size() != 1) continue;
        switch (tok.text[0]) {
            case '(': case '[': case '{': ++depth; break;
            case ')': case ']': case '}': if (depth > 0) --depth; break;
            case ';':
                if (depth == 0) {
                    out.emplace_back(start, i);
                    start = i + 1;
                }
                break;
            default: break;
        }
    }
    out.emplace_back(start, t.size());
}

// Rules by the key of their first word, newest last.
struct RuleIndex {
    std::unordered_map<std::uint32_t, std::vector<const Rule*>> byKey;
    std::vector<const Rule*> anyStart;  // patterns that begin with a marker or an option

    void add(const Rule* rule) {
        const MatchItem& first = rule->pattern.front();
        if (first.type == MatchItem::Type::Literal)
            byKey[wordKey(first.literal.text)].push_back(rule);
        else
            anyStart.push_back(rule);
    }
    bool empty() const { return byKey.empty() && anyStart.empty(); }

    // Calls `f` with each rule that may begin at `t`, newest first, until it
    // answers true.
    template <typename F>
    bool forEach(const Token& t, F&& f) const {
        const std::vector<const Rule*>* keyed = nullptr;
        if (const auto it = byKey.find(wordKey(t.text)); it != byKey.end()) keyed = &it->second;
        std::size_t a = keyed ? keyed->size() : 0;
        std::size_t b = anyStart.size();
        while (a > 0 || b > 0) {
            const Rule* rule;
            if (b == 0 || (a > 0 && (*keyed)[a - 1]->order > anyStart[b - 1]->order))
                rule = (*keyed)[--a];
            else
                rule = anyStart[--b];
            if (f(*rule)) return true;
        }
        return false;
    }
};

}  // namespace

struct Preprocessor::Impl {
    PreprocessorOptions options;
    std::vector<std::unique_ptr<Rule>> rules;
    RuleIndex commands;
    RuleIndex translates;
    std::unordered_set<std::string> ruleSignatures;
    std::unordered_map<std::string, Define> defines;
    std::unordered_set<std::string> keywords;
    std::vector<Conditional> conditionals;
    CommentState comments;
    std::vector<std::string> messages;
    std::uint32_t nextOrder = 0;
    std::uint32_t nextDefine = 0x80000000u;
    int includeDepth = 0;
    bool loadingStandard = false;
    KeywordTest keywordTest;
    RuleMatcher matcher;
    std::vector<std::pair<std::size_t, std::size_t>> statements;
    std::string lastApplied;
    std::uint64_t work = 0;

    explicit Impl(PreprocessorOptions opts) : options(std::move(opts)) {
        keywordTest = [this](std::string_view word) { return keywords.count(std::string(word)) > 0; };
        for (const char* word : {"RETURN", "RETU", "IF", "ELSEIF", "CASE", "WHILE", "UNTIL"}) keywords.insert(word);
        if (options.standardRules) loadStandard();
        for (const auto& [name, value] : options.defines) defineText(name, value);
    }

    bool active() const { return conditionals.empty() || conditionals.back().active; }

    // ---- defines ----------------------------------------------------------

    void defineText(std::string_view name, std::string_view value) {
        Define d;
        CommentState none;
        d.value = tokenizeLine(value, none, keywordTest);
        store(std::string(name), std::move(d));
    }

    void directiveDefine(std::string_view rest) {
        std::size_t i = 0;
        if (rest.empty() || !isIdentStart(static_cast<unsigned char>(rest[0])))
            throw PreprocessError("Falta el nombre en #define");
        while (i < rest.size() && isIdentChar(static_cast<unsigned char>(rest[i]))) ++i;
        const std::string name(rest.substr(0, i));
        Define d;
        if (i < rest.size() && rest[i] == '(') {
            d.function = true;
            const auto close = rest.find(')', i);
            if (close == std::string_view::npos)
                throw PreprocessError(std::string("Falta ')' en los parámetros de #define "_w) + name);
            std::string_view list = rest.substr(i + 1, close - i - 1);
            if (!trimSpace(list).empty()) {
                std::size_t start = 0;
                for (;;) {
                    const auto comma = list.find(',', start);
                    const std::string_view param =
                        trimSpace(list.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                      : comma - start));
                    bool valid = !param.empty() && isIdentStart(static_cast<unsigned char>(param[0]));
                    for (const char c : param) valid = valid && isIdentChar(static_cast<unsigned char>(c));
                    if (!valid)
                        throw PreprocessError(std::string("Parámetro no válido en #define "_w) + name + ": '" +
                                              std::string(param) + "'");
                    d.params.emplace_back(param);
                    if (comma == std::string_view::npos) break;
                    start = comma + 1;
                }
            }
            i = close + 1;
        }
        CommentState none;
        d.value = tokenizeLine(trimSpace(rest.substr(i)), none, keywordTest);
        store(name, std::move(d));
    }

    void store(std::string name, Define d) {
        d.id = ++nextDefine;
        for (Token& t : d.value) t.origin = d.id;
        defines[std::move(name)] = std::move(d);
    }

    // Replaces defined names in one pass; true when anything changed.
    bool applyDefines(TokenList& t) {
        if (defines.empty()) return false;
        TokenList out;
        bool changed = false;
        std::size_t copied = 0;  // t[0, copied) is already in `out`
        const auto grow = [&](std::size_t more) {
            if (out.size() + more > kMaxTokens)
                throw PreprocessError("Las reglas del preprocesador se expanden sin fin (" + lastApplied + ")");
        };
        for (std::size_t i = 0; i < t.size();) {
            if (t[i].kind != TokenKind::Identifier) {
                ++i;
                continue;
            }
            const auto it = defines.find(t[i].text);
            if (it == defines.end() || it->second.id == t[i].origin) {
                ++i;
                continue;
            }
            const Define& d = it->second;
            std::size_t last = i + 1;  // end of the replaced tokens
            std::vector<std::pair<std::size_t, std::size_t>> args;
            if (d.function) {
                if (i + 1 >= t.size() || !t[i + 1].isOp("(")) {
                    ++i;
                    continue;
                }
                const std::size_t close = skipGroup(t, i + 1, t.size());
                if (!t[close - 1].isOp(")")) {
                    ++i;
                    continue;
                }
                int depth = 0;
                std::size_t argStart = i + 2;
                for (std::size_t k = i + 2; k < close - 1; ++k) {
                    const Token& tok = t[k];
                    if (tok.isOp("(") || tok.isOp("[") || tok.isOp("{")) {
                        ++depth;
                    } else if (tok.isOp(")") || tok.isOp("]") || tok.isOp("}")) {
                        --depth;
                    } else if (depth == 0 && tok.isOp(",")) {
                        args.emplace_back(argStart, k);
                        argStart = k + 1;
                    }
                }
                args.emplace_back(argStart, close - 1);
                if (args.size() == 1 && args[0].first == args[0].second) args.clear();
                if (args.size() != d.params.size()) {
                    ++i;
                    continue;
                }
                last = close;
            }
            lastApplied = "#define " + it->first;
            if (out.empty()) out.reserve(t.size() + d.value.size());
            grow(i - copied);
            out.insert(out.end(), t.begin() + static_cast<std::ptrdiff_t>(copied),
                       t.begin() + static_cast<std::ptrdiff_t>(i));
            const std::size_t first = out.size();
            for (const Token& v : d.value) {
                std::size_t p = d.params.size();
                if (d.function && v.kind == TokenKind::Identifier) {
                    p = 0;
                    while (p < d.params.size() && d.params[p] != v.text) ++p;
                }
                if (p == d.params.size()) {
                    grow(1);
                    out.push_back(v);
                    continue;
                }
                grow(args[p].second - args[p].first);
                for (std::size_t k = args[p].first; k < args[p].second; ++k) {
                    out.push_back(t[k]);
                    if (k == args[p].first) out.back().spaceBefore = v.spaceBefore;
                }
            }
            if (out.size() > first) out[first].spaceBefore = t[i].spaceBefore;
            copied = last;
            i = last;
            changed = true;
        }
        if (!changed) return false;
        grow(t.size() - copied);
        out.insert(out.end(), t.begin() + static_cast<std::ptrdiff_t>(copied), t.end());
        t = std::move(out);
        return true;
    }

    // ---- rules ------------------------------------------------------------

    void addRule(std::string_view body, RuleKind kind, bool exact, std::string_view directiveName) {
        Rule rule;
        try {
            rule = parseRule(body, kind, exact);
        } catch (const PreprocessError& e) {
            throw PreprocessError(e.message() + " (#" + std::string(directiveName) + ")");
        }
        const std::string signature =
            std::string(kind == RuleKind::Command ? "C" : "T") + (exact ? "X " : " ") + rule.text;
        if (!ruleSignatures.insert(signature).second) return;  // the same rule again
        rule.order = ++nextOrder;
        std::vector<std::string> words;
        collectKeywords(rule.pattern, words);
        for (auto& w : words) keywords.insert(std::move(w));
        rules.push_back(std::make_unique<Rule>(std::move(rule)));
        (kind == RuleKind::Command ? commands : translates).add(rules.back().get());
    }

    // Counts the work of one line; a line that needs too much is refused
    // rather than left to run for minutes.
    void spend(std::size_t tokens) {
        work += 1 + tokens;
        if (work > kMaxWork) throw PreprocessError("La línea es demasiado compleja para el preprocesador"_w.data());
    }

    // Applies translations left to right in one pass (what they write is
    // looked at again in the next pass); true when anything changed.
    bool applyTranslates(TokenList& t) {
        if (translates.empty()) return false;
        splitStatements(t, statements);
        TokenList out;
        bool changed = false;
        std::size_t copied = 0;
        for (const auto& statement : statements) {
            const std::size_t e = statement.second;
            for (std::size_t i = statement.first; i < e;) {
                std::size_t matchEnd = 0;
                const Rule* applied = nullptr;
                translates.forEach(t[i], [&](const Rule& rule) {
                    if (rule.order == t[i].origin) return false;
                    spend(e - i);
                    if (!matcher.match(rule, t, i, e, false, matchEnd)) return false;
                    applied = &rule;
                    return true;
                });
                if (!applied) {
                    ++i;
                    continue;
                }
                lastApplied = "#translate " + applied->text;
                if (!changed) out.reserve(t.size() + 16);
                changed = true;
                TokenList result = matcher.result(t[i].spaceBefore);
                appendChecked(out, t, copied, i);
                appendChecked(out, result);
                copied = i = matchEnd;
            }
        }
        if (!changed) return false;
        appendChecked(out, t, copied, t.size());
        t = std::move(out);
        return true;
    }

    // Applies commands to every statement in one pass; true when anything changed.
    bool applyCommands(TokenList& t) {
        if (commands.empty()) return false;
        splitStatements(t, statements);
        TokenList out;
        bool changed = false;
        std::size_t copied = 0;
        for (const auto& statement : statements) {
            const std::size_t b = statement.first;
            const std::size_t e = statement.second;
            if (b == e) continue;
            std::size_t matchEnd = 0;
            const Rule* applied = nullptr;
            commands.forEach(t[b], [&](const Rule& rule) {
                if (rule.order == t[b].origin) return false;
                spend(e - b);
                if (!matcher.match(rule, t, b, e, true, matchEnd)) return false;
                applied = &rule;
                return true;
            });
            if (!applied) continue;
            lastApplied = "#command " + applied->text;
            if (!changed) out.reserve(t.size() + 16);
            changed = true;
            TokenList result = matcher.result(t[b].spaceBefore);
            appendChecked(out, t, copied, b);
            appendChecked(out, result);
            copied = e;
        }
        if (!changed) return false;
        appendChecked(out, t, copied, t.size());
        t = std::move(out);
        return true;
    }

    void appendChecked(TokenList& out, const TokenList& from, std::size_t b, std::size_t e) {
        if (out.size() + (e - b) > kMaxTokens)
            throw PreprocessError("Las reglas del preprocesador se expanden sin fin (" + lastApplied + ")");
        out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(b),
                   from.begin() + static_cast<std::ptrdiff_t>(e));
    }
    void appendChecked(TokenList& out, const TokenList& from) { appendChecked(out, from, 0, from.size()); }

    // A statement that begins with a command's keyword but fits none of its
    // forms, and cannot be read as an expression either.
    void checkCommands(const TokenList& t) {
        if (commands.empty()) return;
        splitStatements(t, statements);
        for (const auto& statement : statements) {
            const std::size_t b = statement.first;
            const std::size_t e = statement.second;
            if (b == e || t[b].kind != TokenKind::Identifier) continue;
            if (b + 1 < e && continuesExpression(t[b + 1])) continue;
            std::string keyword;
            commands.forEach(t[b], [&](const Rule& rule) {
                const MatchItem& first = rule.pattern.front();
                if (first.type != MatchItem::Type::Literal || first.literal.kind != TokenKind::Identifier ||
                    !keywordMatches(t[b].text, first.literal.text, rule.exact))
                    return false;
                keyword = platform::asciiUpper(first.literal.text);
                return true;
            });
            if (!keyword.empty())
                throw PreprocessError("Sintaxis incorrecta en el comando " + keyword + ": " +
                                      tokensToText(t.data() + b, t.data() + e));
        }
    }

    // Applies defines, translations and commands until nothing changes.
    bool expand(TokenList& t) {
        bool changedAny = false;
        work = 0;
        for (int round = 0;; ++round) {
            if (round > kMaxExpansions || t.size() > kMaxTokens)
                throw PreprocessError("Las reglas del preprocesador se expanden sin fin (" + lastApplied + ")");
            spend(t.size());
            const bool changed = applyDefines(t) || applyTranslates(t) || applyCommands(t);
            if (!changed) break;
            changedAny = true;
        }
        checkCommands(t);
        return changedAny;
    }

    // ---- directives -------------------------------------------------------

    void directive(std::string_view line) {
        std::string_view text = trimSpace(line);
        text.remove_prefix(1);  // '#'
        text = trimSpace(text);
        std::size_t n = 0;
        while (n < text.size() && isIdentChar(static_cast<unsigned char>(text[n]))) ++n;
        const std::string_view word = text.substr(0, n);
        const Directive kind = directiveOf(word);

        if (!active()) {
            // Inside a false branch only the nesting counts.
            switch (kind) {
                case Directive::Ifdef:
                case Directive::Ifndef:
                    conditionals.push_back({false, false, false, false});
                    return;
                case Directive::Else:
                case Directive::Endif:
                    break;
                default:
                    return;
            }
        }

        const std::string rest = stripComments(text.substr(n), comments);
        const std::string_view body = trimSpace(rest);
        switch (kind) {
            case Directive::Define:
                directiveDefine(body);
                return;
            case Directive::Undef:
                if (body.empty()) throw PreprocessError("Falta el nombre en #undef");
                defines.erase(std::string(body.substr(0, body.find_first_of(" \t"))));
                return;
            case Directive::Ifdef:
            case Directive::Ifndef: {
                if (body.empty())
                    throw PreprocessError("Falta el nombre en #" + std::string(kind == Directive::Ifdef ? "ifdef" : "ifndef"));
                const bool defined = defines.count(std::string(body.substr(0, body.find_first_of(" \t")))) > 0;
                const bool taken = kind == Directive::Ifdef ? defined : !defined;
                const bool parent = active();
                conditionals.push_back({parent, taken, false, parent && taken});
                return;
            }
            case Directive::Else: {
                if (conditionals.empty()) throw PreprocessError("#else sin #ifdef");
                Conditional& c = conditionals.back();
                if (c.elseSeen) throw PreprocessError("#else repetido");
                c.elseSeen = true;
                c.active = c.parentActive && !c.taken;
                return;
            }
            case Directive::Endif:
                if (conditionals.empty()) throw PreprocessError("#endif sin #ifdef");
                conditionals.pop_back();
                return;
            case Directive::Include:
                include(body);
                return;
            case Directive::Command:
                addRule(rest, RuleKind::Command, false, "command");
                return;
            case Directive::XCommand:
                addRule(rest, RuleKind::Command, true, "xcommand");
                return;
            case Directive::Translate:
                addRule(rest, RuleKind::Translate, false, "translate");
                return;
            case Directive::XTranslate:
                addRule(rest, RuleKind::Translate, true, "xtranslate");
                return;
            case Directive::Error:
                throw PreprocessError("#error " + std::string(body));
            case Directive::Stdout:
                messages.emplace_back(body);
                return;
            case Directive::Unknown:
                break;
        }
        throw PreprocessError("Directiva del preprocesador desconocida: #" +
                              std::string(word.empty() ? trimSpace(text) : word));
    }

    // The file an #include names: the text in quotes (or <>), else its first word.
    static std::string includeName(std::string_view body) {
        if (body.size() >= 2 && (body[0] == '"' || body[0] == '\'' || body[0] == '<')) {
            const char close = body[0] == '<' ? '>' : body[0];
            const auto end = body.find(close, 1);
            return std::string(end == std::string_view::npos ? body.substr(1) : body.substr(1, end - 1));
        }
        return std::string(body.substr(0, body.find_first_of(" \t")));
    }

    void include(std::string_view body) {
        const std::string name = includeName(body);
        if (name.empty()) throw PreprocessError("Falta el nombre del archivo en #include");
        if (includeDepth >= kMaxIncludeDepth)
            throw PreprocessError("Demasiados #include anidados: '" + name + "'");
        const auto cantOpen = [&] { return PreprocessError("Can't open #include file: '" + name + "'"); };

        std::string text;
        std::string shownName = name;
        std::optional<std::string_view> builtIn = embeddedHeader(name);
        bool found = false;
        if (!(loadingStandard && builtIn)) {
            fs::path path;
            const auto exists = [&](const fs::path& base) {
                try {
                    path = platform::resolvePath(name, base);
                    std::error_code ec;
                    return fs::is_regular_file(path, ec);
                } catch (const std::exception&) {
                    return false;  // a name no file can have
                }
            };
            if (name.find_first_of("\\/") != std::string::npos) {
                found = exists(options.baseFolder);
            } else {
                for (const auto& folder : options.includeFolders)
                    if ((found = exists(folder))) break;
            }
            if (found) {
                try {
                    text = platform::readFile(path);
                } catch (const platform::IoError&) {
                    throw cantOpen();
                }
                shownName = platform::pathToText(path);
            }
        }
        if (!found) {
            if (!builtIn) throw cantOpen();
            text.assign(builtIn->data(), builtIn->size());
        }
        processHeader(text, shownName);
    }

    // Takes the directives of a header; its other lines are not output.
    void processHeader(std::string_view text, const std::string& name) {
        const std::vector<LogicalLine> lines = joinContinuedLines(platform::splitLines(text));
        const CommentState savedComments = comments;
        const std::size_t depth = conditionals.size();
        comments = {};
        ++includeDepth;
        struct Restore {
            Impl& impl;
            CommentState saved;
            std::size_t depth;
            ~Restore() {
                --impl.includeDepth;
                impl.comments = saved;
                if (impl.conditionals.size() > depth) impl.conditionals.resize(depth);
            }
        } restore{*this, savedComments, depth};
        for (const LogicalLine& line : lines) {
            const std::string_view t = trimSpace(line.text);
            if (!comments.inBlock && !t.empty() && t.front() == '#') {
                located([&] { directive(t); }, name, line.firstLine);
            } else if (!t.empty()) {
                // Only the comment state matters here.
                tokenizeLine(t, comments, keywordTest);
            }
        }
        if (conditionals.size() > depth)
            throw PreprocessError("Falta #endif en '" + name + "'", name, lines.empty() ? 0 : lines.back().firstLine);
    }

    void loadStandard() {
        loadingStandard = true;
        try {
            include(std::string("\"") + std::string(kStandardHeader) + "\"");
        } catch (...) {
            loadingStandard = false;
            throw;
        }
        loadingStandard = false;
    }

    // Runs `f`, giving an error without a place the file and line.
    template <typename F>
    static void located(F&& f, const std::string& file, int lineNumber) {
        try {
            f();
        } catch (const PreprocessError& e) {
            if (e.hasLocation()) throw;
            throw PreprocessError(e.message(), file, lineNumber);
        }
    }

    std::string line(std::string_view text, const std::string& file, int lineNumber) {
        std::string out;
        located(
            [&] {
                const std::string_view trimmed = trimSpace(text);
                if (!comments.inBlock && !trimmed.empty() && trimmed.front() == '#') {
                    directive(trimmed);
                    return;
                }
                if (!active()) return;
                bool hadComment = false;
                TokenList tokens = tokenizeLine(text, comments, keywordTest, &hadComment);
                if (tokens.empty()) return;
                const bool changed = expand(tokens);
                out = (changed || hadComment) ? tokensToText(tokens) : std::string(trimmed);
            },
            file, lineNumber);
        return out;
    }
};

Preprocessor::Preprocessor() : Preprocessor(PreprocessorOptions{}) {}
Preprocessor::Preprocessor(PreprocessorOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Preprocessor::~Preprocessor() = default;
Preprocessor::Preprocessor(Preprocessor&&) noexcept = default;
Preprocessor& Preprocessor::operator=(Preprocessor&&) noexcept = default;

std::string Preprocessor::processLine(std::string_view line, std::string_view file, int lineNumber) {
    return impl_->line(line, std::string(file), lineNumber);
}

void Preprocessor::beginProgram() {
    impl_->conditionals.clear();
    impl_->comments = {};
}

void Preprocessor::endProgram(std::string_view file, int lineNumber) {
    const bool open = !impl_->conditionals.empty();
    beginProgram();
    if (open) throw PreprocessError("Falta #endif", std::string(file), lineNumber);
}

void Preprocessor::reset() { impl_ = std::make_unique<Impl>(impl_->options); }

void Preprocessor::define(std::string_view name, std::string_view value) { impl_->defineText(name, value); }
void Preprocessor::undefine(std::string_view name) { impl_->defines.erase(std::string(name)); }
bool Preprocessor::isDefined(std::string_view name) const { return impl_->defines.count(std::string(name)) > 0; }

void Preprocessor::setIncludeFolders(std::vector<std::filesystem::path> folders) {
    impl_->options.includeFolders = std::move(folders);
}
const std::vector<std::filesystem::path>& Preprocessor::includeFolders() const { return impl_->options.includeFolders; }
void Preprocessor::setBaseFolder(std::filesystem::path folder) { impl_->options.baseFolder = std::move(folder); }

std::size_t Preprocessor::ruleCount() const { return impl_->rules.size(); }
int Preprocessor::conditionalDepth() const { return static_cast<int>(impl_->conditionals.size()); }
const std::vector<std::string>& Preprocessor::messages() const { return impl_->messages; }

}  // namespace zx::xbase::pp
