// ZXEDIT's modes: binding the table, loading the row into the form's
// members, counting and placing the record, the key conditions, deleting,
// cancelling and numbering new keys.
//
// Positions and edges compare the order fields as row values of their own
// types: (A,B) <= (1,'X'), never texts glued together.
#include <algorithm>
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "common/messages_boxes.h"
#include "db/data_dictionary.h"
#include "forms/record_form.h"
#include "forms/record_form_data.h"
#include "kit/prompter.h"
#include "kit/window.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "shell/table_rights.h"
#include "table/link_integrity.h"
#include "table/next_code.h"
#include "table/one_row_support.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "table/table_classes.h"
#include "table/transaction_functions.h"
#include "table/transaction_scope.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/operators.h"
#include "xbase/reflection.h"
#include "xbase/vm.h"

namespace zx::forms {

using namespace platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Value;

// Reads the column list afresh on each call, with the cursor counting from 1. Anything that is not
// an object gives an empty list, so loops over the columns do nothing when no table is bound.
// Names are trimmed and upper-cased here because they are later compared by plain equality with
// the names splitFields gives.
std::vector<CursorField> cursorFields(xbase::Vm& vm, const Value& cursor) {
    std::vector<CursorField> out;
    if (!cursor.isObject()) return out;
    const int count = numberOf(vm.send(cursor, "FCount"), 0);
    for (int n = 1; n <= count; ++n) {
        CursorField f;
        f.name = platform::cp1252Upper(trimmed(textOf(vm.send(cursor, "FieldName", {Value(n)}))));
        const std::string t = textOf(vm.send(cursor, "Fieldtype", {Value(n)}));
        // Just the first letter of the type is kept, and a column with no type is handled as text.
        f.type = t.empty() ? 'C' : t.front();
        f.length = numberOf(vm.send(cursor, "FieldLen", {Value(n)}), 0);
        out.push_back(std::move(f));
    }
    return out;
}

// Text such as "a, b+c,," gives {"A","B","C"}: blanks go, letters are raised, and empty items
// between separators are dropped. An empty result is possible, so callers have to allow for a list
// with no fields.
std::vector<std::string> splitFields(std::string_view list) {
    std::vector<std::string> out;
    std::string item;
    auto flush = [&] {
        std::string t = platform::cp1252Upper(trimmed(item));
        if (!t.empty()) out.push_back(std::move(t));
        item.clear();
    };
    for (char c : list) {
        if (c == ',' || c == '+') flush();
        else item += c;
    }
    // The last name has no separator after it, so without this call it would be lost.
    flush();
    return out;
}

Value formValue(xbase::Vm& vm, const Value& form, std::string_view name) {
    return xbase::readData(vm, form, name);
}

void setFormValue(xbase::Vm& vm, const Value& form, std::string_view name, const Value& v) {
    xbase::assignMember(vm, form, name, v);
}

// Looks the name up among the data members of the form's class instead of reading the value, so a
// member that is there but holds NIL still counts. repeatGet and find use it to pass over columns
// that have no member or no control on this form.
bool hasFormMember(const Value& form, std::string_view name) {
    if (!form.isObject()) return false;
    const std::string upper = platform::cp1252Upper(trimmed(name));
    const auto names = xbase::messageList(form.object().cls(), xbase::MessageKinds::AllData);
    return std::find(names.begin(), names.end(), upper) != names.end();
}

// Tries three sources in turn: the form's cPrimary, the cursor's cPrimary, then the first column.
// Once SetTable has stored the answer in the form's cPrimary, later calls stop at the first. The
// result is empty when the form names no key and the cursor has neither a key nor columns.
std::string primaryOf(xbase::Vm& vm, const Value& form) {
    std::string primary = trimmed(textOf(formValue(vm, form, "cPrimary")));
    const Value& cursor = member(form, formSlots().oTable);
    if (primary.empty() && cursor.isObject()) primary = trimmed(textOf(xbase::readData(vm, cursor, "cPrimary")));
    if (primary.empty()) {
        const auto fields = cursorFields(vm, cursor);
        if (!fields.empty()) primary = fields.front().name;
    }
    return primary;
}

// For the fields "A,B" the text begins " WHERE A", goes on with " AND B", and the builder supplies
// each operator and typed literal from the form's current members. A list with no fields gives an
// empty string, which restricts nothing, so a caller about to delete must test the key list first,
// as delRecord does.
std::string keyCondition(xbase::Vm& vm, const Value& form, std::string_view fields) {
    const table::SqlBuilder b = table::sqlBuilder(vm);
    std::string out;
    for (const std::string& f : splitFields(fields))
        out += (out.empty() ? " WHERE " : " AND ") + f + b.where("=", formValue(vm, form, f));
    return out;
}

bool audit(xbase::Vm& vm, const Value& form, std::string_view code) {
    // The record's key is taken from cDataKey, not worked out here, so the caller must set that
    // member before calling. An answer that is not a logical counts as written.
    const common::HookResult r = common::runScriptHook(
        vm, "AUDITORIA",
        {Value(code), member(form, formSlots().cTable),
         Value(trimmed(table::plainText(xbase::readData(vm, form, "cDataKey")))), form});
    // No audit program: nothing to record. One that answers false could not write its row.
    return !r.found || !(r.value.isLogical() && !r.value.logical());
}

namespace {

const FormSlots& S() { return formSlots(); }

// Trimmed and upper-cased so that it can be compared directly with another window's table name, as
// the list window functions below do.
std::string tableOf(const Value& form) { return platform::cp1252Upper(trimmed(textOf(member(form, S().cTable)))); }
Value cursorOf(const Value& form) { return member(form, S().oTable); }
Value connectionOf(xbase::Vm& vm, const Value& form) { return formValue(vm, form, "oDb"); }
// The operations as load and its callers use them: 0 idle, 1 include, 2 consult, 3 modify, 4 find.
// This is separate from nMode, where 0 is a form opened for a single operation and 1 a browsing
// form.
int optionOf(const Value& form) { return numberOf(member(form, S().nOption), 0); }
std::string scopeOf(const Value& form) { return trimmed(textOf(member(form, S().cScope))); }

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : std::string(sep)) + i;
    return out;
}

// A text padded with blanks (or cut) to the width.
std::string padded(std::string text, int width) {
    // With width 5, "AB" becomes "AB" and three blanks; with width 4, "ABCDEF" becomes "ABCD". A
    // width of zero or less leaves the text alone, so an unknown length does not wipe the value.
    if (width > 0) text.resize(static_cast<std::size_t>(width), ' ');
    return text;
}

bool isKept(const std::vector<std::string>& keep, const std::string& field) {
    return std::find(keep.begin(), keep.end(), field) != keep.end();
}

// The form's values as {name, value} pairs: every column's member, then
// the values scripts keep in aVars under other names.
Value currentVars(xbase::Vm& vm, const Value& form) {
    Value out = Value(Array::make());
    std::vector<std::string> names;
    // The columns come first and in cursor order, then the script values. changedSinceCopy
    // compares two such lists position by position, so this order has to stay the same between
    // calls.
    for (const auto& f : cursorFields(vm, cursorOf(form))) {
        names.push_back(f.name);
        out.array().push(Value(Array::of({Value(f.name), formValue(vm, form, f.name)})));
    }
    // Entries named after a column are left out, because the pair just built from the member
    // already holds the current value. The rest are cloned deeply, so the new list shares no
    // nested arrays with the old aVars.
    if (const Value& vars = member(form, S().aVars); vars.isArray())
        for (const Value& v : vars.array().items())
            if (v.isArray() && v.array().size() >= 1 && !isKept(names, upperTrim(textOf(v.array().at(1)))))
                out.array().push(xbase::cloneDeep(v));
    return out;
}


// The empty value of a field (by its type; the cursor's value tells a
// type the field list does not).
Value emptyOfField(const CursorField& f, const Value& v) {
    switch (f.type) {
        // The zero keeps the decimals of the value under the cursor, so 12.50 is replaced by 0.00
        // and not by a bare 0.
        case 'N': case 'I': case 'F': case 'B': case 'Y': return Value::numberDec(0, v.isNumber() ? v.decimals() : 0);
        case 'D': case 'T': case '@': return Value::emptyDate();
        case 'L': return Value(false);
        default: break;
    }
    // Reached for type letters not listed above. The value's own type decides, and a text or NIL
    // is handed back unchanged.
    if (v.isNumber()) return Value::numberDec(0, v.decimals());
    if (v.isDate()) return Value::emptyDate();
    if (v.isLogical()) return Value(false);
    return v;
}

// The row's values into the form: every field's member and its "_" twin.
void createVars(xbase::Vm& vm, const Value& form, int option, bool window, const std::vector<std::string>& keep) {
    const Value cursor = cursorOf(form);
    if (!cursor.isObject()) return;
    const auto fields = cursorFields(vm, cursor);
    Value record = Value(Array::make());
    const bool include = option == 1;
    for (std::size_t n = 0; n < fields.size(); ++n) {
        const CursorField& f = fields[n];
        Value v = vm.send(cursor, "FieldGet", {Value(static_cast<int>(n + 1))});
        // The cursor's value is stored before any padding or emptying, and before the kept fields
        // are skipped. aRecord therefore stays aligned with the columns and holds the row's own
        // values even during an include.
        record.array().push(v);
        // A kept field holds on to both its member and its "_" twin from before, which is how
        // repeated values pass from one new record to the next.
        if (include && isKept(keep, f.name)) continue;
        if (f.type == 'C' || f.type == 'M') {
            // In an include a text column of length 10 becomes ten blanks and a memo becomes an
            // empty string. In the other operations the column's text is padded or cut to its
            // length, and a memo is trimmed.
            std::string text = include ? std::string() : textOf(v);
            if (f.type == 'C') text = padded(std::move(text), f.length);
            else text = trimmed(text);
            v = Value(text);
        } else if (include) {
            // A new record starts empty: no amount, date or flag of the
            // record the cursor stands on.
            v = emptyOfField(f, v);
        }
        // The member is set through the form's Set message while the twin is assigned directly. A
        // column CODE thus leaves CODE and CODE_ holding the same value when the row has just been
        // loaded.
        vm.send(form, "Set", {Value(f.name), v});
        setFormValue(vm, form, f.name + "_", v);
    }
    setFormValue(vm, form, "aRecord", record);
    // The default hooks run after the members are filled, or their values would be overwritten,
    // and before copyEdit below, so that defaults are part of the starting values and do not count
    // as the user's changes.
    if (include) common::runScriptHook(vm, "ZXEDITSETDEF", {form});
    if (include || option == 3) common::runScriptHook(vm, "FRMSETDEFAULT", {form});
    // Filled here just when no key is stored yet. Once aDataKey has entries this block is skipped,
    // and load replaces the key itself when a modify begins.
    const Value dataKey = formValue(vm, form, "aDataKey");
    if (!dataKey.isArray() || dataKey.array().size() == 0) {
        const std::string primary = primaryOf(vm, form);
        Value keys = Value(Array::make());
        for (const std::string& f : splitFields(primary)) keys.array().push(formValue(vm, form, f));
        member(form, S().cWhere) = Value(keyCondition(vm, form, primary));
        setFormValue(vm, form, "aDataKey", keys);
    }
    copyEdit(vm, form);
    // A window is made here if the caller asked for one and the form has neither a dialog nor a
    // window. load passes false, so loading a record does not open anything by this route.
    if (window && !member(form, S().oDlg).isObject() && !member(form, S().oWnd).isObject())
        createWindow(vm, form, 5, 5, 400, 600);
}

// Accepts either a text list, which is split at commas and plus signs, or an array holding one
// name per item, which is not split further. Array items that are not text are ignored, and any
// other value means nothing is kept.
std::vector<std::string> keepList(const Value& v) {
    if (v.isText()) return splitFields(v.text());
    std::vector<std::string> out;
    if (v.isArray())
        for (const Value& i : v.array().items())
            if (i.isText()) out.push_back(platform::cp1252Upper(trimmed(i.text())));
    return out;
}

// Assigns the cursor's values as they come, without padding, to the column members; the "_" twins
// are not touched. load calls it after createVars for everything but an include, where it would
// put the row under the cursor back over the emptied fields.
void updateFromTable(xbase::Vm& vm, const Value& form) {
    const Value cursor = cursorOf(form);
    const auto fields = cursorFields(vm, cursor);
    for (std::size_t n = 0; n < fields.size(); ++n)
        setFormValue(vm, form, fields[n].name, vm.send(cursor, "FieldGet", {Value(static_cast<int>(n + 1))}));
}

// A missing cursor counts as one without rows, so callers need no separate test.
bool cursorHasRows(xbase::Vm& vm, const Value& cursor) {
    return cursor.isObject() && numberOf(vm.send(cursor, "RecCount"), 0) > 0;
}

// The first row of a statement on the form's connection: its values.
std::vector<Value> firstRow(xbase::Vm& vm, const Value& form, const std::string& sql) {
    std::vector<Value> out;
    const Value c = table::openCursor(vm, sql, true, connectionOf(vm, form));
    if (!c.isObject()) return out;
    // A statement without rows gives an empty vector. Callers compare its size with the number of
    // columns they asked for, which covers both an empty result and a cursor that could not be
    // opened.
    if (cursorHasRows(vm, c)) {
        const int count = numberOf(vm.send(c, "FCount"), 0);
        for (int n = 1; n <= count; ++n) out.push_back(vm.send(c, "FieldGet", {Value(n)}));
    }
    // The cursor is temporary and is ended on both paths, with or without rows. The values have to
    // be read before this.
    table::endCursor(vm, c);
    return out;
}

// The values 1 and 'X' give "(1,'X')". The values must be in the same order as the column list on
// the other side of the comparison.
std::string rowValue(const table::SqlBuilder& b, const std::vector<Value>& values) {
    std::string out = "(";
    for (std::size_t n = 0; n < values.size(); ++n) out += (n ? "," : "") + b.literal(values[n]);
    return out + ")";
}

// RECCOUNT(full)
void recCount(xbase::Vm& vm, const Value& form, bool full) {
    // Works in two parts. The full pass counts the scope and finds its first and last keys; the
    // second part, run on each call, places the form's current key. A call with full false reuses
    // the nRecCount of the last full pass, so the end flag is as fresh as that count.
    const std::string table = tableOf(form);
    if (table.empty() || !cursorOf(form).isObject()) return;
    std::string orderText = trimmed(textOf(formValue(vm, form, "cOrderBy")));
    if (orderText.empty()) orderText = primaryOf(vm, form);
    const std::vector<std::string> order = splitFields(orderText);
    if (order.empty()) return;
    const std::string scope = scopeOf(form);
    const std::string scopeClause = scope.empty() ? "" : " WHERE " + scope;
    const std::string list = "(" + joined(order, ",") + ")";
    const table::SqlBuilder b = table::sqlBuilder(vm);
    const Value db = connectionOf(vm, form);
    if (full) {
        member(form, S().nRecCount) =
            Value::integer(table::countRows(vm, table, scope, db.isObject() ? db : Value(), false));
        member(form, S().nRecno) = Value(1);
        const std::string select = "SELECT " + joined(order, ",") + " FROM " + table + scopeClause + " ORDER BY ";
        std::vector<std::string> asc = order, desc;
        // Each field needs its own DESC. Written once at the end of the list it would apply to the
        // last field alone, and the first row would not be the highest key.
        for (const auto& f : order) desc.push_back(f + " DESC");
        const auto first = firstRow(vm, form, select + joined(asc, ",") + " LIMIT 1");
        const auto last = firstRow(vm, form, select + joined(desc, ",") + " LIMIT 1");
        // The sizes differ when the scope has no rows. cDesde and cHasta then keep what they held
        // before.
        if (first.size() == order.size()) setFormValue(vm, form, "cDesde", Value(list + "=" + rowValue(b, first)));
        if (last.size() == order.size()) setFormValue(vm, form, "cHasta", Value(list + "=" + rowValue(b, last)));
    }
    std::vector<Value> current;
    for (const auto& f : order) current.push_back(formValue(vm, form, f));
    // The position is the number of keys not greater than the form's own. With keys (1,'A'),
    // (1,'B') and (2,'A') and the form on (1,'B'), two rows match, so nRecno is 2 of 3 and neither
    // edge flag is set. On (2,'A') the count reaches 3 and lEof becomes true.
    const std::string actual = list + "<=" + rowValue(b, current);
    setFormValue(vm, form, "cActual", Value(actual));
    const auto at = table::countRows(vm, table, actual + (scope.empty() ? "" : " AND " + scope),
                                     db.isObject() ? db : Value(), false);
    member(form, S().nRecno) = Value::integer(at);
    // The comparisons take in the empty case: with no rows both counts are 0, and the form stands
    // at both edges at once.
    member(form, S().lBof) = Value(at <= 1);
    member(form, S().lEof) = Value(at >= static_cast<long long>(numberOf(member(form, S().nRecCount), 0)));
    quiet(vm, member(form, S().oSayRecord), "Refresh");
}

void setTitle(xbase::Vm& vm, const Value& form) {
    // The text depends on nOption, so the caller must have set the operation first. Include,
    // modify and find show their prefix from the settings followed by cSingular, or by the title
    // itself when cSingular is blank. The other operations show the plain title.
    const int option = optionOf(form);
    std::string title = textOf(member(form, S().cTitle));
    if (option == 1 || option == 3 || option == 4) {
        kit::ZxSettings zx(vm);
        const std::string prefix = zx.text(option == 1 ? "cInc" : option == 3 ? "cMod" : "cBus");
        std::string singular = textOf(member(form, S().cSingular));
        if (trimmed(singular).empty()) singular = title;
        title = prefix + singular;
    }
    const Value wnd = member(form, S().oWnd).isObject() ? member(form, S().oWnd) : member(form, S().oDlg);
    quiet(vm, wnd, "SetText", {Value(title)});
}

// Whether the values differ from aCopyEdit in length, or in an entry's type
// or (objects aside) its value.
bool changedSinceCopy(xbase::Vm& vm, const Value& form) {
    const Value& copy = member(form, S().aCopyEdit);
    // Without a starting copy there is nothing to compare with, and the form counts as unchanged.
    if (!copy.isArray()) return false;
    // Besides answering the question, this rebuilds aVars from the members, since what the user
    // typed lives in the members and not yet in the list.
    member(form, S().aVars) = currentVars(vm, form);
    const auto& now = member(form, S().aVars).array();
    const auto& then = copy.array();
    // The lengths differ when, for example, a script has added a value of its own to aVars since
    // the copy was taken.
    if (now.size() != then.size()) return true;
    for (std::size_t n = 1; n <= now.size(); ++n) {
        // An entry is normally a {name, value} pair and its second item is compared. An entry of
        // any other shape is compared as it stands.
        const Value a = now.at(n).isArray() && now.at(n).array().size() >= 2 ? now.at(n).array().at(2) : now.at(n);
        const Value b = then.at(n).isArray() && then.at(n).array().size() >= 2 ? then.at(n).array().at(2) : then.at(n);
        // The type is tested first, so a member that went from NIL to an empty text counts as
        // changed. Edits inside arrays and blocks are passed over, as they are for objects.
        if (a.kind() != b.kind()) return true;
        if (a.isObject() || a.isArray() || a.isBlock()) continue;
        if (!xbase::valuesEqual(a, b, true, true)) return true;
    }
    return false;
}

// The integrity checker follows the record shown (none while including).
void refreshChecker(xbase::Vm& vm, const Value& form, int option) {
    const Value cursor = cursorOf(form);
    if (option == 1) {
        setFormValue(vm, form, "oIntRef", Value());
        return;
    }
    if (!cursor.isObject() || !vm.registry().has("ISINTREF") || !vm.registry().has("INTREF")) return;
    // The statement is upper-cased so that a lower-case "where" is found too. A cursor over the
    // whole table, with no condition, leaves oIntRef as it was.
    const std::string sql = platform::cp1252Upper(textOf(xbase::readData(vm, cursor, "cSql")));
    if (sql.find("WHERE") == std::string::npos) return;
    const Value rules = vm.call("ISINTREF", {Value(tableOf(form))});
    if (rules.isLogical() && rules.logical()) setFormValue(vm, form, "oIntRef", vm.call("INTREF", {cursor}));
}

// Where the focus goes once a record is loaded.
void focusAfterLoad(xbase::Vm& vm, const Value& form, int option) {
    const Value dlg = member(form, S().oDlg);
    const Value focus = member(form, S().oFocus);
    kit::Window* d = kit::windowFromValue(vm, dlg);
    // The pointer is tested before the window's state. With no live dialog there is nothing to
    // refresh, and the wanted control is just noted in oControl.
    if (d == nullptr || d->destroyed()) {
        member(form, S().oControl) = focus;
        return;
    }
    // Every field shows the record now loaded.
    for (kit::Window* c : d->controls())
        if (!c->destroyed() && kit::isKindOf(*c, "TGET")) c->refresh();
    const bool browsing = numberOf(member(form, S().nMode), 0) == 1;
    if (option == 1 && browsing && vm.registry().has("SETFOCUSGET")) {
        vm.call("SETFOCUSGET", {dlg, Value(), Value(true), focus});
    } else if (option == 0 && member(form, S().oBar).isObject()) {
        // An idle form with a button bar puts the focus on its first browse, and on the dialog
        // itself when it holds none. The return matters: without it the dialog would take the
        // focus straight back.
        for (kit::Window* c : d->controls())
            if (kit::isKindOf(*c, "TXBROWSE")) {
                c->setFocus();
                return;
            }
        d->setFocus();
    } else {
        member(form, S().oControl) = focus;
    }
}

// Brings the form into an operation. It reloads the cursor, fills the members, runs the load
// hooks, then updates position, buttons, links, title, starting copy and focus, in that order. It
// answers true even when cLoad vetoes or there is no row to show, so callers must read nOption to
// learn what happened. A view may return its own value instead.
Value load(xbase::Vm& vm, const Value& form, int option, const std::vector<std::string>& keep = {}) {
    // A form already closed (a cancel or a delete closed it) loads nothing.
    if (member(form, S().lSalir).logical()) return Value(true);
    // Kept for the veto below: if cLoad answers false, the form goes back to this operation.
    const int previous = optionOf(form);
    member(form, S().nOption) = Value(option);
    // An include or a modify begins: nothing of it is cancelled yet (the
    // idle bar marks the form cancelled), so Esc asks before it drops edits.
    if (option == 1 || option == 3) member(form, S().lCancel) = Value(false);
    setFormValue(vm, form, "aDataTable", Value(Array::make()));
    const Value cursor = cursorOf(form);
    // An include can go on without a row, because its fields start empty. Any other operation has
    // nothing to show and falls back to idle, with the title brought into line.
    if (cursorHasRows(vm, cursor)) {
        vm.send(cursor, "Reload");
        // The condition is read back from the cursor's statement after the reload, so cWhere
        // describes the row now held.
        member(form, S().cWhere) = Value(table::wherePartOf(textOf(xbase::readData(vm, cursor, "cSql"))));
    } else if (option != 1) {
        member(form, S().nOption) = Value(0);
        setTitle(vm, form);
        return Value(true);
    }
    createVars(vm, form, option, false, keep);
    if (option != 1) updateFromTable(vm, form);
    if (option == 0 && numberOf(formValue(vm, form, "nRecnoOld"), 0) != numberOf(member(form, S().nRecno), 0))
        setFormValue(vm, form, "nRecnoOld", member(form, S().nRecno));
    // A consult with a view: the view shows the record instead.
    if (option == 2) {
        const Value view = formValue(vm, form, "cView");
        if (view.isBlock() || (view.isText() && !trimmed(view.text()).empty())) {
            std::string key;
            // A key of several fields is recorded as their plain texts joined without a separator.
            // It is set before the audit call because audit reads it from the form.
            for (const auto& f : splitFields(primaryOf(vm, form))) key += table::plainText(formValue(vm, form, f));
            setFormValue(vm, form, "cDataKey", Value(key));
            audit(vm, form, "DCON");
            // A view given as a block takes over completely. The operation returns to idle before
            // the block runs, and the rest of the load is skipped.
            if (view.isBlock()) {
                member(form, S().nOption) = Value(0);
                return vm.eval(view, {form});
            }
            const std::string name = trimmed(view.text());
            // A name with a parenthesis is cut there, so "SHOW(x)" runs SHOW and the written
            // arguments are not passed on; the load then continues. A bare name runs as a script
            // with the form as its argument and ends the load with that script's answer.
            if (name.find('(') != std::string::npos) {
                std::string function = name.substr(0, name.find('('));
                vm.send(form, "RunScript", {Value(trimmed(function))});
            } else {
                member(form, S().nOption) = Value(0);
                return common::runScriptHook(vm, name, {form}).value;
            }
        }
    }
    // For an include this hook has already run inside createVars. It runs once more here, so a
    // script behind it has to give the same result when called twice on the same record.
    if (option == 1) common::runScriptHook(vm, "FRMSETDEFAULT", {form});
    const Value loadHook = formValue(vm, form, "cLoad");
    // A blank cLoad is no hook and cannot veto. On a veto the members are filled again for the
    // previous operation, because createVars has already replaced what they held.
    if (loadHook.isText() && !trimmed(loadHook.text()).empty() && !runHook(vm, form, loadHook)) {
        member(form, S().nOption) = Value(previous);
        createVars(vm, form, previous, false, {});
        if (previous != 1) updateFromTable(vm, form);
    }
    if (option == 1 || option == 3) {
        // The key of the edited record, for the uniqueness check.
        const std::string primary = primaryOf(vm, form);
        Value keys = Value(Array::make());
        for (const std::string& f : splitFields(primary)) keys.array().push(formValue(vm, form, f));
        // Just a modify replaces the stored key. valUnique compares a row it finds with this key
        // to tell the record being edited from another one with the same values, so it must be
        // taken before the user can change the key fields.
        if (option == 3) setFormValue(vm, form, "aDataKey", keys);
    }
    // Field grids edit in include and modify only.
    if (const Value grids = formValue(vm, form, "aScrollGets"); grids.isArray())
        for (const Value& g : grids.array().items())
            quiet(vm, g, "SetEdit", {Value(option == 1 || option == 3), Value(option)});
    // The hook is optional: the script is asked first whether it defines the function, and the
    // answer of the hook itself is not used.
    if (const Value after = formValue(vm, form, "cAfterLoad"); after.isText() && scriptDefines(vm, form, after.text()))
        runHook(vm, form, after);
    // Without the full count, so moving to a record costs one count query and not the search for
    // both ends. A new record has no position yet.
    if (option != 1) recCount(vm, form, false);
    checkButtons(vm, form);
    refreshChecker(vm, form, option);
    vm.send(form, "BuildLink");
    setTitle(vm, form);
    // The memo binding starts again from the form's number.
    Value memo = formValue(vm, form, "aMemo");
    // Items 7 to 9 are written below, so a shorter array is left alone. Item 1 names the form
    // member holding the memo's number; an include starts from 0.
    if (memo.isArray() && memo.array().size() >= 9) {
        const Value field = memo.array().at(1);
        memo.array().at(7) = option == 1 ? Value(0) : formValue(vm, form, textOf(field));
        memo.array().at(8) = Value("");
        memo.array().at(9) = Value("");
    }
    const std::string fileField = trimmed(textOf(formValue(vm, form, "cFieldFile")));
    if (!fileField.empty()) setFormValue(vm, form, "nFileMain", option == 1 ? Value(0) : formValue(vm, form, fileField));
    // Taken after the hooks have run and the fields are filled, so that what they put in is not
    // taken for the user's edits on Cancel. A step added to this method that changes a field
    // belongs above this line.
    copyEdit(vm, form);
    // The operation is read again because a hook or a veto may have changed it since the call
    // began.
    focusAfterLoad(vm, form, optionOf(form));
    // A consult lasts no longer than its load. Buttons, title and focus have been handled as a
    // consult by now, and the form is then left idle.
    if (optionOf(form) == 2) member(form, S().nOption) = Value(0);
    return Value(true);
}

// Binds the form to a cursor it is given or to one it opens from a table name or a SELECT. The
// order counts: the cursor is stored first, then the key, then the sort order that defaults to the
// key, and last the members, whose filling reads all of these. It answers false when no cursor
// results.
void setTableMethod(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    setFormValue(vm, self, "lSetDef", Value(true));
    member(self, S().lCancel) = Value(false);
    Value cursor;
    if (a[1].isObject()) {
        cursor = a[1];
        // A cursor handed in brings its connection with it, which replaces the form's. With a
        // text, the third argument is taken just when the form has no connection yet.
        const Value db = xbase::readData(vm, cursor, "oOdbc");
        if (db.isObject()) setFormValue(vm, self, "oDb", db);
    } else if (a.isText(1)) {
        if (!connectionOf(vm, self).isObject() && a[3].isObject()) setFormValue(vm, self, "oDb", a[3]);
        const std::string name = trimmed(a.text(1));
        // "CUSTOMERS" becomes "SELECT * FROM CUSTOMERS", while a text starting with SELECT and a
        // blank, in either case, is used as written.
        const bool statement = platform::cp1252Upper(name).starts_with("SELECT ");
        const std::string sql = statement ? name : "SELECT * FROM " + name;
        cursor = table::openCursor(vm, sql, true, connectionOf(vm, self));
        if (cursor.isObject() && !connectionOf(vm, self).isObject())
            setFormValue(vm, self, "oDb", xbase::readData(vm, cursor, "oOdbc"));
    }
    if (!cursor.isObject()) return a.ret(Value(false));
    const auto fields = cursorFields(vm, cursor);
    Value names = Value(Array::make());
    for (const auto& f : fields) names.array().push(Value(f.name));
    setFormValue(vm, self, "aFieldsTable", names);
    std::string table = trimmed(textOf(xbase::readData(vm, cursor, "cTable")));
    // A cursor that does not name its table is identified by the first table in its statement.
    if (table.empty()) table = table::firstTableOf(textOf(xbase::readData(vm, cursor, "cSql")));
    member(self, S().cTable) = Value(platform::cp1252Upper(table));
    // Must be set before primaryOf is called below, since that function looks at the form's cursor
    // and not at the local variable.
    member(self, S().oTable) = cursor;
    member(self, S().cTopic) = member(self, S().cTable);
    // A bar already built takes the user's rights on this table.
    if (const Value& buttons = member(self, S().aButtons); buttons.isArray() && buttons.array().size() > 0)
        applyTableRights(vm, self);
    // A key the form already has is kept. Otherwise the one found is stored, and it also becomes
    // the cursor's key and the sort order where those are still blank.
    if (trimmed(textOf(formValue(vm, self, "cPrimary"))).empty())
        setFormValue(vm, self, "cPrimary", Value(primaryOf(vm, self)));
    // The cursor moves by the same key.
    if (trimmed(textOf(xbase::readData(vm, cursor, "cPrimary"))).empty())
        xbase::assignMember(vm, cursor, "cPrimary", formValue(vm, self, "cPrimary"));
    if (trimmed(textOf(formValue(vm, self, "cOrderBy"))).empty())
        setFormValue(vm, self, "cOrderBy", formValue(vm, self, "cPrimary"));
    const bool browsing = numberOf(member(self, S().nMode), 0) == 1;
    // A browsing form with an empty cursor asks it to go to the highest record of the scope before
    // concluding that there is nothing to show. The edge flags are set as for the last record.
    if (browsing && !cursorHasRows(vm, cursor)) {
        vm.send(cursor, "GotoMax", {Value(), member(self, S().cScope)});
        member(self, S().cWhere) = Value(table::wherePartOf(textOf(xbase::readData(vm, cursor, "cSql"))));
        member(self, S().lEof) = Value(true);
        member(self, S().lBof) = Value(false);
    }
    const bool window = a.logical(2, true);
    createVars(vm, self, optionOf(self), window, {});
    // Tested again because GotoMax may have found a row. If there is still none, the form starts
    // an include and the members are filled a second time with empty values. lFirst records that
    // it began this way, and the cancel code closes such a form instead of leaving it idle on
    // nothing.
    if (!cursorHasRows(vm, cursor)) {
        member(self, S().lFirst) = Value(true);
        member(self, S().nOption) = Value(1);
        createVars(vm, self, 1, window, {});
    } else if (optionOf(self) != 0 && optionOf(self) != 1) {
        setFormValue(vm, self, "cDataKey", vm.send(cursor, "GetDataKey"));
    }
    common::runScriptHook(vm, "LOADLINKINSERT", {member(self, S().cTable)});
    a.ret(Value(true));
}

// GetWhereMax(field or list, condition, descending)
void getWhereMax(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const std::vector<std::string> fields = splitFields(a.isText(1) ? a.text(1) : primaryOf(vm, self));
    // Descending unless told otherwise, so the default is the highest key of the scope.
    const bool descending = a.logical(3, true);
    const std::string scope = scopeOf(self);
    const std::string scopeF = trimmed(textOf(formValue(vm, self, "cScopeF")));
    const std::string table = tableOf(self);
    const Value db = connectionOf(vm, self);
    const table::SqlBuilder b = table::sqlBuilder(vm);
    std::string condition = a.isText(2) ? trimmed(a.text(2)) : std::string();
    if (fields.size() == 1) {
        if (!condition.empty()) {
            if (!scope.empty()) condition += " AND " + scope;
            if (!scopeF.empty()) condition += " AND " + scopeF;
        } else {
            condition = !scope.empty() ? scope : !scopeF.empty() ? scopeF : "1=1";
        }
        const Value v = table::sqlGetMax(vm, table, fields[0], condition, 0, descending, db);
        // A missing or empty value gives an empty text and no WHERE, so a caller must treat an
        // empty answer as no record found.
        if (v.isNil() || xbase::isEmptyValue(v)) return a.ret(Value(""));
        return a.ret(Value(" WHERE " + fields[0] + b.where("=", v)));
    }
    if (!scope.empty()) condition += (condition.empty() ? "" : " AND ") + scope;
    // Looked at first so that an empty scope is answered without asking for each field in turn.
    if (table::countRows(vm, table, condition, db, false) == 0) return a.ret(Value(""));
    std::string built;
    // Each field is searched within the values already fixed. With rows (1,9), (2,3) and (2,5) the
    // first field gives 2, and the second is sought among rows with 2 and gives 5. Taking each
    // highest value separately would give (2,9), a row that does not exist.
    for (const std::string& f : fields) {
        std::string where = condition;
        if (!built.empty()) where += (where.empty() ? "" : " AND ") + built;
        const Value v = table::sqlGetMax(vm, table, f, where, 0, descending, db);
        // Stops at the first field without a value. The fields found so far still form the answer.
        if (v.isNil() || xbase::isEmptyValue(v)) break;
        built += (built.empty() ? "" : " AND ") + f + b.where("=", v);
    }
    a.ret(Value(built.empty() ? std::string() : " WHERE " + built));
}

// GetWhere(fields)
void getWhere(Args& a) {
    xbase::Vm& vm = a.vm();
    std::string out = keyCondition(vm, a.self(), a.isText(1) ? a.text(1) : primaryOf(vm, a.self()));
    const std::string scopeF = trimmed(textOf(formValue(vm, a.self(), "cScopeF")));
    if (!scopeF.empty()) out += " AND " + scopeF;
    a.ret(Value(out));
}

void getValue(Args& a) {
    xbase::Vm& vm = a.vm();
    const auto fields = splitFields(a.isText(1) ? a.text(1) : primaryOf(vm, a.self()));
    // One field keeps its own type. Several are returned as one text, joined without a separator.
    if (fields.size() == 1) return a.ret(formValue(vm, a.self(), fields[0]));
    std::string out;
    for (const auto& f : fields) out += table::plainText(formValue(vm, a.self(), f));
    a.ret(Value(out));
}

// The key of the nearest record of the scope after (or before) the form's
// own, by the whole key compared as a row value: (A,B) > ('B','000002').
// Empty when there is none.
std::vector<Value> neighbourKey(xbase::Vm& vm, const Value& form, const std::vector<std::string>& key, bool after) {
    const table::SqlBuilder b = table::sqlBuilder(vm);
    std::vector<Value> own;
    for (const auto& f : key) own.push_back(formValue(vm, form, f));
    const std::string scope = scopeOf(form);
    std::vector<std::string> order;
    // Going back, each field is reversed so that LIMIT 1 takes the closest key. Before 5 in the
    // keys 1, 2 and 5 that is 2; in ascending order it would be 1.
    for (const auto& f : key) order.push_back(after ? f : f + " DESC");
    // The scope is put in parentheses so that an OR inside it cannot widen the key comparison.
    const std::string sql = "SELECT " + joined(key, ",") + " FROM " + tableOf(form) + " WHERE (" + joined(key, ",") +
                            ")" + (after ? ">" : "<") + rowValue(b, own) + (scope.empty() ? "" : " AND (" + scope + ")") +
                            " ORDER BY " + joined(order, ",") + " LIMIT 1";
    auto row = firstRow(vm, form, sql);
    // A row of the wrong size is reduced to none, so callers can test for empty and otherwise
    // index it by key field.
    if (row.size() != key.size()) row.clear();
    return row;
}

bool mayInclude(xbase::Vm& vm, const Value& form) { return shell::tableRight(vm, tableOf(form), 2); }

// The key's values as one text (the record's key for the audit).
std::string keyText(xbase::Vm& vm, const Value& form, const std::vector<std::string>& key) {
    std::string out;
    for (const auto& f : key) out += table::plainText(formValue(vm, form, f));
    return out;
}

// The cursor deletes the rows under the condition. When the table takes part
// in links, a dependent table that still refers to the rows and does not
// delete with them refuses the deletion first: DELETEMSG tells the user
// (key text, nil, table, dependent tables) and nothing is deleted. The check
// and the deletion share one transaction.
bool deleteThroughCursor(xbase::Vm& vm, const Value& form, const std::string& condition) {
    const Value cursor = cursorOf(form);
    const std::string table = tableOf(form);
    // A table without links needs no check, so the cursor deletes directly and no transaction is
    // opened here.
    if (!table::hasLinks(vm, table)) {
        const Value deleted = vm.send(cursor, "Delete", {Value(condition)});
        // Just an explicit false means failure. A Delete that returns something other than a
        // logical counts as done.
        return !deleted.isLogical() || deleted.logical();
    }
    table::TransactionScope scope(
        table::transactionTargetOf(vm, table::connectionArg(vm, connectionOf(vm, form), table)));
    // Without a transaction the check and the deletion could not be tied together, so nothing is
    // deleted.
    if (!scope.active()) {
        kit::prompter().alert(scope.error(), "Registro no pudo ser Borrado");
        return false;
    }
    std::string unread;
    const std::vector<std::string> blocking = table::blockingDependents(vm, table, condition, unread);
    if (!blocking.empty()) {
        // From here on each refusal marks the transaction as failed before it tells the user or
        // returns, and the single commit is at the end. A new exit added between them has to do
        // the same.
        scope.fail("rehusado");
        Value dependents = Value::newArray(0);
        for (const std::string& d : blocking) dependents.array().push(Value(d));
        const Value key = xbase::readData(vm, form, "cDataKey");
        common::runScriptHook(vm, "DELETEMSG", {Value(trimmed(table::plainText(key))), Value(), Value(table), dependents});
        return false;
    }
    // A dependent table that could not be read is treated as a reason to refuse, since its rows
    // might still refer to this record.
    if (!unread.empty()) {
        scope.fail(unread);
        kit::prompter().alert(unread, "Registro no pudo ser Borrado");
        return false;
    }
    const Value deleted = vm.send(cursor, "Delete", {Value(condition)});
    if (deleted.isLogical() && !deleted.logical()) {
        scope.fail("Delete");
        return false;
    }
    if (!scope.commit()) {
        kit::prompter().alert(scope.error(), "Registro no pudo ser Borrado");
        return false;
    }
    return true;
}

void delRecord(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const Value cursor = cursorOf(self);
    if (!cursor.isObject()) return a.ret(Value(false));
    const std::string primary = primaryOf(vm, self);
    const std::vector<std::string> key = splitFields(primary);
    // An empty key would give an empty condition, so the deletion stops here.
    if (key.empty()) return a.ret(Value(false));
    // The record to show afterwards is chosen before anything is deleted: the next one, or the
    // previous one if this was the last. An empty result means this is the only record of the
    // scope.
    std::vector<Value> neighbour = neighbourKey(vm, self, key, true);
    if (neighbour.empty()) neighbour = neighbourKey(vm, self, key, false);
    // Set before the deletion because both the refusal message and the audit read the key from the
    // form.
    setFormValue(vm, self, "cDataKey", Value(keyText(vm, self, key)));
    // A condition passed by the caller is used as it is, in place of the form's own key.
    const std::string condition = a.isText(1) ? std::string(a.text(1)) : keyCondition(vm, self, primary);
    common::runScriptHook(vm, "ZXAUDELIMOD", {self});
    if (!deleteThroughCursor(vm, self, condition)) return a.ret(Value(false));
    // Recorded after the deletion has gone through, so a refused one leaves no DELI event. The
    // answer is not used, because the row is already gone.
    audit(vm, self, "DELI");
    if (neighbour.empty()) {
        // With no record left, the form can go on just as an include. A user without that right is
        // told so and the form closes; the answer is still true, since the deletion itself
        // succeeded.
        if (!mayInclude(vm, self)) {
            std::string name = tableOf(self);
            if (const auto entry = db::DataDictionary::of(vm).find(name);
                entry && entry->description && !trimmed(*entry->description).empty())
                name = trimmed(*entry->description);
            kit::prompter().info("Tabla: " + name, " No Tiene Permiso para Agregar Registros");
            // Marked as cancelled before closing: cancel lets a form so marked go without asking
            // or running the cancel hook.
            member(self, S().lCancel) = Value(true);
            closeForm(vm, self);
            return a.ret(Value(true));
        }
        member(self, S().lCancel) = Value(false);
        member(self, S().lChange) = Value(true);
        setFormValue(vm, self, "lFromValid", Value(false));
        member(self, S().lFirst) = Value(true);
        // The condition is never true, so the cursor has no rows but still has its columns, which
        // the include needs to build its empty fields.
        xbase::assignMember(vm, cursor, "cSql", Value("SELECT * FROM " + tableOf(self) + " WHERE 1=0"));
        vm.send(cursor, "Reload");
        load(vm, self, 1);
        return a.ret(Value(true));
    }
    const table::SqlBuilder b = table::sqlBuilder(vm);
    std::string where;
    // neighbourKey returns one value for each key field, so the same index serves both lists.
    for (std::size_t n = 0; n < key.size(); ++n)
        where += (n ? " AND " : " WHERE ") + key[n] + b.where("=", neighbour[n]);
    xbase::assignMember(vm, cursor, "cSql", Value("SELECT * FROM " + tableOf(self) + where + " LIMIT 1"));
    vm.send(cursor, "Reload");
    load(vm, self, 0);
    a.ret(Value(true));
}

// Back to idle on the record shown (or to no record at all).
void goIdle(xbase::Vm& vm, const Value& form) {
    // load is used when there is a row to show; with none, just the operation is reset.
    if (cursorHasRows(vm, cursorOf(form))) load(vm, form, 0);
    else member(form, S().nOption) = Value(0);
}

// Ends the operation: a single-operation form closes, a browsing one idles.
void endOperation(xbase::Vm& vm, const Value& form) {
    // Set before closing or reloading. load clears this flag for an include or a modify but not
    // for idle, so a browsing form stays marked as cancelled until the next edit begins.
    member(form, S().lCancel) = Value(true);
    if (numberOf(member(form, S().nMode), 0) == 0) closeForm(vm, form);
    else goIdle(vm, form);
}

bool cancelHook(xbase::Vm& vm, const Value& form) {
    // No hook, or a blank one, allows the cancel. A hook that answers false stops it.
    const Value hook = formValue(vm, form, "cCancel");
    return !(hook.isText() && !trimmed(hook.text()).empty()) || runHook(vm, form, hook);
}

// The list window that opened a single-operation form, showing the same
// table and left without rows, closes with it.
void closeEmptyCallingList(xbase::Vm& vm, const Value& form) {
    if (numberOf(member(form, S().nMode), 0) != 0) return;
    const Value lbx = member(form, S().oZxLbx);
    if (!lbx.isObject() || !xbase::hasMessage(lbx, "Close")) return;
    // The table is compared because the list may be showing another one, in which case its being
    // empty says nothing about this form.
    if (upperTrim(textOf(xbase::readData(vm, lbx, "cTable"))) != tableOf(form)) return;
    const Value cursor = xbase::readData(vm, lbx, "oCursor");
    // A list that still has rows stays open, while one whose cursor is gone is closed like an
    // empty one.
    if (cursor.isObject() && cursorHasRows(vm, cursor)) return;
    vm.send(lbx, "Close");
}

// What every cancel that went through ends with: the empty calling list
// closes, and a browsing form that began on an empty scope closes.
// (The window's own close check cancels silently: it is closing already.)
bool cancelled(xbase::Vm& vm, const Value& form, bool silent) {
    if (silent) return true;
    closeEmptyCallingList(vm, form);
    if (numberOf(member(form, S().nMode), 0) == 1 && member(form, S().lFirst).logical() &&
        !member(form, S().lSalir).logical())
        closeForm(vm, form);
    return true;
}

// Cancel(ask, silent)
void cancel(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const int option = optionOf(self);
    // By default the user is asked, except when leaving a consult, where nothing can have been
    // edited.
    const bool ask = a.logical(1, option != 2);
    const bool silent = a.logical(2, false);
    const bool browsing = numberOf(member(self, S().nMode), 0) == 1;
    setFormValue(vm, self, "aFind", Value(Array::make()));
    member(self, S().lFind) = Value(false);
    if (cursorOf(self).isObject() && !tableOf(self).empty()) {
        // The full count is needed here: the stored total may date from before rows were added or
        // deleted, and the next test depends on it.
        recCount(vm, self, true);
        if (numberOf(member(self, S().nRecCount), 0) == 0) {
            // With no records the validation block is removed and the cancel succeeds at once,
            // without the close hook, the change check or the question.
            member(self, S().bValid) = Value();
            // A browsing form that began on the empty scope closes with
            // its first include.
            if (!silent && browsing && member(self, S().lFirst).logical()) closeForm(vm, self);
            return a.ret(Value(true));
        }
    }
    // The close hook runs through RunScript, which leaves the form idle;
    // the cancel decides the mode itself.
    vm.send(self, "ONCLOSE");
    member(self, S().nOption) = Value(option);
    // A form already marked as cancelled is not asked again and its cancel hook does not run. A
    // browsing form still in an operation returns to idle.
    if (member(self, S().lCancel).logical()) {
        setFormValue(vm, self, "nRecnoOld", Value(0));
        if (browsing && option != 0) goIdle(vm, self);
        return a.ret(Value(cancelled(vm, self, silent)));
    }
    const bool changed = changedSinceCopy(vm, self);
    member(self, S().lChange) = Value(changed);
    if (!changed) {
        member(self, S().lCancel) = Value(true);
        if (silent) return a.ret(Value(true));
        // Nothing typed: nothing to lose, no question; a browsing form
        // goes idle on the record it stands on.
        endOperation(vm, self);
        return a.ret(Value(cancelled(vm, self, silent)));
    }
    // Answering no leaves the operation and the typed values as they are. The hook below is asked
    // after the user, so it runs just for a cancel that the user wants or was not asked about.
    if (ask && !kit::prompter().yesNo("Desea Cancelar ", textOf(member(self, S().cTitle)))) return a.ret(Value(false));
    if (!cancelHook(vm, self)) return a.ret(Value(false));
    // In the silent case the window is already closing, so the form is marked and neither closed
    // nor reloaded from here.
    if (silent) member(self, S().lCancel) = Value(true);
    else endOperation(vm, self);
    a.ret(Value(cancelled(vm, self, silent)));
}

// The table's field width by name (0 when unknown).
CursorField fieldOf(xbase::Vm& vm, const Value& form, const std::string& name) {
    // The match is exact, so the name must already be in upper case.
    for (const auto& f : cursorFields(vm, cursorOf(form)))
        if (f.name == name) return f;
    // An unknown field comes back as text of length 0, which nextNumber neither counts as numeric
    // nor fills with zeros.
    return {};
}

}  // namespace

Value nextNumber(const CursorField& info, bool zero, Value largest) {
    // A numeric field's largest value given back as text is read as a number.
    if (largest.isText() && (info.type == 'N' || info.type == 'I') && !trimmed(largest.text()).empty() &&
        table::allDigits(trimmed(largest.text())))
        largest = Value::numberDec(std::stod(trimmed(largest.text())), 0);
    // A largest value of 41 gives 42. This test comes before the field's type, so a number gives a
    // number even for a text column.
    if (largest.isNumber()) return Value::numberDec(largest.num() + 1, 0);
    // A numeric field with no usable largest value starts at 1.
    if (info.type == 'N' || info.type == 'I') return Value(1);
    const std::string last = trimmed(textOf(largest));
    // An empty table starts the codes at "1"; otherwise nextCode advances the last one.
    std::string code = last.empty() ? std::string("1") : table::nextCode(last, zero, 1).code;
    // For a field of length 4 the first code "1" becomes "0001". Codes with letters in them, and
    // codes already as long as the field, are left as they are.
    if (zero && info.length > 0 && table::allDigits(trimmed(code)) && code.size() < static_cast<std::size_t>(info.length))
        code = std::string(static_cast<std::size_t>(info.length) - code.size(), '0') + code;
    return Value(code);
}

CursorField formField(xbase::Vm& vm, const Value& form, const std::string& name) {
    for (const auto& f : cursorFields(vm, member(form, formSlots().oTable)))
        if (f.name == name) return f;
    return {};
}

namespace {

void incremental(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    std::string field = a.isText(1) && !trimmed(a.text(1)).empty() ? platform::cp1252Upper(trimmed(a.text(1)))
                                                                     : splitFields(primaryOf(vm, self)).front();
    const std::string condition = a.isText(4) ? std::string(a.text(4)) : std::string();
    const Value db = a[5].isObject() ? a[5] : connectionOf(vm, self);
    // Zero-filled when said so, else when the settings list the field so
    // for the table (oZx:aFieldZero: {table, {field, ...}}).
    bool zero = false;
    // A logical given by the caller wins over the settings, even when it is false.
    if (a.isLogical(2)) {
        zero = a.logical(2);
    } else if (const Value zeros = kit::ZxSettings(vm).get("aFieldZero"); zeros.isArray()) {
        for (const Value& t : zeros.array().items()) {
            if (!t.isArray() || t.array().size() < 2 || upperTrim(textOf(t.array().at(1))) != tableOf(self)) continue;
            // The settings may name a single field as text or several in an array, and both forms
            // are accepted.
            const Value& listed = t.array().at(2);
            if (listed.isArray())
                for (const Value& f : listed.array().items()) zero = zero || upperTrim(textOf(f)) == field;
            else
                zero = zero || upperTrim(textOf(listed)) == field;
        }
    }
    const CursorField info = fieldOf(vm, self, field);
    // The script's own statement gives the largest value when it gives one.
    Value largest;
    const std::string ownSql = a.isText(3) ? trimmed(a.text(3)) : std::string();
    if (!ownSql.empty()) {
        // The first column of the first row is taken. If the statement gives no row, largest stays
        // NIL and nextNumber returns the starting number.
        const auto row = firstRow(vm, self, ownSql);
        if (!row.empty()) largest = row.front();
    } else {
        largest = table::sqlGetMax(vm, tableOf(self), field, condition, 0, true, db);
    }
    const Value next = nextNumber(info, zero, largest);
    Value list = formValue(vm, self, "aIncremental");
    if (!list.isArray()) {
        list = Value(Array::make());
        // Stored on the form before it is filled. The variable and the member refer to the same
        // array, so the entry added below reaches the form.
        setFormValue(vm, self, "aIncremental", list);
    }
    bool listed = false;
    // A field asked for again keeps its first settings, and just its offered number is replaced.
    // An entry holds field, zero filling, statement, condition and number offered, in that order.
    for (Value& e : list.array().items())
        if (e.isArray() && e.array().size() >= 1 && platform::cp1252Upper(textOf(e.array().at(1))) == field) {
            listed = true;
            // The number offered last: the save draws the number it keeps
            // when the field still holds the one offered.
            if (e.array().size() < 5) e.array().push(next);
            else e.array().at(5) = next;
        }
    if (!listed) list.array().push(Value(Array::of({Value(field), Value(zero), a[3], Value(condition), next})));
    a.ret(next);
}

// True means the key may be used. It looks for a row with the given key and then decides, by
// operation, whether that row is another record. An idle form passes at once.
void valUnique(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const bool saveHead = formValue(vm, self, "lSaveHead").logical();
    // A header already stored ahead of its lines is checked as a modify, because its own row is in
    // the table and would otherwise be reported as a duplicate.
    const int mode = saveHead ? 3 : optionOf(self);
    if (mode == 0) return a.ret(Value(true));
    const std::string fieldsText = a.isText(2) && !trimmed(a.text(2)).empty() ? std::string(a.text(2)) : primaryOf(vm, self);
    const auto fields = splitFields(fieldsText);
    const table::SqlBuilder b = table::sqlBuilder(vm);
    std::string condition;
    std::vector<Value> keys;
    // The key may come as an array with one value for each field, as a single value for the first
    // field, or not at all, in which case the form's members are used.
    if (a[1].isArray()) {
        for (const Value& v : a[1].array().items()) keys.push_back(v);
    } else if (!a[1].isNil()) {
        keys.push_back(a[1]);
    } else {
        for (const auto& f : fields) keys.push_back(formValue(vm, self, f));
    }
    // Stops at the shorter list, so a single value given for a key of several fields tests the
    // first field alone.
    for (std::size_t n = 0; n < fields.size() && n < keys.size(); ++n)
        condition += (condition.empty() ? "" : " AND ") + fields[n] + b.where("=", keys[n]);
    if (!a[1].isArray() && a.isText(4) && !trimmed(a.text(4)).empty()) {
        std::string extra = trimmed(a.text(4));
        // The extra condition may be written with or without its leading AND; a missing one is
        // added. It is ignored when the keys came as an array.
        if (!platform::cp1252Upper(extra).starts_with("AND")) extra = " AND " + extra;
        condition += " " + extra;
    }
    const std::string sql = "SELECT " + joined(fields, ",") + " FROM " + tableOf(self) + " WHERE " + condition;
    // A statement the server cannot take is shown, and the key counts as taken.
    std::string refused;
    if (!table::checkSelect(vm, sql, &refused)) {
        kit::prompter().alert(sql + (refused.empty() ? "" : "\r\n" + refused), "Expresión Incorrecta ::VALUNIQUE()"_w);
        return a.ret(Value(false));
    }
    // The exclusion flag holds for this look only.
    kit::ZxSettings zx(vm);
    const Value exclusion = zx.get("lExcluye");
    zx.set("lExcluye", Value(a.logical(5, false)));
    std::vector<Value> row;
    const Value c = table::openCursor(vm, sql, true, connectionOf(vm, self));
    // Put back directly after the cursor is opened and before any of the exits below, so no result
    // of the check can leave the setting changed.
    zx.set("lExcluye", exclusion);
    // The error text is read while the cursor is still open, since it is ended a few lines further
    // down.
    refused = c.isObject() ? trimmed(textOf(xbase::readData(vm, c, "cError"))) : std::string("sin conexión");
    if (c.isObject()) {
        if (cursorHasRows(vm, c))
            for (int n = 1; n <= numberOf(vm.send(c, "FCount"), 0); ++n) row.push_back(vm.send(c, "FieldGet", {Value(n)}));
        table::endCursor(vm, c);
    }
    if (!refused.empty()) {
        kit::prompter().alert(sql + "\r\n" + refused, "Expresión Incorrecta ::VALUNIQUE()"_w);
        return a.ret(Value(false));
    }
    if (row.empty()) {
        // The row stored ahead of its lines is stored again with the key.
        if (saveHead) vm.send(self, "IsSaveHead", {Value(true), Value(fieldsText)});
        return a.ret(Value(true));
    }
    // In an include any row found is a duplicate. In a modify it is one just when it differs from
    // aDataKey: a record with key 7 that is saved as 7 finds itself and passes, but changed to 9
    // it is refused if a row with 9 exists.
    bool duplicate = mode == 1;
    if (mode == 3) {
        const Value own = formValue(vm, self, "aDataKey");
        for (std::size_t n = 0; n < row.size(); ++n) {
            // The vector counts from 0 and the array from 1. A key part that was never stored is
            // compared as NIL.
            const Value mine = own.isArray() && own.array().size() > n ? own.array().at(n + 1) : Value();
            if (table::plainText(mine) != table::plainText(row[n])) duplicate = true;
        }
    }
    if (duplicate) {
        std::string key;
        for (const Value& k : keys) key += trimmed(table::plainText(k));
        const std::string message =
            a.isText(3) ? std::string(a.text(3)) : " Registro " + key + " ya existe \r\n Intente Nuevamente";
        kit::prompter().alert(message, "Registró inválido"_w);
    }
    a.ret(Value(!duplicate));
}

void repeatGet(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const Value cursor = cursorOf(self);
    // With no row under the cursor there is nothing to repeat, and that is not an error.
    if (!cursorHasRows(vm, cursor)) return a.ret(Value(true));
    Value list = formValue(vm, self, "aRepeatget");
    // The list is built on the first call and then kept, so the arguments have no effect once it
    // has entries. With columns A, B and C and B in the second argument, the list becomes A and C.
    if (!list.isArray() || list.array().size() == 0) {
        std::vector<std::string> names = a[1].isNil() ? std::vector<std::string>{} : keepList(a[1]);
        if (names.empty())
            for (const auto& f : cursorFields(vm, cursor)) names.push_back(f.name);
        const auto leave = keepList(a[2]);
        list = Value(Array::make());
        for (const auto& n : names)
            if (!isKept(leave, n)) list.array().push(Value(n));
        setFormValue(vm, self, "aRepeatget", list);
    }
    for (const Value& f : list.array().items()) {
        const std::string name = textOf(f);
        if (!hasFormMember(self, name)) continue;
        // The value comes from the row the cursor stands on, not from the form, so what was typed
        // in that field is replaced.
        vm.send(self, "Set", {Value(name), xbase::readData(vm, cursor, name)});
        quiet(vm, formValue(vm, self, "O" + name), "Refresh");
    }
    a.ret(Value(true));
}

// The empty value of a value's type (a text keeps its width).
Value emptyLike(const Value& v) {
    // "ABC" becomes three blanks rather than an empty text, so a control given this value still
    // has room for the same number of characters.
    if (v.isText()) return Value(std::string(v.text().size(), ' '));
    if (v.isNumber()) return Value(0);
    if (v.isDate()) return Value::emptyDate();
    if (v.isLogical()) return Value(false);
    return Value();
}

// Wraps a C++ function as a block that can be assigned to a control. The function is what runs;
// the text is handed over with it and is not evaluated here.
template <class F>
Value nativeBlock(F f, std::string text) {
    return Value(xbase::Block::native(
        [f](xbase::Vm& vm, std::span<const Value> args) -> Value { return f(vm, args); }, std::move(text)));
}

// Find: every column control is emptied and checks its value through the
// find script; aFind keeps what each control had.
void find(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // Comes first because the load refreshes the controls from the record. Done later, it would
    // bring the record's values back into the fields emptied below.
    load(vm, self, 4);
    Value entries = Value(Array::make());
    setFormValue(vm, self, "aFind", entries);
    member(self, S().lFind) = Value(false);
    const Value script = formValue(vm, self, "cFind");
    for (const auto& f : cursorFields(vm, cursorOf(self))) {
        const std::string name = "O" + f.name;
        const Value control = hasFormMember(self, name) ? formValue(vm, self, name) : Value();
        if (!control.isObject()) continue;
        const Value items = xbase::readData(vm, control, "aItems");
        const Value value = quiet(vm, control, "VarGet");
        // cancelFind reads items 3, 4, 5 and 7 of this entry by position: the control, its bValid,
        // its bWhen and its items. The item list is cloned because a blank choice is added to the
        // control's own list below.
        entries.array().push(Value(Array::of({Value(f.name), Value(name), control, xbase::readData(vm, control, "bValid"),
                                              xbase::readData(vm, control, "bWhen"), value,
                                              items.isArray() ? xbase::cloneDeep(items) : Value(), Value(0)})));
        kit::Window* w = kit::windowFromValue(vm, control);
        if (w != nullptr && kit::isKindOf(*w, "TCOMBOBOX")) {
            // An extra empty item, selected: "any".
            const Value first = items.isArray() && items.array().size() > 0 ? items.array().at(1) : Value("");
            vm.send(control, "Add", {first.isText() ? Value("") : emptyLike(first)});
            // The length is read after Add, so it is the position of the item just added.
            vm.send(control, "Select", {Value(static_cast<int>(numberOf(vm.send(control, "Len"), 1)))});
        } else {
            quiet(vm, control, "VarPut", {emptyLike(value)});
            quiet(vm, control, "Refresh");
        }
        // Each field can be entered during a find, even one whose own condition would normally
        // keep the user out.
        xbase::assignMember(vm, control, "bWhen",
                            nativeBlock([](xbase::Vm&, std::span<const Value>) { return Value(true); }, "{|| .T.}"));
        const Value field = Value(f.name);
        xbase::assignMember(
            vm, control, "bValid",
            nativeBlock(
                [self, control, field, script](xbase::Vm& vm, std::span<const Value>) {
                    // Without a cFind script any value is accepted. With one, just an explicit
                    // true passes, so a script that is not found or returns nothing refuses the
                    // value.
                    const std::string program = trimmed(textOf(script));
                    if (program.empty()) return Value(true);
                    const Value r = common::runScriptHook(vm, program, {self, control, field}).value;
                    return Value(r.isLogical() && r.logical());
                },
                "{|o| EJECUTAR(oZxEdit:cFind, oZxEdit, o, cField)}"));
    }
    a.ret(Value(true));
}

void cancelFind(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const Value entries = formValue(vm, self, "aFind");
    bool any = false;
    if (entries.isArray())
        for (const Value& e : entries.array().items()) {
            // Entries too short to hold the items read below are skipped.
            if (!e.isArray() || e.array().size() < 7) continue;
            any = true;
            const Value control = e.array().at(3);
            xbase::assignMember(vm, control, "bValid", e.array().at(4));
            xbase::assignMember(vm, control, "bWhen", e.array().at(5));
            // Restoring the saved items also removes the blank choice that find added.
            if (e.array().at(7).isArray()) quiet(vm, control, "SetItems", {e.array().at(7)});
        }
    // If the find script located a record, lFound is set and the form stays on it. Otherwise the
    // record is loaded again to refill the emptied fields. The blocks are restored before this,
    // because the load refreshes the controls and can move the focus, which must not meet the
    // find's own checks.
    if ((any || optionOf(self) == 4) && !formValue(vm, self, "lFound").logical()) load(vm, self, 0);
    setFormValue(vm, self, "aFind", Value(Array::make()));
    member(self, S().lFind) = Value(false);
    a.ret(Value(true));
}

// The field levels of the table from ZXGETLEVELTABLE, asked once.
Value levels(xbase::Vm& vm, const Value& form) {
    if (!formValue(vm, form, "aLevel").isArray()) {
        const Value got = common::runScriptHook(vm, "ZXGETLEVELTABLE", {member(form, S().cTable)}).value;
        // An answer that is not an array is stored as an empty one, so the script is not asked
        // again for this form.
        setFormValue(vm, form, "aLevel", got.isArray() ? got : Value(Array::make()));
    }
    return formValue(vm, form, "aLevel");
}

Value* levelOf(xbase::Vm& vm, const Value& form, std::string_view field) {
    // The array is the form's own: its entries outlive this copy.
    Value list = levels(vm, form);
    const std::string name = upperTrim(field);
    // Returns a pointer into the stored array so that SetLevel can write through it. Use it at
    // once: it does not survive the array being replaced or resized. An unknown field gives a null
    // pointer.
    for (Value& e : list.array().items())
        if (e.isArray() && e.array().size() >= 2 && upperTrim(textOf(e.array().at(1))) == name) return &e.array().at(2);
    return nullptr;
}

// The list button's key picked in the paged browse: that record is shown.
void listPaged(xbase::Vm& vm, const Value& form, const std::string& file, const std::string& condition) {
    const Value cursor = cursorOf(form);
    // The whole key: one field's value, or the fields' values as one text
    // compared with CONCAT of the fields.
    const std::vector<std::string> fields = splitFields(primaryOf(vm, form));
    const std::string key = joined(fields, ",");
    Value before;
    // A single key field is compared in its own type. With several, the text built here must join
    // the fields in the same order as the CONCAT further down.
    if (fields.size() == 1) {
        before = formValue(vm, form, fields.front());
    } else {
        std::string text;
        for (const auto& f : fields) text += table::plainText(formValue(vm, form, f));
        before = Value(text);
    }
    bool ok = false;
    // The key goes in a cell so that the browse can write the chosen one back through it. It
    // starts with the current key, which is how an unchanged answer is recognised afterwards.
    const Value chosen = Value(xbase::makeRc<xbase::Cell>(before));
    callIfThere(vm, "ZXBRWPAG",
                {Value(file), Value(), chosen, Value(key), Value(true), Value(condition),
                 formValue(vm, form, "cListTitle"), connectionOf(vm, form)},
                &ok);
    if (!ok) return;
    const Value picked = chosen.deref();
    // Closing the browse without a choice, getting back a value of another type, or picking the
    // record already shown all leave the form untouched.
    if (picked.isNil() || picked.kind() != before.kind() || xbase::valuesEqual(picked, before, true, true)) return;
    const table::SqlBuilder b = table::sqlBuilder(vm);
    // For the fields A and B the statement compares CONCAT(A,B) with the joined text, and for one
    // field it compares the field itself.
    const std::string compared = fields.size() == 1 ? key : "CONCAT(" + key + ")";
    xbase::assignMember(vm, cursor, "cSql",
                        Value("SELECT * FROM " + tableOf(form) + " WHERE " + compared + b.where("=", picked) + " LIMIT 1"));
    vm.send(cursor, "Reload");
    load(vm, form, 0);
    common::runScriptHook(vm, "ZXSAVEFIND", {member(form, S().cTable), Value(key), picked});
}

void list(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const Value listed = formValue(vm, self, "cList");
    // A form without a list condition takes its scope, and keeps it in cListWhere for later calls.
    // A text argument replaces it for this call alone.
    if (formValue(vm, self, "cListWhere").isNil()) setFormValue(vm, self, "cListWhere", member(self, S().cScope));
    const std::string condition = a.isText(1) ? std::string(a.text(1)) : textOf(formValue(vm, self, "cListWhere"));
    if (listed.isNil()) {
        common::showMensajeErr(vm, "Hay que Desarrollar List/Paginado");
        return a.ret(Value());
    }
    if (listed.isBlock()) {
        vm.eval(listed, {cursorOf(self)});
        return a.ret(Value());
    }
    const std::string text = trimmed(textOf(listed));
    // A text containing ".BRW" in either case opens the paged browse; any other text is the name
    // of a script.
    if (platform::cp1252Upper(text).find(".BRW") != std::string::npos) {
        listPaged(vm, self, text, condition);
        return a.ret(Value());
    }
    common::runScriptHook(vm, text, {cursorOf(self), self});
    // The script receives the cursor and may have moved it, so the form is loaded again from
    // wherever the cursor now stands.
    load(vm, self, 0);
    a.ret(Value());
}

// LbxRefresh: the list window that opened the form, when it shows the same
// table, is refreshed on the form's record.
bool lbxRefresh(xbase::Vm& vm, const Value& form, bool include) {
    // False means no list was refreshed: the form was not opened from one, the list is gone, or it
    // shows another table.
    const Value number = formValue(vm, form, "nNumLbx");
    if (!number.isNumber() || !vm.registry().has("GETZXLBX")) return false;
    const Value lbx = vm.call("GETZXLBX", {number});
    if (!lbx.isObject()) return false;
    if (upperTrim(textOf(xbase::readData(vm, lbx, "cTable"))) != tableOf(form)) return false;
    const Value cursor = xbase::readData(vm, lbx, "oCursor");
    // Done before the refresh, while the list is still empty.
    if (cursor.isObject() && numberOf(vm.send(cursor, "RecCount"), 0) == 0) quiet(vm, lbx, "SetBar");
    const auto order = splitFields(textOf(xbase::readData(vm, lbx, "cOrderBy")));
    Value kept;
    // The list is told which record to stand on by its own sort fields, taken from the form. If
    // the first one is text, the others are appended to it as plain text; if not, the first value
    // is passed alone.
    if (!order.empty()) {
        kept = formValue(vm, form, order.front());
        if (kept.isText())
            for (std::size_t n = 1; n < order.size(); ++n)
                kept = Value(std::string(kept.text()) + table::plainText(formValue(vm, form, order[n])));
    }
    quiet(vm, lbx, "Refresh", {Value(include), kept});
    return true;
}

}  // namespace

Value loadRecord(xbase::Vm& vm, const Value& form, int option, const Value& keep) {
    return load(vm, form, option, keepList(keep));
}

// aCopyEdit: the values as the user found them.
void copyEdit(xbase::Vm& vm, const Value& form) {
    // Both lists are renewed together. The copy is deep, so a later change to an array inside
    // aVars cannot alter the starting values that Cancel compares with.
    member(form, S().aVars) = currentVars(vm, form);
    member(form, S().aCopyEdit) = xbase::cloneDeep(member(form, S().aVars));
}

void addModeMethods(xbase::ClassBuilder& b) {
    b.method("SetTable", &setTableMethod)
        .method("CreateVars",
                [](Args& a) {
                    // A number as third argument acts as the operation for this filling alone;
                    // nOption itself is not changed.
                    const int option = a.isNumber(3) ? static_cast<int>(a.num(3)) : optionOf(a.self());
                    createVars(a.vm(), a.self(), option, a.logical(5, true), keepList(a[6]));
                    a.ret(Value());
                })
        .method("UpdateFromTable",
                [](Args& a) {
                    updateFromTable(a.vm(), a.self());
                    a.ret(Value());
                })
        .method("Load",
                [](Args& a) { a.ret(load(a.vm(), a.self(), a.isNumber(1) ? static_cast<int>(a.num(1)) : 0)); })
        .method("RECCOUNT",
                [](Args& a) {
                    // Scripts get the full count unless they say otherwise, while load asks for
                    // the position alone.
                    recCount(a.vm(), a.self(), a.logical(1, true));
                    a.ret(Value());
                })
        .method("GetWhereMax", &getWhereMax)
        .method("GetWhere", &getWhere)
        .method("GetValue", &getValue)
        .method("DelRecord", &delRecord)
        .method("Cancel", &cancel)
        .method("SetDefault",
                [](Args& a) {
                    xbase::Vm& vm = a.vm();
                    // Gives the form the usual hook names. From then on cancelHook and load find a
                    // hook to run, and an answer of false from CANCEL or LOAD can stop the cancel
                    // or the load.
                    setFormValue(vm, a.self(), "cCancel", Value("CANCEL"));
                    setFormValue(vm, a.self(), "cPreSave", Value("PRESAVE"));
                    setFormValue(vm, a.self(), "cPostSave", Value("POSTSAVE"));
                    setFormValue(vm, a.self(), "cLoad", Value("LOAD"));
                    // Replaces any sort order set earlier by the key. Called before SetTable, with
                    // no key and no cursor, this leaves it blank, and SetTable then fills it.
                    setFormValue(vm, a.self(), "cOrderBy", Value(primaryOf(vm, a.self())));
                    a.ret(Value());
                })
        .method("Incremental", &incremental)
        .method("ValUnique", &valUnique)
        .method("RepeatGet", &repeatGet)
        .method("Find", &find)
        .method("CancelFind", &cancelFind)
        .method("Paste",
                [](Args& a) {
                    xbase::Vm& vm = a.vm();
                    const std::string primary = primaryOf(vm, a.self());
                    common::runScriptHook(vm, "ZXRESTFIND",
                                          {member(a.self(), S().cTable), Value(primary),
                                           formValue(vm, a.self(), "o" + primary)});
                    a.ret(Value());
                })
        .method("List", &list)
        .method("LbxRefresh", [](Args& a) { a.ret(Value(lbxRefresh(a.vm(), a.self(), optionOf(a.self()) == 1))); })
        .method("Level",
                [](Args& a) {
                    // A field with no level gives an empty text, not NIL.
                    const Value* level = levelOf(a.vm(), a.self(), textOf(a[1]));
                    a.ret(level != nullptr ? *level : Value(""));
                })
        .method("SetLevel",
                [](Args& a) {
                    // Setting a level for a field that is not in the list does nothing; no entry
                    // is added.
                    if (Value* level = levelOf(a.vm(), a.self(), textOf(a[1]))) *level = a[2];
                    a.ret(Value());
                })
        .method("RUNPRINT", [](Args& a) {
            const Value hook = formValue(a.vm(), a.self(), "cPrint");
            if (hook.isNil()) common::showMensajeErr(a.vm(), "Hay que Desarrollar Print");
            else runHook(a.vm(), a.self(), hook);
            a.ret(Value());
        });
}

}  // namespace zx::forms
