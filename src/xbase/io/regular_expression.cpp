#define PCRE2_CODE_UNIT_WIDTH 8
#include "xbase/io/regular_expression.h"

#include <pcre2.h>

#include <list>
#include <mutex>
#include <utility>

#include "platform/codec.h"

namespace zx::xbase::io {

using namespace zx::platform::literals;

namespace {

// PCRE2 character tables for Windows-1252: letters, digits, blanks and
// case pairs of the whole code page, so case-blind matching folds á/Á.
class Cp1252Tables {
public:
    Cp1252Tables() {
        // Layout of PCRE2's tables: lower-case map, case-flip map, class
        // bitmaps, then character types (see pcre2_maketables).
        constexpr std::size_t kLower = 0, kFlip = 256, kBits = 512, kTypes = kBits + 320;
        table_.assign(kTypes + 256, 0);
        auto* lower = table_.data() + kLower;
        auto* flip = table_.data() + kFlip;
        auto* bits = table_.data() + kBits;
        auto* types = table_.data() + kTypes;
        auto setBit = [&](std::size_t cls, int c) { bits[cls + c / 8] |= static_cast<unsigned char>(1u << (c & 7)); };
        // Class bitmap offsets (32 bytes each), as PCRE2 defines them.
        constexpr std::size_t cbitSpace = 0, cbitXdigit = 32, cbitDigit = 64, cbitUpper = 96,
                              cbitLower = 128, cbitWord = 160, cbitGraph = 192, cbitPrint = 224,
                              cbitPunct = 256, cbitCntrl = 288;
        // Character type flags.
        constexpr unsigned char ctypeSpace = 0x01, ctypeLetter = 0x02, ctypeLcLetter = 0x04,
                                ctypeDigit = 0x08, ctypeWord = 0x10;
        for (int c = 0; c < 256; ++c) {
            const auto b = static_cast<unsigned char>(c);
            const unsigned char lo = platform::cp1252Lower(b);
            const unsigned char up = platform::cp1252Upper(b);
            lower[c] = lo;
            flip[c] = lo != b ? lo : up;
            const char32_t u = platform::cp1252ToUnicode(b);
            const bool isUpper = up == b && lo != b;
            const bool isLowerCase = lo == b && up != b;
            const bool isLetter = isUpper || isLowerCase || (c >= 'a' && c <= 'z') ||
                                  (c >= 'A' && c <= 'Z') || c == 0xAA || c == 0xBA || c == 0xDF;
            const bool isDigit = c >= '0' && c <= '9';
            const bool isSpace = c == ' ' || (c >= 0x09 && c <= 0x0D);
            const bool isCntrl = c < 0x20 || c == 0x7F || (u >= 0x80 && u < 0xA0);
            const bool isGraph = !isCntrl && !isSpace && c != 0xA0;
            const bool isWord = isLetter || isDigit || c == '_';
            if (isSpace) setBit(cbitSpace, c);
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
                setBit(cbitXdigit, c);
            if (isDigit) setBit(cbitDigit, c);
            if (isUpper) setBit(cbitUpper, c);
            if (isLowerCase || c == 0xDF || c == 0xAA || c == 0xBA) setBit(cbitLower, c);
            if (isWord) setBit(cbitWord, c);
            if (isGraph) setBit(cbitGraph, c);
            if (isGraph || c == ' ' || c == 0xA0) setBit(cbitPrint, c);
            if (isGraph && !isWord) setBit(cbitPunct, c);
            if (isCntrl) setBit(cbitCntrl, c);
            unsigned char t = 0;
            if (isSpace) t |= ctypeSpace;
            if (isLetter) t |= ctypeLetter;
            if (isLowerCase) t |= ctypeLcLetter;
            if (isDigit) t |= ctypeDigit;
            if (isWord) t |= ctypeWord;
            types[c] = t;
        }
    }
    const unsigned char* data() const { return table_.data(); }

private:
    std::vector<unsigned char> table_;
};

const unsigned char* cp1252Tables() {
    static const Cp1252Tables tables;
    return tables.data();
}

std::string errorText(int code) {
    PCRE2_UCHAR buf[256];
    if (pcre2_get_error_message(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buf);
}

struct CacheEntry {
    std::string pattern;
    RegexFlags flags;
    std::shared_ptr<const Regex> regex;
};

struct Cache {
    std::mutex mutex;
    std::list<CacheEntry> entries;  // most recently used first
    static constexpr std::size_t kLimit = 128;
};

Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

struct Regex::Code {
    pcre2_code* code = nullptr;
    ~Code() {
        if (code) pcre2_code_free(code);
    }
};

Regex::Regex(std::string pattern, RegexFlags flags)
    : pattern_(std::move(pattern)), flags_(flags), code_(std::make_unique<Code>()) {
    std::uint32_t options = 0;
    if (flags.caseInsensitive) options |= PCRE2_CASELESS;
    if (flags.multiLine) options |= PCRE2_MULTILINE;
    if (flags.dotAll) options |= PCRE2_DOTALL;
    pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
    if (!ctx) throw RegexError(std::string("No hay memoria para la expresión regular"_w));
    pcre2_set_character_tables(ctx, cp1252Tables());
    int err = 0;
    PCRE2_SIZE errOffset = 0;
    code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                                options, &err, &errOffset, ctx);
    pcre2_compile_context_free(ctx);
    if (!code_->code)
        throw RegexError(std::string("Expresión regular no válida en la posición "_w) +
                         std::to_string(errOffset + 1) + ": " + errorText(err));
    pcre2_jit_compile(code_->code, PCRE2_JIT_COMPLETE);  // optional speed-up
    std::uint32_t count = 0;
    pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &count);
    captures_ = static_cast<int>(count);
}

Regex::~Regex() = default;

std::shared_ptr<const Regex> Regex::compile(std::string_view pattern, RegexFlags flags) {
    Cache& c = cache();
    {
        std::lock_guard lock(c.mutex);
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
            if (it->flags == flags && it->pattern == pattern) {
                c.entries.splice(c.entries.begin(), c.entries, it);
                return c.entries.front().regex;
            }
        }
    }
    std::shared_ptr<const Regex> compiled(new Regex(std::string(pattern), flags));
    std::lock_guard lock(c.mutex);
    c.entries.push_front({std::string(pattern), flags, compiled});
    if (c.entries.size() > Cache::kLimit) c.entries.pop_back();
    return compiled;
}

std::size_t Regex::cacheSize() {
    std::lock_guard lock(cache().mutex);
    return cache().entries.size();
}

void Regex::clearCache() {
    std::lock_guard lock(cache().mutex);
    cache().entries.clear();
}

std::optional<RegexMatch> Regex::run(std::string_view subject, std::size_t start,
                                     unsigned options) const {
    if (start > subject.size()) return std::nullopt;
    struct MatchData {
        pcre2_match_data* md;
        ~MatchData() { pcre2_match_data_free(md); }
    } data{pcre2_match_data_create_from_pattern(code_->code, nullptr)};
    if (!data.md) throw RegexError(std::string("No hay memoria para la expresión regular"_w));
    const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                               subject.size(), start, options, data.md, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) throw RegexError(std::string("Error al evaluar la expresión regular: "_w) + errorText(rc));
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.md);
    RegexMatch m;
    m.groups.resize(static_cast<std::size_t>(captures_) + 1);
    for (std::size_t g = 0; g < m.groups.size(); ++g) {
        const PCRE2_SIZE b = ov[2 * g], e = ov[2 * g + 1];
        if (g >= static_cast<std::size_t>(rc) || b == PCRE2_UNSET) continue;
        m.groups[g].matched = true;
        m.groups[g].offset = b;
        m.groups[g].text.assign(subject.substr(b, e - b));
    }
    return m;
}

std::optional<RegexMatch> Regex::search(std::string_view subject, std::size_t start) const {
    return run(subject, start, 0);
}

bool Regex::fullMatch(std::string_view subject) const {
    return run(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED).has_value();
}

std::vector<RegexMatch> Regex::searchAll(std::string_view subject, std::size_t maxMatches) const {
    std::vector<RegexMatch> all;
    std::size_t pos = 0;
    bool lastEmpty = false;
    while (pos <= subject.size() && (maxMatches == 0 || all.size() < maxMatches)) {
        std::optional<RegexMatch> m;
        if (lastEmpty) {
            // After an empty match, look for a non-empty one at the same place
            // before moving on by one byte.
            m = run(subject, pos, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
            if (!m) {
                ++pos;
                lastEmpty = false;
                continue;
            }
        } else {
            m = run(subject, pos, 0);
            if (!m) break;
        }
        const std::size_t begin = m->groups[0].offset;
        const std::size_t end = begin + m->groups[0].text.size();
        lastEmpty = begin == end;
        pos = end;
        all.push_back(std::move(*m));
    }
    return all;
}

}  // namespace zx::xbase::io
