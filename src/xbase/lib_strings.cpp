// Text functions of the standard library: length, substrings, searching,
// replacing, padding, trimming, case, character classes and tokens.
//
// Texts are Windows-1252 bytes, one byte per character; case folding covers
// the whole code page (á/Á, ñ/Ñ ...). Positions are 1-based as scripts count
// them. A function given an argument of the wrong type raises the standard
// argument error (genCode 1) with its own sub code; the error handler's
// value becomes the result.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/character_class.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/hash.h"
#include "xbase/number.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"
#include "xbase/value.h"
#include "xbase/vm.h"

namespace zx::xbase {

using platform::trimLeft;
using platform::trimRight;

namespace {

// Sub codes of the argument errors.
constexpr int kTrimArg = 1100;       // TRIM, RTRIM
constexpr int kLtrimArg = 1101;
constexpr int kUpperArg = 1102;
constexpr int kLowerArg = 1103;
constexpr int kChrArg = 1104;
constexpr int kSpaceArg = 1105;
constexpr int kReplicateArg = 1106;
constexpr int kAscArg = 1107;
constexpr int kAtArg = 1108;         // AT, RAT, HB_AT, HB_RAT
constexpr int kSubstrArg = 1110;
constexpr int kLenArg = 1111;
constexpr int kLeftArg = 1124;       // LEFT, RIGHT
constexpr int kStrtranArg = 1126;
constexpr int kAlltrimArg = 2022;
constexpr int kTokensArg = 3002;

// Longest text a value holds.

// A text of `n` bytes written in place by `fill(char*)`.
template <class Fill>
Value makeText(std::size_t n, Fill&& fill) {
    if (n <= 1) {
        char one[2] = {0, 0};
        fill(one);
        return Value(std::string_view(one, n));
    }
    TextBody* body = TextBody::makeUninitialised(n, n);
    fill(body->data());
    return Value::fromBody(body);
}

// The result `piece` taken from argument `n`: when it is the whole (plain
// text) argument the argument itself is answered, sharing its bytes.
void retPiece(Args& a, int n, std::string_view piece) {
    const Value& src = a[n];
    if (src.kind() == Kind::Text && piece.size() == src.text().size()) return a.ret(src);
    a.ret(Value(piece));
}

// ---- length and substrings ----------------------------------------------------

void fnLen(Args& a) {
    const Value& v = a[1];
    switch (v.kind()) {
        case Kind::Text:
        case Kind::Memo: return a.ret(Value::integer(static_cast<std::int64_t>(v.text().size())));
        case Kind::Array: return a.ret(Value::integer(static_cast<std::int64_t>(v.array().size())));
        case Kind::Hash: return a.ret(Value::integer(static_cast<std::int64_t>(v.hash().size())));
        case Kind::Object: return a.ret(Value::integer(static_cast<std::int64_t>(v.object().slotCount())));
        default: return a.argError(kLenArg);
    }
}

// SUBSTR(text, start, [count]): a negative start counts from the end; start 0
// is the first character; a start beyond the end or a count below 1 gives "".
void fnSubstr(Args& a) {
    if (!a.isText(1) || !a.isNumber(2) || (a.has(3) && !a.isNumber(3))) return a.argError(kSubstrArg);
    std::string_view s = a.text(1);
    const auto size = static_cast<std::int64_t>(s.size());
    std::int64_t start = a.integer(2);
    if (start < 0) {
        start = size + start + 1;
        if (start < 1) start = 1;
    } else if (start == 0) {
        start = 1;
    }
    if (start > size) return a.ret(Value(""));
    std::int64_t count = a.has(3) ? a.integer(3) : size - start + 1;
    if (count <= 0) return a.ret(Value(""));
    count = std::min(count, size - start + 1);
    retPiece(a, 1, s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

void fnLeft(Args& a) {
    if (!a.isText(1) || !a.isNumber(2)) return a.argError(kLeftArg);
    std::string_view s = a.text(1);
    std::int64_t n = a.integer(2);
    if (n <= 0) return a.ret(Value(""));
    retPiece(a, 1, s.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(s.size())))));
}

// RIGHT of anything but a text and a number is the empty text.
void fnRight(Args& a) {
    if (!a.isText(1) || !a.isNumber(2)) return a.ret(Value(""));
    std::string_view s = a.text(1);
    std::int64_t n = a.integer(2);
    if (n <= 0) return a.ret(Value(""));
    auto take = static_cast<std::size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(s.size())));
    retPiece(a, 1, s.substr(s.size() - take));
}

// ---- searching ------------------------------------------------------------------

// The byte range [from, to) of `size` that a search covers: start (1-based,
// below 1 counts as 1) and end (last position, beyond the text counts as its
// end).
struct Range {
    std::size_t from = 0;
    std::size_t to = 0;
};

Range searchRange(const Args& a, int startArg, std::size_t size) {
    std::int64_t start = a.isNumber(startArg) ? a.integer(startArg) : 1;
    std::int64_t end = a.isNumber(startArg + 1) ? a.integer(startArg + 1) : static_cast<std::int64_t>(size);
    if (start < 1) start = 1;
    if (end > static_cast<std::int64_t>(size)) end = static_cast<std::int64_t>(size);
    Range r;
    if (end < start) return r;
    r.from = static_cast<std::size_t>(start - 1);
    r.to = static_cast<std::size_t>(end);
    return r;
}

bool searchArgsOk(const Args& a) {
    return a.isText(1) && a.isText(2) && (!a.has(3) || a.isNumber(3)) && (!a.has(4) || a.isNumber(4));
}

// AT(needle, text, [start], [end]) and RAT: position of the first (last)
// occurrence that lies wholly inside start..end; 0 when none or the needle
// is empty.
void findOccurrence(Args& a, bool last) {
    if (!searchArgsOk(a)) return a.argError(kAtArg);
    std::string_view needle = a.text(1);
    std::string_view hay = a.text(2);
    Range r = searchRange(a, 3, hay.size());
    if (needle.empty() || r.to <= r.from || needle.size() > r.to - r.from) return a.ret(Value::integer(0));
    const std::string_view inside = hay.substr(r.from, r.to - r.from);
    const std::size_t pos = last ? inside.rfind(needle) : inside.find(needle);
    a.ret(Value::integer(pos == std::string_view::npos ? 0 : static_cast<std::int64_t>(r.from + pos + 1)));
}

void fnAt(Args& a) { findOccurrence(a, false); }

// RAT of anything but texts is 0.
void fnRat(Args& a) {
    if (!searchArgsOk(a)) return a.ret(Value::integer(0));
    findOccurrence(a, true);
}

// ---- replacing ------------------------------------------------------------------

// STRTRAN(text, search, [replace], [first], [count]): replaces occurrences
// of `search` from the `first`-th one on (default 1), at most `count` of
// them (default all). An empty search text changes nothing.
void fnStrtran(Args& a) {
    if (!a.isText(1) || !a.isText(2) || (a.has(3) && !a.isText(3)) || (a.has(4) && !a.isNumber(4)) ||
        (a.has(5) && !a.isNumber(5)))
        return a.argError(kStrtranArg);
    std::string_view s = a.text(1);
    std::string_view search = a.text(2);
    std::string_view repl = a.text(3);
    std::int64_t first = a.has(4) ? a.integer(4) : 1;
    if (first < 1) first = 1;
    std::int64_t count = a.has(5) ? a.integer(5) : INT64_MAX;
    if (search.empty() || count <= 0 || search.size() > s.size()) return retPiece(a, 1, s);

    std::string out;
    std::size_t pos = 0;
    std::int64_t seen = 0;
    std::int64_t done = 0;
    bool changed = false;
    while (done < count) {
        std::size_t hit = s.find(search, pos);
        if (hit == std::string_view::npos) break;
        ++seen;
        if (seen < first) {
            out.append(s.substr(pos, hit + search.size() - pos));
        } else {
            out.append(s.substr(pos, hit - pos));
            if (out.size() + repl.size() > kMaxTextLength) return a.raiseError(gen::StrOverflow, sub::TextTooLong);
            out.append(repl);
            ++done;
            changed = true;
        }
        pos = hit + search.size();
    }
    if (!changed) return retPiece(a, 1, s);
    if (out.size() + (s.size() - pos) > kMaxTextLength) return a.raiseError(gen::StrOverflow, sub::TextTooLong);
    out.append(s.substr(pos));
    a.ret(Value(out));
}

// STUFF(text, start, delete, insert): deletes `delete` characters at `start`
// and inserts `insert` there. A start of 0 is 1; a start below 0 or beyond
// the end appends; a count below 0 or beyond the end deletes to the end.
// Arguments of other types give the empty text.
void fnStuff(Args& a) {
    if (!a.isText(1) || (a.has(2) && !a.isNumber(2)) || (a.has(3) && !a.isNumber(3)) || (a.has(4) && !a.isText(4)))
        return a.ret(Value(""));
    std::string_view s = a.text(1);
    std::string_view ins = a.text(4);
    const auto size = static_cast<std::int64_t>(s.size());
    std::int64_t start = a.integer(2, 1);
    if (start == 0) start = 1;
    if (start < 0 || start > size + 1) start = size + 1;
    std::int64_t del = a.integer(3, 0);
    if (del < 0 || del > size - start + 1) del = size - start + 1;
    std::size_t head = static_cast<std::size_t>(start - 1);
    std::size_t tail = static_cast<std::size_t>(start - 1 + del);
    std::size_t total = head + ins.size() + (s.size() - tail);
    if (total > kMaxTextLength) return a.raiseError(gen::StrOverflow, sub::TextTooLong);
    a.ret(makeText(total, [&](char* p) {
        // Either text may be empty (a null pointer): copy_n copies nothing then.
        std::copy_n(s.data(), head, p);
        std::copy_n(ins.data(), ins.size(), p + head);
        std::copy_n(s.data() + tail, s.size() - tail, p + head + ins.size());
    }));
}

// ---- padding ---------------------------------------------------------------------

// The text a PAD function pads: texts as they are, numbers as LTRIM(STR()),
// dates as DTOC(). False for other values (logicals too): they pad to "".
bool padSource(Args& a, std::string& holder, std::string_view& out) {
    const Value& v = a[1];
    switch (v.kind()) {
        case Kind::Text:
        case Kind::Memo: out = v.text(); return true;
        case Kind::Number:
            holder = numberText(v);
            break;
        case Kind::Date: holder = formatDate(v.julian(), a.vm().settings().dateFormat); break;
        default: return false;
    }
    out = holder;
    return true;
}

enum class Pad { Right, Left, Centre };

void pad(Args& a, Pad how) {
    std::string holder;
    std::string_view s;
    if (!padSource(a, holder, s) || !a.isNumber(2)) return a.ret(Value(""));
    std::int64_t n = a.integer(2);
    if (n <= 0) return a.ret(Value(""));
    if (static_cast<std::uint64_t>(n) > kMaxTextLength) return a.raiseError(gen::StrOverflow, sub::TextTooLong);
    char fill = ' ';
    if (a.isText(3) && !a.text(3).empty()) fill = a.text(3)[0];
    auto width = static_cast<std::size_t>(n);
    if (width <= s.size()) return a.ret(Value(s.substr(0, width)));  // longer texts keep their left part
    std::size_t room = width - s.size();
    std::size_t before = how == Pad::Left ? room : how == Pad::Centre ? room / 2 : 0;
    a.ret(makeText(width, [&](char* p) {
        std::memset(p, fill, before);
        std::memcpy(p + before, s.data(), s.size());
        std::memset(p + before + s.size(), fill, room - before);
    }));
}

void fnPadr(Args& a) { pad(a, Pad::Right); }
void fnPadl(Args& a) { pad(a, Pad::Left); }
void fnPadc(Args& a) { pad(a, Pad::Centre); }

// ---- trimming ------------------------------------------------------------------
// Trailing trims drop blanks; leading trims drop blanks, tabs, CR and LF.

// TRIM and RTRIM are one function: their errors name TRIM.
void fnRtrim(Args& a) {
    if (!a.isText(1)) {
        std::vector<Value> args;
        for (int i = 1; i <= a.count(); ++i) args.push_back(a[i]);
        return a.ret(raiseOperandError(a.vm(), gen::Arg, kTrimArg, "TRIM", std::move(args)));
    }
    retPiece(a, 1, trimRight(a.text(1)));
}

void fnLtrim(Args& a) {
    if (!a.isText(1)) return a.argError(kLtrimArg);
    retPiece(a, 1, trimLeft(a.text(1)));
}

void fnAlltrim(Args& a) {
    if (!a.isText(1)) return a.argError(kAlltrimArg);
    retPiece(a, 1, trimLeft(trimRight(a.text(1))));
}

// ---- case and character classes ------------------------------------------

template <unsigned char (*Fold)(unsigned char) noexcept>
void foldCase(Args& a, int subCode) {
    if (!a.isText(1)) return a.argError(subCode);
    std::string_view s = a.text(1);
    std::size_t i = 0;
    while (i < s.size() && Fold(static_cast<unsigned char>(s[i])) == static_cast<unsigned char>(s[i])) ++i;
    if (i == s.size()) return retPiece(a, 1, s);
    a.ret(makeText(s.size(), [&](char* p) {
        for (std::size_t k = 0; k < s.size(); ++k) p[k] = static_cast<char>(Fold(static_cast<unsigned char>(s[k])));
    }));
}

void fnUpper(Args& a) { foldCase<platform::cp1252Upper>(a, kUpperArg); }
void fnLower(Args& a) { foldCase<platform::cp1252Lower>(a, kLowerArg); }

template <bool (*Test)(unsigned char) noexcept>
void firstCharIs(Args& a) {
    std::string_view s = a.text(1);
    a.ret(Value(!s.empty() && Test(static_cast<unsigned char>(s[0]))));
}

bool isDigitChar(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

void fnIsdigit(Args& a) { firstCharIs<isDigitChar>(a); }
void fnIsalpha(Args& a) { firstCharIs<isLetter>(a); }
void fnIsupper(Args& a) { firstCharIs<isUpperLetter>(a); }
void fnIslower(Args& a) { firstCharIs<isLowerLetter>(a); }

// ---- building texts ------------------------------------------------------------

void fnSpace(Args& a) {
    if (!a.isNumber(1)) return a.argError(kSpaceArg);
    std::int64_t n = a.integer(1);
    if (n <= 0) return a.ret(Value(""));
    if (static_cast<std::uint64_t>(n) > kMaxTextLength) return a.raiseError(gen::StrOverflow, sub::TextTooLong);
    a.ret(makeText(static_cast<std::size_t>(n), [&](char* p) { std::memset(p, ' ', static_cast<std::size_t>(n)); }));
}

void fnReplicate(Args& a) {
    if (!a.isText(1) || !a.isNumber(2)) return a.argError(kReplicateArg);
    std::string_view s = a.text(1);
    std::int64_t n = a.integer(2);
    if (n <= 0 || s.empty()) return a.ret(Value(""));
    if (static_cast<std::uint64_t>(n) > kMaxTextLength / s.size()) return a.raiseError(gen::StrOverflow, sub::TextTooLong);
    auto times = static_cast<std::size_t>(n);
    if (times == 1) return retPiece(a, 1, s);
    a.ret(makeText(s.size() * times, [&](char* p) {
        if (s.size() == 1) return static_cast<void>(std::memset(p, s[0], times));
        for (std::size_t k = 0; k < times; ++k) std::memcpy(p + k * s.size(), s.data(), s.size());
    }));
}

// CHR(n): the byte n modulo 256.
void fnChr(Args& a) {
    if (!a.isNumber(1)) return a.argError(kChrArg);
    std::int64_t n = a.integer(1) % 256;
    if (n < 0) n += 256;
    char c = static_cast<char>(n);
    a.ret(Value(std::string_view(&c, 1)));
}

void fnAsc(Args& a) {
    if (!a.isText(1)) return a.argError(kAscArg);
    std::string_view s = a.text(1);
    a.ret(Value::integer(s.empty() ? 0 : static_cast<unsigned char>(s[0])));
}

// ---- EMPTY and DESCEND -----------------------------------------------------------

void fnEmpty(Args& a) { a.ret(Value(isEmptyValue(a[1]))); }

// DESCEND(value): a value that sorts in the opposite order: texts byte by
// byte (256 - b), numbers negated, dates as a number, logicals inverted.
void fnDescend(Args& a) {
    const Value& v = a[1];
    switch (v.kind()) {
        case Kind::Text:
        case Kind::Memo: {
            std::string_view s = v.text();
            return a.ret(makeText(s.size(), [&](char* p) {
                for (std::size_t k = 0; k < s.size(); ++k)
                    p[k] = static_cast<char>((256 - static_cast<unsigned char>(s[k])) & 0xFF);
            }));
        }
        case Kind::Number: return a.ret(Value::number(-v.num(), v.width(), v.decimals()));
        case Kind::Date: return a.ret(Value::integer(5231808 - static_cast<std::int64_t>(v.julian())));
        case Kind::Logical: return a.ret(Value(!v.logical()));
        default: return a.ret(Value());
    }
}

// ---- tokens ------------------------------------------------------------------------

// HB_ATOKENS(text, [delimiter | lLines], [lSkipQuoted], [lDoubleOnly]):
// the pieces of the text between delimiters. With the default delimiter " "
// runs of blanks separate and leading/trailing blanks give no pieces; any
// other delimiter keeps empty pieces ("a,,b" has three). .T. in place of
// the delimiter splits lines at CR LF, LF or CR. With lSkipQuoted,
// delimiters inside "..." (and '...' unless lDoubleOnly) do not split.
void fnHbAtokens(Args& a) {
    if (!a.isText(1)) return a.argError(kTokensArg);
    std::string_view s = a.text(1);
    bool lines = a.isLogical(2) && a.logical(2);
    std::string_view delim = (a.isText(2) && !a.text(2).empty()) ? a.text(2) : std::string_view(" ");
    bool spaces = !lines && delim == " ";
    bool skipQuoted = a.logical(3);
    bool doubleOnly = a.logical(4);

    Rc<Array> out = Array::make();
    if (s.empty()) return a.ret(Value(out));
    std::size_t start = 0;
    std::size_t i = 0;
    char quote = 0;
    auto emit = [&](std::size_t end) {
        if (!spaces || end > start) out->push(Value(s.substr(start, end - start)));
    };
    while (i < s.size()) {
        char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            ++i;
            continue;
        }
        if (skipQuoted && (c == '"' || (c == '\'' && !doubleOnly))) {
            quote = c;
            ++i;
            continue;
        }
        std::size_t skip = 0;
        if (lines) {
            if (c == '\r') skip = (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
            else if (c == '\n') skip = 1;
        } else if (s.compare(i, delim.size(), delim) == 0) {
            skip = delim.size();
        }
        if (skip == 0) {
            ++i;
            continue;
        }
        emit(i);
        i += skip;
        start = i;
    }
    if (spaces) emit(s.size());
    else if (start <= s.size()) out->push(Value(s.substr(start)));
    a.ret(Value(out));
}

}  // namespace

void registerLibStrings(Registry& reg) {
    reg.add("LEN", &fnLen);
    reg.add("SUBSTR", &fnSubstr);
    reg.add("LEFT", &fnLeft);
    reg.add("RIGHT", &fnRight);
    reg.add("AT", &fnAt);
    reg.add("HB_AT", &fnAt);
    reg.add("RAT", &fnRat);
    reg.add("HB_RAT", &fnRat);
    reg.add("STRTRAN", &fnStrtran);
    reg.add("STUFF", &fnStuff);
    reg.add("PADR", &fnPadr);
    reg.add("PAD", &fnPadr);
    reg.add("PADL", &fnPadl);
    reg.add("PADC", &fnPadc);
    reg.add("ALLTRIM", &fnAlltrim);
    reg.add("TRIM", &fnRtrim);
    reg.add("RTRIM", &fnRtrim);
    reg.add("LTRIM", &fnLtrim);
    reg.add("UPPER", &fnUpper);
    reg.add("LOWER", &fnLower);
    reg.add("ISDIGIT", &fnIsdigit);
    reg.add("ISALPHA", &fnIsalpha);
    reg.add("ISUPPER", &fnIsupper);
    reg.add("ISLOWER", &fnIslower);
    reg.add("SPACE", &fnSpace);
    reg.add("REPLICATE", &fnReplicate);
    reg.add("CHR", &fnChr);
    reg.add("ASC", &fnAsc);
    reg.add("EMPTY", &fnEmpty);
    reg.add("DESCEND", &fnDescend);
    reg.add("HB_ATOKENS", &fnHbAtokens);
}

}  // namespace zx::xbase
