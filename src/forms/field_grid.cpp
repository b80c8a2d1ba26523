// TXSCROLL: the field grid of a record form. Its rows come from a field
// list (.SCG in the forms folder or its language folder, else the stored
// files table) or, when none gives rows, from the data dictionary. Each
// row's expressions are compiled once; the values live in the form and
// are exchanged with it by field name through Get and Set.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "common/macro_eval.h"
#include "common/messages_boxes.h"
#include "common/sql_access.h"
#include "common/standard_files.h"
#include "forms/field_grid.h"
#include "forms/record_form.h"
#include "kit/control.h"
#include "kit/get_control.h"
#include "kit/grid_control.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/call_stack.h"
#include "xbase/error.h"
#include "xbase/memvars.h"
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

namespace fs = std::filesystem;
constexpr std::string_view kCrLf = "\r\n";

// The list of loaded field lists: {file, rows, parsed rows, grid[, view]}.
struct FieldGrids {
    // Each entry also holds its grid object in the fourth cell, so a closed grid stays referenced
    // here until the list is replaced by an empty array (Release, SCROLLGET_RESET or SetValues
    // with its first argument true).
    Value loaded = Value::newArray();
};
// The list belongs to the VM, not to a grid: the grids of one VM share it, and a reset made
// through one of them empties it for the others too.
FieldGrids& fieldGrids(xbase::Vm& vm) { return vm.extension<FieldGrids>(); }


// Positions count from 1. A value that is not an array, or a position outside it, gives NIL, so
// calls can be nested, as in cell(cell(view, row), 2), without testing each level.
Value cell(const Value& row, int n) {
    if (!row.isArray() || n < 1 || static_cast<std::size_t>(n) > row.array().size()) return Value();
    return row.array().at(static_cast<std::size_t>(n));
}
// An array Value is a handle on shared storage, so writing through a copied row changes the row
// inside aData or aView and nothing has to be put back. A short row is first padded with NIL:
// writing cell 6 of a 4-cell row adds cells 5 and 6, then fills 6. A value that is not an array is
// left alone, so writing to an absent row does nothing.
void setCell(Value& row, int n, const Value& v) {
    if (!row.isArray() || n < 1) return;
    while (row.array().size() < static_cast<std::size_t>(n)) row.array().push(Value());
    row.array().at(static_cast<std::size_t>(n)) = v;
}

// When aData is not an array this gives a new empty one that is not stored in the grid. Readers
// can loop over it, but a row pushed to it would be lost.
Value rows(xbase::Vm& vm, const Value& self) {
    const Value r = get(vm, self, "aData");
    return r.isArray() ? r : Value::newArray();
}
Value rowAt(xbase::Vm& vm, const Value& self, int n) { return cell(rows(vm, self), n); }

// The data row of a field; 0 when the field has no row.
int rowOf(xbase::Vm& vm, const Value& self, std::string_view field) {
    // Both names are trimmed and put in upper case before they are compared, so " name" finds
    // "NAME". With duplicate names the first row wins.
    const std::string name = upperTrim(field);
    const Value r = rows(vm, self);
    for (std::size_t n = 1; n <= r.array().size(); ++n)
        if (upperTrim(textOf(cell(r.array().at(n), kRowName))) == name) return static_cast<int>(n);
    return 0;
}

bool registered(xbase::Vm& vm, std::string_view name) { return vm.registry().has(name); }
// For functions an application may or may not register: when the name is absent, the caller's
// fallback is the answer and nothing is called.
Value callOr(xbase::Vm& vm, std::string_view name, std::vector<Value> args, const Value& otherwise) {
    return registered(vm, name) ? vm.call(name, args) : otherwise;
}
// NIL is decided here, before EMPTY is called with it.
bool isEmpty(xbase::Vm& vm, const Value& v) { return v.isNil() || vm.call("EMPTY", {v}).logical(); }

// Logical values are the only ones changed for display. The text goes into aView, while the row's
// own value cell keeps the logical.
Value shown(const Value& v) { return v.isLogical() ? Value(v.logical() ? "Si" : "No") : v; }

// Decides from the simplest case to the last: NIL equals only NIL, texts must match exactly (so
// "AB" and "AB " differ), and values of different types are never equal. What is neither text,
// logical nor number is compared through DTOS, as a date.
bool sameValue(xbase::Vm& vm, const Value& a, const Value& b) {
    if (a.isNil() || b.isNil()) return a.isNil() && b.isNil();
    if (a.isText() && b.isText()) return a.text() == b.text();
    const Value eq = vm.call("VALTYPE", {a});
    if (eq.isText() && eq.text() != vm.call("VALTYPE", {b}).text()) return false;
    if (a.isLogical()) return a.logical() == b.logical();
    if (a.isNumber()) return a.num() == b.num();
    return vm.call("DTOS", {a}).text() == vm.call("DTOS", {b}).text();
}

Value form(xbase::Vm& vm, const Value& self) { return get(vm, self, "oForm"); }
// Without a form object the field's value is NIL, and formSet likewise does nothing, so a grid can
// exist before its form is set.
Value formGet(xbase::Vm& vm, const Value& self, std::string_view field) {
    const Value f = form(vm, self);
    return f.isObject() ? quiet(vm, f, "Get", {Value(field)}) : Value();
}
void formSet(xbase::Vm& vm, const Value& self, std::string_view field, const Value& v) {
    const Value f = form(vm, self);
    if (f.isObject()) quiet(vm, f, "Set", {Value(field), v});
}
// Without a form the option is 0. In this file 1 marks a new record (defaults and carried values
// apply), and 1 and 3 are the options that open the grid for editing.
int formOption(xbase::Vm& vm, const Value& self) {
    const Value f = form(vm, self);
    return f.isObject() ? numberOf(get(vm, f, "nOption"), 0) : 0;
}

// The expressions of a field list name the form and the grid as oForm and oScrollGet. These are
// public variables shared by all grids, so they have to be set again before a grid evaluates
// anything; otherwise they would still name the grid that ran last.
void publish(xbase::Vm& vm, const Value& self) {
    setPublic(vm, "oForm", form(vm, self));
    setPublic(vm, "oScrollGet", self);
}

// Access is refused only by an explicit false. A missing ACCESSFIELD, or an answer that is not
// logical, grants it.
bool access(xbase::Vm& vm, const Value& self, std::string_view field) {
    const Value ok = callOr(vm, "ACCESSFIELD", {get(vm, self, "cTable"), Value(field), Value(formOption(vm, self))},
                            Value(true));
    return !ok.isLogical() || ok.logical();
}

// An empty list of options is turned into NIL, so callers only have to ask whether the result is
// an array.
Value options(xbase::Vm& vm, const Value& self, std::string_view field) {
    const Value o = callOr(vm, "GETOPTIONS", {get(vm, self, "cTable"), Value(field)}, Value());
    return o.isArray() && o.array().size() > 0 ? o : Value();
}

void trace(xbase::Vm& vm, std::vector<Value> items) {
    if (registered(vm, "ZXTRACE")) vm.call("ZXTRACE", items);
}

// The edit type of a row: 1 entry, 2 list of options, 5 entry with a
// button, 0 no access.
int editType(xbase::Vm& vm, const Value& self, std::string_view field, std::string_view kind, Value& value) {
    // The tests run from weakest to strongest, and a later one overrides an earlier one. A
    // GETBUTTON row starts as 5, becomes 2 when its value is logical, and ends as 0 when access is
    // refused. A kind not named here stays at 1.
    int type = 1;
    const std::string k = upperTrim(kind);
    if (k == "COMBOBOX") {
        if (const Value o = options(vm, self, field); o.isArray()) {
            type = 2;
            // `value` is also an output: the stored value is replaced by what GETFROMLIST returns
            // for it. loadValues keeps that result in the row, whereas getEditTypes passes a local
            // copy and drops it.
            if (registered(vm, "GETFROMLIST")) value = vm.call("GETFROMLIST", {value, o});
        } else {
            // A list row without options stays an ordinary entry, and a trace is left for whoever
            // maintains the field list.
            trace(vm, {Value("Debe Buscar la Asociación"_w), Value(field),
                       Value("Devolver el Arreglo, Campo con ComboBox sin Opciones")});
        }
    } else if (k == "GETBUTTON") {
        type = 5;
    }
    if (value.isLogical()) type = 2;
    if (!access(vm, self, field)) type = 0;
    return type;
}

Value compiled(xbase::Vm& vm, const Value& text) { return common::bloqueCod(vm, text, nullptr); }

// The block ignores its arguments and returns the captured value. The text is only its written
// form and is not compiled.
Value constantBlock(const Value& v, std::string_view text) {
    return Value(xbase::Block::native([v](xbase::Vm&, std::span<const Value>) { return v; }, std::string(text)));
}

// The texts of a parsed row made into blocks.
void compileRow(xbase::Vm& vm, const Value& self, Value& row) {
    // When and Valid may be written over several lines in the list. Each CR and LF becomes a space
    // so that the compiler gets a single line; the reference and action texts are passed on as
    // they are.
    const auto flat = [](std::string s) {
        std::replace(s.begin(), s.end(), '\r', ' ');
        std::replace(s.begin(), s.end(), '\n', ' ');
        return trimmed(s);
    };
    const std::string when = flat(textOf(cell(row, kRowWhen)));
    const std::string valid = flat(textOf(cell(row, kRowValid)));
    // The source texts are noted in the grid before anything is compiled. If compiling raises an
    // error, gridNew builds its message from these members, which then still describe the row that
    // failed.
    put(vm, self, "cWhen", Value(when));
    put(vm, self, "cValid", Value(valid));
    put(vm, self, "cRefere", cell(row, kRowRefer));
    put(vm, self, "cAction", cell(row, kRowAction));
    const Value w = compiled(vm, Value(when.empty() ? ".T." : when));
    // An empty When compiles as .T. and one that gives no block is stored as NIL. validCol treats
    // a cell without a block as true, so in both cases the row can be edited.
    setCell(row, kRowWhen, w.isBlock() ? w : Value());
    const Value v = compiled(vm, Value(valid.empty() ? ".T." : valid));
    setCell(row, kRowValid, v.isBlock() ? v : constantBlock(Value(true), "{|| .T.}"));
    const Value r = compiled(vm, cell(row, kRowRefer));
    // A reference that does not compile shows its error text in the reference column of that row
    // and leaves the rest of the grid working.
    setCell(row, kRowRefer, r.isBlock() ? r : constantBlock(Value("Error de Sintaxis"), "{|| 'Error de Sintaxis'}"));
    const Value a = compiled(vm, cell(row, kRowAction));
    // An action that does not compile is replaced by a block that reports the problem when the
    // button is used, not when the list is loaded, and answers false.
    setCell(row, kRowAction,
            a.isBlock() ? a
                        : Value(xbase::Block::native(
                              [](xbase::Vm& vm, std::span<const Value>) {
                                  common::showMensajeErr(vm, "Error de Sintaxis", "ACTION");
                                  return Value(false);
                              },
                              "{|| MsgStop('Error de Sintaxis', 'ACTION')}")));
    // Trimmed so that a picture made of blanks counts as none when the value column decides
    // whether to call TRANSFORM.
    setCell(row, kRowPicture, Value(trimmed(textOf(cell(row, kRowPicture)))));
}

// ---- reading the list ------------------------------------------------------------

std::string listFileName(std::string_view name) {
    // Leaves only the upper-case name: "C:\FORMS\clients.Scg" becomes "CLIENTS.SCG". The same form
    // serves as a file name in the forms folder and as the key in ZXFILES.
    std::string n(name);
    if (const auto cut = n.find_last_of("\\/:"); cut != std::string::npos) n.erase(0, cut + 1);
    return upperTrim(n);
}

// The folder setting may or may not end in a backslash, and joining can double it. Each pass
// removes one character from the first pair found, so a run of three also shrinks to one and the
// loop ends when no pair is left.
std::string undoubled(std::string s) {
    for (std::size_t at; (at = s.find("\\\\")) != std::string::npos;) s.erase(at, 1);
    return s;
}

bool fileThere(std::string_view path) {
    // With an error code, is_regular_file reports an unreadable or malformed path as false and
    // does not throw. An empty path is refused before it is resolved.
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(platform::resolvePath(path), ec);
}

// The text of the list: the language folder's file, the forms folder's,
// else the stored-files table's row.
std::string listText(xbase::Vm& vm, const Value& self) {
    kit::ZxSettings zx(vm);
    const std::string name = listFileName(textOf(get(vm, self, "cFileScg")));
    const std::string folder = zx.text("cPathEdt");
    const std::string plain = undoubled(folder + name);
    std::string path = plain;
    // Language 3 is the one whose lists lie directly in the forms folder, and it is assumed when
    // the setting is missing. For another language the path is noted in cFileLang even if no file
    // is there, but it is used only when the file exists; otherwise the plain path stays in force.
    if (numberOf(zx.get("nLang"), 3) != 3) {
        const std::string lang = undoubled(folder + zx.text("cLanguage") + "\\" + name);
        put(vm, self, "cFileLang", Value(lang));
        if (fileThere(lang)) path = lang;
    }
    if (fileThere(path)) return platform::readFile(platform::resolvePath(path));
    // Installations on the component package keep their lists packed.
    if (zx.logical("lZxStd", false)) {
        // Messages are turned off because a list that is not packed is a normal case here: a blank
        // result simply lets the search go on to the ZXFILES table.
        common::StandardFileOptions options;
        options.message = false;
        if (std::string packed = common::standardFileText(vm, plain, options); !trimmed(packed).empty()) return packed;
    }
    const auto sql = common::sqlAccess(vm);
    // With no SQL access the text is empty, which loadValues reports as false so that gridNew
    // falls back on the data dictionary.
    if (!sql) return {};
    const std::string file = listFileName(textOf(get(vm, self, "cFileScg")));
    const auto found = sql->rows(vm, common::kConfigDataSource,
                                 "SELECT FIL_TEXTO FROM ZXFILES WHERE FIL_FILE=" +
                                     sql->quote(vm, common::kConfigDataSource, file));
    if (!found || found->empty() || found->front().empty()) return {};
    return trimmed(textOf(found->front().front()));
}

// Rows already loaded are kept unless `reload` asks for a new read. A blank list returns false and
// leaves aData untouched. Otherwise the steps are parse, keep a copy of the source rows, read each
// value from the form, choose the edit type, compile, and only then replace aData.
bool loadValues(xbase::Vm& vm, const Value& self, bool reload) {
    if (rows(vm, self).array().size() > 0 && !reload) return true;
    const std::string text = listText(vm, self);
    if (trimmed(text).empty()) return false;
    const Value owner = form(vm, self);
    const std::string table = textOf(get(vm, self, "cTable"));
    // The parser asks through the first callback whether a field exists. The form has to be an
    // object that answers to the field's name, so without a form each field is reported as absent.
    // The callback also notes the name in cField, which the error message of gridNew shows. The
    // second callback resolves a text through a variable.
    ParsedFieldList parsed = parseFieldList(
        text,
        [&](std::string_view field) {
            put(vm, self, "cField", Value(field));
            return owner.isObject() && xbase::hasMessage(owner, field);
        },
        [&](std::string_view d) { return textOf(common::getFromVar(vm, Value(d))); });
    // The messages add up over several loads. The new array can be put into the grid while still
    // empty because the pushes below go to the same shared array.
    Value errors = get(vm, self, "aMsgErr");
    if (!errors.isArray()) {
        errors = Value::newArray();
        put(vm, self, "aMsgErr", errors);
    }
    for (const std::string& m : parsed.missing) {
        errors.array().push(Value(Array::of(
            {Value("Campo " + m + " no Existe en Tabla " + table + ",XSCROLLGet:LoadValues"), Value("TABLE")})));
        put(vm, self, "lFieldNotFound", Value(true));
    }
    // The copies have to be taken before the loop below, which overwrites the texts of the parsed
    // rows with compiled blocks and the control kind with the field's value. aDataOrg keeps the
    // rows as they were written.
    Value original = Value::newArray();
    for (const Value& r : parsed.rows) original.array().push(xbase::cloneDeep(r));
    put(vm, self, "aDataOrg", original);
    Value types = Value::newArray();
    Value kinds = Value::newArray();
    Value data = Value::newArray();
    for (Value row : parsed.rows) {
        const std::string field = textOf(cell(row, kRowName));
        put(vm, self, "cField", Value(field));
        // In a parsed row this cell holds the control kind, such as COMBOBOX. It must be read
        // before the field's value is written into the same cell a few lines further on.
        const std::string kind = textOf(cell(row, kRowValue));
        Value value = formGet(vm, self, field);
        const int type = editType(vm, self, field, kind, value);
        setCell(row, kRowValue, value);
        setCell(row, kRowType, Value(type));
        types.array().push(Value(type));
        kinds.array().push(Value(kind));
        compileRow(vm, self, row);
        data.array().push(row);
    }
    kit::ZxSettings(vm).set("lCallar", Value(false));
    put(vm, self, "aEditType", types);
    put(vm, self, "aEditTypeC", kinds);
    put(vm, self, "aData", data);
    // The second cell is the same array as aData, so later edits show through it. The third is an
    // independent copy that still has the source texts, and getEditTypes takes the control kinds
    // from it.
    fieldGrids(vm).loaded.array().push(Value(Array::of(
        {get(vm, self, "cFileScg"), data, xbase::cloneDeep(original), self})));
    // The hook sees a finished grid and may answer with another array of rows, which then replaces
    // aData. The list of loaded field lists keeps the array built here. The result is judged after
    // the hook, so an empty array from it counts as no rows.
    const common::HookResult checked = common::runScriptHook(vm, "SCROLLGETCHK", {self});
    if (checked.found && checked.value.isArray()) put(vm, self, "aData", checked.value);
    return rows(vm, self).array().size() > 0;
}

// Rows from the data dictionary when no list gave any.
void dictionaryRows(xbase::Vm& vm, const Value& self) {
    // Without SQL access, or when the query finds nothing, aData becomes an empty array and the
    // grid simply has no rows.
    const auto sql = common::sqlAccess(vm);
    Value data = Value::newArray();
    if (sql) {
        constexpr std::string_view source = "-";
        const std::vector<std::string> excluded = excludedNames(textOf(get(vm, self, "cExcluye")));
        std::string text = "SELECT CAM_NAME, CAM_DESCRI, CAM_TYPE, CAM_LEN FROM ZXCAMPOS WHERE CAM_TABLE=" +
                           sql->quote(vm, source, textOf(get(vm, self, "cTable")));
        // For the excluded names A and B the query ends in AND NOT (CAM_NAME=A OR CAM_NAME=B),
        // each name quoted by the SQL layer. With none excluded the clause is left out, since
        // empty parentheses would not be valid SQL.
        if (!excluded.empty()) {
            text += " AND NOT (";
            for (std::size_t n = 0; n < excluded.size(); ++n)
                text += (n ? " OR " : "") + std::string("CAM_NAME=") + sql->quote(vm, source, excluded[n]);
            text += ")";
        }
        kit::ZxSettings(vm).set("cSql", Value(text));
        // The statement stays readable in the settings and in the grid, set before it runs so that
        // it is there even if the query fails.
        put(vm, self, "cSql", Value(text));
        const auto found = sql->rows(vm, source, text);
        for (const auto& r : found ? *found : std::vector<common::SqlRow>{}) {
            if (r.size() < 4) continue;
            const std::string name = upperTrim(textOf(r[0]));
            // The exclusion is applied again on the trimmed, upper-case name, because the query
            // compared the names as they are stored.
            if (name.empty() || std::find(excluded.begin(), excluded.end(), name) != excluded.end()) continue;
            // The row is built with the cell order of a parsed list, so the other functions need
            // not know where it came from. The value starts as the empty value of the column's
            // type, or "" when CTOEMPTY is not registered; the conditions always allow, the
            // reference is blank and the action does nothing.
            data.array().push(Value(Array::of(
                {Value(name), r[1], callOr(vm, "CTOEMPTY", {r[2], r[3]}, Value("")), Value(1),
                 constantBlock(Value(true), "{|| .T.}"), constantBlock(Value(true), "{|| .T.}"),
                 constantBlock(Value(""), "{|| ''}"), constantBlock(Value(true), "{|| .T.}"), Value(true), Value(),
                 Value("")})));
        }
    }
    put(vm, self, "aData", data);
    put(vm, self, "aDataOrg", xbase::cloneDeep(data));
}

// The grid control's side (below).
Value brwOf(xbase::Vm& vm, const Value& self);
bool iniGet(xbase::Vm& vm, const Value& self, const Value& column);
Value columnAt(xbase::Vm& vm, const Value& self, int n);
void gridColumns(xbase::Vm& vm, const Value& self, const Value& brw);
void selectRow(xbase::Vm& vm, const Value& self, int row);

// ---- evaluating a row's expressions -----------------------------------------------

Value validCol(xbase::Vm& vm, const Value& self, const Value& block, const Value& column, bool show, int row,
               std::string field, Value value) {
    // Evaluates one block of a row: its When, Valid, reference or action. With `show` it is a
    // check of an entered value, whose result is noted in the row and whose refusal is reported.
    // With a NIL column the block's own result is returned unconverted, which the reference and
    // the action need.
    if (const Value brw = brwOf(vm, self); brw.isObject()) {
        put(vm, self, "nAt", Value(numberOf(get(vm, brw, "nArrayAt"), 1)));
        put(vm, self, "nRow", Value(numberOf(get(vm, brw, "nRowSel"), 1)));
    }
    // Zero or less means the current row. This comes after nAt has been brought in line with the
    // grid, so the row the user stands on is the one taken.
    if (row <= 0) row = numberOf(get(vm, self, "nAt"), 1);
    Value data = rowAt(vm, self, row);
    if (field.empty()) field = trimmed(textOf(cell(data, kRowName)));
    kit::ZxSettings zx(vm);
    // The privates declared below belong to this frame and disappear with it on each way out, so a
    // variable of the same name in the calling code becomes visible again unchanged.
    xbase::CallFrame frame(vm, "TXSCROLL:VALIDCOL", true);
    vm.memvars().declarePrivate(*vm.symbol("OTXSCROLL"), self);
    // An entry editor open on the column: its value is the one checked.
    const Value editor = column.isObject() ? get(vm, column, "oEditGet") : Value();
    // A value given by the caller has priority; the editor is asked only when there is none.
    if (editor.isObject() && value.isNil()) value = vm.send(editor, "VarGet", {});
    vm.memvars().declarePrivate(*vm.symbol("OGET"), editor);
    vm.memvars().declarePrivate(*vm.symbol("OCOL"), column);
    publish(vm, self);
    zx.set("oTxScroll", self);
    // When and reference expressions get the row's stored value in place of an empty one. A check
    // must not do this: a field the user has just emptied has to be tested as empty.
    if (!show && isEmpty(vm, value)) value = cell(data, kRowValue);
    // Reset before each evaluation, because the expression itself may change them: lMsgErr set to
    // false suppresses the message for a refusal, and a text in cMsgErr replaces the row's own
    // error text.
    put(vm, self, "lMsgErr", Value(true));
    put(vm, self, "cMsgErr", Value(""));
    // The expression can read the field as a variable of that name and sees the value under test,
    // whatever the form holds at that moment.
    if (!field.empty()) vm.memvars().declarePrivate(*vm.symbol(upperTrim(field)), value);
    Value result;
    zx.set("lCallar", Value(true));
    bool failed = false;
    // The catch only notes the failure so that lCallar is put back in one place for both outcomes.
    // Errors other than ErrorSignal are not handled here.
    try {
        if (block.isBlock()) result = vm.eval(block, {});
        else result = Value(true);
    } catch (const xbase::ErrorSignal&) {
        failed = true;
    }
    zx.set("lCallar", Value(false));
    // An expression that fails while running is reported only when there is no column. With a
    // column the answer is `show`: true for a check, false for a When, so a row whose When fails
    // cannot be edited. The row's check mark is left as it was.
    if (failed) {
        zx.set("oTxScroll", Value());
        if (column.isNil())
            return Value(common::showMensajeErr(vm, zx.text("cMsgError") + std::string(kCrLf) + zx.text("cMsgGetProce"),
                                                "Error de Sintaxis "));
        return Value(show);
    }
    if (column.isNil()) {
        zx.set("oTxScroll", Value());
        return result;
    }
    // A check must end in a logical, so any other result counts as refused. For a When the value
    // is passed on as it is, and iniGet takes one that is not logical as permission.
    if (!result.isLogical() && show) result = Value(false);
    if (show) {
        // This mark is what failedRow looks for, so a refused value blocks ChkSave until a later
        // check or store marks the row as passed.
        setCell(data, kRowChecked, result);
    }
    if (show && result.isLogical() && !result.logical() && get(vm, self, "lMsgErr").logical()) {
        const std::string own = textOf(get(vm, self, "cMsgErr"));
        common::runScriptHook(vm, "XSCGMSGERR",
                              {get(vm, self, "oBrw"), own.empty() ? cell(data, kRowError) : Value(own),
                               cell(data, kRowDescri)});
        // A row with a button offers its action again.
        if (column.isObject())
            if (const Value action = get(vm, column, "bEditBlock"); action.isBlock()) vm.eval(action, {});
    }
    zx.set("oTxScroll", Value());
    return result;
}

Value reference(xbase::Vm& vm, const Value& self, int row) {
    // Runs the reference block with a NIL column, so that its text comes back as it is. A result
    // that is not text is shown as an empty reference.
    const Value data = rowAt(vm, self, row);
    const std::string field = textOf(cell(data, kRowName));
    Value ref = validCol(vm, self, cell(data, kRowRefer), Value(), false, row, field, formGet(vm, self, field));
    return ref.isText() ? ref : Value("");
}

// Unlike rows, this stores the new array in the grid when there was none, so what callers write
// into it is kept.
Value view(xbase::Vm& vm, const Value& self) {
    Value v = get(vm, self, "aView");
    if (!v.isArray()) {
        v = Value::newArray();
        put(vm, self, "aView", v);
    }
    return v;
}
// The cells of a view row are 1 the description, 2 the shown value, 3 the reference and 4 whether
// the field may be edited. A row that is not in the view is not created; the call then has no
// effect.
void setViewCell(xbase::Vm& vm, const Value& self, int row, int column, const Value& v) {
    Value r = cell(view(vm, self), row);
    setCell(r, column, v);
}

void redraw(xbase::Vm& vm, const Value& self) {
    const Value brw = get(vm, self, "oBrw");
    if (brw.isObject()) xbase::sendQuietly(vm, brw, "Refresh");
}

// ---- edit types, view and filling -------------------------------------------------

void getEditTypes(xbase::Vm& vm, const Value& self) {
    // Works out the edit types again without reading the list a second time. The control kinds
    // come from the first entry with this grid's file name, because aData no longer has them. If
    // the list has been emptied the existing types stay as they are.
    const std::string file = textOf(get(vm, self, "cFileScg"));
    Value parsed;
    for (const Value& e : fieldGrids(vm).loaded.array().items())
        if (textOf(cell(e, 1)) == file) {
            parsed = cell(e, 3);
            break;
        }
    if (!parsed.isArray()) return;
    Value types = Value::newArray();
    Value kinds = Value::newArray();
    Value data = rows(vm, self);
    for (std::size_t n = 1; n <= data.array().size(); ++n) {
        Value row = data.array().at(n);
        const std::string field = textOf(cell(row, kRowName));
        std::string kind;
        // A row with no counterpart in the stored list gets an empty kind and so becomes a plain
        // entry, or a list if its value is logical. There is no early exit, so among duplicates
        // the last one decides.
        for (const Value& p : parsed.array().items())
            if (upperTrim(textOf(cell(p, kRowName))) == upperTrim(field)) kind = textOf(cell(p, kRowValue));
        Value value = cell(row, kRowValue);
        const int type = editType(vm, self, field, kind, value);
        setCell(row, kRowType, Value(type));
        types.array().push(Value(type));
        kinds.array().push(Value(kind));
    }
    put(vm, self, "aEditType", types);
    put(vm, self, "aEditTypeC", kinds);
}

bool setValues(xbase::Vm& vm, const Value& self, bool reset, bool refresh) {
    // This forgets the field lists of all grids on the VM. The rows of this grid stay in aData,
    // and the view is rebuilt from them.
    if (reset) fieldGrids(vm).loaded = Value::newArray();
    Value v = Value::newArray();
    const Value data = rows(vm, self);
    for (const Value& row : data.array().items()) {
        const std::string field = textOf(cell(row, kRowName));
        // The reference starts blank because computing it needs the complete view to be in place;
        // the loop below fills it in.
        v.array().push(Value(Array::of({Value(trimmed(textOf(cell(row, kRowDescri)))), shown(cell(row, kRowValue)),
                                        Value(""), Value(access(vm, self, field))})));
    }
    // Must come before the references are computed, since setViewCell writes into the grid's
    // aView. `v` is the same array, so SetArray further on receives the finished references.
    put(vm, self, "aView", v);
    for (std::size_t n = 1; n <= data.array().size(); ++n) {
        // Logical fields have no reference; their cell stays blank.
        if (cell(data.array().at(n), kRowValue).isLogical()) continue;
        setViewCell(vm, self, static_cast<int>(n), 3, reference(vm, self, static_cast<int>(n)));
    }
    const Value brw = brwOf(vm, self);
    if (!brw.isObject()) return true;
    // A plain refresh only hands the new data to the grid and keeps its columns. The other calls
    // set the columns up again, and a reset also returns to the first row and takes the focus.
    if (refresh && !reset) {
        quiet(vm, brw, "SetArray", {v});
        selectRow(vm, self, 1);
        redraw(vm, self);
        return true;
    }
    gridColumns(vm, self, brw);
    if (reset) {
        selectRow(vm, self, 1);
        redraw(vm, self);
        if (kit::Window* w = kit::Window::of(brw)) w->setFocus();
    }
    return true;
}

bool updateFromForm(xbase::Vm& vm, const Value& self) {
    // Clearing lInit makes the next Enter in keyDown prepare the row again and not count as the
    // second one.
    put(vm, self, "lInit", Value(false));
    Value data = rows(vm, self);
    if (data.array().size() == 0) return false;
    getEditTypes(vm, self);
    publish(vm, self);
    const Value owner = form(vm, self);
    const int option = formOption(vm, self);
    const Value cursor = owner.isObject() ? get(vm, owner, "oTable") : Value();
    const Value previous = owner.isObject() ? get(vm, owner, "aDataTable") : Value();
    const std::string table = textOf(get(vm, self, "cTable"));
    // setViewCell cannot add rows, so a view of another length is rebuilt before the loop writes
    // into it.
    if (view(vm, self).array().size() != data.array().size()) setValues(vm, self, false, false);
    for (std::size_t n = 1; n <= data.array().size(); ++n) {
        Value row = data.array().at(n);
        const std::string field = textOf(cell(row, kRowName));
        Value value = formGet(vm, self, field);
        if (cursor.isObject()) {
            // The open table's value takes precedence over the form's; NIL means the table gave
            // none, and the form's value is kept.
            const Value v = quiet(vm, cursor, "FieldGet", {Value(field)});
            if (!v.isNil()) value = v;
        }
        // A number is typed directly, even in a row declared as COMBOBOX. The kind in aEditTypeC
        // still marks such a row further down, so its option text is shown.
        if (value.isNumber()) setCell(row, kRowType, Value(1));
        Value carried;
        const std::string def = trimmed(textOf(cell(row, kRowDefault)));
        // Defaults apply only to a new record. The result is written to the form at once, because
        // the reference computed below reads the field from the form. A default that does not
        // compile leaves the value alone.
        if (option == 1 && !def.empty()) {
            const Value block = compiled(vm, Value(def));
            if (block.isBlock()) {
                value = vm.eval(block, {});
                carried = value;
                formSet(vm, self, field, value);
            }
        }
        // Lists write these two flags as text: one that begins with "T" becomes true, another text
        // false. After the first pass they are logical and are skipped. This has to happen before
        // the carry flag is tested below.
        for (int k : {kRowFlag, kRowCarry})
            if (cell(row, k).isText()) setCell(row, k, Value(textOf(cell(row, k)).starts_with("T")));
        // On a new record with values of a previous one at hand, a field without a default is
        // either emptied or carried over, depending on its carry flag.
        if (previous.isArray() && previous.array().size() > 0 && def.empty() && option == 1) {
            if (!cell(row, kRowCarry).logical()) {
                // The value is replaced by the empty value of its own type, so a number is not
                // emptied into a text. Without CTOEMPTY it becomes "".
                value = callOr(vm, "CTOEMPTY", {vm.call("VALTYPE", {value}), Value(0)}, Value());
                if (value.isNil()) value = Value("");
                formSet(vm, self, field, value);
            } else {
                // The previous record is an array in table order, so the field's position in the
                // table finds the old value. Position 0 means no table or no such field. An empty
                // old value is not carried, and the current one stays.
                const int at = cursor.isObject() ? numberOf(quiet(vm, cursor, "FieldPos", {Value(field)}), 0) : 0;
                const Value old = cell(previous, at);
                if (at > 0 && !isEmpty(vm, old)) {
                    value = old;
                    carried = old;
                    formSet(vm, self, field, value);
                }
            }
        }
        // The row must have its value before the reference is computed, since validCol falls back
        // on this cell when the form's value is empty.
        setCell(row, kRowValue, value);
        Value refer = value.isLogical() ? Value("") : reference(vm, self, static_cast<int>(n));
        Value show = shown(value);
        const Value kinds = get(vm, self, "aEditTypeC");
        // Either sign is enough: a numeric COMBOBOX row has type 1 by now but still shows the text
        // that SAYOPTIONS gives, and then needs no reference.
        const bool combo = numberOf(cell(row, kRowType), 1) == 2 || upperTrim(textOf(cell(kinds, static_cast<int>(n)))) == "COMBOBOX";
        if (combo && registered(vm, "SAYOPTIONS") && !value.isLogical()) {
            show = Value(trimmed(textOf(vm.call("SAYOPTIONS", {Value(table), Value(field), value}))));
            refer = Value("");
        }
        setViewCell(vm, self, static_cast<int>(n), 2, show);
        setViewCell(vm, self, static_cast<int>(n), 3, refer);
        // The form should hold the value as the list of options gives it, so the default or
        // carried value, or else the loaded one, is passed through GETFROMLIST; an empty result is
        // not stored. If the field has no options the row becomes a plain entry.
        if (numberOf(cell(row, kRowType), 1) == 2 && !value.isNumber() && !value.isLogical()) {
            const Value o = options(vm, self, field);
            if (o.isArray() && registered(vm, "GETFROMLIST")) {
                const Value chosen = vm.call("GETFROMLIST", {carried.isNil() ? value : carried, o});
                if (!isEmpty(vm, chosen)) formSet(vm, self, field, chosen);
            } else if (!o.isArray()) {
                setCell(row, kRowType, Value(1));
            }
        }
    }
    redraw(vm, self);
    return true;
}

// ---- storing values ---------------------------------------------------------------

Value putData(xbase::Vm& vm, const Value& self, const Value& column, Value value, int row, std::string field,
              bool check) {
    // Stores in a fixed order: form, view, check, and last the row. A refused value is therefore
    // visible in the form and the view, while the row's value cell keeps the previous one and its
    // check mark is false. False is returned for a refusal or an absent row; otherwise the shown
    // value is.
    if (row <= 0) row = numberOf(get(vm, self, "nAt"), 1);
    Value data = rowAt(vm, self, row);
    if (!data.isArray()) return Value(false);
    if (field.empty()) field = trimmed(textOf(cell(data, kRowName)));
    // A column object has no number and so means 2, the value column.
    const int col = numberOf(column, 2);
    {
        // While the form takes the value, the field's name is also a private variable, so code
        // that runs from the form's Set can read the new value by name.
        xbase::CallFrame frame(vm, "TXSCROLL:PUTDATA", true);
        vm.memvars().declarePrivate(*vm.symbol(upperTrim(field)), value);
        formSet(vm, self, field, value);
    }
    const Value show = shown(value);
    setViewCell(vm, self, row, col, show);
    if (check) {
        // The column is passed as a number on purpose: it is not NIL, so the result is noted in
        // the row, and it is not an object, so no button action is started.
        const Value ok = validCol(vm, self, cell(data, kRowValid), Value(col), true, row, field, value);
        if (!ok.logical()) return Value(false);
    }
    setCell(data, kRowValue, value);
    return show;
}

// The first row whose last check failed; 0 when every row passed.
int failedRow(xbase::Vm& vm, const Value& self) {
    // A row that was never checked has no logical mark and counts as passed.
    const Value data = rows(vm, self);
    for (std::size_t n = 1; n <= data.array().size(); ++n) {
        const Value c = cell(data.array().at(n), kRowChecked);
        if (c.isLogical() && !c.logical()) return static_cast<int>(n);
    }
    return 0;
}

bool setEdit(xbase::Vm& vm, const Value& self, bool flag, const Value& option) {
    // A grid whose lEdit was never set to a logical counts as one that was being edited.
    const Value wasEditing = get(vm, self, "lEdit");
    const bool was = !wasEditing.isLogical() || wasEditing.logical();
    put(vm, self, "lEdit", Value(flag));
    updateFromForm(vm, self);
    // updateFromForm can turn a numeric list row into a plain entry. Working the types out again
    // gives it back the type its kind calls for.
    getEditTypes(vm, self);
    Value v = view(vm, self);
    for (std::size_t n = 1; n <= v.array().size(); ++n) {
        Value r = v.array().at(n);
        const std::string field = textOf(cell(rowAt(vm, self, static_cast<int>(n)), kRowName));
        // Outside editing the cell is true for each row, so the colour for closed fields set up by
        // SetColor appears only while the grid is being edited.
        setCell(r, 4, Value(flag ? access(vm, self, field) : true));
    }
    const Value brw = brwOf(vm, self);
    const Value cols = brw.isObject() ? get(vm, brw, "aCols") : Value();
    if (cols.isArray()) {
        Value types = get(vm, self, "aTypes");
        if (!flag) {
            // The columns' edit types are saved only when editing is left, or when none were saved
            // yet. A second SetEdit(false) would otherwise save the zeros written just below, and
            // the next SetEdit(true) would restore a grid that cannot be edited.
            if (was || !types.isArray()) {
                types = Value::newArray();
                for (const Value& c : cols.array().items()) types.array().push(get(vm, c, "nEditType"));
                put(vm, self, "aTypes", types);
            }
            for (const Value& c : cols.array().items()) quiet(vm, c, "_nEditType", {Value(0)});
        } else {
            for (std::size_t n = 1; n <= cols.array().size(); ++n)
                quiet(vm, cols.array().at(n), "_nEditType", {Value(numberOf(cell(types, static_cast<int>(n)), n == 2 ? 1 : 0))});
        }
    }
    common::runScriptHook(vm, "XSCROLLEDIT", {self, Value(flag), option.isNil() && flag ? Value(0) : option});
    if (brw.isObject()) {
        quiet(vm, brw, "GoTop");
        // GoTop comes first because iniGet prepares the value column for the row the grid stands
        // on.
        if (flag) iniGet(vm, self, columnAt(vm, self, 2));
    }
    redraw(vm, self);
    return true;
}

Value runButton(xbase::Vm& vm, const Value& self, int row, int gridRow) {
    if (row <= 0) row = numberOf(get(vm, self, "nAt"), 1);
    if (gridRow <= 0) gridRow = row;
    const Value data = rowAt(vm, self, row);
    if (!data.isArray()) return Value(false);
    const std::string field = trimmed(textOf(cell(data, kRowName)));
    // The view cell is read before and after the action. This reveals a change the action made
    // through the grid itself, without using the callback set below.
    const Value before = cell(cell(view(vm, self), row), 2);
    kit::ZxSettings zx(vm);
    const Value owner = form(vm, self);
    if (registered(vm, "SETDBSERVER")) vm.call("SETDBSERVER", {owner.isObject() ? get(vm, owner, "oDb") : Value()});
    put(vm, self, "nAt", Value(row));
    put(vm, self, "nRow", Value(gridRow));
    zx.set("oTxScroll", self);
    zx.set("lLbxTable", Value(false));
    put(vm, self, "lAutomatic", Value(false));
    // The callback for a value picked in a list window. It keeps the field's name and not the row
    // number, and looks the row up when the pick arrives. The value is stored without a check and
    // the row is marked as passed, which clears an earlier refusal.
    zx.set("bLbxRun", Value(xbase::Block::native(
                          [self, field](xbase::Vm& vm, std::span<const Value> args) {
                              const Value v = args.empty() ? Value() : args[0];
                              const int at = rowOf(vm, self, field);
                              putData(vm, self, Value(2), v, at, field, false);
                              Value r = rowAt(vm, self, at);
                              setCell(r, kRowChecked, Value(true));
                              return Value(true);
                          },
                          "{|uValue| oScrollGet:Put(cField, uValue)}")));
    // The NIL column makes validCol return the action's own result and leave the row's check mark
    // alone.
    const Value result = validCol(vm, self, cell(data, kRowAction), Value(), false, row, field, before);
    put(vm, self, "nRow", Value(row));
    const Value after = cell(cell(view(vm, self), row), 2);
    // The action changed the shown value directly, so it still has to reach the form and the row.
    // When nothing changed, an earlier check mark stays.
    if (!sameValue(vm, before, after)) {
        putData(vm, self, Value(2), after, row, field, false);
        Value r = data;
        setCell(r, kRowChecked, Value(true));
    }
    if (const Value focus = get(vm, self, "oFocus"); focus.isObject()) zx.set("oFocus", focus);
    // The server chosen for the action is given up again, so later calls do not go on using the
    // form's.
    if (registered(vm, "SETDBSERVER")) vm.call("SETDBSERVER", {Value()});
    return result;
}

// ---- the grid control -------------------------------------------------------------

template <class F>
Value nativeBlock(F f, std::string text) {
    return Value(xbase::Block::native(std::move(f), std::move(text)));
}

// Gives oBrw only when it really is a grid control, and NIL otherwise. Callers can therefore run
// without a grid by testing for an object.
Value brwOf(xbase::Vm& vm, const Value& self) {
    const Value brw = get(vm, self, "oBrw");
    return kit::GridControl::of(brw) != nullptr ? brw : Value();
}

// The grid's columns (aCols); the value column is the second.
Value columnAt(xbase::Vm& vm, const Value& self, int n) {
    const Value brw = brwOf(vm, self);
    return brw.isObject() ? cell(get(vm, brw, "aCols"), n) : Value();
}

// The data row the grid stands on (1 without a grid).
int selectedRow(xbase::Vm& vm, const Value& self) {
    const Value brw = brwOf(vm, self);
    return brw.isObject() ? numberOf(get(vm, brw, "nArrayAt"), 1) : numberOf(get(vm, self, "nAt"), 1);
}
int selectedGridRow(xbase::Vm& vm, const Value& self) {
    const Value brw = brwOf(vm, self);
    return brw.isObject() ? numberOf(get(vm, brw, "nRowSel"), 1) : numberOf(get(vm, self, "nRow"), 1);
}

// Puts the grid on a data row, keeping it on the same line of the page
// when it can.
void selectRow(xbase::Vm& vm, const Value& self, int row) {
    // The data source moves by the difference, not to an absolute position: from row 5 to row 2 it
    // skips -3. Standing on the row already, it is only drawn again, which callers rely on to show
    // changed cells.
    kit::GridControl* g = kit::GridControl::of(brwOf(vm, self));
    if (g == nullptr || row < 1) return;
    const int at = selectedRow(vm, self);
    if (at != row) {
        g->source().skip(row - at);
        g->settle();
    }
    g->refreshCurrent();
}

void killEdit(xbase::Vm& vm, const Value& self) {
    const Value column = columnAt(vm, self, 2);
    // An editor is either an entry or a list, so both members are examined. They are cleared
    // afterwards in any case, so that no later call takes a closed editor for an open one.
    if (column.isObject() && (get(vm, column, "oEditGet").isObject() || get(vm, column, "oEditLbx").isObject()))
        kit::closeCellEditor(column);
    if (column.isObject()) {
        put(vm, column, "oEditGet", Value());
        put(vm, column, "oEditLbx", Value());
    }
}

Value putRefresh(xbase::Vm& vm, const Value& self, const Value& column, int row, const Value& value, bool move,
                 int gridRow, bool set);

// The value column's post-edit while a row is edited: the value stored
// and the reference refreshed. With `checked` (a row with a button, whose
// column has no check of its own) the row's check decides first, and a
// refused value is not stored.
Value postEditBlock(const Value& keep, bool checked) {
    return nativeBlock(
        [keep, checked](xbase::Vm& v, std::span<const Value> args) {
            const Value col = args.empty() ? Value() : args[0];
            const Value value = args.size() > 1 ? args[1] : Value();
            // The row is asked for when the block runs, since the block outlives the moment in
            // which it was made.
            const int at = selectedRow(v, keep);
            const bool ok = !checked || validCol(v, keep, cell(rowAt(v, keep, at), kRowValid), col, true, at, "", value).logical();
            // No check is asked of putData: the value has passed either the line above or the
            // column's own bEditValid, and a second check would show its error twice.
            if (ok) putData(v, keep, col, value, at, "", false);
            // The row is drawn again even after a refusal, but the steps that follow an accepted
            // entry are taken only when `ok` is true.
            putRefresh(v, keep, col, at, value, ok, 0, false);
            if (!checked)
                if (kit::GridControl* g = kit::GridControl::of(brwOf(v, keep))) g->setFocus();
            return Value(ok);
        },
        "{|o, x| oScrollGet:PutData(o, x), oScrollGet:PutRefresh(o, nAt, x, .T.)}");
}

// IniGet(column): prepares the edit of the current row.
bool iniGet(xbase::Vm& vm, const Value& self, const Value& column) {
    // False means there was nothing to prepare: no rows, no such row, or a grid not in edit mode.
    // A row that may not be edited still answers true, after the grid has been moved off it.
    if (rows(vm, self).array().size() == 0) return false;
    const int row = selectedRow(vm, self);
    Value data = rowAt(vm, self, row);
    if (!data.isArray()) return false;
    const std::string field = trimmed(textOf(cell(data, kRowName)));
    // The row may have been typed before the form had a value; a logical found now makes it a list
    // of two choices.
    if (formGet(vm, self, field).isLogical()) setCell(data, kRowType, Value(2));
    const Value brw = brwOf(vm, self);
    if (column.isObject()) {
        // One column serves all rows, so the choices of the row edited before have to be removed
        // first.
        put(vm, column, "aEditListTxt", Value());
        put(vm, column, "aEditListBound", Value());
    }
    if (brw.isObject()) put(vm, brw, "nMarqueeStyle", Value(2));
    // Evaluated before lEdit is looked at, so whatever the When expression does besides answering
    // also happens while the record is only shown.
    Value when = validCol(vm, self, cell(data, kRowWhen), column, false, row, field, Value());
    bool may = !when.isLogical() || when.logical();
    if (!get(vm, self, "lEdit").logical()) return false;
    if (numberOf(cell(data, kRowType), 1) == 0 || !access(vm, self, field)) may = false;
    if (!may) {
        if (column.isObject()) quiet(vm, column, "_nEditType", {Value(0)});
        if (kit::GridControl* g = kit::GridControl::of(brw)) {
            // Closed rows are passed over in the direction of travel. With the last editable row
            // at 3, row 4 sends the grid down; with it at 5, row 4 sends it up. nLastRow is not
            // changed by a closed row, so several in a row are crossed the same way.
            if (numberOf(get(vm, self, "nLastRow"), 0) < row) g->goDown();
            else g->goUp();
            g->refreshAll();
        }
        return true;
    }
    const int type = numberOf(cell(data, kRowType), 1);
    put(vm, self, "nLastRow", Value(row));
    const Value owner = form(vm, self);
    if (owner.isObject() && xbase::hasMessage(owner, "SetMsg")) quiet(vm, owner, "SetMsg", {Value(textOf(cell(data, kRowMessage)))});
    if (!column.isObject()) return true;
    put(vm, column, "cEditPicture", Value(textOf(cell(data, kRowPicture))));
    // An editor left open belongs to the row before, and is closed before the column gets the
    // blocks of this one.
    if (get(vm, column, "oEditGet").isObject()) kit::closeCellEditor(column);
    const Value keep = self;
    if (type == 5) {
        // A row with a button is checked in its post-edit block. The column's own check has to go,
        // or the value would be checked twice.
        put(vm, column, "bEditValid", Value());
        put(vm, column, "bEditBlock",
            nativeBlock(
                [keep](xbase::Vm& v, std::span<const Value>) {
                    return runButton(v, keep, selectedRow(v, keep), selectedGridRow(v, keep));
                },
                "{|| oScrollGet:RunButton(oBrw:nColSel, nAt, nRow)}"));
        put(vm, column, "bOnPostEdit", postEditBlock(keep, true));
    } else {
        // Clears the action of a button row prepared earlier; validCol would otherwise run it
        // after a refusal in this row.
        put(vm, column, "bEditBlock", Value());
        put(vm, column, "bEditValid",
            nativeBlock(
                [keep](xbase::Vm& v, std::span<const Value> args) {
                    const int at = selectedRow(v, keep);
                    return validCol(v, keep, cell(rowAt(v, keep, at), kRowValid), columnAt(v, keep, 2), true, at, "",
                                    args.empty() ? Value() : args[0]);
                },
                "{|x| oScrollGet:ValidCol(bValid, oCol, .T.)}"));
        put(vm, column, "bOnPostEdit", postEditBlock(keep, false));
        if (type == 2) {
            // The texts and the bound values are matched by position: "Si" stands for true and
            // "No" for false, so the field receives a logical and not the text shown.
            if (formGet(vm, self, field).isLogical() || cell(data, kRowValue).isLogical()) {
                put(vm, column, "aEditListTxt", Value(Array::of({Value("Si"), Value("No")})));
                put(vm, column, "aEditListBound", Value(Array::of({Value(true), Value(false)})));
            } else if (const Value o = options(vm, self, field); o.isArray()) {
                // The column gets copies, so a change it makes to its lists does not reach the
                // array that GETOPTIONS returned.
                put(vm, column, "aEditListTxt", xbase::cloneDeep(o));
                put(vm, column, "aEditListBound", xbase::cloneDeep(o));
            }
        }
    }
    // Set on each editable row, since a closed row passed before may have left the column at 0.
    quiet(vm, column, "_nEditType", {Value(type)});
    return true;
}

// PostGet(column): the editor takes the focus and is named after the field.
void postGet(xbase::Vm& vm, const Value& self, const Value& column) {
    if (!column.isObject()) return;
    const Value editor = get(vm, column, "oEditGet");
    if (!editor.isObject()) return;
    const std::string field = trimmed(textOf(cell(rowAt(vm, self, selectedRow(vm, self)), kRowName)));
    // PUTFROMLBX reads this name to find the row when it is not given one.
    if (xbase::hasMessage(editor, "cVarName")) put(vm, editor, "cVarName", Value(field));
    if (kit::Window* w = kit::Window::of(editor)) w->setFocus();
}

Value putRefresh(xbase::Vm& vm, const Value& self, const Value& column, int row, const Value& value, bool move,
                 int gridRow, bool set) {
    (void)column;
    // Brings the grid up to date after a store. `set` also writes the value to the form and
    // returns to the row the grid stood on; `move` goes on to what follows an accepted entry. The
    // result is true only when `move` was asked for and the row exists.
    if (row <= 0) row = selectedRow(vm, self);
    Value data = rowAt(vm, self, row);
    if (!data.isArray()) return Value(false);
    const std::string field = trimmed(textOf(cell(data, kRowName)));
    const Value brw = brwOf(vm, self);
    const int previous = selectedRow(vm, self);
    {
        // The field's new value is visible by name while the reference is computed, even if the
        // form has not received it yet.
        xbase::CallFrame frame(vm, "TXSCROLL:PUTREFRESH", true);
        vm.memvars().declarePrivate(*vm.symbol(upperTrim(field)), value);
        if (!cell(data, kRowValue).isLogical()) setViewCell(vm, self, row, 3, reference(vm, self, row));
    }
    selectRow(vm, self, row);
    if (set) {
        redraw(vm, self);
        selectRow(vm, self, previous);
        setCell(data, kRowChecked, Value(true));
        // The form gets the value twice: through Set by field name, and by assigning the member of
        // that name, whose message is the name with a leading underscore.
        formSet(vm, self, field, value);
        const Value owner = form(vm, self);
        if (owner.isObject()) quiet(vm, owner, "_" + field, {value});
    }
    if (!move) return Value(false);
    kit::GridControl* g = kit::GridControl::of(brw);
    if (g != nullptr && (gridRow > 0 ? gridRow : g->rowSel()) >= g->metrics().pageRows) g->setFocus();
    const int last = static_cast<int>(rows(vm, self).array().size());
    Value post = get(vm, self, "bPostEdit");
    // bPostEdit may be given as text, which is compiled at each use; the member itself keeps the
    // text.
    if (post.isText() && !trimmed(post.text()).empty()) post = compiled(vm, post);
    // Only an accepted entry in the last row completes the record, and only a true answer from the
    // block goes further. A new record then starts over with fresh values and the form's focus is
    // remembered; another option ends the editing and closes the editor.
    if (row == last && post.isBlock()) {
        const Value done = vm.eval(post, {self});
        if (done.isLogical() && done.logical()) {
            put(vm, self, "lAutomatic", Value(false));
            const Value owner = form(vm, self);
            if (formOption(vm, self) == 1) {
                updateFromForm(vm, self);
                const Value focused = owner.isObject() ? get(vm, owner, "oFocus") : Value();
                put(vm, self, "oFocus", focused);
                kit::ZxSettings(vm).set("oFocus", focused);
            } else {
                setEdit(vm, self, false, Value());
                killEdit(vm, self);
            }
        }
    }
    return Value(true);
}

// KeyDown(key): Enter prepares the row once and notes a second Enter on
// the last row; F6 runs the action of a row with a button; any other key
// goes to the form's window.
Value keyDown(xbase::Vm& vm, const Value& self, int key) {
    const Value brw = brwOf(vm, self);
    const int option = formOption(vm, self);
    if (key == 13 && option != 0) {
        // lInit tells whether Enter has already prepared a row since the last load. The first
        // Enter prepares and sets it, so lAutoSave can become true only from the second one on,
        // and only in the last row.
        const bool before = get(vm, self, "lInit").logical();
        if (!before && brw.isObject()) iniGet(vm, self, columnAt(vm, self, 2));
        const bool last = selectedRow(vm, self) == static_cast<int>(rows(vm, self).array().size());
        put(vm, self, "lAutoSave", Value(before && last));
        put(vm, self, "lInit", Value(true));
        return Value();
    }
    const int row = selectedRow(vm, self);
    const Value data = rowAt(vm, self, row);
    // A grid without its control has no selected column and is treated as standing on the value.
    const bool onValue = !brw.isObject() || numberOf(get(vm, brw, "nColSel"), 2) == 2;
    if (key == 117 && get(vm, self, "lEdit").logical() && onValue && numberOf(cell(data, kRowType), 1) == 5) {
        trace(vm, {Value("F6"), cell(data, kRowType)});
        runButton(vm, self, row, selectedGridRow(vm, self));
        // The action may have moved the grid; it is put back on the row the button belongs to.
        selectRow(vm, self, row);
        return Value(true);
    }
    const Value owner = form(vm, self);
    const Value wnd = owner.isObject() ? get(vm, owner, "oWnd") : Value();
    if (wnd.isObject()) {
        const Value block = get(vm, wnd, "bKeyDown");
        // The window's block is given the key, 0 in place of the flags, and the window. Its result
        // is returned to the grid.
        if (block.isBlock()) return vm.eval(block, {Value(key), Value(0), wnd});
    }
    return Value();
}

// The value column: its shown text through the row's picture, editable,
// stored with a check.
void valueColumn(xbase::Vm& vm, const Value& self, const Value& column) {
    const Value keep = self;
    // The same block draws the whole column, since it asks for the row each time it runs. A row
    // without a picture, or with a NIL value, is shown through displayText and TRANSFORM is not
    // called.
    put(vm, column, "bStrData",
        nativeBlock(
            [keep](xbase::Vm& v, std::span<const Value>) {
                const int at = selectedRow(v, keep);
                const Value value = cell(cell(view(v, keep), at), 2);
                const std::string picture = trimmed(textOf(cell(rowAt(v, keep, at), kRowPicture)));
                if (picture.empty() || value.isNil()) return Value(kit::displayText(v, value));
                return v.call("TRANSFORM", {value, Value(picture)});
            },
            "{|| TRANSFORM(aView[nAt][2], aData[nAt][10])}"));
    // The editor starts from the view's cell, not the row's value, so for a row with options it
    // begins with the text the user sees.
    put(vm, column, "bEditValue",
        nativeBlock([keep](xbase::Vm& v, std::span<const Value>) { return cell(cell(view(v, keep), selectedRow(v, keep)), 2); },
                    "{|| aView[nAt][2]}"));
    put(vm, column, "lWidth", Value(true));
    // The post-edit in force until iniGet prepares a row. It lets putData make the check, because
    // no bEditValid is set yet; iniGet then replaces it with a version that does not check again.
    put(vm, column, "bOnPostEdit",
        nativeBlock(
            [keep](xbase::Vm& v, std::span<const Value> args) {
                return putData(v, keep, args.empty() ? Value(2) : args[0], args.size() > 1 ? args[1] : Value(),
                               selectedRow(v, keep), "", true);
            },
            "{|o, x| oScrollGet:PutData(o, x)}"));
    put(vm, column, "bInitGet",
        nativeBlock([keep](xbase::Vm& v, std::span<const Value> a) { return Value(iniGet(v, keep, a.empty() ? Value() : a[0])); },
                    "{|o| oScrollGet:IniGet(o)}"));
    put(vm, column, "bPostGet",
        nativeBlock(
            [keep](xbase::Vm& v, std::span<const Value> a) {
                postGet(v, keep, a.empty() ? Value() : a[0]);
                return Value();
            },
            "{|o| oScrollGet:PostGet(o)}"));
    quiet(vm, column, "_nEditType", {Value(1)});
}

// The grid takes the view as its data; columns, widths and style.
void gridColumns(xbase::Vm& vm, const Value& self, const Value& brw) {
    quiet(vm, brw, "SetArray", {view(vm, self)});
    // Only style 1, the default, changes the marker and the divider lines; with another style the
    // control keeps what it has.
    if (numberOf(get(vm, self, "nStyle"), 1) == 1) {
        put(vm, brw, "nMarqueeStyle", Value(3));
        put(vm, brw, "nColDividerStyle", Value(1));
        put(vm, brw, "nRowDividerStyle", Value(1));
    }
    put(vm, brw, "lHScroll", Value(false));
    put(vm, brw, "lFastEdit", Value(true));
    put(vm, brw, "nFreeze", Value(3));
    const Value cols = get(vm, brw, "aCols");
    const char* headers[] = {"Nombre del Campo", "Valor", "Referencia"};
    // View rows have four cells but only the first three are columns to read. The fourth, the
    // access flag, gets no header, and makeControl removes its column.
    for (std::size_t n = 1; cols.isArray() && n <= cols.array().size() && n <= 3; ++n) {
        const Value c = cols.array().at(n);
        put(vm, c, "cHeader", Value(headers[n - 1]));
        put(vm, c, "nWidth", Value(170));
        if (n == 2) valueColumn(vm, self, c);
    }
}

bool makeControl(xbase::Vm& vm, const Value& self, const Value& parent, const Value& font) {
    // False is not an error for the caller: gridNew then builds only the view, and values can
    // still be stored and read without a control on screen.
    if (!parent.isObject() || !registered(vm, "TXBROWSE")) return false;
    try {
        const Value brw = newKit(vm, "TXBROWSE", {parent});
        if (kit::GridControl::of(brw) == nullptr) return false;
        // Must be set before setValues is called below, which finds the control through it and
        // sets up the columns only if it is there.
        put(vm, self, "oBrw", brw);
        if (font.isObject()) quiet(vm, brw, "SetFont", {font});
        const Value keep = self;
        // The events are sent to the grid as messages by name and not as direct calls, so a method
        // that replaces one of these is the one that runs.
        put(vm, brw, "bGotFocus",
            nativeBlock([keep](xbase::Vm& v, std::span<const Value>) { return v.send(keep, "GotFocus"); },
                        "{|| oScrollGet:GotFocus()}"));
        put(vm, brw, "bKeyDown",
            nativeBlock(
                [keep](xbase::Vm& v, std::span<const Value> a) {
                    return v.send(keep, "KeyDown", {a.empty() ? Value(0) : a[0]});
                },
                "{|nKey| oScrollGet:KeyDown(nKey)}"));
        put(vm, brw, "bKeyChar",
            nativeBlock(
                [keep](xbase::Vm& v, std::span<const Value> a) {
                    return v.send(keep, "RunKey", {a.empty() ? Value(0) : a[0]});
                },
                "{|nKey| oScrollGet:RunKey(nKey)}"));
        put(vm, brw, "bRClicked",
            nativeBlock(
                [keep](xbase::Vm& v, std::span<const Value>) {
                    const bool design = kit::ZxSettings(v).logical("lDaRurav", false);
                    put(v, keep, "lDesign", Value(design));
                    common::runScriptHook(v, design ? "XSCROLL" : "XSCROLLRCLICK", {keep});
                    return Value();
                },
                "{|| oScrollGet:RClicked()}"));
        put(vm, brw, "bChange",
            nativeBlock(
                [keep](xbase::Vm& v, std::span<const Value>) {
                    // When the row changes, the old editor is closed first, and then the column is
                    // prepared for the new row. In the other order the editor just prepared would
                    // be the one closed.
                    put(v, keep, "nRow", Value(selectedRow(v, keep)));
                    killEdit(v, keep);
                    iniGet(v, keep, columnAt(v, keep, 2));
                    if (kit::GridControl* g = kit::GridControl::of(brwOf(v, keep))) g->refreshCurrent();
                    return Value();
                },
                "{|| oScrollGet:IniGet(oCol)}"));
        setValues(vm, self, false, false);
        quiet(vm, brw, "CreateFromCode");
        quiet(vm, brw, "Move", {Value(40), Value(0), Value(300), Value(200)});
        // The columns' types are noted while they are still the original ones, so SetEdit can
        // restore them after a period without editing.
        Value types = Value::newArray();
        const Value cols = get(vm, brw, "aCols");
        for (const Value& c : cols.isArray() ? cols.array().items() : std::vector<Value>{})
            types.array().push(get(vm, c, "nEditType"));
        put(vm, self, "aTypes", types);
        if (const Value first = cell(cols, 1); first.isObject()) {
            put(vm, first, "nDataStrAlign", Value(1));
            put(vm, first, "nHeadStrAlign", Value(1));
        }
        // ADEL moves the columns after the fourth one down and ASIZE then cuts the array to three;
        // ADEL alone would leave an empty last element. Only the column goes, and the access flag
        // stays in the view.
        if (cols.isArray() && cols.array().size() >= 4) {
            vm.call("ADEL", {cols, Value(4)});
            vm.call("ASIZE", {cols, Value(3)});
        }
        return true;
    } catch (const xbase::ErrorSignal&) {
        // A control that failed half way is dropped, so brwOf returns NIL and the grid goes on
        // without one.
        put(vm, self, "oBrw", Value());
        return false;
    }
}

// ---- the class ----------------------------------------------------------------------

void gridNew(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    kit::ZxSettings zx(vm);
    put(vm, self, "aView", Value::newArray());
    put(vm, self, "aData", Value::newArray());
    put(vm, self, "aEditType", Value::newArray());
    put(vm, self, "aEditTypeC", Value::newArray());
    put(vm, self, "lEdit", Value(true));
    put(vm, self, "cTable", Value(textOf(a[1])));
    put(vm, self, "nLastRow", Value(0));
    put(vm, self, "nRow", Value(1));
    put(vm, self, "nAt", Value(1));
    put(vm, self, "lInit", Value(false));
    put(vm, self, "lAutoSave", Value(false));
    put(vm, self, "nStyle", Value(numberOf(a[8], 1)));
    zx.set("oScrollGet", self);
    // The form, the table and the file name have to be in place before loadValues, which asks the
    // form about the fields and reads their values from it.
    if (a[6].isObject()) put(vm, self, "oForm", a[6]);
    std::string file = textOf(a[2]);
    // A name without a dot gets the extension: "clients" becomes "clients.Scg". The text is also
    // the key under which getEditTypes finds the loaded list.
    if (file.find('.') == std::string::npos) file += ".Scg";
    put(vm, self, "cFileScg", Value(file));
    // The names are kept in one normal form with a comma after each, as in "A,B,"; dictionaryRows
    // splits them again with the same function.
    std::string excluded;
    for (const std::string& n : excludedNames(textOf(a[3]))) excluded += n + ",";
    put(vm, self, "cExcluye", Value(excluded));
    bool loaded = false;
    try {
        loaded = loadValues(vm, self, false);
    } catch (const xbase::ErrorSignal& e) {
        // An error while loading does not stop the form. The field and texts noted by loadValues
        // and compileRow are shown with the call stack, `loaded` stays false, and the rows come
        // from the dictionary.
        put(vm, self, "lError", Value(true));
        const auto line = [&](std::string_view label, std::string_view member) {
            return std::string(label) + textOf(get(vm, self, member)) + std::string(kCrLf);
        };
        common::showMensajeErr(vm,
                               line("Campo : ", "cField") + line("Refere: ", "cRefere") + line("Accion: ", "cAction") +
                                   line("When  : ", "cWhen") + line("cValid: ", "cValid") + e.what() +
                                   std::string(kCrLf) + xbase::callStackText(vm.callStack(), 0, vm.callStack().size()),
                               textOf(get(vm, self, "cField")));
    }
    if (!loaded) {
        dictionaryRows(vm, self);
        const Value data = rows(vm, self);
        // Dictionary rows are entered in the list as well, so getEditTypes finds an entry for this
        // file.
        fieldGrids(vm).loaded.array().push(
            Value(Array::of({get(vm, self, "cFileScg"), data, xbase::cloneDeep(data), self, view(vm, self)})));
    }
    // makeControl fills the view itself when it succeeds, so this is done here only when there is
    // no control.
    if (!makeControl(vm, self, a[4], a[7])) setValues(vm, self, false, false);
    a.ret(self);
}

std::string fieldArg(Args& a, int n) { return a.isText(n) ? trimmed(a.text(n)) : std::string(); }

void gridPut(Args& a) {
    xbase::Vm& vm = a.vm();
    const int row = rowOf(vm, a.self(), fieldArg(a, 1));
    // Stores without a check, into the value column unless the third argument names another. A
    // field without a row is ignored and the answer is still true.
    if (row > 0) putData(vm, a.self(), Value(numberOf(a[3], 2)), a[2], row, fieldArg(a, 1), false);
    if (a.logical(4, false)) redraw(vm, a.self());
    a.ret(Value(true));
}

void gridSetFromForm(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const int row = rowOf(vm, self, fieldArg(a, 1));
    if (row > 0) {
        // Takes a value the form already has, so only the row and the view change. Nothing is sent
        // back to the form and no check is made.
        Value r = rowAt(vm, self, row);
        setCell(r, kRowValue, a[2]);
        setViewCell(vm, self, row, 2, shown(a[2]));
        if (a.logical(3, true)) redraw(vm, self);
    }
    a.ret(Value());
}

void gridGetValue(Args& a) {
    xbase::Vm& vm = a.vm();
    const int row = rowOf(vm, a.self(), fieldArg(a, 1));
    // Reads the view and not the row: a logical comes back as "Si" or "No", and column 3 gives the
    // reference. A field without a row gives NIL.
    a.ret(row > 0 ? cell(cell(view(vm, a.self()), row), numberOf(a[2], 2)) : Value());
}

void gridImport(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const int row = rowOf(vm, self, fieldArg(a, 1));
    const int col = numberOf(a[3], 2);
    if (row > 0 && col >= 1 && col <= 3) {
        putData(vm, self, Value(col), a[2], row, fieldArg(a, 1), false);
        // Follows the store because the reference expression works on the value the form now has.
        setViewCell(vm, self, row, 3, reference(vm, self, row));
        put(vm, self, "nAt", Value(row));
        redraw(vm, self);
        selectRow(vm, self, row);
        if (kit::Window* w = kit::Window::of(brwOf(vm, self))) w->setFocus();
    }
    a.ret(Value());
}

// A value typed into the value column and not yet posted (the save key
// pressed in the editor) is stored and checked as Enter would store it.
void commitOpenEdit(xbase::Vm& vm, const Value& self) {
    const Value column = columnAt(vm, self, 2);
    if (!column.isObject()) return;
    const Value editor = get(vm, column, "oEditGet");
    if (!editor.isObject()) return;
    kit::GetControl* g = kit::GetControl::of(editor);
    // Nothing typed: the editor only goes (the form's value stays).
    if (g == nullptr || g->destroyed() || !g->editor().changed()) {
        kit::closeCellEditor(column);
        return;
    }
    // The typed text has to be taken into the editor's variable first; VarGet reads the variable,
    // which otherwise would still hold the value from before typing.
    g->assign();
    const Value value = quiet(vm, editor, "VarGet");
    const int row = selectedRow(vm, self);
    const Value shown = putData(vm, self, column, value, row, "", true);
    // A logical false means refused. An accepted logical field cannot be mistaken for this,
    // because putData returns it as the text "No". After a refusal the row's false mark remains
    // for ChkSave to find.
    if (!(shown.isLogical() && !shown.logical())) {
        Value data = rowAt(vm, self, row);
        setCell(data, kRowChecked, Value(true));
        putRefresh(vm, self, column, row, value, false, 0, true);
    }
    kit::closeCellEditor(column);
}

// ChkSave(): false, with the field's error shown, while a row's last check
// failed; the form refuses to save then.
void gridChkSave(Args& a) {
    xbase::Vm& vm = a.vm();
    // The open editor is dealt with first, so that a value refused just now already counts in the
    // search for a failed row.
    commitOpenEdit(vm, a.self());
    const int row = failedRow(vm, a.self());
    if (row == 0) return a.ret(Value(true));
    const Value data = rowAt(vm, a.self(), row);
    common::showMensajeErr(vm,
                           "No se puede grabar: el valor de " + trimmed(textOf(cell(data, kRowDescri))) + " (" +
                               textOf(cell(data, kRowName)) + ") no fue aceptado" + std::string(kCrLf) +
                               textOf(cell(data, kRowError)),
                           textOf(cell(data, kRowName)));
    put(vm, a.self(), "nAt", Value(row));
    a.ret(Value(false));
}

void gridEnd(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const Value brw = get(vm, self, "oBrw");
    // The control is ended while the members still exist, since closing it may call back into the
    // grid. After that the references are dropped, which also undoes the link between form and
    // grid.
    if (brw.isObject()) xbase::sendQuietly(vm, brw, "End");
    for (const char* m : {"oBrw", "aData", "aView", "aTypes", "oForm"}) put(vm, self, m, Value());
    a.ret(Value(true));
}

Value yes(Args& a) {
    a.ret(Value(true));
    return Value(true);
}


// The column a method names: a column object, or its number.
Value columnArg(Args& a, int n) { return a.isObject(n) ? a[n] : columnAt(a.vm(), a.self(), numberOf(a[n], 2)); }

// SetSize(aWidths): widths from the first column; a NIL third width takes
// the reference column away.
void gridSetSize(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value brw = brwOf(vm, a.self());
    if (!brw.isObject() || !a.isArray(1)) return a.ret(Value());
    Value cols = get(vm, brw, "aCols");
    const xbase::Array& widths = a[1].array();
    // An entry that is not a number leaves that column's width as it is, and extra entries are
    // ignored.
    for (std::size_t n = 1; n <= widths.size() && n <= cols.array().size(); ++n)
        if (widths.at(n).isNumber()) put(vm, cols.array().at(n), "nWidth", widths.at(n));
    // With three columns, {200, 150} and {200, 150, NIL} both end with two; {200, 150, 100} keeps
    // all three. Once removed, the column is not brought back by a later call.
    if (cols.array().size() == 3 && (widths.size() < 3 || widths.at(3).isNil())) vm.call("ASIZE", {cols, Value(2)});
    redraw(vm, a.self());
    a.ret(Value());
}

Value colourPair(const Value& text, const Value& back) {
    // The control expects the pair as text colour first, then background. SetColor takes its
    // arguments the other way round and swaps them when it calls this.
    return nativeBlock([text, back](xbase::Vm&, std::span<const Value>) { return Value(Array::of({text, back})); },
                       "{|| {nClrText, nClrPane}}");
}

void gridSetColorHead(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value brw = brwOf(vm, a.self());
    if (!brw.isObject()) return a.ret(Value());
    const Value cols = get(vm, brw, "aCols");
    for (const Value& c : cols.array().items()) put(vm, c, "bClrHeader", colourPair(a[1], a[2]));
    if (a.isObject(3)) put(vm, brw, "oFont", a[3]);
    redraw(vm, a.self());
    a.ret(Value());
}

// SetColor(back, text, column, odd back, font)
void gridSetColor(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const Value brw = brwOf(vm, self);
    if (!brw.isObject()) return a.ret(Value());
    const Value cols = get(vm, brw, "aCols");
    const Value back = a[1], text = a[2], odd = a[4];
    // Read when the colours are set, so a later change of the setting has no effect until SetColor
    // is called again.
    const Value off = kit::ZxSettings(vm).get("nClrScrollOff");
    for (std::size_t n = 1; n <= cols.array().size(); ++n) {
        // A number as third argument limits the call to that column; without one all columns are
        // coloured.
        if (a.isNumber(3) && static_cast<int>(n) != numberOf(a[3], 0)) continue;
        // Without a colour for odd rows one fixed pair is enough, and closed fields are then not
        // marked by colour.
        if (odd.isNil()) {
            put(vm, cols.array().at(n), "bClrStd", colourPair(text, back));
            continue;
        }
        put(vm, cols.array().at(n), "bClrStd",
            nativeBlock(
                [self, back, text, odd, off](xbase::Vm& v, std::span<const Value>) {
                    const int at = selectedRow(v, self);
                    const bool allowed = cell(cell(view(v, self), at), 4).isLogical()
                                             ? cell(cell(view(v, self), at), 4).logical()
                                             : true;
                    // Row 2 gets `back` and row 3 gets `odd`. A field that may not be edited keeps
                    // the background of its row and changes only the text colour; a view row whose
                    // fourth cell is not logical counts as allowed.
                    return Value(Array::of({allowed ? text : off, at % 2 == 0 ? back : odd}));
                },
                "{|| {nClrText, nClrPane}}"));
    }
    if (a.isObject(5)) quiet(vm, brw, "SetFont", {a[5]});
    redraw(vm, self);
    a.ret(Value());
}

// SetDesign(): hands the grid to the designer script and closes the form.
void gridSetDesign(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // A second call while the design is on does nothing, so the script is not started twice.
    if (get(vm, self, "lDesign").logical()) return a.ret(Value());
    put(vm, self, "lDesign", Value(true));
    common::runScriptHook(vm, "XSCROLL", {self});
    const Value owner = form(vm, self);
    if (owner.isObject()) {
        // Set before Close is sent, so the form already has it when it closes.
        quiet(vm, owner, "_lAutoClose", {Value(true)});
        quiet(vm, owner, "Close");
    }
    a.ret(Value());
}

void gridGotFocus(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value brw = brwOf(vm, a.self());
    if (brw.isObject()) {
        put(vm, brw, "lDownAuto", Value(true));
        // Keyboard entry belongs in the value column, so it is selected when the grid receives the
        // focus with another column active.
        if (numberOf(get(vm, brw, "nColSel"), 0) != 2) quiet(vm, brw, "SelectCol", {Value(2)});
    }
    a.ret(Value(true));
}

void gridSetFocus(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value focus = get(vm, a.self(), "oFocus");
    if (focus.isObject()) {
        // An application's own ZXFOCUS takes precedence over setting the focus directly.
        if (registered(vm, "ZXFOCUS")) vm.call("ZXFOCUS", {focus});
        else if (kit::Window* w = kit::Window::of(focus)) w->setFocus();
    }
    a.ret(Value());
}

// SCROLLGET(table, list, excluded, parent, n, form, font, style)
void fnScrollGet(Args& a) {
    xbase::Vm& vm = a.vm();
    kit::ZxSettings zx(vm);
    // The colour for closed fields gets a default only if the application has set none.
    if (zx.get("nClrScrollOff").isNil()) zx.set("nClrScrollOff", Value(8421504));
    std::vector<Value> args;
    // The eight arguments are passed on by position. Omitted ones arrive in New as NIL, which
    // there selects the defaults.
    for (int n = 1; n <= 8; ++n) args.push_back(a[n]);
    a.ret(vm.send(vm.call("TXSCROLL"), "New", args));
}

// ZXEDIT:ScrollGet(table, list, excluded, parent, n, font, style)
void formScrollGet(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // The grid needs a parent, so a form that has neither window nor dialog yet creates its window
    // first.
    if (get(vm, self, "oWnd").isNil() && get(vm, self, "oDlg").isNil()) quiet(vm, self, "CreateWindow");
    const Value table = a.isText(1) ? a[1] : get(vm, self, "cTable");
    Value list = a[2];
    // When no list is named, the form's own file name without its folder is used.
    if (!list.isText() || trimmed(list.text()).empty()) {
        std::string file = textOf(get(vm, self, "cFileEdit"));
        if (const auto cut = file.find_last_of("\\/:"); cut != std::string::npos) file.erase(0, cut + 1);
        list = Value(file);
    }
    const Value parent = a[4].isObject() ? a[4] : kit::defaultWindow(vm);
    // This method has no argument for the form, so font and style are the sixth and seventh here
    // but the seventh and eighth of SCROLLGET, with the form itself inserted before them.
    const Value grid = vm.call("SCROLLGET", {table, list, a[3], parent, a[5].isNil() ? Value(1) : a[5], self, a[6], a[7]});
    Value grids = get(vm, self, "aScrollGets");
    if (!grids.isArray()) {
        grids = Value::newArray();
        put(vm, self, "aScrollGets", grids);
    }
    grids.array().push(grid);
    put(vm, grid, "oForm", self);
    // The grid made after the record was loaded shows that record, and
    // edits it when the form includes or modifies.
    const int option = numberOf(get(vm, self, "nOption"), 0);
    // SetEdit also runs updateFromForm, which is what fills the new grid with the record's values.
    vm.send(grid, "SetEdit", {Value(option == 1 || option == 3), Value(option)});
    a.ret(grid);
}

}  // namespace

void registerFieldGrid(xbase::Registry& reg) {
    auto b = reg.defineClass("TXSCROLL");
    const Value nil;
    for (const char* m :
         {"aData", "aDataOrg", "aView", "aTypes", "aEditType", "aEditTypeC", "nLastRow", "nStyle", "cFileScg",
          "cFileLang", "cTable", "cExcluye", "cMsgErr", "cSql", "cMsgErrLoad", "aMsgErr", "cRefere", "cAction",
          "cField", "cWhen", "cValid", "bLDblClick", "bRClicked", "bPostEdit", "bFor", "oForm", "oBrw", "nRow",
          "nAt", "oFocus", "lAutomatic", "lEdit", "lInit", "lAutoSave", "lMsgErr"})
        b.data(m, nil);
    b.data("lDesign", Value(false)).data("lError", Value(true)).data("lFieldNotFound", Value(false));
    b.method("New", &gridNew)
        .method("PutData",
                [](Args& a) {
                    // The column may come as the first or the third argument, the first having
                    // priority. Unlike Put, this method checks the value unless the seventh
                    // argument is false.
                    a.ret(putData(a.vm(), a.self(), a[1].isNil() ? a[3] : a[1], a[2], numberOf(a[5], 0),
                                  fieldArg(a, 4), a.logical(7, true)));
                })
        .method("LoadValues", [](Args& a) { a.ret(Value(loadValues(a.vm(), a.self(), a.logical(1, false)))); })
        .method("SetValues",
                [](Args& a) { a.ret(Value(setValues(a.vm(), a.self(), a.logical(1, false), a.logical(2, false)))); })
        .method("ValidCol",
                [](Args& a) {
                    a.ret(validCol(a.vm(), a.self(), a[1], a[2], a.logical(3, false), numberOf(a[4], 0),
                                   fieldArg(a, 5), a[6]));
                })
        .method("RunButton",
                [](Args& a) { a.ret(runButton(a.vm(), a.self(), numberOf(a[2], 0), numberOf(a[3], 0))); })
        .method("RunKey", [](Args& a) { yes(a); })
        .method("Put", &gridPut)
        .method("Get", [](Args& a) { a.ret(formGet(a.vm(), a.self(), fieldArg(a, 1))); })
        .method("UpdateFromForm", [](Args& a) { a.ret(Value(updateFromForm(a.vm(), a.self()))); })
        .method("KillEdit", [](Args& a) {
            killEdit(a.vm(), a.self());
            yes(a);
        })
        .method("IniGet", [](Args& a) { a.ret(Value(iniGet(a.vm(), a.self(), columnArg(a, 1)))); })
        .method("PostGet", [](Args& a) { postGet(a.vm(), a.self(), columnArg(a, 1)); })
        .method("PutRefresh",
                [](Args& a) {
                    a.ret(putRefresh(a.vm(), a.self(), a[1], numberOf(a[2], 0), a[3], a.logical(4, false),
                                     numberOf(a[5], 0), a.logical(6, false)));
                })
        .method("KeyDown", [](Args& a) { a.ret(keyDown(a.vm(), a.self(), numberOf(a[1], 0))); })
        .method("SetSize", &gridSetSize)
        .method("SetColSize", [](Args& a) {
            // An omitted third width is passed as NIL, which makes SetSize remove the reference
            // column.
            a.ret(a.vm().send(a.self(), "SetSize", {Value(Array::of({a[1], a[2], a[3]}))}));
        })
        .method("SetColorHead", &gridSetColorHead)
        .method("SetColor", &gridSetColor)
        .method("SetDesign", &gridSetDesign)
        .method("GotFocus", &gridGotFocus)
        .method("SetFocus", &gridSetFocus)
        .method("Import", &gridImport)
        .method("Default", [](Args& a) {
            trace(a.vm(), {Value("asina valores por defecto")});
            a.ret(Value());
        })
        .method("Release", [](Args& a) {
            // Empties the list for all grids of the VM; the grids themselves keep their rows.
            fieldGrids(a.vm()).loaded = Value::newArray();
            a.ret(Value());
        })
        .method("GetValue", &gridGetValue)
        .method("UpDateToForm", [](Args& a) { yes(a); })
        .method("SetFromForm", &gridSetFromForm)
        .method("Set",
                [](Args& a) {
                    // The grid is updated first and then the form. The true returned at the end
                    // replaces the NIL left by the shared function.
                    gridSetFromForm(a);
                    formSet(a.vm(), a.self(), fieldArg(a, 1), a[2]);
                    a.ret(Value(true));
                })
        .method("SetEdit", [](Args& a) { a.ret(Value(setEdit(a.vm(), a.self(), a.logical(1, false), a[2]))); })
        .method("GetEditType", [](Args& a) {
            getEditTypes(a.vm(), a.self());
            a.ret(Value());
        })
        .method("ChkSave", &gridChkSave)
        .method("SetColorEven", [](Args& a) { yes(a); })
        .method("SetColorUnEven", [](Args& a) { yes(a); })
        .method("End", &gridEnd)
        .method("HandleEvent", [](Args& a) { yes(a); });
    reg.add("SCROLLGET", &fnScrollGet);
    reg.add("SCROLLGET_RESET", [](Args& a) {
        // With a block as argument it is evaluated and its result returned, and the loaded lists
        // stay as they are.
        if (a[1].isBlock()) return a.ret(a.vm().eval(a[1], {}));
        fieldGrids(a.vm()).loaded = Value::newArray();
        a.ret(Value());
    });
    // PUTFROMLBX(value, -, oGrid, -, oGet, cVarName): a value picked in a
    // list goes into the grid's row of the get's field, which is redrawn
    // and takes the focus.
    reg.add("PUTFROMLBX", [](Args& a) {
        xbase::Vm& vm = a.vm();
        const Value grid = a[3];
        const Value brw = grid.isObject() ? get(vm, grid, "oBrw") : Value();
        kit::Window* w = kit::Window::of(brw);
        // The list window can outlive the grid, so the control is tested before anything is
        // stored.
        if (w == nullptr || w->destroyed()) return a.ret(Value(false));
        std::string name = a.isText(6) ? std::string(a.text(6)) : std::string();
        if (trimmed(name).empty() && a[5].isObject()) name = textOf(xbase::readData(vm, a[5], "cVarName"));
        const int row = rowOf(vm, grid, name);
        if (row <= 0) return a.ret(Value(false));
        // The value goes to the selected column, the value column when the
        // names' column is selected.
        const int column = std::max(2, numberOf(get(vm, brw, "nColSel"), 2));
        putData(vm, grid, Value(column), a[1], row, upperTrim(name), false);
        redraw(vm, grid);
        w->setFocus();
        a.ret(Value(true));
    });
    // PUTONCELL(oGrid, value, row, column, oGet, -, selected row): the value
    // into that cell, the cell shown again and the focus on the grid.
    reg.add("PUTONCELL", [](Args& a) {
        xbase::Vm& vm = a.vm();
        const Value grid = a[1];
        if (!grid.isObject()) return a.ret(Value(false));
        // The row is the third argument, else the seventh, else the grid's nAt, else 1. The field
        // is left empty, so putData takes its name from that row.
        const int row = numberOf(a[3], numberOf(a[7], numberOf(get(vm, grid, "nAt"), 1)));
        putData(vm, grid, Value(numberOf(a[4], 2)), a[2], row, std::string(), false);
        redraw(vm, grid);
        if (kit::Window* w = kit::Window::of(get(vm, grid, "oBrw")); w != nullptr && !w->destroyed()) w->setFocus();
        a.ret(Value(true));
    });
    // The method is added to a class that already exists, so ZXEDIT has to be registered before
    // this function runs; otherwise forms do not get ScrollGet.
    if (xbase::Class* edit = reg.findClass("ZXEDIT")) edit->addMethod("ScrollGet", &formScrollGet);
}

}  // namespace zx::forms
