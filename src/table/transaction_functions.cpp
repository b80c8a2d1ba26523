// ZXSQLBEGIN, ZXSQLCOMMIT, ZXSQLROLLBACK and SQLEJECUTAR: the script's
// transaction, one real InnoDB transaction on the connection the program's
// statements to that data source go through, native or ODBC alike.
//
// Where a script asks for table locks, each listed table is locked for the
// transaction in two parts, neither of which walks the table: the server's
// named lock of the table (GET_LOCK), which every other ZXSQLBEGIN of that
// table waits for, and, inside the transaction, the last key of the table
// with the gap after it (SELECT ... ORDER BY key DESC LIMIT 1 FOR UPDATE,
// or LOCK IN SHARE MODE for a READ lock), so that another session's new
// rows at the end of the key and its writes to that row wait too. This
// session keeps seeing every other table; both locks end with the
// transaction. LOCK TABLES itself is never sent: it would end the
// transaction it stands in and hide every table it does not name.
#include "table/transaction_functions.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/class_support.h"
#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/data_dictionary.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "db/sql_identifier.h"
#include "db/todbc_internal.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "table/one_row_support.h"
#include "table/statement_runner.h"
#include "table/table_classes.h"
#include "xbase/args.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Value;

TransactionTarget transactionTargetOf(xbase::Vm& vm, const Value& connection) {
    TransactionTarget t;
    if (!connection.isObject()) return t;
    if (db::isOdbcConnection(connection)) {
        db::OdbcSession* s = db::existingSessionOf(connection);
        if (s != nullptr && s->isConnected()) t.odbc = s;
        return t;
    }
    db::MysqlConnection* c = db::connectionOfObject(vm, connection);
    if (c != nullptr && c->isConnected()) t.mysql = c;
    return t;
}

namespace {

kit::ZxSettings settings(xbase::Vm& vm) { return kit::ZxSettings(vm); }

// The connection the last ZXSQLBEGIN began on: a commit or rollback that
// names no data source ends that one. The named locks the transaction
// holds, on that connection, and the key fields of the tables locked so
// far (by data source and table).
struct ScriptTransactions {
    Value connection;
    Value lockedOn;
    std::map<std::string, std::string> keyFields;
};

ScriptTransactions& scriptTransactions(xbase::Vm& vm) { return vm.extension<ScriptTransactions>(); }

std::string dataDsn(xbase::Vm& vm) { return std::string(db::trimBlanks(settings(vm).text("cDsnData"))); }

// The connection of a data source named by a script (the data source when
// none is named).
Value connectionOfDsn(xbase::Vm& vm, const Value& dsn) {
    const std::string name = dsn.isText() && !db::trimBlanks(dsn.text()).empty() ? std::string(dsn.text()) : dataDsn(vm);
    return db::openConnection(vm, name);
}

// The connection a commit or rollback ends.
Value endingConnection(xbase::Vm& vm, const Value& dsn) {
    if (!(dsn.isText() && !db::trimBlanks(dsn.text()).empty())) {
        const Value& last = scriptTransactions(vm).connection;
        if (scriptTransactionOpen(transactionTargetOf(vm, last))) return last;
    }
    return connectionOfDsn(vm, dsn);
}

void noteState(xbase::Vm& vm, const Value& connection) {
    settings(vm).set("nSqlBegin", Value(scriptTransactionOpen(transactionTargetOf(vm, connection))));
}

void noteError(xbase::Vm& vm, const std::string& error) {
    if (!error.empty()) settings(vm).set("cError", Value(error));
}

// One item of a lock list: "TABLE [AS alias] READ|WRITE [LOCAL]".
struct LockItem {
    std::string table;
    bool write = true;
};

std::optional<std::vector<LockItem>> lockItems(std::string_view list) {
    std::vector<LockItem> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string item = platform::cp1252Upper(db::trimBlanks(list.substr(start, comma - start)));
        start = comma + 1;
        if (item.empty()) continue;
        std::vector<std::string> words;
        for (std::size_t p = 0; p < item.size();) {
            const std::size_t e = item.find(' ', p);
            const std::string w = item.substr(p, e == std::string::npos ? std::string::npos : e - p);
            if (!w.empty()) words.push_back(w);
            if (e == std::string::npos) break;
            p = e + 1;
        }
        LockItem it;
        it.table = words.front();
        for (std::size_t i = 1; i < words.size(); ++i)
            if (words[i] == "READ") it.write = false;
        // Named in the locks' texts as well: plain names only.
        if (!db::isPlainIdentifier(it.table) || !db::quoteIdentifier(it.table)) return std::nullopt;
        out.push_back(std::move(it));
    }
    return out;
}

// The first value a statement answers on the connection (NIL when none).
Value firstValue(xbase::Vm& vm, const Value& connection, const std::string& sql) {
    db::ConnectionProtocol* p = db::protocolOf(connection);
    return p != nullptr ? p->queryData(vm, connection, sql) : Value();
}

// The name of a table's named lock: its database and name.
std::string lockNameOf(std::string_view table) {
    return "LEFT(CONCAT('zx.', IFNULL(DATABASE(), ''), '.', '" + std::string(table) + "'), 64)";
}

// The quoted fields of the table's primary key joined by commas, "" when
// it has none; read once per data source and table.
std::string keyFieldsOf(xbase::Vm& vm, const Value& connection, std::string_view table) {
    const std::string cacheKey = dsnOf(vm, connection) + "." + std::string(table);
    auto& cache = scriptTransactions(vm).keyFields;
    if (const auto it = cache.find(cacheKey); it != cache.end()) return it->second;
    const Value names = firstValue(
        vm, connection,
        "SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.KEY_COLUMN_USAGE "
        "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='" +
            std::string(table) + "' AND CONSTRAINT_NAME='PRIMARY'");
    std::string fields;
    const std::string text(names.isText() ? db::trimBlanks(names.text()) : std::string_view());
    for (std::size_t start = 0; start < text.size();) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (const auto quoted = db::quoteIdentifier(db::trimBlanks(std::string_view(text).substr(start, comma - start))))
            fields += (fields.empty() ? "" : ",") + *quoted;
        start = comma + 1;
    }
    cache[cacheKey] = fields;
    return fields;
}

// The named locks of the transaction let go (they outlive a transaction
// on their own).
void releaseNamedLocks(xbase::Vm& vm) {
    ScriptTransactions& st = scriptTransactions(vm);
    if (!st.lockedOn.isObject()) return;
    runStatement(vm, st.lockedOn, "DO RELEASE_ALL_LOCKS()", "UNLOCK");
    st.lockedOn = Value();
}

// The listed tables locked for the open transaction (see the top of the
// file), in the order of their names so that two lists never wait on each
// other crosswise.
StatementResult lockTables(xbase::Vm& vm, const Value& connection, std::string_view list) {
    auto items = lockItems(list);
    if (!items) return {false, std::string("Nombre de tabla no válido: "_w) + std::string(list)};
    std::sort(items->begin(), items->end(), [](const LockItem& a, const LockItem& b) { return a.table < b.table; });
    for (const LockItem& it : *items) {
        const Value got = firstValue(vm, connection, "SELECT GET_LOCK(" + lockNameOf(it.table) +
                                                         ", @@SESSION.innodb_lock_wait_timeout)");
        if (!(got.isNumber() && got.int64() == 1) && !(got.isText() && db::trimBlanks(got.text()) == "1"))
            return {false, "La tabla " + it.table +
                               std::string(" está bloqueada por otro usuario: inténtelo de nuevo en unos momentos"_w)};
        scriptTransactions(vm).lockedOn = connection;
        const std::string keys = keyFieldsOf(vm, connection, it.table);
        if (keys.empty()) continue;
        std::string order;
        for (std::size_t start = 0; start <= keys.size();) {
            std::size_t comma = keys.find(',', start);
            if (comma == std::string::npos) comma = keys.size();
            order += (order.empty() ? "" : ",") + keys.substr(start, comma - start) + " DESC";
            start = comma + 1;
        }
        const std::string sql = "SELECT " + keys + " FROM " + *db::quoteIdentifier(it.table) + " ORDER BY " + order +
                                " LIMIT 1" + (it.write ? " FOR UPDATE" : " LOCK IN SHARE MODE");
        StatementResult r = runStatement(vm, connection, sql, "LOCK");
        if (!r) return r;
    }
    return {true, {}};
}

// Begins the script's transaction on the connection, with the rows of the
// listed tables locked when a list is given.
bool beginOn(xbase::Vm& vm, const Value& connection, std::string_view lockList) {
    const TransactionTarget target = transactionTargetOf(vm, connection);
    std::string error;
    bool ok = beginScriptTransaction(target, error);
    if (ok) scriptTransactions(vm).connection = connection;
    if (ok && !db::trimBlanks(lockList).empty()) {
        const StatementResult locked = lockTables(vm, connection, lockList);
        if (!locked) {
            std::string ignored;
            rollbackScriptTransaction(target, ignored);
            releaseNamedLocks(vm);
            error = locked.error;
            ok = false;
        } else {
            settings(vm).set("lLockTable", Value(true));
        }
    }
    noteError(vm, error);
    noteState(vm, connection);
    return ok;
}

bool endOn(xbase::Vm& vm, const Value& connection, bool commit) {
    const TransactionTarget target = transactionTargetOf(vm, connection);
    std::string error;
    const bool ok = commit ? commitScriptTransaction(target, error) : rollbackScriptTransaction(target, error);
    releaseNamedLocks(vm);
    settings(vm).set("lLockTable", Value(false));
    noteError(vm, error);
    noteState(vm, connection);
    return ok;
}

// ZXSQLBEGIN (ignored, DSN, table list, lock flag default true).
void fnZxSqlBegin(Args& a) {
    xbase::Vm& vm = a.vm();
    const bool lock = a.logical(4, true);
    const std::string list = a.isText(3) ? std::string(db::trimBlanks(a.text(3))) : std::string();
    Value dsn = a[2];
    if (!list.empty() && lock) {
        // The tables' own data source (the first table's).
        const std::size_t end = list.find_first_of(", ");
        const std::string first = list.substr(0, end);
        const std::string own = db::DataDictionary::of(vm).dataSource(first, false, false);
        if (!own.empty()) dsn = Value(own);
    }
    a.ret(Value(beginOn(vm, connectionOfDsn(vm, dsn), lock ? list : std::string())));
}

// What a statement handed to SQLEJECUTAR does to the transaction.
enum class Control { None, Begin, Commit, Rollback, Lock, Unlock };

Control controlOf(std::string_view statement, std::string& rest) {
    const std::string s = platform::cp1252Upper(db::trimBlanks(statement));
    std::string t = s;
    while (!t.empty() && (t.back() == ';' || t.back() == ' ')) t.pop_back();
    auto is = [&](std::string_view w) { return t == w; };
    if (is("BEGIN") || is("BEGIN WORK") || is("START TRANSACTION") || is("BEGIN TRANSACTION")) return Control::Begin;
    if (is("COMMIT") || is("COMMIT WORK") || is("COMMIT TRANSACTION")) return Control::Commit;
    if (is("ROLLBACK") || is("ROLLBACK WORK") || is("ROLLBACK TRANSACTION")) return Control::Rollback;
    if (is("UNLOCK TABLES") || is("UNLOCK TABLE")) return Control::Unlock;
    for (std::string_view head : {std::string_view("LOCK TABLES "), std::string_view("LOCK TABLE ")})
        if (t.starts_with(head)) {
            rest = std::string(db::trimBlanks(std::string_view(statement).substr(
                std::string_view(statement).find_first_not_of(' ') + head.size())));
            return Control::Lock;
        }
    return Control::None;
}

// SQLEJECUTAR (statement, DSN default the data source). Transaction
// statements drive the script's transaction: a second BEGIN while one is
// open sends nothing, a COMMIT or ROLLBACK without one sends nothing, a
// table lock becomes row locks inside the transaction (begun when none is
// open) and UNLOCK TABLES waits for the transaction's end. Any other
// statement: in native mode nothing is sent (the scripts send theirs
// through the native classes) and the answer is true; on ODBC it is sent.
void fnSqlEjecutar(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string statement(a.text(1));
    std::string rest;
    const Control control = controlOf(statement, rest);
    if (control == Control::None) {
        if (settings(vm).logical("lNativo", false)) return a.ret(Value(true));
        const Value connection = connectionOfDsn(vm, a[2]);
        const StatementResult r = runStatement(vm, connection, statement, "SQLEJECUTAR");
        noteError(vm, r.error);
        return a.ret(Value(r.ok));
    }
    const Value connection = control == Control::Begin || control == Control::Lock ? connectionOfDsn(vm, a[2])
                                                                                 : endingConnection(vm, a[2]);
    const bool open = scriptTransactionOpen(transactionTargetOf(vm, connection));
    switch (control) {
        case Control::Begin:
            return a.ret(Value(open || beginOn(vm, connection, {})));
        case Control::Lock:
            if (open) {
                const StatementResult r = lockTables(vm, connection, rest);
                if (r) settings(vm).set("lLockTable", Value(true));
                noteError(vm, r.error);
                return a.ret(Value(r.ok));
            }
            return a.ret(Value(beginOn(vm, connection, rest)));
        case Control::Commit:
        case Control::Rollback:
            if (!open) return a.ret(Value(true));
            return a.ret(Value(endOn(vm, connection, control == Control::Commit)));
        case Control::Unlock:
        case Control::None:
            break;
    }
    a.ret(Value(true));
}

}  // namespace

void registerTransactionFunctions(xbase::Registry& reg) {
    reg.add("ZXSQLBEGIN", &fnZxSqlBegin);
    reg.add("ZXSQLCOMMIT", [](Args& a) { a.ret(Value(endOn(a.vm(), endingConnection(a.vm(), a[2]), true))); });
    reg.add("ZXSQLROLLBACK", [](Args& a) { a.ret(Value(endOn(a.vm(), endingConnection(a.vm(), a[2]), false))); });
    reg.add("SQLEJECUTAR", &fnSqlEjecutar);
}

}  // namespace zx::table
