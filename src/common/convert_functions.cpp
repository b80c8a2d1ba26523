// Conversions and type tests under their script names: CTOO and its
// companions, TOTXT, the zero and point helpers, ISALLALPHA, INLIST, ISTYPE
// and ZXMIN.
#include <algorithm>
#include <string>

#include "common/common_functions.h"
#include "common/convert_value.h"
#include "common/messages_text.h"
#include "kit/prompter.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/character_class.h"
#include "xbase/number.h"
#include "xbase/operators.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"

namespace zx::common {

using namespace zx::platform::literals;
using xbase::Args;
using platform::trimBoth;
using xbase::Value;

namespace {

constexpr int kConvertArg = 4012;
constexpr int kMostInlistTexts = 10;

// PADL(text, length, "0"): cut on the right when longer.
std::string zeroPadded(std::string_view text, std::int64_t length) {
    if (length <= 0) return std::string();
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(length, 0xFFFFFF));
    if (text.size() >= n) return std::string(text.substr(0, n));
    return std::string(n - text.size(), '0') + std::string(text);
}

// CTOO(xValue, [cType]): the value in the type ("C" when omitted).
void fnCtoo(Args& a) {
    const std::string_view type = a.isText(2) ? a.text(2) : std::string_view("C");
    a.ret(convertValue(a.vm(), a[1], type));
}

// TOTXT(xValue): the display text of any value.
void fnTotxt(Args& a) { a.ret(Value(displayText(a.vm(), a[1]))); }

// _C(xValue), CCHR2DATA(xValue): CTOO(xValue, "C").
void fnAsText(Args& a) { a.ret(convertValue(a.vm(), a[1], "C")); }

// CTOLOG(xValue): a number is .T. when it is 1; anything else comes back.
void fnCtolog(Args& a) {
    if (a.isNumber(1)) return a.ret(Value(a.num(1) == 1.0));
    a.ret(a[1]);
}

// CTOEMPTY(xValue, [cType], [nLength]): the empty value of the type.
void fnCtoempty(Args& a) {
    const std::string type = a.isText(2) ? std::string(a.text(2)) : typeLetterOf(a[1]);
    if (type == "C" || type == "M") {
        std::int64_t length = a.isNumber(3) ? a.integer(3) : static_cast<std::int64_t>(a.text(1).size());
        length = std::clamp<std::int64_t>(length, 0, 0xFFFFFF);
        const std::string blanks(static_cast<std::size_t>(length), ' ');
        return a.ret(type == "M" ? Value::memo(blanks) : Value(blanks));
    }
    if (type == "N") return a.ret(Value::integer(0));
    if (type == "D" || type == "F") return a.ret(Value::emptyDate());
    if (type == "L") return a.ret(Value(false));
    a.ret(Value());
}

// CTOZERO(cText, [nLength]): a text with blanks around digits becomes the
// digits zero-padded to the length (the text's own length by default).
void fnCtozero(Args& a) {
    if (!a.isText(1)) return a.ret(a[1]);
    const std::string_view s = a.text(1);
    const std::string_view t = trimBoth(s);
    const bool padded = !s.empty() && (s.front() == ' ' || s.back() == ' ');
    if (!padded || t.empty() || !xbase::isAllDigits(t)) return a.ret(a[1]);
    const std::int64_t length = a.isNumber(2) ? a.integer(2) : static_cast<std::int64_t>(s.size());
    a.ret(Value(zeroPadded(t, length)));
}

// COMATOPUNTO(cText, [lNumber]): points dropped, the comma made the decimal
// point; with the flag (default) the number.
void fnComatopunto(Args& a) {
    if (!a.isText(1)) return a.argError(kConvertArg);
    const bool asNumber = a.logical(2, true);
    const std::string_view s = a.text(1);
    const bool marks = s.find('.') != std::string_view::npos || s.find(',') != std::string_view::npos;
    if (!marks && !xbase::isAllDigits(trimBoth(s))) return a.ret(asNumber ? Value::integer(0) : a[1]);
    const std::string out = commaToPoint(s);
    a.ret(asNumber ? xbase::valNumber(out) : Value(out));
}

// FILLZERO(xValue, [nLength]): the trimmed text (numbers by STR) cut to the
// length and padded with leading zeros.
void fnFillzero(Args& a) {
    const Value& v = a[1];
    std::string text;
    if (v.isNumber()) text = xbase::numberText(v);
    else if (v.isText()) text = std::string(trimBoth(v.text()));
    else text = std::string(trimBoth(displayText(a.vm(), v)));
    const std::int64_t length = a.isNumber(2) ? a.integer(2) : static_cast<std::int64_t>(text.size());
    a.ret(Value(zeroPadded(text, length)));
}

// SIN_CEROS(cText): the trimmed text without its leading zeros.
void fnSinCeros(Args& a) {
    if (!a.isText(1)) return a.argError(kConvertArg);
    std::string_view t = trimBoth(a.text(1));
    while (!t.empty() && t.front() == '0') t.remove_prefix(1);
    a.ret(Value(t));
}

// SINPUNTERO(cText): what follows the first "." of the trimmed text (the field
// of "alias.field"), or the text when it holds no ".".
void fnSinpuntero(Args& a) {
    if (!a.isText(1)) return a.argError(kConvertArg);
    const std::string_view t = trimBoth(a.text(1));
    const std::size_t p = t.find('.');
    if (p == std::string_view::npos) return a.ret(a[1]);
    a.ret(Value(t.substr(p + 1)));
}

// ISALLALPHA(cText): every character a letter (.T. for "").
void fnIsallalpha(Args& a) {
    if (!a.isText(1)) return a.ret(Value(false));
    const std::string_view s = a.text(1);
    a.ret(Value(std::all_of(s.begin(), s.end(), [](char c) { return xbase::isLetter(static_cast<unsigned char>(c)); })));
}

// INLIST(cText, c1, ... c10): one of the further texts occurs in the text
// (`$`); the walk stops at the first argument that is not a text.
void fnInlist(Args& a) {
    if (!a.isText(1)) {
        kit::prompter().info("Los Parámetros deben ser tipo Caracter"_w);
        return a.ret(Value(false));
    }
    const int last = std::min(a.count(), kMostInlistTexts + 1);
    for (int i = 2; i <= last && a.isText(i); ++i)
        if (xbase::opContains(a.vm(), a[i], a[1])) return a.ret(Value(true));
    a.ret(Value(false));
}

// ISTYPE(xValue, x2, x3, x4, x5): the four further values all have the first
// value's type (an omitted one is NIL).
void fnIstype(Args& a) {
    const char letter = a[1].typeLetter();
    bool same = true;
    for (int i = 2; i <= 5; ++i) same = same && a[i].typeLetter() == letter;
    a.ret(Value(same));
}

// ZXMIN(a, b): the smaller; a NIL takes the other's value.
void fnZxmin(Args& a) {
    if (a[1].isNil()) return a.ret(a[2]);
    if (a[2].isNil()) return a.ret(a[1]);
    a.ret(xbase::opLess(a.vm(), a[1], a[2]) ? a[1] : a[2]);
}

}  // namespace

void registerConvertFunctions(xbase::Registry& reg) {
    reg.add("CTOO", &fnCtoo);
    reg.add("TOTXT", &fnTotxt);
    reg.add("_C", &fnAsText);
    reg.add("CCHR2DATA", &fnAsText);
    reg.add("CTOLOG", &fnCtolog);
    reg.add("CTOEMPTY", &fnCtoempty);
    reg.add("CTOZERO", &fnCtozero);
    reg.add("COMATOPUNTO", &fnComatopunto);
    reg.add("FILLZERO", &fnFillzero);
    reg.add("SIN_CEROS", &fnSinCeros);
    reg.add("SINPUNTERO", &fnSinpuntero);
    reg.add("ISALLALPHA", &fnIsallalpha);
    reg.add("INLIST", &fnInlist);
    reg.add("ISTYPE", &fnIstype);
    reg.add("ZXMIN", &fnZxmin);
}

}  // namespace zx::common
