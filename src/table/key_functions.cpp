// The next free code of a key: ZXINCREMENTAL over a code's numeric tail,
// SQLINCREMENTAL over the largest value of a table's field, and ZXMAX.
//
// A code whose numeric part no longer fits its width raises an error: it
// never becomes a cut or starred value that could reach a statement.
#include <string>

#include "common/hooks_runner.h"
#include "platform/codec.h"
#include "table/next_code.h"
#include "table/sql_conditions.h"
#include "table/one_row_support.h"
#include "xbase/args.h"
#include "xbase/error.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Value;

namespace {

constexpr int kOverflowSubCode = 3001;

void overflow(Args& a, std::string_view code) {
    a.raiseError(xbase::gen::NumOverflow, kOverflowSubCode,
                 std::string("El código "_w) + std::string(code) + std::string(" ya no tiene siguiente: desborda su número"_w));
}

bool truthy(const Value& v) { return v.isLogical() && v.logical(); }

// ZXINCREMENTAL (code default "000-001", zero flag default true, step default 1).
void fnZxIncremental(Args& a) {
    const std::string code = a.isText(1) ? std::string(a.text(1)) : std::string("000-001");
    const NextCode next = nextCode(code, a.logical(2, true), a.isNumber(3) ? a.integer(3) : 1);
    if (next.overflow) return overflow(a, code);
    a.ret(Value(next.code));
}

// SQLINCREMENTAL (table, field, condition, connection, minimum, zero flag, length).
void fnSqlIncremental(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string table(a.text(1));
    const std::string field(a.text(2));
    const std::string condition = withWhere(a.text(3));
    const Value connection = connectionArg(vm, a[4], table);
    const Value largest = sqlGetMax(vm, table, field, condition, 0, true, connection);
    if (largest.isNumber() || (largest.isNil() && a.isNumber(5))) {
        const double next = (largest.isNumber() ? largest.num() : 0) + 1;
        const double out = a.isNumber(5) && a.num(5) > next ? a.num(5) : next;
        return a.ret(Value::numberDec(out, 0));
    }
    const bool zero = a.isLogical(6) ? a.logical(6) : isFieldZero(vm, table, field);
    std::size_t length = a.isNumber(7) ? static_cast<std::size_t>(a.integer(7)) : 0;
    if (length == 0) length = static_cast<std::size_t>(fieldLength(vm, table, field, ""));
    std::string value(largest.text());
    const std::string bare(trimBlanksOf(value));
    if (zero && allDigits(bare) && length > 0 && !zeroPadded(std::stoll(bare), length, value)) return overflow(a, bare);
    const NextCode next = nextCode(value, zero, 1);
    if (next.overflow) return overflow(a, value);
    std::string code = next.code;
    if (a.isText(5) && std::string(a.text(5)) > code) code = std::string(a.text(5));
    const std::string nextBare(trimBlanksOf(code));
    if (zero && allDigits(nextBare) && length > 0 && !zeroPadded(std::stoll(nextBare), length, code))
        return overflow(a, value);
    const common::HookResult r = common::runScriptHook(
        vm, "SQLINCREMENTALBIN", {Value(table), Value(field), Value(condition), connection, Value(code)});
    a.ret(r.found && r.value.isText() ? r.value : Value(code));
}

// ZXMAX (a, b): the larger; a NIL one takes the other's value.
void fnZxMax(Args& a) {
    const Value& x = a[1];
    const Value& y = a[2];
    if (x.isNil()) return a.ret(y);
    if (y.isNil()) return a.ret(x);
    bool yLarger = false;
    if (x.isNumber() && y.isNumber()) yLarger = y.num() > x.num();
    else if (x.isDate() && y.isDate()) yLarger = y.julian() > x.julian();
    else if (x.isText() && y.isText()) yLarger = y.text() > x.text();
    else if (x.isLogical() && y.isLogical()) yLarger = truthy(y) && !truthy(x);
    a.ret(yLarger ? y : x);
}

}  // namespace

void registerKeyFunctions(xbase::Registry& reg) {
    reg.add("ZXINCREMENTAL", &fnZxIncremental);
    reg.add("ZXINCREMENTAL32", &fnZxIncremental);
    reg.add("SQLINCREMENTAL", &fnSqlIncremental);
    reg.add("ZXSQLINCREMENTAL", &fnSqlIncremental);
    reg.add("ZXMAX", &fnZxMax);
}

}  // namespace zx::table
