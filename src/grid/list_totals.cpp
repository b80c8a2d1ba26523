/*
 * Sums the numeric fields of the rows a list's cursor holds and puts the results in the aTotales
 * member and in the footers of the total columns. refreshListTotals drives the work: sumFields
 * makes the sums, totalsValue turns them into a script array, and the same sums are then formatted
 * for the footers. The script hook runs last, when the footers are written and the repaint has
 * been asked for.
 */
#include "grid/list_totals.h"

#include <cmath>

#include "common/hooks_runner.h"
#include "grid/list_window.h"
#include "kit/grid_control.h"
#include "kit/kit_slots.h"
#include "table/result_buffer.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::grid {

using xbase::Value;

namespace {

constexpr std::size_t kEmptyTotals = 28;

// A total rounded to its field's decimals (long sums of cents keep no
// binary dust).
double rounded(double v, int decimals) {
    // Negative decimals count as 0. With 2 decimals, 10.129999 becomes 1012.9999, then 1013, then
    // 10.13.
    const double scale = std::pow(10.0, std::max(0, decimals));
    return std::round(v * scale) / scale;
}

}  // namespace

std::vector<double> sumFields(const table::ResultBuffer& rows) {
    // The size here has nothing to do with the field count, so code that indexes fields by a sum's
    // position must check the range first.
    if (rows.rowCount() == 0) return std::vector<double>(kEmptyTotals, 0.0);
    std::vector<double> sums(rows.fieldCount(), 0.0);
    for (std::size_t f = 0; f < rows.fieldCount(); ++f) {
        if (rows.fields()[f].type != 'N') continue;
        // Adding in long double and rounding once at the end keeps rounding errors from piling up
        // row by row. Cells that hold no number are left out.
        long double sum = 0;
        for (std::size_t r = 0; r < rows.rowCount(); ++r) {
            const Value v = rows.cell(r, f);
            if (v.isNumber()) sum += v.num();
        }
        sums[f] = rounded(static_cast<double>(sum), rows.fields()[f].decimals);
    }
    return sums;
}

Value totalsValue(const table::ResultBuffer& rows, const std::vector<double>& sums) {
    Value out = Value::newArray(0);
    for (std::size_t f = 0; f < sums.size(); ++f) {
        const int decimals = f < rows.fieldCount() && rows.rowCount() > 0 ? rows.fields()[f].decimals : 0;
        // Fields without decimals become integers; their sums were already rounded to whole
        // numbers, so the cast cuts off no fraction.
        out.array().push(decimals > 0 ? Value::numberDec(sums[f], decimals) : Value::integer(static_cast<std::int64_t>(sums[f])));
    }
    return out;
}

Value refreshListTotals(xbase::Vm& vm, const Value& lbx, bool tellScript) {
    table::CursorHandle* h = table::cursorHandleOf(listMember(lbx, "oCursor"));
    const Value brw = listMember(lbx, "oBrw");
    // Answers nil and leaves the earlier totals and footers untouched.
    if (h == nullptr || !brw.isObject()) return Value();
    const table::ResultBuffer& rows = h->cursor.rows();
    const std::vector<double> sums = sumFields(rows);
    const Value totals = totalsValue(rows, sums);
    listMember(lbx, "aTotales") = totals;
    const Value& cols = brw.object().slot(kit::slot::brw::aCols);
    const bool fzx = vm.registry().has("FZX");
    for (std::size_t n = 1; cols.isArray() && n <= cols.array().size(); ++n) {
        xbase::Object& c = cols.array().at(n).object();
        if (!c.slot(kit::slot::col::lTotal).isLogical() || !c.slot(kit::slot::col::lTotal).logical()) continue;
        const Value& at = c.slot(kit::slot::col::nColArray);
        const Value& picture = c.slot(kit::slot::col::cSayPicture);
        // A total column without a position of 1 or more, or without a text picture, keeps its old
        // footer.
        if (!at.isNumber() || at.int64() < 1 || !picture.isText()) continue;
        const auto f = static_cast<std::size_t>(at.int64() - 1);
        const int decimals = f < rows.fieldCount() ? rows.fields()[f].decimals : 0;
        // nColArray 3 reads sums[2]; a position beyond the sums shows 0.
        const Value total = f < sums.size() ? Value::numberDec(sums[f], decimals) : Value::integer(0);
        const Value shown = vm.call(fzx ? "FZX" : "TRANSFORM", {total, picture});
        c.slot(kit::slot::col::cFooter) = shown.isText() ? shown : Value("");
    }
    // Only the footers change: a repaint, which leaves the current row's
    // place on the page alone (the rows may be read again meanwhile).
    if (kit::GridControl* g = kit::GridControl::of(brw); g != nullptr && !g->destroyed()) g->refreshCurrent();
    if (tellScript) common::runScriptHook(vm, "BRWCALTOTALES", {brw, Value(), totals});
    return totals;
}

}  // namespace zx::grid
