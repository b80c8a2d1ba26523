// Ttable, the program's cursor on one query, and OPENTABLE, which opens it:
// the table found in the data dictionary, its connection opened on first
// use, the SELECT made as the dictionary and the settings want it, and the
// rows loaded whole into the cursor's engine.
#include <chrono>
#include <optional>
#include <filesystem>

#include "table/sql_text.h"
#include "table/table_classes.h"
#include "table/table_library.h"
#include "table/ttable_catalog.h"

#include "common/hooks_runner.h"
#include "common/timer_registry_switch.h"
#include "common/trace_files.h"
#include "db/class_support.h"
#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/data_dictionary.h"
#include "db/ms_classes_internal.h"
#include "db/todbc_class.h"
#include "db/todbc_internal.h"
#include "kit/prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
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


// ---- slots ----------------------------------------------------------------------------

struct Slots {
    // Each number is the position of one data member in a cursor object. registerTtable passes the
    // address of each to the class builder; until then they hold -1 and must not be used with
    // slot().
    int hCursor = -1, oCursor = -1, oOdbc = -1, oScript = -1, nRecord = -1, nPos = -1, nOrder = -1;
    int nCountIns = -1, nInsert = -1, nSeconds = -1, nHandler = -1, aFields = -1, aFieldsTable = -1, aVars = -1;
    int cTable = -1, cFileName = -1, cWhere = -1, cSql = -1, cPrimary = -1, cFieldOrder = -1, cName = -1;
    int cError = -1, cSingular = -1, cType = -1, cInsert = -1, cDaRuravLine = -1, lFromCursor = -1, lDicc = -1;
    int lAppend = -1, lAutomatic = -1, lFound = -1, lOnly = -1, lMemo = -1, lIsDef = -1, lMySqlNativo = -1;
    int lReloadData = -1, lLower = -1, lUpdate = -1, lMsgError = -1, lFill = -1, lSetForeign = -1, lError = -1;
};
// One set of positions serves every cursor, since they belong to the class and not to the object.
Slots S;

kit::ZxSettings settings(xbase::Vm& vm) { return kit::ZxSettings(vm); }



// ---- the data dictionary ---------------------------------------------------------------

db::DataDictionary& dictionary(xbase::Vm& vm) { return db::DataDictionary::of(vm); }

// The data source of a view of the active list (oZx:aVistas, else the
// dictionary's), "" when there is none of that name.
std::optional<std::string> viewDataSource(xbase::Vm& vm, std::string_view table) {
    // A view is an array with its name in element 2 and its data source in element 3, counted from
    // 1. Shorter entries are skipped, and names are compared trimmed and in upper case.
    Value views = settings(vm).get("aVistas");
    if (!views.isArray()) views = dictionary(vm).viewList();
    if (!views.isArray()) return std::nullopt;
    for (const Value& v : views.array().items())
        if (v.isArray() && v.array().size() >= 3 && upperTrim(v.array().at(2).text()) == upperTrim(table))
            return std::string(db::trimBlanks(v.array().at(3).text()));
    // An empty optional means that no view has this name. A view whose data source is blank gives
    // an empty string instead, and openTable counts that one as found.
    return std::nullopt;
}

std::string dataDsn(xbase::Vm& vm) { return std::string(db::trimBlanks(settings(vm).text("cDsnData"))); }

// ---- loading ------------------------------------------------------------------------------

// The rows of an ODBC connection's result set.
std::string loadOdbc(xbase::Vm& vm, const Value& connection, std::string_view sql, ResultBuffer& out) {
    // The result set is itself a script object: it is loaded by a message, and its fields and rows
    // are then read from its members and copied into the engine's buffer.
    const Value rs = db::newOdbcResultSet(vm, connection, sql);
    if (!rs.isObject()) return std::string("No hay conexión ODBC"_w);
    vm.send(rs, "Load");
    const Value fields = db::memberOf(vm, rs, "aFields");
    const Value rows = db::memberOf(vm, rs, "aFill");
    std::vector<FieldInfo> infos;
    if (fields.isArray())
        for (const Value& f : fields.array().items()) {
            // A field entry needs name, type letter, length and decimals; one with fewer elements
            // is left out. An empty type letter is read as 'C'.
            if (!f.isArray() || f.array().size() < 4) continue;
            FieldInfo info;
            info.name = std::string(f.array().at(1).text());
            const std::string_view letter = f.array().at(2).text();
            info.type = letter.empty() ? 'C' : letter.front();
            // A negative length is raised to 0 before the unsigned cast; -1 would otherwise become
            // 4294967295.
            info.length = static_cast<std::uint32_t>(std::max<std::int64_t>(f.array().at(3).int64(), 0));
            info.decimals = static_cast<int>(f.array().at(4).int64());
            infos.push_back(std::move(info));
        }
    out.setFields(std::move(infos));
    if (rows.isArray()) {
        out.reserve(rows.array().size());
        for (const Value& r : rows.array().items())
            if (r.isArray()) out.appendRow(r.array().items());
    }
    // Read before End is sent to the result set, so that it is the text as Load left it.
    const std::string error(db::memberOf(vm, connection, "cMsgOdbc").text());
    vm.send(rs, "End");
    // The fields decide whether the load worked. With at least one field the connection's message
    // is dropped, so a query that gives no rows is not an error.
    return out.fieldCount() == 0 ? error : std::string();
}

// ---- the object's engine and members ---------------------------------------------------

void newCursorObject(xbase::Object& o) {
    // The slot holds a counted reference to the engine, so the engine lives as long as something
    // refers to it. New calls this first, because the rest of the constructor and the other
    // methods reach the rows through it.
    o.slot(S.hCursor) = Value(xbase::Rc<xbase::Handle>(new CursorHandle()));
}

// New (cursor object or table, SQL, connection, table, option, key, -, limit flag, lower flag).
void ttableNew(Args& a) {
    // The statement is first brought to its final form (blanks for line ends, a SELECT around a
    // bare table name, the record limit, the hook), then sent by the ODBC or the native path into
    // a local buffer. The members are worked out from that buffer, which is moved into the engine
    // near the end. A failed load still gives a cursor: it has no fields, and cError holds the
    // reason.
    xbase::Vm& vm = a.vm();
    xbase::Object& o = a.object();
    const auto started = std::chrono::steady_clock::now();
    newCursorObject(o);
    CursorHandle& h = *cursorHandleOf(a.self());
    std::string sql = a.isText(2) ? std::string(a.text(2)) : std::string();
    const std::int64_t option = a.isNumber(5) ? a[5].int64() : 0;
    const bool limitFlag = a.isLogical(8) ? a[8].logical() : true;
    const bool lowerFlag = a.isLogical(9) && a[9].logical();
    const Value connection = a[3];
    // Only a setting that was never made gets the default; a script's own false stands.
    if (settings(vm).get("lLock").isNil()) settings(vm).set("lLock", Value(true));
    // Each line end becomes one blank, so "SELECT *" and "FROM X" on two lines stay separate
    // words. The search can start over each time, because the blank put in never forms a new line
    // end.
    for (std::size_t p; (p = sql.find(kCrLf)) != std::string::npos;) sql.replace(p, 2, " ");
    o.slot(S.lFromCursor) = Value(a[1].isObject());
    o.slot(S.lMemo) = Value(false);
    o.slot(S.nRecord) = Value::integer(1);
    o.slot(S.oOdbc) = connection;
    o.slot(S.lReloadData) = Value(true);
    o.slot(S.lAutomatic) = Value(true);
    o.slot(S.cError) = Value("");
    o.slot(S.lOnly) = Value(true);
    o.slot(S.lLower) = Value(lowerFlag);
    o.slot(S.lSetForeign) = Value(true);
    o.slot(S.cInsert) = Value("");
    o.slot(S.nInsert) = Value::integer(0);
    o.slot(S.nCountIns) = Value::integer(0);
    o.slot(S.lIsDef) = Value(false);
    o.slot(S.lMySqlNativo) = Value(false);
    o.slot(S.lError) = Value(false);

    std::string table = a.isText(4) ? upperTrim(a.text(4)) : std::string();
    // A text without SELECT is taken as a table name when argument 4 names none: " clientes "
    // gives the table CLIENTES and the statement "SELECT * FROM clientes". With an empty text and
    // a table in argument 4 the statement is made from that table.
    if (!sql.empty() && !containsNoCase(sql, "SELECT") && table.empty()) {
        table = upperTrim(sql);
        sql = "SELECT * FROM " + std::string(db::trimBlanks(sql));
    } else if (sql.empty() && !table.empty()) {
        sql = "SELECT * FROM " + table;
    }
    if (table.empty()) table = tableOfSelect(sql);
    TableState& state = tableState(vm);
    if (limitFlag) sql = addRecordLimit(sql, state.limitOf(table));
    // The connection says which kind of database it is; the general setting answers only when the
    // connection leaves it blank.
    std::string type = std::string(db::memberOf(vm, connection, "cType").text());
    if (type.empty()) type = settings(vm).text("cTypeBD");

    // The SQL rewriting hook of the installation.
    if (settings(vm).logical("lSqlSelectClass", false)) {
        const Value line = settings(vm).get("cDaRuravLine");
        const common::HookResult r =
            common::runScriptHook(vm, "ZXSQLSELECTCLASS", {Value(sql), Value(table), Value(type), a.self(), line, line});
        if (r.value.isObject()) {
            // The hook replaces the statement only by returning an object whose cSqlNew is text.
            // The table name is not worked out again, so cTable keeps the name found before the
            // hook even if the new statement reads another table.
            const Value replaced = db::memberOf(vm, r.value, "cSqlNew");
            if (replaced.isText()) sql = std::string(replaced.text());
        }
    }
    o.slot(S.cTable) = Value(table);
    // Cleared before the load, since it is written again only on failure; otherwise the message of
    // an earlier opening would seem to belong to this one.
    settings(vm).set("cMsgOdbc", Value(""));

    ResultBuffer rows;
    std::string error;
    if (db::isOdbcConnection(connection)) {
        vm.send(connection, "_lDateAsStr", {Value(true)});
        error = loadOdbc(vm, connection, sql, rows);
    } else if (connection.isObject()) {
        Value database = connection;
        // These two tables are read through the configuration data source unless the connection is
        // remote. If that source does not open, or is an ODBC one, the given connection is used.
        // oOdbc keeps the caller's connection either way.
        if (!db::memberOf(vm, connection, "lRemote").logical() && (table == "ZXPROGRA" || table == "ZXTABLAS")) {
            const Value config = db::openConnection(vm, settings(vm).text("cDsnConfig"));
            if (config.isObject() && !db::isOdbcConnection(config)) database = config;
        }
        common::TimerSuspension quiet;
        // Option 1 sends a form of the statement that asks for the structure alone. The variable
        // sql is not changed, so the WHERE taken from it below is that of the full statement.
        const LoadError e = loadNative(vm, database, option == 1 ? structureOnly(sql) : sql, table, rows);
        if (e) error = e.text;
        o.slot(S.lMySqlNativo) = Value(true);
    } else {
        error = std::string("No hay conexión para la tabla "_w) + table;
    }
    // The ODBC path sends the statement as it stands even with option 1, so any rows it brought
    // are dropped here and the fields stay.
    if (option == 1) rows.clearRows();
    if (!error.empty()) settings(vm).set("cMsgOdbc", Value(error));
    o.slot(S.cError) = Value(error);

    // Rows may still be coming (a list's opening): whether there is a
    // first row is known without waiting for the last.
    const bool anyRow = rows.hasRow(0);
    // An empty result puts the cursor in append state and one with rows in update state; the two
    // flags start as opposites.
    o.slot(S.lAppend) = Value(!anyRow);
    o.slot(S.lUpdate) = Value(anyRow);
    o.slot(S.oCursor) = Value();
    o.slot(S.cSql) = Value(sql);
    o.slot(S.lFound) = Value(anyRow);
    o.slot(S.aVars) = Value::newArray(0);
    o.slot(S.nPos) = Value::integer(0);
    o.slot(S.cName) = Value("");
    // The rows have already been asked for with sql, so this step touches only the text kept in
    // cSql. The table names to be lowered are those the connection lists in aTables.
    if (lowerFlag || db::memberOf(vm, connection, "lTableLower").logical()) {
        std::vector<std::string> names;
        const Value list = db::memberOf(vm, connection, "aTables");
        if (list.isArray())
            for (const Value& t : list.array().items()) names.emplace_back(t.text());
        o.slot(S.cSql) = Value(lowerTableNames(sql, names));
    }
    o.slot(S.cFileName) = Value(table);
    // The condition is cut at the lock words, and all that follows them goes too: "CODIGO=5 FOR
    // UPDATE" leaves "CODIGO=5".
    std::string where = whereOfSelect(sql, false);
    // The row lock of a locking read is no part of the rows' condition:
    // the cursor's writes use the condition alone.
    for (const std::string_view lock : {" FOR UPDATE", " LOCK IN SHARE MODE"})
        if (const std::size_t at = findNoCase(where, lock); at != std::string::npos) where.erase(at);
    o.slot(S.cWhere) = Value(where);
    settings(vm).set("cWhere", Value(where));
    // The kept statement gets the limit as well, so that sending cSql again brings no rows either.
    // Text that already has a LIMIT is left alone.
    if (option == 1 && type == "MYSQL" && !containsNoCase(sql, " LIMIT ")) o.slot(S.cSql) = Value(sql + " LIMIT 0 ");
    o.slot(S.cType) = Value(type);

    bool memo = false;
    for (const FieldInfo& f : rows.fields()) memo = memo || f.type == 'M';
    o.slot(S.lMemo) = Value(memo);
    // The array is built twice on purpose: a script that changes aFields leaves aFieldsTable as
    // the server described it.
    o.slot(S.aFields) = fieldsArray(rows);
    o.slot(S.aFieldsTable) = fieldsArray(rows);
    if (a.isText(6)) o.slot(S.cPrimary) = a[6];
    o.slot(S.nOrder) = Value::integer(1);
    // The order starts as the key, so this must follow the assignment of cPrimary. Without a text
    // in argument 6 both keep whatever cPrimary held before.
    o.slot(S.cFieldOrder) = o.slot(S.cPrimary);
    // The buffer is moved away here. Whatever needs the rows after this line must go through
    // h.cursor.rows().
    h.cursor.reset(std::move(rows));
    o.slot(S.nSeconds) =
        Value::numberDec(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 3);
    TableState& openState = tableState(vm);
    // Each opening takes the next number and its callback remembers it. If opening 7 is still
    // loading when opening 8 starts, the counter stands at 8, so the end of 7 does not match and
    // leaves nRecCount to 8.
    const std::uint64_t opening = ++openState.openings;
    settings(vm).set("nRecCount", Value::integer(h.cursor.countSoFar()));
    // The count of the last opening is the whole count once the rows are
    // in, unless another opening has said its own since.
    h.cursor.rows().onComplete([&vm, opening](const ResultBuffer& all) {
        if (tableState(vm).openings == opening)
            settings(vm).set("nRecCount", Value::integer(static_cast<std::int64_t>(all.loadedRows())));
    });
    a.ret(a.self());
}

// Serves both End and CLOSE. Optional steps are sent only if the class has the method. The cursor
// leaves the list of open tables in any case, but its rows are released at once only when argument
// 1 is true.
void ttableEnd(Args& a) {
    xbase::Vm& vm = a.vm();
    xbase::Object& o = a.object();
    // Sent first, while the engine still has its rows and the connection is untouched.
    if (o.cls().find(vm.symbol("SAVESPEED")) != nullptr) vm.send(a.self(), "SaveSpeed");
    tableState(vm).forget(a.self());
    if (a.isLogical(1) && a[1].logical()) {
        if (CursorHandle* h = cursorHandleOf(a.self())) {
            h->cursor.reset(ResultBuffer());
            h->extra.clear();
        }
        // Released along with the rows, since these arrays describe a result that is no longer
        // there. From here IsOk answers false.
        for (int slot : {S.aFields, S.aVars, S.aFieldsTable}) o.slot(slot) = Value();
    }
    // The foreign key check was switched off on the connection, which other cursors may share, so
    // it is switched on again here. Setting the flag back to true keeps a second End from sending
    // the statement again.
    if (!o.slot(S.lSetForeign).logical() && o.slot(S.oOdbc).isObject()) {
        if (db::ConnectionProtocol* p = db::protocolOf(o.slot(S.oOdbc)))
            p->execute(vm, o.slot(S.oOdbc), "SET FOREIGN_KEY_CHECKS=1", "Execute", Value());
        o.slot(S.lSetForeign) = Value(true);
    }
    if (o.cls().find(vm.symbol("UNLOCKTABLE")) != nullptr) vm.send(a.self(), "UnLockTable");
    a.ret(Value());
}

// The unknown-message handler: field members, members hung on the cursor,
// and the functions of the script program TTABLE.
void ttableOnError(Args& a) {
    // A message the class does not know is tried in a fixed order: assignment to a field or a hung
    // member, reading a field, reading a hung member, and last a function of the script program. A
    // field therefore hides a hung member or a script function of the same name.
    xbase::Vm& vm = a.vm();
    const std::string message = platform::cp1252Upper(a.text(1));
    CursorHandle* h = cursorHandleOf(a.self());
    // Set for each unknown message, before any lookup, so that a script function run from here
    // finds this cursor in OTABLE.
    vm.memvars().declarePublic(*vm.symbol("OTABLE"), a.self());
    // An assignment arrives as the name with an underscore before it: "_PRECIO" assigns PRECIO,
    // and a lone "_" is not one. A name that is no field is kept in extra. The message is already
    // in upper case, so a later read finds it however the script writes it.
    if (h != nullptr && message.size() > 1 && message[0] == '_') {
        const std::string name = message.substr(1);
        const int f = h->cursor.rows().fieldIndex(name);
        if (f >= 0)
            h->assign(static_cast<std::size_t>(f), a[2]);
        else
            h->extra[name] = a[2];
        return a.ret(a[2]);
    }
    if (h != nullptr) {
        const int f = h->cursor.rows().fieldIndex(message);
        if (f >= 0) return a.ret(h->member(static_cast<std::size_t>(f)));
        const auto it = h->extra.find(message);
        if (it != h->extra.end()) return a.ret(it->second);
    }
    xbase::Object& o = a.object();
    common::ScriptBinding* binding = common::scriptBinding(vm);
    // The program is looked up on first need and kept in oScript, so later calls on this cursor
    // use the same one.
    if (binding != nullptr && !o.slot(S.oScript).isObject()) o.slot(S.oScript) = binding->loadedProgram(vm, "TTABLE");
    const Value program = o.slot(S.oScript);
    if (binding == nullptr || !program.isObject() || !binding->hasFunction(program, message)) {
        kit::prompter().alert("FUNCTION " + message + std::string(kCrLf) + stackText(vm), "Funcion no existe ");
        return a.ret(Value());
    }
    // Argument 1 is the message name, so the script's own arguments start at 2. Those from 2 to 12
    // are passed on, which makes 11 at most; further ones are dropped.
    std::vector<Value> args;
    for (int i = 2; i <= a.count() && i <= 12; ++i) args.push_back(a[i]);
    const bool showErrors = o.slot(S.lMsgError).logical();
    // With lMsgError off, the runner is told so by the last argument and no box appears here. The
    // function's result is answered even when the run left an error text.
    auto run = binding->runFunction(vm, program, message, args, !showErrors);
    if (!run.error.empty() && showErrors)
        kit::prompter().alert(run.error, "Programa" + std::string(db::memberOf(vm, program, "cName").text()) +
                                             std::string(kCrLf) + "Function: " + message);
    a.ret(run.result);
}

void ttableShowError(Args& a) {
    xbase::Object& o = a.object();
    const std::string error(o.slot(S.cError).text());
    // Without an error nothing is shown and the answer is false, so a script can use the call as
    // its test for failure.
    if (error.empty()) return a.ret(Value(false));
    const std::string title = a.isText(1) ? std::string(a.text(1)) : std::string();
    // The statement that failed when the caller names it, else the cursor's.
    const std::string statement = a.isText(2) ? std::string(a.text(2)) : std::string(o.slot(S.cSql).text());
    kit::prompter().alert(error + std::string(kCrLf) + "SENTENCIA:" + std::string(kCrLf) + statement,
                          title + " Error TABLE/SQL");
    a.ret(Value(true));
}

void ttableExecute(Args& a) {
    xbase::Object& o = a.object();
    const Value con = o.slot(S.oOdbc);
    db::ConnectionProtocol* p = db::protocolOf(con);
    // Without a protocol for the connection nothing can be sent, and the script gets false rather
    // than an error.
    if (p == nullptr) return a.ret(Value(false));
    a.ret(Value(p->execute(a.vm(), con, a.text(1), a.isText(2) ? a.text(2) : "Execute", Value())));
}

void ttableChkDsn(Args& a) {
    xbase::Vm& vm = a.vm();
    xbase::Object& o = a.object();
    // In native mode there is no ODBC statement to test, so the connection is left as it is.
    if (settings(vm).logical("lNativo", false)) return a.ret(Value(true));
    const Value con = o.slot(S.oOdbc);
    bool usable = con.isObject() && !db::memberOf(vm, con, "lAbort").logical();
    if (usable) {
        db::ConnectionProtocol* p = db::protocolOf(con);
        // A connection counts as usable only if it can still hand out a statement: an object that
        // exists may have lost its server.
        usable = p != nullptr && p->allocStatement(vm, con).int64() != 0;
    }
    // An unusable connection is replaced by the one GETODBC gives for the table. The answer is
    // true in any case, so it does not tell whether a replacement was needed.
    if (!usable && vm.registry().has("GETODBC")) o.slot(S.oOdbc) = vm.call("GETODBC", {o.slot(S.cTable)});
    a.ret(Value(true));
}

// nRecno: the engine's row pointer; assigning it moves the pointer.
void ttableRecno(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    a.ret(Value::integer(h ? h->cursor.recno() : 0));
}
void ttableSetRecno(Args& a) {
    if (CursorHandle* h = cursorHandleOf(a.self())) h->cursor.goTo(a[1].int64());
    a.ret(a[1]);
}

// aDataFill, aRecord, aBuffers: arrays the engine shares with the script
// and keeps in step; a script's writes into them reach the cursor.
void ttableDataFill(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    a.ret(h ? h->cursor.rows().sharedRows() : Value::newArray(0));
}

void ttableRecord(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    a.ret(h ? h->cursor.recordArray() : Value::newArray(0));
}

void ttableBuffers(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    a.ret(h ? h->cursor.buffersArray() : Value::newArray(0));
}

// nArrayAt, lEof, lBof: what the engine's last move left.
void ttableArrayAt(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    a.ret(Value::integer(h ? h->cursor.arrayAt() : 0));
}
void ttableSetArrayAt(Args& a) {
    if (CursorHandle* h = cursorHandleOf(a.self())) h->cursor.setArrayAt(a[1].int64());
    a.ret(a[1]);
}
void ttableEdge(Args& a, bool eof) {
    CursorHandle* h = cursorHandleOf(a.self());
    a.ret(Value(h != nullptr && (eof ? h->cursor.edgeEof() : h->cursor.edgeBof())));
}
// The engine takes both edges in one call, so the flag that is not being assigned is read back and
// passed unchanged.
void ttableSetEdge(Args& a, bool eof) {
    if (CursorHandle* h = cursorHandleOf(a.self()))
        h->cursor.setEdges(eof ? a[1].logical() : h->cursor.edgeEof(), eof ? h->cursor.edgeBof() : a[1].logical());
    a.ret(a[1]);
}

void ttableRecCount(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    a.ret(Value::integer(h ? h->cursor.recCount() : 0));
}

void ttableEof(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    // Without an engine the cursor is at its end, so that a loop running until Eof stops at once.
    a.ret(Value(h == nullptr || h->cursor.eof()));
}

void ttableFieldGet(Args& a) {
    CursorHandle* h = cursorHandleOf(a.self());
    if (h == nullptr) return a.ret(Value());
    // Positions count from 1 for scripts and from 0 in the engine: FieldGet(3) reads index 2, and
    // FieldGet(0) gives -1, which the test below refuses.
    const int f = a.isNumber(1) ? static_cast<int>(a[1].int64()) - 1 : h->cursor.rows().fieldIndex(a.text(1));
    if (f < 0 || static_cast<std::size_t>(f) >= h->cursor.rows().fieldCount()) {
        // A bad position and an unknown name get different boxes, each with the call stack to find
        // the script line. The answer is then nil and the script goes on.
        xbase::Object& o = a.object();
        if (a.isNumber(1))
            kit::prompter().alert("Posicion " + std::to_string(a[1].int64()) +
                                      std::string(" supera Posición Method FieldGet CLASS TTABLE"_w) +
                                      std::string(kCrLf) + stackText(a.vm()),
                                  "DaRurav:" + std::string(o.slot(S.cDaRuravLine).text()));
        else
            kit::prompter().alert(std::string(a.text(1)) + " no Existe en " + std::string(o.slot(S.cTable).text()) +
                                      std::string(kCrLf) + std::string(o.slot(S.cSql).text()) + std::string(kCrLf) +
                                      stackText(a.vm()),
                                  "CLASS TTABLE");
        return a.ret(Value());
    }
    a.ret(h->member(static_cast<std::size_t>(f)));
}


// ---- OPENTABLE ---------------------------------------------------------------------------

struct OpenArgs {
    std::string text;
    // False asks for the structure alone: it becomes option 1 of New.
    bool fill = true;
    Value connection;
    // With no connection given, allows the search for the table in the dictionary, the view list
    // and the import hook.
    bool check = true;
    bool exclude = true;
    // Takes the data source from the dictionary first, and makes a table that is found nowhere end
    // the opening with a message.
    bool dictionary = true;
    bool lower = false;
};

void traceOpening(xbase::Vm& vm, std::string_view table, std::string_view dsn) {
    // The opening's note: written only while statements are traced.
    if (!settings(vm).logical("lTracerSql", false)) return;
    common::writeTrace(platform::resolvePath("TEMP\\FILE.TXT").string(),
                       "TABLE:" + std::string(table) + " DSN " + std::string(dsn));
}

// Opens a cursor in three stages: find the connection for the table, finish the statement for that
// connection, then build the cursor through New. The answer is nil when the table is unknown. When
// the statement gave no fields it is a cursor with lError set, so callers must test for both. Only
// a cursor with fields gets a serial number and a place in the list of open tables.
Value openTable(xbase::Vm& vm, OpenArgs r) {
    const auto started = std::chrono::steady_clock::now();
    settings(vm).set("nTimerRun", Value::numberDec(xbase::secondsSinceMidnight(), 2));
    settings(vm).set("lStrSql", Value(false));
    std::string sql = selectText(r.text);
    const std::string table = tableOfSelect(sql);
    TableState& state = tableState(vm);
    {
        // Scripts get a fresh copy of the list as it stood before this opening, so the cursor
        // being opened is not in it.
        Value list = Value::newArray(0);
        for (const auto& c : state.open) list.array().push(Value(Array::of({c.cursor, Value::integer(c.serial)})));
        settings(vm).set("aTablesOpen", list);
    }
    Value connection = r.connection;
    // A given connection settles where the statement goes, so the dictionary is left out even if
    // the caller asked for it.
    if (connection.isObject()) {
        r.dictionary = false;
    }
    std::string dsn;
    std::optional<db::DictionaryEntry> entry;
    const bool isView = table.starts_with("VIEW_");
    if (!isView && r.dictionary) {
        dsn = dictionary(vm).dataSource(table, false, false);
        // A server object left in oDbServer serves one opening of a table that lives in the main
        // data source. It is taken out as it is used, so the next opening finds its own
        // connection.
        if (!connection.isObject() && !dsn.empty() && upperTrim(dsn) == upperTrim(dataDsn(vm))) {
            const Value server = settings(vm).get("oDbServer");
            if (server.isObject()) {
                connection = server;
                settings(vm).set("oDbServer", Value());
            }
        }
    }
    if (!connection.isObject() && r.check) {
        db::DataDictionary& dict = dictionary(vm);
        entry = dict.find(table);
        // A table missing from the dictionary may still have a structure file. The hook is then
        // run for it, and the dictionary must be loaded again before the second search, since the
        // copy in memory does not know what the hook added.
        if (!entry && !containsNoCase(table, "VIEW_")) {
            const std::filesystem::path structFile = platform::resolvePath("STRUCT\\" + table + ".TXT");
            std::error_code ec;
            if (std::filesystem::exists(structFile, ec)) {
                kit::prompter().waitWhile("Importante Tabla " + table, {}, [&] {
                    common::runScriptHook(vm, "ZXFILSTRTAB", {Value(table), Value(true)});
                });
                dict.load(true);
                entry = dict.find(table);
            }
        }
        bool viewFound = false;
        if (!entry) {
            // The view list is asked before the import hook, so the hook runs only for a name that
            // is neither a table nor a view.
            if (const auto viewDsn = viewDataSource(vm, table)) {
                dsn = *viewDsn;
                viewFound = true;
            } else if (common::runScriptHook(vm, "ZXTABLAIMPORT", {Value(table), Value(sql)}).found) {
                // The import script may have registered it.
                dict.load(true);
                entry = dict.find(table);
            }
        }
        if (entry) {
            // An entry with a blank data source belongs to the main one. This replaces whatever
            // source was found earlier.
            dsn = db::trimBlanks(entry->dataSource).empty() ? dataDsn(vm) : entry->dataSource;
            sql = withStoredNames(sql, table, *entry);
        }
        // Nothing knows the table, so the opening stops before any connection is made. With
        // dictionary off it goes on instead, and the server decides.
        if (!entry && !viewFound && r.dictionary) {
            const std::size_t count = dict.tableList().isArray() ? dict.tableList().array().size() : 0;
            kit::prompter().alert("Tabla " + table + std::string(" no está Incluida en el Diccionario de Datos "_w),
                                  "Tablas: " + std::to_string(count));
            return Value();
        }
        traceOpening(vm, table, dsn);
        connection = db::openConnection(vm, dsn);
    } else if (!connection.isObject()) {
        // Without the search, the data source is the one the dictionary gave above, or an empty
        // one if it was not asked.
        connection = db::openConnection(vm, dsn);
    }

    // Without rows: a plain text asks for none; any other is sent with its
    // LIMIT made 0 by the cursor, so that no row crosses the connection.
    if (!r.fill && !containsNoCase(sql, " WHERE ") && !containsNoCase(sql, " LIMIT ")) sql += " LIMIT 0";
    std::string type(db::memberOf(vm, connection, "cType").text());
    if (type.empty()) type = settings(vm).text("cTypeBD");
    // A watch for scripts: a statement containing this text is shown with the call stack and is
    // then sent as usual. The comparison respects upper and lower case.
    const std::string alert = settings(vm).text("cSqlAlert");
    if (!alert.empty() && sql.find(alert) != std::string::npos)
        kit::prompter().alert(sql + std::string(kCrLf) + alert + std::string(kCrLf) + stackText(vm), "SQLALERT");
    // Statements are written for MySQL; for another kind of database a script may translate them.
    // Only a text answer replaces the statement.
    if (type != "MYSQL" && settings(vm).logical("lMySqlToMSql", false)) {
        settings(vm).set("lBuildLimitSql", Value(true));
        const common::HookResult rewritten = common::runScriptHook(vm, "MYSQLTOMSQL", {Value(sql), Value(type)});
        if (rewritten.value.isText()) sql = std::string(rewritten.value.text());
    }
    // Added after the translation, so the hook never sees the exclusion. A structure needs none,
    // as it brings no rows.
    if (r.fill && r.exclude) sql = withExclusion(vm, sql, table);
    if (db::ConnectionProtocol* p = db::protocolOf(connection)) p->use(vm, connection);

    // The arguments go by position: statement second, connection third, option fifth, lower-case
    // flag ninth. The nils leave New to find the table in the statement and to apply the record
    // limit.
    const auto build = [&] {
        return vm.send(vm.call("TTABLE"), "New",
                       {Value(), Value(sql), connection, Value(), Value::integer(r.fill ? 0 : 1), Value(), Value(),
                        Value(), Value(r.lower)});
    };
    Value cursor = build();
    if (!cursor.isObject()) return Value();
    CursorHandle* h = cursorHandleOf(cursor);
    // No fields means the statement failed. The hook gets one chance to put the cause right, and
    // the same statement is then sent once more in a new cursor.
    if (h->cursor.rows().fieldCount() == 0) {
        common::runScriptHook(vm, "CHKSQL", {Value(sql), Value(), Value(), connection});
        cursor = build();
        h = cursorHandleOf(cursor);
    }
    xbase::Object& c = cursor.object();
    c.slot(S.lDicc) = Value(r.check);
    c.slot(S.lFill) = Value(r.fill);
    if (h->cursor.rows().fieldCount() == 0) {
        if (settings(vm).logical("lSqlSayErr", false)) {
            std::string text(c.slot(S.cError).text());
            text += std::string(kCrLf) + "Conexion:" + dsn + "/" +
                    std::string(connection.isObject() ? connection.object().cls().name() : std::string_view()) +
                    std::string(kCrLf) + stackText(vm);
            showNoStructureBox(vm, sql, text);
        }
        // The failed cursor is returned so that the caller can read cError. It is not in the list
        // of open tables, so closeAllTables does not reach it.
        c.slot(S.lError) = Value(true);
        return cursor;
    }
    c.slot(S.lFound) = Value(!h->cursor.empty());
    c.slot(S.cSingular) = Value(entry && entry->singular ? *entry->singular : std::string());
    // The number only rises, so a closed cursor's number is not given again: after 4 the next
    // cursor gets 5, both in nHandler and in the list.
    c.slot(S.nHandler) = Value::integer(++state.serial);
    state.open.push_back({cursor, state.serial});
    settings(vm).set("cSql", Value(sql));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Replaces the time New measured with that of the whole opening, including the search for the
    // table and the connection.
    c.slot(S.nSeconds) = Value::numberDec(seconds, 3);
    if (settings(vm).logical("lTracerSql", false)) {
        if (db::statementTraceOn(vm)) db::traceStatement(vm, "OPENTABLE", table, sql);
        // The trace hook is a script itself, so lTracer is off while it runs and then gets back
        // the value it had.
        const bool lineTracer = settings(vm).logical("lTracer", false);
        settings(vm).set("lTracer", Value(false));
        common::runScriptHook(vm, "ZXTRAZASQL",
                              {Value(sql), Value(table), Value(dsn), Value::numberDec(seconds, 3), Value(), Value(stackText(vm)),
                               settings(vm).get("cDaRuravLine")});
        settings(vm).set("lTracer", Value(lineTracer));
    }
    // Turning lExcluye off thus holds only until the next successful opening; a script that wants
    // no exclusion must say so each time.
    settings(vm).set("lExcluye", Value(true));
    return cursor;
}

void fnOpenTable(Args& a) {
    xbase::Vm& vm = a.vm();
    OpenArgs r;
    r.text = std::string(a.text(1));
    r.fill = a.isLogical(2) ? a[2].logical() : true;
    r.connection = a[3];
    // Without a connection the table is looked up, and with one it is not, unless the script says
    // otherwise. OPENTABLE("CLIENTES") therefore fills the rows and uses both the search and the
    // dictionary.
    r.check = a.isLogical(4) ? a[4].logical() : !a[3].isObject();
    r.exclude = a.isLogical(5) ? a[5].logical() : settings(vm).logical("lExcluye", true);
    r.dictionary = a.isLogical(6) ? a[6].logical() : !a[3].isObject();
    r.lower = a.isLogical(8) && a[8].logical();
    a.ret(openTable(vm, std::move(r)));
}

void fnCloseAllTable(Args& a) {
    closeAllTables(a.vm());
    a.ret(Value(true));
}

void fnViewOpenTable(Args& a) {
    std::string text;
    for (const auto& c : tableState(a.vm()).open) {
        // A list entry that is no longer an object still gets a line, with its number and no name.
        std::string table;
        if (c.cursor.isObject()) table = std::string(c.cursor.object().slot(S.cTable).text());
        text += std::to_string(c.serial) + " " + table + std::string(kCrLf);
    }
    kit::prompter().info(text, "Tablas Abiertas");
    a.ret(Value());
}

void fnSetLimitRec(Args& a) {
    TableState& state = tableState(a.vm());
    state.setLimit(a.text(1), a[2].int64());
    // The limits are kept in the engine's state; aLimit is a copy made for scripts, built anew at
    // each change.
    Value list = Value::newArray(0);
    for (const auto& [t, n] : state.limits) list.array().push(Value(Array::of({Value(t), Value::integer(n)})));
    settings(a.vm()).set("aLimit", list);
    a.ret(list);
}

void fnGetLimitRec(Args& a) {
    // The argument may be a table name or a whole SELECT, since it is made into a statement first
    // and the table is then read from that.
    a.ret(Value::integer(tableState(a.vm()).limitOf(tableOfSelect(selectText(a.text(1))))));
}

// oZx:aExcluye entries {TABLE, condition, operator}.
void fnSetExcluye(Args& a) {
    xbase::Vm& vm = a.vm();
    Value list = settings(vm).get("aExcluye");
    if (!list.isArray()) list = Value::newArray(0);
    const std::string table = upperTrim(a.text(1));
    const Value entry(Array::of({Value(table), a[2], a.isText(3) ? a[3] : Value(" NOT ")}));
    // A table has one entry at most. Setting it again overwrites the old entry in place; a new
    // table goes at the end. Without a text in argument 3 the operator is " NOT ".
    bool replaced = false;
    for (Value& e : list.array().items())
        if (e.isArray() && e.array().size() >= 1 && upperTrim(e.array().at(1).text()) == table) {
            e = entry;
            replaced = true;
        }
    if (!replaced) list.array().push(entry);
    settings(vm).set("aExcluye", list);
    a.ret(list);
}

void fnGetExcluye(Args& a) {
    const Value list = settings(a.vm()).get("aExcluye");
    // Without a table the whole list is the answer, empty if none was ever set.
    if (a.count() == 0 || a[1].isNil()) return a.ret(list.isArray() ? list : Value::newArray(0));
    const std::string table = upperTrim(a.text(1));
    if (list.isArray())
        for (const Value& e : list.array().items())
            if (e.isArray() && e.array().size() >= 1 && upperTrim(e.array().at(1).text()) == table) return a.ret(e);
    // An unknown table gives three empty texts, so a caller can read the three elements without
    // testing first.
    a.ret(Value(Array::of({Value(""), Value(""), Value("")})));
}

std::vector<std::pair<std::string, std::string>> aliasPairs(const Value& list) {
    std::vector<std::pair<std::string, std::string>> out;
    if (list.isArray())
        for (const Value& p : list.array().items())
            if (p.isArray() && p.array().size() >= 2)
                out.emplace_back(std::string(p.array().at(1).text()), std::string(p.array().at(2).text()));
    return out;
}

void fnTableLower(Args& a) {
    xbase::Vm& vm = a.vm();
    Value con = a[1];
    // Without a connection object, the main data source's table list is used.
    if (!con.isObject()) con = db::openConnection(vm, dataDsn(vm));
    std::vector<std::string> names;
    const Value list = db::memberOf(vm, con, "aTables");
    if (list.isArray())
        for (const Value& t : list.array().items()) names.emplace_back(t.text());
    a.ret(Value(lowerTableNames(a.text(2), names)));
}

void fnOdbcStruct(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string table = upperTrim(a.text(1));
    TableState& state = tableState(vm);
    // A structure is asked of the server once per table and then answered from memory, so a table
    // changed later keeps its old answer while the entry stays.
    const auto it = state.structures.find(table);
    if (it != state.structures.end()) return a.ret(it->second);
    OpenArgs r;
    // The condition 1=0 holds for no row, so the server sends just the fields.
    r.text = "SELECT * FROM " + table + " WHERE 1=0 ";
    r.fill = false;
    const Value cursor = openTable(vm, r);
    // Taken before End is sent, while the cursor is still open.
    Value fields = cursor.isObject() ? cursor.object().slot(S.aFields) : Value::newArray(0);
    if (cursor.isObject()) vm.send(cursor, "End");
    // An empty structure is not kept, so a table that failed to open is asked again next time.
    if (fields.isArray() && !fields.array().empty()) state.structures[table] = fields;
    a.ret(fields);
}

void fnChkSql(Args& a) {
    std::string error;
    const bool ok = checkSelect(a.vm(), a.text(1), &error);
    // The script's variable is written only if there is something to say; after a clean success it
    // keeps its old value.
    if (Value* e = a.ref(2); e != nullptr && (!ok || !error.empty())) *e = Value(error);
    a.ret(Value(ok));
}

void fnBuildLimit(Args& a) {
    xbase::Vm& vm = a.vm();
    // MySQL statements, and all statements while the translation is off, come back as they were
    // given.
    if (upperTrim(a.text(2)) == "MYSQL" || !settings(vm).logical("lMySqlToMSql", false)) return a.ret(a[1]);
    settings(vm).set("lBuildLimitSql", Value(true));
    a.ret(common::runScriptHook(vm, "MYSQLTOMSQL", {a[1], a[2]}).value);
}

}  // namespace

// The entry for C++ code, with the defaults OPENTABLE has: a given connection turns off both the
// search and the dictionary.
Value openCursor(xbase::Vm& vm, std::string_view sql, const Value& connection, bool fill) {
    OpenArgs r;
    r.text = std::string(sql);
    r.fill = fill;
    r.connection = connection;
    r.check = !connection.isObject();
    r.exclude = settings(vm).logical("lExcluye", true);
    r.dictionary = !connection.isObject();
    return openTable(vm, std::move(r));
}

bool checkSelect(xbase::Vm& vm, std::string_view sql, std::string* error) {
    // A statement without a table is refused before the settings are read, so this holds even
    // while checking is switched off.
    if (tableOfSelect(sql).empty()) {
        if (error) *error = "Sentencia SQL requiere Tabla ";
        return false;
    }
    // With checking off, the answer is true without asking the server.
    if (!settings(vm).logical("lChkSql", false)) return true;
    if (settings(vm).logical("lSaveSqlFile", false))
        common::writeNewTrace("TEMP\\SQL", xbase::secondsSinceMidnight(), ".SQL", sql);
    // The server is the judge: the statement is opened without rows and is good if it gives at
    // least one field. When no cursor comes back, the answer is false and error is left untouched.
    const Value cursor = openCursor(vm, sql, Value(), false);
    bool ok = false;
    if (cursor.isObject()) {
        ok = cursorHandleOf(cursor)->cursor.rows().fieldCount() > 0;
        if (error) *error = std::string(cursor.object().slot(S.cError).text());
        vm.send(cursor, "End");
    }
    return ok;
}

void closeAllTables(xbase::Vm& vm) {
    // The list is moved out and emptied before any End is sent, because End removes its cursor
    // from that same list and would change it under the loop.
    auto open = std::move(tableState(vm).open);
    tableState(vm).open.clear();
    for (const auto& c : open)
        if (c.cursor.isObject()) vm.send(c.cursor, "End");
}

// ---- shared ------------------------------------------------------------------------------

CursorHandle* cursorHandleOf(const Value& object) noexcept {
    if (!object.isObject()) return nullptr;
    xbase::Object& o = object.object();
    // Looked up by name in the object's own class, not through the stored positions, because the
    // object passed in may be of any class. A missing slot, an empty one or a handle of another
    // type gives null.
    const int slot = o.cls().slotIndex("HCURSOR");
    if (slot < 0) return nullptr;
    const Value& h = o.slot(slot);
    return h.isPointer() ? dynamic_cast<CursorHandle*>(&h.handle()) : nullptr;
}

Value fieldsArray(const ResultBuffer& rows) {
    Value out = Value::newArray(0);
    // The layout is name, type letter, length, decimals, for example {"NOMBRE", "C", 30, 0}.
    // loadOdbc reads the same four places.
    for (const FieldInfo& f : rows.fields())
        out.array().push(Value(Array::of({Value(f.name), Value(std::string(1, f.type)), Value::integer(f.length),
                                          Value::integer(f.decimals)})));
    return out;
}

Value rowsArray(const ResultBuffer& rows) {
    // Builds new arrays on each call, so adding or removing rows in the answer does not change the
    // cursor, unlike aDataFill.
    Value out = Value::newArray(0);
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        Value row = Value::newArray(0);
        for (std::size_t f = 0; f < rows.fieldCount(); ++f) row.array().push(rows.cell(r, f));
        out.array().push(row);
    }
    return out;
}

void registerTtable(xbase::Registry& reg) {
    xbase::ClassBuilder cls = reg.defineClass("TTABLE");
    // A member given with an address has its position stored in S for the native code; the others
    // are reached by name. A method whose name starts with an underscore receives an assignment,
    // as _nRecno does for nRecno.
    cls.data("hCursor", Value(), &S.hCursor)
        .data("oCursor", Value(), &S.oCursor)
        .data("oOdbc", Value(), &S.oOdbc)
        .data("oScript", Value(), &S.oScript)
        .data("nOption")
        .data("nRecord", Value(), &S.nRecord)
        .data("nPos", Value(), &S.nPos)
        .data("nOrder", Value(), &S.nOrder)
        .data("nCountIns", Value(), &S.nCountIns)
        .data("nInsert", Value(), &S.nInsert)
        .data("nSeconds", Value(), &S.nSeconds)
        .data("nHandler", Value(), &S.nHandler)
        .data("aBodyLink")
        .data("aHeadLink")
        .data("aFieldsNew")
        .data("aFieldsFrom")
        .data("aFields", Value(), &S.aFields)
        .data("aAddFields")
        .data("aDataOrg")
        .data("aVars", Value(), &S.aVars)
        .data("aFieldSpeed")
        .data("aFieldTable")
        .data("aIntRef", Value::newArray(0))
        .data("aRecClone", Value::newArray(0))
        .data("aFieldsTable", Value::newArray(0), &S.aFieldsTable)
        .data("aTotales", Value::newArray(0))
        .data("aDefault", Value::newArray(0))
        .data("cTable", Value(), &S.cTable)
        .data("cFileName", Value(), &S.cFileName)
        .data("cWhere", Value(), &S.cWhere)
        .data("cSql", Value(), &S.cSql)
        .data("cPrimary", Value(), &S.cPrimary)
        .data("cFieldOrder", Value(), &S.cFieldOrder)
        .data("cField_Order", Value(""))
        .data("cKeyAudita", Value(""))
        .data("cName", Value(), &S.cName)
        .data("cError", Value(), &S.cError)
        .data("cSingular", Value(), &S.cSingular)
        .data("cType", Value(), &S.cType)
        .data("cInsert", Value(), &S.cInsert)
        .data("cMsgInt", Value("Requiere Ejecutar metodo IsChkIntRef()"))
        .data("cWhereRecord", Value(""))
        .data("cDaRuravLine", Value(), &S.cDaRuravLine)
        .data("cFieldAud", Value(""))
        .data("lFromCursor", Value(), &S.lFromCursor)
        .data("lDesc", Value(false))
        .data("lDicc", Value(false), &S.lDicc)
        .data("lAppend", Value(), &S.lAppend)
        .data("lAutomatic", Value(), &S.lAutomatic)
        .data("lFound", Value(), &S.lFound)
        .data("lOnly", Value(), &S.lOnly)
        .data("lMemo", Value(), &S.lMemo)
        .data("lIsDef", Value(), &S.lIsDef)
        .data("lMySqlNativo", Value(), &S.lMySqlNativo)
        .data("lReloadData", Value(), &S.lReloadData)
        .data("lLock", Value(false))
        .data("lSetFieldDef", Value(true))
        .data("lLower", Value(false), &S.lLower)
        .data("lCreaRegIntRef", Value(false))
        .data("lInsertReplace", Value(false))
        .data("lUpdate", Value(false), &S.lUpdate)
        .data("lRemote", Value(false))
        .data("lMsgError", Value(false), &S.lMsgError)
        .data("lAuditar", Value(true))
        .data("lFileLog", Value(false))
        .data("lFill", Value(false), &S.lFill)
        .data("lSET_FOREIGN", Value(true), &S.lSetForeign)
        .data("lError", Value(false), &S.lError)
        .method("New", &ttableNew)
        .method("DbStruct", [](Args& a) { a.ret(a.object().slot(S.aFields)); })
        .method("RecCount", &ttableRecCount)
        .method("nRecCount", &ttableRecCount)
        .method("FieldGet", &ttableFieldGet)
        .method("Recno", &ttableRecno)
        .method("Eof", &ttableEof)
        .method("Execute", &ttableExecute)
        .method("ChkDsn", &ttableChkDsn)
        .method("CLOSE", &ttableEnd)
        .method("USE", [](Args& a) { a.ret(Value()); })
        .method("IsOk", [](Args& a) {
            // The structure decides, so a query that found no rows is still in order.
            const Value& f = a.object().slot(S.aFields);
            a.ret(Value(f.isArray() && !f.array().empty()));
        })
        .method("ShowError", &ttableShowError)
        .method("MsgError", &ttableShowError)
        .method("HandleEvent", [](Args& a) { a.ret(Value()); })
        .method("End", &ttableEnd)
        .method("nRecno", &ttableRecno)
        .method("_nRecno", &ttableSetRecno)
        .method("aDataFill", &ttableDataFill)
        .method("aRecord", &ttableRecord)
        .method("aBuffers", &ttableBuffers)
        .method("nArrayAt", &ttableArrayAt)
        .method("_nArrayAt", &ttableSetArrayAt)
        .method("lEof", [](Args& a) { ttableEdge(a, true); })
        .method("_lEof", [](Args& a) { ttableSetEdge(a, true); })
        .method("lBof", [](Args& a) { ttableEdge(a, false); })
        .method("_lBof", [](Args& a) { ttableSetEdge(a, false); })
        .onError(&ttableOnError);
    // The order matters: the last group wraps New, FieldGet and Delete as it finds them, so
    // whatever defines those must be registered before it.
    addCursorMembers(cls);
    addWritingMembers(cls);
    addCatalogMembers(cls);

    reg.add("OPENTABLE", &fnOpenTable);
    reg.add("RELEASEOPENTABLE", [](Args& a) { a.ret(Value()); });
    reg.add("CLOSEALLTABLE", &fnCloseAllTable);
    reg.add("VIEWOPENTABLE", &fnViewOpenTable);
    reg.add("SETLIMITREC", &fnSetLimitRec);
    reg.add("GETLIMITREC", &fnGetLimitRec);
    reg.add("SETEXCLUYE", &fnSetExcluye);
    reg.add("GETEXCLUYE", &fnGetExcluye);
    reg.add("CTABLE", [](Args& a) { a.ret(Value(tableOfSelect(a.text(1)))); });
    reg.add("GETSQLWHERE", [](Args& a) { a.ret(Value(a.isText(1) ? whereOfSelect(a.text(1), a[2].logical()) : "")); });
    reg.add("GETSQLSELECT", [](Args& a) { a.ret(Value(selectListOf(a.text(1), a[2].logical()))); });
    reg.add("SQLTABLE", [](Args& a) { a.ret(Value(afterFrom(a.text(1)))); });
    reg.add("TABLENAME", [](Args& a) { a.ret(Value(firstTableName(a.text(1)))); });
    reg.add("BUILDLIMIT", &fnBuildLimit);
    reg.add("BUILDEXCLUYE", [](Args& a) {
        a.ret(Value(addExclusion(a.text(1), a.text(2), a.isText(3) ? a.text(3) : " NOT ")));
    });
    reg.add("SETFIELDAS", [](Args& a) { a.ret(Value(applyFieldAliases(a.text(1), aliasPairs(a[2])))); });
    reg.add("SETDBSERVER", [](Args& a) {
        // Kept for the next opening from the main data source, which takes it and clears the
        // setting.
        settings(a.vm()).set("oDbServer", a[1]);
        a.ret(a[1]);
    });
    reg.add("GETDBSERVER", [](Args& a) { a.ret(settings(a.vm()).get("oDbServer")); });
    reg.add("TABLELOWER", &fnTableLower);
    reg.add("ODBCSTRUCT", &fnOdbcStruct);
    reg.add("CHKSQL", &fnChkSql);
}

}  // namespace zx::table
