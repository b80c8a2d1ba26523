/*
 * Turns a list definition's column keys into the behaviour of a grid column, and offers the same
 * kinds of column blocks to scripts by name. The main path is applyColumnLooks, which fills the
 * column's slots in a fixed order: edit keys, bitmaps, colours, option text, font. The cursor
 * blocks it stores hold the cursor and a field number from 0, and read the current row each time
 * they run, so one block serves all rows. Editable columns and columns with options are also
 * recorded in the list's aColEdit and aColColor arrays. In the other direction, killGridFind takes
 * editing off a grid's columns.
 */
#include "grid/list_columns.h"

#include <algorithm>

#include "common/macro_eval.h"
#include "db/data_dictionary.h"
#include "grid/list_statement.h"
#include "grid/list_window.h"
#include "kit/grid_control.h"
#include "kit/kit_slots.h"
#include "kit/zx_settings.h"
#include "table/result_buffer.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::grid {

using xbase::Args;
using xbase::Value;
namespace col = kit::slot::col;

namespace {

// The pane paneOfRow falls back to when the first pane colour is 0, which counts as not given.
constexpr std::int64_t kWhite = 0xFFFFFF;

Value nativeBlock(xbase::Block::NativeBody body) { return Value(xbase::Block::native(std::move(body))); }

// The cursor's current row (from 1); 0 when it is on none.
std::int64_t rowOf(const Value& cursor) {
    const table::CursorHandle* h = table::cursorHandleOf(cursor);
    // Row 0 is a valid answer for the callers here: paneOfRow treats it as an even row.
    return h != nullptr && h->cursor.onRow() ? h->cursor.recno() : 0;
}

// The cursor's field by name or number (from 1), from 0; -1 when none.
int fieldOf(const Value& cursor, const Value& field) {
    const table::CursorHandle* h = table::cursorHandleOf(cursor);
    if (h == nullptr) return -1;
    const int count = static_cast<int>(h->cursor.rows().fieldCount());
    if (field.isNumber()) {
        const auto n = field.int64();
        // Scripts count fields from 1 and the result buffer from 0: with 5 fields, 1 gives 0, 5
        // gives 4, and 0 or 6 give -1.
        return n >= 1 && n <= count ? static_cast<int>(n - 1) : -1;
    }
    // Names are trimmed and upper-cased before the search, so " name " and "NAME" find the same
    // field. A value that is neither number nor text names no field.
    return field.isText() ? h->cursor.rows().fieldIndex(upperText(trimmed(field.text()))) : -1;
}

// The current row's value of a field (as assigned when it was; while the
// grid paints, the value of the row painted); NIL off the rows.
Value fieldValue(const Value& cursor, int field) {
    table::CursorHandle* h = table::cursorHandleOf(cursor);
    // A negative field is accepted and gives NIL, so blocks built with a field that fieldOf did
    // not find can still be run.
    if (h == nullptr || field < 0 || !h->cursor.onRow()) return {};
    return h->member(static_cast<std::size_t>(field));
}

std::int64_t numberOf(const Value& v, std::int64_t otherwise = 0) {
    // Decimals are cut off, not rounded: 2.9 gives 2. NIL, text and other types give the default,
    // so a colour that is not a number becomes 0.
    return v.isNumber() ? static_cast<std::int64_t>(v.num()) : otherwise;
}

Value colourPair(std::int64_t text, std::int64_t pane) {
    Value pair = Value::newArray(0);
    pair.array().push(Value::integer(text));
    pair.array().push(Value::integer(pane));
    return pair;
}

// {text colour, pane} blocks over a cursor's rows.
Value fixedColourBlock(const Value& cursor, std::int64_t text, std::int64_t pane1, std::int64_t pane2) {
    // The row is asked for inside the block, not when it is built, so the alternating pane follows
    // the cursor as it moves from row to row.
    return nativeBlock([cursor, text, pane1, pane2](xbase::Vm&, std::span<const Value>) {
        return colourPair(text, paneOfRow(rowOf(cursor), pane1, pane2));
    });
}

// The field's value is itself the text colour. Off the rows, or for a field not found, the value
// is NIL and the text colour becomes 0.
Value fieldColourBlock(const Value& cursor, int field, std::int64_t pane1, std::int64_t pane2) {
    return nativeBlock([cursor, field, pane1, pane2](xbase::Vm&, std::span<const Value>) {
        return colourPair(numberOf(fieldValue(cursor, field)), paneOfRow(rowOf(cursor), pane1, pane2));
    });
}

Value optionColourBlock(const Value& cursor, const std::string& table, int field, std::int64_t pane1,
                        std::int64_t pane2) {
    // The name is taken once, at build time. The handle is used without a test because a field of
    // 0 or more only comes from a cursor that has a handle: fieldOf returns -1 without one, and
    // applyColumnLooks returns early.
    const std::string name = field >= 0 ? table::cursorHandleOf(cursor)->cursor.rows().fields()[field].name : "";
    return nativeBlock([cursor, table, name, field, pane1, pane2](xbase::Vm& vm, std::span<const Value>) {
        // SAYOPTIONS leaves the colour of the value's option in nClrOptions.
        if (vm.registry().has("SAYOPTIONS")) vm.call("SAYOPTIONS", {Value(table), Value(name), fieldValue(cursor, field)});
        // nClrOptions is shared by all columns, so it must be read straight after this row's
        // SAYOPTIONS call. Another call in between would leave the colour of a different value.
        return colourPair(numberOf(kit::ZxSettings(vm).get("nClrOptions")), paneOfRow(rowOf(cursor), pane1, pane2));
    });
}

// Needs a cursor with a handle and a valid field number, since it reads the name at once. Without
// SAYOPTIONS the block gives the field's plain value; otherwise the option's text without its
// outer blanks.
Value optionTextBlock(const Value& cursor, const std::string& table, int field) {
    const std::string name = table::cursorHandleOf(cursor)->cursor.rows().fields()[field].name;
    return nativeBlock([cursor, table, name, field](xbase::Vm& vm, std::span<const Value>) {
        const Value v = fieldValue(cursor, field);
        if (!vm.registry().has("SAYOPTIONS")) return v;
        const Value shown = vm.call("SAYOPTIONS", {Value(table), Value(name), v});
        return shown.isText() ? Value(std::string(trimmed(shown.text()))) : shown;
    });
}

Value displayBlock(const Value& cursor, int field) {
    return nativeBlock([cursor, field](xbase::Vm&, std::span<const Value>) {
        const table::CursorHandle* h = table::cursorHandleOf(cursor);
        if (h == nullptr || field < 0 || !h->cursor.onRow()) return Value("");
        // recno counts from 1 and the buffer's rows from 0, hence the subtraction. Off the rows
        // the block gives empty text rather than NIL, unlike fieldValue.
        return Value(listCellText(h->cursor.rows(), static_cast<std::size_t>(h->cursor.recno() - 1),
                                  static_cast<std::size_t>(field)));
    });
}


// The two bitmaps of a logical field's view ("2", "3" or "4"); none for
// another view.
std::optional<std::pair<const char*, const char*>> viewBitmaps(std::string_view view) {
    // The first bitmap of each pair is the one for "on" and the second for "off"; the bBmpData
    // block in applyColumnLooks returns 1 or 2 to match.
    const std::string v(trimmed(view));
    if (v == "2") return std::pair{"BITMAPS\\xCheckOn.bmp", "BITMAPS\\xCheckOff.bmp"};
    if (v == "3") return std::pair{"BITMAPS\\ledverde.bmp", "BITMAPS\\ledrojo.bmp"};
    if (v == "4") return std::pair{"BITMAPS\\checkverde.bmp", "BITMAPS\\checkrojo.bmp"};
    return std::nullopt;
}

// The edit keys of a column: recorded in aColEdit and set on the column
// when the column may be edited.
void applyEditKeys(xbase::Vm& vm, const ListColumnsContext& list, const ListDefinition& d, const std::string& key,
                   int nn, xbase::Object& c, const table::FieldInfo& info) {
    const std::string valid(trimmed(d.text(key + "_VALID")));
    const auto typeKey = static_cast<std::int64_t>(d.number(key + "_EDITTYPE"));
    // Any one of the three keys makes the column editable: a validation alone is enough, even when
    // _EDIT is not set.
    const bool editable = d.logical(key + "_EDIT") || typeKey > 0 || !valid.empty();
    // The length: the field's own for text fields unless given; a given
    // length starts the editor without its text selected.
    const auto length = static_cast<std::int64_t>(d.number(key + "_LENGTH"));
    // The length is set before the editable test below, so read-only columns get it too. With
    // _LENGTH 10 a text field of 30 gets 10; without the key it gets 30, and a number or date
    // field is left as it was.
    if (length > 0) {
        c.slot(col::nLen) = Value::integer(length);
        c.slot(col::lSelectAll) = Value(false);
    } else if (info.type == 'C') {
        c.slot(col::nLen) = Value::integer(static_cast<std::int64_t>(info.length));
    }
    if (!editable || !list.mayModify) return;
    // A column made editable by _EDIT or _VALID without a type of its own gets type 1, so
    // nEditType is never 0 here. killGridFind uses 0 to turn editing off.
    const std::int64_t type = typeKey > 0 ? typeKey : 1;
    const std::string init(trimmed(d.text(key + "_INIT")));
    const std::string action(trimmed(d.text(key + "_ACTION")));
    // The picture is only read here, for the aColEdit row, so it must already be on the column
    // when this runs.
    const Value& picture = c.slot(col::cEditPicture);
    c.slot(col::nEditType) = Value::integer(type);
    c.slot(col::cValid) = Value(valid);
    c.slot(col::cAction) = Value(action);
    if (!init.empty()) c.slot(col::bEditValue) = listDataBlock(vm, init, list.cursor);
    // A text that isSqlName does not accept stays in cValid and aColEdit but sets no bEditValid
    // block.
    if (!valid.empty() && isSqlName(valid)) {
        // The validation function receives the value, the last key and the
        // column; anything but false accepts.
        c.slot(col::bEditValid) = nativeBlock([valid](xbase::Vm& v, std::span<const Value> args) {
            // The function is looked up at each validation, not when the column is built, and a
            // name that is not registered accepts the value.
            if (!v.registry().has(valid)) return Value(true);
            const Value r = v.call(valid, args);
            // Only a logical false refuses. NIL, a number or text counts as acceptance, so a
            // function that returns nothing lets the edit through.
            return Value(!(r.isLogical() && !r.logical()));
        });
    }
    if (!action.empty()) {
        // The action's text becomes the body of a block, so it can use oCol, uValue, nKey and oLbx
        // by name. When it does not compile to a block, no bOnPostEdit is set, though the text is
        // still recorded.
        const Value block = common::bloqueCod(vm, Value("{|oCol, uValue, nKey, oLbx| " + action + "}"));
        if (block.isBlock())
            c.slot(col::bOnPostEdit) = nativeBlock([block, lbx = list.lbx](xbase::Vm& v, std::span<const Value> args) {
                // Missing arguments are filled with NIL so that the list is always the fourth one,
                // whatever number the caller passes.
                return v.eval(block, {args.size() > 0 ? args[0] : Value(), args.size() > 1 ? args[1] : Value(),
                                      args.size() > 2 ? args[2] : Value(), lbx});
            });
    }
    // One aColEdit row holds, in this order: column number, field name, validation, edit type,
    // initial expression, picture, action. Readers find them by position, so the order must not
    // change.
    Value row = Value::newArray(0);
    for (const Value& v : {Value::integer(nn), Value(info.name), Value(valid), Value::integer(type), Value(init),
                           picture.isText() ? picture : Value(""), Value(action)})
        row.array().push(v);
    Value& edits = listMember(list.lbx, "aColEdit");
    // The array is made by the first editable column and later ones append. Nothing looks for a
    // column already listed, so a second run for the same column adds a second row.
    if (!edits.isArray()) edits = Value::newArray(0);
    edits.array().push(row);
}

}  // namespace

bool hasOptions(xbase::Vm& vm, std::string_view table, std::string_view field) {
    const Value& list = db::DataDictionary::of(vm).optionList();
    if (!list.isArray()) return false;
    const std::string t = upperText(trimmed(table)), f = upperText(trimmed(field));
    for (const Value& entry : list.array().items()) {
        // The table and field names are the entry's first two elements, counted from 1. Shorter or
        // malformed entries are passed over.
        if (!entry.isArray() || entry.array().size() < 2) continue;
        const Value& et = entry.array().at(1);
        const Value& ef = entry.array().at(2);
        if (et.isText() && ef.isText() && upperText(trimmed(et.text())) == t && upperText(trimmed(ef.text())) == f)
            return true;
    }
    return false;
}

// Row and field count from 0 and must exist. The text depends on the field's type; types without a
// rule of their own give the buffer's text unchanged, blanks included.
std::string listCellText(const table::ResultBuffer& rows, std::size_t row, std::size_t field) {
    const table::FieldInfo& f = rows.fields()[field];
    if (f.type == 'L') {
        const Value v = rows.cell(row, field);
        // Anything but a logical true shows as "No", an empty value included.
        return v.isLogical() && v.logical() ? "Si" : "No";
    }
    if (f.type == 'D') {
        const std::string t = rows.cellText(row, field);  // YYYYMMDD
        // An empty date keeps the ten-character width of a real one: "20240315" becomes
        // "15/03/2024", and blanks or zeros become the bare slashes.
        if (t.size() != 8 || t == "00000000" || trimmed(t).empty()) return "  /  /    ";
        return t.substr(6, 2) + "/" + t.substr(4, 2) + "/" + t.substr(0, 4);
    }
    if (f.type == 'M') {
        const Value v = rows.cell(row, field);
        return v.isText() ? std::string(v.text()) : std::string();
    }
    // Only fields with decimals get thousands points, so a whole number such as 1234567 stays
    // ungrouped.
    if (f.type == 'N') return spanishAmount(rows.cellText(row, field), f.decimals > 0);
    return rows.cellText(row, field);
}

// For example, "  1234567.50" grouped gives "1.234.567,50": the two leading blanks are used up by
// the two points and the width stays 12. "   12.50" gives "12,50" padded back to 8.
std::string spanishAmount(std::string_view text, bool grouped) {
    // The number as the program shows amounts everywhere (as TRANSFORM's
    // @E does): "," before the decimals and, in amounts, "." between the
    // thousands. Leading blanks keep the width.
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::string(text);
    std::string_view body = text.substr(start);
    while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
    // The sign is set aside so that only digits are counted for the grouping. A minus is put back
    // in front; a plus is dropped.
    std::string sign;
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) {
        if (body.front() == '-') sign = "-";
        body.remove_prefix(1);
    }
    const std::size_t point = body.find('.');
    const std::string_view whole = body.substr(0, point);
    // Text whose whole part is empty or not all digits comes back untouched, so ".50" keeps its
    // point. The part after the point is not checked.
    if (whole.empty() || whole.find_first_not_of("0123456789") != std::string_view::npos) return std::string(text);
    std::string out = sign;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A point goes in wherever a multiple of three digits remains. The test on i keeps it from
        // the front: "123456" has six left at i = 0 but gives "123.456".
        if (grouped && i > 0 && (whole.size() - i) % 3 == 0) out += '.';
        out += whole[i];
    }
    if (point != std::string_view::npos) out += "," + std::string(body.substr(point + 1));
    const std::size_t width = text.size();
    // Only text that came with leading blanks is padded. Without them the result may grow:
    // "1234.50" becomes "1.234,50".
    if (start > 0 && out.size() < width) out.insert(0, width - out.size(), ' ');
    return out;
}

std::int64_t paneOfRow(std::int64_t row, std::int64_t pane1, std::int64_t pane2) {
    // Even rows, and row 0 when the cursor is on none, take pane1; odd rows take pane2. The first
    // row therefore shows pane2. A pane2 without a pane1 is ignored.
    if (pane1 != 0 && pane2 != 0) return row % 2 == 0 ? pane1 : pane2;
    if (pane1 != 0) return pane1;
    return kWhite;
}

// Compiles the expression once, with the cursor available in it as oCursor. The returned block
// ignores its caller's arguments and passes the cursor kept here. An expression that does not
// compile to a block gives NIL.
Value listDataBlock(xbase::Vm& vm, std::string_view expression, const Value& cursor) {
    const Value compiled = common::bloqueCod(vm, Value("{|oCursor| " + std::string(expression) + "}"));
    if (!compiled.isBlock()) return {};
    return nativeBlock([compiled, cursor](xbase::Vm& v, std::span<const Value>) { return v.eval(compiled, {cursor}); });
}

// nn is the column's number in the definition, which forms its key prefix, while field is the
// cursor's field from 0 and must exist. Does nothing without a cursor handle or a column object.
void applyColumnLooks(xbase::Vm& vm, const ListColumnsContext& list, const ListDefinition& d, int nn,
                      const Value& column, std::size_t field) {
    const table::CursorHandle* h = table::cursorHandleOf(list.cursor);
    if (h == nullptr || !column.isObject()) return;
    const table::FieldInfo& info = h->cursor.rows().fields()[field];
    const int fi = static_cast<int>(field);
    xbase::Object& c = column.object();
    const std::string key = "COL" + twoDigits(nn);

    applyEditKeys(vm, list, d, key, nn, c, info);

    // A logical (or numeric) field shown as two bitmaps, without text.
    if (const auto bitmaps = viewBitmaps(d.text(key + "_VIEW")); bitmaps && (info.type == 'L' || info.type == 'N')) {
        Value files = Value::newArray(0);
        files.array().push(Value(bitmaps->first));
        files.array().push(Value(bitmaps->second));
        c.slot(col::aBitmaps) = files;
        const bool logical = info.type == 'L';
        c.slot(col::bBmpData) = nativeBlock([cursor = list.cursor, fi, logical](xbase::Vm&, std::span<const Value>) {
            const Value v = fieldValue(cursor, fi);
            // A numeric field is "on" above zero, so 0, negative numbers and NIL show the second
            // bitmap.
            const bool on = logical ? v.isLogical() && v.logical() : v.isNumber() && v.num() > 0;
            return Value::integer(on ? 1 : 2);
        });
        // The text block must be set before the options below, whose bBmpData test then keeps
        // option text from being drawn over the bitmaps.
        c.slot(col::bStrData) = nativeBlock([](xbase::Vm&, std::span<const Value>) { return Value(""); });
    }

    // Colours, each later rule over the earlier: the text colour, a field
    // holding the colour, the colour of the value's option.
    if (d.isSet(key + "_CLRTEXT"))
        c.slot(col::bClrStd) = fixedColourBlock(list.cursor, static_cast<std::int64_t>(d.number(key + "_CLRTEXT")),
                                                list.pane1, list.pane2);
    if (const std::string colour = upperText(trimmed(d.text(key + "_COLOR"))); !colour.empty()) {
        const int named = h->cursor.rows().fieldIndex(colour);
        // When the key's text is not a field of the cursor, the column's own value serves as the
        // colour.
        c.slot(col::bClrStd) = fieldColourBlock(list.cursor, named >= 0 ? named : fi, list.pane1, list.pane2);
    }
    if (!list.table.empty() && hasOptions(vm, list.table, info.name)) {
        // Each aColColor row holds the column number, table and field name, in that order.
        Value entry = Value::newArray(0);
        entry.array().push(Value::integer(nn));
        entry.array().push(Value(list.table));
        entry.array().push(Value(info.name));
        Value& colours = listMember(list.lbx, "aColColor");
        if (!colours.isArray()) colours = Value::newArray(0);
        colours.array().push(entry);
        c.slot(col::bClrStd) = optionColourBlock(list.cursor, list.table, fi, list.pane1, list.pane2);
        // Option text replaces the cell's text only when the definition gives no data expression
        // or picture and the column shows no bitmaps. The option's colour applies in all these
        // cases.
        if (!d.isSet(key + "_DATA") && !d.isSet(key + "_PICTURE") && !c.slot(col::bBmpData).isBlock())
            c.slot(col::bStrData) = optionTextBlock(list.cursor, list.table, fi);
    }

    if (const std::string font(trimmed(d.text(key + "_FONT"))); !font.empty() && vm.registry().has("OFONT")) {
        const Value f = vm.call("OFONT", {Value(font)});
        // A font that OFONT cannot give as an object leaves the column's present font in place.
        if (f.isObject()) c.slot(col::oDataFont) = f;
    }
}

// Ends editing in the whole grid, not only in one column: edit types and after-edit actions set by
// applyEditKeys go too, and stay off until they are set again. A value that is no grid is ignored.
void killGridFind(xbase::Vm& vm, const Value& brw) {
    kit::GridControl* g = brw.isObject() ? kit::GridControl::of(brw) : nullptr;
    if (g == nullptr) return;
    for (const Value& c : g->columns()) {
        if (!c.isObject()) continue;
        // KillGet is sent only to columns that answer it, before their edit slots are cleared.
        if (xbase::hasMessage(c, "KillGet")) vm.send(c, "KillGet");
        c.object().slot(col::bOnPostEdit) = Value();
        c.object().slot(col::nEditType) = Value::integer(0);
    }
    brw.object().slot(kit::slot::brw::lEditMode) = Value(false);
    // The grid is settled and repainted last, once no column is editable and edit mode is off.
    g->settle();
    g->refreshAll();
}

void registerListColumns(xbase::Registry& reg) {
    // GENCURSORBLOCK(oCursor, field): the field's display text.
    reg.add("GENCURSORBLOCK", [](Args& a) { a.ret(displayBlock(a[1], fieldOf(a[1], a[2]))); });
    // GENCURSORDATA(oCursor, field): the field's value.
    reg.add("GENCURSORDATA", [](Args& a) {
        // The field is resolved once, when the block is made. A name not found then gives a block
        // that returns NIL on every row.
        a.ret(nativeBlock([cursor = a[1], fi = fieldOf(a[1], a[2])](xbase::Vm&, std::span<const Value>) {
            return fieldValue(cursor, fi);
        }));
    });
    // LBXGETDATA(cExpression, oCursor): the expression as a block over the
    // cursor.
    reg.add("LBXGETDATA", [](Args& a) {
        a.ret(a.isText(1) ? listDataBlock(a.vm(), a.text(1), a[2]) : Value());
    });
    // GENHEADBLOCK(oLbx, nCol): a header click that orders by the column.
    reg.add("GENHEADBLOCK", [](Args& a) {
        // A column that is not a number is sent to SetOrder as 0. The click's own arguments are
        // not used.
        a.ret(nativeBlock([lbx = a[1], n = a.isNumber(2) ? a[2].int64() : 0](xbase::Vm& v, std::span<const Value>) {
            return v.send(lbx, "SetOrder", {Value::integer(n)});
        }));
    });
    // BRWCOLSETCOLORFIELD(oCursor, field, nPane1, nPane2): the text colour
    // read from a field of the current row.
    reg.add("BRWCOLSETCOLORFIELD", [](Args& a) {
        a.ret(fieldColourBlock(a[1], fieldOf(a[1], a[2]), numberOf(a[3]), numberOf(a[4])));
    });
    // LBXCOLSETCOLORDEF(oCursor, nClrText, nPane1, nPane2).
    reg.add("LBXCOLSETCOLORDEF", [](Args& a) {
        a.ret(fixedColourBlock(a[1], numberOf(a[2]), numberOf(a[3]), numberOf(a[4])));
    });
    // LBXGETCOLOR_OPC(oCursor, cTable, field, nPane1, nPane2): the colour of
    // the option the field's value is.
    reg.add("LBXGETCOLOR_OPC", [](Args& a) {
        a.ret(optionColourBlock(a[1], a.isText(2) ? std::string(a.text(2)) : std::string(), fieldOf(a[1], a[3]),
                                numberOf(a[4]), numberOf(a[5])));
    });
    reg.add("KILLFIND", [](Args& a) {
        killGridFind(a.vm(), a[1]);
        a.ret(Value());
    });
}

}  // namespace zx::grid
