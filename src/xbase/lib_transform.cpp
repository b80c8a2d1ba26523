// Conversion between values and their display texts: STR, STRZERO, VAL,
// TRANSFORM, HB_VALTOSTR, HB_NTOS.
//
// Numbers keep the width and decimals they carry (see number.h): STR(n)
// without a width shows them; a number that does not fit its width or
// picture shows asterisks.
//
// TRANSFORM pictures: an optional function part "@<letters>" ended by a
// blank, then a template.
//   Functions: ! upper case; R template literals are inserted into texts
//   (otherwise each replaces one character) and the whole template shows;
//   Z zero (or .F.) as blanks; Y a logical as Y or N; E European ("." and
//   "," exchanged in numbers, dd/mm/yy dates); B left-aligned; ( and )
//   negative numbers in parentheses, the opening one in the sign's place
//   (")": right before the digits; "(": first in the field); S<n> the
//   result cut to n characters; C " CR" after positive numbers; X " DB"
//   after negative ones; L or 0 leading zeros; D the SET DATE format (for a
//   number, its letters as digit places).
//   Number templates: 9 and # digits, "." the decimal point, "," a
//   thousands mark (shown only with a digit on its left), * and $ digit
//   places that show themselves where the number does not reach, anything
//   else literal ("999%"). A negative number takes one digit place for its
//   sign. A number too large shows "*" in every digit place and keeps the
//   rest of the template ("***.**"); parentheses, CR/DB and @E still apply.
//   An empty template is STR() of the number (SET DECIMALS decimals under
//   SET FIXED ON).
//   Text templates: 9 # A N X L take the next character, ! takes it in
//   upper case, Y shows Y (for Y or T) or N, anything else is a literal;
//   the text ends where its characters end, unless "@R" shows the rest of
//   the template (its places as blanks).
//   Logical templates: the first Y, L or # shows the value; a template
//   without one shows it after its characters; only the first character
//   counts without "@R".
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/number.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/settings.h"
#include "xbase/transform.h"
#include "xbase/value.h"
#include "xbase/vm.h"

namespace zx::xbase {

namespace {

constexpr int kValArg = 1098;
constexpr int kStrArg = 1099;  // STR, STRZERO, HB_NTOS
constexpr int kTransformArg = 1122;

constexpr std::int64_t kMaxWidth = static_cast<std::int64_t>(kMaxTextLength);

// Decimals asked for, as a number's text can show them.
int clampDecimals(std::int64_t d) noexcept {
    return d < 0 ? 0 : d > kMaxShownDecimals ? kMaxShownDecimals : static_cast<int>(d);
}

// ---- STR, STRZERO, VAL ------------------------------------------------------------

bool strArgsOk(const Args& a) {
    return a.isNumber(1) && (!a.has(2) || a.isNumber(2)) && (!a.has(3) || a.isNumber(3));
}

// STR(n, [width], [decimals]): without a width the number's own width and
// decimals (or the given decimals); a width without decimals shows none.
Value strText(const Args& a, bool leadingZeros) {
    const Value& v = a[1];
    const bool hasWidth = a.has(2);
    const bool hasDecimals = a.has(3);
    int dec = hasDecimals ? clampDecimals(a.integer(3)) : hasWidth ? 0 : std::min(v.decimals(), kMaxShownDecimals);
    std::int64_t len = hasWidth ? a.integer(2) : 0;
    if (len > 0) {
        len = std::min(len, kMaxWidth);
    } else {
        int w = v.width() > 0 ? v.width() : defaultNumberWidth(v.num());
        len = dec > 0 ? w + 1 + dec : w;
    }
    return strValue(v.num(), static_cast<int>(len), dec, leadingZeros);
}

void fnStr(Args& a) {
    if (!strArgsOk(a)) return a.argError(kStrArg);
    a.ret(strText(a, false));
}

// STRZERO: STR with leading zeros; the sign of a negative number goes first.
void fnStrzero(Args& a) {
    if (!strArgsOk(a)) return a.argError(kStrArg);
    a.ret(strText(a, true));
}

void fnHbNtos(Args& a) {
    if (!a.isNumber(1)) return a.argError(kStrArg);
    a.ret(Value(numberText(a[1])));
}

// VAL(text): the number at the start of the text (leading blanks, a sign,
// digits, one decimal point), 0 when there is none. Its decimals are those
// written (SET DECIMALS under SET FIXED ON); its width is the length of the
// text (less the decimals and their point), so STR(VAL(x)) is as long as x.
void fnVal(Args& a) {
    if (!a.isText(1)) return a.argError(kValArg);
    Value n = valNumber(a.text(1));
    const Settings& set = a.vm().settings();
    if (set.fixed && parseNumber(a.text(1)).consumed > 0) {  // no number read: 0 as it is
        const double value = n.decimals() > set.decimals ? roundHalfAway(n.num(), set.decimals) : n.num();
        n = Value::number(value, n.width(), set.decimals);
    }
    a.ret(std::move(n));
}

// ---- pictures -------------------------------------------------------------------------

struct Picture {
    std::string functions;  // upper case letters after "@"
    std::string_view tmpl;
    std::size_t shownWidth = 0;  // @S<n>: the result cut to n characters (0: whole)
    bool has(char f) const noexcept { return functions.find(f) != std::string::npos; }
};

Picture parsePicture(std::string_view pic) {
    Picture p;
    if (pic.empty() || pic[0] != '@') {
        p.tmpl = pic;
        return p;
    }
    std::size_t blank = pic.find(' ');
    std::string_view f = pic.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1);
    if (blank != std::string_view::npos) p.tmpl = pic.substr(blank + 1);
    for (std::size_t i = 0; i < f.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(f[i])));
        p.functions.push_back(c);
        if (c != 'S') continue;
        std::size_t n = 0;
        while (i + 1 < f.size() && f[i + 1] >= '0' && f[i + 1] <= '9' && n < kMaxTextLength / 10)
            n = n * 10 + static_cast<std::size_t>(f[++i] - '0');
        p.shownWidth = n;
    }
    return p;
}

bool isDigitSlot(char c) noexcept { return c == '9' || c == '#' || c == '$' || c == '*'; }

struct Formatted {
    std::string text;
    bool overflow = false;
};

// Decimal places of a numeric template: the digit places after its point.
int templateDecimals(std::string_view t) noexcept {
    const std::size_t dot = t.find('.');
    int n = 0;
    if (dot != std::string_view::npos)
        for (std::size_t i = dot + 1; i < t.size(); ++i) n += isDigitSlot(t[i]) ? 1 : 0;
    return clampDecimals(n);
}

// The template with every digit place as "*" and its other characters kept.
Formatted overflowText(std::string_view t) {
    Formatted out{std::string(t), true};
    for (char& c : out.text)
        if (isDigitSlot(c)) c = '*';
    return out;
}

// The number laid into a numeric template. A digit place the number does
// not reach shows a blank ("*" and "$" show themselves, "@L" a zero); the
// sign takes the first free place left of the digits. A comma shows only
// with a digit on its left: otherwise it shows the blank or fill on its
// left, or takes the sign or literal there, which leaves a blank behind.
Formatted numberIntoTemplate(double d, std::string_view t, bool zeroFill) {
    const std::size_t dot = t.find('.');
    const std::size_t intEnd = dot == std::string_view::npos ? t.size() : dot;
    std::size_t intSlots = 0;
    for (std::size_t i = 0; i < intEnd; ++i) intSlots += isDigitSlot(t[i]) ? 1 : 0;
    const int decSlots = templateDecimals(t);

    const double r = roundHalfAway(std::fabs(d), decSlots);
    const bool negative = d < 0 && r != 0.0;
    const std::string text = fixedText(r, decSlots);
    if (text.empty()) return overflowText(t);
    std::string_view digits = text;
    std::size_t point = digits.find('.');
    std::string_view ip = digits.substr(0, point);
    std::string_view dp = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    if (ip == "0" && (intSlots == 0 || (negative && intSlots < 2))) ip = {};  // ".50", "-.50"
    if (ip.size() + (negative ? 1 : 0) > intSlots) return overflowText(t);

    Formatted out{std::string(t), false};
    // Integer part, right to left.
    std::size_t placed = 0;
    bool signPending = negative && !zeroFill;
    std::string lonelyCommas;  // 1 where a comma has no digit on its left
    lonelyCommas.assign(intEnd, '\0');
    for (std::size_t i = intEnd; i-- > 0;) {
        const char c = t[i];
        if (isDigitSlot(c)) {
            if (placed < ip.size()) {
                out.text[i] = ip[ip.size() - 1 - placed++];
            } else if (signPending) {
                out.text[i] = '-';
                signPending = false;
            } else {
                out.text[i] = zeroFill ? '0' : c == '*' || c == '$' ? c : ' ';
            }
        } else if (c == ',') {
            if (placed < ip.size() || zeroFill) out.text[i] = ',';
            else lonelyCommas[i] = 1;
        }
    }
    for (std::size_t i = 0; i < intEnd; ++i) {
        if (!lonelyCommas[i]) continue;
        const char left = i > 0 ? out.text[i - 1] : ' ';
        if (left == '*' || left == '$' || left == ' ') {
            out.text[i] = left;
        } else {
            out.text[i] = left;
            out.text[i - 1] = ' ';
        }
    }
    if (negative && zeroFill) {  // leading zeros: the sign goes first
        for (std::size_t i = 0; i < intEnd; ++i)
            if (isDigitSlot(t[i])) {
                out.text[i] = '-';
                break;
            }
    }
    // Decimal part, left to right.
    if (dot != std::string_view::npos) {
        std::size_t taken = 0;
        for (std::size_t i = dot + 1; i < t.size(); ++i)
            if (isDigitSlot(t[i])) out.text[i] = taken < dp.size() ? dp[taken++] : '0';
    }
    return out;
}

// "@D" on a number: the SET DATE format as a template of digit places.
std::string dateTemplate(const Settings& set) {
    std::string t = set.dateFormat;
    for (char& c : t)
        if (std::isalpha(static_cast<unsigned char>(c))) c = '9';
    return t;
}

std::string transformNumber(const Value& v, const Picture& p, const Settings& set) {
    const double d = v.num();
    const bool parens = p.has('(') || p.has(')');
    const bool debit = p.has('X');
    std::string dateTmpl;
    std::string_view tmpl = p.tmpl;
    if (p.has('D')) {
        dateTmpl = dateTemplate(set);
        tmpl = dateTmpl;
    }
    // SET FIXED ON shows every number with SET DECIMALS decimals.
    const int ownDecimals = set.fixed ? set.decimals : v.decimals();
    const int shownDec = tmpl.empty() ? ownDecimals : templateDecimals(tmpl);
    const double shown = roundHalfAway(d, clampDecimals(shownDec));
    const bool negative = shown < 0;
    const bool unsignedText = negative && debit && !parens;  // the sign shows another way

    Formatted f;
    if (tmpl.empty()) {
        const int width = v.width() > 0 ? v.width() : defaultNumberWidth(d);
        const int dec = clampDecimals(ownDecimals);
        f.text = formatNumber(unsignedText ? -d : d, dec > 0 ? width + 1 + dec : width, dec);
        f.overflow = f.text.find('*') != std::string::npos;
    } else {
        f = numberIntoTemplate(unsignedText ? -d : d, tmpl, p.has('L') || p.has('0'));
    }
    std::string& s = f.text;
    if (!f.overflow && p.has('Z') && shown == 0.0) return std::string(s.size(), ' ');
    if (negative && parens && !s.empty()) {
        // The opening parenthesis takes the sign's place with ")", the first
        // place of the field with "("; a field of asterisks starts with it.
        const std::size_t sign = s.find('-');
        if (sign == std::string::npos) {
            s[0] = '(';
        } else if (p.has('(')) {
            s[sign] = ' ';
            s[0] = '(';
        } else {
            s[sign] = '(';
        }
        s += ')';
    }
    if (p.has('B')) {
        std::size_t lead = s.find_first_not_of(' ');
        if (lead != std::string::npos && lead > 0) s = s.substr(lead) + std::string(lead, ' ');
    }
    if (p.has('C') && shown > 0) s += " CR";
    if (debit && negative) s += " DB";
    if (p.has('E'))
        for (char& c : s) c = c == '.' ? ',' : c == ',' ? '.' : c;
    return s;
}

bool isTextSlot(char c) noexcept {
    switch (std::toupper(static_cast<unsigned char>(c))) {
        case '9': case '#': case 'A': case 'N': case 'X': case 'L': case 'Y': case '!': return true;
        default: return false;
    }
}

// One character of a text through a template place: "!" in upper case, "Y"
// as Y (for Y, y, T or t) or N.
char textSlot(char slot, char ch) noexcept {
    switch (slot) {
        case '!': return static_cast<char>(platform::cp1252Upper(static_cast<unsigned char>(ch)));
        case 'Y':
        case 'y': return ch == 'Y' || ch == 'y' || ch == 'T' || ch == 't' ? 'Y' : 'N';
        default: return ch;
    }
}

// Without "@R" the text ends where its characters end; with it the rest of
// the template follows, its places as blanks.
std::string transformText(std::string_view s, const Picture& p) {
    std::string src = p.has('!') ? platform::cp1252Upper(s) : std::string(s);
    if (p.tmpl.empty()) return src;
    const bool insert = p.has('R');
    std::string out;
    out.reserve(p.tmpl.size());
    std::size_t k = 0;
    for (char c : p.tmpl) {
        if (k >= src.size()) {
            if (!insert) break;
            out.push_back(isTextSlot(c) ? ' ' : c);
        } else if (isTextSlot(c)) {
            out.push_back(textSlot(c, src[k++]));
        } else {
            out.push_back(c);
            if (!insert) ++k;  // the literal takes the character's place
        }
    }
    return out;
}

std::string transformDate(const Value& v, const Picture& p, const Settings& set) {
    std::int32_t j = v.julian();
    std::string s = p.has('E') ? formatDate(j, set.century ? "dd/mm/yyyy" : "dd/mm/yy") : formatDate(j, set.dateFormat);
    if (p.has('Z') && j == 0) return std::string(s.size(), ' ');
    return s;
}

// A logical shows at its first place ("Y" as Y/N, "L" and "#" as T/F) or,
// when the template has none, after it. Without "@R" only the template's
// first character counts. Places after the first show blanks.
std::string transformLogical(bool b, const Picture& p) {
    const bool whole = p.has('R');
    const char yes = p.has('Y') ? 'Y' : 'T';
    const char no = p.has('Y') ? 'N' : 'F';
    std::string out;
    bool done = false;
    const std::size_t n = whole ? p.tmpl.size() : std::min<std::size_t>(p.tmpl.size(), 1);
    for (std::size_t i = 0; i < n; ++i) {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(p.tmpl[i])));
        if (u == 'Y' || u == 'L' || u == '#') {
            out.push_back(done ? ' ' : u == 'Y' ? (b ? 'Y' : 'N') : (b ? yes : no));
            done = true;
        } else {
            out.push_back(p.tmpl[i]);
        }
    }
    if (!done) out.push_back(b ? yes : no);
    if (p.has('Z') && !b) return std::string(out.size(), ' ');
    return out;
}

// TRANSFORM(value, picture).
void fnTransform(Args& a) {
    if (a.has(2) && !a.isText(2)) return a.argError(kTransformArg);
    std::optional<std::string> text = transformValue(a[1], a.text(2), a.vm().settings());
    if (!text) return a.argError(kTransformArg);
    a.ret(Value(*text));
}

// HB_VALTOSTR(value): the text `?` shows for a value (a number as STR(),
// with SET DECIMALS decimals under SET FIXED ON).
void fnHbValtostr(Args& a) {
    const Value& v = a[1];
    switch (v.kind()) {
        case Kind::Nil: return a.ret(Value("NIL"));
        case Kind::Logical: return a.ret(Value(v.logical() ? ".T." : ".F."));
        case Kind::Number: return a.ret(Value(transformNumber(v, Picture{}, a.vm().settings())));
        case Kind::Date: return a.ret(Value(formatDate(v.julian(), a.vm().settings().dateFormat)));
        case Kind::Text: return a.ret(v);
        case Kind::Memo: return a.ret(Value(v.text()));
        case Kind::Array: return a.ret(Value("{ Array }"));
        case Kind::Hash: return a.ret(Value("{ Hash }"));
        case Kind::Block: return a.ret(Value("{||...}"));
        case Kind::Object: return a.ret(Value(std::string(v.object().cls().name()) + " Object"));
        default: return a.ret(Value(""));
    }
}

}  // namespace

std::optional<std::string> transformValue(const Value& value, std::string_view picture, const Settings& settings) {
    const Value& v = value.deref();
    Picture p = parsePicture(picture);
    std::string text;
    switch (v.kind()) {
        case Kind::Number: text = transformNumber(v, p, settings); break;
        case Kind::Text:
        case Kind::Memo: text = transformText(v.text(), p); break;
        case Kind::Date: text = transformDate(v, p, settings); break;
        case Kind::Logical: text = transformLogical(v.logical(), p); break;
        default: return std::nullopt;
    }
    if (p.shownWidth > 0 && text.size() > p.shownWidth) text.resize(p.shownWidth);
    return text;
}

std::string transformText(Vm& vm, const Value& value, std::string_view picture) {
    if (std::optional<std::string> text = transformValue(value, picture, vm.settings())) return std::move(*text);
    const Value answer = raiseOperandError(vm, gen::Arg, kTransformArg, "TRANSFORM", {value.deref(), Value(picture)});
    return answer.isText() ? std::string(answer.text()) : std::string();
}

void registerLibTransform(Registry& reg) {
    reg.add("STR", &fnStr);
    reg.add("STRZERO", &fnStrzero);
    reg.add("HB_NTOS", &fnHbNtos);
    reg.add("VAL", &fnVal);
    reg.add("TRANSFORM", &fnTransform);
    reg.add("HB_VALTOSTR", &fnHbValtostr);
}

}  // namespace zx::xbase
