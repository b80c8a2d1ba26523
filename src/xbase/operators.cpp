/*
 * Carries out the arithmetic and comparison operators on values whose kinds are known only at run
 * time. Each operator first follows references with deref(), then picks a case by the operands'
 * kinds; where no case fits, those given a Vm raise an error and answer with the substitute that
 * comes back. Whole numbers are added, subtracted and multiplied as 64-bit integers, falling back
 * to doubles on overflow. Comparisons rest on equalSameKind and orderSameKind, whose nullopt means
 * the kinds do not go together. The VM's settings decide how texts match and how many decimals a
 * division shows.
 */
#include "xbase/operators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/hash.h"
#include "xbase/vm.h"

namespace zx::xbase {

namespace {

// Limits products only, whose decimals add up: factors with 10 and 9 decimals give 16, not 19.
constexpr int kMaxDecimals = 16;

Value opError(Vm& vm, int subCode, std::string_view op, const Value& a, const Value& b) {
    return raiseOperandError(vm, gen::Arg, subCode, op, {a, b});
}

Value opError1(Vm& vm, int subCode, std::string_view op, const Value& a) {
    return raiseOperandError(vm, gen::Arg, subCode, op, {a});
}

// Turns an error's substitute into a comparison's answer: anything but a logical, NIL included,
// counts as false.
bool asBool(const Value& v) { return v.isLogical() && v.logical(); }

Value zeroDivision(Vm& vm, int subCode, std::string_view op, const Value& a, const Value& b) {
    return raiseOperandError(vm, gen::ZeroDiv, subCode, op, {a, b});
}

// The error carries the lengths of the two texts as its arguments, not the texts themselves.
Value textTooLong(Vm& vm, std::string_view op, const Value& a, const Value& b) {
    ErrorSpec desc;
    desc.genCode = gen::StrOverflow;
    desc.subCode = sub::TextTooLong;
    desc.operation = std::string(op);
    desc.args = {Value(a.text().size()), Value(b.text().size())};
    desc.hasArgs = true;
    desc.flags = CanSubstitute;
    return raiseSubstitute(vm, std::move(desc));
}

Value concat(std::string_view a, std::string_view b, bool memo) {
    // The body starts with undefined bytes, so the two copies together must cover its whole
    // length.
    TextBody* body = TextBody::makeUninitialised(a.size() + b.size(), a.size() + b.size());
    std::memcpy(body->data(), a.data(), a.size());
    std::memcpy(body->data() + a.size(), b.data(), b.size());
    return Value::fromBody(body, memo ? Kind::Memo : Kind::Text);
}

// An empty date (day number 0) stays empty whatever is added. Fractions of a day are cut toward
// zero, so 1.9 moves one day forward and -1.9 one day back.
Value dateShift(std::int32_t julian, double days) {
    if (julian == 0) return Value::emptyDate();
    double r = static_cast<double>(julian) + std::trunc(days);
    // The range is checked while the sum is still a double, because casting a very large value to
    // int32 would be undefined.
    if (r < 1721426.0 || r > 5373484.0) return Value::emptyDate();
    return Value::date(static_cast<std::int32_t>(r));
}

int decimalsOf(Vm& vm) { return vm.settings().decimals; }

}  // namespace

Value opAdd(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    if (a.isNumber() && b.isNumber()) {
        if (a.isIntegral() && b.isIntegral()) {
            std::int64_t r;
            // On overflow the sum is worked out again below in doubles, giving an approximate
            // large number instead of a wrapped one.
            if (!__builtin_add_overflow(a.int64(), b.int64(), &r)) return Value::integer(r);
        }
        return Value::numberDec(a.num() + b.num(), std::max(a.decimals(), b.decimals()));
    }
    if (a.isText() && b.isText()) {
        // Checked before concat, so that an oversized result is never allocated.
        if (a.text().size() + b.text().size() > kMaxTextLength) return textTooLong(vm, "+", a, b);
        return concat(a.text(), b.text(), false);
    }
    if (a.isDate() && b.isNumber()) return dateShift(a.julian(), b.num());
    if (a.isNumber() && b.isDate()) return dateShift(b.julian(), a.num());
    return opError(vm, sub::Plus, "+", a, b);
}

Value opSub(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    if (a.isNumber() && b.isNumber()) {
        if (a.isIntegral() && b.isIntegral()) {
            std::int64_t r;
            if (!__builtin_sub_overflow(a.int64(), b.int64(), &r)) return Value::integer(r);
        }
        return Value::numberDec(a.num() - b.num(), std::max(a.decimals(), b.decimals()));
    }
    if (a.isText() && b.isText()) {
        // The trailing blanks of the left text move to the end.
        std::string_view l = a.text();
        std::size_t keep = l.find_last_not_of(' ');
        // For "ab  " - "cd", keep is 2 and blanks is 2, which gives "abcd  ", as long as both
        // operands together. A left text of blanks only has keep 0, so the right text comes first.
        keep = keep == std::string_view::npos ? 0 : keep + 1;
        std::size_t blanks = l.size() - keep;
        if (l.size() + b.text().size() > kMaxTextLength) return textTooLong(vm, "-", a, b);
        TextBody* body = TextBody::makeUninitialised(l.size() + b.text().size(), l.size() + b.text().size());
        std::memcpy(body->data(), l.data(), keep);
        std::memcpy(body->data() + keep, b.text().data(), b.text().size());
        std::memset(body->data() + keep + b.text().size(), ' ', blanks);
        return Value::fromBody(body, Kind::Text);
    }
    // Widened to 64 bits before subtracting, so the difference cannot overflow. An empty date
    // counts as day 0 here.
    if (a.isDate() && b.isDate()) return Value::integer(static_cast<std::int64_t>(a.julian()) - b.julian());
    // There is no case for a number minus a date, though opAdd takes the two in either order; it
    // ends in the error below.
    if (a.isDate() && b.isNumber()) return dateShift(a.julian(), -b.num());
    return opError(vm, sub::Minus, "-", a, b);
}

Value opMul(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    if (a.isNumber() && b.isNumber()) {
        if (a.isIntegral() && b.isIntegral()) {
            std::int64_t r;
            if (!__builtin_mul_overflow(a.int64(), b.int64(), &r)) return Value::integer(r);
        }
        return Value::numberDec(a.num() * b.num(), std::min(a.decimals() + b.decimals(), kMaxDecimals));
    }
    return opError(vm, sub::Mult, "*", a, b);
}

// / and % answer SET DECIMALS decimals whatever their operands (10 / 2 shows
// "5.00" under the default setting); a whole result stays an integer only
// when no decimals are set.
Value opDiv(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    if (a.isNumber() && b.isNumber()) {
        // Comes before the division and compares as a double, so an integer 0, 0.0 and -0.0 all
        // raise the error, even for 0 / 0.
        if (b.num() == 0.0) return zeroDivision(vm, sub::ZeroDivision, "/", a, b);
        return Value::numberDec(a.num() / b.num(), decimalsOf(vm));
    }
    return opError(vm, sub::Div, "/", a, b);
}

Value opMod(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    if (a.isNumber() && b.isNumber()) {
        if (b.num() == 0.0) return zeroDivision(vm, sub::ZeroModulus, "%", a, b);
        if (a.isIntegral() && b.isIntegral()) {
            const std::int64_t x = a.int64(), y = b.int64();
            // The smallest int64 % -1 overflows and can trap the processor, and the remainder by
            // -1 is 0 anyway. Otherwise the result takes the sign of the left operand, as fmod's
            // does: -7 % 3 is -1. Staying in integers keeps digits that a double would lose above
            // 2^53.
            const std::int64_t r = y == -1 ? 0 : x % y;
            const int dec = decimalsOf(vm);
            return dec == 0 ? Value::integer(r) : Value::numberDec(static_cast<double>(r), dec);
        }
        return Value::numberDec(std::fmod(a.num(), b.num()), decimalsOf(vm));
    }
    return opError(vm, sub::Mod, "%", a, b);
}

Value opPow(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    // There is no integer case: 2 ^ 3 also goes through std::pow and takes the SET DECIMALS
    // places.
    if (a.isNumber() && b.isNumber()) return Value::numberDec(std::pow(a.num(), b.num()), decimalsOf(vm));
    return opError(vm, sub::Power, "^", a, b);
}

Value opNeg(Vm& vm, const Value& av) {
    const Value& a = av.deref();
    if (a.isNumber()) {
        // The smallest int64 has no positive counterpart, so it is negated as a double below. Both
        // paths keep the operand's width.
        if (a.isIntegral() && a.int64() != INT64_MIN) return Value::integer(-a.int64()).withFormat(a.width(), 0);
        return Value::number(-a.num(), a.width(), a.decimals());
    }
    return opError1(vm, sub::Negate, "-", a);
}

Value opInc(Vm& vm, const Value& av) {
    const Value& a = av.deref();
    if (a.isNumber()) {
        // The largest int64 goes on to the double case instead of overflowing. opDec does the same
        // at the other end.
        if (a.isIntegral() && a.int64() != INT64_MAX) return Value::integer(a.int64() + 1);
        return Value::numberDec(a.num() + 1.0, a.decimals());
    }
    if (a.isDate()) return dateShift(a.julian(), 1);
    return opError1(vm, sub::Inc, "++", a);
}

Value opDec(Vm& vm, const Value& av) {
    const Value& a = av.deref();
    if (a.isNumber()) {
        if (a.isIntegral() && a.int64() != INT64_MIN) return Value::integer(a.int64() - 1);
        return Value::numberDec(a.num() - 1.0, a.decimals());
    }
    // An empty date stays empty here, as dateShift leaves it alone.
    if (a.isDate()) return dateShift(a.julian(), -1);
    return opError1(vm, sub::Dec, "--", a);
}

// ---- comparisons ---------------------------------------------------------------

int compareText(std::string_view a, std::string_view b, bool exact) noexcept {
    std::size_t n = std::min(a.size(), b.size());
    if (n) {
        // memcmp compares unsigned bytes, so the order is that of the byte values, with no locale
        // or case rules.
        int r = std::memcmp(a.data(), b.data(), n);
        if (r != 0) return r < 0 ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // Not exact: the left text only has to begin with the right one. "Smith" against "Sm" gives 0,
    // but "Sm" against "Smith" gives -1, so the order of the operands matters. An empty right text
    // matches every left text.
    if (!exact) return a.size() > b.size() ? 0 : -1;
    // Exact: the longer text's tail must be blanks.
    if (a.size() > b.size()) {
        // The shorter text is treated as if padded with blanks, so "ab  " equals "ab". The first
        // other byte decides, and a control character such as a tab sorts below the blank, which
        // makes the longer text the smaller one.
        for (std::size_t i = n; i < a.size(); ++i)
            if (a[i] != ' ') return static_cast<unsigned char>(a[i]) > ' ' ? 1 : -1;
        return 0;
    }
    for (std::size_t i = n; i < b.size(); ++i)
        if (b[i] != ' ') return static_cast<unsigned char>(b[i]) > ' ' ? -1 : 1;
    return 0;
}

namespace {

// Equality of same-kind values; nullopt when the kinds cannot be compared.
std::optional<bool> equalSameKind(const Value& a, const Value& b, bool textExactBytes, bool exactSetting) {
    // Texts are handled before the kinds are compared, so two texts need not have the same kind().
    if (a.isText() && b.isText()) {
        if (textExactBytes) return a.text() == b.text();
        return compareText(a.text(), b.text(), exactSetting) == 0;
    }
    // NIL can be tested against any kind without an error: NIL = 5 is simply false. orderSameKind
    // has no such case, so NIL < 5 raises one.
    if (a.isNil() || b.isNil()) return a.isNil() && b.isNil();
    if (a.kind() != b.kind()) return std::nullopt;
    switch (a.kind()) {
        case Kind::Number: return a.num() == b.num();
        case Kind::Date: return a.julian() == b.julian();
        case Kind::Logical: return a.logical() == b.logical();
        case Kind::Array:
        case Kind::Hash:
        case Kind::Block:
        case Kind::Object:
        // Two separate arrays with the same items are different here; only the very same one is
        // equal to itself.
        case Kind::Pointer: return a.identity() == b.identity();
        default: return std::nullopt;
    }
}

// Ordering of same-kind values; nullopt when they cannot be ordered.
std::optional<int> orderSameKind(const Value& a, const Value& b, bool exactSetting) {
    if (a.isText() && b.isText()) return compareText(a.text(), b.text(), exactSetting);
    if (a.kind() != b.kind()) return std::nullopt;
    switch (a.kind()) {
        case Kind::Number: {
            double x = a.num(), y = b.num();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case Kind::Date: return a.julian() < b.julian() ? -1 : a.julian() > b.julian() ? 1 : 0;
        // False sorts before true: .F. against .T. gives 0 - 1 = -1.
        case Kind::Logical: return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
        default: return std::nullopt;
    }
}

}  // namespace

// `=` and `<>` do not compare arrays or objects (only `==` does, by identity).
static bool comparedByIdentityOnly(const Value& a, const Value& b) noexcept {
    return (a.isArray() || a.isObject()) && a.kind() == b.kind();
}

bool opEqual(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    // Must come before equalSameKind, which would answer for arrays and objects by identity.
    // Hashes, blocks and pointers are not stopped here and do compare by identity.
    if (comparedByIdentityOnly(a, b)) return asBool(opError(vm, sub::Equal, "=", a, b));
    if (auto r = equalSameKind(a, b, false, vm.settings().exact)) return *r;
    return asBool(opError(vm, sub::Equal, "=", a, b));
}

bool opExactEqual(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    // Texts must match byte for byte, so "a" == "a " is false whatever the exact setting says.
    if (auto r = equalSameKind(a, b, true, true)) return *r;
    return asBool(opError(vm, sub::ExactEqual, "==", a, b));
}

bool opNotEqual(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    if (comparedByIdentityOnly(a, b)) return asBool(opError(vm, sub::NotEqual, "<>", a, b));
    if (auto r = equalSameKind(a, b, false, vm.settings().exact)) return !*r;
    // The substitute is taken as the answer of <> itself, so it is not negated.
    return asBool(opError(vm, sub::NotEqual, "<>", a, b));
}

bool opLess(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    if (auto r = orderSameKind(a, b, vm.settings().exact)) return *r < 0;
    return asBool(opError(vm, sub::Less, "<", a, b));
}

bool opLessEqual(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    if (auto r = orderSameKind(a, b, vm.settings().exact)) return *r <= 0;
    return asBool(opError(vm, sub::LessEqual, "<=", a, b));
}

bool opGreater(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    // With the exact setting off, "Smith" > "Sm" is false, because compareText calls them equal,
    // while "Sm" < "Smith" is true. Swapping the operands along with the operator can therefore
    // change the answer.
    if (auto r = orderSameKind(a, b, vm.settings().exact)) return *r > 0;
    return asBool(opError(vm, sub::Greater, ">", a, b));
}

bool opGreaterEqual(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    if (auto r = orderSameKind(a, b, vm.settings().exact)) return *r >= 0;
    return asBool(opError(vm, sub::GreaterEqual, ">=", a, b));
}

bool opContains(Vm& vm, const Value& av, const Value& bv) {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    if (a.isText() && b.isText()) {
        // Needed because find() would report an empty text at position 0 of any text.
        if (a.text().empty()) return false;
        return b.text().find(a.text()) != std::string_view::npos;
    }
    // A left value that cannot be a key gives false rather than an error, and it never reaches
    // find().
    if (b.isHash()) return Hash::isValidKey(a) && b.hash().find(a).has_value();
    if (b.isArray()) {
        for (const Value& item : b.array().items())
            if (valuesEqual(a, item.deref(), true, true)) return true;
        return false;
    }
    return asBool(opError(vm, sub::Substring, "$", a, b));
}

// Gives sorting an order that depends on no setting and raises no error. Unlike compareText, it
// never treats a prefix as equal: "ab" comes before "ab ", which comes before "abc".
int compareForSortSlow(const Value& av, const Value& bv) noexcept {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    if (a.isText() && b.isText()) {
        std::string_view x = a.text(), y = b.text();
        std::size_t n = std::min(x.size(), y.size());
        int r = n ? std::memcmp(x.data(), y.data(), n) : 0;
        if (r != 0) return r < 0 ? -1 : 1;
        return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
    }
    if (a.kind() == b.kind()) {
        // Values of one kind that have no order, such as two arrays, count as equal.
        if (auto r = orderSameKind(a, b, true)) return *r;
        return 0;
    }
    // Different kinds are grouped by their type letter, so a mixed array can still be sorted.
    char ta = a.typeLetter(), tb = b.typeLetter();
    return ta < tb ? -1 : ta > tb ? 1 : 0;
}

// With `exact` set, texts are compared byte for byte and `settingsExact` has no effect; otherwise
// it chooses compareText's rule. Kinds that cannot be compared are simply unequal, which lets
// opContains search an array of mixed items without raising an error.
bool valuesEqual(const Value& av, const Value& bv, bool exact, bool settingsExact) noexcept {
    const Value& a = av.deref();
    const Value& b = bv.deref();
    auto r = equalSameKind(a, b, exact, settingsExact);
    return r.value_or(false);
}

}  // namespace zx::xbase
