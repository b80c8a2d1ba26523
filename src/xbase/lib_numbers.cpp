// Numeric functions: ROUND INT ABS MOD MAX MIN SQRT EXP LOG.
//
// Results carry width and decimals as xBase gives them: ROUND has the asked
// decimals, INT none, ABS its argument's decimals, SQRT/EXP/LOG are
// computed numbers (SET DECIMALS decimals). MAX and MIN answer one of their
// arguments unchanged.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "xbase/args.h"
#include "xbase/error.h"
#include "xbase/number.h"
#include "xbase/registry.h"
#include "xbase/value.h"
#include "xbase/vm.h"

namespace zx::xbase {

namespace {

constexpr int kModArg = 1085;
constexpr int kAbsArg = 1089;
constexpr int kIntArg = 1090;
constexpr int kMinArg = 1092;
constexpr int kMaxArg = 1093;
constexpr int kRoundArg = 1094;
constexpr int kLogArg = 1095;
constexpr int kExpArg = 1096;
constexpr int kSqrtArg = 1097;

// ROUND(n, decimals): half away from zero on the decimal value, so
// ROUND(1.005, 2) is 1.01. Negative decimals round to tens, hundreds...
void fnRound(Args& a) {
    if (!a.isNumber(1) || (a.has(2) && !a.isNumber(2))) return a.argError(kRoundArg);
    std::int64_t dec = a.integer(2, 0);
    if (dec > 30) dec = 30;
    if (dec < -30) dec = -30;
    double r = roundHalfAway(a.num(1), static_cast<int>(dec));
    a.ret(Value::numberDec(r, dec > 0 ? static_cast<int>(dec) : 0));
}

// INT(n): the integer part (toward zero), keeping the number's width.
void fnInt(Args& a) {
    if (!a.isNumber(1)) return a.argError(kIntArg);
    const Value& v = a[1];
    if (v.isIntegral()) return a.ret(v);
    double t = std::trunc(v.num());
    int width = v.width() > 0 ? v.width() : defaultNumberWidth(t);
    a.ret(Value::number(t, width, 0));
}

// ABS: a whole number keeps its width; a number with decimals keeps them
// and takes the usual width (STR(ABS(VAL("150.245"))) is "       150.245").
void fnAbs(Args& a) {
    if (!a.isNumber(1)) return a.argError(kAbsArg);
    const Value& v = a[1];
    if (v.isIntegral()) {
        if (v.int64() >= 0) return a.ret(v);
        if (v.int64() != INT64_MIN) return a.ret(Value::integer(-v.int64()).withFormat(v.width(), 0));
    }
    a.ret(Value::numberDec(std::fabs(v.num()), v.decimals()));
}

// MOD(a, b): the remainder with the sign of the divisor (MOD(-5, 3) is 1,
// MOD(5, -3) is -1), with SET DECIMALS decimals as `%` gives. Its errors
// are those of `%`: a zero divisor raises the zero-modulus error, a value
// that is not a number the argument error of the operator.
void fnMod(Args& a) {
    const Value& x = a[1];
    const Value& y = a[2];
    if (!x.isNumber() || !y.isNumber())
        return a.ret(raiseOperandError(a.vm(), gen::Arg, kModArg, "%", {x, y}));
    if (y.num() == 0.0) return a.ret(raiseOperandError(a.vm(), gen::ZeroDiv, sub::ZeroModulus, "%", {x, y}));
    const int dec = a.vm().settings().decimals;
    if (x.isIntegral() && y.isIntegral()) {
        std::int64_t r = y.int64() == -1 ? 0 : x.int64() % y.int64();
        if (r != 0 && ((r < 0) != (y.int64() < 0))) r += y.int64();
        return a.ret(dec == 0 ? Value::integer(r) : Value::numberDec(static_cast<double>(r), dec));
    }
    double r = std::fmod(x.num(), y.num());
    if (r != 0.0 && ((r < 0) != (y.num() < 0))) r += y.num();
    if (r == 0.0) r = 0.0;  // no negative zero
    a.ret(Value::numberDec(r, dec));
}

// MAX/MIN: two numbers, two dates or two logicals (.T. is the larger);
// between equal values the first argument.
void maxMin(Args& a, bool wantMax, int subCode) {
    const Value& x = a[1];
    const Value& y = a[2];
    if (x.kind() != y.kind()) return a.argError(subCode);
    int cmp;
    switch (x.kind()) {
        case Kind::Number: cmp = x.num() < y.num() ? -1 : x.num() > y.num() ? 1 : 0; break;
        case Kind::Date: cmp = x.julian() < y.julian() ? -1 : x.julian() > y.julian() ? 1 : 0; break;
        case Kind::Logical: cmp = static_cast<int>(x.logical()) - static_cast<int>(y.logical()); break;
        default: return a.argError(subCode);
    }
    a.ret((wantMax ? cmp >= 0 : cmp <= 0) ? x : y);
}

void fnMax(Args& a) { maxMin(a, true, kMaxArg); }
void fnMin(Args& a) { maxMin(a, false, kMinArg); }

// A computed number: the program's SET DECIMALS decimals.
Value computed(Args& a, double d) noexcept { return Value::numberDec(d, a.vm().settings().decimals); }

// SQRT of a negative number is 0; LOG of 0 or less is minus infinity (shown
// as asterisks); EXP beyond the range of a double is infinity.
void fnSqrt(Args& a) {
    if (!a.isNumber(1)) return a.argError(kSqrtArg);
    double d = a.num(1);
    a.ret(computed(a, d > 0 ? std::sqrt(d) : 0.0));
}

void fnExp(Args& a) {
    if (!a.isNumber(1)) return a.argError(kExpArg);
    a.ret(computed(a, std::exp(a.num(1))));
}

void fnLog(Args& a) {
    if (!a.isNumber(1)) return a.argError(kLogArg);
    double d = a.num(1);
    a.ret(computed(a, d > 0 ? std::log(d) : -HUGE_VAL));
}

}  // namespace

void registerLibNumbers(Registry& reg) {
    reg.add("ROUND", &fnRound);
    reg.add("INT", &fnInt);
    reg.add("ABS", &fnAbs);
    reg.add("MOD", &fnMod);
    reg.add("MAX", &fnMax);
    reg.add("MIN", &fnMin);
    reg.add("SQRT", &fnSqrt);
    reg.add("EXP", &fnExp);
    reg.add("LOG", &fnLog);
}

}  // namespace zx::xbase
