// Ttable's moves, field access, keys, in-memory seeking and sorting, and
// the text export: each member a thin call of the cursor's engine.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "table/sql_functions.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "table/ttable_members.h"

#include "common/hooks_runner.h"
#include "db/class_support.h"
#include "db/ms_classes_internal.h"
#include "db/todbc_internal.h"
#include "kit/posted_keys.h"
#include "kit/window_registry.h"
#include "kit/window.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "kit/prompter.h"
#include "table/sql_text.h"
#include "platform/path.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::table {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// A move: the engine's own (the members follow the row).
template <class F>
void move(Args& a, F&& f) {
    // Without an engine the step is skipped silently. The members built on this still answer true,
    // so their answer doesn't tell a script whether the cursor moved.
    if (CursorHandle* h = engine(a)) f(h->cursor);
}

// The key list a member works on: argument n when it is text with something besides blanks, else
// cPrimary. The argument is handed on untrimmed; an argument of blanks alone counts as not given.
std::string primaryOr(Args& a, int n) {
    return a.isText(n) && !trimBlanksOf(a.text(n)).empty() ? std::string(a.text(n))
                                                          : std::string(member(a, "CPRIMARY").text());
}

// The field's position (from 0) by name or number (from 1); -1 when none.
int fieldOf(const CursorHandle& h, const Value& nameOrNumber) {
    const std::size_t count = h.cursor.rows().fieldCount();
    if (nameOrNumber.isNumber()) {
        const std::int64_t n = nameOrNumber.int64();
        // The range is checked before the cast, so zero, negative and too large numbers all end as
        // -1. With 3 fields, 3 gives position 2, while 0 and 4 give -1.
        return n >= 1 && static_cast<std::size_t>(n) <= count ? static_cast<int>(n - 1) : -1;
    }
    return h.cursor.rows().fieldIndex(nameOrNumber.text());
}

// A number is answered as it came, with no check against the field count. A name gives its
// position from 1; an unknown name gives 0, because fieldIndex answers -1 and one is added.
void fieldPos(Args& a) {
    if (a.isNumber(1)) return a.ret(a[1]);
    CursorHandle* h = engine(a);
    a.ret(Value::integer(h ? h->cursor.rows().fieldIndex(a.text(1)) + 1 : 0));
}

// Fieldtype, FieldLen, FieldDec: the empty text for a field not there.
template <class F>
void fieldInfo(Args& a, F&& f) {
    CursorHandle* h = engine(a);
    // A missing engine and a missing field both become -1 here, so f only ever receives the
    // description of a field that exists.
    const int at = h ? fieldOf(*h, a[1]) : -1;
    if (at < 0) return a.ret(Value(""));
    a.ret(f(h->cursor.rows().fields()[static_cast<std::size_t>(at)]));
}

// GetValue: one field's value, or the text forms of several joined.
void getValue(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value());
    const std::string_view list = a.text(1);
    // A comma or a plus sign marks a list of fields. A single name is sent to the object as
    // FieldGet, so the value keeps its own type; a list comes back as one text.
    if (list.find_first_of(",+") == std::string_view::npos) return a.ret(a.vm().send(a.self(), "FieldGet", {a[1]}));
    std::string out;
    for (std::size_t f : h->cursor.keyPositions(list)) out += plainText(h->member(f));
    a.ret(Value(out));
}

// GetWhere: every field compared with its value, joined by " AND ".
void getWhere(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value(""));
    const SqlBuilder b = sqlBuilder(a.vm());
    std::string out;
    const ResultBuffer& rows = h->cursor.rows();
    // The separator goes before each field but the first. where("=", value) supplies the operator
    // and the value, so the name must come directly before it.
    for (std::size_t f = 0; f < rows.fieldCount(); ++f)
        out += (f ? " AND " : "") + rows.fields()[f].name + b.where("=", h->member(f));
    a.ret(Value(out));
}

// GetValKey: the key's value in the current row; several fields give
// their text forms joined.
void getValKey(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value());
    const std::vector<std::string> fields = splitKeyFields(primaryOr(a, 1));
    // An empty key list and an unknown first field share the value -1, so one test covers both.
    // The message below therefore has to check for the empty list again before it reads fields[0].
    const int first = fields.empty() ? -1 : h->cursor.rows().fieldIndex(fields[0]);
    if (first < 0) {
        kit::prompter().info(stackText(a.vm()) + std::string(kCrLf) + "Campo: " + (fields.empty() ? "" : fields[0]) +
                             " No Existe en Tabla " + std::string(member(a, "CTABLE").text()));
        return a.ret(Value());
    }
    // A single key field keeps its type, so a number stays a number. Only a key of several fields
    // turns into text.
    if (fields.size() == 1) return a.ret(h->member(static_cast<std::size_t>(first)));
    std::string out;
    for (std::size_t f : h->cursor.keyPositions(primaryOr(a, 1))) out += plainText(h->member(f));
    a.ret(Value(out));
}

// GetWhereKey (key fields, qualify with the table's name).
void getWhereKey(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value(""));
    const std::string list = primaryOr(a, 1);
    const std::string table(member(a, "CTABLE").text());
    const SqlBuilder b = sqlBuilder(a.vm());
    std::string out;
    for (const std::string& field : splitKeyFields(list)) {
        const int f = h->cursor.rows().fieldIndex(field);
        if (f < 0) {
            kit::prompter().alert("Campo:" + field + " No existe, en :  " + table + std::string(kCrLf) +
                                      stackText(a.vm()),
                                  "GetWhereKey() " + list);
            // An unknown field is reported and left out, and the remaining fields still make their
            // conditions.
            continue;
        }
        // The joining " AND " depends on what is already in the text, not on the field's place in
        // the list. With A, B, C and A unknown, B starts the condition and no stray " AND " stands
        // before it.
        out += (out.empty() ? "" : " AND ") + (a.logical(2) ? table + "." : std::string()) + field +
               b.where("=", h->member(static_cast<std::size_t>(f)));
    }
    a.ret(Value(" WHERE " + out));
}

// DbSeek (value, -, key fields). A single key not found leaves the
// members empty on the last row.
void dbSeek(Args& a, const Value& value, const std::string& keys) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value(false));
    // The members are blanked only after the engine's seek, since the seek itself places the
    // cursor. A miss on a list of several fields leaves them as the seek left them.
    const bool found = h->cursor.dbSeek(value, keys);
    if (!found && keys.find_first_of(",+") == std::string::npos)
        for (std::size_t f = 0; f < h->cursor.rows().fieldCount(); ++f)
            h->assign(f, h->cursor.rows().emptyValue(f));
    member(a, "LFOUND") = Value(found);
    a.ret(Value(found));
}

// Serves both Sort and SetOrder. The rows are reordered inside the cursor, then lDesc and
// cField_Order record the order used, and the sorted rows are answered as an array. Without an
// engine the answer is an empty array and the two members keep their values.
void sortRows(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value::newArray(0));
    const bool desc = a.logical(2);
    h->cursor.sortRows(a.text(1), desc);
    member(a, "LDESC") = Value(desc);
    member(a, "CFIELD_ORDER") = Value(a.text(1));
    a.ret(rowsArray(h->cursor.rows()));
}

// Adds up one numeric column straight from the buffered rows, so the cursor doesn't move. The
// field may be given by name or number; an unknown or non-numeric one gives 0. The total takes the
// column's decimals: 1.25 and 2.50 in a column of two decimals give 3.75.
void totalField(Args& a) {
    CursorHandle* h = engine(a);
    const int f = h ? fieldOf(*h, a[1]) : -1;
    if (f < 0 || h->cursor.rows().fields()[static_cast<std::size_t>(f)].type != 'N') return a.ret(Value::integer(0));
    double sum = 0;
    for (std::size_t r = 0; r < h->cursor.rows().rowCount(); ++r)
        sum += h->cursor.rows().cell(r, static_cast<std::size_t>(f)).num();
    a.ret(Value::numberDec(sum, h->cursor.rows().fields()[static_cast<std::size_t>(f)].decimals));
}

// DbEval (action, while, for): from the top, row by row.
void dbEval(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value(true));
    xbase::Vm& vm = a.vm();
    const Value action = a[1], whileBlock = a[2], forBlock = a[3];
    h->cursor.goTop();
    while (!h->cursor.eof()) {
        // The while block is tested before the for block. When it fails the loop ends with the
        // cursor still on that row, whereas a failing for block only passes over the action. A
        // condition that isn't a block counts as true.
        if (whileBlock.isBlock() && !vm.eval(whileBlock).logical()) break;
        if (action.isBlock() && (!forBlock.isBlock() || vm.eval(forBlock).logical())) vm.eval(action);
        // The step starts from wherever the cursor stands after the action, so an action that
        // moves the cursor also changes which row comes next.
        h->cursor.skip(1);
    }
    a.ret(Value(true));
}

// CTOTXT (file, header flag, separator): written whole into a temporary
// file of its own beside the target, then put in the target's place.
void ctoTxt(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr || !a.isText(1)) return a.ret(Value(false));
    const std::filesystem::path target = platform::resolvePath(a.text(1));
    const std::string sep = a.isText(3) ? std::string(a.text(3)) : std::string("\t");
    std::filesystem::path temp = target;
    temp += ".tmp";
    // Looks for a name not in use yet, so that a file already there isn't overwritten. For x.txt
    // the names tried are x.txt.tmp, x.txt.tmp0, x.txt.tmp1 and so on.
    for (int n = 0; std::filesystem::exists(temp); ++n) {
        temp = target;
        temp += ".tmp" + std::to_string(n);
    }
    const ResultBuffer& rows = h->cursor.rows();
    {
        // Binary mode keeps the "\r\n" written below as it is; text mode on Windows would add
        // another "\r". The surrounding block closes the stream before the rename, which on
        // Windows can fail while the file is open.
        std::ofstream out(temp, std::ios::binary);
        if (!out) return a.ret(Value(false));
        if (a.logical(2)) {
            for (std::size_t f = 0; f < rows.fieldCount(); ++f) out << (f ? sep : "") << rows.fields()[f].name;
            out << "\r\n";
        }
        for (std::size_t r = 0; r < rows.rowCount(); ++r) {
            for (std::size_t f = 0; f < rows.fieldCount(); ++f)
                out << (f ? sep : "") << trimBlanksOf(plainText(rows.cell(r, f)));
            out << "\r\n";
        }
        // Flushing here brings out a late write error, such as a full disk, while the target is
        // still untouched. The stream is closed before the removal because Windows may refuse to
        // delete an open file.
        if (!out.flush()) {
            out.close();
            std::filesystem::remove(temp);
            return a.ret(Value(false));
        }
    }
    std::error_code ec;
    // The error code form reports a failure without throwing. If the rename fails, the temporary
    // file is removed and an earlier target stays in place.
    std::filesystem::rename(temp, target, ec);
    if (ec) std::filesystem::remove(temp, ec);
    a.ret(Value(std::filesystem::exists(target)));
}

// GenSeek (value, index number): the condition on the first field of the
// connection's index of the table; "" when the table has no index.
std::string genSeek(Args& a, const Value& value, std::int64_t index) {
    xbase::Vm& vm = a.vm();
    const Value con = member(a, "OODBC");
    const Value table = member(a, "CTABLE");
    if (!con.isObject()) return {};
    const Value indexes = vm.send(con, "GetIndex", {table});
    if (!indexes.isArray() || indexes.array().empty()) return {};
    std::string key(vm.send(con, "IndexKey", {table, Value::integer(index)}).text());
    // A native connection names the primary key "PRIMARY": its columns are
    // the key.
    if (platform::cp1252Upper(trimBlanksOf(key)) == "PRIMARY" && !db::isOdbcConnection(con) && table.isText())
        key = db::primaryKeyColumns(vm, con, table.text());
    const std::vector<std::string> fields = splitKeyFields(key);
    if (fields.empty()) return {};
    // The value's own type is only the fallback. When the cursor holds the field, its type, length
    // and decimals replace these, so the text "15" sought in a numeric field is handed on as a
    // search on type N.
    char type = value.isText() ? 'C' : value.typeLetter();
    std::uint32_t length = 0;
    int decimals = 0;
    if (CursorHandle* h = engine(a); h != nullptr)
        if (const int f = h->cursor.rows().fieldIndex(fields[0]); f >= 0) {
            const FieldInfo& info = h->cursor.rows().fields()[static_cast<std::size_t>(f)];
            type = info.type;
            length = info.length;
            decimals = info.decimals;
        }
    // Only the first field of the index enters the condition, even when the index has several.
    return sqlBuilder(vm).seekCondition(fields[0], type, length, decimals, value);
}

// GetNext / GetPrev (field, value): the nearest key above or below on the
// server.
void neighbourKey(Args& a, bool next) {
    xbase::Vm& vm = a.vm();
    // A given field goes into the statement as it stands, while cPrimary passes through
    // concatOfKeys because it may list several fields.
    const std::string field = a.isText(1) ? std::string(a.text(1)) : concatOfKeys(std::string(member(a, "CPRIMARY").text()));
    Value value = a[2];
    if (!a.has(2)) value = vm.send(a.self(), "GetValKey", {Value(field)});
    // The strict comparison leaves out the current key, and MIN or MAX then picks the closest of
    // the rest. With keys 3, 7 and 9 and the value 7, next asks for the MIN above 7, which is 9,
    // and previous for the MAX below 7, which is 3.
    a.ret(firstValueOf(vm, std::string("SELECT ") + (next ? "MIN(" : "MAX(") + field + ") FROM " +
                               std::string(member(a, "CTABLE").text()) + " WHERE " + field +
                               sqlBuilder(vm).where(next ? ">" : "<", value)));
}

// GetTotal (expression): the sum over the cursor's own statement.
void getTotal(Args& a) {
    const std::string sql(member(a, "CSQL").text());
    const std::size_t from = findNoCase(sql, " FROM ");
    if (from == std::string::npos) return a.ret(Value::integer(0));
    // Everything from " FROM " on is kept, so the sum covers the rows the cursor's conditions
    // select. "SELECT A,B FROM T WHERE C=1" with the expression A*B becomes "SELECT SUM(A*B) FROM
    // T WHERE C=1".
    const Value v = firstValueOf(a.vm(), "SELECT SUM(" + std::string(a.text(1)) + ")" + sql.substr(from));
    // SQL gives NULL for a SUM over no rows; the caller gets 0 instead.
    a.ret(v.isNil() ? Value::integer(0) : v);
}

// Export and display members: each one script program with the cursor.
void forward(Args& a, std::string_view program, int args, bool cursorFirst = true) {
    std::vector<Value> values;
    if (cursorFirst) values.push_back(a.self());
    // Arguments count from 1 and follow the cursor. CTODBF, with args at 8, hands its program nine
    // values.
    for (int i = 1; i <= args; ++i) values.push_back(a[i]);
    a.ret(common::runScriptHook(a.vm(), program, values).value);
}

// ---- derived statements: the largest, smallest and next keys, the reload --------------

std::string conditionWithoutWhere(std::string_view condition) {
    std::string_view c = trimBlanksOf(condition);
    // The callers write their own " WHERE ", so one already in the text, in upper or lower case,
    // has to go. " where A=1 " becomes "A=1".
    if (c.size() >= 6 && platform::cp1252Upper(c.substr(0, 6)) == "WHERE ") c = trimBlanksOf(c.substr(6));
    return std::string(c);
}

// The table the statements name: the cursor's own statement's (the stored
// name), else cTable.
std::string tableOfCursor(Args& a) {
    std::string table = tableOfSelect(member(a, "CSQL").text());
    return table.empty() ? std::string(member(a, "CTABLE").text()) : table;
}

// The cursor's statement on other rows: its select list, then
// " FROM  table WHERE " + condition (+ " AND ") + the key's condition.
std::string statementOn(Args& a, const std::string& condition, const std::string& keyCondition) {
    const std::string sql(member(a, "CSQL").text());
    // Only the select list and the table come from the stored statement; the conditions are those
    // passed in. With condition "C=1" and key condition "K=7" the text ends in " WHERE C=1 AND
    // K=7".
    std::string out = selectListOf(sql, false) + " FROM  " + tableOfCursor(a) + " WHERE ";
    if (!condition.empty()) out += condition + " AND ";
    return out + keyCondition;
}

// The key of the current row as the server writes it: one field's value,
// or several fields' texts (trailing blanks cut) joined.
Value keyValueOf(CursorHandle& h, std::string_view fields) {
    const std::vector<std::size_t> at = h.cursor.keyPositions(fields);
    if (at.empty()) return Value();
    if (at.size() == 1) return h.member(at[0]);
    std::string out;
    for (std::size_t f : at) {
        const std::string text = plainText(h.member(f));
        // For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so
        // nothing is added. "AB  " gives 1 + 1 and keeps "AB".
        out += text.substr(0, text.find_last_not_of(' ') + 1);
    }
    return Value(out);
}

// Runs the statement in a second cursor and moves its rows into this one, so the object and its
// engine stay the same ones for the scripts that hold them. It doesn't touch cSql: a caller that
// wants Reload to repeat the new statement must store it itself, as gotoEdge and gotoSkip do.
bool takeRowsOfImpl(Args& a, const std::string& sql) {
    xbase::Vm& vm = a.vm();
    CursorHandle* h = engine(a);
    if (h == nullptr) return false;
    const Value fresh = openQuiet(vm, sql, member(a, "OODBC"));
    CursorHandle* from = cursorHandleOf(fresh);
    std::string error;
    // Having fields, not having rows, is what marks a usable result: a statement that matches
    // nothing still replaces the fields.
    if (from != nullptr && from->cursor.rows().fieldCount() > 0) {
        h->cursor.reset(std::move(from->cursor.rows()));
        error = std::string(db::memberOf(vm, fresh, "cError").text());
    } else {
        // The new buffer is built from the old field list before reset replaces it, so the cursor
        // keeps its columns and merely loses its rows.
        h->cursor.reset(ResultBuffer(h->cursor.rows().fields()));
        error = fresh.isObject() ? std::string(db::memberOf(vm, fresh, "cError").text()) : std::string("Sin cursor");
    }
    // The fresh cursor is ended only after its rows have been moved out and its cError read.
    if (fresh.isObject()) vm.send(fresh, "End");
    member(a, "CERROR") = Value(error);
    member(a, "AFIELDS") = fieldsArray(h->cursor.rows());
    // False covers both a failed statement and one that found no rows; cError holds what the fresh
    // cursor reported.
    return h->cursor.recCount() > 0;
}

// Reload / Refresh: the cursor's statement run again; the fields added in
// memory (aAddFields) are added again, empty, to the new rows.
void reload(Args& a) {
    xbase::Vm& vm = a.vm();
    std::vector<Value> added;  // their descriptors {NAME, type, length, decimals}
    // The descriptors must be collected before takeRowsOf runs, because it rebuilds aFields from
    // the new rows and the added fields would no longer be found there. Names are compared in
    // upper case and trimmed; a descriptor needs four elements since all four are passed to
    // AddField.
    if (const Value names = member(a, "AADDFIELDS"); names.isArray() && member(a, "AFIELDS").isArray())
        for (const Value& name : names.array().items())
            for (const Value& f : member(a, "AFIELDS").array().items())
                if (f.isArray() && f.array().size() >= 4 && upperTrim(f.array().at(1).text()) == upperTrim(name.text())) {
                    added.push_back(f);
                    break;
                }
    member(a, "AADDFIELDS") = Value::newArray(0);
    takeRowsOf(a, std::string(member(a, "CSQL").text()));
    for (const Value& f : added) {
        const Array& d = f.array();
        CursorHandle* h = engine(a);
        // A field the statement now returns itself isn't added a second time.
        if (h != nullptr && h->cursor.rows().fieldIndex(d.at(1).text()) >= 0) continue;
        vm.send(a.self(), "AddField", {d.at(1), d.at(2), d.at(3), d.at(4)});
    }
    CursorHandle* h = engine(a);
    a.ret(h ? rowsArray(h->cursor.rows()) : Value::newArray(0));
}

// GotoMax / GotoMin (field, condition): the cursor reloaded on the row of
// the largest or smallest key.
void gotoEdge(Args& a, bool largest) {
    xbase::Vm& vm = a.vm();
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value(false));
    const std::string field = a.isText(1) && !trimBlanksOf(a.text(1)).empty()
                                  ? std::string(trimBlanksOf(a.text(1)))
                                  : concatOfKeys(member(a, "CPRIMARY").text());
    const std::string given = a.isText(2) ? conditionWithoutWhere(a.text(2)) : std::string();
    Value value = firstValueOf(vm,
                               std::string("SELECT ") + (largest ? "MAX(" : "MIN(") + field + ") AS cField  FROM " +
                                   tableOfCursor(a) + (given.empty() ? "" : " WHERE " + given),
                               member(a, "OODBC"));
    // No key came back, as when the table or the condition has no rows. The condition then uses
    // the field's empty value, so it is still compared in the field's own type, or "" when the
    // cursor doesn't hold the field.
    if (value.isNil()) {
        const int f = h->cursor.rows().fieldIndex(field);
        value = f >= 0 ? h->cursor.rows().emptyValue(static_cast<std::size_t>(f)) : Value("");
    }
    const std::string keyCondition = field + sqlBuilder(vm).where("=", value);
    // When the caller's condition is the very key condition just built, it is dropped; otherwise
    // the same comparison would stand twice, joined by " AND ".
    const std::string condition = trimBlanksOf(keyCondition) == given ? std::string() : given;
    const std::string sql = statementOn(a, condition, keyCondition);
    // From here on the stored statement is the one for this key, so Reload brings back this row
    // and not the earlier set.
    member(a, "CSQL") = Value(sql);
    takeRowsOf(a, sql);
    // The cursor now holds only the rows of this key and can't tell where they lie in the table,
    // so the edges are set by hand, after the rows are replaced. The first flag is the upper end,
    // the second the lower.
    if (CursorHandle* moved = engine(a)) moved->cursor.setEdges(largest, !largest);
    a.ret(Value(!xbase::isEmptyValue(value)));
}

// GotoSkip (step, key field, condition): the cursor reloaded on the next
// (or, for a negative step, the previous) key of the table.
void gotoSkip(Args& a) {
    xbase::Vm& vm = a.vm();
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value(true));
    // Only the sign of the step counts: -5 goes back one key, and zero, a positive number or no
    // number goes forward one.
    const bool back = a.isNumber(1) && a[1].num() < 0;
    const std::string fields = primaryOr(a, 2);
    // Both forms are needed: the list of names to read the current row's values, and the single
    // expression to compare and select on the server.
    const std::string key = concatOfKeys(fields);
    const std::string condition = a.isText(3) ? conditionWithoutWhere(a.text(3)) : std::string();
    const SqlBuilder b = sqlBuilder(vm);
    const Value neighbour = firstValueOf(vm,
                                         std::string("SELECT ") + (back ? "MAX(" : "MIN(") + key + ")  FROM " +
                                             tableOfCursor(a) + " WHERE  " + key +
                                             b.where(back ? "<" : ">", keyValueOf(*h, fields)) +
                                             (condition.empty() ? "" : " AND " + condition),
                                         member(a, "OODBC"));
    // No further key in that direction: the rows and cSql stay as they are and only the edge flag
    // changes. The answer is true here as well, so a script has to look at the edges to see that
    // the end was reached.
    if (xbase::isEmptyValue(neighbour)) {
        h->cursor.setEdges(!back, back);
        return a.ret(Value(true));
    }
    const std::string sql = statementOn(a, condition, key + b.where("=", neighbour));
    member(a, "CSQL") = Value(sql);
    takeRowsOf(a, sql);
    // Both edges are cleared even if this happens to be the last key; the next GotoSkip finds that
    // out when its query brings no neighbour.
    if (CursorHandle* moved = engine(a)) moved->cursor.setEdges(false, false);
    a.ret(Value(true));
}

// SeekTable (key field, get or value, value, browse): the table asked for
// one key; its rows take the cursor's place.
void seekTable(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value control = a[2];
    Value key = control;
    if (control.isObject()) {
        // With a control the key is the control's own value, and the table is asked only if its
        // window's nLastKey is 13 or 9. With no window or no numeric nLastKey the code is 0, and
        // the member answers true without a query.
        key = vm.send(control, "VarGet");
        const Value window = kit::readMember(vm, control, "oWnd");
        const Value last = window.isObject() ? kit::readMember(vm, window, "nLastKey") : Value();
        const std::int64_t lastKey = last.isNumber() ? last.int64() : 0;
        if (lastKey != 13 && lastKey != 9) return a.ret(Value(true));
    }
    // A third argument wins over the value taken from the control.
    if (a.has(3)) key = a[3];
    const std::string sql(member(a, "CSQL").text());
    std::string head;
    if (const std::size_t w = findNoCase(sql, " WHERE "); w != std::string::npos) {
        // The 7 is the length of " WHERE ", so the words stay and the old conditions behind them
        // are dropped, to be replaced by the key's.
        head = sql.substr(0, w + 7);
    } else {
        std::size_t end = sql.size();
        // Cuts at the earliest of these words, wherever each stands. A word not found gives npos,
        // the largest value, so min leaves the end unchanged. "SELECT * FROM T ORDER BY A" becomes
        // "SELECT * FROM T WHERE ".
        for (std::string_view word : {" ORDER ", " GROUP ", " LIMIT "})
            end = std::min(end, findNoCase(sql, word));
        head = sql.substr(0, end) + " WHERE ";
    }
    std::string field(trimBlanksOf(a.text(1)));
    // A list becomes one expression the server can compare. A text that already holds CONCAT( is
    // left alone, since its commas separate arguments, not key fields.
    if (field.find_first_of(",+") != std::string::npos && !containsNoCase(field, "CONCAT(")) field = concatOfKeys(field);
    // cSql keeps the earlier statement, so a later Reload returns to the rows from before this
    // search.
    const bool found = takeRowsOf(a, head + field + sqlBuilder(vm).where("=", key));
    member(a, "LFOUND") = Value(found);
    if (a[4].isObject()) vm.send(a[4], "Refresh");
    if (!found && control.isObject() && platform::cp1252Upper(control.object().cls().name()) == "TBMPGET") {
        // The lookup button of the field takes over: F6 runs it.
        vm.send(control, "SetFocus");
        if (kit::Window* w = kit::peerOf(control); w != nullptr && w->widget() != nullptr)
            kit::postKeyMessage(*w->widget(), 117);
        // The key code is cleared in the control and in its window; the old 13 or 9 left in the
        // window would pass the test at the top again. The answer on this path is true although
        // nothing was found, and lFound tells the difference.
        kit::writeMember(vm, control, "nLastKey", Value::integer(0));
        const Value window = kit::readMember(vm, control, "oWnd");
        if (window.isObject()) kit::writeMember(vm, window, "nLastKey", Value::integer(0));
        return a.ret(Value(true));
    }
    a.ret(Value(found));
}

// GetDataKey (-, key fields): the key of the current row; NIL without a
// key or a row.
void getDataKey(Args& a) {
    CursorHandle* h = engine(a);
    // Unlike the other key members, this one doesn't fall back on cPrimary: without a list the
    // answer is NIL.
    const std::string list = a.isText(2) ? std::string(trimBlanksOf(a.text(2))) : std::string();
    if (h == nullptr || list.empty() || h->cursor.recCount() == 0) return a.ret(Value());
    // Brings a position outside the rows back to the nearest one, so 11 with 10 rows reads row 10.
    // The test for no rows above must come first, as clamp needs its lower limit not to exceed the
    // upper.
    const std::int64_t at = std::clamp<std::int64_t>(h->cursor.recno(), 1, h->cursor.recCount());
    const std::vector<std::string> fields = splitKeyFields(list);
    Value out;
    std::string joined;
    for (const std::string& name : fields) {
        const int f = h->cursor.rows().fieldIndex(name);
        if (f < 0) {
            kit::prompter().alert("Campo " + name + " No existe");
            break;
        }
        // Reads the buffered row, not the field members, so values blanked by InitFields don't
        // affect the key.
        const Value cell = h->cursor.rows().cell(static_cast<std::size_t>(at - 1), static_cast<std::size_t>(f));
        if (fields.size() == 1) out = cell;
        else out = Value(joined += plainText(cell));
    }
    a.ret(out);
}

// InitFields: every field member the empty value of its type.
void initFields(Args& a) {
    if (CursorHandle* h = engine(a))
        for (std::size_t f = 0; f < h->cursor.rows().fieldCount(); ++f) h->assign(f, h->cursor.rows().emptyValue(f));
    a.ret(a.self());
}

}  // namespace

// Puts the members on the class. Several names share one function, such as Sort and SetOrder or
// Reload and Refresh, so a change to it reaches both. The short lambdas mostly fit arguments to
// the functions above, as DbSeek and SeekBin do by taking the key list from argument 3 or 2.
void addCursorMembers(xbase::ClassBuilder& cls) {
    cls.method("GoTop", [](Args& a) { move(a, [](TableCursor& c) { c.goTo(1); }); a.ret(Value(true)); })
        .method("GoTo", [](Args& a) { move(a, [&](TableCursor& c) { c.goTo(a.integer(1)); }); a.ret(Value(true)); })
        .method("GotoId", [](Args& a) { move(a, [&](TableCursor& c) { c.goTo(a.integer(1)); }); a.ret(Value(true)); })
        .method("GoBottom", [](Args& a) { move(a, [](TableCursor& c) { c.goBottom(); }); a.ret(Value(true)); })
        .method("Bof", [](Args& a) { CursorHandle* h = engine(a); a.ret(Value(h == nullptr || h->cursor.bof())); })
        .method("Skip", [](Args& a) { move(a, [&](TableCursor& c) { c.skip(a.has(1) ? a.integer(1) : 1); }); a.ret(Value(true)); })
        .method("DbSkip", [](Args& a) { move(a, [&](TableCursor& c) { c.skip(a.has(1) ? a.integer(1) : 1); }); a.ret(Value(true)); })
        .method("Fcount", [](Args& a) { CursorHandle* h = engine(a); a.ret(Value::integer(h ? static_cast<std::int64_t>(h->cursor.rows().fieldCount()) : 0)); })
        .method("nFields", [](Args& a) { CursorHandle* h = engine(a); a.ret(Value::integer(h ? static_cast<std::int64_t>(h->cursor.rows().fieldCount()) : 0)); })
        .method("FieldPos", &fieldPos)
        .method("ISFIELD", [](Args& a) { CursorHandle* h = engine(a); a.ret(Value(h != nullptr && fieldOf(*h, a[1]) >= 0)); })
        .method("FieldName", [](Args& a) { fieldInfo(a, [](const FieldInfo& f) { return Value(f.name); }); })
        .method("Fieldtype", [](Args& a) { fieldInfo(a, [](const FieldInfo& f) { return Value(std::string(1, f.type)); }); })
        .method("FieldLen", [](Args& a) { fieldInfo(a, [](const FieldInfo& f) { return Value::integer(f.length); }); })
        .method("FieldDec", [](Args& a) { fieldInfo(a, [](const FieldInfo& f) { return Value::integer(f.decimals); }); })
        .method("_FieldGet", [](Args& a) {
            CursorHandle* h = engine(a);
            // The row comes from arrayAt, not from recno. Rows and columns count from 1 for the
            // script and from 0 in the buffer; a row outside 1 to recCount gives NIL.
            const std::int64_t row = h ? h->cursor.arrayAt() : 0;
            if (h == nullptr || row < 1 || row > h->cursor.recCount() || a.integer(1) < 1) return a.ret(Value());
            a.ret(h->cursor.rows().cell(static_cast<std::size_t>(row - 1), static_cast<std::size_t>(a.integer(1) - 1)));
        })
        .method("GetValue", &getValue)
        .method("GetWhere", &getWhere)
        .method("GetValKey", &getValKey)
        .method("GetWhereKey", &getWhereKey)
        .method("DbSeek", [](Args& a) { dbSeek(a, a[1], primaryOr(a, 3)); })
        .method("SeekBin", [](Args& a) { dbSeek(a, a[1], primaryOr(a, 2)); })
        .method("Sort", &sortRows)
        .method("SetOrder", &sortRows)
        .method("TotalField", &totalField)
        .method("DbEval", &dbEval)
        .method("CTOTXT", &ctoTxt)
        .method("GetNext", [](Args& a) { neighbourKey(a, true); })
        .method("GetPrev", [](Args& a) { neighbourKey(a, false); })
        .method("GetTotal", &getTotal)
        .method("Get", [](Args& a) { a.ret(a.vm().send(a.self(), a.text(1))); })
        .method("Set", [](Args& a) {
            // A name with "_" in front is the assignment message of a data member, so Set with
            // "Total" sends "_Total". Set answers the object, while Add, which sends the same
            // message, answers the value.
            a.vm().send(a.self(), "_" + std::string(a.text(1)), {a[2]});
            a.ret(a.self());
        })
        .method("Add", [](Args& a) {
            a.vm().send(a.self(), "_" + std::string(a.text(1)), {a[2]});
            a.ret(a[2]);
        })
        .method("GetPos", [](Args& a) {
            kit::prompter().info(stackText(a.vm()), "Ttable:Getpos(), Method Obsoleto");
            a.ret(Value::integer(0));
        })
        .method("CTODBF", [](Args& a) { forward(a, "TTABLETODBF", 8); })
        .method("CTOHTML", [](Args& a) { forward(a, "TABLETOHTML", 1); })
        .method("ExportBD", [](Args& a) { forward(a, "DBTABLEXPORT", 5); })
        .method("Inspect", [](Args& a) { forward(a, "INSPECT", 0); })
        .method("GenSeek", [](Args& a) { a.ret(Value(genSeek(a, a[1], a.integer(2, 1)))); })
        .method("GotoMax", [](Args& a) { gotoEdge(a, !a.isLogical(3) || a.logical(3)); })
        .method("GotoMin", [](Args& a) { gotoEdge(a, false); })
        .method("GotoSkip", &gotoSkip)
        .method("Reload", &reload)
        .method("Refresh", &reload)
        // The rows are read whole when the cursor opens: no statement stays
        // open to fetch more from.
        .method("Load", [](Args& a) { a.ret(Value(false)); })
        .method("SeekTable", &seekTable)
        .method("GetDataKey", &getDataKey)
        .method("InitFields", &initFields)
        .method("SetArray", [](Args& a) {
            // initFields sets the object as the answer, so the true below has to be set after it.
            if (a.isArray(2) && !a[2].array().empty()) initFields(a);
            a.ret(Value(true));
        })
        .method("DbSeek2", [](Args& a) {
            const Value con = member(a, "OODBC");
            if (!con.isObject()) return a.ret(Value(false));
            // A native connection has no DbSeek of its own: the same look-up
            // is asked of the server directly.
            if (!db::isOdbcConnection(con)) {
                // An empty condition means no usable index or key, and the answer is false without
                // asking the server.
                const std::string condition = genSeek(a, a[1], a.integer(3, 1));
                const Value table = member(a, "CTABLE");
                if (condition.empty() || !table.isText()) return a.ret(Value(false));
                // Only whether a row exists is asked: the cursor, its rows and lFound stay as they
                // are.
                return a.ret(Value(!firstValueOf(a.vm(), "SELECT 1 FROM " + std::string(table.text()) + " WHERE " +
                                                               condition + " LIMIT 1",
                                                 con)
                                        .isNil()));
            }
            a.ret(a.vm().send(con, "DbSeek", {member(a, "CTABLE"), a[1], a[2], a[3],
                                              Value(genSeek(a, a[1], a.integer(3, 1)))}));
        });
    addCursorViewMembers(cls);
}

// The work is done by a function local to this file; this wrapper makes it reachable through the
// shared header.
bool takeRowsOf(Args& a, const std::string& sql) { return takeRowsOfImpl(a, sql); }

}  // namespace zx::table
