#include "db/mysql_server_setup.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "common/messages_boxes.h"
#include "common/messages_translation.h"
#include "common/user_registry.h"
#include "db/class_support.h"
#include "db/connection_definitions.h"
#include "db/connection_registry.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "db/mysql_settings_file.h"
#include "db/server_refusal.h"
#include "kit/prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text_file.h"
#include "platform/text_trim.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/memory_file.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Value;

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kWide = 40;
const Value nil;

std::string upperTrim(std::string_view s) { return platform::cp1252Upper(platform::trimBoth(s)); }
std::string trimmed(std::string_view s) { return std::string(platform::trimBoth(s)); }
std::string padded(std::string_view text, std::size_t width = kWide) {
    std::string s(text);
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

bool fileExists(std::string_view name) {
    std::error_code ec;
    return std::filesystem::exists(platform::resolvePath(name), ec);
}

void touch(std::string_view name, std::string_view text = {}) {
    try {
        platform::writeFileAtomic(platform::resolvePath(name), text);
    } catch (const platform::IoError& e) {
        kit::prompter().alert(e.what(), {});
    }
}

Value callIfThere(xbase::Vm& vm, std::string_view name, std::initializer_list<Value> args = {}) {
    return vm.registry().has(name) ? vm.call(name, args) : Value();
}

// Ends the program after a stop of the set-up (SALIR without asking).
void quit(xbase::Vm& vm) { callIfThere(vm, "SALIR", {Value(true)}); }

std::string todayText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return buf;
}

const Value& definitionList(xbase::Vm& vm) {
    static const Value empty;
    ConnectionRegistry* r = ConnectionRegistry::of(vm);
    return r != nullptr ? r->definitions() : empty;
}

std::vector<Value> definitionsOf(const Value& list) {
    std::vector<Value> out;
    if (list.isArray())
        for (const Value& d : list.array().items())
            if (d.isArray()) out.push_back(d);
    return out;
}

// The server settings as the settings object holds them now.
MysqlServerSettings currentSettings(xbase::Vm& vm) {
    const kit::ZxSettings s(vm);
    MysqlServerSettings m;
    m.host = trimmed(s.text("cIp"));
    m.password = trimmed(s.text("cPass"));
    m.login = trimmed(s.text("cLogin"));
    m.sqlDate = trimmed(s.text("cSqlDate"));
    m.port = serverPort(static_cast<std::int64_t>(s.number("nPort", 0)));
    return m;
}

// The settings into the settings object (texts 40 wide).
void applySettings(xbase::Vm& vm, const MysqlServerSettings& m) {
    const kit::ZxSettings s(vm);
    s.set("cIp", Value(padded(m.host)));
    s.set("cPass", Value(padded(m.password)));
    s.set("cLogin", Value(padded(m.login)));
    s.set("cSqlDate", Value(padded(m.sqlDate)));
    s.set("nPort", Value::integer(serverPort(m.port)));
}

// cSqlDate upper case ("AAAA-MM-DD" when empty) and bSqlDate.
void settleDatePattern(xbase::Vm& vm) {
    const kit::ZxSettings s(vm);
    std::string pattern = upperTrim(s.text("cSqlDate"));
    if (pattern.empty()) pattern = "AAAA-MM-DD";
    s.set("cSqlDate", Value(pattern));
    s.set("bSqlDate", sqlDateBlock());
}

std::optional<MysqlServerSettings> readSaved(xbase::Vm& vm) {
    try {
        return readMysqlSettings(platform::resolvePath("MYSQL.MEM"));
    } catch (const std::exception& e) {
        kit::prompter().alert(std::string(e.what()) + ": MYSQL.MEM", {});
    }
    (void)vm;
    return std::nullopt;
}

bool saveSettings(xbase::Vm& vm) {
    try {
        writeMysqlSettings(platform::resolvePath("MYSQL.MEM"), currentSettings(vm));
        return true;
    } catch (const std::exception& e) {
        common::showMensajeErr(vm, std::string(e.what()) + ": MYSQL.MEM");
    }
    return false;
}

// ---- connecting -------------------------------------------------------------------------

Value serverConnection(xbase::Vm& vm) { return kit::ZxSettings(vm).get("oMySqlCon"); }

// Whether the global server connection is connected to the settings' server
// with the settings' login.
bool connectedToSettings(xbase::Vm& vm) {
    const Value con = serverConnection(vm);
    if (!con.isObject()) return false;
    MysqlConnection* c = connectionOfObject(vm, con);
    if (c == nullptr || !c->isConnected()) return false;
    const MysqlServerSettings m = currentSettings(vm);
    return c->host() == serverAddress(m.host) && c->user() == m.login &&
           static_cast<std::int64_t>(c->port()) == m.port;
}

bool mysqlStart(xbase::Vm& vm, bool autoError) {
    if (!vm.registry().has("MYSQLSTART")) return false;
    if (!connectedToSettings(vm)) {
        const Value old = serverConnection(vm);
        if (old.isObject()) vm.send(old, "Close");
        kit::ZxSettings(vm).set("oMySqlCon", Value());
    }
    return vm.call("MYSQLSTART", {Value(autoError)}).logical();
}

// CHKSERVER(server, login, password, port)
bool checkServer(xbase::Vm& vm, const Value& server, const Value& login, const Value& password, const Value& port) {
    const kit::ZxSettings s(vm);
    s.set("cIp", Value(serverAddress(textOf(server))));
    s.set("cLogin", Value(trimmed(textOf(login))));
    s.set("cPass", Value(trimmed(textOf(password))));
    s.set("nPort", Value::integer(serverPort(port.isNumber() ? port.int64() : std::atoll(textOf(port).c_str()))));
    if (mysqlStart(vm, false)) return true;
    if (isLocalHost(s.text("cIp"))) startPrivateServer(vm);
    return false;
}

// MYSQLRUN(server)
bool runLocalServer(xbase::Vm& vm, std::string_view server) {
    const std::string host = upperTrim(server);
    if (!host.starts_with("LOCALHOST") && !host.starts_with("127.0.0.1")) return false;
    if (startPrivateServer(vm)) return true;
    if (!fileExists("MYSQL.CHK")) {
        touch("MYSQL.CHK", "MySQL Levantado " + todayText());
        return true;
    }
    const kit::ZxSettings s(vm);
    common::showMensajeErr(vm, "Servicio " + s.text("cMySqlService") + " Server no pudo ser Iniciado" +
                                   std::string(kCrLf) + "Contacte a su Proveedor de la Base de Datos",
                           s.text("cZxSys") + std::string(" Será Cerrado"_w));
    quit(vm);
    return false;
}

// MYSQLSERVER(server): a local server has no files to put in place here;
// it is started when it does not answer.
bool seeToLocalServer(xbase::Vm& vm, std::string_view server) {
    if (upperTrim(server).starts_with("LOCALHOST")) runLocalServer(vm, server);
    return true;
}

bool hasDatabase(const Value& names, std::string_view name) {
    if (names.isArray())
        for (const Value& d : names.array().items())
            if (d.isText() && platform::cp1252EqualsNoCase(platform::trimBoth(d.text()), name)) return true;
    return false;
}

// MYSQLCONECT(database)
bool connectAndCreate(xbase::Vm& vm, const Value& database) {
    const kit::ZxSettings s(vm);
    const std::vector<Value> definitions = definitionsOf(definitionList(vm));
    if (definitions.empty()) {
        common::showMensajeErr(vm, "No hay Bases de Datos Definidas " + std::string(kCrLf) +
                                       " Revise el Archivo: ODBC.INI");
        return false;
    }
    if (mysqlStart(vm, false)) {
        if (fileExists(upperTrim(s.text("cDsnData")) + ".CHK")) return true;
    } else {
        startPrivateServer(vm);
    }
    seeToLocalServer(vm, s.text("cIp"));
    if (!checkServer(vm, s.get("cIp"), s.get("cLogin"), s.get("cPass"), s.get("nPort"))) {
        if (!refusalsQuiet(vm))
            common::showMensajeErr(vm, "No Conexion con el Servidor: " + trimmed(s.text("cIp")) + " Puerto: " +
                                           numberText(static_cast<std::int64_t>(s.number("nPort", 3306))));
        return false;
    }
    const Value server = serverConnection(vm);
    vm.send(server, "RefreshVar");
    bool created = false;
    for (const Value& d : definitions) {
        const std::string name = platform::cp1252Lower(platform::trimBoth(definitionText(d, 7)));
        if (name.empty() || hasDatabase(memberOf(vm, server, "aDataBases"), name)) continue;
        created = vm.send(server, "CreateDB", {Value(name)}).logical() || created;
    }
    if (!created && database.isText() && !platform::trimBoth(database.text()).empty()) created = true;
    if (!created) return true;

    closeAllConnections(vm);
    vm.send(server, "SetAutoError", {Value(false)});
    vm.send(server, "RefreshVar");
    std::string system;
    const Value names = memberOf(vm, server, "aDataBases");
    if (names.isArray())
        for (const Value& d : names.array().items())
            if (system.empty() && d.isText() && upperTrim(d.text()).starts_with("MYSQL")) system = trimmed(d.text());
    if (system.empty()) {
        vm.send(server, "Close");
        s.set("oMySqlCon", Value());
        common::showMensajeErr(vm, "BD MySQL no existe o sin privilegios");
        quit(vm);
        return false;
    }
    const Value db = vm.send(vm.call("TMSDATABASE"), "New", {server, Value(system), Value(true)});
    if (db.isObject()) vm.send(db, "Use");
    s.set("cMySqlVersion", Value(""));
    common::runScriptHook(vm, "MYSQLVERSION", {});
    if (db.isObject()) vm.send(db, "End");
    return true;
}

bool connectUnderWait(xbase::Vm& vm, const Value& database, std::string_view separator) {
    const kit::ZxSettings s(vm);
    bool ok = false;
    kit::prompter().waitWhile(common::mi(vm, "Servidor", 300) + std::string(separator) + trimmed(s.text("cIp")),
                              common::mi(vm, "Conectando con MySql-Server", 301),
                              [&] { ok = connectAndCreate(vm, database); });
    return ok;
}

// What the last refused connection said, or where the settings point.
std::string unreachableText(xbase::Vm& vm) {
    const kit::ZxSettings s(vm);
    const std::string last = lastRefusal(vm);
    if (!last.empty()) return last;
    return "No Conexion con el Servidor: " + trimmed(s.text("cIp")) + " Puerto: " +
           numberText(static_cast<std::int64_t>(s.number("nPort", 3306)));
}

// ---- ODBC data sources and the connection file ----------------------------------------------

// The INI text with `key` = `value` in `section` (the key's line replaced,
// or added at the end of the section). `same` tells a line's key is the one
// meant.
std::string setIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value, bool (*same)(std::string_view upperKey, std::string_view key)) {
    std::vector<std::string> lines = platform::splitLines(text);
    const std::string wanted = upperTrim(section);
    bool inside = false;
    std::size_t lastOfSection = std::string::npos;
    bool done = false;
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        const std::string& line = lines[i];
        if (line.find('[') != std::string::npos) {
            if (inside) break;
            std::string name = trimmed(line);
            if (name.starts_with('[')) name.erase(0, 1);
            if (name.ends_with(']')) name.pop_back();
            inside = upperTrim(name) == wanted;
            if (inside) lastOfSection = i;
            continue;
        }
        if (!inside) continue;
        if (!platform::trimBoth(line).empty()) lastOfSection = i;
        const auto eq = line.find('=');
        if (eq != std::string::npos && same(upperTrim(line.substr(0, eq)), key)) {
            lines[i] = std::string(key) + "=" + std::string(value);
            done = true;
        }
    }
    if (!done && lastOfSection != std::string::npos)
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastOfSection) + 1,
                     std::string(key) + "=" + std::string(value));
    std::string out;
    for (const std::string& l : lines) out += l + std::string(kCrLf);
    return out;
}

bool sameDefinitionKey(std::string_view upperKey, std::string_view key) {
    return recognizeKey(upperKey) == recognizeKey(key);
}
bool sameKey(std::string_view upperKey, std::string_view key) { return upperKey == key; }

// PUTODBCINI: the connection file's sections get the server, the login and
// the date pattern (never the password). The drivers are the system's own
// (installed with its packages): there is no driver list to write.
bool putOdbcIni(xbase::Vm& vm) {
    const kit::ZxSettings s(vm);
    std::string name = s.text("cFileOdbc");
    if (platform::trimBoth(name).empty()) name = "ZX\\ODBC.INI";
    const std::filesystem::path file = platform::resolvePath(trimmed(name));
    try {
        std::string text = platform::readFile(file);
        for (const Value& d : definitionsOf(definitionList(vm))) {
            const std::string section(definitionName(d));
            if (section.empty()) continue;
            text = setIniValue(text, section, "SERVER", trimmed(s.text("cIp")), &sameDefinitionKey);
            text = setIniValue(text, section, "USER", trimmed(s.text("cLogin")), &sameDefinitionKey);
            text = setIniValue(text, section, "SQLDATE", trimmed(s.text("cSqlDate")), &sameKey);
        }
        platform::writeFileAtomic(file, text);
        return true;
    } catch (const platform::IoError& e) {
        common::showMensajeErr(vm, e.what());
    }
    return false;
}

constexpr std::string_view kDefaultOdbcDriver = "MariaDB Unicode";

// MYCREATEDSN values: name, user, password, server, database, driver,
// description, port, name key.
bool createDataSource(xbase::Vm& vm, const std::vector<Value>& v) {
    const kit::ZxSettings s(vm);
    if (!s.logical("lCreaDsn", true)) return false;
    auto text = [&](std::size_t i) { return i < v.size() ? trimmed(textOf(v[i])) : std::string(); };
    const std::string name = upperTrim(text(0));
    if (name.empty()) return false;
    std::string driver = text(8);
    if (driver.empty()) driver = text(5);
    if (driver.empty()) driver = std::string(kDefaultOdbcDriver);
    std::string port = v.size() > 7 && v[7].isNumber() ? numberText(v[7].int64()) : text(7);
    if (port.empty() || port == "0") port = "3306";
    auto u = [](const std::string& t) { return platform::cp1252ToUtf8(t); };
    const bool ok = common::writeDataSource(u(name), u(driver),
                                            {{"Server", u(serverAddress(text(3)))},
                                             {"Port", port},
                                             {"Database", u(platform::cp1252Lower(text(4)))},
                                             {"User", u(text(1))},
                                             {"Description", u(text(6))}});
    if (!ok) common::showMensajeErr(vm, "Origen de datos " + name + " no pudo ser creado");
    putOdbcIni(vm);
    std::error_code ec;
    std::filesystem::remove(platform::resolvePath("dirav32.chk"), ec);
    return ok;
}

// MYCREADSN(server, user, password, definitions, name)
bool createDataSources(xbase::Vm& vm, const Value& server, const Value& user, const Value& password,
                       const Value& givenList, std::string_view only) {
    const Value list = givenList.isArray() ? givenList : loadDefinitions(vm, nil, false, {});
    const std::string wanted = upperTrim(only);
    for (const Value& d : definitionsOf(list)) {
        if (d.array().size() >= 6) d.array().at(6) = Value(textOf(server));
        if (!wanted.empty() && upperTrim(definitionName(d)) != wanted) continue;
        auto item = [&](std::size_t n) { return n <= d.array().size() ? d.array().at(n) : Value(); };
        createDataSource(vm, {Value(std::string(definitionName(d))), user, password, server, item(7), item(8), item(9),
                              item(10), item(11)});
    }
    return true;
}

// ---- the connection dialog ------------------------------------------------------------------

struct DsnEntries {
    Value host, login, password, port, sqlDate;
    Value dialog;
    enum class End { Open, Accepted, Cancelled, Imported } end = End::Open;
};

Value block(xbase::Block::NativeBody body) { return Value(xbase::Block::native(std::move(body))); }

Value entryBlock(std::shared_ptr<DsnEntries> e, Value DsnEntries::*field) {
    return block([e, field](xbase::Vm&, std::span<const Value> args) {
        if (!args.empty() && !args.front().isNil()) (*e).*field = args.front();
        return (*e).*field;
    });
}

Value settingBlock(std::string member) {
    return block([member](xbase::Vm& vm, std::span<const Value> args) {
        const kit::ZxSettings zx(vm);
        if (!args.empty() && args.front().isLogical()) zx.set(member, args.front());
        return Value(zx.logical(member, member == "lCreaDsn"));
    });
}

Value make(xbase::Vm& vm, std::string_view cls, std::initializer_list<Value> args) {
    return vm.send(vm.call(cls), "New", args);
}

Value label(xbase::Vm& vm, const Value& dlg, int row, int col, const std::string& text) {
    return make(vm, "TSAY", {Value::integer(row), Value::integer(col),
                             block([text](xbase::Vm&, std::span<const Value>) { return Value(text); }), dlg, nil, nil,
                             Value(false), Value(false), Value(false), Value(true), nil, nil, Value::integer(200),
                             Value::integer(20)});
}

Value entry(xbase::Vm& vm, const Value& dlg, int row, const Value& setGet, std::string_view var, int width,
            const Value& picture = nil, bool password = false) {
    return make(vm, "TGET", {Value::integer(row), Value::integer(230), setGet, dlg, Value::integer(width),
                             Value::integer(22), picture, nil, nil, nil, nil, Value(false), nil, Value(true), nil,
                             Value(false), nil, Value(false), Value(false), nil, Value(false), Value(password),
                             Value(false), nil, nil, nil, nil, nil, nil, Value(std::string(var))});
}

Value button(xbase::Vm& vm, const Value& dlg, int row, int col, int width, const std::string& caption,
             xbase::Block::NativeBody action) {
    return make(vm, "TBUTTON", {Value::integer(row), Value::integer(col), Value(caption), dlg, block(std::move(action)),
                                Value::integer(width), Value::integer(26), nil, nil, Value(false), Value(true)});
}

void endDialog(xbase::Vm& vm, DsnEntries& e, DsnEntries::End how) {
    e.end = how;
    if (e.dialog.isObject()) vm.send(e.dialog, "End", {Value::integer(how == DsnEntries::End::Cancelled ? 2 : 1)});
}

// MYDSN
bool connectionDialog(xbase::Vm& vm, const std::string& why = {}) {
    const kit::ZxSettings s(vm);
    if (nobodyToAnswer()) {
        // Without a screen nobody can give other settings: the reason, and
        // the program ends (its exit code tells the start failed).
        common::showMensajeErr(vm, (why.empty() ? unreachableText(vm) : why) + std::string(kCrLf) +
                                       s.text("cZxSys") + std::string(" Será Cerrado"_w));
        quit(vm);
        return false;
    }
    // A person is there: the reason once, then the settings to change.
    if (!why.empty()) common::showMensajeErr(vm, why);
    std::error_code ec;
    std::filesystem::remove(platform::resolvePath("MYSQL.TXT"), ec);
    auto e = std::make_shared<DsnEntries>();
    e->host = Value(padded(trimmed(s.text("cIp"))));
    e->login = Value(padded(trimmed(s.text("cLogin"))));
    e->password = Value(padded(trimmed(s.text("cPass"))));
    e->port = Value::integer(serverPort(static_cast<std::int64_t>(s.number("nPort", 0))));
    e->sqlDate = Value(padded(platform::cp1252Lower(trimmed(s.text("cSqlDate")))));

    const Value dlg = make(vm, "TDIALOG",
                           {nil, nil, nil, nil, Value(common::mi(vm, std::string("Conexión con MySql-Server"_w), 301)), nil, nil,
                            Value(false), nil, nil, s.get("nGris2"), nil, nil, Value(true), nil, nil, nil,
                            Value::integer(560), Value::integer(380)});
    e->dialog = dlg;
    make(vm, "TBITMAP", {Value::integer(10), Value::integer(10), Value::integer(180), Value::integer(200), nil,
                         Value(platform::pathToText(platform::resolvePath("bitmaps\\caja.bmp"))), Value(true), dlg, nil,
                         nil, Value(false), Value(false), nil, nil, Value(false), nil, Value(true)});
    label(vm, dlg, 12, 230, common::mi(vm, std::string("Nombre del Servidor o Dirección IP"_w), 302));
    entry(vm, dlg, 34, entryBlock(e, &DsnEntries::host), "cIp", 300);
    label(vm, dlg, 64, 230, "Login");
    entry(vm, dlg, 86, entryBlock(e, &DsnEntries::login), "cLogin", 200);
    label(vm, dlg, 116, 230, common::mi(vm, "Puerto", 303));
    entry(vm, dlg, 138, entryBlock(e, &DsnEntries::port), "nPort", 80, Value("9999"));
    label(vm, dlg, 168, 230, common::mi(vm, "Clave", 304));
    entry(vm, dlg, 190, entryBlock(e, &DsnEntries::password), "cPass", 200, nil, true);
    label(vm, dlg, 220, 230, common::mi(vm, "Formato de Fecha", 305));
    entry(vm, dlg, 242, entryBlock(e, &DsnEntries::sqlDate), "cSqlDate", 120);
    make(vm, "TCHECKBOX", {Value::integer(272), Value::integer(230), Value(common::mi(vm, "Revisar Base de Datos", 306)),
                           settingBlock("lChekBD"), dlg, Value::integer(200), Value::integer(20), nil, nil, nil, nil,
                           nil, nil, Value(false), Value(true), nil, nil, nil, Value("lChekBd")});
    make(vm, "TCHECKBOX", {Value::integer(272), Value::integer(440), Value(common::mi(vm, "Crear DSN", 307)),
                           settingBlock("lCreaDsn"), dlg, Value::integer(110), Value::integer(20), nil, nil, nil, nil,
                           nil, nil, Value(false), Value(true), nil, nil, nil, Value("lCreaDsn")});
    std::weak_ptr<DsnEntries> weak = e;
    button(vm, dlg, 305, 230, 100, "Aceptar", [weak](xbase::Vm& v, std::span<const Value>) {
        auto en = weak.lock();
        if (!en) return Value(false);
        bool ok = false;
        kit::prompter().waitWhile(common::mi(v, "Servidor", 300) + ": " + serverAddress(textOf(en->host)),
                                  common::mi(v, "Conectando con MySql-Server", 301),
                                  [&] { ok = checkServer(v, en->host, en->login, en->password, en->port); });
        if (ok) endDialog(v, *en, DsnEntries::End::Accepted);
        return Value(ok);
    });
    button(vm, dlg, 305, 340, 100, "Cerrar ", [weak](xbase::Vm& v, std::span<const Value>) {
        if (auto en = weak.lock()) endDialog(v, *en, DsnEntries::End::Cancelled);
        return Value(false);
    });
    button(vm, dlg, 10, 10, 200, std::string(" Importar Credenciales desde Versión Anterior "_w),
           [weak](xbase::Vm& v, std::span<const Value>) {
               auto en = weak.lock();
               if (en && common::runScriptHook(v, "MYSQLMEMIMPORT", {}).value.logical() )
                   endDialog(v, *en, DsnEntries::End::Imported);
               return Value(false);
           });
    button(vm, dlg, 340, 10, 260, " Descargar Credenciales desde Morvalent Server",
           [](xbase::Vm& v, std::span<const Value>) { return common::runScriptHook(v, "ZXAPTGETCREDENCIALES", {}).value; });
    button(vm, dlg, 340, 280, 200, " Descargar e Instalar MySQL", [](xbase::Vm& v, std::span<const Value>) {
        return common::runScriptHook(v, "MYSQLINSTALLMSI", {}).value;
    });
    vm.send(dlg, "Activate", {nil, nil, nil, Value(true)});
    e->dialog = Value();

    if (e->end == DsnEntries::End::Imported) {
        if (auto saved = readSaved(vm)) applySettings(vm, *saved);
        return true;
    }
    if (e->end == DsnEntries::End::Cancelled) {
        common::showMensajeErr(vm, s.text("cZxSys") + std::string(" Será Cerrado"_w));
        quit(vm);
        return false;
    }
    s.set("cIp", Value(serverAddress(textOf(e->host))));
    s.set("cLogin", Value(trimmed(textOf(e->login))));
    s.set("cPass", Value(trimmed(textOf(e->password))));
    e->password = Value("");
    s.set("cSqlDate", Value(upperTrim(textOf(e->sqlDate))));
    settleDatePattern(vm);
    s.set("nPort", Value::integer(serverPort(e->port.isNumber() ? e->port.int64() : 0)));
    if (s.logical("lCreaDsn", true))
        createDataSources(vm, s.get("cIp"), s.get("cLogin"), s.get("cPass"), nil, {});
    loadDefinitions(vm, nil, false, {});
    return true;
}

// ---- the set-up -----------------------------------------------------------------------------

// MYSQLINI(test flag)
bool mysqlIni(xbase::Vm& vm, bool testOnly) {
    const kit::ZxSettings s(vm);
    loadDefinitions(vm, nil, false, {});
    s.set("cIdTras", Value("MYSQL"));
    callIfThere(vm, "ERRORSYS");
    common::runScriptHook(vm, "MYSQLPREINSTALL", {});

    const bool hadSaved = fileExists("MYSQL.MEM");
    std::optional<MysqlServerSettings> saved = hadSaved ? readSaved(vm) : std::nullopt;
    if (saved) {
        applySettings(vm, *saved);
    } else {
        // The first definition names the server; one that names none keeps
        // what the installation's own settings put there.
        const std::vector<Value> defs = definitionsOf(definitionList(vm));
        if (!defs.empty()) {
            const Value& first = defs.front();
            auto keep = [&](std::string_view member, std::size_t n, std::size_t width) {
                const std::string v = trimmed(definitionText(first, n));
                if (!v.empty()) s.set(member, Value(padded(v, width)));
            };
            keep("cIp", 6, kWide);
            keep("cLogin", 2, 30);
            keep("cPass", 3, 30);
        }
        if (upperTrim(s.text("cIp")).find("LOCALHOST") != std::string::npos) s.set("cIp", Value(padded("127.0.0.1")));
    }
    s.set("nPort", Value::integer(serverPort(static_cast<std::int64_t>(s.number("nPort", 0)))));
    settleDatePattern(vm);
    if (testOnly) return true;

    // The client library is linked into the program: there is no library
    // file to look for.
    bool refused = false;
    if (!fileExists("MYSQL.CHK") || !saved) {
        if (!connectionDialog(vm)) return false;
    } else {
        bool ok = false;
        {
            // Every attempt of the connection is one failure: said once
            // below, not by each attempt.
            const QuietRefusals quiet(vm);
            ok = connectUnderWait(vm, nil, " ");
        }
        if (ok) {
            for (const char* m : {"cIp", "cLogin", "cPass"}) s.set(m, Value(trimmed(s.text(m))));
            touch("MYSQL.CHK");
            return true;
        }
        refused = true;
    }
    touch("MYSQL.CHK");
    if (refused || !connectAndCreate(vm, nil)) {
        if (!connectionDialog(vm, refused ? unreachableText(vm) : std::string())) return false;
        seeToLocalServer(vm, s.text("cIp"));
    }
    return saveSettings(vm);
}

// COPYDIR(source, target): copies what the target lacks, folders included.
bool copyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::create_directories(to, ec);
    for (const auto& entry : std::filesystem::directory_iterator(from, ec)) {
        const std::filesystem::path target = to / entry.path().filename();
        if (entry.is_directory(ec)) {
            copyFolder(entry.path(), target);
        } else if (!std::filesystem::exists(target, ec)) {
            std::filesystem::copy_file(entry.path(), target, ec);
        }
    }
    return true;
}

// ---- registered functions -------------------------------------------------------------------

void fnMysqlIni(Args& a) { a.ret(Value(mysqlIni(a.vm(), a.logical(1, false)))); }
void fnMyDsn(Args& a) { a.ret(Value(connectionDialog(a.vm()))); }
void fnMysqlConect(Args& a) { a.ret(Value(connectAndCreate(a.vm(), a[1]))); }
void fnChkServer(Args& a) { a.ret(Value(checkServer(a.vm(), a[1], a[2], a[3], a[4]))); }
void fnMysqlServer(Args& a) { a.ret(Value(seeToLocalServer(a.vm(), a.text(1)))); }
void fnMysqlRun(Args& a) { a.ret(Value(runLocalServer(a.vm(), a.text(1)))); }
void fnCopyDir(Args& a) {
    a.ret(Value(copyFolder(platform::resolvePath(a.text(1)), platform::resolvePath(a.text(2)))));
}
// The ODBC drivers come with the system's packages: nothing to copy.
void fnMyCopyDll(Args& a) { a.ret(Value(true)); }
void fnMyCreaDsn(Args& a) {
    a.ret(Value(createDataSources(a.vm(), a[1], a[2], a[3], a[4], a.isText(5) ? a.text(5) : std::string_view())));
}
void fnMyCreateDsn(Args& a) {
    std::vector<Value> values;
    if (a.isArray(1)) {
        for (const Value& v : a[1].array().items()) values.push_back(v);
    } else {
        for (int i = 1; i <= a.count(); ++i) values.push_back(a[i]);
    }
    a.ret(Value(createDataSource(a.vm(), values)));
}
void fnPutOdbcIni(Args& a) { a.ret(Value(putOdbcIni(a.vm()))); }

void fnInstallServ(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string url = trimmed(kit::ZxSettings(vm).text("cMySqlUrl"));
    const Value dlg = make(vm, "TDIALOG", {nil, nil, nil, nil, Value("MySQL"), nil, nil, Value(false), nil, nil, nil,
                                           nil, nil, Value(true), nil, nil, nil, Value::integer(480), Value::integer(220)});
    label(vm, dlg, 20, 20,
          std::string("El motor de base de datos no es parte del sistema: instálelo bajo los términos de su fabricante."_w));
    button(vm, dlg, 150, 60, 120, " Instalar ", [url](xbase::Vm& v, std::span<const Value>) {
        if (!url.empty()) callIfThere(v, "SHELLEXECUTE", {nil, Value("open"), Value(url)});
        return Value(true);
    });
    button(vm, dlg, 150, 260, 120, " Cerrar   ", [dlg](xbase::Vm& v, std::span<const Value>) {
        v.send(dlg, "End");
        return Value(true);
    });
    vm.send(dlg, "Activate", {nil, nil, nil, Value(true)});
    a.ret(Value(true));
}

void fnMDebug(Args& a) {
    xbase::Vm& vm = a.vm();
    if (!kit::ZxSettings(vm).logical("lDebug", false)) return a.ret(Value(false));
    kit::prompter().info(std::string(a.text(2)) + std::string(kCrLf) + "Funcion. " + std::string(a.text(3)) +
                             std::string(kCrLf) + std::string(a.text(1)),
                         "Modo Debug esta Activo. oZx:lDebug=.T. ");
    a.ret(Value(true));
}

void fnTrue(Args& a) { a.ret(Value(true)); }

// Engines whose driver this system does not have.
void unsupportedEngine(Args& a, std::string_view engine) {
    common::showMensajeErr(a.vm(), "Motor de base de datos " + std::string(engine) + " no soportado");
    a.ret(Value(false));
}
void fnAdsIni(Args& a) { unsupportedEngine(a, "ADS"); }
void fnMsSqlIni(Args& a) { unsupportedEngine(a, "MSSQL"); }

}  // namespace

Value sqlDateBlock() {
    return Value(xbase::Block::native(
        [](xbase::Vm& vm, std::span<const Value> args) {
            auto num = [&](std::size_t i) {
                return i < args.size() && args[i].isNumber() ? static_cast<int>(args[i].num()) : 0;
            };
            char d[8], m[8], y[8];
            std::snprintf(d, sizeof d, "%02d", num(0));
            std::snprintf(m, sizeof m, "%02d", num(1));
            std::snprintf(y, sizeof y, "%04d", num(2));
            std::string text = kit::ZxSettings(vm).text("cSqlDate");
            auto replace = [&](std::string_view from, std::string_view to) {
                for (std::size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
                    text.replace(p, from.size(), to);
            };
            replace("AAAA", y);
            replace("MM", m);
            replace("DD", d);
            return Value(text);
        },
        "{|nDia, nMes, nAno| ...}"));
}

bool isLocalHost(std::string_view host) noexcept {
    const std::string h = upperTrim(host);
    return h.starts_with("LOCALHOST") || h.starts_with("127.0.0.");
}

bool startPrivateServer(xbase::Vm& vm) {
    const std::string program = trimmed(kit::ZxSettings(vm).text("cMySqlStart"));
    if (program.empty()) return false;
    int status = -1;
    kit::prompter().waitWhile("Instalando Servicio", "Por Favor Espere", [&] {
        try {
            status = platform::runProcess({platform::resolvePath(program).string()});
        } catch (const std::exception&) {
            status = -1;
        }
    });
    return status == 0;
}

void registerMysqlSetup(xbase::Registry& reg) {
    reg.add("MYSQLINI", &fnMysqlIni);
    reg.add("MYDSN", &fnMyDsn);
    reg.add("MYSQLCONECT", &fnMysqlConect);
    reg.add("CHKSERVER", &fnChkServer);
    reg.add("MYSQLSERVER", &fnMysqlServer);
    reg.add("MYSQLRUN", &fnMysqlRun);
    reg.add("COPYDIR", &fnCopyDir);
    reg.add("MYCOPYDLL", &fnMyCopyDll);
    reg.add("MYCREADSN", &fnMyCreaDsn);
    reg.add("MYCREATEDSN", &fnMyCreateDsn);
    reg.add("PUTODBCINI", &fnPutOdbcIni);
    reg.add("INSTALLSERV", &fnInstallServ);
    reg.add("MDEBUG", &fnMDebug);
    reg.add("SAVEINI", &fnTrue);
    reg.add("MYSQLPRIVILEGIOS", &fnTrue);
    reg.add("ADSINI", &fnAdsIni);
    reg.add("MSSQLINI", &fnMsSqlIni);
}

}  // namespace zx::db
