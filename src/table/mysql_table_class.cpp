// The native MySQL cursor (MySqlTable, MYTABLE), the cache of open
// databases by data-source name, the server connection's start
// (MYSQLSTART) and the conversion of server texts into typed values.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "table/row_stream.h"
#include "table/sql_text.h"
#include "table/table_classes.h"

#include "common/convert_value.h"
#include "common/hooks_runner.h"
#include "common/text_scrambler.h"
#include "common/trace_files.h"
#include "db/class_support.h"
#include "db/server_refusal.h"
#include "db/connection_protocol.h"
#include "db/data_dictionary.h"
#include "db/mysql_server_setup.h"
#include "db/mysql_connection.h"
#include "db/ms_classes_internal.h"
#include "db/typed_value.h"
#include "kit/prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/args.h"
#include "xbase/memory_file.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// The client library's number for a server that cannot be reached over the network. It is the one
// refusal after which connectServer tries to start a local server.
constexpr unsigned kCannotConnect = 2003;

kit::ZxSettings settings(xbase::Vm& vm) { return kit::ZxSettings(vm); }

unsigned lastErrorOf(xbase::Vm& vm, const Value& server) {
    const Value holder = db::memberOf(vm, server, "oError");
    return static_cast<unsigned>(db::memberOf(vm, holder, "GetErrNo").int64());
}

// Only these two spellings count as local, in either case. A machine addressed by its own name or
// by another address is treated as remote, so no server is started for it.
bool isLocalServer(std::string_view host) {
    const std::string h = upperTrim(host);
    return h == "LOCALHOST" || h == "127.0.0.1";
}

// Builds the script-visible list anew from the native cache, as {name, database} pairs. The cache
// is what nativeDatabase searches, so each change to it has to be followed by this call, and
// whatever a script did to the old list is lost at the next one.
void publishCache(xbase::Vm& vm) {
    Value list = Value::newArray(0);
    for (const auto& [name, db] : tableState(vm).databases) list.array().push(Value(Array::of({Value(name), db})));
    settings(vm).set("aDatabase", list);
}

// ---- MySqlTable ---------------------------------------------------------------------------

struct Slots {
    // Slot positions of the class's members. They stay -1 until registerMySqlTable hands their
    // addresses to the class definition, so nothing may read a slot through M before that.
    int hCursor = -1, aFields = -1, oDataBase = -1, cSql = -1, cTable = -1, cFileName = -1, nFields = -1;
    int lFound = -1, lClosed = -1, lChecktable = -1, nOpen = -1;
};
Slots M;

// Takes for granted that New has stored a handle in the object. myOnError asks cursorHandleOf
// itself, because a message can reach it on an object that has none yet.
CursorHandle& handleOf(Args& a) { return *cursorHandleOf(a.self()); }

// The cursors opened without the fill flag (those that, on the server's
// side, keep their result): {cursor, serial}. MYCLOSEALL closes them all.
struct KeptResults {
    std::vector<std::pair<Value, std::int64_t>> open;
    // Keeps counting after MYCLOSEALL has emptied the list, so an nOpen number is not given twice
    // in one Vm.
    std::int64_t serial = 0;
};

KeptResults& keptResults(xbase::Vm& vm) { return vm.extension<KeptResults>(); }

bool isClosed(Args& a) { return a.object().slot(M.lClosed).logical(); }

// Closing: the rows are let go; the field members keep the values of the
// row the cursor stood on, and nothing moves it any more.
void closeCursor(xbase::Object& o, CursorHandle& h) {
    if (!o.slot(M.lClosed).logical()) {
        const std::size_t fields = h.cursor.rows().fieldCount();
        std::vector<Value> current;
        // The values are taken before the reset, which replaces the rows they come from, and are
        // put back after it. The new buffer keeps the field descriptions, so a closed cursor still
        // finds its fields by name; it just has no rows. A second close skips all this and leaves
        // the kept values alone.
        for (std::size_t f = 0; f < fields; ++f) current.push_back(h.member(f));
        h.cursor.reset(ResultBuffer(h.cursor.rows().fields()));
        for (std::size_t f = 0; f < fields; ++f) h.assign(f, current[f]);
    }
    o.slot(M.lClosed) = Value(true);
}

// Compares object identity, not the statement or table, so two cursors opened on the same SELECT
// leave the list one by one.
void leaveKeptResults(xbase::Vm& vm, const xbase::Object& o) {
    auto& open = keptResults(vm).open;
    std::erase_if(open, [&](const auto& e) { return e.first.isObject() && &e.first.object() == &o; });
}

// New (SELECT or table, fill flag, DSN, table name, check flag, database object). It returns the
// object even when the load fails: the cursor then has no rows and lFound is false, which is how
// the caller can tell.
void myNew(Args& a) {
    xbase::Vm& vm = a.vm();
    xbase::Object& o = a.object();
    o.slot(M.hCursor) = Value(xbase::Rc<xbase::Handle>(new CursorHandle()));
    CursorHandle& h = handleOf(a);
    Value database = a[6];
    // The answer is not looked at: nativeDatabase below connects by itself when needed and gives
    // nil when it can't.
    if (!database.isObject() && vm.registry().has("MYSQLSTART")) vm.call("MYSQLSTART", {Value(true)});
    std::string sql(a.text(1));
    // Text without "SELECT " in it is taken for a table name: "CLIENTES" becomes "SELECT * FROM
    // CLIENTES".
    if (!containsNoCase(sql, "SELECT ")) sql = "SELECT * FROM " + sql;
    // With or without the fill flag every row is loaded: cursors hold
    // their rows in memory and keep no result open on the server.
    const bool check = a.isLogical(5) ? a[5].logical() : true;
    const std::string table = a.isText(4) ? upperTrim(a.text(4)) : tableOfSelect(sql);
    o.slot(M.lClosed) = Value(false);
    o.slot(M.lFound) = Value(false);
    o.slot(M.cFileName) = Value(table);
    o.slot(M.cTable) = Value(table);
    o.slot(M.lChecktable) = Value(check);
    o.slot(M.cSql) = Value(sql);
    if (!database.isObject()) {
        // The caller's DSN is tried first, and only with the check flag on. When that yields no
        // database, or no DSN was given, the dictionary is asked which data source holds the
        // table.
        if (a.isText(3) && check) database = nativeDatabase(vm, a.text(3), false, Value(), false);
        if (!database.isObject()) database = nativeDatabase(vm, table, true, Value(), false);
    }
    o.slot(M.oDataBase) = database;
    ResultBuffer rows;
    const LoadError e = loadNative(vm, database, sql, table, rows);
    // The failure is told twice, to the user and to the script hook SQLMSGERR, and then the setup
    // goes on with the empty buffer so that the object's later methods have a cursor to work on.
    if (e) {
        kit::prompter().alert(e.text, "MySqlTable");
        common::runScriptHook(vm, "SQLMSGERR", {Value(sql), Value(table), a[3], Value(0), Value(stackText(vm)),
                                               settings(vm).get("cDaRuravLine")});
    }
    o.slot(M.aFields) = fieldsArray(rows);
    o.slot(M.nFields) = Value::integer(static_cast<std::int64_t>(rows.fieldCount()));
    h.cursor.reset(std::move(rows));
    o.slot(M.lFound) = Value(h.cursor.recCount() > 0);
    // Only a cursor that loaded without error and without a true fill flag is put on the list that
    // MYCLOSEALL walks; the others keep nOpen at its default.
    if (!(a.isLogical(2) && a[2].logical()) && !e) {
        KeptResults& kept = keptResults(vm);
        o.slot(M.nOpen) = Value::integer(++kept.serial);
        kept.open.emplace_back(a.self(), kept.serial);
    }
    a.ret(a.self());
}

void myGoTop(Args& a) {
    if (isClosed(a)) return a.ret(a.self());
    CursorHandle& h = handleOf(a);
    h.cursor.goTop();
    a.ret(a.self());
}

void mySkip(Args& a) {
    if (isClosed(a)) return a.ret(Value(false));
    CursorHandle& h = handleOf(a);
    // Without a numeric argument the step is 1. The true below says only that the cursor is open,
    // not that a row was reached, so a loop has to ask Eof.
    h.cursor.skip(a.isNumber(1) ? a[1].int64() : 1);
    a.ret(Value(true));
}

void myGotoId(Args& a) {
    if (isClosed(a)) return a.ret(a.self());
    CursorHandle& h = handleOf(a);
    // With 10 rows, GotoId(0) goes to row 1 and GotoId(25) to row 10. An empty cursor is kept out
    // of the clamp, whose bounds would be 1 and 0, a reversed range the standard leaves undefined;
    // it goes to its own record number instead.
    h.cursor.goTo(h.cursor.recCount() > 0 ? std::clamp<std::int64_t>(a[1].int64(), 1, h.cursor.recCount())
                                          : h.cursor.recno());
    a.ret(a.self());
}

// Turns a script's field argument into a zero-based index. Numbers count from 1, so with 5 fields
// 1 gives 0, 5 gives 4, and both 0 and 6 give -1. Anything that is not a number is looked up as a
// name. Callers treat every negative result as no such field.
int fieldOf(Args& a, const CursorHandle& h) {
    if (a.isNumber(1)) {
        const auto n = a[1].int64();
        return n >= 1 && static_cast<std::size_t>(n) <= h.cursor.rows().fieldCount() ? static_cast<int>(n - 1) : -1;
    }
    return h.cursor.rows().fieldIndex(a.text(1));
}

void myFieldGet(Args& a) {
    CursorHandle& h = handleOf(a);
    const int f = fieldOf(a, h);
    if (f < 0) {
        kit::prompter().alert("Campo " + std::string(a[1].isText() ? a.text(1) : std::to_string(a[1].int64())) +
                                  " no Existe en " + std::string(a.object().slot(M.cSql).text()),
                              "MySqlTable");
        return a.ret(Value());
    }
    // Read from the handle's member values and not from the row buffer, so the field still answers
    // after the cursor was closed.
    a.ret(h.member(static_cast<std::size_t>(f)));
}

void myFieldName(Args& a) {
    CursorHandle& h = handleOf(a);
    const int f = fieldOf(a, h);
    if (f < 0) {
        kit::prompter().alert("Campo no Existe", "MySqlTable");
        return a.ret(Value(""));
    }
    a.ret(Value(h.cursor.rows().fields()[static_cast<std::size_t>(f)].name));
}

void myFieldPos(Args& a) {
    CursorHandle& h = handleOf(a);
    // An unknown field's -1 becomes 0, and a found index becomes the one-based position that
    // FieldGet accepts.
    a.ret(Value::integer(fieldOf(a, h) + 1));
}

void myGetRow(Args& a) {
    CursorHandle& h = handleOf(a);
    Value out = Value::newArray(0);
    // The current row as the members hold it, so a value assigned to a field since the row was
    // reached is the one returned.
    for (std::size_t f = 0; f < h.cursor.rows().fieldCount(); ++f) out.array().push(h.member(f));
    a.ret(out);
}

// SeekBin (value, field or fields joined by commas).
void mySeekBin(Args& a) {
    CursorHandle& h = handleOf(a);
    const std::string fields(a.text(2));
    if (fields.find(',') != std::string::npos) {
        // Several fields: the value's slices, one per field as long as the
        // field, each compared trimmed.
        std::vector<std::pair<int, std::string>> keys;
        // For fields "SERIE,NUMERO" of lengths 2 and 6, the value "A 000123" is cut into "A " and
        // "000123", and the keys are "A" and "000123". The caller must therefore pad each part to
        // its field's full length, except the last.
        std::string_view rest = a[1].text();
        std::size_t start = 0;
        while (start <= fields.size()) {
            const std::size_t comma = fields.find(',', start);
            const std::string name = fields.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const int f = h.cursor.rows().fieldIndex(name);
            // An unknown name among several ends the search without a message, unlike the
            // single-field search below.
            if (f < 0) return a.ret(Value(false));
            const std::size_t len = h.cursor.rows().fields()[static_cast<std::size_t>(f)].length;
            keys.emplace_back(f, std::string(db::trimBlanks(rest.substr(0, len))));
            // A value shorter than the fields together runs out here, and the fields left get
            // empty keys, which match only blank cells.
            rest.remove_prefix(std::min(len, rest.size()));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        // The callback receives record numbers from 1 while the buffer's rows count from 0, hence
        // the r - 1. The first row on which all the keys agree wins.
        const bool found = h.cursor.seekFirst([&](std::int64_t r) {
            for (const auto& [f, key] : keys)
                if (db::trimBlanks(h.cursor.rows().cellText(static_cast<std::size_t>(r - 1), static_cast<std::size_t>(f))) !=
                    key)
                    return false;
            return true;
        });
        if (!found) h.cursor.goTo(h.cursor.recno());
        return a.ret(Value(found));
    }
    // One field: the cursor searches with the value as it is and says why it failed. A missing
    // field or a value of the wrong type is shown to the user, while a plain miss is silent; all
    // three answer false.
    switch (h.cursor.seekBin(a[1], fields)) {
    case TableCursor::Seek::Found: return a.ret(Value(true));
    case TableCursor::Seek::NoSuchField:
        kit::prompter().alert("Campo " + fields + " no Existe ", "Clase : MySqlTable");
        return a.ret(Value(false));
    case TableCursor::Seek::TypeMismatch:
        kit::prompter().info("Error SEEKBIN " + std::string(1, a[1].typeLetter()) + " " + fields, {});
        return a.ret(Value(false));
    case TableCursor::Seek::NotFound: return a.ret(Value(false));
    }
    a.ret(Value(false));
}

void myEnd(Args& a) {
    CursorHandle& h = handleOf(a);
    // Taken off the kept list first, so MYCLOSEALL no longer reaches a cursor that was ended by
    // itself.
    leaveKeptResults(a.vm(), a.object());
    closeCursor(a.object(), h);
    // A true argument also throws away the field descriptions. Without it the fields of an ended
    // cursor can still be read, with the values of its last row.
    if (a.isLogical(1) && a[1].logical()) {
        h.cursor.reset(ResultBuffer());
        a.object().slot(M.aFields) = Value::newArray(0);
    }
    a.ret(Value());
}

// Find (column, value, from top): from the top or from the current row,
// the first row whose column, as text and trimmed, equals the value
// (trimmed) becomes current; false at the end without one.
void myFind(Args& a) {
    CursorHandle& h = handleOf(a);
    // The arguments are checked before the closed state, so a wrong call is reported even on a
    // closed cursor.
    if (!a.isNumber(1) || a[1].int64() < 1) {
        kit::prompter().alert(std::string("Error en la asignación..."_w), "MySqlTable");
        return a.ret(Value(false));
    }
    const auto column = static_cast<std::size_t>(a[1].int64());
    if (column > h.cursor.rows().fieldCount()) {
        kit::prompter().alert(std::string("Se exedió el número de columnas..."_w), "MySqlTable");
        return a.ret(Value(false));
    }
    if (xbase::isEmptyValue(a[2])) {
        kit::prompter().alert(std::string("Este valor no puede estar vacío..."_w), "MySqlTable");
        return a.ret(Value(false));
    }
    if (isClosed(a)) return a.ret(Value(false));
    // The comparison is between texts: a value that is not text is first turned into its display
    // form. After trimming, the two must be equal to the last character, upper and lower case
    // being different.
    const std::string sought(db::trimBlanks(a[2].isText() ? std::string(a[2].text()) : common::displayText(a.vm(), a[2])));
    // The current row is part of the search. Standing on row 5 that matches, Find answers row 5
    // again, so the caller must skip one row to get the next match. The lower bound of 1 keeps r -
    // 1 from going below the first row.
    const std::int64_t from = a.isLogical(3) && a[3].logical() ? 1 : std::max<std::int64_t>(h.cursor.recno(), 1);
    for (std::int64_t r = from; r <= h.cursor.recCount(); ++r) {
        const std::string cell = h.cursor.rows().cellText(static_cast<std::size_t>(r - 1), column - 1);
        if (db::trimBlanks(cell) == sought) {
            h.cursor.goTo(r);
            return a.ret(Value(true));
        }
    }
    a.ret(Value(false));
}

void myUse(Args& a) {
    const Value database = a.object().slot(M.oDataBase);
    // An object without a connection protocol is left alone, and the answer is true all the same.
    if (db::ConnectionProtocol* p = db::protocolOf(database)) p->use(a.vm(), database);
    a.ret(Value(true));
}

void myReload(Args& a, const std::string& sql) {
    xbase::Vm& vm = a.vm();
    CursorHandle& h = handleOf(a);
    ResultBuffer rows;
    const LoadError e =
        loadNative(vm, a.object().slot(M.oDataBase), sql, a.object().slot(M.cTable).text(), rows);
    if (e) kit::prompter().alert(e.text, "MySqlTable");
    a.object().slot(M.aFields) = fieldsArray(rows);
    // The new rows replace the old ones whether or not the load succeeded: after a failure, which
    // was alerted above, the cursor is empty and does not fall back to what it showed before.
    h.cursor.reset(std::move(rows));
}

void mySetOrder(Args& a) {
    std::string sql(a.object().slot(M.cSql).text());
    const std::size_t at = findNoCase(sql, " ORDER BY ");
    if (at == std::string::npos) return a.ret(Value(true));
    // The 10 is the length of " ORDER BY " with its blanks. "SELECT * FROM T ORDER BY A" with the
    // argument "B" becomes "SELECT * FROM T ORDER BY B". Everything behind the words is replaced,
    // a LIMIT included. A statement without the clause was left as it is above, without a reload.
    sql = sql.substr(0, at + 10) + std::string(a.text(1));
    a.object().slot(M.cSql) = Value(sql);
    myReload(a, sql);
    a.ret(Value(true));
}

// Makes the columns behave as members of the object. A message the class does not define arrives
// here with its name as the first argument: "NOMBRE" reads that column, "_NOMBRE" assigns the
// second argument to it.
void myOnError(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    const std::string message = platform::cp1252Upper(a.text(1));
    if (h != nullptr) {
        // A lone underscore is not an assignment, since no name would be left after it.
        const bool assign = message.size() > 1 && message[0] == '_';
        const int f = h->cursor.rows().fieldIndex(assign ? std::string_view(message).substr(1) : message);
        if (f >= 0) {
            if (assign) {
                h->assign(static_cast<std::size_t>(f), a[2]);
                return a.ret(a[2]);
            }
            return a.ret(h->member(static_cast<std::size_t>(f)));
        }
    }
    std::vector<Value> args;
    // The name is argument 1, so the message's own arguments begin at 2. They are passed on so
    // that the error raised describes the call as the script made it.
    for (int i = 2; i <= a.count(); ++i) args.push_back(a[i]);
    a.ret(xbase::raiseMessageNotUnderstood(a.vm(), a.self(), message, args));
}

// ---- functions ----------------------------------------------------------------------------

// MYTABLE (SELECT or table, fill flag, DSN, check flag, database object).
void fnMyTable(Args& a) {
    xbase::Vm& vm = a.vm();
    // A setup whose database type is not MySQL, and which does not ask for the native cursor, is
    // served by OPENTABLE; the other arguments are not used then.
    if (upperTrim(settings(vm).text("cTypeBD")) != "MYSQL" && !settings(vm).logical("lNativo", false))
        return a.ret(vm.call("OPENTABLE", {a[1], Value(true)}));
    // The connection check is run only once some database is cached, as before that there is
    // nothing to check.
    if (!tableState(vm).databases.empty() && settings(vm).logical("lMySqlChkConn", false))
        vm.call("MYSQLCHKCONN", {Value(), Value()});
    std::string sql = selectText(a.text(1));
    // Taken before the statement is rewritten below, so the exclusion and the logical-field rule
    // work with the name the caller used and not with the stored one.
    const std::string table = tableOfSelect(sql);
    Value dsn = a[3];
    const std::optional<db::DictionaryEntry> entry = db::DataDictionary::of(vm).find(table);
    if (entry && !entry->physicalName.empty()) {
        sql = withStoredNames(sql, table, *entry);
        // For a table the dictionary knows under a physical name, its data source overrides the
        // DSN argument.
        dsn = Value(entry->dataSource);
    }
    if (settings(vm).logical("lExcluye", true)) sql = withExclusion(vm, sql, table);
    const Value cursor = vm.send(vm.call("MYSQLTABLE"), "New", {Value(sql), a[2], dsn, Value(table), a[4], a[5]});
    a.ret(cursor);
}

void fnMyOpenDatabase(Args& a) {
    // By default the name is a table, whose data source the dictionary supplies. With false it is
    // the data-source name itself.
    const bool byTable = a.isLogical(2) ? a[2].logical() : true;
    a.ret(nativeDatabase(a.vm(), a.text(1), byTable, a[3], a.isLogical(4) && a[4].logical()));
}

// MYCLOSEDATABASE (name, remove flag): the cached database of exactly that
// name is ended.
void fnMyCloseDatabase(Args& a) {
    xbase::Vm& vm = a.vm();
    auto& cache = tableState(vm).databases;
    if (cache.empty()) return a.ret(Value(false));
    const std::string name = upperTrim(a.text(1));
    // With the remove flag false the database is ended but its entry stays in the cache, where
    // nativeDatabase will find the same object again.
    const bool remove = a.isLogical(2) ? a[2].logical() : true;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->first != name) continue;
        // Held apart because erasing the entry would take its value along. The loop is left right
        // after, so the iterator that the erase made invalid is not used again.
        const Value database = it->second;
        if (remove) cache.erase(it);
        if (database.isObject()) vm.send(database, "End");
        publishCache(vm);
        return a.ret(Value(true));
    }
    a.ret(Value(false));
}

// MYCLOSEALL: every cursor that keeps its result is closed and the list
// emptied.
void myCloseAll(xbase::Vm& vm) {
    // The list is moved out before the cursors are closed, so the vector being walked is not the
    // one other code can reach and change. The clear after it gives the moved-from vector a known,
    // empty state.
    auto open = std::move(keptResults(vm).open);
    keptResults(vm).open.clear();
    for (auto& [cursor, serial] : open)
        if (CursorHandle* h = cursorHandleOf(cursor)) closeCursor(cursor.object(), *h);
}

void fnMyCloseAll(Args& a) {
    myCloseAll(a.vm());
    a.ret(Value(true));
}

void fnMySqlCloseAll(Args& a) {
    xbase::Vm& vm = a.vm();
    // Cursors go before the databases they were read from.
    myCloseAll(vm);
    // The cache is emptied before End is sent, because End is a message to a script object: a
    // lookup made while it runs must not find a database that is being ended.
    auto cache = std::move(tableState(vm).databases);
    tableState(vm).databases.clear();
    for (auto& [name, database] : cache)
        if (database.isObject()) vm.send(database, "End");
    publishCache(vm);
    a.ret(Value(true));
}

void fnMySqlCloseDatabase(Args& a) {
    xbase::Vm& vm = a.vm();
    // The databases are ended while the server connection they use is still there. The setting is
    // cleared last, so the next connectServer makes a new connection instead of trying this one.
    vm.call("MYSQLCLOSEALL");
    const Value server = settings(vm).get("oMySqlCon");
    if (server.isObject()) vm.send(server, "Close");
    settings(vm).set("oMySqlCon", Value());
    a.ret(Value(true));
}

void fnMyAddDatabase(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string name = upperTrim(db::memberOf(vm, a[1], "cName").text());
    auto& cache = tableState(vm).databases;
    // The first database under a name stays: a second one of the same name, or one without a name,
    // is not added. The answer is the published list either way.
    if (!name.empty() && std::none_of(cache.begin(), cache.end(), [&](const auto& p) { return p.first == name; }))
        cache.emplace_back(name, a[1]);
    publishCache(vm);
    a.ret(settings(vm).get("aDatabase"));
}

// MYEXECUTE (table, statement, database object, extra argument for ExecSQL). Without a database
// object, the table's own database is looked up in the dictionary.
void fnMyExecute(Args& a) {
    xbase::Vm& vm = a.vm();
    Value database = a[3];
    if (!database.isObject()) database = nativeDatabase(vm, a.text(1), true, Value(), false);
    if (!database.isObject()) return a.ret(Value(false));
    // Databases share one server connection, so this one has to be made current before the
    // statement runs, or unqualified table names would be sought in whichever was used last.
    vm.send(database, "Use");
    a.ret(vm.send(database, "ExecSQL", {a[2], a[4]}));
}

// The rows of a SELECT on the table's database, as arrays.
Value queryRows(xbase::Vm& vm, std::string_view sql, const Value& givenDatabase, ResultBuffer& rows) {
    const std::string table = tableOfSelect(sql);
    Value database = givenDatabase.isObject() ? givenDatabase : nativeDatabase(vm, table, true, Value(), false);
    if (!database.isObject()) return Value::newArray(0);
    // A failed read answers the same empty array as a SELECT without rows, and shows no message
    // from here.
    if (loadNative(vm, database, sql, table, rows)) return Value::newArray(0);
    return rowsArray(rows);
}

void fnAQuery(Args& a) {
    ResultBuffer rows;
    a.ret(queryRows(a.vm(), a.text(1), a[2], rows));
}

// MYSTRUCT (SELECT or table, fallback array). When the database is not found or the statement
// fails, the fallback comes back, or an empty array without one. Only the failed statement is
// alerted, with its text and the call stack.
void fnMyStruct(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string sql = selectText(a.text(1));
    ResultBuffer rows;
    const std::string table = tableOfSelect(sql);
    Value database = nativeDatabase(vm, table, true, Value(), false);
    if (!database.isObject()) return a.ret(a[2].isArray() ? a[2] : Value::newArray(0));
    if (LoadError e = loadNative(vm, database, structureOnly(sql), table, rows)) {
        kit::prompter().alert(e.text + std::string(kCrLf) + sql + std::string(kCrLf) + "MySqlTable" + std::string(kCrLf) +
                                  stackText(vm),
                              "NO ABRIO");
        return a.ret(a[2].isArray() ? a[2] : Value::newArray(0));
    }
    a.ret(fieldsArray(rows));
}

// CTOXBASE (rows, fields, table): the rows' texts converted in place.
void fnCtoXbase(Args& a) {
    const Value rows = a[1];
    const Value fields = a[2];
    if (!rows.isArray() || !fields.isArray()) return a.ret(rows);
    std::vector<db::ColumnConversion> conv;
    std::vector<char> letters;
    // Each field is {name, letter, length, decimals}. Missing parts count as 0, and a missing
    // letter as 'U', for which the cells below are left as they are. The conversions are prepared
    // once per column rather than once per cell.
    for (const Value& f : fields.array().items()) {
        const char letter = f.isArray() && f.array().size() >= 2 && !f.array().at(2).text().empty()
                                ? f.array().at(2).text().front()
                                : 'U';
        const std::int64_t len = f.isArray() && f.array().size() >= 3 ? f.array().at(3).int64() : 0;
        const std::int64_t dec = f.isArray() && f.array().size() >= 4 ? f.array().at(4).int64() : 0;
        conv.push_back(db::conversionFor(letter, len, dec));
        letters.push_back(letter);
    }
    for (Value& row : rows.array().items()) {
        if (!row.isArray()) continue;
        auto& cells = row.array().items();
        for (std::size_t i = 0; i < cells.size() && i < conv.size(); ++i) {
            Value& v = cells[i];
            // Only texts and nils are converted, so numbers, dates and logicals made by an earlier
            // pass are stepped over and a second call does not spoil them.
            if (!v.isText() && !v.isNil()) continue;
            const std::string_view t = v.text();
            if (letters[i] == 'L') {
                v = Value(t == "1");
            } else if (letters[i] == 'C') {
                // With a pad length of 5, "AB" becomes "AB" and three blanks, and "ABCDEFG"
                // becomes "ABCDE". The text is built apart because t looks into the very value
                // that is replaced afterwards.
                std::string s(t.substr(0, std::min<std::size_t>(t.size(), conv[i].padLength)));
                s.resize(conv[i].padLength, ' ');
                v = Value(s);
            } else if (letters[i] == 'N' || letters[i] == 'D') {
                // A nil is passed as a null pointer, so the conversion can tell a database null
                // from an empty text.
                v = v.isNil() ? db::typedValue(conv[i], nullptr, 0) : db::typedValue(conv[i], t.data(), t.size());
            }
        }
    }
    a.ret(rows);
}

void fnValToX(Args& a) {
    const Value& v = a[1];
    if (v.isNil()) return a.ret(Value::integer(0));
    if (!v.isText()) {
        kit::prompter().info(std::string(1, v.typeLetter()), "UVALUE");
        return a.ret(v);
    }
    // "12" is converted with 0 decimals and "12.50" with 4, both at a width of 20: only the
    // presence of a point decides. Above, nil gave 0, and a value that is no text was returned as
    // it came.
    a.ret(db::typedValue(db::conversionFor('N', 20, v.text().find('.') == std::string_view::npos ? 0 : 4),
                         v.text().data(), v.text().size()));
}

void fnSetLogico(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value fields = a[1];
    if (fields.isArray())
        for (Value& f : fields.array().items()) {
            if (!f.isArray() || f.array().size() < 3) continue;
            // Letter N and length 1 are both required before the field rule is asked. The letter
            // is changed inside the array passed in, so the caller's own description changes too.
            if (f.array().at(2).text() == "N" && f.array().at(3).int64() == 1 &&
                isLogicalField(vm, a.text(2), f.array().at(1).text()))
                f.array().at(2) = Value("L");
        }
    a.ret(fields);
}

void fnMyLoadTables(Args& a) {
    xbase::Vm& vm = a.vm();
    vm.call("MYSQLSTART", {Value(true)});
    // The single entry is put together here and not read from the server; only its data source
    // comes from the settings.
    const Value entry(Array::of({Value("0001"), Value("ZXTABLAS"), settings(vm).get("cDsnConfig"), Value(""), Value(""),
                                 Value(), Value("TABLAS"), Value("Tablas"), Value(), Value(true)}));
    a.ret(Value(Array::of({entry})));
}

// Starts the server connection oZx:oMySqlCon (or checks the one there).
bool connectServer(xbase::Vm& vm, bool autoError);

std::string padded40(std::string text) {
    text.resize(std::max<std::size_t>(text.size(), 40), ' ');
    return text;
}

// RESTOREMYSQLMEM: the saved connection settings of "MYSQL.MEM" into the
// settings object (address, password, login and date pattern unscrambled,
// 40 wide; the port).
void fnRestoreMySqlMem(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::filesystem::path file = platform::resolvePath("MYSQL.MEM");
    std::error_code ec;
    // The form with an error code does not throw, so a path that cannot be examined is handled
    // like a missing file.
    if (!std::filesystem::exists(file, ec)) {
        kit::prompter().alert("Es necesario Archivo MYSQL.MEM", {});
        if (vm.registry().has("SALIR")) vm.call("SALIR");
        return a.ret(Value(false));
    }
    std::vector<xbase::MemoryVariable> vars;
    try {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        vars = xbase::decodeMemoryFile(bytes);
    } catch (const xbase::MemoryFileError& e) {
        kit::prompter().alert(std::string(e.what()) + ": MYSQL.MEM", {});
        return a.ret(Value(false));
    }
    const struct {
        std::string_view variable, member;
    } texts[] = {{"_MYCIP", "cIp"}, {"_MYCPASS", "cPass"}, {"_MYCLOGING", "cLogin"}, {"_MYSQLDATE", "cSqlDate"}};
    // Settings are written only for variables found with the expected type. One that is absent
    // from the file leaves its setting as it was, and other variables are ignored.
    for (const xbase::MemoryVariable& v : vars) {
        for (const auto& t : texts)
            if (v.name == t.variable && v.value.isText())
                settings(vm).set(t.member, Value(padded40(common::scrambleText(v.value.text(), false))));
        if (v.name == "_MYSQLPORT" && v.value.isNumber()) settings(vm).set("nPort", Value::integer(v.value.int64()));
    }
    a.ret(Value(true));
}

void fnMySqlStart(Args& a) {
    a.ret(Value(connectServer(a.vm(), a.isLogical(1) ? a[1].logical() : true)));
}

Value newServerConnection(xbase::Vm& vm, bool autoError, const std::string& host, const std::string& login,
                          const std::string& password, std::int64_t port) {
    const Value con = vm.send(vm.call("TMSCONNECT"), "New");
    vm.send(con, "SetAutoError", {Value(autoError)});
    // The usual port 3306 is passed as nil; any other number goes along as it is.
    const bool ok = vm.send(con, "Connect", {Value(host), Value(login), Value(password), Value(),
                                             port == 3306 ? Value() : Value::integer(port), Value(), Value()})
                        .logical();
    // The caller tells success from failure by the shape of the answer, an object or a one-element
    // array. The failed object is still handed over, because its error number and text have to be
    // read from it before it is closed.
    return ok ? con : Value(Array::of({con}));  // a failed one comes back wrapped
}

void ensureDatabase(xbase::Vm& vm, const Value& server, std::string_view dsnMember, bool data) {
    const std::string name = platform::cp1252Lower(db::trimBlanks(settings(vm).text(dsnMember)));
    if (name.empty()) return;
    const Value list = db::memberOf(vm, server, "aDataBases");
    // The server's own list decides, compared without case or outer blanks. A name already there
    // ends the function before anything is made or removed.
    if (list.isArray())
        for (const Value& d : list.array().items())
            if (platform::cp1252EqualsNoCase(db::trimBlanks(d.text()), name)) return;
    if (!vm.send(server, "CreateDB", {Value(name)}).logical()) return;
    std::error_code ec;
    // Reached only when the database was made just now. The error code swallows the case of a
    // check file that is not there. The request to create tables, below, is made for the data
    // database alone.
    std::filesystem::remove(platform::resolvePath(upperTrim(name) + ".chk"), ec);
    std::filesystem::remove(platform::resolvePath("DIRAV32.CHK"), ec);
    if (data) settings(vm).set("lCrearTablas", Value(true));
}

bool connectServer(xbase::Vm& vm, bool autoError) {
    const Value existing = settings(vm).get("oMySqlCon");
    if (existing.isObject()) {
        vm.send(existing, "SetAutoError", {Value(autoError)});
        const unsigned last = lastErrorOf(vm, existing);
        bool remake = false;
        // A reconnect is tried only when the last error says the session is gone. The connection
        // is kept if it reports itself connected afterwards; in every other case it is closed and
        // a new one is made below.
        if (isLostSession(last)) remake = !vm.send(existing, "ReConnect").logical();
        if (!db::memberOf(vm, existing, "lConnected").logical()) remake = true;
        if (!remake) return true;
        vm.send(existing, "Close");
        settings(vm).set("oMySqlCon", Value());
    }
    // The saved file is read only while no address is set, so settings already made by a script
    // are not overwritten by it.
    if (db::trimBlanks(settings(vm).text("cIp")).empty() && vm.registry().has("RESTOREMYSQLMEM"))
        vm.call("RESTOREMYSQLMEM");
    const std::string host(db::trimBlanks(settings(vm).text("cIp")));
    if (host.empty()) {
        kit::prompter().alert("Es necesario indicar DIRECCION IP, function mysqlstart(), clase TMYSQL" +
                                  std::string(kCrLf) + stackText(vm),
                              {});
        return false;
    }
    const std::string login(db::trimBlanks(settings(vm).text("cLogin")));
    // Not const like its neighbours, because this copy is overwritten with zeros on both ways out,
    // once no further attempt needs it.
    std::string password(db::trimBlanks(settings(vm).text("cPass")));
    const std::int64_t port = static_cast<std::int64_t>(settings(vm).number("nPort", 0));
    Value con = newServerConnection(vm, autoError, host, login, password, port);
    if (con.isArray()) {
        const Value failed = con.array().at(1);
        // The number is read before Close, while the object still holds the error of the failed
        // attempt.
        const unsigned code = lastErrorOf(vm, failed);
        vm.send(failed, "Close");
        // A refused local server: started again only by the installation's
        // own start program, then tried once more.
        if (code == kCannotConnect && isLocalServer(host) && db::startPrivateServer(vm))
            con = newServerConnection(vm, autoError, host, login, password, port);
        if (con.isArray()) {
            const Value last = con.array().at(1);
            const unsigned lastCode = lastErrorOf(vm, last);
            const Value errorText = db::memberOf(vm, db::memberOf(vm, last, "oError"), "GetError");
            const std::string serverText = errorText.isText() ? std::string(errorText.text()) : std::string();
            vm.send(last, "Close");
            for (char& ch : password) ch = '\0';
            // Said once for a run of refusals (each table opened meanwhile
            // tries again), with the server's reason.
            db::sayRefusal(vm, db::refusalText(host, lastCode != 0 ? lastCode : code, serverText));
            settings(vm).set("oMySqlCon", Value());
            return false;
        }
    }
    for (char& ch : password) ch = '\0';
    // Ends the run of refusals, so the next one is said again.
    db::refusalsOver(vm);
    vm.send(con, "ReConnect");
    // Both settings name the same connection object. connectServer looks at oMySqlCon only.
    settings(vm).set("oMySqlCon", con);
    settings(vm).set("oMySql", con);
    ensureDatabase(vm, con, "cDsnConfig", false);
    ensureDatabase(vm, con, "cDsnData", true);
    return true;
}

// A database object whose server connection was closed is bound again to
// the server connection (made again when needed).
bool rebind(xbase::Vm& vm, const Value& database) {
    if (!connectServer(vm, settings(vm).logical("lMySqlError", false))) return false;
    const Value server = settings(vm).get("oMySqlCon");
    const Value name = db::memberOf(vm, database, "cName");
    if (!server.isObject() || !name.isText() || name.text().empty()) return false;
    // New is sent to the existing object instead of making another one, so the cache and the
    // cursors that hold it are connected again with it.
    vm.send(database, "New", {server, name, Value(true)});
    return db::connectionOfObject(vm, database) != nullptr;
}

}  // namespace

// ---- shared ------------------------------------------------------------------------------

bool isLogicalField(xbase::Vm& vm, std::string_view table, std::string_view field) {
    Value list = settings(vm).get("aLogico");
    if (!list.isArray() && settings(vm).logical("lLogicField", true)) {
        // The dictionary reads its list of logical fields on first need.
        (void)db::DataDictionary::of(vm).isLogicalField(table, field);
        list = settings(vm).get("aLogico");
    }
    // Without a list, or with an empty one, every candidate counts as logical. Callers ask only
    // about numeric fields of length 1, so this means all of those.
    if (!list.isArray() || list.array().empty()) return true;
    const std::string f = upperTrim(field);
    // A match needs only the field name, the second element of an entry. The table is not
    // compared, so a field listed once is logical in whichever table it appears.
    for (const Value& p : list.array().items())
        if (p.isArray() && p.array().size() >= 2 && upperTrim(p.array().at(2).text()) == f) return true;
    return false;
}

namespace {

// The rows read before a streamed opening answers: more than a page.
constexpr std::size_t kFirstRows = 100;

// Whether a SELECT reads the same on a session of its own: no locking
// read, nothing of the session (its variables, its last insert, its found
// rows, its temporary tables are caught by the opening itself).
bool readsAlike(std::string_view sql) {
    const std::string upper = platform::cp1252Upper(db::trimBlanks(sql));
    // A statement that opens with anything else, such as WITH or a parenthesis, is read whole.
    if (upper.rfind("SELECT", 0) != 0) return false;
    // A plain search in the text, quoted values included: an "@" inside a literal is enough to
    // refuse. Such a refusal costs only the early first rows, since loadNative then reads the
    // statement whole.
    for (const char* word : {"@", " FOR UPDATE", " LOCK IN SHARE MODE", "SQL_CALC_FOUND_ROWS", "FOUND_ROWS(",
                             "LAST_INSERT_ID(", "CONNECTION_ID(", "GET_LOCK(", " INTO "})
        if (upper.find(word) != std::string::npos) return false;
    return true;
}

// The rows of a streamed opening go on coming; when they stop on an
// error, the error is said (the rows that came stay, whole).
LoadError openStreamed(xbase::Vm& vm, db::MysqlConnection& c, std::string_view sql, const MysqlLoad& how,
                       ResultBuffer& out, bool& opened) {
    StreamOpening s = streamMysql(c, sql, how, out, kFirstRows);
    // Tells loadNative what to do next: false means it may still read the statement the ordinary
    // way, true means the answer returned here is final, error or not.
    opened = s.opened;
    if (!s.opened || s.error || !s.stream) return s.error;
    const std::weak_ptr<RowStream> stream = s.stream;
    // The owning reference goes to the buffer as its feed, and the callback holds the stream only
    // weakly, so it does not keep a dropped stream alive. The statement is copied because sql is a
    // view whose text may be gone when the callback runs. An end without error passes silently.
    out.setFeed(s.stream, [&vm, stream, text = std::string(sql)](const ResultBuffer&) {
        const std::shared_ptr<RowStream> st = stream.lock();
        if (!st) return;
        const LoadError e = st->error();
        if (!e) return;
        settings(vm).set("cMsgOdbc", Value(e.text));
        kit::prompter().alert(std::string("La lectura de las filas se interrumpió: "_w) + e.text + std::string(kCrLf) +
                                  text,
                              "Error TABLE/SQL");
    });
    return {};
}

}  // namespace

LoadError loadNative(xbase::Vm& vm, const Value& database, std::string_view sql, std::string_view table,
                     ResultBuffer& out) {
    db::ConnectionProtocol* p = db::protocolOf(database);
    // The database is made current first, since the connection may have been left on another one.
    if (p != nullptr) p->use(vm, database);
    if (db::statementTraceOn(vm)) db::traceStatement(vm, "Tabla", table, sql);
    MysqlLoad how;
    how.table = std::string(table);
    how.isLogical = [&vm](std::string_view t, std::string_view f) { return isLogicalField(vm, t, f); };
    how.reconnect = [&vm, &database, p]() -> db::MysqlConnection* {
        // A database that still has its server object reconnects through it; one without is bound
        // to the shared connection again. Either way the current database is chosen anew, as a new
        // session does not remember the old one's choice.
        const Value server = db::memberOf(vm, database, "oConnect");
        if (server.isObject()) {
            if (!vm.send(server, "ReConnect").logical()) return nullptr;
        } else if (!rebind(vm, database)) {
            return nullptr;
        }
        if (p != nullptr) p->use(vm, database);
        return db::connectionOfObject(vm, database);
    };
    db::MysqlConnection* c = db::connectionOfObject(vm, database);
    // A connection closed since the database was cached is made again.
    if (c == nullptr) c = how.reconnect();
    if (c == nullptr) return LoadError{0, std::string("No hay conexión con el servidor MySQL"_w)};
    // A list shows its first rows while the rest come, read outside the
    // session; inside a transaction the session's own view is read whole.
    if (tableState(vm).streamed > 0 && !c->inTransaction() && !c->transactionMark().open && readsAlike(sql)) {
        bool opened = false;
        const LoadError e = openStreamed(vm, *c, sql, how, out, opened);
        if (opened) return e;
        // Nothing from the refused streaming attempt may stay in the buffer when the whole read
        // begins.
        out.clearRows();
    }
    return loadMysql(*c, sql, how, out);
}

// Finds or opens the database of a data source and leaves it as the current one. A nil answer
// covers no server, an unknown table, a database missing on the server and a failed opening; only
// the unknown table is alerted here.
Value nativeDatabase(xbase::Vm& vm, std::string_view name, bool byTable, const Value& givenServer, bool createMissing) {
    Value server = givenServer;
    if (!server.isObject()) {
        // The result is not checked here: a failed start leaves the setting without an object,
        // which the test on server further down catches.
        connectServer(vm, settings(vm).logical("lMySqlError", false));
        server = settings(vm).get("oMySqlCon");
    }
    settings(vm).set("lViewArrayMdi", Value(false));
    std::string dsn(name);
    if (byTable) {
        dsn = db::DataDictionary::of(vm).dataSource(name, false, false);
        if (db::trimBlanks(dsn).empty()) {
            kit::prompter().alert("Tabla no Existe " + std::string(name), "MyOpenDataBase");
            return Value();
        }
    }
    // Cache keys are upper case while the server gets the lower-case name: "Ventas" is cached as
    // "VENTAS" and opened as "ventas". Looking up with another case would miss the entry and open
    // the database again.
    dsn = upperTrim(dsn);
    if (dsn.empty() || !server.isObject()) return Value();
    TableState& state = tableState(vm);
    // A cached database is returned with the connection it has, even if the caller gave another
    // server. If that connection has dropped it is reconnected, and if the database has none it is
    // bound again, before it is made current.
    for (const auto& [cached, database] : state.databases)
        if (cached == dsn) {
            const Value con = db::memberOf(vm, database, "oConnect");
            if (con.isObject() && !db::memberOf(vm, con, "lConnected").logical()) vm.send(con, "ReConnect");
            if (!con.isObject()) rebind(vm, database);
            vm.send(database, "Use");
            return database;
        }
    settings(vm).set("lNewDb", Value(true));
    const std::string lower = platform::cp1252Lower(dsn);
    bool exists = false;
    const Value list = db::memberOf(vm, server, "aDataBases");
    if (list.isArray())
        for (const Value& d : list.array().items())
            exists = exists || platform::cp1252EqualsNoCase(db::trimBlanks(d.text()), lower);
    // A missing database is made only when the caller asks for it.
    if (!exists && !(createMissing && vm.send(server, "CreateDB", {Value(lower)}).logical())) return Value();
    const Value database = vm.send(vm.call("TMSDATABASE"), "New", {server, Value(lower), Value(true)});
    // Checked before the object enters the cache, so an opening that failed is tried afresh next
    // time instead of being found there.
    if (!database.isObject() || db::connectionOfObject(vm, database) == nullptr) return Value();
    vm.send(database, "Use");
    state.databases.emplace_back(dsn, database);
    publishCache(vm);
    return database;
}

void registerMySqlTable(xbase::Registry& reg) {
    // The third argument of a data member stores its slot position in M. Members declared without
    // one have no position the native methods above could use and are reached by name. The onError
    // handler at the end is what lets column names work as members.
    reg.defineClass("MySqlTable")
        .data("hCursor", Value(), &M.hCursor)
        .data("aFields", Value::newArray(0), &M.aFields)
        .data("aBuffer")
        .data("aIsNull")
        .data("aScanFields")
        .data("aFldPrimary", Value::newArray(0))
        .data("oDataBase", Value(), &M.oDataBase)
        .data("oTable")
        .data("cSql", Value(), &M.cSql)
        .data("cTable", Value(), &M.cTable)
        .data("cFileName", Value(), &M.cFileName)
        .data("cSingular")
        .data("nOpen", Value(), &M.nOpen)
        .data("nFields", Value(), &M.nFields)
        .data("hStmt")
        .data("nHandler")
        .data("lFound", Value(false), &M.lFound)
        .data("lMySqlNativo", Value(true))
        .data("_lClosed", Value(false), &M.lClosed)
        .data("lChecktable", Value(), &M.lChecktable)
        .method("New", &myNew)
        .method("GoTop", &myGoTop)
        .method("Eof", [](Args& a) { a.ret(Value(handleOf(a).cursor.eof())); })
        .method("DbSkip", &mySkip)
        .method("Skip", &mySkip)
        .method("SetData", [](Args& a) {
            handleOf(a).cursor.settle();
            a.ret(a.self());
        })
        .method("RecCount", [](Args& a) { a.ret(Value::integer(handleOf(a).cursor.recCount())); })
        .method("Recno", [](Args& a) { a.ret(Value::integer(handleOf(a).cursor.recno())); })
        .method("nRecno", [](Args& a) { a.ret(Value::integer(handleOf(a).cursor.recno())); })
        .method("nRecCount", [](Args& a) { a.ret(Value::integer(handleOf(a).cursor.recCount())); })
        .method("GotoId", &myGotoId)
        .method("FieldName", &myFieldName)
        .method("FieldGet", &myFieldGet)
        .method("Refresh", [](Args& a) {
            // Runs the statement kept in cSql, which SetOrder rewrites, so an order chosen earlier
            // survives a refresh.
            myReload(a, std::string(a.object().slot(M.cSql).text()));
            a.ret(Value(true));
        })
        .method("Use", &myUse)
        .method("SetOrder", &mySetOrder)
        .method("SeekBin", &mySeekBin)
        .method("CursorFields", [](Args& a) { a.ret(a.object().slot(M.aFields)); })
        .method("Load", [](Args& a) { a.ret(rowsArray(handleOf(a).cursor.rows())); })
        .method("aFill", [](Args& a) { a.ret(rowsArray(handleOf(a).cursor.rows())); })
        .method("aDataFill", [](Args& a) { a.ret(handleOf(a).cursor.rows().sharedRows()); })
        .method("GetRow", &myGetRow)
        .method("FieldPos", &myFieldPos)
        .method("Find", &myFind)
        .method("HandleEvent", [](Args& a) { a.ret(Value()); })
        .method("End", &myEnd)
        .onError(&myOnError);

    reg.add("MYTABLE", &fnMyTable);
    reg.add("MYOPENDATABASE", &fnMyOpenDatabase);
    reg.add("MYEXECUTE", &fnMyExecute);
    reg.add("MYADD_DATABASE", &fnMyAddDatabase);
    reg.add("MYGETDATABASES", [](Args& a) {
        // Published again before it is read, so the caller gets the cache as it is now and not an
        // older list or one a script altered.
        publishCache(a.vm());
        a.ret(settings(a.vm()).get("aDatabase"));
    });
    reg.add("MYCLOSEALL", &fnMyCloseAll);
    registerNativeOneRowFunctions(reg);
    reg.add("MYCLOSEDATABASE", &fnMyCloseDatabase);
    reg.add("MYSQLCLOSEALL", &fnMySqlCloseAll);
    reg.add("MYSQLCLOSEDATABASE", &fnMySqlCloseDatabase);
    reg.add("MYSTRUCT", &fnMyStruct);
    // The same reading as AQUERY, but always on the database the dictionary names for the table.
    reg.add("MY_SQLARRAY", [](Args& a) {
        ResultBuffer rows;
        a.ret(queryRows(a.vm(), a.text(1), Value(), rows));
    });
    reg.add("AQUERY", &fnAQuery);
    reg.add("CTOXBASE", &fnCtoXbase);
    reg.add("VALTOX", &fnValToX);
    reg.add("SETLOGICO", &fnSetLogico);
    reg.add("MYLOADTABLES", &fnMyLoadTables);
    reg.add("MYSQLSTART", &fnMySqlStart);
    reg.add("RESTOREMYSQLMEM", &fnRestoreMySqlMem);
    // The check itself is left to a script hook of the same name, whose value is the answer. The
    // list is published first, so the hook receives the databases open at this moment.
    reg.add("MYSQLCHKCONN", [](Args& a) {
        publishCache(a.vm());
        a.ret(common::runScriptHook(a.vm(), "MYSQLCHKCONN", {a[1], a[2], settings(a.vm()).get("aDatabase")}).value);
    });
    reg.add("MYSQLCURSOR", [](Args& a) { a.ret(Value(true)); });
}

}  // namespace zx::table
