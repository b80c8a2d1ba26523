// Amount arithmetic under its script names: rounding and cutting, safe
// division, percentages, prices, loan payments and column totals.
#include <algorithm>
#include <cmath>

#include "common/common_functions.h"
#include "kit/zx_settings.h"
#include "common/number_rounding.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/number.h"
#include "xbase/operators.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::common {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

constexpr int kNumberArg = 4014;
constexpr std::size_t kEmptyTotals = 28;

int decimalsOf(const Value& v, int otherwise) {
    if (!v.isNumber()) return otherwise;
    return static_cast<int>(std::clamp<std::int64_t>(v.int64(), -15, 15));
}

// XROUND(nNumber, [nDecimals]) and NMROUND: half away from zero; the
// decimals setting of the program is left as it was.
void fnXround(Args& a) {
    if (a.has(1) && !a.isNumber(1)) return a.argError(kNumberArg);
    a.ret(roundAmount(a.has(1) ? a[1] : Value::integer(0), decimalsOf(a[2], 2)));
}

// ZXROUND(nNumber, [nDecimals]): rounded at oZx:nRedondeo decimals by
// default, biased up by oZx:nDec_0_4 tenths of a unit when it went down.
void fnZxround(Args& a) {
    if (!a.isNumber(1)) return a.argError(kNumberArg);
    const int dec = a.isNumber(2) ? decimalsOf(a[2], 2) : decimalsOf(kit::ZxSettings(a.vm()).get("nRedondeo"), 2);
    const Value bias = kit::ZxSettings(a.vm()).get("nDec_0_4");
    a.ret(roundWithBias(a.num(1), dec, bias.isNumber() ? bias.num() : 0.0));
}

// ZXINT(nNumber): the integer part; a whole number comes back unchanged.
void fnZxint(Args& a) {
    if (!a.isNumber(1)) return a.argError(kNumberArg);
    const double n = a.num(1);
    if (!std::isfinite(n) || n == std::trunc(n)) return a.ret(a[1]);
    a.ret(Value::numberDec(std::trunc(n), 0));
}

// ZX_INT2D(nNumber): 0 stays 0; otherwise cut after two decimals.
void fnZxInt2d(Args& a) {
    if (!a.isNumber(1)) return a.argError(kNumberArg);
    if (a.num(1) == 0.0) return a.ret(a[1]);
    a.ret(Value::numberDec(truncateDecimals(a.num(1), 2), 2));
}

// TRUNCAR(nNumber, [nDecimals]) and ZXTRUNCATE: cut toward zero.
void fnTruncar(Args& a) {
    if (a.has(1) && !a.isNumber(1)) return a.argError(kNumberArg);
    const int dec = decimalsOf(a[2], 2);
    a.ret(Value::numberDec(truncateDecimals(a.num(1), dec), std::max(dec, 0)));
}

// a / b, or 0 when a * b is 0.
Value safeDivision(xbase::Vm& vm, const Value& a, const Value& b) {
    const Value product = xbase::opMul(vm, a, b);
    if (product.isNumber() && product.num() == 0.0) return Value::integer(0);
    return xbase::opDiv(vm, a, b);
}

// DIV(a, b) and RATA(a, b) = DIV(a, b) * 100.
void fnDiv(Args& a) { a.ret(safeDivision(a.vm(), a[1], a[2])); }
void fnRata(Args& a) { a.ret(xbase::opMul(a.vm(), safeDivision(a.vm(), a[1], a[2]), Value::integer(100))); }

Value percentOf(double amount, double percent, int decimals) {
    if (percent == 0.0) return Value::integer(0);
    return Value::numberDec(xbase::roundHalfAway(amount * percent / 100.0, decimals), std::max(decimals, 0));
}

// PORCEN(nAmount, nPercent, [nDecimals]): amount * percent / 100 rounded.
void fnPorcen(Args& a) {
    if (!a.isNumber(1) || !a.isNumber(2)) return a.argError(kNumberArg);
    a.ret(percentOf(a.num(1), a.num(2), decimalsOf(a[3], 2)));
}

// ZXCALPRECIO(nCost, nPercent, [cMode]): a mode beginning with "C" puts the
// margin on the cost; any other mode (default oZx:cCalPrecio) on the price.
void fnZxcalprecio(Args& a) {
    if (!a.isNumber(1) || !a.isNumber(2)) return a.argError(kNumberArg);
    const Value mode = a.isText(3) ? a[3] : kit::ZxSettings(a.vm()).get("cCalPrecio");
    if (mode.isText() && !mode.text().empty() && mode.text().front() == 'C')
        return a.ret(xbase::opAdd(a.vm(), a[1], percentOf(a.num(1), a.num(2), 2)));
    a.ret(safeDivision(a.vm(), a[1], Value((100.0 - a.num(2)) / 100.0)));
}

// TASAAMORT(nAnnualRate, nMonths, nPrincipal): with i = rate / 1200 and
// f = (1 + i) ^ months: principal * i * f / (f - 1) + principal. A rate or
// a term of 0 divides by zero and raises that error.
void fnTasaamort(Args& a) {
    if (!a.isNumber(1) || !a.isNumber(2) || !a.isNumber(3)) return a.argError(kNumberArg);
    const double i = a.num(1) / 1200.0;
    const double f = std::pow(1.0 + i, a.num(2));
    const double principal = a.num(3);
    const Value share = xbase::opDiv(a.vm(), Value(principal * i * f), Value(f - 1.0));
    a.ret(xbase::opAdd(a.vm(), share, a[3]));
}

// ATOTALES(aRows, [bColumn], [nFlagColumn]): per column of the first row,
// the sum of the numbers over the rows whose flag column holds .T. (every
// row when it is 0) for which the block (row, column) yields .T.; 28 zeros
// for an empty list or a first row that is not a list.
void fnAtotales(Args& a) {
    if (!a.isArray(1) || (a.has(2) && !a.isBlock(2))) return a.argError(kNumberArg);
    const Value rows = a[1];
    const Value block = a[2];
    const std::int64_t flag = a.integer(3, 0);
    const Array& list = rows.array();
    if (list.empty() || !list.at(1).isArray()) {
        auto zeros = Array::make(kEmptyTotals);
        for (Value& z : zeros->items()) z = Value::integer(0);
        return a.ret(Value(zeros));
    }
    const std::size_t columns = list.at(1).array().size();
    auto totals = Array::make(columns);
    for (Value& t : totals->items()) t = Value::integer(0);
    for (std::size_t r = 1; r <= list.size(); ++r) {
        const Value row = list.at(r);
        if (!row.isArray()) continue;
        if (flag != 0) {
            if (!row.array().inRange(flag)) continue;
            const Value& mark = row.array().at(static_cast<std::size_t>(flag));
            if (!mark.isLogical() || !mark.logical()) continue;
        }
        for (std::size_t c = 1; c <= columns; ++c) {
            if (!row.array().inRange(static_cast<std::int64_t>(c))) break;
            const Value cell = row.array().at(c);
            if (!cell.isNumber()) continue;
            if (block.isBlock()) {
                const Value ok = a.vm().eval(block, {row, Value::integer(static_cast<std::int64_t>(c))});
                if (!ok.isLogical() || !ok.logical()) continue;
            }
            totals->at(c) = xbase::opAdd(a.vm(), totals->at(c), cell);
        }
    }
    a.ret(Value(totals));
}

}  // namespace

void registerNumberFunctions(xbase::Registry& reg) {
    reg.add("XROUND", &fnXround);
    reg.add("NMROUND", &fnXround);
    reg.add("ZXROUND", &fnZxround);
    reg.add("ZXINT", &fnZxint);
    reg.add("ZX_INT2D", &fnZxInt2d);
    reg.add("TRUNCAR", &fnTruncar);
    reg.add("ZXTRUNCATE", &fnTruncar);
    reg.add("DIV", &fnDiv);
    reg.add("RATA", &fnRata);
    reg.add("PORCEN", &fnPorcen);
    reg.add("ZXCALPRECIO", &fnZxcalprecio);
    reg.add("TASAAMORT", &fnTasaamort);
    reg.add("ATOTALES", &fnAtotales);
}

}  // namespace zx::common
