// Ttable's writing: Replace and its kin change the row in memory; Commit
// writes it back as one INSERT INTO, REPLACE INTO or UPDATE of the buffers
// that hold a value, with the table's hooks, in one transaction; new rows
// may be collected into multi-row INSERTs (SetInsert); Delete, the row
// lock, the foreign-key switch and CLONE.
//
// A save that sends more than one statement (a hook that writes, a held
// row lock) runs inside one TransactionScope; a save of one statement is
// sent alone, the server's autocommit making it its own transaction.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>

#include "table/core/row_commit.h"
#include "table/link_integrity.h"
#include "table/row_writer.h"
#include "table/sql_functions.h"
#include "table/sql_text.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "table/statement_runner.h"
#include "table/transaction_functions.h"
#include "table/transaction_scope.h"
#include "table/user_temp_files.h"

#include "common/hooks_runner.h"
#include "common/macro_eval.h"
#include "common/trace_files.h"
#include "db/class_support.h"
#include "db/connection_protocol.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "db/todbc_internal.h"
#include "kit/prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_helpers.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// The batch of new rows and the row lock of one cursor.
class WriterState : public xbase::Handle {
public:
    std::string_view typeName() const noexcept override { return "TABLEWRITER"; }
    // Commit compares the count held here with NINSERT to decide when to send; the members CINSERT
    // and NCOUNTINS only mirror the batch's text and count.
    InsertBatch batch;
    bool lockOpen = false;  // a transaction holds the locked rows
    bool noDefaults = false;  // the settings listed no table with defaults
    // The row a modify read, by field: the next Commit writes only the
    // columns that differ from it, each only where it still holds that value.
    std::optional<std::vector<std::pair<std::string, Value>>> expected;
    bool overtaken = false;  // the last Commit found its row changed by another user
};

// Stays at -1 until addWritingMembers declares the hWriter member, so expectRow, commitOvertaken
// and saveSpeed test it before they touch an object's slot.
int hWriterSlot = -1;

kit::ZxSettings settings(xbase::Vm& vm) { return kit::ZxSettings(vm); }

// A member's slot by its upper-case name (a literal), found once per class.
Value& member(xbase::Object& o, std::string_view upperName) {
    // The cache serves one class at a time, the last one asked for; another class empties it,
    // because the same name may sit at a different slot there. The keys are views and not copies,
    // so upperName must outlive the thread: a literal does, a temporary string would leave a
    // dangling key.
    thread_local const xbase::Class* cls = nullptr;
    thread_local std::unordered_map<std::string_view, int> slots;
    if (cls != &o.cls()) {
        cls = &o.cls();
        slots.clear();
    }
    auto it = slots.find(upperName);
    if (it == slots.end()) it = slots.emplace(upperName, o.cls().slotIndex(upperName)).first;
    return o.slot(it->second);
}
Value& member(Args& a, std::string_view upperName) { return member(a.object(), upperName); }
std::string text(Args& a, std::string_view upperName) { return std::string(member(a, upperName).text()); }

WriterState& writer(xbase::Object& o) {
    // The state is made on first use and kept in the object's own slot, so each cursor has its own
    // batch, lock flag and expected row. The reference cast throws if the slot holds another kind
    // of handle.
    Value& slot = o.slot(hWriterSlot);
    if (!slot.isPointer()) slot = Value(xbase::Rc<xbase::Handle>(new WriterState()));
    return dynamic_cast<WriterState&>(slot.handle());
}

bool hasWord(std::string_view text, std::string_view word) { return containsNoCase(text, word); }

// Whether a table is listed in a settings list of entries {TABLE, ...}.
bool listedIn(xbase::Vm& vm, std::string_view listName, std::string_view table) {
    const Value list = settings(vm).get(listName);
    if (!list.isArray()) return false;
    const std::string key = upperTrim(table);
    for (const Value& e : list.array().items()) {
        // An entry may also be the bare table name instead of an array. An empty array gives a
        // value that is not text, so the test below passes over it.
        const Value& name = e.isArray() ? (e.array().empty() ? Value() : e.array().at(1)) : e;
        if (name.isText() && upperTrim(name.text()) == key) return true;
    }
    return false;
}

// aDefault from the script GETDEFAULT on first need.
void fetchDefaults(Args& a) {
    xbase::Vm& vm = a.vm();
    Value& defaults = member(a, "ADEFAULT");
    // A filled ADEFAULT is kept as it is, so the script runs only while the list is missing or
    // empty.
    if (defaults.isArray() && !defaults.array().empty()) return;
    WriterState& w = writer(a.object());
    // Replace comes through here for each field, so the empty setting is remembered per cursor. A
    // list put into the setting later is not seen by a cursor that has already found it empty.
    if (w.noDefaults) return;
    const Value all = settings(vm).get("aDefault");
    if (!all.isArray() || all.array().empty()) {
        w.noDefaults = true;
        return;
    }
    // Only an array answer is stored. After any other answer ADEFAULT stays empty, and the next
    // Replace or AppendBlank runs the script again.
    const common::HookResult r = common::runScriptHook(vm, "GETDEFAULT", {Value(text(a, "CTABLE"))});
    if (r.value.isArray()) defaults = r.value;
}

// The physical table's field names (aFieldsTable).
std::vector<std::string> physicalFields(Args& a) {
    // Names come out trimmed and in upper case. The result is empty when AFIELDSTABLE holds no
    // array, and entries that are not arrays are skipped.
    std::vector<std::string> out;
    const Value& list = member(a, "AFIELDSTABLE");
    if (list.isArray())
        for (const Value& f : list.array().items())
            if (f.isArray() && !f.array().empty()) out.push_back(upperTrim(f.array().at(1).text()));
    return out;
}

// ---- changing the row in memory ---------------------------------------------------------

// AddFields (name, value, type, length, decimals): false when the field was
// added in memory, true when it existed (it only takes the value).
bool addFieldInMemory(Args& a, std::string_view name, const Value& value, char type, std::uint32_t length,
                      int decimals) {
    CursorHandle* h = cursorHandleOf(a.self());
    if (h == nullptr) return false;
    ResultBuffer& rows = h->cursor.rows();
    const int at = rows.fieldIndex(name);
    if (at >= 0) {
        // The value goes to both the buffer and the member, but the cell of the current row is
        // left alone; replaceField is the one that also sets the cell.
        h->cursor.setBuffer(static_cast<std::size_t>(at), value);
        h->assign(static_cast<std::size_t>(at), value);
        return true;
    }
    // Asked before the field is added, because addField and fieldsGrew change the very layout this
    // question is about. The new field gets a buffer value of its own below only if the buffers
    // already stood apart.
    const bool separate = h->cursor.buffersApart();
    FieldInfo info{upperTrim(name), type, length, decimals};
    const std::size_t f = rows.addField(info);
    // Every row in memory gets the value, not just the current one: a field added with 5 to a
    // cursor of ten rows reads 5 in all ten.
    for (std::size_t r = 0; r < rows.rowCount(); ++r) rows.setCell(r, f, value);
    h->cursor.fieldsGrew();
    h->assign(f, value);
    if (separate) h->cursor.setBuffer(f, value);
    // AADDFIELDS takes the name alone, while AFIELDS takes the full {name, type, length, decimals}
    // entry. Either list is created here if the cursor has none yet.
    Value& added = member(a, "AADDFIELDS");
    if (!added.isArray()) added = Value::newArray(0);
    added.array().push(Value(info.name));
    Value& fields = member(a, "AFIELDS");
    if (!fields.isArray()) fields = Value::newArray(0);
    fields.array().push(Value(Array::of({Value(info.name), Value(std::string(1, type)), Value::integer(length),
                                         Value::integer(decimals)})));
    return false;
}

void addFields(Args& a) {
    const Value value = a[2];
    // What the caller leaves out is taken from the value: the type from its type letter, the
    // length from the size of a text. A call with just a name and "abc" gives length 3 and 0
    // decimals, and a negative length becomes 0.
    const std::string type = a.isText(3) && !a.text(3).empty() ? upperTrim(a.text(3)) : std::string(1, value.typeLetter());
    const std::uint32_t length = a.isNumber(4) ? static_cast<std::uint32_t>(std::max<std::int64_t>(a[4].int64(), 0))
                                 : value.isText() ? static_cast<std::uint32_t>(value.text().size())
                                                  : 0;
    a.ret(Value(addFieldInMemory(a, a.text(1), value, type.empty() ? 'C' : type[0], length,
                                 a.isNumber(5) ? static_cast<int>(a[5].int64()) : 0)));
}

// The empty value of a type letter.
Value emptyOfType(char type, std::uint32_t length) {
    // Character fields fall to the default case together with unlisted letters: length 5 gives
    // five blanks, length 0 an empty text. A memo starts empty whatever its length.
    switch (type) {
    case 'N': return Value::integer(0);
    case 'D': return Value::emptyDate();
    case 'L': return Value(false);
    case 'M': return Value(std::string_view());
    default: return Value(std::string(length, ' '));
    }
}

void addField(Args& a) {
    // The argument order differs from AddFields: here it is name, type, length, decimals, value.
    // Without a value the field starts with the empty value of its type, so type N with 10 and 2
    // starts at 0.
    const std::string type = a.isText(2) && !a.text(2).empty() ? upperTrim(a.text(2)) : std::string("C");
    const std::uint32_t length = static_cast<std::uint32_t>(std::max<std::int64_t>(a.integer(3, 0), 0));
    const Value value = a.has(5) ? a[5] : emptyOfType(type[0], length);
    a.ret(Value(addFieldInMemory(a, a.text(1), value, type[0], length, static_cast<int>(a.integer(4, 0)))));
}

// Replace (field, value, length, decimals, default value, flag).
bool replaceField(Args& a, std::string_view name, Value value, const Value& lengthArg, const Value& decimalsArg,
                  const Value& defaultValue) {
    fetchDefaults(a);
    CursorHandle* h = cursorHandleOf(a.self());
    if (h == nullptr || trimBlanksOf(name).empty()) return false;
    // The default steps in before the length is measured and the text is trimmed, so it goes
    // through the same steps as a value given by the caller.
    if (xbase::isEmptyValue(value) && !xbase::isEmptyValue(defaultValue)) value = defaultValue;
    std::optional<std::uint32_t> length;
    if (lengthArg.isNumber()) length = static_cast<std::uint32_t>(std::max<std::int64_t>(lengthArg.int64(), 0));
    if (value.isText()) {
        // The length is measured before trimming and overrides the length argument: "ab" followed
        // by three blanks is kept as "ab", but a field created from it gets length 5.
        length = static_cast<std::uint32_t>(value.text().size());
        value = Value(std::string(trimBlanksOf(value.text())));
    }
    ResultBuffer& rows = h->cursor.rows();
    const int at = rows.fieldIndex(name);
    if (at < 0) {
        int decimals = decimalsArg.isNumber() ? static_cast<int>(decimalsArg.int64()) : 0;
        // A number for an unknown field, given without a length, gets length 19 with 2 decimals; a
        // decimals argument passed without a length is overridden as well.
        if (value.isNumber() && !lengthArg.isNumber()) {
            length = 19;
            decimals = 2;
        }
        addFieldInMemory(a, name, value, value.typeLetter(), length.value_or(0), decimals);
        // The result of addFieldInMemory is not passed on, because its false means that the field
        // was newly added, which counts as success here.
        return true;
    }
    const std::size_t f = static_cast<std::size_t>(at);
    const FieldInfo& info = rows.fields()[f];
    // Line breaks are removed before the cut, so they do not use up the field's length: with
    // length 5, "ab", CR, LF, "cdef" becomes "abcdef" and then "abcde". The size counts bytes, and
    // a length of 0 means no limit.
    if (info.type == 'C' && value.isText()) {
        std::string s(value.text());
        std::erase_if(s, [](char ch) { return ch == '\r' || ch == '\n'; });
        if (info.length != 0 && s.size() > info.length) s.resize(info.length);
        value = Value(std::string(trimBlanksOf(s)));
    }
    // The value lives in up to three places that must agree: the buffer, the field's member and,
    // when the pointer stands on a row, the cell of that row.
    h->cursor.setBuffer(f, value);
    h->assign(f, value);
    if (h->cursor.onRow()) h->cursor.setValue(f, value);
    return true;
}

void replace(Args& a) { a.ret(Value(replaceField(a, a.text(1), a[2], a[3], a[4], a[5]))); }

void replaceIfEmpty(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    const int at = h ? h->cursor.rows().fieldIndex(a.text(1)) : -1;
    // The test looks at the member. A field that already holds something answers true and is left
    // unchanged; an unknown field goes on to replaceField, which adds it.
    if (at >= 0 && !xbase::isEmptyValue(h->member(static_cast<std::size_t>(at)))) return a.ret(Value(true));
    a.ret(Value(replaceField(a, a.text(1), a[2], a[3], a[4], a[5])));
}

void fieldPut(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    const std::int64_t n = a.integer(1, 0);
    // Positions count from 1, so 1 means fields()[0]. A position outside the cursor answers false,
    // which means FieldPut cannot add a field the way Replace can.
    if (h == nullptr || n < 1 || static_cast<std::size_t>(n) > h->cursor.rows().fieldCount()) return a.ret(Value(false));
    a.ret(Value(replaceField(a, h->cursor.rows().fields()[static_cast<std::size_t>(n - 1)].name, a[2], Value(),
                             Value(), Value())));
}

void replaceSpeed(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string type = upperTrim(text(a, "CTYPE"));
    // With NINSERT at 0 Commit stops batching and sends each new row by itself. This holds for
    // these table types and for any cursor whose LMEMO is set.
    if (type == "ADS" || type == "DBF" || type == "MSSQL" || member(a, "LMEMO").logical()) {
        member(a, "NINSERT") = Value::integer(0);
        member(a, "NCOUNTINS") = Value::integer(0);
    }
    CursorHandle* h = cursorHandleOf(a.self());
    if (h == nullptr || h->cursor.rows().fieldIndex(a.text(1)) < 0) {
        // Unlike Replace, an unknown field is refused instead of being added. Passing false as the
        // third argument suppresses the two alerts, not the refusal.
        if (!a.isLogical(3) || a[3].logical()) {
            kit::prompter().alert("Campo " + std::string(a.text(1)) + " no Existe",
                                  "Method ReplaceSpeed Ttable: " + text(a, "CTABLE"));
            kit::prompter().alert(stackText(vm), "Procedimientos, Ejecutados");
        }
        return a.ret(Value(false));
    }
    a.ret(Value(replaceField(a, a.text(1), a[2], Value(), Value(), Value())));
}

// The defaults {field, value text} applied to a new row.
void applyDefaults(Args& a) {
    const Value defaults = member(a, "ADEFAULT");
    if (!defaults.isArray()) return;
    for (const Value& d : defaults.array().items()) {
        if (!d.isArray() || d.array().size() < 2 || !d.array().at(1).isText()) continue;
        Value v = d.array().at(2);
        // A text default that begins with & or a double quote is an expression and is evaluated
        // for each new row; any other text, such as 01, is taken literally.
        if (v.isText() && (v.text().starts_with("&") || v.text().starts_with("\"")))
            v = common::macroEje(a.vm(), v);
        replaceField(a, d.array().at(1).text(), v, Value(), Value(), Value());
    }
}

// AppendBlank: a new row at the end of the cursor; the buffers keep their
// values, so fields not replaced are written with what they hold.
void appendBlank(Args& a) {
    // These two flags are what makes the next Commit an insert, since it takes its update request
    // from LUPDATE.
    member(a, "LAPPEND") = Value(true);
    member(a, "LUPDATE") = Value(false);
    fetchDefaults(a);
    CursorHandle* h = cursorHandleOf(a.self());
    if (h == nullptr) return a.ret(Value(false));
    // The buffer values are saved before the pointer moves to the blank row and put back
    // afterwards, so the move cannot replace them. The defaults come last and therefore win over
    // the values carried along.
    std::vector<Value> kept;
    for (std::size_t f = 0; f < h->cursor.rows().fieldCount(); ++f) kept.push_back(h->bufferValue(f));
    h->cursor.rows().appendBlankRow();
    h->cursor.goBottom();
    for (std::size_t f = 0; f < kept.size(); ++f) h->cursor.setBuffer(f, kept[f]);
    applyDefaults(a);
    a.ret(Value(true));
}

void append(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    // Only an empty cursor gets a new row here. With rows present nothing is added, and the flags
    // turn the next Commit into an update.
    if (h == nullptr || h->cursor.recCount() == 0) {
        member(a, "LUPDATE") = Value(false);
        member(a, "CWHERE") = Value("");
        appendBlank(a);
    } else {
        member(a, "LUPDATE") = Value(true);
        member(a, "LAPPEND") = Value(false);
    }
    a.ret(Value(true));
}

void newRecord(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    if (h == nullptr) return a.ret(Value(false));
    // The first row is copied before append can add to the row set. With rows present append adds
    // none, so these values land on the row under the pointer; an empty cursor gets its blank row
    // and has nothing to copy.
    const std::vector<Value> first = h->cursor.recCount() > 0 ? h->cursor.rows().row(0) : std::vector<Value>();
    append(a);
    for (std::size_t f = 0; f < first.size(); ++f)
        replaceField(a, h->cursor.rows().fields()[f].name, first[f], Value(), Value(), Value());
    a.ret(Value(true));
}

void addRecord(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    if (h == nullptr) return a.ret(Value(false));
    // With true the new row holds the empty value of each field, otherwise the current members.
    // The row is added in memory only, and neither LAPPEND nor LUPDATE changes, so the kind of the
    // next Commit stays as it was.
    const bool blank = a.isLogical(1) && a[1].logical();
    ResultBuffer& rows = h->cursor.rows();
    std::vector<Value> values;
    for (std::size_t f = 0; f < rows.fieldCount(); ++f) values.push_back(blank ? rows.emptyValue(f) : h->member(f));
    rows.appendRow(values);
    h->cursor.goBottom();
    a.ret(Value(true));
}

void deleteInMemory(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    const std::int64_t n = a.integer(1, 0);
    // The row number counts from 1 and refers to the cursor's memory; no statement is sent. If the
    // pointer is on row 5 of 5 and that row goes, the smaller of 5 and the new count 4 puts it on
    // row 4.
    if (h == nullptr || n < 1 || n > h->cursor.recCount()) return a.ret(Value(false));
    h->cursor.rows().deleteRow(static_cast<std::size_t>(n - 1));
    // The row under the pointer is another now: the members follow it.
    h->cursor.goTo(std::min(h->cursor.recno(), h->cursor.recCount()));
    a.ret(Value(true));
}

// ---- the connection ------------------------------------------------------------------------

// The cursor's native MySQL connection, or null (ODBC, none).
db::MysqlConnection* mysqlOf(Args& a) {
    const Value& con = member(a, "OODBC");
    // Callers take null as the signal to do without the native features: no row lock, no check of
    // matched rows in commit, no SQLMSGERR script, and a builder that is not tied to a connection.
    if (!con.isObject() || db::isOdbcConnection(con)) return nullptr;
    return db::connectionOfObject(a.vm(), con);
}

// Texts quoted by the cursor's own connection.
SqlBuilder builderOf(Args& a, db::MysqlConnection* c) {
    if (c == nullptr) return sqlBuilder(a.vm());
    return sqlBuilder(a.vm(), *c);
}

std::string dsnOf(Args& a) {
    const Value& con = member(a, "OODBC");
    const Value name = db::memberOf(a.vm(), con, "cDsn");
    if (name.isText() && !name.text().empty()) return std::string(name.text());
    return std::string(db::memberOf(a.vm(), con, "cName").text());
}

using Sent = StatementResult;

// Sends one statement through the cursor's connection.
Sent send(Args& a, std::string_view sql, std::string_view title) {
    return runStatement(a.vm(), member(a, "OODBC"), sql, title);
}

// One transaction for a save of several statements, and for any save made
// while the script's own transaction is open (joined, and marked when the
// save fails).
void openScope(Args& a, bool severalStatements, std::optional<TransactionScope>& scope) {
    // A held lock already has a transaction open on this connection. MySQL commits an open
    // transaction when another START TRANSACTION arrives, which would release the locked rows
    // before the save.
    if (writer(a.object()).lockOpen) return;
    const TransactionTarget target = transactionTargetOf(a.vm(), member(a, "OODBC"));
    // The scope stays empty when a single statement stands alone, so every caller tests it before
    // using it.
    if (target && (severalStatements || scriptTransactionOpen(target))) scope.emplace(target);
}

// The rows a key condition finds are locked for this cursor's save.
bool openLock(Args& a) {
    db::MysqlConnection* c = mysqlOf(a);
    if (c == nullptr) return false;
    WriterState& w = writer(a.object());
    // A second call must not send START TRANSACTION again: that would commit the first transaction
    // and give up its locks.
    if (w.lockOpen) return true;
    // Row locks taken by FOR UPDATE last until the transaction ends, so the transaction is opened
    // first. It stays open after this method returns, until commit or unlockTable ends it through
    // closeLock.
    if (!c->run("START TRANSACTION")) return false;
    w.lockOpen = true;
    CursorHandle* h = cursorHandleOf(a.self());
    const std::string primary = text(a, "CPRIMARY");
    // Without a current row or a primary key there is no row to name: the transaction is open all
    // the same, but no row is locked.
    if (h != nullptr && h->cursor.onRow() && !trimBlanksOf(primary).empty()) {
        const SqlBuilder b = builderOf(a, mysqlOf(a));
        const std::string where = rowKeyCondition(h->cursor, b, primary);
        if (!where.empty()) {
            const std::string sql = "SELECT 1 FROM " + text(a, "CTABLE") + where + " FOR UPDATE";
            db::traceStatement(a.vm(), "Ttable", text(a, "CTABLE"), sql);
            // The rows themselves are not needed, but the client library must have the result
            // taken and freed before the connection accepts its next command.
            if (c->query(sql))
                if (MYSQL_RES* r = c->storeResult()) mysql_free_result(r);
        }
    }
    return true;
}

// Ends the lock's transaction: its writes kept or undone.
void closeLock(Args& a, bool keep) {
    WriterState& w = writer(a.object());
    if (!w.lockOpen) return;
    // The flag is cleared before the statement goes out, so the cursor counts as unlocked whatever
    // becomes of the connection, and a second call does nothing.
    w.lockOpen = false;
    if (db::MysqlConnection* c = mysqlOf(a)) c->run(keep ? "COMMIT" : "ROLLBACK");
}

void lockTable(Args& a) {
    xbase::Vm& vm = a.vm();
    if (!settings(vm).logical("lLock", true)) return a.ret(Value(false));
    // LLOCK tells whether the transaction was really opened. The answer below is true whenever the
    // lLock setting is on, also for a connection without a native lock.
    if (!member(a, "LLOCK").logical() && openLock(a)) member(a, "LLOCK") = Value(true);
    a.ret(Value(true));
}

void unlockTable(Args& a) {
    xbase::Vm& vm = a.vm();
    if (!settings(vm).logical("lLock", true)) return a.ret(Value(false));
    if (member(a, "LLOCK").logical()) {
        // Unlocking commits, so whatever was written on this connection since the lock was opened
        // is kept. The answer is false on every path.
        closeLock(a, true);
        member(a, "LLOCK") = Value(false);
    }
    a.ret(Value(false));
}

void foreignKeys(Args& a, bool on) {
    // Without GLOBAL, MySQL applies this SET to the current session, so it affects every cursor
    // that shares the connection and none that uses another one.
    send(a, on ? "SET FOREIGN_KEY_CHECKS = 1" : "SET FOREIGN_KEY_CHECKS = 0", "Execute");
    member(a, "LSET_FOREIGN") = Value(on);
    a.ret(Value(true));
}

// ---- Commit ------------------------------------------------------------------------------

std::string scriptPosition(Args& a) {
    const std::string line = common::currentScriptLine(a.vm());
    return line.empty() ? text(a, "CDARURAVLINE") : line;
}

void traceAfterSending(Args& a, std::string_view sql, double seconds, std::string_view position) {
    xbase::Vm& vm = a.vm();
    if (!settings(vm).logical("lTracerSql", false)) return;
    const bool lineTracer = settings(vm).logical("lTracer", false);
    // The line tracer is off while the script runs and then gets its earlier value back; leaving
    // out the second set would switch it off for the rest of the program.
    settings(vm).set("lTracer", Value(false));
    common::runScriptHook(vm, "ZXTRAZASQL",
                          {Value(sql), Value(text(a, "CTABLE")), Value(dsnOf(a)), Value::numberDec(seconds, 3), Value(),
                           Value(stackText(vm)), Value(position)});
    settings(vm).set("lTracer", Value(lineTracer));
}

// A refused write: the error trace, the report script and the cursor's error.
void refused(Args& a, std::string_view sql, std::string_view error, double seconds, std::string_view position) {
    xbase::Vm& vm = a.vm();
    const std::string table = text(a, "CTABLE");
    // Only the report script depends on a native connection. The cError setting, the trace file
    // and CERROR below are written for every kind of connection.
    if (mysqlOf(a) != nullptr) {
        const bool lineTracer = settings(vm).logical("lTracer", false);
        settings(vm).set("lTracer", Value(false));
        common::runScriptHook(vm, "SQLMSGERR",
                              {Value(sql), Value(table), Value(dsnOf(a)), Value::numberDec(seconds, 3), Value(),
                               Value(position), Value(), member(a, "OODBC"), Value(error), member(a, "LREMOTE")});
        settings(vm).set("lTracer", Value(lineTracer));
    }
    settings(vm).set("cError", Value(error));
    // The user's own trace of the table's last refused statement.
    common::writeTrace(userTempFile(vm, "SQLERR_" + table + ".SQL").string(),
                       std::string(sql) + std::string(kCrLf) + std::string(error));
    // Set after the report script has run, so this text stands even if the script sent the cursor
    // another save that changed CERROR.
    member(a, "CERROR") = Value(error);
}

WriteOptions optionsOf(Args& a, db::MysqlConnection* c) {
    xbase::Vm& vm = a.vm();
    WriteOptions o;
    const std::string type = upperTrim(text(a, "CTYPE"));
    // An empty CTYPE counts as MySQL. For types other than MYSQL and MSSQL both flags stay false.
    o.mysql = type == "MYSQL" || type.empty();
    o.mssql = type == "MSSQL";
    o.dateNull = db::memberOf(vm, member(a, "OODBC"), "lDateNull").logical();
    // Either source is enough: the connection object's own lDateNull, or a native server that
    // refuses zero dates.
    if (c != nullptr) o.dateNull = o.dateNull || c->refusesZeroDates();
    const Value functions = settings(vm).get("aFunction");
    if (functions.isArray())
        for (const Value& f : functions.array().items())
            if (f.isText()) o.functions.emplace_back(f.text());
    return o;
}

// Runs a hook script with the cursor.
void hook(Args& a, std::string_view name, std::initializer_list<Value> args) {
    common::runScriptHook(a.vm(), name, args);
}

bool failCommit(Args& a, bool insert, std::string_view sql, std::string_view error, double seconds,
                std::string_view position) {
    // The error is recorded in every case; a quietWriteAlerts count above zero only keeps
    // ShowError from being sent. The result is false on all paths, so commit can return it
    // directly.
    refused(a, sql, error, seconds, position);
    // The alert names the statement the server refused, not the cursor's
    // SELECT.
    if (tableState(a.vm()).quietWriteAlerts == 0)
        a.vm().send(a.self(), "ShowError", {Value(insert ? "Incluir" : "Modificar"), Value(sql)});
    return false;
}

// The UPDATE of a modify over the row as it was read: only the columns whose
// buffer differs from what was read are written, and only where each still
// holds that value (a column read as empty may also be NULL).
RowStatement unchangedElsewhere(TableCursor& c, const SqlBuilder& b, const CommitTarget& t, const CommitRequest& r,
                                const WriteOptions& o, const std::vector<std::pair<std::string, Value>>& read) {
    // Example: PRICE was read as 10 and STOCK as 5, and the buffers now hold 12 and 5. STOCK is
    // dropped, PRICE is written, and the condition gains " AND PRICE<=>10". If another user has
    // stored 11 meanwhile, the UPDATE finds no row.
    std::vector<WriteColumn> cols = changedColumns(c, r.physical);
    std::string checks;
    for (WriteColumn& col : cols) {
        if (!col.physical || !col.present) continue;
        // Names are compared exactly, so the row handed to expectRow must spell them as the
        // columns do. A column missing from that row is still written, but without a check.
        const auto was = std::find_if(read.begin(), read.end(), [&](const auto& f) { return f.first == col.name; });
        if (was == read.end()) continue;
        WriteColumn before = col;
        before.value = was->second;
        // The old value is rendered with the same column settings as the new one and the SQL texts
        // are compared. Two values that render alike, for instance both as NULL, therefore count
        // as unchanged.
        const std::string then = renderValue(b, before, o);
        if (then == renderValue(b, col, o)) {
            col.present = false;
            continue;
        }
        checks += " AND ";
        // The operator <=> gives true or false even when the column is NULL, where a plain = would
        // give NULL. The wider form for empty values is needed because a cursor shows NULL and an
        // empty value alike.
        if (then == "NULL") checks += col.name + " IS NULL";
        else if (xbase::isEmptyValue(was->second)) checks += "(" + col.name + "<=>" + then + " OR " + col.name + " IS NULL)";
        else checks += col.name + "<=>" + then;
    }
    std::string condition = t.condition;
    // The checks must stand before a closing LIMIT: " WHERE ID=7 LIMIT 1" becomes " WHERE ID=7 AND
    // PRICE<=>10 LIMIT 1". Changing ASCII case keeps the length, so a position found in the
    // upper-case copy also fits the original.
    const std::size_t limit = platform::asciiUpper(condition).rfind(" LIMIT ");
    condition.insert(limit == std::string::npos ? condition.size() : limit, checks);
    return updateStatement(b, r.table, cols, condition, o);
}

bool commit(Args& a) {
    xbase::Vm& vm = a.vm();
    xbase::Object& o = a.object();
    CursorHandle* h = cursorHandleOf(a.self());
    // The steps build on each other: request, target, hooks, statement, batch or send, end of the
    // transaction, flags for the next call. True can also mean that there was nothing to write or
    // that the row only joined the batch.
    if (h == nullptr) return false;
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    const std::string table = text(a, "CTABLE");
    member(a, "CERROR") = Value("");

    // The message's arguments and the cursor's members, as the engine takes them.
    CommitRequest request;
    request.table = table;
    // A condition passed in forces an update and is stored in CWHERE. Since a successful save
    // leaves LUPDATE true, a later Commit without arguments uses the same condition again.
    if (a.isText(1) && !trimBlanksOf(a.text(1)).empty()) {
        member(a, "LUPDATE") = Value(true);
        member(a, "LAPPEND") = Value(false);
        member(a, "CWHERE") = a[1];
        request.condition = std::string(a.text(1));
        request.givenCondition = true;
    } else if (member(a, "LUPDATE").logical()) {
        request.condition = text(a, "CWHERE");
    }
    request.update = member(a, "LUPDATE").logical();
    request.primary = text(a, "CPRIMARY");
    request.physical = physicalFields(a);
    request.replaceInto = member(a, "LINSERTREPLACE").logical();
    const std::string position = scriptPosition(a);
    db::MysqlConnection* const native = mysqlOf(a);
    const SqlBuilder b = builderOf(a, native);
    const WriteOptions options = optionsOf(a, native);
    // Insert or update, and the condition with it, are settled before the hooks run, while the
    // statement is built after them. A Replace made by a hook script thus reaches the statement
    // but cannot change which kind of save this is.
    const CommitTarget target = commitTarget(h->cursor, b, request, options);
    const bool insert = target.insert;
    if (insert) member(a, "LAPPEND") = Value(true);
    if (target.refusal == CommitTarget::Refusal::NoKey) {
        kit::prompter().alert("Es necesario Indicar Where o ClassData [::cPrimary]", "Ttable:Commit() " + table);
        return false;
    }

    // The hooks that may write: the save becomes one transaction with them.
    WriterState& w = writer(o);
    const bool setDefaults = member(a, "LSETFIELDDEF").logical() && table != "ZXPROGRA" && listedIn(vm, "aDefault", table);
    const bool createMasters = member(a, "LCREAREGINTREF").logical();
    // A table whose name contains AUD is left out, so saving to it does not run the audit script
    // again.
    const bool audit = settings(vm).logical("lAuditar", false) && !hasWord(table, "AUD");
    const bool insertScript = insert && listedIn(vm, "aInsertDef", table);
    // Batching needs a positive NINSERT, which SetInsert sets, and applies to new rows only; a
    // modify is sent at once.
    const bool batching = insert && member(a, "NINSERT").int64() > 0 && upperTrim(text(a, "CTYPE")) != "ADS" &&
                          upperTrim(text(a, "CTYPE")) != "DBF";
    std::optional<TransactionScope> scope;
    openScope(a, setDefaults || createMasters || audit || insertScript, scope);
    if (setDefaults) hook(a, "ZXTABLESETDEF", {a.self()});
    if (createMasters) hook(a, "ZXCREAREGINTREF", {a.self(), Value()});
    if (audit) hook(a, "ZXAUDELIMODTAB", {a.self()});
    if (insertScript) hook(a, "TTABLEINSERT", {a.self()});

    // An UPDATE without a condition would change every row of the table, so it is refused here. An
    // insert has no condition and passes.
    if (!insert && trimBlanksOf(target.condition).empty()) {
        kit::prompter().alert(stackText(vm), "NO Puede Grabar sin Condición Where"_w);
        return false;
    }

    RowStatement row;
    std::string sql;
    // A modify over the row as it was read: one use only.
    const std::optional<std::vector<std::pair<std::string, Value>>> expected =
        insert ? std::nullopt : std::move(w.expected);
    // Moving from an optional leaves it holding an emptied list, so it must be reset. Otherwise
    // the next Commit would still act as a checked modify, with nothing to compare against.
    w.expected.reset();
    w.overtaken = false;
    try {
        // Once a batch has been started, its column list is passed to commitStatement, because a
        // multi-row INSERT has one list that all its rows must follow.
        if (expected)
            row = unchangedElsewhere(h->cursor, b, target, request, options, *expected);
        else
            row = commitStatement(h->cursor, b, target, request, options,
                                  insert && batching && !w.batch.empty() ? &w.batch.columns() : nullptr);
    } catch (const WriteError& e) {
        kit::prompter().alert(e.what(), std::string(insert ? "Incluir" : "Modificar") + " Error TABLE/SQL");
        member(a, "CERROR") = Value(std::string(e.what()));
        settings(vm).set("cError", Value(std::string(e.what())));
        return false;
    }
    if (row.text.empty()) return true;  // nothing replaced since the last write

    if (batching) {
        if (w.batch.empty())
            w.batch.start(row);
        else
            w.batch.add(row);
        member(a, "CINSERT") = Value(w.batch.text());
        member(a, "NCOUNTINS") = Value::integer(static_cast<std::int64_t>(w.batch.count()));
        // With NINSERT at 3 the first two Commits return here without sending an INSERT; the third
        // goes on and sends all three rows as one statement. A scope opened for the hooks is
        // committed now, so their writes are kept while the row still waits.
        if (static_cast<std::int64_t>(w.batch.count()) < member(a, "NINSERT").int64()) {
            if (scope && !scope->commit()) return failCommit(a, insert, row.text, scope->error(), elapsed(), position);
            member(a, "LAPPEND") = Value(false);
            member(a, "LUPDATE") = Value(false);
            return true;
        }
        sql = w.batch.text();
        // The batch is emptied before the statement is sent, so a refused INSERT is not repeated
        // by the next Commit or SaveSpeed.
        w.batch.clear();
        member(a, "CINSERT") = Value("");
        member(a, "NCOUNTINS") = Value::integer(0);
    } else {
        sql = row.text;
    }
    settings(vm).set("cMsgOdbc", Value(""));
    // A stored condition may bring its own WHERE. Each pass removes one repetition, so "WHERE
    // WHERE WHERE ID=7" takes two passes to become "WHERE ID=7", and the loop ends because the
    // text gets shorter every time.
    for (std::size_t p; (p = sql.find("WHERE WHERE")) != std::string::npos;) sql.replace(p, 11, "WHERE");
    if (insert) settings(vm).set("cInsert", Value(sql));
    // Stored before the TTABLE_COMMIT script runs, so these settings hold the statement as built
    // here, even when the script replaces it or the server refuses it.
    settings(vm).set("cSqlCommit", Value(sql));
    settings(vm).set("cSql", Value(sql));

    if (native != nullptr) settings(vm).set("cDaRuravLine", Value(position));
    // The script has the last word on the statement: a text that is not blank is sent in its
    // place, and also appears in the trace and the error report. Any other answer keeps the
    // statement.
    const common::HookResult rewritten =
        common::runScriptHook(vm, "TTABLE_COMMIT", {Value(sql), member(a, "OODBC"), member(a, "CTYPE"), a.self()});
    if (rewritten.found && rewritten.value.isText() && !trimBlanksOf(rewritten.value.text()).empty())
        sql = std::string(rewritten.value.text());

    const Sent sent = send(a, sql,
                           native != nullptr ? std::string("Commit ") + table
                                             : "Actualizando [" + settings(vm).text("cScript") + "]DSN=" + dsnOf(a) + " " + table);
    bool ok = sent.ok;
    std::string error = sent.error;
    // The transaction is committed only after the row's own statement has succeeded. A commit that
    // fails counts as a refused write and carries the scope's error.
    if (ok && scope && !scope->commit()) {
        ok = false;
        error = scope->error();
    }
    // The lock lasts for one save: its transaction is committed on success and rolled back on
    // failure. LockTable must be sent again before the next save that needs it.
    if (w.lockOpen) {
        closeLock(a, ok);
        member(a, "LLOCK") = Value(false);
    }
    traceAfterSending(a, sql, elapsed(), position);
    if (ok && expected && native != nullptr) {
        // Matched rows are preferred because MySQL by default counts as affected only the rows
        // whose values really changed; a row that was found but already held the new values would
        // look missing. The affected count serves only when no matched count is available.
        const std::optional<std::uint64_t> matched = native->rowsMatched();
        if (!(matched ? *matched > 0 : native->affectedRows() > 0)) {
            // Another user changed a column this modify writes (or removed
            // the row) since it was read: nothing is written, the caller says so.
            w.overtaken = true;
            const std::string why("Otro usuario modificó o eliminó este registro mientras usted lo editaba"_w);
            if (scope) scope->fail(why);
            member(a, "CERROR") = Value(why);
            if (w.lockOpen) {
                closeLock(a, false);
                member(a, "LLOCK") = Value(false);
            }
            return false;
        }
    }
    if (!ok) {
        if (scope) scope->fail(error);
        return failCommit(a, insert, sql, error, elapsed(), position);
    }

    if (!batching) h->cursor.written(row.written);
    if (member(a, "LFILELOG").logical())
        common::writeNewTrace("TEMP\\commit_" + table, xbase::secondsSinceMidnight(), ".SQL", sql);
    // The class is asked for the method first, because not every cursor class needs to have a
    // Reload.
    if (a.isLogical(2) && a[2].logical() && o.cls().find(vm.symbol("RELOAD")) != nullptr) vm.send(a.self(), "Reload");
    member(a, "LAPPEND") = Value(false);
    // After a save the next Commit modifies the row just written. A further new row therefore
    // needs AppendBlank first.
    member(a, "LUPDATE") = Value(true);
    return true;
}

// SaveSpeed: the collected new rows are sent now.
bool saveSpeed(Args& a) {
    xbase::Object& o = a.object();
    // A cursor that never needed a writer state has nothing collected; answering here avoids
    // creating the state just to find it empty.
    if (hWriterSlot < 0 || !o.slot(hWriterSlot).isPointer()) return true;
    WriterState& w = writer(o);
    if (w.batch.empty()) return true;
    // Commit sends full batches only. With SetInsert at 100 and 250 new rows, two INSERTs have
    // gone out and 50 rows wait here; without this call they would not reach the server.
    const std::string sql = w.batch.text();
    w.batch.clear();
    member(a, "CINSERT") = Value("");
    member(a, "NCOUNTINS") = Value::integer(0);
    const Sent sent = send(a, sql, "Actualizando " + text(a, "CTABLE"));
    if (!sent.ok) {
        refused(a, sql, sent.error, 0, scriptPosition(a));
        kit::prompter().alert(sql + std::string(kCrLf) + sent.error, "Class Table:Insert()");
    }
    return sent.ok;
}

// ---- Delete ------------------------------------------------------------------------------

std::string keyWhere(Args& a, CursorHandle& h, bool qualify) {
    const std::string table = text(a, "CTABLE");
    return rowKeyCondition(h.cursor, builderOf(a, mysqlOf(a)), text(a, "CPRIMARY"),
                           qualify ? std::string_view(table) : std::string_view());
}

bool deleteRows(Args& a, std::string condition, bool fresh) {
    xbase::Vm& vm = a.vm();
    const std::string table = text(a, "CTABLE");
    // A DELETE without a condition would empty the table, so a blank one is refused. It can come
    // from the caller or from a row for which no key condition could be built.
    if (trimBlanksOf(condition).empty()) {
        kit::prompter().alert(stackText(vm), "NO Puede Grabar sin Condición Where"_w);
        return false;
    }
    // The keyword is added only when missing: "ID=7" becomes " WHERE ID=7", while a condition from
    // keyWhere that already has it stays as it is.
    if (!hasWord(condition, "WHERE ")) condition = " WHERE " + condition;
    // The dependent rows the links delete go first, in the same transaction
    // as the row itself: a refusal anywhere leaves every table as it was.
    const bool cascade = hasLinks(vm, table);
    std::optional<TransactionScope> scope;
    openScope(a, cascade, scope);
    std::string cascadeError;
    if (cascade) deleteJoin(vm, table, fresh, condition, cascadeError);
    const std::string sql = "DELETE FROM " + table + " " + condition;
    if (settings(vm).logical("lTracerSql", false) && vm.registry().has("WQOUT"))
        vm.call("WQOUT", {Value(sql), Value("Method Delete ")});
    // An error text from the cascade takes the place of the server's answer: the row's own DELETE
    // is then not sent, and the scope is marked as failed like after a refused statement.
    Sent sent = cascadeError.empty() ? send(a, sql, "DELETE") : Sent{false, cascadeError};
    if (!sent.ok && scope) scope->fail(sent.error);
    if (sent.ok && scope && !scope->commit()) sent = {false, scope->error()};
    if (!sent.ok) {
        common::writeTrace("ERROR.SQL", sql);
        common::writeTrace("ERROR.TXT", stackText(vm));
        settings(vm).set("cError", Value(sent.error));
        member(a, "CERROR") = Value(sent.error);
        kit::prompter().alert("Posiblemente posee datos Vinculados con Otras Tablas" + std::string(kCrLf) + sent.error,
                              "Registro no pudo ser Borrado");
        return false;
    }
    return true;
}

void reloadIfAsked(Args& a, bool reload) {
    xbase::Vm& vm = a.vm();
    // A class without Reload keeps its rows as they are. GoTop follows Reload because the row the
    // pointer stood on may be gone.
    if (!reload || a.object().cls().find(vm.symbol("RELOAD")) == nullptr) return;
    vm.send(a.self(), "Reload");
    vm.send(a.self(), "GoTop");
}

void deleteMethod(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    if (h == nullptr) return a.ret(Value(false));
    // Without a condition the current row is deleted by its own key. The second argument, passed
    // on to the cascade, counts as true when left out; the third, which asks for a reload, counts
    // as false.
    const std::string condition = a.isText(1) && !trimBlanksOf(a.text(1)).empty() ? std::string(a.text(1))
                                                                                 : keyWhere(a, *h, true);
    const bool ok = deleteRows(a, condition, !a.isLogical(2) || a[2].logical());
    if (ok) reloadIfAsked(a, a.isLogical(3) && a[3].logical());
    a.ret(Value(ok));
}

// DeleteAll: every row of the cursor by its own key, in one transaction.
void deleteAll(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    if (h == nullptr) return a.ret(Value(false));
    // All conditions are gathered before the first DELETE, so nothing that happens during the
    // deletes can change which rows are meant. The look visits each row in turn and is closed
    // before any statement is sent.
    std::vector<std::string> conditions;
    h->cursor.beginLook();
    for (std::int64_t r = 1; r <= h->cursor.recCount(); ++r) {
        h->cursor.lookAt(r);
        conditions.push_back(keyWhere(a, *h, true));
    }
    h->cursor.endLook();
    std::optional<TransactionScope> scope;
    // This outer scope spans all the rows, and its commit comes after the last one. After the
    // first refusal no further row is tried, and the commit is skipped.
    openScope(a, true, scope);
    bool ok = true;
    for (const std::string& c : conditions) ok = ok && deleteRows(a, c, !a.isLogical(1) || a[1].logical());
    if (ok && scope && !scope->commit()) ok = false;
    if (ok) {
        reloadIfAsked(a, true);
        // A class without Reload gets an empty row set with the same fields, so the deleted rows
        // do not stay visible.
        if (a.object().cls().find(a.vm().symbol("RELOAD")) == nullptr) {
            h->cursor.reset(ResultBuffer(h->cursor.rows().fields()));
        }
    }
    a.ret(Value(ok));
}

// ---- CLONE and the rest ------------------------------------------------------------------------

void cloneRow(Args& a) {
    xbase::Vm& vm = a.vm();
    const bool report = !a.isLogical(1) || a[1].logical();
    const std::string table = text(a, "CTABLE");
    CursorHandle* h = cursorHandleOf(a.self());
    // The fields are paired by position with those of a SELECT * on the same table, so a cursor
    // that lists only some columns would put values into the wrong fields.
    if (text(a, "CSQL").find('*') == std::string::npos) {
        if (report) kit::prompter().alert("Clonar Registro requiere SELECT * FROM " + table, "CLONE");
        return a.ret(Value());
    }
    if (h == nullptr || h->cursor.recCount() == 0) {
        if (report) kit::prompter().alert("No hay Registros para clonar", "CLONE");
        return a.ret(Value());
    }
    // The copy is a second cursor on the same connection. It gets a new row filled from the
    // current members, including changes not yet saved, and is returned without a Commit, so
    // writing the clone is left to the caller.
    const Value copy = vm.call("OPENTABLE", {Value("SELECT * FROM " + table), Value(false), member(a, "OODBC")});
    if (!copy.isObject()) return a.ret(Value());
    vm.send(copy, "AppendBlank");
    const ResultBuffer& rows = h->cursor.rows();
    CursorHandle* target = cursorHandleOf(copy);
    for (std::size_t f = 0; f < rows.fieldCount() && target && f < target->cursor.rows().fieldCount(); ++f)
        vm.send(copy, "Replace", {Value(target->cursor.rows().fields()[f].name), h->member(f)});
    a.ret(copy);
}

// CopiaReg: every row of another cursor written into this table, one new
// row and one commit each; the fields present in both are paired once, by
// name. Each row starts with AppendBlank: Append would turn every row after
// the first into an update of the row just written.
void copyRows(Args& a) {
    xbase::Vm& vm = a.vm();
    CursorHandle* source = cursorHandleOf(a[1]);
    CursorHandle* target = cursorHandleOf(a.self());
    if (source == nullptr || target == nullptr) return a.ret(Value::integer(0));
    const ResultBuffer& from = source->cursor.rows();
    // Pairing once, outside the row loop, saves looking up every name again for each row. Source
    // fields that this table lacks are left out, since Replace would otherwise add them in memory.
    std::vector<std::pair<std::size_t, Value>> pairs;  // source field, target field name
    for (std::size_t f = 0; f < from.fieldCount(); ++f)
        if (target->cursor.rows().fieldIndex(from.fields()[f].name) >= 0)
            pairs.emplace_back(f, Value(from.fields()[f].name));
    std::int64_t handled = 0;
    for (std::size_t r = 0; r < from.rowCount(); ++r) {
        vm.send(a.self(), "AppendBlank");
        for (const auto& [field, name] : pairs) vm.send(a.self(), "Replace", {name, from.cell(r, field)});
        // Commit still follows NINSERT: if SetInsert is active, the last rows may remain in the
        // batch until SaveSpeed sends them.
        vm.send(a.self(), "Commit");
        // Counts the rows gone through; the answer of Commit is not part of it.
        ++handled;
    }
    if (vm.registry().has("WQOUT")) vm.call("WQOUT", {Value::integer(handled), Value("copiados")});
    a.ret(Value::integer(handled));
}

void setAuditar(Args& a) {
    member(a, "CFIELDAUD") = a.isText(1) ? a[1] : Value("");
    // The snapshot holds {name, value} pairs as the members stand at this moment, so it should be
    // taken before any Replace whose old value is wanted. Without an open cursor it is an empty
    // array.
    Value snapshot = Value::newArray(0);
    if (CursorHandle* h = cursorHandleOf(a.self()))
        for (std::size_t f = 0; f < h->cursor.rows().fieldCount(); ++f)
            snapshot.array().push(Value(Array::of({Value(h->cursor.rows().fields()[f].name), h->member(f)})));
    member(a, "ARECCLONE") = snapshot;
    a.ret(Value(true));
}

void isChkIntRef(Args& a) {
    xbase::Vm& vm = a.vm();
    const common::HookResult r = common::runScriptHook(vm, "CHKINTREF", {a.self(), a[1]});
    // Only a logical true from the script counts as passed; no answer or another type becomes
    // false. The links and the message are read after the script has run, so they include what it
    // stored in the settings.
    settings(vm).set("lChkInt", Value(r.value.isLogical() && r.value.logical()));
    const Value links = settings(vm).get("aLinks");
    // A deep copy, so later changes to the shared aLinks setting do not reach into this cursor's
    // list.
    member(a, "AINTREF") = links.isArray() ? xbase::cloneDeep(links) : Value::newArray(0);
    member(a, "CMSGINT") = settings(vm).get("cMsgChkInt");
    a.ret(settings(vm).get("lChkInt"));
}

}  // namespace

// Call this after the row was read and before the Commit it is meant for. The next Commit that
// gets as far as building its statement uses the list up, even if that Commit is an insert.
void expectRow(const Value& cursor, std::vector<std::pair<std::string, Value>> row) {
    if (cursorHandleOf(cursor) == nullptr || hWriterSlot < 0) return;
    writer(cursor.object()).expected = std::move(row);
}

// Tells apart a Commit that failed because the row had changed from one the server refused. The
// flag is cleared whenever Commit starts to build a statement, so ask right after the Commit in
// question.
bool commitOvertaken(const Value& cursor) {
    if (cursorHandleOf(cursor) == nullptr || hWriterSlot < 0 || !cursor.object().slot(hWriterSlot).isPointer())
        return false;
    return writer(cursor.object()).overtaken;
}

void addWritingMembers(xbase::ClassBuilder& cls) {
    cls.data("hWriter", Value(), &hWriterSlot)
        .method("Replace", &replace)
        .method("Replaceifempty", &replaceIfEmpty)
        .method("ReplaceSpeed", &replaceSpeed)
        .method("FieldPut", &fieldPut)
        .method("AppendBlank", &appendBlank)
        .method("Append", &append)
        .method("NewRecord", &newRecord)
        .method("AddRecord", &addRecord)
        .method("ADEL", &deleteInMemory)
        .method("AddFields", &addFields)
        .method("AddField", &addField)
        .method("Commit", [](Args& a) { a.ret(Value(commit(a))); })
        .method("SetInsert", [](Args& a) {
            // Without an argument 100 rows are collected per INSERT, and 0 switches batching off.
            // The setting only affects later Commits; rows already collected stay in the batch.
            member(a, "NINSERT") = Value::integer(a.integer(1, 100));
            member(a, "NCOUNTINS") = Value::integer(0);
            a.ret(Value(true));
        })
        .method("SaveSpeed", [](Args& a) { a.ret(Value(saveSpeed(a))); })
        .method("CommitSpeed", [](Args& a) {
            // With true this only sends what has been collected and writes no new row; otherwise
            // it behaves like Commit without its answer being changed.
            if (a.isLogical(1) && a[1].logical()) return a.ret(Value(saveSpeed(a)));
            a.ret(Value(commit(a)));
        })
        .method("LockTable", &lockTable)
        .method("UnLockTable", &unlockTable)
        .method("SetForeignkeyOff", [](Args& a) { foreignKeys(a, false); })
        .method("SetForeignkeyOn", [](Args& a) { foreignKeys(a, true); })
        .method("Delete", &deleteMethod)
        .method("DeleteAll", &deleteAll)
        .method("CLONE", &cloneRow)
        .method("CopiaReg", &copyRows)
        .method("SetAuditar", &setAuditar)
        .method("SetDefault", [](Args& a) {
            common::runScriptHook(a.vm(), "ZXTABLESETDEF", {a.self()});
            a.ret(Value());
        })
        .method("ChkIntRef", [](Args& a) {
            if (a.vm().registry().has("GETFIELDINTREF")) a.vm().call("GETFIELDINTREF", {member(a, "CTABLE")});
            a.ret(Value(true));
        })
        .method("IsChkIntRef", &isChkIntRef)
        .method("ViewIntRef", [](Args& a) {
            // The check runs first so that AINTREF is filled with the current links before it is
            // shown.
            isChkIntRef(a);
            if (a.vm().registry().has("VIEWARRAY")) a.vm().call("VIEWARRAY", {member(a, "AINTREF")});
            a.ret(Value());
        })
        .method("CreaRegIntRef", [](Args& a) {
            common::runScriptHook(a.vm(), "ZXCREAREGINTREF", {a.self(), a[1]});
            // Commit runs the same script while this flag is on; clearing it here keeps the next
            // Commit from running it a second time.
            member(a, "LCREAREGINTREF") = Value(false);
            a.ret(Value());
        });
}

}  // namespace zx::table
