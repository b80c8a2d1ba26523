// The small reads of the native MySQL toolkit (MYSQLGET, MYCOUNT,
// ISMYSQLGET) over the one-row reads, and XDATA, which runs a block over
// the rows of a result.
#include <cstdlib>
#include <string>

#include "kit/zx_settings.h"
#include "table/one_row_support.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "table/table_classes.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using xbase::Args;
using xbase::Value;

namespace {

// The condition with " WHERE " in front when it has none; "" stays "".
std::string conditionOf(std::string_view condition) { return withWhere(condition); }

// MYCOUNT (table, condition): the count of SQLGET (table, "COUNT(*)", condition).
std::int64_t myCount(xbase::Vm& vm, std::string_view table, std::string_view condition) {
    const Value n = sqlGet(vm, table, "COUNT(*)", conditionOf(condition), false, Value());
    if (n.isNumber()) return n.int64();
    if (n.isText()) return std::atoll(std::string(trimBlanksOf(n.text())).c_str());
    return 0;
}

// MYSQLGET (table, fields, condition, show flag, block): SQLGET of the
// same, the row count cleared first.
void fnMySqlGet(Args& a) {
    xbase::Vm& vm = a.vm();
    kit::ZxSettings(vm).set("nRecCount", Value::integer(0));
    a.ret(sqlGet(vm, a.text(1), a.text(2), conditionOf(a.isText(3) ? a.text(3) : ""), a.isLogical(4) && a[4].logical(),
                 Value()));
}

// ISMYSQLGET (table, field, value): whether a row has the field equal to the value.
void fnIsMySqlGet(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string condition = std::string(trimBlanksOf(a.text(2))) + sqlBuilder(vm).where("=", a[3]);
    a.ret(Value(myCount(vm, a.text(1), condition) > 0));
}

// XDATA (rows, block): the block for each row (the row and its number),
// the rows reachable meanwhile as the private variable ADATA.
void fnXData(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value rows = a[1];
    const Value block = a[2];
    if (!rows.isArray() || !block.isBlock()) return a.ret(rows);
    const std::uint32_t mark = vm.memvars().privateMark();
    vm.memvars().declarePrivate(*vm.symbol("ADATA"), rows);
    struct Restore {
        xbase::Vm& vm;
        std::uint32_t mark;
        ~Restore() { vm.memvars().popPrivates(mark); }
    } restore{vm, mark};
    const std::size_t n = rows.array().size();
    for (std::size_t i = 1; i <= n && i <= rows.array().size(); ++i)
        vm.eval(block, {rows.array().at(i), Value::integer(static_cast<std::int64_t>(i))});
    a.ret(rows);
}

}  // namespace

void registerNativeOneRowFunctions(xbase::Registry& reg) {
    reg.add("MYSQLGET", &fnMySqlGet);
    reg.add("MYCOUNT", [](Args& a) {
        a.ret(Value::integer(myCount(a.vm(), a.text(1), a.isText(2) ? a.text(2) : "")));
    });
    reg.add("ISMYSQLGET", &fnIsMySqlGet);
    reg.add("XDATA", &fnXData);
}

}  // namespace zx::table
