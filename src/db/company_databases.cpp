#include "db/company_databases.h"

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "common/messages_boxes.h"
#include "db/class_support.h"
#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/connection_rows.h"
#include "db/data_dictionary.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "db/mysql_server_setup.h"
#include "db/mysql_settings_file.h"
#include "db/sql_identifier.h"
#include "kit/prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/text_trim.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

constexpr double kIdleSeconds = 18000;
constexpr unsigned kCannotConnect = 2003, kLostDuringQuery = 2013;
constexpr std::string_view kCrLf = "\r\n";

SecondsClock& idleClock() {
    static SecondsClock clock;
    return clock;
}
double now() {
    if (idleClock()) return idleClock()();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string trimmed(std::string_view s) { return std::string(platform::trimBoth(s)); }
std::string upperTrim(std::string_view s) { return platform::cp1252Upper(platform::trimBoth(s)); }
std::string argText(Args& a, int n, const kit::ZxSettings& s, std::string_view member) {
    return trimmed(a.isText(n) ? a.text(n) : std::string_view(s.text(member)));
}

Value& listOf(xbase::Vm& vm, std::string_view member, Value& holder) {
    holder = kit::ZxSettings(vm).get(member);
    if (!holder.isArray()) {
        holder = Value(Array::make(0));
        kit::ZxSettings(vm).set(member, holder);
    }
    return holder;
}

void warn(xbase::Vm& vm, const std::string& text) { common::showMensajeErr(vm, text, "Advertencia"); }

// ---- server connections ---------------------------------------------------------------------

struct ServerRequest {
    std::string host, user, password;
    std::int64_t port = 3306;
    bool autoError = true, message = true;
};

ServerRequest serverRequest(Args& a, int first) {
    const kit::ZxSettings s(a.vm());
    ServerRequest r;
    r.host = serverAddress(argText(a, first, s, "cIp"));
    r.user = argText(a, first + 1, s, "cLogin");
    r.password = argText(a, first + 2, s, "cPass");
    const Value port = a.has(first + 3) ? a[first + 3] : s.get("nPort");
    r.port = serverPort(port.isNumber() ? port.int64() : 0);
    r.autoError = a.logical(first + 4, true);
    r.message = a.logical(first + 5, true);
    return r;
}

std::string entryKey(std::string_view host, std::int64_t port) { return upperTrim(host) + ":" + numberText(port); }

// ZXMYSQLSTART: the kept connection of the server, or a new one.
Value serverConnection(xbase::Vm& vm, const ServerRequest& r) {
    Value holder;
    Array& list = listOf(vm, "aMySql", holder).array();
    const std::string key = entryKey(r.host, r.port);
    for (std::size_t i = 1; i <= list.size(); ++i) {
        Value& e = list.at(i);
        if (!e.isArray() || e.array().size() < 3 || upperTrim(textOf(e.array().at(1))) != key) continue;
        Value con = e.array().at(2);
        const double t = now();
        bool failed = false;
        const bool expired = std::abs(t - e.array().at(3).num()) > kIdleSeconds;
        if (expired) {
            vm.send(con, "Close");
        } else {
            e.array().at(3) = Value(t);
            MysqlConnection* c = connectionOfObject(vm, con);
            const unsigned code = c != nullptr ? c->errorNumber() : 0;
            if (code == kCannotConnect && isLocalHost(r.host)) {
                startPrivateServer(vm);
                failed = true;
            } else if (code == kLostDuringQuery) {
                vm.send(con, "ReConnect");
            }
            if (!failed && !memberOf(vm, con, "lConnected").logical()) failed = true;
            if (!failed) return con;
        }
        list.items().erase(list.items().begin() + static_cast<std::ptrdiff_t>(i - 1));
        if (expired) break;  // a new one is made below
        return Value();
    }
    const Value con = vm.send(vm.call("TMSCONNECT"), "New");
    vm.send(con, "SetAutoError", {Value(r.autoError)});
    xbase::assignMember(vm, con, "nSeconds", Value::integer(0));
    xbase::assignMember(vm, con, "nTimeMax", Value::integer(18000));
    xbase::assignMember(vm, con, "lRemote", Value(true));
    const bool ok = vm.send(con, "Connect",
                            {Value(r.host), Value(r.user), Value(r.password), Value(),
                             r.port == 3306 ? Value() : Value::integer(r.port), Value(), Value()})
                        .logical();
    if (!ok) {
        vm.send(con, "Close");
        if (r.message) common::showMensajeErr(vm, "No hay conexion con " + r.host);
        return Value();
    }
    list.push(Value(Array::of({Value(key), con, Value(now())})));
    return con;
}

bool serverHasDatabase(xbase::Vm& vm, const Value& con, std::string_view name) {
    vm.send(con, "RefreshVar");
    const Value names = memberOf(vm, con, "aDataBases");
    if (names.isArray())
        for (const Value& d : names.array().items())
            if (d.isText() && platform::cp1252EqualsNoCase(platform::trimBoth(d.text()), name)) return true;
    return false;
}

// ZXMYSQLBD(database, host, user, password, port, auto errors, create, register, message)
void fnZxMySqlBd(Args& a) {
    xbase::Vm& vm = a.vm();
    const kit::ZxSettings s(vm);
    const std::string database = platform::cp1252Lower(argText(a, 1, s, "cDsnData"));
    ServerRequest r = serverRequest(a, 2);
    r.autoError = a.logical(6, true);
    r.message = a.logical(9, true);
    const Value con = serverConnection(vm, r);
    if (!con.isObject()) return a.ret(Value());
    xbase::assignMember(vm, con, "lRemote", Value(true));
    if (!isValidIdentifier(database)) return a.ret(Value());
    if (!serverHasDatabase(vm, con, database) && a.logical(7, false)) vm.send(con, "CreateDB", {Value(database)});
    if (!serverHasDatabase(vm, con, database)) {
        common::showMensajeErr(vm, "Base de Datos " + database + " no Existe en Servidor: " + r.host);
        return a.ret(Value());
    }
    // A live entry of the same server and database is given again.
    Value holder;
    Array& list = listOf(vm, "aZxMySqlBd", holder).array();
    const std::string key = entryKey(r.host, r.port);
    for (const Value& e : list.items())
        if (e.isArray() && e.array().size() >= 4 && textOf(e.array().at(1)) == key &&
            textOf(e.array().at(2)) == database && connectionOfObject(vm, e.array().at(3)) != nullptr) {
            vm.send(e.array().at(3), "Use");
            return a.ret(e.array().at(3));
        }
    const Value db = vm.send(vm.call("TMSDATABASE"), "New", {con, Value(database), Value(true)});
    if (!db.isObject() || connectionOfObject(vm, db) == nullptr) return a.ret(Value());
    vm.send(db, "Use");
    const std::string version = textOf(memberOf(vm, db, "cVersion"));
    xbase::assignMember(vm, db, "lDateNull", Value(version >= "5.7.24"));
    xbase::assignMember(vm, db, "nSeconds", Value(now()));
    xbase::assignMember(vm, db, "nTimeMax", Value::integer(18000));
    xbase::assignMember(vm, db, "lRemote", Value(true));
    if (a.logical(8, false) && vm.registry().has("MYADD_DATABASE")) vm.call("MYADD_DATABASE", {db});
    list.push(Value(Array::of({Value(key), Value(database), db, con})));
    a.ret(db);
}

// ZXCLOSEMYSQL, UPDATE_CERRARFRM
void fnZxCloseMySql(Args& a) {
    xbase::Vm& vm = a.vm();
    const kit::ZxSettings s(vm);
    for (const Value& e : listItems(s.get("aZxMySqlBd")))
        if (e.isArray() && e.array().size() >= 3) {
            closeConnection(vm, textOf(e.array().at(1)), false);
            vm.send(e.array().at(3), "End");
        }
    for (const Value& e : listItems(s.get("aMySql")))
        if (e.isArray() && e.array().size() >= 2) vm.send(e.array().at(2), "Close");
    s.set("aZxMySqlBd", Value(Array::make(0)));
    s.set("aMySql", Value(Array::make(0)));
    a.ret(Value(true));
}

// ---- the global server connection and its statements ----------------------------------------------

// oMySql (or the given connection), re-connected when it lost its session.
Value globalServer(xbase::Vm& vm, const Value& given) {
    Value con = given.isObject() ? given : kit::ZxSettings(vm).get("oMySql");
    if (!con.isObject()) con = kit::ZxSettings(vm).get("oMySqlCon");
    if (!con.isObject() && vm.registry().has("MYSQLSTART")) {
        vm.call("MYSQLSTART", {Value(false)});
        con = kit::ZxSettings(vm).get("oMySqlCon");
    }
    if (con.isObject() && connectionOfObject(vm, con) == nullptr) vm.send(con, "ReConnect");
    return con;
}

MysqlConnection* nativeOf(xbase::Vm& vm, const Value& con) { return con.isObject() ? connectionOfObject(vm, con) : nullptr; }

std::string literal(MysqlConnection& c, std::string_view text) { return c.literal(text); }

bool rowExists(MysqlConnection& c, const std::string& sql) {
    if (!c.query(sql)) return false;
    MYSQL_RES* r = c.storeResult();
    if (r == nullptr) return false;
    const bool found = mysql_num_rows(r) > 0;
    mysql_free_result(r);
    return found;
}

// Whether an object of information_schema's table exists in the database.
bool schemaObjectExists(xbase::Vm& vm, const Value& con, std::string_view view, std::string_view schemaColumn,
                        std::string_view nameColumn, std::string_view database, std::string_view name) {
    MysqlConnection* c = nativeOf(vm, con);
    if (c == nullptr) {
        common::showMensajeErr(vm, "No Existe el Esquema " + std::string(database));
        return false;
    }
    return rowExists(*c, "SELECT " + std::string(nameColumn) + " FROM information_schema." + std::string(view) +
                             " WHERE " + std::string(schemaColumn) + " = " + literal(*c, trimmed(database)) +
                             " AND " + std::string(nameColumn) + " = " + literal(*c, trimmed(name)));
}

bool triggerExists(xbase::Vm& vm, const Value& con, std::string_view db, std::string_view name) {
    return schemaObjectExists(vm, con, "TRIGGERS", "TRIGGER_SCHEMA", "TRIGGER_NAME", db, name);
}
bool routineExists(xbase::Vm& vm, const Value& con, std::string_view db, std::string_view name) {
    return schemaObjectExists(vm, con, "ROUTINES", "ROUTINE_SCHEMA", "ROUTINE_NAME", db, name);
}

// The database selected on the connection; false (with its box) when the
// server lacks it or the name cannot be one.
bool selectDatabase(xbase::Vm& vm, MysqlConnection& c, std::string_view database, std::string_view box) {
    const std::string db = trimmed(database);
    if (!isValidIdentifier(db) || !c.selectDb(db)) {
        common::showMensajeErr(vm, std::string(box) + db);
        return false;
    }
    return true;
}

// DELTRIGGER / DELFUNCION: drops the object; the warning box on failure.
bool dropObject(xbase::Vm& vm, const Value& con, std::string_view database, std::string_view kind,
                std::string_view name, const std::string& failure) {
    MysqlConnection* c = nativeOf(vm, con);
    const auto quoted = quoteIdentifier(trimmed(name));
    if (c == nullptr || !quoted || !selectDatabase(vm, *c, database, "No existe ") ||
        !c->run("DROP " + std::string(kind) + (kind == "TRIGGER" ? " " : " IF EXISTS ") + *quoted)) {
        warn(vm, failure);
        return false;
    }
    return true;
}

// RESETTRG / RESETFUNC: drops the stored object when it is there; a missing
// one is said only in debug mode.
struct StoredObject {
    std::string_view kind;       // TRIGGER, FUNCTION, PROCEDURE
    std::string_view missing;    // the debug note's first words
    std::string_view function;   // the function named in the debug note
    std::string failure;         // the box when the drop fails
};

bool resetObject(xbase::Vm& vm, const Value& con, std::string_view db, std::string_view name, const StoredObject& o) {
    if (trimmed(db).empty() || trimmed(name).empty()) return false;
    if (!serverHasDatabase(vm, con, trimmed(db))) {
        common::showMensajeErr(vm, "No Existe el Esquema " + trimmed(db));
        return false;
    }
    const bool exists = o.kind == "TRIGGER" ? triggerExists(vm, con, db, name) : routineExists(vm, con, db, name);
    if (!exists) {
        if (vm.registry().has("MDEBUG"))
            vm.call("MDEBUG", {Value(std::string(o.missing) + trimmed(name) + " No Existe "), Value(""),
                               Value(std::string(o.function))});
        return false;
    }
    return dropObject(vm, con, db, o.kind, name, o.failure);
}

bool resetTrigger(xbase::Vm& vm, const Value& con, std::string_view db, std::string_view name) {
    return resetObject(vm, con, db, name,
                       {"TRIGGER", "El Trigger ", "RESETTRG", "No se pudo eliminar el trigger " + trimmed(name)});
}

bool resetRoutine(xbase::Vm& vm, const Value& con, std::string_view db, std::string_view name, bool function) {
    return resetObject(vm, con, db, name,
                       {function ? "FUNCTION" : "PROCEDURE", "La Funcion o el Procedimiento ", "RESETFUNC",
                        std::string("No se pudo eliminar la Función "_w) + trimmed(name)});
}

Value runStatement(xbase::Vm& vm, MysqlConnection& c, const std::string& statement, bool clipboard) {
    if (c.run(statement)) return Value();
    if (clipboard && vm.registry().has("CLIPBOARDSET")) vm.call("CLIPBOARDSET", {Value(statement)});
    warn(vm, "No se pudo ejecutar la sentencia " + std::string(kCrLf) + statement);
    return Value(false);
}

// SETTRIG(database, statement, connection, trigger)
Value setTrigger(xbase::Vm& vm, std::string_view database, std::string_view statement, const Value& given,
                 std::string_view trigger) {
    if (trimmed(database).empty() || trimmed(statement).empty()) return Value();
    const Value con = globalServer(vm, given);
    MysqlConnection* c = nativeOf(vm, con);
    if (c == nullptr || !selectDatabase(vm, *c, database, "No existe ")) return Value(false);
    resetTrigger(vm, con, database, trigger);
    if (!selectDatabase(vm, *c, database, "No existe ")) return Value(false);
    return runStatement(vm, *c, std::string(statement), false);
}

// The routine's CREATE statement from its ZXMYFUNCPROC row.
std::string routineStatement(const MysqlConnection& session, const SelectedRows& rows, bool function) {
    const std::string name = trimmed(textOf(rows.cell(0, "FUN_NOMBRE")));
    const std::string comment = trimmed(textOf(rows.cell(0, "FUN_COMENT")));
    const std::string body = trimmed(textOf(rows.cell(0, "FUN_DEFINE")));
    const bool wrap = platform::cp1252Upper(body).find("BEGIN") == std::string::npos;
    std::string sql = "CREATE " + std::string(function ? "FUNCTION" : "PROCEDURE") + " " + name + " ";
    if (function) sql += "RETURNS " + trimmed(textOf(rows.cell(0, "FUN_RETURN"))) + " ";
    sql += std::string(kCrLf) + "LANGUAGE SQL " + std::string(kCrLf);
    if (!comment.empty()) sql += "COMMENT " + session.literal(comment);
    sql += std::string(kCrLf);
    if (wrap) sql += "BEGIN " + std::string(kCrLf);
    sql += body;
    if (wrap) sql += std::string(kCrLf) + "END";
    return sql;
}

// The connection object holding a table of the dictionary.
Value tableConnection(xbase::Vm& vm, std::string_view table) {
    std::string dsn = DataDictionary::of(vm).dataSource(table, false, false);
    if (trimmed(dsn).empty()) dsn = kit::ZxSettings(vm).text("cDsnConfig");
    return openConnection(vm, trimmed(dsn));
}

// SETFUNC(database, second, connection, code)
Value setRoutine(xbase::Vm& vm, std::string_view database, const Value& given, std::string_view code) {
    if (trimmed(database).empty() || trimmed(code).empty()) return Value();
    const Value config = tableConnection(vm, "ZXMYFUNCPROC");
    if (!config.isObject()) return Value();
    const auto rows = selectRows(vm, config,
                                 "SELECT * FROM ZXMYFUNCPROC WHERE FUN_DSN = " + sqlLiteral(vm, config, trimmed(database)) +
                                     " AND FUN_CODIGO = " + sqlLiteral(vm, config, trimmed(code)));
    if (!rows || rows->rows.empty()) return Value();
    const bool function = !trimmed(textOf(rows->cell(0, "FUN_RETURN"))).empty();
    const Value con = globalServer(vm, given);
    MysqlConnection* c = nativeOf(vm, con);
    if (c == nullptr || !selectDatabase(vm, *c, database, "No existe ")) return Value(false);
    std::string name = trimmed(textOf(rows->cell(0, "FUN_NOMBRE")));
    name = trimmed(name.substr(0, name.find('(')));
    resetRoutine(vm, con, database, name, function);
    if (!selectDatabase(vm, *c, database, "No existe ")) return Value(false);
    return runStatement(vm, *c, routineStatement(*c, *rows, function), true);
}

// The databases of the companies, in the order ZXEMPRESA gives them.
std::vector<std::string> companyDatabases(xbase::Vm& vm) {
    std::vector<std::string> out;
    const Value config = tableConnection(vm, "ZXEMPRESA");
    if (!config.isObject()) return out;
    if (auto rows = selectRows(vm, config, "SELECT EMP_CODIGO,EMP_BD,EMP_NOMBRE FROM ZXEMPRESA"))
        for (std::size_t i = 0; i < rows->rows.size(); ++i) {
            const std::string db = trimmed(textOf(rows->cell(i, "EMP_BD")));
            if (!db.empty()) out.push_back(db);
        }
    return out;
}

// SETVISTA(data source, view, SELECT, connection, name)
Value setView(xbase::Vm& vm, std::string_view dataSource, std::string_view view, std::string_view select) {
    std::string dsn = trimmed(dataSource);
    if (upperTrim(dsn) == "<MULTIPLE>") dsn = kit::ZxSettings(vm).text("cDsnData");
    const Value con = openConnection(vm, trimmed(dsn));
    const auto quoted = quoteIdentifier("VIEW_" + trimmed(view));
    ConnectionProtocol* p = protocolOf(con);
    std::string body;
    for (char ch : select) body += ch == '\r' || ch == '\n' ? std::string(" ") + ch + " " : std::string(1, ch);
    const std::string statement = " CREATE OR REPLACE VIEW  " + quoted.value_or("VIEW_") + " AS " + body;
    if (p == nullptr || !quoted || !p->execute(vm, con, statement, "SETVISTA", Value())) {
        if (vm.registry().has("CLIPBOARDSET")) vm.call("CLIPBOARDSET", {Value(statement)});
        warn(vm, "No se pudo ejecutar la sentencia " + std::string(kCrLf) + statement);
        return Value(false);
    }
    return Value();
}

// VISTAXEMP(first, view code): the view in every company's database.
bool viewForCompanies(xbase::Vm& vm, std::string_view code) {
    const Value config = tableConnection(vm, "ZXVISTAS");
    if (!config.isObject()) return false;
    const auto rows = selectRows(vm, config, "SELECT VIS_VISTA, VIS_DEFINE FROM ZXVISTAS WHERE VIS_CODIGO = " +
                                                 sqlLiteral(vm, config, trimmed(code)));
    if (!rows || rows->rows.empty()) return false;
    const auto quoted = quoteIdentifier("VIEW_" + trimmed(textOf(rows->cell(0, "VIS_VISTA"))));
    const std::string select = textOf(rows->cell(0, "VIS_DEFINE"));
    const Value con = globalServer(vm, Value());
    MysqlConnection* c = nativeOf(vm, con);
    if (c == nullptr || !quoted) return false;
    bool ok = true;
    for (const std::string& db : companyDatabases(vm)) {
        if (!selectDatabase(vm, *c, db, "No existe ")) {
            ok = false;
            continue;
        }
        ok = runStatement(vm, *c, "CREATE OR REPLACE VIEW " + *quoted + " AS " + select, true).isNil() && ok;
    }
    return ok;
}

// CREAREMPRESA(code): the company's row, made when missing, in one transaction.
std::string createCompany(xbase::Vm& vm, std::string_view code) {
    const kit::ZxSettings s(vm);
    const Value con = tableConnection(vm, "ZXEMPRESA");
    ConnectionProtocol* p = protocolOf(con);
    if (p == nullptr) return std::string(code);
    const std::string key = sqlLiteral(vm, con, trimmed(code));
    const auto rows = selectRows(vm, con, "SELECT * FROM ZXEMPRESA WHERE EMP_CODIGO = " + key);
    std::string server = trimmed(textOf(common::runScriptHook(vm, "ZXSERVERBDCERO", {}).value));
    if (server.empty()) server = "0000";
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    const std::string year = numberText(tm.tm_year + 1900);
    const std::string data = trimmed(s.text("cDsnData"));
    bool ok = p->execute(vm, con, "START TRANSACTION", "CREAREMPRESA", Value());
    if (ok && (!rows || rows->rows.empty()))
        ok = p->execute(vm, con,
                        "INSERT INTO ZXEMPRESA (EMP_CODIGO, EMP_NOMBRE, EMP_FECHAI, EMP_FECHAF) VALUES (" + key + ", " +
                            sqlLiteral(vm, con, "Empresa Principal") + ", '" + year + "-01-01', '" + year + "-12-31')",
                        "CREAREMPRESA", Value());
    if (ok)
        ok = p->execute(vm, con,
                        "UPDATE ZXEMPRESA SET EMP_BD = " + sqlLiteral(vm, con, data) + ", EMP_DSN = " +
                            sqlLiteral(vm, con, data) + ", EMP_ACTIVA = 1, EMP_CODSER = " + sqlLiteral(vm, con, server) +
                            " WHERE EMP_CODIGO = " + key,
                        "CREAREMPRESA", Value());
    if (ok)
        p->commit(vm, con);
    else
        p->rollBack(vm, con);
    return std::string(code);
}

// ---- registered functions ----------------------------------------------------------------

std::string textArg(Args& a, int n) { return trimmed(a.text(n)); }

void fnZxMySqlStart(Args& a) { a.ret(serverConnection(a.vm(), serverRequest(a, 1))); }
void fnCrearEmpresa(Args& a) { a.ret(Value(createCompany(a.vm(), a.text(1)))); }

void fnExistTable(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string table = textArg(a, 1);
    if (table.empty()) return a.ret(Value(false));
    const std::string database = a.isText(2) ? textArg(a, 2) : std::string("ADMCONFIG");
    const Value con = globalServer(vm, a[3]);
    MysqlConnection* c = nativeOf(vm, con);
    const std::string lower = platform::cp1252Lower(database);
    if (c != nullptr && isValidIdentifier(lower) && !serverHasDatabase(vm, con, lower))
        vm.send(con, "CreateDB", {Value(lower)});
    if (c == nullptr || !serverHasDatabase(vm, con, lower)) {
        common::showMensajeErr(vm, "No Existe el Esquema " + database);
        return a.ret(Value(false));
    }
    a.ret(Value(schemaObjectExists(vm, con, "TABLES", "TABLE_SCHEMA", "TABLE_NAME", lower, table)));
}

void fnExistTrg(Args& a) { a.ret(Value(triggerExists(a.vm(), globalServer(a.vm(), a[3]), a.text(1), a.text(2)))); }
void fnExistFunc(Args& a) { a.ret(Value(routineExists(a.vm(), globalServer(a.vm(), a[3]), a.text(1), a.text(2)))); }
void fnDelTrigger(Args& a) {
    a.ret(Value(dropObject(a.vm(), globalServer(a.vm(), a[3]), a.text(1), "TRIGGER", a.text(2),
                           "No se pudo eliminar el trigger " + textArg(a, 2))));
}
void fnDelFuncion(Args& a) {
    a.ret(Value(dropObject(a.vm(), globalServer(a.vm(), a[3]), a.text(1), a.logical(4, true) ? "FUNCTION" : "PROCEDURE",
                           a.text(2), std::string("No se pudo eliminar la Función "_w) + textArg(a, 2))));
}
void fnResetTrg(Args& a) { a.ret(Value(resetTrigger(a.vm(), globalServer(a.vm(), a[3]), a.text(1), a.text(2)))); }
void fnResetFunc(Args& a) {
    a.ret(Value(resetRoutine(a.vm(), globalServer(a.vm(), a[3]), a.text(1), a.text(2), a.logical(4, true))));
}
void fnSetTrig(Args& a) { a.ret(setTrigger(a.vm(), a.text(1), a.text(2), a[3], a.text(4))); }
void fnSetFunc(Args& a) { a.ret(setRoutine(a.vm(), a.text(1), a[3], a.text(4))); }
void fnSetVista(Args& a) { a.ret(setView(a.vm(), a.text(1), a.text(2), a.text(3))); }
void fnVistaXEmp(Args& a) { a.ret(Value(viewForCompanies(a.vm(), a.text(2)))); }

void fnTrigXEmp(Args& a) {
    xbase::Vm& vm = a.vm();
    bool ok = true;
    for (const std::string& db : companyDatabases(vm))
        ok = setTrigger(vm, db, a.text(1), Value(), a.text(2)).isNil() && ok;
    a.ret(Value(ok));
}
void fnFunXEmp(Args& a) {
    xbase::Vm& vm = a.vm();
    bool ok = true;
    for (const std::string& db : companyDatabases(vm)) ok = setRoutine(vm, db, Value(), a.text(2)).isNil() && ok;
    a.ret(Value(ok));
}

}  // namespace

SecondsClock setIdleClock(SecondsClock clock) { return std::exchange(idleClock(), std::move(clock)); }

void registerCompanyDatabases(xbase::Registry& reg) {
    reg.add("ZXMYSQLSTART", &fnZxMySqlStart);
    reg.add("ZXMYSQLBD", &fnZxMySqlBd);
    reg.add("ZXCLOSEMYSQL", &fnZxCloseMySql);
    reg.add("UPDATE_CERRARFRM", &fnZxCloseMySql);
    reg.add("CREAREMPRESA", &fnCrearEmpresa);
    reg.add("EXISTTABLE", &fnExistTable);
    reg.add("EXISTTRG", &fnExistTrg);
    reg.add("DELTRIGGER", &fnDelTrigger);
    reg.add("RESETTRG", &fnResetTrg);
    reg.add("SETTRIG", &fnSetTrig);
    reg.add("TRIGXEMP", &fnTrigXEmp);
    reg.add("SETVISTA", &fnSetVista);
    reg.add("VISTAXEMP", &fnVistaXEmp);
    reg.add("EXISTFUNC", &fnExistFunc);
    reg.add("DELFUNCION", &fnDelFuncion);
    reg.add("RESETFUNC", &fnResetFunc);
    reg.add("SETFUNC", &fnSetFunc);
    reg.add("FUNXEMP", &fnFunXEmp);
}

}  // namespace zx::db
