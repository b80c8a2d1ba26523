// ZXEDIT's save: the form's values to the cursor and the row written in one
// transaction with its memo row and the audit, so that a veto or a refusal
// anywhere leaves nothing written; the memo binding and the memo table.
#include <optional>
#include <string>
#include <vector>

#include <chrono>
#include <random>
#include <thread>

#include "common/hooks_runner.h"
#include "common/messages_boxes.h"
#include "common/trace_files.h"
#include "db/connection_protocol.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "db/todbc_internal.h"
#include "forms/core/record_session.h"
#include "forms/record_form.h"
#include "forms/record_form_data.h"
#include "kit/get_control.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "table/next_code.h"
#include "table/table_classes.h"
#include "table/one_row_support.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "table/statement_runner.h"
#include "table/table_state.h"
#include "table/user_temp_files.h"
#include "table/transaction_functions.h"
#include "table/transaction_scope.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/call_stack.h"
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

const FormSlots& S() { return formSlots(); }

std::string memoTable(xbase::Vm& vm) {
    std::string t = trimmed(kit::ZxSettings(vm).text("cZxMemo"));
    return t.empty() ? std::string("ZXMEMO") : platform::cp1252Upper(t);
}

// An edit button of the bar (shown in include and modify).
void addEditButton(xbase::Vm& vm, const Value& form, const Value& title, std::string_view bitmap, std::string_view action) {
    vm.send(form, "EditButtons", {title, Value(bitmap), Value(action)});
}

// ZXMEMOSAVE: the memo row written on the connection; its number.
Value memoSave(xbase::Vm& vm, const Value& number, const std::string& text, const std::string& descr,
               const Value& connection, std::string& error) {
    const bool none = !number.isNumber() || number.num() == 0;
    if (none && trimmed(text).empty() && trimmed(descr).empty()) return number;
    const std::string table = memoTable(vm);
    const table::SqlBuilder b = table::sqlBuilder(vm);
    const Value owner = Value(trimmed(kit::ZxSettings(vm).text("cIdMemo")));
    Value n = number;
    std::string sql;
    if (none) {
        const Value largest = table::sqlGetMax(vm, table, "MEM_NUMERO", "", 0, true, connection);
        n = Value::numberDec((largest.isNumber() ? largest.num() : 0) + 1, 0);
        sql = "INSERT INTO " + table + " (MEM_NUMERO,MEM_ID,MEM_DESCRI,MEM_MEMO) VALUES (" + b.literal(n) + "," +
              b.literal(owner) + "," + b.literal(Value(descr)) + "," + b.literal(Value(text)) + ")";
    } else {
        sql = "INSERT INTO " + table + " (MEM_NUMERO,MEM_ID,MEM_DESCRI,MEM_MEMO) VALUES (" + b.literal(n) + "," +
              b.literal(owner) + "," + b.literal(Value(descr)) + "," + b.literal(Value(text)) +
              ") ON DUPLICATE KEY UPDATE MEM_DESCRI=VALUES(MEM_DESCRI),MEM_MEMO=VALUES(MEM_MEMO)";
    }
    const table::StatementResult r = table::runStatement(vm, connection, sql);
    if (!r) {
        error = r.error;
        return Value();
    }
    return n;
}

void fnMemoSave(Args& a) {
    xbase::Vm& vm = a.vm();
    std::string error;
    const Value connection = a[4].isObject() ? a[4] : table::tableConnection(vm, memoTable(vm));
    const Value n = memoSave(vm, a[1], textOf(a[2]), textOf(a[3]), connection, error);
    a.ret(n.isNil() ? a[1] : n);
}

void fnMemoRead(Args& a) {
    xbase::Vm& vm = a.vm();
    if (!a[1].isNumber() || a[1].num() == 0) return a.ret(Value(""));
    const table::SqlBuilder b = table::sqlBuilder(vm);
    const bool full = a.logical(4, false);
    const Value connection = a[5].isObject() ? a[5] : table::tableConnection(vm, memoTable(vm));
    const Value c = table::openCursor(vm,
                                      std::string("SELECT ") + (full ? "MEM_DESCRI,MEM_MEMO" : "MEM_DESCRI") + " FROM " +
                                          memoTable(vm) + " WHERE MEM_NUMERO" + b.where("=", a[1]),
                                      true, connection);
    Value text(""), descr("");
    if (c.isObject() && numberOf(vm.send(c, "RecCount"), 0) > 0) {
        descr = vm.send(c, "FieldGet", {Value(1)});
        if (full) text = vm.send(c, "FieldGet", {Value(2)});
    }
    if (c.isObject()) table::endCursor(vm, c);
    if (a.isRef(2)) a.setRef(2, text);
    if (a.isRef(3)) a.setRef(3, descr);
    a.ret(text);
}

// Each incremental field numbered again from the table.
void renumber(xbase::Vm& vm, const Value& form) {
    const Value list = formValue(vm, form, "aIncremental");
    if (!list.isArray()) return;
    for (const Value& e : list.array().items()) {
        if (!e.isArray() || e.array().size() < 1) continue;
        const Value field = e.array().at(1);
        const Value zero = e.array().size() >= 2 ? e.array().at(2) : Value();
        const Value next = vm.send(form, "Incremental", {field, zero});
        vm.send(form, "Set", {field, next});
    }
}

struct WriteOutcome {
    bool ok = false;
    std::string error;
    unsigned code = 0;       // the server's error number, when known
    bool conflict = false;   // a modify found the row changed by another user
    bool vetoed = false;     // the reference check vetoed (ZXMSGINTREF showed why)
    bool committing = false; // the COMMIT itself failed: its outcome is not known
};

// The body object of a document-like form (its grid of lines), when it has one.
Value bodyOf(const Value& form) {
    const Value& body = member(form, S().oBody);
    return body.isObject() ? body : Value();
}

// The body's last line must be finished before the save: CheckExit(.T.).
// A body that cannot answer stops the save as well, saying why.
bool bodyLetsSave(xbase::Vm& vm, const Value& form) {
    const Value body = bodyOf(form);
    if (body.isNil()) return true;
    if (!xbase::hasMessage(body, "CheckExit")) {
        common::showMensajeErr(vm, "El detalle del formulario no puede comprobar su última línea (CheckExit)",
                               "Registro no Grabado");
        return false;
    }
    const Value r = vm.send(body, "CheckExit", {Value(true)});
    return !(r.isLogical() && !r.logical());
}

}  // namespace

// LockTable: the form's hold on its cursor's table, once per form.
bool lockFormTable(xbase::Vm& vm, const Value& form) {
    if (formValue(vm, form, "lLock").logical()) return true;
    const Value cursor = member(form, S().oTable);
    if (!cursor.isObject()) return false;
    const Value r = vm.send(cursor, "LockTable");
    const bool held = !(r.isLogical() && !r.logical());
    if (held) setFormValue(vm, form, "lLock", Value(true));
    return held;
}

// UnLockTable: the hold taken by LockTable ends.
void unlockFormTable(xbase::Vm& vm, const Value& form) {
    if (!formValue(vm, form, "lLock").logical()) return;
    const Value cursor = member(form, S().oTable);
    if (cursor.isObject()) vm.send(cursor, "UnLockTable");
    setFormValue(vm, form, "lLock", Value(false));
}

namespace {

// What a save keeps across its attempts: the memo number the form held
// when the save began (each attempt draws its own afresh), and whether the
// counters must be checked against the table (a number was found taken).
struct SaveRun {
    Value memoNumber;
    bool reseed = false;
};

std::string tableName(const Value& form) { return platform::cp1252Upper(trimmed(textOf(member(form, S().cTable)))); }

// A number as the counter keeps it.
std::string counterText(const Value& v) {
    if (v.isNumber()) return std::to_string(static_cast<long long>(v.num()));
    return textOf(v);
}

bool sameValue(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) return a.num() == b.num();
    return trimmed(textOf(a)) == trimmed(textOf(b));
}

// The native connection of the save, its database selected; null on ODBC.
db::MysqlConnection* nativeOf(xbase::Vm& vm, const Value& db) {
    db::MysqlConnection* c = table::transactionTargetOf(vm, db).mysql;
    if (c == nullptr) return nullptr;
    if (db::ConnectionProtocol* p = db::protocolOf(db)) p->use(vm, db);
    return c;
}

// The number a counter hands out now, its row locked until the save's
// transaction ends. A counter met for the first time starts from the
// table (`first` gives the table's next number); `reseed` takes the
// table's next number when it is ahead of the counter.
bool drawNumber(db::MysqlConnection& c, const std::string& key, const CursorField& info, bool zero, bool reseed,
                const std::function<Value()>& first, Value& out, std::string& error) {
    const std::optional<std::string> last = core::lockCounter(c, key, error);
    if (!error.empty()) return false;
    if (!last) {
        out = first();
        return core::createCounter(c, key, counterText(out), error);
    }
    const bool numeric = info.type == 'N' || info.type == 'I' || info.type == 'F' || info.type == 'B';
    Value largest = Value(*last);
    if (numeric || (info.type == 0 && table::allDigits(trimmed(*last)) && *last == trimmed(*last)))
        largest = Value::numberDec(trimmed(*last).empty() ? 0 : std::stod(trimmed(*last)), 0);
    out = nextNumber(info, zero, largest);
    if (reseed) {
        const Value fromTable = first();
        if (core::codeAfter(counterText(fromTable), counterText(out))) out = fromTable;
    }
    return core::storeCounter(c, key, counterText(out), error);
}

// Each numbered field that still holds the number the form offered takes
// the number its counter hands out now.
bool drawFieldNumbers(xbase::Vm& vm, const Value& self, db::MysqlConnection& c, bool reseed, std::string& error) {
    const Value list = formValue(vm, self, "aIncremental");
    if (!list.isArray()) return true;
    const std::string table = tableName(self);
    const Value cursor = member(self, S().oTable);
    for (const Value& e : list.array().items()) {
        if (!e.isArray() || e.array().size() < 1) continue;
        const auto& entry = e.array();
        const std::string field = platform::cp1252Upper(trimmed(textOf(entry.at(1))));
        const Value current = formValue(vm, self, field);
        // A number the user typed is kept (its unique key guards it).
        if (entry.size() >= 5 && !xbase::isEmptyValue(current) && !sameValue(current, entry.at(5))) continue;
        const bool zero = entry.size() >= 2 && entry.at(2).isLogical() && entry.at(2).logical();
        const Value ownSql = entry.size() >= 3 ? entry.at(3) : Value();
        const std::string condition = entry.size() >= 4 ? trimmed(textOf(entry.at(4))) : std::string();
        const CursorField info = formField(vm, self, field);
        Value next;
        const auto fromTable = [&] {
            return vm.send(self, "Incremental", {Value(field), Value(zero), ownSql, Value(condition)});
        };
        if (!drawNumber(c, core::counterKey(table, field, condition), info, zero, reseed, fromTable, next, error))
            return false;
        vm.send(self, "Set", {Value(field), next});
        if (cursor.isObject()) vm.send(cursor, "Replace", {Value(field), next});
        // The drawn number is the one the form now offers.
        if (entry.size() >= 5) e.array().at(5) = next;
    }
    return true;
}

// The memo row under the number its record holds: a new memo draws its
// number from the memo counter inside the save's transaction.
bool saveMemo(xbase::Vm& vm, const Value& self, db::MysqlConnection& c, bool reseed, std::string& error) {
    Value memo = formValue(vm, self, "aMemo");
    if (!memo.isArray() || memo.array().size() < 9) return true;
    const Value number = memo.array().at(7);
    const std::string text = textOf(memo.array().at(8));
    const std::string descr = textOf(memo.array().at(9));
    const bool none = !number.isNumber() || number.num() == 0;
    if (none && trimmed(text).empty() && trimmed(descr).empty()) return true;
    const std::string table = memoTable(vm);
    Value n = number;
    if (none) {
        const CursorField info{"MEM_NUMERO", 'N', 10};
        const auto fromTable = [&] {
            const Value largest = table::sqlGetMax(vm, table, "MEM_NUMERO", "", 0, true, formValue(vm, self, "oDb"));
            return Value::numberDec((largest.isNumber() ? largest.num() : 0) + 1, 0);
        };
        if (!drawNumber(c, core::counterKey(table, "MEM_NUMERO", ""), info, false, reseed, fromTable, n, error))
            return false;
    }
    const table::SqlBuilder b = table::sqlBuilder(vm);
    const Value owner = Value(trimmed(kit::ZxSettings(vm).text("cIdMemo")));
    if (!core::writeMemoRow(c, table, b.literal(n), b.literal(owner), b.literal(Value(descr)), b.literal(Value(text)),
                            none, error))
        return false;
    memo.array().at(7) = n;
    const std::string field = platform::cp1252Upper(trimmed(textOf(memo.array().at(1))));
    setFormValue(vm, self, field, n);
    const Value cursor = member(self, S().oTable);
    if (cursor.isObject()) vm.send(cursor, "Replace", {Value(field), n});
    return true;
}

// The form's value of a field as it is written (a text cut to its column).
Value writtenValue(xbase::Vm& vm, const Value& self, const CursorField& f) {
    Value v = formValue(vm, self, f.name);
    if (v.isText() && f.type == 'C' && f.length > 0 && v.text().size() > static_cast<std::size_t>(f.length))
        v = Value(std::string(v.text().substr(0, static_cast<std::size_t>(f.length))));
    return v;
}

// The database the form saves through: its own, else its cursor's.
Value formDatabase(xbase::Vm& vm, const Value& self) {
    const Value own = formValue(vm, self, "oDb");
    return own.isObject() ? own : xbase::readData(vm, member(self, S().oTable), "oOdbc");
}

// One attempt: values to the cursor, then numbers, memo, row and audit in
// one transaction.
WriteOutcome writeOnce(xbase::Vm& vm, const Value& self, bool include, const SaveRun& run) {
    const Value cursor = member(self, S().oTable);
    const Value db = formDatabase(vm, self);
    const auto fields = cursorFields(vm, cursor);
    for (const CursorField& f : fields) vm.send(cursor, "Replace", {Value(f.name), writtenValue(vm, self, f)});
    if (formValue(vm, self, "lCreaRegIntRef").logical()) xbase::assignMember(vm, cursor, "lCreaRegIntRef", Value(false));
    if (!include) common::runScriptHook(vm, "ZXAUDELIMOD", {self});
    const bool own = formValue(vm, self, "lSqlBegin").logical();
    // A hold the script took ends before the save's own transaction begins.
    unlockFormTable(vm, self);
    db::MysqlConnection* native = nativeOf(vm, db);
    std::string error;
    // The counters' table is made before the transaction (DDL would end it).
    if (native != nullptr && !core::ensureCounterTable(*native, error)) return {false, error, native->errorNumber()};
    std::optional<table::TransactionScope> scope;
    if (own || native != nullptr) {
        scope.emplace(table::transactionTargetOf(vm, db));
        if (!scope->active()) return {false, scope->error()};
    }
    // A failed step: its error number read before the rollback.
    const auto failed = [&](std::string text) {
        WriteOutcome out{false, std::move(text), native != nullptr ? native->errorNumber() : 0u};
        if (scope) scope->fail(out.error);
        return out;
    };
    const std::string fileField = trimmed(textOf(formValue(vm, self, "cFieldFile")));
    if (!fileField.empty()) {
        setFormValue(vm, self, platform::cp1252Upper(fileField), formValue(vm, self, "nFileMain"));
        vm.send(cursor, "Replace", {Value(fileField), formValue(vm, self, "nFileMain")});
    }
    std::string where;
    if (include) {
        vm.send(cursor, "AppendBlank");
        for (const CursorField& f : fields) vm.send(cursor, "Replace", {Value(f.name), writtenValue(vm, self, f)});
    } else {
        where = trimmed(textOf(member(self, S().cWhere)));
        if (where.find(" LIMIT ") == std::string::npos) where += " LIMIT 1";
    }
    // Required references left empty veto the save: nothing stays written.
    const Value missing = vm.send(self, "ChkIntRef");
    if (missing.isArray() && missing.array().size() > 0 && formValue(vm, self, "lIntRef").logical()) {
        common::runScriptHook(vm, "ZXMSGINTREF", {missing, self});
        if (scope) scope->rollback();
        WriteOutcome out;
        out.vetoed = true;
        return out;
    }
    // The hooks and checks above may have selected another database on the
    // shared session: the form's is selected again for the direct steps.
    const auto select = [&] {
        if (db::ConnectionProtocol* p = db::protocolOf(db)) p->use(vm, db);
    };
    // Numbers and the memo last before the row: the counters' rows stay
    // locked for the shortest time.
    if (native != nullptr) select();
    if (native != nullptr && include && !drawFieldNumbers(vm, self, *native, run.reseed, error)) return failed(error);
    if (native != nullptr) {
        if (!saveMemo(vm, self, *native, run.reseed, error)) return failed(error);
    } else if (Value memo = formValue(vm, self, "aMemo"); memo.isArray() && memo.array().size() >= 9) {
        const Value n = memoSave(vm, memo.array().at(7), textOf(memo.array().at(8)), textOf(memo.array().at(9)), db, error);
        if (!error.empty()) return failed(error);
        if (n.isNumber() && n.num() != 0) {
            memo.array().at(7) = n;
            const std::string field = platform::cp1252Upper(trimmed(textOf(memo.array().at(1))));
            setFormValue(vm, self, field, n);
            vm.send(cursor, "Replace", {Value(field), n});
        }
    }
    const std::string table = tableName(self);
    // The row as the form loaded it: a native modify writes the changed
    // columns only, and only over the values it loaded.
    const Value loaded = formValue(vm, self, "aRecord");
    const bool optimistic = native != nullptr && !include && loaded.isArray() && loaded.array().size() == fields.size();
    kit::ZxSettings zx(vm);
    zx.set("cSqlErr", Value(""));
    zx.set("cError", Value(""));
    if (optimistic) {
        // The cursor's Commit runs the table's hooks as for any write and
        // sends only the changed columns, each checked against what was read.
        std::vector<std::pair<std::string, Value>> read;
        read.reserve(fields.size());
        for (std::size_t n = 0; n < fields.size(); ++n) read.emplace_back(fields[n].name, loaded.array().at(n + 1));
        table::expectRow(cursor, std::move(read));
    } else if (own && !include && !where.empty()) {
        // The table's hold, inside the save's transaction: the edited row is
        // locked until the transaction ends (LOCK TABLES would end it).
        std::string keyOnly = trimmed(where);
        if (const auto at = keyOnly.find(" LIMIT "); at != std::string::npos) keyOnly.resize(at);
        if (platform::cp1252Upper(keyOnly).starts_with("WHERE ")) keyOnly = trimmed(keyOnly.substr(6));
        const table::StatementResult held =
            table::runStatement(vm, db, "SELECT 1 FROM " + table + " WHERE " + keyOnly + " FOR UPDATE");
        if (!held) return failed(held.error);
    }
    const Value written = vm.send(cursor, "Commit", {Value(where)});
    if (!(written.isLogical() && written.logical())) {
        std::string text = textOf(xbase::readData(vm, cursor, "cError"));
        if (text.empty()) text = zx.text("cError");
        if (optimistic && table::commitOvertaken(cursor)) {
            WriteOutcome out = failed(text);
            out.conflict = true;
            return out;
        }
        return failed(text);
    }
    const std::string primary = primaryOf(vm, self);
    setFormValue(vm, self, "cDataKey", formValue(vm, self, splitFields(primary).front()));
    // A changed key reaches the rows that refer to it, in the same transaction.
    if (const Value checker = formValue(vm, self, "oIntRef"); checker.isObject() && !include) {
        xbase::assignMember(vm, cursor, "cSql",
                            Value("SELECT * FROM " + table + keyCondition(vm, self, primary) + " LIMIT 1"));
        vm.send(cursor, "Reload");
        vm.send(checker, "Run", {cursor});
        const Value carried = vm.send(checker, "End");
        setFormValue(vm, self, "oIntRef", Value());
        if (carried.isLogical() && !carried.logical()) {
            std::string text = kit::ZxSettings(vm).text("cSqlErr");
            if (text.empty()) text = kit::ZxSettings(vm).text("cError");
            return failed(text);
        }
    }
    // The audit row belongs to the save: when it cannot be written nothing is.
    if (!audit(vm, self, include ? "DINC" : "DMOD")) {
        std::string text("No se pudo registrar la auditoría del registro"_w);
        if (const std::string why = kit::ZxSettings(vm).text("cSqlErr"); !trimmed(why).empty()) text += ": " + why;
        return failed(text);
    }
    if (scope && !scope->commit()) {
        WriteOutcome out{false, scope->error(), native != nullptr ? native->errorNumber() : 0u};
        out.committing = true;
        return out;
    }
    return {true, {}};
}

// The form's connection made again after the server was lost: the server
// object's ReConnect (which takes up the old session's settings), else the
// table's database bound again to a new server connection.
bool reconnectForm(xbase::Vm& vm, const Value& self) {
    const Value db = formDatabase(vm, self);
    if (!db.isObject()) return false;
    const auto use = [&] {
        if (db::ConnectionProtocol* p = db::protocolOf(db)) p->use(vm, db);
        return static_cast<bool>(table::transactionTargetOf(vm, db));
    };
    if (xbase::hasData(db.object().cls(), "oConnect")) {
        const Value server = xbase::readData(vm, db, "oConnect");
        if (server.isObject() && xbase::hasMessage(server, "ReConnect")) {
            const Value again = vm.send(server, "ReConnect");
            if (again.isLogical() && again.logical() && use()) return true;
        }
    }
    if (db::isOdbcConnection(db)) return false;
    table::nativeDatabase(vm, tableName(self), true, Value(), false);
    return use();
}

// The save's attempts: a deadlock or a lock-wait timeout runs the whole
// transaction again with fresh numbers; a number found taken renumbers
// first. Each attempt starts from the memo number the form held.
WriteOutcome writeWithRetries(xbase::Vm& vm, const Value& self, bool include) {
    const table::QuietWriteAlerts quiet(vm);  // the save reports its own failure, once
    SaveRun run;
    Value memo = formValue(vm, self, "aMemo");
    const bool hasMemo = memo.isArray() && memo.array().size() >= 9;
    if (hasMemo) run.memoNumber = memo.array().at(7);
    const Value numbered = formValue(vm, self, "aIncremental");
    const bool renumbers = include && numbered.isArray() && numbered.array().size() > 0;
    static thread_local std::minstd_rand jitter{std::random_device{}()};
    WriteOutcome out;
    int busy = 0;
    {
        // A connection lost since the last statement is made again first.
        const Value db = formDatabase(vm, self);
        if (db.isObject() && !table::transactionTargetOf(vm, db)) reconnectForm(vm, self);
    }
    for (int attempt = 0; attempt < core::kSaveAttempts; ++attempt) {
        if (hasMemo) memo.array().at(7) = run.memoNumber;
        out = writeOnce(vm, self, include, run);
        if (out.ok || out.conflict || out.vetoed) break;
        const core::SaveFailure kind = core::classifyFailure(out.code, out.error);
        if (kind == core::SaveFailure::Lost) {
            // The server dropped the transaction with the connection. The
            // save is reported (a failed COMMIT may even have landed); the
            // connection is closed so that the next save makes it again,
            // once the server is back.
            const Value db = formDatabase(vm, self);
            if (db::MysqlConnection* c = db.isObject() ? db::connectionOfObject(vm, db) : nullptr) c->close();
            break;
        }
        if (kind == core::SaveFailure::Retry) {
            ++busy;
            // The other stations go first: a short, growing, random pause.
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (attempt + 1) + jitter() % 2000));
            continue;
        }
        if (kind != core::SaveFailure::Duplicate) break;
        if (!renumbers && !hasMemo) break;
        run.reseed = true;
        // On ODBC the numbers come from the table again.
        if (table::transactionTargetOf(vm, formValue(vm, self, "oDb")).mysql == nullptr) {
            if (!renumbers) break;
            renumber(vm, self);
        }
    }
    if (!out.ok && !out.conflict && !out.vetoed && busy > 0 &&
        core::classifyFailure(out.code, out.error) == core::SaveFailure::Retry)
        out.error = "La base de datos estuvo ocupada por otros usuarios y el registro no pudo grabarse tras " +
                    std::to_string(core::kSaveAttempts) + " intentos; sus valores se conservan, intente grabar de nuevo. (" +
                    out.error + ")";
    if (hasMemo && !out.ok) memo.array().at(7) = run.memoNumber;
    return out;
}

// The row the cursor stands on becomes the one the form loaded: what the
// next modify compares with.
void rememberRow(xbase::Vm& vm, const Value& self) {
    const Value cursor = member(self, S().oTable);
    if (!cursor.isObject()) return;
    const auto fields = cursorFields(vm, cursor);
    Value record = Value(Array::make());
    for (std::size_t n = 0; n < fields.size(); ++n)
        record.array().push(vm.send(cursor, "FieldGet", {Value(static_cast<int>(n + 1))}));
    setFormValue(vm, self, "aRecord", record);
}

// A modify another user overtook: nothing written, the values stay.
void reportConflict(xbase::Vm& vm, const Value& self, const std::string& error) {
    common::showMensajeErr(vm,
                           error + std::string(".\r\nNo se grabó ningún cambio y sus valores se conservan; cancele y "
                                               "vuelva a cargar el registro para ver los datos actuales."_w),
                           "Registro no Grabado");
    if (kit::Window* focus = kit::windowFromValue(vm, member(self, S().oFocus)); focus != nullptr && !focus->destroyed())
        focus->setFocus();
}

// The list window that opened the form, when it shows the same table, is
// read again and stays on the saved row.
void refreshCallingList(xbase::Vm& vm, const Value& self, const std::string& table, bool include) {
    const Value lbx = member(self, S().oZxLbx);
    if (!lbx.isObject() || !xbase::hasMessage(lbx, "Refresh")) return;
    if (platform::cp1252Upper(trimmed(textOf(xbase::readData(vm, lbx, "cTable")))) != table) return;
    vm.send(lbx, "Refresh", {Value(include), formValue(vm, self, splitFields(primaryOf(vm, self)).front())});
}

// After a save every field grid of the form leaves its open edit and
// shows its first row again.
void endGridEdits(xbase::Vm& vm, const Value& self) {
    const Value grids = xbase::readData(vm, self, "aScrollGets");
    if (!grids.isArray()) return;
    for (const Value& g : grids.array().items()) {
        if (!g.isObject() || !xbase::hasMessage(g, "KillEdit")) continue;
        vm.send(g, "KillEdit");
        const Value brw = xbase::readData(vm, g, "oBrw");
        if (brw.isObject() && xbase::hasMessage(brw, "GoTop")) vm.send(brw, "GoTop");
        if (xbase::hasData(g.object().cls(), "nAt")) xbase::assignMember(vm, g, "nAt", Value(1));
    }
}

void showNextInclude(xbase::Vm& vm, const Value& self);

// Whether every field of the form's window holds a date that exists; the
// first that does not is refused with its message and takes the focus.
bool datesHold(xbase::Vm& vm, const Value& self) {
    kit::Window* d = kit::windowFromValue(vm, member(self, S().oDlg));
    if (d == nullptr || d->destroyed()) return true;
    for (kit::Window* c : d->controls()) {
        kit::GetControl* g = dynamic_cast<kit::GetControl*>(c);
        if (g == nullptr || g->destroyed() || !g->editor().badDate()) continue;
        kit::refuseBadDate(*g);
        return false;
    }
    return true;
}

// A save that did not land (its transaction already rolled back): the
// server's reason (or the last one the SQL layer wrote down), the call
// stack in TEMP\<table>_GETPROCE.SQL, the message, and the focus back on
// the form's focus control.
void reportFailedSave(xbase::Vm& vm, const Value& self, std::string error) {
    kit::ZxSettings zx(vm);
    if (trimmed(error).empty()) error = zx.text("cSqlErr");
    // The user's own files: another user's save never changes them.
    const std::filesystem::path lastError = table::userTempFile(vm, table::kLastSaveError);
    if (trimmed(error).empty()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(lastError, ec)) {
            try {
                error = platform::readFile(lastError);
            } catch (const platform::IoError&) {
            }
        }
    } else {
        common::writeTrace(lastError.string(), error);
    }
    zx.set("cSqlErr", Value(error));
    const std::string table = platform::cp1252Upper(trimmed(textOf(member(self, S().cTable))));
    const std::filesystem::path temp = table::userTempFolder(vm);
    if (!table.empty() && platform::tryConfinedPath(temp, table + "_GETPROCE.SQL"))
        common::writeTrace(table + "_GETPROCE.SQL", common::callStackText(vm, 0, vm.callStack().entries().size()),
                           temp);
    common::showMensajeErr(vm,
                           std::string("Registro no pudo almacenado\r\n Revise Referencias con Otras Tablas\r\n") + error,
                           "Registro no Grabado");
    if (kit::Window* focus = kit::windowFromValue(vm, member(self, S().oFocus)); focus != nullptr && !focus->destroyed())
        focus->setFocus();
}

// The body's lines after a modify: read-only again, its option idle and
// its buttons placed again.
void bodyToIdle(xbase::Vm& vm, const Value& self) {
    const Value body = bodyOf(self);
    if (body.isNil()) return;
    const Value grid = xbase::readData(vm, body, "oBrw");
    if (grid.isObject()) {
        const Value columns = xbase::readData(vm, grid, "aCols");
        if (columns.isArray())
            for (const Value& c : columns.array().items())
                if (c.isObject()) xbase::assignMember(vm, c, "nEditType", Value(0));
    }
    xbase::assignMember(vm, body, "nOption", Value(0));
    vm.call("AJUSTBUTTONS", {self});
}

bool save(xbase::Vm& vm, const Value& self, bool keep) {
    xbase::CallFrame frame(vm, "ZXEDIT:SAVE", false);
    const int option = numberOf(member(self, S().nOption), 0);
    if (option != 1 && option != 3) return false;
    const Value cursor = member(self, S().oTable);
    if (!cursor.isObject()) return false;
    // The body's line being edited must be finished first.
    if (!bodyLetsSave(vm, self)) return false;
    // A field holding a date that does not exist holds the save back.
    if (!datesHold(vm, self)) return false;
    // A field grid whose last check refused a value holds the save back.
    const Value grids = xbase::readData(vm, self, "aScrollGets");
    if (grids.isArray())
        for (const Value& g : grids.array().items())
            if (g.isObject() && !vm.send(g, "ChkSave").logical()) return false;
    const Value pre = formValue(vm, self, "cPreSave");
    if (pre.isText() && !trimmed(pre.text()).empty() && !runHook(vm, self, pre)) return false;
    const bool include = option == 1 && !formValue(vm, self, "lSaveHead").logical();
    const WriteOutcome out = writeWithRetries(vm, self, include);
    if (!out.ok) {
        if (out.vetoed) return false;
        if (out.conflict) reportConflict(vm, self, out.error);
        else reportFailedSave(vm, self, out.error);
        return false;
    }
    Value memo = formValue(vm, self, "aMemo");
    if (memo.isArray() && memo.array().size() >= 9) {
        memo.array().at(7) = Value(0);
        memo.array().at(8) = Value("");
        memo.array().at(9) = Value("");
    }
    const std::string table = platform::cp1252Upper(trimmed(textOf(member(self, S().cTable))));
    const std::string primary = primaryOf(vm, self);
    const std::string reload = keyCondition(vm, self, primary);
    xbase::assignMember(vm, cursor, "cSql", Value("SELECT * FROM " + table + reload + " LIMIT 1"));
    vm.send(cursor, "Reload");
    rememberRow(vm, self);
    refreshCallingList(vm, self, table, include);
    const Value post = formValue(vm, self, "cPostSave");
    if (post.isText() && !trimmed(post.text()).empty()) runHook(vm, self, post);
    vm.send(self, "LbxRefresh");
    if (keep) {
        member(self, S().nOption) = Value(3);
        member(self, S().cWhere) = Value(reload);
        setFormValue(vm, self, "lSaveHead", Value(false));
        return true;
    }
    member(self, S().lChange) = Value(false);
    setFormValue(vm, self, "lSaveHead", Value(false));
    const bool browsing = numberOf(member(self, S().nMode), 0) == 1;
    if (option == 1 && !bodyOf(self).isNil()) {
        // The body starts the lines of the next record.
        const Value body = bodyOf(self);
        if (!xbase::hasMessage(body, "NewJob"))
            common::showMensajeErr(vm, "El detalle del formulario no puede empezar líneas nuevas (NewJob)"_w,
                                   "Registro Grabado");
        else
            vm.send(body, "NewJob");
    }
    if (!browsing && (option == 3 || !member(self, S().lAutoInclude).logical())) {
        member(self, S().lCancel) = Value(true);
        closeForm(vm, self);
        return true;
    }
    endGridEdits(vm, self);
    if (option == 1) {
        // The next include: repeated fields kept, the next number filled.
        Value keepList = Value(Array::make());
        if (const Value repeat = formValue(vm, self, "aRepeatget"); repeat.isArray())
            for (const Value& r : repeat.array().items()) keepList.array().push(r);
        if (browsing) {
            if (member(self, S().lFirst).logical()) {
                vm.send(cursor, "GotoMax", {Value(), member(self, S().cScope)});
                member(self, S().lFirst) = Value(false);
            }
            // Load(1) prepares it as the first one was: hooks, buttons,
            // title, lookups, field grids; the repeated and numbered
            // fields are kept.
            const Value numbered = formValue(vm, self, "aIncremental");
            if (numbered.isArray())
                for (const Value& e : numbered.array().items())
                    if (e.isArray() && e.array().size() >= 1) keepList.array().push(e.array().at(1));
            vm.send(self, "CreateVars", {Value(), Value(), Value(1), Value(), Value(false), keepList});
            renumber(vm, self);
            loadRecord(vm, self, 1, keepList);
            member(self, S().lChange) = Value(false);
            return true;
        }
        member(self, S().lFirst) = Value(false);
        member(self, S().nOption) = Value(1);
        vm.send(self, "CreateVars", {Value(), Value(), Value(1), Value(), Value(false), keepList});
        renumber(vm, self);
        // A single-operation form still including: the load hook gives the
        // next record its defaults, as at the first.
        const Value loadHook = formValue(vm, self, "cLoad");
        if (loadHook.isText() && !trimmed(loadHook.text()).empty()) runHook(vm, self, loadHook);
        if (grids.isArray())
            for (const Value& g : grids.array().items())
                if (g.isObject() && xbase::hasMessage(g, "SetEdit")) vm.send(g, "SetEdit", {Value(true), Value(1)});
        // The numbered form is where the user starts: nothing changed yet.
        member(self, S().lChange) = Value(false);
        copyEdit(vm, self);
        showNextInclude(vm, self);
        return true;
    }
    member(self, S().nOption) = Value(0);
    bodyToIdle(vm, self);
    vm.send(self, "Load", {Value(0)});
    return true;
}

// The next include on the window: every field shows its new value and the
// first one (or the form's focus control) takes the focus.
void showNextInclude(xbase::Vm& vm, const Value& self) {
    kit::Window* d = kit::windowFromValue(vm, member(self, S().oDlg));
    if (d == nullptr || d->destroyed()) return;
    for (kit::Window* c : d->controls())
        if (!c->destroyed() && kit::isKindOf(*c, "TGET")) c->refresh();
    if (vm.registry().has("SETFOCUSGET"))
        vm.call("SETFOCUSGET", {member(self, S().oDlg), Value(), Value(true), member(self, S().oFocus)});
}

// IsSaveHead(exists, key fields): the row stored now, ahead of its lines.
void isSaveHead(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const bool saved = formValue(vm, self, "lSaveHead").logical();
    if (a.logical(1, false) && saved) setFormValue(vm, self, "lSaveHead", Value(false));
    else if (saved) return a.ret(Value(true));
    const int option = numberOf(member(self, S().nOption), 0);
    const WriteOutcome out = writeWithRetries(vm, self, option == 1);
    if (!out.ok) {
        if (out.conflict) reportConflict(vm, self, out.error);
        else if (!out.vetoed) reportFailedSave(vm, self, out.error);
        return a.ret(Value(false));
    }
    setFormValue(vm, self, "lSaveHead", Value(true));
    // The cursor stands on the stored row: its key is the condition of the
    // final save, and a key the lines refer to has reached them.
    const std::string primary = primaryOf(vm, self);
    const std::string key = keyCondition(vm, self, primary);
    member(self, S().cWhere) = Value(key);
    const Value cursor = member(self, S().oTable);
    const std::string table = platform::cp1252Upper(trimmed(textOf(member(self, S().cTable))));
    xbase::assignMember(vm, cursor, "cSql", Value("SELECT * FROM " + table + key + " LIMIT 1"));
    vm.send(cursor, "Reload");
    rememberRow(vm, self);
    a.ret(Value(true));
}

void chkIntRef(Args& a) {
    xbase::Vm& vm = a.vm();
    Value out = Value(Array::make());
    if (!vm.registry().has("GETFIELDINTREF")) return a.ret(out);
    const Value refs = vm.call("GETFIELDINTREF", {member(a.self(), S().cTable)});
    if (refs.isArray())
        for (const Value& r : refs.array().items()) {
            if (!r.isArray() || r.array().size() < 2) continue;
            const Value v = formValue(vm, a.self(), textOf(r.array().at(2)));
            if (xbase::isEmptyValue(v)) out.array().push(Value(Array::of({r.array().at(1), r.array().at(2)})));
        }
    a.ret(out);
}

void setMemo(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string field = platform::cp1252Upper(trimmed(textOf(a[1])));
    if (field.empty() || !hasFormMember(a.self(), field)) return a.ret(Value(false));
    const Value title = a.isText(2) ? a[2] : Value(std::string("Descripción Amplia"_w));
    const Value number = formValue(vm, a.self(), field);
    setFormValue(vm, a.self(), "aMemo",
                 Value(Array::of({Value(field), title, a[3], a[4], a[5], a[6], number.isNumber() ? number : Value(0),
                                  Value(""), Value("")})));
    addEditButton(vm, a.self(), title, "xMemo2.bmp", "oZxEdit:ApEditMemo()");
    a.ret(Value(true));
}

// ApEditMemo: the memo editor over the form's binding, linked to the form.
void apEditMemo(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    if (vm.registry().has("KILLGETCOL")) vm.call("KILLGETCOL", {member(self, S().oBody)});
    bool there = false;
    const Value editor = callIfThere(vm, "ZXMEMOEDIT", {self, formValue(vm, self, "oEditMemo")}, &there);
    if (!there) return a.ret(Value());
    setFormValue(vm, self, "oEditMemo", editor);
    if (editor.isObject()) vm.send(self, "LinkEdit", {editor});
    a.ret(editor);
}

// The attachment button: the attachment group edited by the attachment
// subsystem, which gives back the group's number.
void editAdjuntos(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const int option = numberOf(member(self, S().nOption), 0);
    if (!vm.registry().has("ZXFILEEMPMAIN")) {
        notAvailable(vm, "Archivos Adjuntos");
        return a.ret(formValue(vm, self, "nFileMain"));
    }
    const Value binding = formValue(vm, self, "aAdjuntos");
    const Value title = binding.isArray() && binding.array().size() >= 2 ? binding.array().at(2) : Value("");
    const Value n = vm.call("ZXFILEEMPMAIN", {formValue(vm, self, "nFileMain"), title, member(self, S().cTable),
                                              Value(option == 0 || option == 2), Value(), Value(), Value(), self});
    if (n.isNumber()) setFormValue(vm, self, "nFileMain", n);
    a.ret(formValue(vm, self, "nFileMain"));
}

// The image button: the script FILEBMP picks the file; a name it gives
// back goes into the field.
void editBmp(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const Value binding = formValue(vm, self, "aBmp");
    if (!binding.isArray() || binding.array().size() < 6) return a.ret(Value());
    if (vm.registry().has("KILLGETCOL")) vm.call("KILLGETCOL", {member(self, S().oBody)});
    const auto& b = binding.array();
    const Value field = b.at(1);
    const Value file = common::runScriptHook(vm, "FILEBMP", {self, field, formValue(vm, self, textOf(field)), b.at(2),
                                                             b.at(3), b.at(4), b.at(5), b.at(6)})
                           .value;
    if (file.isText()) vm.send(self, "Set", {field, file, Value(true)});
    a.ret(file);
}

// SetBmp / SetAdjuntos: the field must exist.
bool bindField(Args& a) {
    const std::string field = platform::cp1252Upper(trimmed(textOf(a[1])));
    if (field.empty() || !hasFormMember(a.self(), field)) {
        common::showMensajeErr(a.vm(), "Campo " + field + " No Existe");
        return false;
    }
    return true;
}

}  // namespace

void addSaveMethods(xbase::ClassBuilder& b) {
    b.method("Save", [](Args& a) { a.ret(Value(save(a.vm(), a.self(), a.logical(1, false)))); })
        .method("IsSaveHead", &isSaveHead)
        .method("ChkIntRef", &chkIntRef)
        .method("SetMemo", &setMemo)
        .method("EditMemo", &setMemo)
        .method("LockTable", [](Args& a) { a.ret(Value(lockFormTable(a.vm(), a.self()))); })
        .method("UnLockTable", [](Args& a) {
            unlockFormTable(a.vm(), a.self());
            a.ret(Value(true));
        })
        .method("SetBmp", [](Args& a) {
            if (!bindField(a)) return a.ret(Value(false));
            xbase::Vm& vm = a.vm();
            const std::string field = platform::cp1252Upper(trimmed(textOf(a[1])));
            const Value title = a.isText(2) ? a[2] : Value("Asociar Imagen");
            setFormValue(vm, a.self(), "aBmp", Value(Array::of({Value(field), title, a[3], a[4], a[5], a[6]})));
            addEditButton(vm, a.self(), title, "bitmap.bmp", "oZxEdit:EditBmp()");
            a.ret(Value(true));
        })
        .method("SetAdjuntos", [](Args& a) {
            if (!bindField(a)) return a.ret(Value(false));
            xbase::Vm& vm = a.vm();
            const std::string field = platform::cp1252Upper(trimmed(textOf(a[1])));
            const Value title = a.isText(2) ? a[2] : Value("Asociar Archivos Adjuntos");
            setFormValue(vm, a.self(), "cFieldFile", Value(field));
            setFormValue(vm, a.self(), "nFileMain", formValue(vm, a.self(), field));
            setFormValue(vm, a.self(), "aAdjuntos",
                         Value(Array::of({Value(field), title,
                                          a.isText(3) ? a[3] : kit::ZxSettings(vm).get("cTableZxFile"),
                                          a.isLogical(4) ? a[4] : Value(true)})));
            addEditButton(vm, a.self(), title, "adjuntar.bmp", "oZxEdit:EditAdjuntos()");
            a.ret(Value(true));
        })
        .method("ApEditMemo", &apEditMemo)
        .method("EditBmp", &editBmp)
        .method("EditAdjuntos", &editAdjuntos);
}

void registerMemoFunctions(xbase::Registry& reg) {
    reg.add("_ZXMEMOEDIT", [](Args& a) {
        xbase::Vm& vm = a.vm();
        bool there = false;
        const Value editor = callIfThere(vm, "ZXMEMOEDIT", {a[1], a[2]}, &there);
        a.ret(there ? editor : a[2]);
    });
    reg.add("ZXMEMOSAVE", &fnMemoSave);
    reg.add("ZXMEMOREAD", &fnMemoRead);
}

}  // namespace zx::forms
