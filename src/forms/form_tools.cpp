// The record form's utilities: the tooltip message under a control, lookup
// cursors bound to form fields, the field-grid window, group captions,
// binding a body grid's column to a form field, and key conditions.
//
// Lookup statements are built from names the scripts give: every table and
// field name is checked as a plain SQL name and every value goes through
// the connection's escaping (GETWHERE), so no text of a field can change
// the statement.
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "common/messages_boxes.h"
#include "common/sql_access.h"
#include "common/trace_files.h"
#include "forms/field_grid.h"
#include "forms/record_form.h"
#include "forms/record_form_data.h"
#include "kit/control.h"
#include "kit/control_messages.h"
#include "kit/set_key.h"
#include "kit/virtual_key.h"
#include "kit/window.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::forms {

using namespace platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// Gives a record form's scripts their lookup, message and field-editing helpers, working on
// members of the form object that are reached through the slots returned here. ViewTable opens a
// cursor and pushes a row describing it onto aTableLink; BuildLink later walks those rows and
// reopens each lookup with the form's current values. LinkTable builds its condition from field
// pairs supplied by GETLINKTABLE and leaves no row behind. ScrollField opens a second form whose
// edits flow back through the first form's Set, with a snapshot of the starting values kept for
// cancelling. Scripts reach all this once addToolMethods and registerToolFunctions have run.
const FormSlots& S() { return formSlots(); }



// " =value" as GETWHERE makes it (the connection's escaping).
std::string comparison(xbase::Vm& vm, const Value& value) {
    if (!vm.registry().has("GETWHERE")) return {};
    // The result carries its own operator and leading space, so callers append it straight to a
    // field name: KEY followed by " =5" gives "KEY =5".
    const Value c = vm.call("GETWHERE", {value});
    return textOf(c);
}

// A comma list of plain column names, or "*".
bool plainList(std::string_view list) {
    // The star counts as valid when it is the whole list; mixed with names, as in "ID,*", it goes
    // through the name check below like any other item.
    if (trimmed(list) == "*") return true;
    std::size_t p = 0;
    // The bound includes list.size() so that an empty item after a trailing comma is checked too,
    // not dropped. For "ID, NAME" the comma is at 2, "ID" is checked, p becomes 3, and " NAME" is
    // trimmed and checked before the loop ends.
    while (p <= list.size()) {
        const auto comma = list.find(',', p);
        const std::string name = trimmed(list.substr(p, comma == std::string_view::npos ? std::string_view::npos : comma - p));
        if (!common::isPlainSqlName(name)) return false;
        if (comma == std::string_view::npos) break;
        p = comma + 1;
    }
    return true;
}

// ---- tooltip message -------------------------------------------------------------------

void formShowMsg(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const std::string text = a.isText(1) ? std::string(a.text(1)) : std::string();
    // An argument that yields no window and a window that is not a control both end as a null
    // pointer after the cast, so one test covers the two.
    kit::Window* w = kit::windowFromValue(vm, a[2]);
    auto* control = dynamic_cast<kit::Control*>(w);
    if (control == nullptr) {
        common::showMensajeErr(vm, "no se puede mostrar " + text + " en ShowMsg(");
        return a.ret(Value());
    }
    // The earlier message must go first: oToolMsg is overwritten below, and DestroyMsg finds the
    // message to end through that slot.
    vm.send(self, "DestroyMsg");
    // Row and column are optional (arguments 5 and 6); left empty, they leave the placing to
    // showToolMessage.
    std::optional<int> row, col;
    if (a.isNumber(5)) row = static_cast<int>(a.num(5));
    if (a.isNumber(6)) col = static_cast<int>(a.num(6));
    const Value tool = kit::showToolMessage(*control, text, row, col);
    member(self, S().oToolMsg) = tool;
    // The message is also published in the shared settings, which is why DestroyMsg has two places
    // to clear.
    kit::ZxSettings(vm).set("oToolMsg", tool);
    a.ret(tool);
}

void formDestroyMsg(Args& a) {
    xbase::Vm& vm = a.vm();
    // A reference to the form's slot, not a copy, so the assignment at the end empties the member
    // itself.
    Value& tool = member(a.self(), S().oToolMsg);
    if (tool.isObject()) {
        quiet(vm, tool, "End");
        const Value shared = kit::ZxSettings(vm).get("oToolMsg");
        // Compared by object identity: another form may have published its own message since, and
        // that entry must stay.
        if (shared.isObject() && &shared.object() == &tool.object()) kit::ZxSettings(vm).set("oToolMsg", Value());
    }
    tool = Value();
    a.ret(Value());
}

// ---- lookup cursors ---------------------------------------------------------------------

Value formValue(xbase::Vm& vm, const Value& form, const std::string& field) {
    return xbase::readData(vm, form, field);
}

// When OPENTABLE is not registered this reports it and returns nil, so a caller must test the
// result before using it as a cursor.
Value openLookup(xbase::Vm& vm, const std::string& sql) {
    if (!vm.registry().has("OPENTABLE")) {
        notAvailable(vm, "OPENTABLE");
        return Value();
    }
    return vm.call("OPENTABLE", {Value(sql)});
}

}  // namespace

Value lookupCursor(xbase::Vm& vm, std::string_view table, std::string_view fields, std::string_view key,
                   const Value& value) {
    // Names are joined into the statement as they are, so they are refused here before any text is
    // built. With table CLI, fields "ID,NAME", key ID and a comparison of " =5", the statement is
    // "SELECT ID,NAME FROM CLI WHERE ID =5".
    if (!common::isPlainSqlName(table) || !common::isPlainSqlName(key) || !plainList(fields)) {
        common::showMensajeErr(vm, std::string("Nombre no válido en ViewTable: "_w) + std::string(table));
        return Value();
    }
    return openLookup(vm, "SELECT " + std::string(fields) + " FROM " + std::string(table) + " WHERE " +
                              std::string(key) + comparison(vm, value));
}

namespace {

// ViewTable(table, fields, key field, local field, name, member)
void formViewTable(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const std::string table = trimmed(a.text(1));
    // A missing or blank field list selects all columns.
    const std::string fields = a.isText(2) && !trimmed(a.text(2)).empty() ? trimmed(a.text(2)) : "*";
    const std::string key = trimmed(a.text(3));
    const std::string local = trimmed(a.text(4));
    // Without a local field there is no value to look up. This case is written to a trace file and
    // returns nil, with no message box and no row added to aTableLink.
    if (local.empty()) {
        common::writeTrace(platform::resolvePath("TEMP\\VIEWTABLE.TXT").string(),
                           "ViewTable " + table + ": sin campo local");
        return a.ret(Value());
    }
    // lookupCursor makes the same check, but it is needed here as well: returning now keeps
    // unchecked names out of aTableLink, whose rows BuildLink turns into SQL without checking them
    // again.
    if (!common::isPlainSqlName(table) || !common::isPlainSqlName(key) || !plainList(fields)) {
        common::showMensajeErr(vm, std::string("Nombre no válido en ViewTable: "_w) + table);
        return a.ret(Value());
    }
    const Value cursor = lookupCursor(vm, table, fields, key, formValue(vm, self, local));
    // The default member name is "O" plus the table, so table CLI is stored in OCLI.
    const std::string memberName = a.isText(6) && !trimmed(a.text(6)).empty() ? trimmed(a.text(6)) : "O" + table;
    xbase::assignMember(vm, self, memberName, cursor);
    // BuildLink depends on this order: 1 table, 2 fields, 3 key, 4 local field, 5 the name
    // argument, 6 cursor, 7 member name. The row is added even when the cursor came back nil, so a
    // later BuildLink tries it again. Calling ViewTable twice for one table adds two rows.
    member(self, S().aTableLink)
        .array()
        .push(Value(Array::of({Value(table), Value(fields), Value(key), Value(local), a[5], cursor,
                               Value(memberName)})));
    a.ret(cursor);
}

// BuildLink: every lookup again with the current values.
void formBuildLink(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    Value& links = member(self, S().aTableLink);
    if (!links.isArray()) return a.ret(Value());
    for (Value& l : links.array().items()) {
        // Rows are read up to element 7 below, so anything shorter is passed over.
        if (!l.isArray() || l.array().size() < 7) continue;
        auto& e = l.array();
        // The names come from the stored row and rely on ViewTable's check; code that adds rows by
        // another route has to check them itself. Only the value is fresh, read from the form now.
        const std::string sql = "SELECT " + textOf(e.at(2)) + " FROM " + textOf(e.at(1)) + " WHERE " + textOf(e.at(3)) +
                                comparison(vm, formValue(vm, self, textOf(e.at(4))));
        // The old cursor is ended while the row still refers to it, since the next line replaces
        // that reference.
        quiet(vm, e.at(6), "End");
        // The new cursor goes both into the row, so the next BuildLink ends the right one, and
        // into the form's member, which would otherwise still hold the ended cursor.
        e.at(6) = openLookup(vm, sql);
        xbase::assignMember(vm, self, textOf(e.at(7)), e.at(6));
    }
    a.ret(Value());
}

// LinkTable(table, SQL): the linked table's rows for the form's record.
void formLinkTable(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const std::string table = trimmed(a.text(1));
    std::string sql = a.isText(2) ? std::string(a.text(2)) : std::string();
    // Keeps the form's statement as it was at the first call; later calls find cSqlIni filled and
    // leave it alone.
    if (member(self, S().cSqlIni).isNil()) member(self, S().cSqlIni) = member(self, S().cSql);
    const std::string own = textOf(member(self, S().cTable));
    Value pairs = vm.registry().has("GETLINKTABLE") ? vm.call("GETLINKTABLE", {Value(own), Value(table)}) : Value();
    // A missing GETLINKTABLE and an empty relation are treated alike: a message, then false. A
    // cursor that fails to open instead returns whatever openLookup gave, so callers can meet both
    // false and nil.
    if (!pairs.isArray() || pairs.array().size() == 0) {
        common::showMensajeErr(vm, std::string("Relación "_w) + own + " Con " + table, "No es Posible");
        return a.ret(Value(false));
    }
    std::string where;
    for (const Value& p : pairs.array().items()) {
        if (!p.isArray() || p.array().size() < 2) continue;
        const std::string mine = trimmed(textOf(p.array().at(1)));
        const std::string theirs = trimmed(textOf(p.array().at(2)));
        // Each pair is {this form's field, linked table's field}. One field the form lacks stops
        // the whole link, though members assigned for earlier pairs stay set.
        if (!xbase::hasData(self.object().cls(), mine)) {
            common::showMensajeErr(vm, mine + " no esta en el Formulario ");
            return a.ret(Value(false));
        }
        if (!common::isPlainSqlName(theirs)) continue;
        const Value value = formValue(vm, self, mine);
        // The form also receives the value under the linked table's field name, so both names read
        // the same afterwards.
        xbase::assignMember(vm, self, theirs, value);
        // Pairs {ID, CLIID} and {ANIO, YEAR} with values 7 and 2020 build "CLIID =7 AND YEAR
        // =2020".
        if (!where.empty()) where += " AND ";
        where += theirs + comparison(vm, value);
    }
    // The 7 is the length of "{WHERE}". Only the first mark is replaced, and a statement without
    // the mark runs as the script gave it.
    if (const auto at = sql.find("{WHERE}"); at != std::string::npos) sql.replace(at, 7, where);
    const Value cursor = openLookup(vm, sql);
    if (cursor.isObject()) {
        // The cursor carries its pairs and condition along, so code holding just the cursor can
        // still tell how it was linked.
        xbase::assignMember(vm, cursor, "aLinkFields", pairs);
        xbase::assignMember(vm, cursor, "cLinkWhere", Value(where));
    }
    a.ret(cursor);
}

// The field-grid window's buttons: accept keeps what was edited (the
// first form already holds it), cancel puts the first form's values back.
void leaveFieldWindow(xbase::Vm& vm, const Value& owner, const Value& window, bool accept) {
    // The buttons and F2 all end here, so a window already on its way out is left alone and cannot
    // be closed or restored twice.
    if (!isForm(window) || member(window, S().lSalir).logical()) return;
    if (accept) {
        member(window, S().lCancel) = Value(true);
    } else if (const Value kept = xbase::readData(vm, window, "uValue2"); kept.isArray()) {
        // Old values return through the owner's Set with the same third argument the edits used.
        // If NAME went from "Ana" to "Eva", the kept pair {NAME, "Ana"} is sent back.
        for (const Value& pair : kept.array().items())
            if (pair.isArray() && pair.array().size() >= 2) vm.send(owner, "Set", {pair.array().at(1), pair.array().at(2), Value(true)});
    }
    // Cleared before closing, so no bValid block is left on the window to be evaluated during the
    // close.
    member(window, S().bValid) = Value();
    closeForm(vm, window);
}

// ScrollField(title): the field-grid window over the form's record: a
// second form whose field grid edits the first form's values (each change
// goes to its Set), with "Aceptar y Regresar" (also F2) and "Cancelar y
// Cerrar". Before the form is active it adds the edit button that opens
// it. An open one is shown again.
void formScrollField(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // The button added here calls ScrollField again without arguments, so the title has to be kept
    // in cScrollFieldTitle for that later call.
    if (!member(self, S().lActivated).logical()) {
        const Value title = a.isText(1) ? a[1] : Value("Campos");
        setFormValue(vm, self, "cScrollFieldTitle", title);
        vm.send(self, "EditButtons", {title, Value("addrec.bmp"), Value("oZxEdit:ScrollField()")});
        return a.ret(Value(true));
    }
    const Value open = xbase::readData(vm, self, "oFrmScroll");
    if (isForm(open) && !member(open, S().lSalir).logical()) {
        // The form object can outlive its window; when the window is gone, control falls through
        // and a new one is built.
        kit::Window* w = kit::windowFromValue(vm, member(open, S().oDlg));
        if (w != nullptr && !w->destroyed()) {
            w->show();
            w->setFocus();
            return a.ret(open);
        }
    }
    const Value cursor = member(self, S().oTable);
    if (!cursor.isObject()) {
        common::showMensajeErr(vm, "El formulario no tiene tabla para su rejilla de campos"_w);
        return a.ret(Value());
    }
    // The title is taken from the argument, then from the one stored before activation, then from
    // the form's own cTitle.
    Value title = a.isText(1) ? a[1] : formValue(vm, self, "cScrollFieldTitle");
    if (!title.isText()) title = member(self, S().cTitle);
    // The program's forms keep their shape once this one is up.
    const FormShapeKeeper keepShape(recordForms(vm));
    const Value window =
        vm.send(vm.call("ZXEDIT"), "New", {title, Value("TEST.edt"), Value("oFrmScroll"), Value(false), Value(true)});
    if (!isForm(window)) return a.ret(Value());
    xbase::assignMember(vm, self, "oFrmScroll", window);
    // Over the same row of the table, with the first form's values.
    vm.send(window, "SetTable", {xbase::readData(vm, cursor, "cSql"), Value(true)});
    // Each value is read once from the first form and used twice: kept for cancelling and copied
    // into the new window. bSet is installed after this loop, so these starting values do not
    // travel back through it.
    Value kept = Value::newArray(0);
    for (const CursorField& f : cursorFields(vm, cursor)) {
        const Value v = formValue(vm, self, f.name);
        kept.array().push(Value(Array::of({Value(f.name), v})));
        setFormValue(vm, window, f.name, v);
    }
    // uValue2 is what leaveFieldWindow reads on cancel; renaming it here alone would make cancel
    // restore nothing.
    xbase::assignMember(vm, window, "uValue1", self);
    xbase::assignMember(vm, window, "uValue2", kept);
    member(window, S().nOption) = member(self, S().nOption);
    // Every edit is forwarded at once, so the first form is already up to date when the user
    // accepts. A call with fewer than two arguments changes nothing and still answers true.
    member(window, S().bSet) = Value(xbase::Block::native(
        [self](xbase::Vm& vm, std::span<const Value> args) {
            if (args.size() >= 2) vm.send(self, "Set", {args[0], args[1], Value(true)});
            return Value(true);
        },
        "{|cField, uValue| oZxEdit:Set(cField, uValue)}"));
    const Value list = formValue(vm, self, "cScrollFieldList");
    const Value dlg = member(window, S().oDlg);
    const Value grid =
        vm.send(window, "ScrollGet", {member(self, S().cTable), list.isText() ? list : Value(), Value(), dlg});
    std::string folder = kit::ZxSettings(vm).text("cPathBmp", "BITMAPS\\");
    // The bitmap name is appended directly, so "BITMAPS" must become "BITMAPS\" to give
    // "BITMAPS\SAVEPRJ.BMP"; a folder ending in either slash is left as it is.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    const Value bar = newKit(vm, "TBAR", {dlg, Value(40), Value(40), Value(true), Value("TOP")});
    member(window, S().oBar) = bar;
    auto button = [&](int left, const char* bitmap, const char* tip, bool accept) {
        const Value b = newKit(vm, "TBTNBMP",
                               {Value(3), Value(left), Value(40), Value(40), Value(), Value(), Value(folder + bitmap), Value(),
                                Value(xbase::Block::native(
                                    [self, window, accept](xbase::Vm& vm, std::span<const Value>) {
                                        leaveFieldWindow(vm, self, window, accept);
                                        return Value(true);
                                    },
                                    accept ? "{|| oFrmScroll:Accept()}" : "{|| oFrmScroll:Cancel()}")),
                                bar});
        xbase::assignMember(vm, b, "cToolTip", Value(tip));
        return b;
    };
    // With buttons 40 wide, starting at 3 and 44 leaves a gap of one between them.
    button(3, "SAVEPRJ.BMP", "Aceptar y Regresar", true);
    button(44, "EXIT.BMP", "Cancelar y Cerrar", false);
    activateForm(vm, window, Value(), Value());
    // F2 in the grid (or anywhere in the window) accepts.
    const Value accept(xbase::Block::native(
        [self, window](xbase::Vm& vm, std::span<const Value>) {
            leaveFieldWindow(vm, self, window, true);
            return Value(true);
        },
        "{|| oFrmScroll:Accept()}"));
    // The key handler belongs to one window, so F2 is set on both the dialog and the grid's inner
    // browse. A missing grid gives nil, which the null test passes over.
    for (const Value& target : {dlg, grid.isObject() ? xbase::readData(vm, grid, "oBrw") : Value()})
        if (kit::Window* w = kit::windowFromValue(vm, target); w != nullptr && !w->destroyed())
            kit::setWindowKeyHandler(vm, *w, kit::vk::kF2, accept);
    vm.send(self, "LinkEdit", {window});
    a.ret(window);
}

// ---- module functions ----------------------------------------------------------------------

// SAYGRUPO(oGroup, oForm, n): the group's caption on a coloured label.
void fnSayGrupo(Args& a) {
    xbase::Vm& vm = a.vm();
    kit::Window* g = kit::windowFromValue(vm, a[1]);
    // The label is created as a sibling of the group, so the group needs a parent as well as a
    // live widget.
    if (g == nullptr || g->widget() == nullptr || g->parent() == nullptr) return a.ret(Value());
    // Qt gives geometry relative to the parent, so it can place the label in that same parent. A
    // group at left 20, top 50 and width 200 gets its label at row 50, column 29, width 200.
    const QRect r = g->widget()->geometry();
    // The caption is read once and captured by the label's block, so a later change to cCaption
    // does not reach the label.
    const Value caption = xbase::readData(vm, a[1], "cCaption");
    const Value color = kit::ZxSettings(vm).get("nClrGroup", Value(0));
    const Value text = caption.isText() ? caption : Value("");
    const Value say = newKit(vm, "TSAY",
                             {Value(r.top()), Value(r.left() + 9),
                              Value(xbase::Block::native([text](xbase::Vm&, std::span<const Value>) { return text; },
                                                         "{|| cGroup}")),
                              g->parent()->self(), Value(), Value(), Value(false), Value(false), Value(false),
                              Value(true), Value(16777215), color, Value(r.width()), Value(19)});
    if (isForm(a[2]) && a.isNumber(3)) {
        Value& groups = member(a[2], S().aSayGroup);
        const auto n = static_cast<std::size_t>(a.num(3));
        if (groups.isArray() && n >= 1) {
            // The array grows to fit the group number: with 2 entries and n = 5 it is resized to 5
            // and the label goes into the last slot.
            if (n > groups.array().size()) groups.array().resize(n);
            groups.array().at(n) = say;
        }
    }
    a.ret(say);
}

// PUTPOSTEDIT(oGrid, oForm, nColumn, cField): the column edits the field.
void fnPutPostEdit(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value grid = a[1];
    const Value form = a[2];
    // A column that is not a number becomes 0 and is refused by the range test below, since
    // columns count from 1.
    const int column = a.isNumber(3) ? static_cast<int>(a.num(3)) : 0;
    const std::string fieldName = trimmed(a.text(4));
    const Value cols = grid.isObject() ? xbase::readData(vm, grid, "aCols") : Value();
    if (!cols.isArray() || column < 1 || static_cast<std::size_t>(column) > cols.array().size() || !isForm(form))
        return a.ret(Value());
    const Value col = cols.array().at(static_cast<std::size_t>(column));
    // The type of the form's current value decides how the column is shown; values that are
    // neither logical nor numeric leave its display untouched.
    const Value value = xbase::readData(vm, form, fieldName);
    if (value.isLogical()) {
        // The block reads the form each time it is evaluated, so the text follows later changes to
        // the field.
        xbase::assignMember(vm, col, "bStrData",
                            Value(xbase::Block::native(
                                [form, fieldName](xbase::Vm& vm, std::span<const Value>) {
                                    return Value(xbase::readData(vm, form, fieldName).logical() ? "Si" : "No ");
                                },
                                "{|| IIF(lValue, 'Si', 'No ')}")));
    } else if (value.isNumber()) {
        const Value table = member(form, S().oTable);
        if (table.isObject()) {
            // The picture is asked of the form's table and applied to both display and editing; an
            // answer that is not text leaves the column's pictures alone.
            const Value picture = xbase::sendQuietly(vm, table, "FieldPicture", std::vector<Value>{Value(fieldName)});
            if (picture.isText()) {
                xbase::assignMember(vm, col, "cEditPicture", picture);
                xbase::assignMember(vm, col, "cPicture", picture);
            }
        }
    }
    // The first column gets the display setup above but neither of the blocks below, so it does
    // not write to the form from here.
    if (column == 1) return a.ret(col);
    // Set runs before RUNSCRCOL, so the form has been given the new value when the column's script
    // starts. The edit type is looked up in the form's oBody at each edit, not when the column is
    // bound; types 2, 4 and 5 run the script, and a missing or too short aEditType counts as 0,
    // which does not.
    xbase::assignMember(vm, col, "bOnPostEdit",
                        Value(xbase::Block::native(
                            [form, fieldName, column](xbase::Vm& vm, std::span<const Value> args) {
                                const Value v = args.size() >= 2 ? args[1] : Value();
                                vm.send(form, "Set", {Value(fieldName), v});
                                const Value types = xbase::readData(vm, member(form, S().oBody), "aEditType");
                                int type = 0;
                                if (types.isArray() && static_cast<std::size_t>(column) <= types.array().size())
                                    type = static_cast<int>(types.array().at(static_cast<std::size_t>(column)).num());
                                if (type == 2 || type == 4 || type == 5)
                                    vm.send(form, "RUNSCRCOL", {Value(fieldName), v});
                                return Value();
                            },
                            "{|o, x| oZxEdit:Set(cField, x)}")));
    // The button passes the text "BTN" where an edit passes the new value, and the script's result
    // is handed back to the grid.
    xbase::assignMember(vm, col, "bBtnAction",
                        Value(xbase::Block::native(
                            [form, fieldName](xbase::Vm& vm, std::span<const Value>) {
                                return vm.send(form, "RUNSCRCOL", {Value(fieldName), Value("BTN")});
                            },
                            "{|| oZxEdit:RUNSCRCOL(cField, 'BTN')}")));
    a.ret(col);
}

// BUILDWHERE({{field, value} ...}): the pairs joined with " AND ".
void fnBuildWhere(Args& a) {
    xbase::Vm& vm = a.vm();
    std::string where;
    if (a.isArray(1)) {
        for (const Value& p : a[1].array().items()) {
            if (!p.isArray() || p.array().size() < 2) continue;
            const std::string name = trimmed(textOf(p.array().at(1)));
            // A bad name empties the whole result, because a condition missing one of its parts
            // would match more rows than asked for. An entry that is not a pair is merely skipped.
            if (!common::isPlainSqlName(name)) {
                common::showMensajeErr(vm, std::string("Nombre no válido en BUILDWHERE: "_w) + name);
                return a.ret(Value(""));
            }
            // {{"ID", 5}, {"YEAR", 2020}} gives "ID =5 AND YEAR =2020"; an empty list, or an
            // argument that is not an array, gives an empty text.
            if (!where.empty()) where += " AND ";
            where += name + comparison(vm, p.array().at(2));
        }
    }
    a.ret(Value(where));
}

}  // namespace

void addToolMethods(xbase::ClassBuilder& b) {
    // MensajeErr shares ShowMsg's handler, so a change to formShowMsg affects scripts that use
    // either name.
    b.method("ShowMsg", &formShowMsg)
        .method("MensajeErr", &formShowMsg)
        .method("DestroyMsg", &formDestroyMsg)
        .method("ViewTable", &formViewTable)
        .method("BuildLink", &formBuildLink)
        .method("LinkTable", &formLinkTable)
        .method("ScrollField", &formScrollField);
}

// These are plain functions without a self: SAYGRUPO and PUTPOSTEDIT take the form as their second
// argument, and BUILDWHERE needs none.
void registerToolFunctions(xbase::Registry& reg) {
    reg.add("SAYGRUPO", &fnSayGrupo);
    reg.add("PUTPOSTEDIT", &fnPutPostEdit);
    reg.add("BUILDWHERE", &fnBuildWhere);
}

}  // namespace zx::forms
