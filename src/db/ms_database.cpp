// TMSDataBase: one database of a MySQL server connection, and in native
// mode the connection object of a data source: it answers the connection
// protocol (connection_protocol.h) as TOdbc does, so the registry, the
// dictionary and the cursors use either without knowing which.
//
// A database that does not exist is never made by New: only Create (and
// the registry, which asks for it) creates one. Statements are traced only
// while oZx:lTracerSql is on, into one file, passwords masked.
#include <chrono>
#include <filesystem>

#include "common/hooks_runner.h"
#include "common/messages_translation.h"
#include "common/trace_files.h"
#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/connection_protocol.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_catalog.h"
#include "db/mysql_classes.h"
#include "db/mysql_connection.h"
#include "db/mysql_index_text.h"
#include "db/mysql_statement.h"
#include "db/mysql_values.h"
#include "db/program_handles.h"
#include "db/sql_identifier.h"
#include "db/statement_trace.h"
#include "db/todbc_internal.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Object;
using xbase::Value;

// ---- the statement trace -------------------------------------------------------------

bool statementTraceOn(xbase::Vm& vm) { return kit::ZxSettings(vm).logical("lTracerSql", false); }

// The switch is read again for each statement, so turning tracing on or off takes effect at once.
// The entry is headed by kind and name joined by a blank: "DB" and "ventas" give "DB ventas".
void traceStatement(xbase::Vm& vm, std::string_view kind, std::string_view name, std::string_view sql) {
    if (!statementTraceOn(vm)) return;
    const std::string where = std::string(kind) + " " + std::string(name);
    const std::string file = kit::ZxSettings(vm).text("cTrazaSql");
    try {
        // A blank cTrazaSql setting selects the default file under TEMP. Resolving the path stays
        // inside the try because an exception there must not reach the caller any more than a
        // failed write may.
        appendStatementTrace(platform::resolvePath(trimBlanks(file).empty() ? "TEMP\\TRAZASQL.TXT" : file), where, sql);
    } catch (...) {
        // A trace never stops the statement.
    }
}

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Slot indexes of the class members, one set for the whole class. They stay at -1 until
// registerMsDataBase passes their addresses to the class builder, so no function that reads S may
// run before that registration.
struct DatabaseSlots {
    int cName = -1, aTables = -1, lOpen = -1, hConnect = -1, oConnect = -1, lSuccess = -1, cType = -1, cPath = -1,
        cQuery = -1, cEngine = -1, lDateAsStr = -1, cDsn = -1, cVersion = -1, lAbort = -1, lCsrDyn = -1,
        lTableLower = -1, lDateNull = -1, lRemote = -1;
} S;


Value textList(const std::vector<std::string>& items) {
    auto arr = Array::make(items.size());
    // Script arrays count from 1, the vector from 0.
    for (std::size_t i = 0; i < items.size(); ++i) arr->at(i + 1) = Value(items[i]);
    return Value(arr);
}

// Blanks around the name are dropped here, so comparisons with server names and the database part
// of catalogue queries work on the bare name.
std::string nameOf(Object& o) { return std::string(trimBlanks(textOf(o.slot(S.cName)))); }

// The result can be null, for instance after dbClose has emptied oConnect, and callers test it
// before use.
MysqlConnection* connectionOf(xbase::Vm& vm, Object& o) { return connectionOfObject(vm, o.slot(S.oConnect)); }

std::string callStack(xbase::Vm& vm) { return common::callStackText(vm, 0, 40); }

// The database becomes the current one of its connection when it is not.
bool selectDatabase(xbase::Vm& vm, const Value& self) {
    Object& o = self.object();
    MysqlConnection* c = connectionOf(vm, o);
    if (c == nullptr) return false;
    const std::string name = nameOf(o);
    // An unnamed database gives false, and one that is already current gives true without a
    // message to the connection. The comparison is exact: with "ventas" current, an object named
    // "Ventas" still sends SelectDb.
    if (name.empty() || c->database() == name) return !name.empty();
    return vm.send(o.slot(S.oConnect), "SelectDb", {self}).logical();
}

// Reads the table list from the server and stores it in aTables as well as returning it. A closed
// database, a missing connection or a failed listing gives an empty list, and that empty list also
// replaces the one held before.
std::vector<std::string> readTables(xbase::Vm& vm, Object& o) {
    MysqlConnection* c = connectionOf(vm, o);
    std::vector<std::string> names;
    if (c != nullptr && o.slot(S.lOpen).logical()) {
        if (auto list = listTables(*c, nameOf(o))) names = std::move(*list);
    }
    o.slot(S.aTables) = textList(names);
    return names;
}

// Asks the server again on each call instead of trusting aTables, so tables made or dropped by
// other sessions are noticed. The price is a listing per call, with aTables refreshed as a side
// effect. Names match without regard to case: " Clientes" finds "clientes". A blank name gives
// false before the server is asked.
bool hasTable(xbase::Vm& vm, Object& o, std::string_view table) {
    const std::string wanted = platform::cp1252Upper(trimBlanks(table));
    if (wanted.empty()) return false;
    for (const std::string& t : readTables(vm, o))
        if (platform::cp1252Upper(t) == wanted) return true;
    return false;
}

// The first row of a query on the database's connection; nothing when the
// query fails (the error shown) or gives no row.
template <class F>
bool firstRow(xbase::Vm& vm, const Value& self, std::string_view sql, F&& onRow) {
    // The callback receives the statement while it is still open and positioned on its first row.
    // It must copy out what it needs, since the statement is a local object that ends with this
    // function.
    Object& o = self.object();
    // Other databases may share the connection, so this one is made current before a query that
    // can name tables without a database prefix.
    selectDatabase(vm, self);
    MysqlConnection* c = connectionOf(vm, o);
    if (c == nullptr) return false;
    MysqlStatement st(0);
    if (!st.open(*c, sql)) {
        showConnectionError(vm, o.slot(S.oConnect));
        return false;
    }
    // An empty result is not an error: the caller gets false and no message appears.
    if (!st.fetch()) return false;
    onRow(st);
    return true;
}

// The server's version and whether the session refuses zero dates.
std::string refreshVersion(xbase::Vm& vm, Object& o) {
    // Without a connection the last version read is returned. A failed or empty version query also
    // leaves cVersion as it was, but lDateNull is still renewed from the connection.
    MysqlConnection* c = connectionOf(vm, o);
    if (c == nullptr) return textOf(o.slot(S.cVersion));
    if (auto v = listFirstColumn(*c, "SELECT VERSION()"); v && !v->empty()) o.slot(S.cVersion) = Value(v->front());
    o.slot(S.lDateNull) = Value(c->refusesZeroDates());
    return textOf(o.slot(S.cVersion));
}

// ---- making and binding ------------------------------------------------------------------

bool databaseExists(MysqlConnection& c, std::string_view name) {
    const auto names = listDatabases(c);
    // A database list that cannot be read gives the same answer as a missing database, so false
    // does not prove that the name is free.
    if (!names) return false;
    const std::string wanted = platform::cp1252Upper(name);
    for (const std::string& n : *names)
        if (platform::cp1252Upper(n) == wanted) return true;
    return false;
}

// The order matters. readTables gives an empty list unless lOpen and oConnect are already set, and
// SelectDb receives this object, so it is sent once the slots are filled.
void bind(xbase::Vm& vm, const Value& self, const Value& server, bool select) {
    Object& o = self.object();
    o.slot(S.lOpen) = Value(true);
    o.slot(S.oConnect) = server;
    o.slot(S.hConnect) = memberOf(vm, server, "hConnect");
    readTables(vm, o);
    if (select) vm.send(server, "SelectDb", {self});
}

// Shared end of New and Create. lSuccess is taken from lOpen, which bind sets, so this must run
// after the attempt to bind. The version is asked for only when the database is open, while cDsn,
// cType and lTableLower are filled in either case.
void finishMaking(xbase::Vm& vm, Object& o, std::string_view name) {
    o.slot(S.lSuccess) = Value(o.slot(S.lOpen).logical());
    o.slot(S.cDsn) = Value(name);
    o.slot(S.cType) = Value("MYSQL");
    o.slot(S.lTableLower) = Value(kit::ZxSettings(vm).logical("lTableLower", false));
    if (o.slot(S.lOpen).logical()) refreshVersion(vm, o);
}

// Arguments are the server object, the name and an optional flag that also makes the database
// current. The object itself is returned whatever happens, so callers learn the outcome from
// lSuccess. A first argument that is not a TMSCONNECT object shows no box and leaves the database
// closed.
void dbNew(Args& a) {
    xbase::Vm& vm = a.vm();
    Object& o = a.object();
    const std::string name(trimBlanks(a.text(2)));
    o.slot(S.cName) = Value(name);
    const Value server = a[1];
    if (isObjectOfClass(vm, server, "TMSCONNECT")) {
        MysqlConnection* c = connectionOfObject(vm, server);
        // A database the server lacks is made first; a name that cannot be
        // one is never sent.
        bool exists = c != nullptr && !name.empty() && databaseExists(*c, name);
        if (!exists && c != nullptr && isValidIdentifier(name)) {
            // The answer to CreateDB is not used. Reading the database list again decides whether
            // the object may be bound.
            vm.send(server, "CreateDB", {Value(name)});
            exists = databaseExists(*c, name);
        }
        if (exists) {
            bind(vm, a.self(), server, a.logical(3, false));
        } else {
            sayBox(vm, server, common::mi(vm, "No existe la Base de Datos ", 1025) + name + std::string(kCrLf) + callStack(vm),
                   true);
        }
    }
    finishMaking(vm, o, name);
    a.ret(a.self());
}

// Takes the same arguments as New but reports a missing connection and an empty name with messages
// of their own. A second argument that is not text counts as an empty name. As in New, the object
// is returned in each case and lSuccess carries the result.
void dbCreate(Args& a) {
    xbase::Vm& vm = a.vm();
    Object& o = a.object();
    const Value server = a[1];
    MysqlConnection* c = isObjectOfClass(vm, server, "TMSCONNECT") ? connectionOfObject(vm, server) : nullptr;
    const std::string name(a.isText(2) ? trimBlanks(a.text(2)) : std::string_view());
    o.slot(S.cName) = Value(name);
    if (c == nullptr) {
        sayBox(vm, Value(), common::mi(vm, "Objeto conexion no esta iniciado", 1028), false);
    } else if (name.empty()) {
        sayBox(vm, server, common::mi(vm, "Nombre de Base de Datos incorrecto", 1027), true);
    } else {
        if (!databaseExists(*c, name)) vm.send(server, "CreateDB", {Value(name)});
        // The list is read a second time because CreateDB may have failed. Binding depends on what
        // the server now lists, which also covers a database that was there from the start.
        if (databaseExists(*c, name))
            bind(vm, a.self(), server, a.logical(3, false));
        else
            sayBox(vm, server, common::mi(vm, "No se pudo abrir la Base de Datos", 1026), true);
    }
    finishMaking(vm, o, name);
    a.ret(a.self());
}

// Only detaches this object: no message goes to the connection, which other databases may still be
// using. The name and the last table list stay in their slots. A second call just writes the same
// values again.
void dbClose(xbase::Vm&, const Value& self) {
    Object& o = self.object();
    o.slot(S.lOpen) = Value(false);
    o.slot(S.lSuccess) = Value(false);
    o.slot(S.oConnect) = Value();
    o.slot(S.hConnect) = Value::integer(0);
}

void dbSelect(Args& a) {
    const Value server = a.object().slot(S.oConnect);
    // Sends SelectDb even when this database is already current, unlike selectDatabase, which
    // skips the message in that case. Without a connection object the answer is false.
    a.ret(Value(server.isObject() && a.vm().send(server, "SelectDb", {a.self()}).logical()));
}

void dbUsed(Args& a) {
    MysqlConnection* c = connectionOf(a.vm(), a.object());
    // Here case is ignored, so "Ventas" counts as in use when the connection reports "ventas".
    a.ret(Value(c != nullptr && platform::cp1252EqualsNoCase(c->database(), nameOf(a.object()))));
}

// ---- statements ---------------------------------------------------------------------

bool execSql(xbase::Vm& vm, const Value& self, const Value& statement, const Value& showFlag) {
    // Central path for statements sent by ExecSQL, the table verbs, the protocol's execute and the
    // index file. It records the text in cQuery, traces it, selects the database and runs it. The
    // result is true only when the connection ran the statement.
    Object& o = self.object();
    // Errors are shown unless the caller passes a logical false; nil or a value of another type
    // counts as a wish to see them.
    const bool show = !showFlag.isLogical() || showFlag.logical();
    kit::ZxSettings settings(vm);
    if (!statement.isText()) return false;
    const std::string_view sql = statement.text();
    // Stored before the run, so after a failure cQuery holds the statement that failed.
    o.slot(S.cQuery) = statement;
    traceStatement(vm, "DB", textOf(o.slot(S.cName)), sql);
    selectDatabase(vm, self);
    MysqlConnection* c = connectionOf(vm, o);
    if (c != nullptr && c->run(sql)) return true;
    // The settings are read before the error hook runs, because the script code behind it could
    // change them. lTracer is forced off while the hook works and then gets its former value back.
    const Value line = settings.get("cDaRuravLine", Value(""));
    const Value tracer = settings.get("lTracer", Value(false));
    settings.set("lTracer", Value(false));
    if (show) {
        const std::string error = c ? c->errorText() : std::string("Objeto conexion no esta iniciado");
        // The hook takes its arguments by position: the statement is first, the database name
        // third, the line sixth, this object eighth and the error text ninth. The nil values hold
        // the unused places and cannot be dropped without shifting the rest.
        common::runScriptHook(vm, "SQLMSGERR",
                         {statement, Value(), Value(nameOf(o)), Value(), Value(), line, Value(), self, Value(error)});
    }
    settings.set("lTracer", tracer);
    return false;
}

void dbExecSql(Args& a) { a.ret(Value(execSql(a.vm(), a.self(), a[1], a[2]))); }

// The SQL text is a template argument, so each fixed statement gets its own plain function whose
// address can be registered as a method. It goes straight to the connection: it is not traced,
// cQuery keeps its value and a failure gives false without a message.
template <const char* Sql>
void dbRunFixed(Args& a) {
    MysqlConnection* c = connectionOf(a.vm(), a.object());
    a.ret(Value(c != nullptr && c->run(Sql)));
}
constexpr char kBegin[] = "BEGIN";
constexpr char kStart[] = "START TRANSACTION";
constexpr char kCommit[] = "COMMIT";
constexpr char kRollback[] = "ROLLBACK";

std::optional<std::string> quotedTable(std::string_view table) { return quoteIdentifier(trimBlanks(table)); }

// "VERB `table`" of an existing table through ExecSQL.
bool tableStatement(Args& a, std::string_view verb, bool refresh) {
    // The name has to be in the server's table list before a statement is built, so an unknown
    // table gives false without an SQL error. The quoted form is then joined to the verb: "DROP
    // TABLE" and "clientes" give DROP TABLE `clientes`.
    if (!a.isText(1) || !hasTable(a.vm(), a.object(), a.text(1))) return false;
    const auto q = quotedTable(a.text(1));
    if (!q) return false;
    const bool ok = execSql(a.vm(), a.self(), Value(std::string(verb) + " " + *q), Value(true));
    // Of the four verbs only DROP asks for this, as the others leave the set of tables unchanged.
    if (ok && refresh) readTables(a.vm(), a.object());
    return ok;
}

void dbDropTable(Args& a) { a.ret(Value(tableStatement(a, "DROP TABLE", true))); }
void dbOptimizeTable(Args& a) { a.ret(Value(tableStatement(a, "OPTIMIZE TABLE", false))); }
void dbCheckTable(Args& a) { a.ret(Value(tableStatement(a, "CHECK TABLE", false))); }
void dbRepairTable(Args& a) { a.ret(Value(tableStatement(a, "REPAIR TABLE", false))); }

void dbCreateTable(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value server = a.object().slot(S.oConnect);
    selectDatabase(vm, a.self());
    if (!a.isText(1)) {
        sayBox(vm, server, common::mi(vm, "Debe entrar un nombre de tabla correcto", 1029), true);
        return a.ret(Value(false));
    }
    if (!a.isArray(2)) {
        sayBox(vm, server, common::mi(vm, "Debe entrar la estructura de tabla", 1030), true);
        return a.ret(Value(false));
    }
    if (hasTable(vm, a.object(), a.text(1))) {
        sayBox(vm, server,
               common::mi(vm, "La tabla ", 1031) + std::string(a.text(1)) + common::mi(vm, " ya existe...", 1032), true);
        return a.ret(Value(false));
    }
    // The table is made by the TMSTABLE class, looked up by name, so this source needs no direct
    // call into it. If the class is not registered nothing is created and the check below decides
    // the answer.
    if (vm.registry().findClass("TMSTABLE") != nullptr) {
        const Value table = vm.send(vm.call("TMSTABLE"), "Create", {a.self(), a[1], a[2], a[3]});
        // The table object was needed just for the creation and is released at once.
        if (table.isObject()) vm.send(table, "Free");
    }
    // Success means that the server now lists the table, whatever Create answered.
    a.ret(Value(hasTable(vm, a.object(), a.text(1))));
}

// ---- queries ------------------------------------------------------------------------

// Every row of a statement as lists of texts; the result's structure when asked.
Value allRows(xbase::Vm& vm, const Value& self, std::string_view sql, Value* structure = nullptr) {
    // A missing connection and a failed query both give an empty array, so callers can loop over
    // the result without testing it. Only the failed query shows an error. In both cases structure
    // keeps the value the caller gave it.
    Object& o = self.object();
    selectDatabase(vm, self);
    MysqlConnection* c = connectionOf(vm, o);
    if (c == nullptr) return Value(Array::make(0));
    MysqlStatement st(0);
    if (!st.open(*c, sql)) {
        showConnectionError(vm, o.slot(S.oConnect));
        return Value(Array::make(0));
    }
    if (structure != nullptr) *structure = textStructure(st);
    return rowsFromFirst(st, st.rowCount());
}

void dbQuery(Args& a) {
    if (!a.isText(1)) return a.ret(Value(Array::make(0)));
    a.ret(allRows(a.vm(), a.self(), a.text(1)));
}

void dbQueryAdata(Args& a) {
    xbase::Vm& vm = a.vm();
    Object& o = a.object();
    if (!a.isText(1)) return a.ret(Value(Array::make(0)));
    const Value tables = o.slot(S.aTables);
    // The stored table list is used when it has entries; an empty one is read again first. A
    // database still without tables answers with an empty array and the query is not run.
    if ((!tables.isArray() || tables.array().empty()) && readTables(vm, o).empty()) return a.ret(Value(Array::make(0)));
    Value structure;
    const Value rows = allRows(vm, a.self(), a.text(1), &structure);
    // structure is an array only when the query opened, so a failed query leaves the former
    // aFields in place.
    if (structure.isArray()) kit::ZxSettings(vm).set("aFields", Value(Array::of(structure.array().items())));
    a.ret(rows);
}

std::vector<Value> queryRow(xbase::Vm& vm, const Value& self, std::string_view sql, std::string_view table) {
    // The table name is required but takes no part in the query; it is tested for blanks and
    // nothing else.
    if (trimBlanks(table).empty()) {
        showInfoBox("QueryRow(cSql,cTable)" + std::string(kCrLf) + std::string(sql), common::mi(vm, "Falta cTable", 1033));
        return {};
    }
    std::vector<Value> row;
    firstRow(vm, self, sql, [&](MysqlStatement& st) { row = listItems(rowTexts(st)); });
    return row;
}

// Gives the first column of the first row in its own type, where queryRow gives texts. Nil comes
// back when the query fails, has no row or has no column, so nil alone does not tell these cases
// apart.
Value queryData(xbase::Vm& vm, const Value& self, std::string_view sql) {
    Value out;
    firstRow(vm, self, sql, [&](MysqlStatement& st) {
        if (st.fieldCount() > 0) out = st.typedCell(1);
    });
    return out;
}

// The CREATE TABLE text of a table ("" when it cannot be read).
std::string createText(xbase::Vm& vm, const Value& self, std::string_view table) {
    const auto q = quotedTable(table);
    if (!q) return {};
    std::string text;
    firstRow(vm, self, "SHOW CREATE TABLE " + *q, [&](MysqlStatement& st) {
        std::size_t size = 0;
        // SHOW CREATE TABLE answers with the table name in column 1 and the statement in column 2.
        // The text is copied by its length while the statement is open, and a null cell leaves it
        // empty.
        if (const char* p = st.cell(2, size)) text.assign(p, size);
    });
    return text;
}

std::vector<std::string> indexNames(xbase::Vm& vm, const Value& self, std::string_view table, bool primaryOnly) {
    std::vector<std::string> names;
    // Index names are taken from the CREATE TABLE text. The primary key has no name of its own
    // there, so it is listed as "PRIMARY", which is also the name IsPrimary has to be given.
    for (const IndexLine& l : indexLines(createText(vm, self, table), !primaryOnly))
        names.push_back(l.primary ? std::string("PRIMARY") : l.name);
    return names;
}

std::string indexKey(xbase::Vm& vm, const Value& self, std::string_view table, int number, bool all) {
    const auto lines = indexLines(createText(vm, self, table), all);
    // Numbers count from 1 in the order of the index lines. With three lines, 3 gives the last
    // one, while 0 and 4 give an empty text. An unreadable table has no lines, so any number gives
    // an empty text.
    if (number < 1 || static_cast<std::size_t>(number) > lines.size()) return {};
    return lines[static_cast<std::size_t>(number - 1)].key;
}

}  // namespace

// Callable from other sources, unlike its neighbours. The connection must be an object of this
// class, because createText reads its slots through the indexes in S. The result is empty when the
// table has no primary key or cannot be read.
std::string primaryKeyColumns(xbase::Vm& vm, const Value& connection, std::string_view table) {
    for (const IndexLine& l : indexLines(createText(vm, connection, table), false))
        if (l.primary) return l.columns;
    return {};
}

namespace {

// IsPrimary / IsIndex: the whole name, without regard to case.
bool holdsIndex(xbase::Vm& vm, const Value& self, const Value& table, const Value& name, bool primaryOnly) {
    if (!table.isText() || !name.isText()) return false;
    const std::string wanted = platform::cp1252Upper(trimBlanks(name.text()));
    for (const std::string& n : indexNames(vm, self, table.text(), primaryOnly))
        if (platform::cp1252Upper(n) == wanted) return true;
    return false;
}

// ---- tables from the dictionary's field lists -----------------------------------------------

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    // The search goes on after the inserted text, so a replacement that contains the searched text
    // cannot loop for ever.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Positions count from 1. A short field entry, or one that is not an array, yields a shared nil
// instead of an error, so trailing items such as the extra clause may be left out. The reference
// points into the array and is valid only while that array lives.
const Value& field(const Value& f, std::size_t n) {
    static const Value nil;
    return f.isArray() && f.array().inRange(static_cast<std::int64_t>(n)) ? f.array().at(n) : nil;
}

// A length or decimal count that is missing or not a number becomes 0.
std::string numberOf(const Value& v) { return numberText(v.isNumber() ? v.int64() : 0); }

void runIndexFile(xbase::Vm& vm, const Value& self, const Value& indexFile) {
    if (!indexFile.isText() || trimBlanks(indexFile.text()).empty()) return;
    std::string text;
    try {
        const auto path = platform::resolvePath(trimBlanks(indexFile.text()));
        // The index file is optional: a blank name, a missing file or one that cannot be read ends
        // quietly and the new table still counts as created.
        if (!std::filesystem::is_regular_file(path)) return;
        text = platform::readFile(path);
    } catch (const std::exception&) {
        return;
    }
    std::size_t start = 0;
    // For "A;B" the first pass takes A and moves start to 2; the second finds no semicolon, takes
    // B and stops. For "A;" start becomes 2, equal to the size, where substr is still legal and
    // gives an empty part that is not run.
    while (start <= text.size()) {
        const auto semi = text.find(';', start);
        std::string statement(trimBlanks(
            std::string_view(text).substr(start, semi == std::string::npos ? std::string::npos : semi - start)));
        while (!statement.empty() && (statement.front() == '\r' || statement.front() == '\n')) statement.erase(0, 1);
        while (!statement.empty() && (statement.back() == '\r' || statement.back() == '\n')) statement.pop_back();
        // A failing statement shows its error and the loop goes on with the next one; the result
        // does not reach createTableZx.
        if (!trimBlanks(statement).empty()) execSql(vm, self, Value(statement), Value(true));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
}

// Builds and runs one CREATE TABLE from a list of fields, each an array of name, type, length,
// decimals and extra clause. The steps run in order: check the name, refuse an existing table,
// build the columns, add the engine clause, run, refresh the table list, run the index file.
bool createTableZx(xbase::Vm& vm, const Value& self, const Value& table, const Value& fields, const Value& indexFile,
                   const Value& lowerFlag) {
    Object& o = self.object();
    kit::ZxSettings settings(vm);
    if (!table.isText() || trimBlanks(table.text()).empty()) {
        showErrorBox("Fieldname invalid", "TMSDataBase:Create)");
        return false;
    }
    // Lower case is the rule. The name keeps its case only when lTableLower is off and the caller
    // passes a logical false.
    const bool lower = o.slot(S.lTableLower).logical() || !lowerFlag.isLogical() || lowerFlag.logical();
    std::string name(trimBlanks(table.text()));
    if (lower) name = platform::cp1252Lower(name);
    // An existing table gives false without a message, since nothing was created.
    if (hasTable(vm, o, platform::cp1252Lower(name)) || hasTable(vm, o, platform::cp1252Upper(name))) return false;
    const auto qt = quotedTable(name);
    if (!qt) {
        showErrorBox("Fieldname invalid", "TMSDataBase:Create)");
        return false;
    }
    if (!fields.isArray() || fields.array().empty()) {
        showErrorBox("Fields info array invalid", "TMSDataBase:CreateTableZx)");
        return false;
    }
    std::string sql = "CREATE TABLE IF NOT EXISTS " + *qt + " ( ";
    bool first = true;
    for (const Value& f : fields.array().items()) {
        const std::string fieldName(trimBlanks(textOf(field(f, 1))));
        const std::string type = platform::cp1252Upper(trimBlanks(textOf(field(f, 2))));
        // Only the first letter of the type counts, and substr on an empty type gives an empty
        // text that matches none of the cases below.
        const std::string letter = type.substr(0, 1);
        std::string extra = textOf(field(f, 5));
        // The extra clause is examined before the type is chosen because a numeric field that
        // counts by itself must become an integer column. {"ID","N",11,0,"AUTO_INCREMENT"} gives
        // `ID` INT(11) AUTO_INCREMENT, while {"PRECIO","N",12,2} gives `PRECIO` Numeric(12, 2).
        const bool autoIncrement = platform::cp1252Upper(extra).find("AUTO_INCREMENT") != std::string::npos;
        std::string part;
        if (letter == "C") part = " Char(" + numberOf(field(f, 3)) + ")";
        else if (letter == "L") part = " TINYINT(1)";
        else if ((letter == "N" && autoIncrement) || letter == "I") part = " INT(" + numberOf(field(f, 3)) + ")";
        else if (letter == "N") part = " Numeric(" + numberOf(field(f, 3)) + ", " + numberOf(field(f, 4)) + ")";
        else if (letter == "M") part = " longText";
        else if (letter == "B") part = " longblob";
        else if (letter == "D") part = " Date";
        const auto qf = quoteIdentifier(fieldName);
        // A field with an unknown type or a name that cannot be quoted is reported and left out,
        // and the remaining fields are still used.
        if (part.empty() || !qf) {
            showErrorBox("Campo " + fieldName + " Tipo " + type + std::string(" Inválido"_w), defaultBoxCaption());
            if (hasTable(vm, o, "ZXCAMPOS"))
                execSql(vm, self, Value("UPDATE ZXCAMPOS SET CAM_TYPE='C' WHERE CAM_TYPE='1'"), Value(true));
            continue;
        }
        // Line breaks inside the clause part words, as a blank does.
        replaceAll(extra, "\n\r", " ");
        replaceAll(extra, "\r\n", " ");
        if (!trimBlanks(extra).empty()) part += " " + std::string(trimBlanks(extra));
        // The comma depends on a flag, not on the loop position, so skipping the first field does
        // not leave a comma after the opening parenthesis.
        if (!first) sql += ", ";
        first = false;
        sql += *qf + part;
    }
    sql += " )";
    // The engine clause is added only when lDbEngineSet is on. A blank cDbEngine is then filled
    // with the default and kept in the settings, so later tables get the same clause.
    const bool engineSet = settings.logical("lDbEngineSet", false);
    if (trimBlanks(settings.text("cDbEngine")).empty() && engineSet)
        settings.set("cDbEngine", Value("ENGINE=InnoDB DEFAULT CHARSET=latin1"));
    // The fallback "x" is not blank, so the hook runs when cMySqlVersion is present but blank and
    // not when the setting is absent.
    if (trimBlanks(settings.text("cMySqlVersion", "x")).empty()) common::runScriptHook(vm, "MYSQLVERSION", {});
    if (engineSet) sql += " " + settings.text("cDbEngine");
    const auto started = std::chrono::steady_clock::now();
    const bool ok = execSql(vm, self, Value(sql), Value(true));
    // Stored whether or not the statement succeeded.
    settings.set("cSql", Value(sql));
    if (statementTraceOn(vm)) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        common::runScriptHook(vm, "ZXTRAZASQL", {Value(sql), Value(name), o.slot(S.cDsn), Value(seconds)});
    }
    if (!ok) {
        // execSql has already reported the server's error. This box adds the full statement, which
        // is also written to create.sql so that it can be studied afterwards.
        showInfoBox(common::mi(vm, "Tabla ", 1035) + name + std::string(kCrLf) + sql,
                    common::mi(vm, "No pudo ser Creada [DB = ", 1034) + textOf(o.slot(S.cDsn)) + "]");
        writeSideFile("create.sql", sql);
        return false;
    }
    readTables(vm, o);
    // Runs last because the statements in the file can refer to the table just made.
    runIndexFile(vm, self, indexFile);
    return true;
}

// ---- the connection protocol ---------------------------------------------------------

class NativeProtocol final : public ConnectionProtocol {
public:
    // The methods of this class keep no state: the database object arrives as self with each call,
    // and the work is passed to the functions above. Here the third argument is the show flag of
    // execSql, so anything but a logical false shows errors.
    bool execute(xbase::Vm& vm, const Value& self, std::string_view statement, std::string_view,
                 const Value& third) override {
        return execSql(vm, self, Value(statement), third);
    }
    std::vector<Value> queryRow(xbase::Vm& vm, const Value& self, std::string_view statement,
                                std::string_view table) override {
        // The qualified name is needed: inside the class, plain queryRow means this very method,
        // which takes the same arguments and would call itself without end.
        return zx::db::queryRow(vm, self, statement, table);
    }
    Value queryData(xbase::Vm& vm, const Value& self, std::string_view statement) override {
        return zx::db::queryData(vm, self, statement);
    }
    bool hasTable(xbase::Vm& vm, const Value& self, std::string_view table) override {
        return zx::db::hasTable(vm, self.object(), table);
    }
    std::vector<std::string> tables(xbase::Vm& vm, const Value& self, const Value&, const Value&) override {
        // Both filter arguments are ignored; the full list of the database comes back.
        return readTables(vm, self.object());
    }
    std::vector<std::string> indexes(xbase::Vm& vm, const Value& self, std::string_view table,
                                     const Value& flag) override {
        // A logical true narrows the list to the primary key; any other value gives all index
        // names.
        return indexNames(vm, self, table, flag.isLogical() && flag.logical());
    }
    std::string indexKey(xbase::Vm& vm, const Value& self, std::string_view table, int number,
                         const Value& flag) override {
        // The flag works the other way round from the one in indexes: here a logical true takes in
        // all index lines, and any other value leaves just the primary key. Numbers therefore
        // refer to different lists depending on the flag.
        return zx::db::indexKey(vm, self, table, number, flag.isLogical() && flag.logical());
    }
    bool createTable(xbase::Vm& vm, const Value& self, const Value& table, const Value& fields, const Value& indexFile,
                     const Value& flag) override {
        return createTableZx(vm, self, table, fields, indexFile, flag);
    }
    // Commit and rollback go directly to the connection, like Begin and Start, so they are neither
    // traced nor reported on failure; the logical result is the only sign.
    Value commit(xbase::Vm& vm, const Value& self) override { return run(vm, self, "COMMIT"); }
    Value rollBack(xbase::Vm& vm, const Value& self) override { return run(vm, self, "ROLLBACK"); }
    void use(xbase::Vm& vm, const Value& self) override { selectDatabase(vm, self); }
    // No separate statement handle is made in native mode; the caller gets the connection handle,
    // which is 0 once the database is closed.
    Value allocStatement(xbase::Vm&, const Value& self) override { return self.object().slot(S.hConnect); }
    void end(xbase::Vm& vm, const Value& self) override { dbClose(vm, self); }
    std::string version(xbase::Vm& vm, const Value& self) override { return refreshVersion(vm, self.object()); }

private:
    static Value run(xbase::Vm& vm, const Value& self, std::string_view sql) {
        MysqlConnection* c = connectionOf(vm, self.object());
        return Value(c != nullptr && c->run(sql));
    }
};

NativeProtocol& nativeProtocol() {
    // One object serves all databases, which works because it holds no data. Being static, it
    // outlives the registration that receives a reference to it.
    static NativeProtocol p;
    return p;
}

void dbEnd(Args& a) {
    dbClose(a.vm(), a.self());
    a.ret(destroyVar());
}

void dbGetTables(Args& a) { a.ret(textList(readTables(a.vm(), a.object()))); }

}  // namespace

// Declares the class and, through the &S addresses, fills the slot indexes that the functions
// above depend on. A new member needs both a field in DatabaseSlots and a data line here.
void registerMsDataBase(xbase::Registry& reg) {
    xbase::ClassBuilder cls = reg.defineClass("TMSDataBase");
    cls.data("cName", Value(""), &S.cName)
        .data("aTables", Value(Array::make(0)), &S.aTables)
        .data("lOpen", Value(false), &S.lOpen)
        .data("hConnect", Value::integer(0), &S.hConnect)
        .data("oConnect", Value(), &S.oConnect)
        .data("lSuccess", Value(true), &S.lSuccess)
        .data("cType", Value("MYSQL"), &S.cType)
        .data("cPath", Value(), &S.cPath)
        .data("cQuery", Value(), &S.cQuery)
        .data("cEngine", Value(), &S.cEngine)
        .data("lDateAsStr", Value(), &S.lDateAsStr)
        .data("cDsn", Value(), &S.cDsn)
        .data("cVersion", Value(""), &S.cVersion)
        .data("lAbort", Value(true), &S.lAbort)
        .data("lCsrDyn", Value(true), &S.lCsrDyn)
        .data("lTableLower", Value(false), &S.lTableLower)
        .data("lDateNull", Value(false), &S.lDateNull)
        .data("lRemote", Value(false), &S.lRemote)
        .method("New", &dbNew)
        .method("Create", &dbCreate);
    defineProtocolMessages(cls, nativeProtocol());
    // Close, Free, Destroy and End share one function, so each of them detaches the object from
    // its connection.
    cls.method("Close", &dbEnd)
        .method("Free", &dbEnd)
        .method("Destroy", &dbEnd)
        .method("End", &dbEnd)
        .method("GetTables", &dbGetTables)
        .method("ListTables", &dbGetTables)
        .method("GetTablesZx", &dbGetTables)
        .alias("ExistTable", "File")
        .method("Used", &dbUsed)
        .method("Select", &dbSelect)
        .method("Use", &dbSelect)
        .method("Default", &dbSelect)
        .method("ExecSQL", &dbExecSql)
        .method("Begin", &dbRunFixed<kBegin>)
        .method("Start", &dbRunFixed<kStart>)
        .method("CreateTable", &dbCreateTable)
        .method("DropTable", &dbDropTable)
        .method("OptimizeTable", &dbOptimizeTable)
        .method("CheckTable", &dbCheckTable)
        .method("RepairTable", &dbRepairTable)
        .method("Query", &dbQuery)
        .method("QueryAdata", &dbQueryAdata)
        .method("IsPrimary", [](Args& a) { a.ret(Value(holdsIndex(a.vm(), a.self(), a[1], a[2], true))); })
        .method("IsIndex", [](Args& a) { a.ret(Value(holdsIndex(a.vm(), a.self(), a[1], a[2], false))); })
        .method("HandleEvent", [](Args& a) { a.ret(Value(true)); });
}

}  // namespace zx::db
