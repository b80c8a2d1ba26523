/*
 * Makes the code blocks a browse column runs to show, edit and colour its cells. The blocks
 * capture the grid and a column number, not a value, and look up the grid's current array row
 * whenever they run, so they follow the grid as it moves. showPageOptions turns codes into option
 * texts in aData and records the coded columns in aColColor; applyBrowseColumn reads those
 * records, so it has to run afterwards for the option colours to be set. Scripts get the same
 * blocks through the functions registered at the end.
 */
#include "grid/paged_browse_columns.h"

#include <optional>

#include "db/data_dictionary.h"
#include "grid/list_actions.h"
#include "grid/list_columns.h"
#include "grid/list_definition.h"
#include "grid/list_window.h"
#include "kit/kit_slots.h"
#include "kit/zx_settings.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::grid {

using xbase::Args;
using xbase::Value;
namespace col = kit::slot::col;

namespace {

// Fractions are cut towards zero, and nil or text gives the fallback, so optional colours and
// missing script arguments can be passed in unchecked.
std::int64_t numberOf(const Value& v, std::int64_t otherwise = 0) {
    return v.isNumber() ? static_cast<std::int64_t>(v.num()) : otherwise;
}

// The grid's current row number in its array (0 when none).
std::int64_t arrayRow(xbase::Vm& vm, const Value& brw) {
    if (!brw.isObject()) return 0;
    return numberOf(vm.send(brw, "nArrayAt"));
}

// The cell `column` (from 1) of the grid's current array row.
Value arrayCell(xbase::Vm& vm, const Value& brw, int column) {
    if (!brw.isObject()) return Value();
    const Value rows = vm.send(brw, "aArrayData");
    const std::int64_t at = numberOf(vm.send(brw, "nArrayAt"));
    // nArrayAt counts from 1. An empty page, a row out of range or a row shorter than the column
    // gives nil, and the blocks built on this turn that into an empty or neutral result.
    if (!rows.isArray() || at < 1 || static_cast<std::size_t>(at) > rows.array().size()) return Value();
    const Value& row = rows.array().at(static_cast<std::size_t>(at));
    if (!row.isArray() || column < 1 || static_cast<std::size_t>(column) > row.array().size()) return Value();
    return row.array().at(static_cast<std::size_t>(column));
}

Value colourPair(std::int64_t text, std::int64_t pane) {
    Value pair = Value::newArray(0);
    pair.array().push(Value::integer(text));
    pair.array().push(Value::integer(pane));
    return pair;
}

// The first picture of the pair stands for "on" and the second for "off", the order that the 1 or
// 2 from bBmpData counts on. Views not listed here give nothing and the column stays a text
// column.
std::optional<std::pair<const char*, const char*>> viewBitmaps(std::string_view view) {
    const std::string v(trimmed(view));
    if (v == "2") return std::pair{"BITMAPS\\xCheckOn.bmp", "BITMAPS\\xCheckOff.bmp"};
    if (v == "3") return std::pair{"BITMAPS\\ledverde.bmp", "BITMAPS\\ledrojo.bmp"};
    if (v == "4") return std::pair{"BITMAPS\\checkverde.bmp", "BITMAPS\\checkrojo.bmp"};
    return std::nullopt;
}

// Looks for the column number in the first element of the {column, table, field} records;
// malformed records are passed over.
bool isOptionColumn(const Value& browse, int index) {
    const Value& list = listMember(browse, "aColColor");
    for (std::size_t n = 1; list.isArray() && n <= list.array().size(); ++n) {
        const Value& e = list.array().at(n);
        if (e.isArray() && e.array().size() >= 1 && e.array().at(1).isNumber() && e.array().at(1).int64() == index)
            return true;
    }
    return false;
}

}  // namespace

// The order of the tests matters: text without a picture goes out untouched, and logicals are
// answered before TRANSFORM sees them. A number without a picture is transformed and then trimmed,
// while a result made with a picture keeps its padding so that digits stay lined up.
Value browsePictureBlock(const Value& brw, int column, const std::string& picture) {
    return nativeBlock([brw, column, picture](xbase::Vm& v, std::span<const Value>) {
        const Value cell = arrayCell(v, brw, column);
        if (cell.isNil()) return Value("");
        if (cell.isText() && picture.empty()) return cell;
        if (cell.isLogical()) return Value(cell.logical() ? "Si" : "No");
        const Value shown = v.call("TRANSFORM", {cell, Value(picture)});
        if (!shown.isText()) return Value("");
        return picture.empty() ? Value(std::string(trimmed(shown.text()))) : shown;
    });
}

Value browseValueBlock(const Value& brw, int column) {
    return nativeBlock([brw, column](xbase::Vm& v, std::span<const Value>) { return arrayCell(v, brw, column); });
}

Value browseColourBlock(const Value& brw, std::int64_t text, std::int64_t pane1, std::int64_t pane2) {
    return nativeBlock([brw, text, pane1, pane2](xbase::Vm& v, std::span<const Value>) {
        return colourPair(text, paneOfRow(arrayRow(v, brw), pane1, pane2));
    });
}

Value browseOptionColourBlock(const Value& brw, std::int64_t pane1, std::int64_t pane2) {
    return nativeBlock([brw, pane1, pane2](xbase::Vm& v, std::span<const Value>) {
        // The setting is read when the block runs, not when it is built, so the pair carries the
        // colour most recently left in nClrOptions, or 0 when it holds no number.
        return colourPair(numberOf(kit::ZxSettings(v).get("nClrOptions")), paneOfRow(arrayRow(v, brw), pane1, pane2));
    });
}

void showPageOptions(xbase::Vm& vm, const Value& browse) {
    Value& found = listMember(browse, "aColColor");
    // Emptied before the early return below, so a browse without a cursor or table name does not
    // keep the records of an earlier page.
    found = Value::newArray(0);
    const table::CursorHandle* page = table::cursorHandleOf(listMember(browse, "oTable"));
    const std::string table = upperText(trimmed(listMemberText(browse, "cTabla")));
    if (page == nullptr || table.empty() || !vm.registry().has("SAYOPTIONS")) return;
    const table::ResultBuffer& rows = page->cursor.rows();
    Value& data = listMember(browse, "aData");
    for (std::size_t f = 0; f < rows.fieldCount(); ++f) {
        const std::string& field = rows.fields()[f].name;
        if (!hasOptions(vm, table, field)) continue;
        Value entry = Value::newArray(0);
        // Fields count from 0 in the buffer and columns from 1 in the grid: field 0 is recorded as
        // column 1.
        entry.array().push(Value::integer(static_cast<std::int64_t>(f + 1)));
        entry.array().push(Value(table));
        entry.array().push(Value(field));
        found.array().push(entry);
        // An empty page shows its headers; nothing to put into words there.
        if (!data.isArray() || rows.rowCount() == 0) continue;
        // The code comes from the cursor's buffer and the text goes into aData, so row r of aData
        // must still be row r - 1 of the buffer. This has to run before a header click reorders
        // aData. The smaller of the two row counts ends the loop.
        for (std::size_t r = 1; r <= data.array().size() && r <= rows.rowCount(); ++r) {
            Value& row = data.array().at(r);
            if (!row.isArray() || f + 1 > row.array().size()) continue;
            const Value shown = vm.call("SAYOPTIONS", {Value(table), Value(field), rows.cell(r - 1, f)});
            // A result that is not text leaves the cell with its code.
            if (shown.isText()) row.array().at(f + 1) = shown;
        }
    }
}

// Later steps override earlier ones: a bitmap view replaces the text block set first, and an
// option colour replaces the plain colour block. Keep that order when adding a step.
void applyBrowseColumn(xbase::Vm& vm, const Value& browse, const Value& brw, const Value& column, const Value& desc,
                       int index, std::int64_t pane1, std::int64_t pane2) {
    xbase::Object& c = column.object();
    const std::string picture(trimmed(listMemberText(desc, "cPicture")));
    c.slot(col::bStrData) = browsePictureBlock(brw, index, picture);
    c.slot(col::bEditValue) = browseValueBlock(brw, index);
    if (const auto bitmaps = viewBitmaps(listMemberText(desc, "cView"))) {
        Value files = Value::newArray(0);
        files.array().push(Value(bitmaps->first));
        files.array().push(Value(bitmaps->second));
        c.slot(col::aBitmaps) = files;
        c.slot(col::bBmpData) = nativeBlock([brw, index](xbase::Vm& v, std::span<const Value>) {
            const Value cell = arrayCell(v, brw, index);
            // The result is a place in aBitmaps, from 1: true or 3 gives 1, while false, 0, a
            // negative number, text or nil gives 2.
            const bool on = cell.isLogical() ? cell.logical() : cell.isNumber() && cell.num() > 0;
            return Value::integer(on ? 1 : 2);
        });
        // Blanks the text block set above, so that the cell shows its picture without "Si" or "No"
        // beside it.
        c.slot(col::bStrData) = nativeBlock([](xbase::Vm&, std::span<const Value>) { return Value(""); });
    }
    const std::int64_t text = numberOf(listMember(desc, "nClrText"));
    // With text colour and first pane both 0 no block is set here, and the column keeps the
    // colours it already has.
    if (text != 0 || pane1 != 0) c.slot(col::bClrStd) = browseColourBlock(brw, text, pane1, pane2);
    if (isOptionColumn(browse, index)) {
        // The option's colour is left by SAYOPTIONS for the value shown.
        const std::string table = listMemberText(browse, "cTabla");
        // Reduces the description's field to the bare upper-case name: "cli.estado" becomes
        // "ESTADO".
        const std::string field = [&] {
            std::string f = upperText(trimmed(listMemberText(desc, "cField")));
            if (const std::size_t dot = f.rfind('.'); dot != std::string::npos) f = f.substr(dot + 1);
            return f;
        }();
        c.slot(col::bClrStd) = nativeBlock([brw, index, table, field, pane1, pane2](xbase::Vm& v, std::span<const Value>) {
            const Value cell = arrayCell(v, brw, index);
            if (v.registry().has("SAYOPTIONS"))
                v.call("SAYOPTIONS", {Value(table), Value(field), cell.isText() ? Value(std::string(trimmed(cell.text()))) : cell});
            // Must follow the SAYOPTIONS call, whose return value is dropped: it is made for the
            // colour it leaves in nClrOptions. Read earlier, the setting would still hold another
            // cell's colour.
            return colourPair(numberOf(kit::ZxSettings(v).get("nClrOptions")), paneOfRow(arrayRow(v, brw), pane1, pane2));
        });
    }
    // Without OFONT, or when it returns no object, the column keeps its present font.
    if (const std::string font(trimmed(listMemberText(desc, "cFont"))); !font.empty() && vm.registry().has("OFONT")) {
        const Value f = vm.call("OFONT", {Value(font)});
        if (f.isObject()) c.slot(col::oDataFont) = f;
    }
}

void registerPagedBrowseColumns(xbase::Registry& reg) {
    // A missing column number becomes 0, which arrayCell rejects, so the resulting block yields
    // nil or empty text.
    const auto intArg = [](Args& a, int n) { return a.isNumber(n) ? static_cast<int>(a[n].int64()) : 0; };
    reg.add("BRWSETPICTURE", [intArg](Args& a) {
        a.ret(browsePictureBlock(a[1], intArg(a, 2), a.isText(3) ? std::string(trimmed(a.text(3))) : std::string()));
    });
    reg.add("BUILDMACRO", [intArg](Args& a) { a.ret(browseValueBlock(a[1], intArg(a, 2))); });
    reg.add("BRWCOLSETCOLOR", [](Args& a) {
        a.ret(browseColourBlock(a[1], numberOf(a[2]), numberOf(a[3]), numberOf(a[4])));
    });
    reg.add("BRWCOLSETCOLORDEF", [](Args& a) {
        a.ret(browseColourBlock(a[1], numberOf(a[2]), numberOf(a[3]), numberOf(a[4])));
    });
    reg.add("GETCOLOR_OPC", [](Args& a) { a.ret(browseOptionColourBlock(a[1], numberOf(a[2]), numberOf(a[3]))); });
}

}  // namespace zx::grid
