#include "db/connection_registry.h"

#include <map>

#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/connection_definitions.h"
#include "db/connection_protocol.h"
#include "db/odbc_connect_string.h"
#include "common/messages_translation.h"
#include "kit/zx_settings.h"
#include "db/todbc_class.h"
#include "db/todbc_internal.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using namespace zx::platform::literals;
using xbase::Array;
using xbase::Value;

namespace {

std::map<int, CloseListener>& listeners() {
    static std::map<int, CloseListener> map;
    return map;
}


std::string settingText(xbase::Vm& vm, std::string_view member) { return kit::ZxSettings(vm).text(member); }

// The running script's program, function and line, for the boxes.
std::string scriptPosition(xbase::Vm& vm) {
    return settingText(vm, "cScript") + " Function " + settingText(vm, "cScrFunc") + settingText(vm, "cScrLine");
}

// obj:member := value when the object takes it.
void setMember(xbase::Vm& vm, const Value& obj, std::string_view member, const Value& value) {
    if (!obj.isObject()) return;
    const xbase::Class& cls = obj.object().cls();
    const std::string setter = "_" + std::string(member);
    if (cls.find(vm.symbol(setter)) == nullptr && cls.onError() == nullptr) return;
    vm.send(obj, setter, {value});
}

void notifyClosed(xbase::Vm& vm, const ClosedConnection& closed) {
    // A listener may add or remove listeners: walk a copy.
    const auto current = listeners();
    for (const auto& [number, listener] : current)
        if (listener) listener(vm, closed);
}

// The native path: a database object on the MySQL server connection.
Value openNative(xbase::Vm& vm, const std::string& name, const OpenRequest& r) {
    Value server = r.server.isObject() ? r.server : Value();
    if (!server.isObject()) {
        if (vm.registry().has("MYSQLSTART")) vm.call("MYSQLSTART", {kit::ZxSettings(vm).get("lMySqlError", Value(false))});
        server = kit::ZxSettings(vm).get("oMySqlCon", Value());
    }
    const std::string lower = platform::cp1252Lower(name);
    if (!server.isObject()) {
        showErrorBox(std::string("No hay conexión con el servidor MySQL para "_w) + lower, defaultBoxCaption());
        return Value();
    }
    bool exists = false;
    const Value databases = memberOf(vm, server, "aDataBases");
    if (databases.isArray())
        for (const Value& d : databases.array().items())
            if (d.isText() && platform::cp1252EqualsNoCase(trimBlanks(d.text()), lower)) exists = true;
    if (!exists && vm.send(server, "CreateDB", {Value(lower)}).logical()) kit::ZxSettings(vm).set("lCreateDb", Value(true));
    if (vm.registry().has("MYOPENDATABASE")) return vm.call("MYOPENDATABASE", {Value(lower), Value(false), server});
    // Without the native cursor's cache: a database object of its own.
    if (vm.registry().findClass("TMSDATABASE") == nullptr) {
        showErrorBox("Acceso nativo a MySQL no soportado: " + name, defaultBoxCaption());
        return Value();
    }
    return vm.send(vm.call("TMSDATABASE"), "New", {server, Value(lower), Value(false)});
}

// The ODBC path: the data source of the name, or for a definition of type
// "MSSQL" that names a driver, that driver with the definition's server.
Value openOdbc(xbase::Vm& vm, const std::string& name, const Value* definition, const std::optional<std::string>& user,
               const std::string& password, const std::string& upperType) {
    const std::string lower = platform::cp1252Lower(name);
    const std::string driver = definition ? std::string(trimBlanks(definitionText(*definition, def::Driver))) : "";
    if (upperType != "MSSQL" || driver.empty()) return newOdbcConnection(vm, lower, user, password);
    std::string cs = "DRIVER=" + bracedConnectValue(driver) +
                     ";SERVER=" + connectValue(trimBlanks(definitionText(*definition, def::Server)));
    const Value& port = definition->array().at(def::Port);
    if (port.isNumber() && port.int64() > 0) cs += ";PORT=" + numberText(port.int64());
    cs += ";DATABASE=" + connectValue(trimBlanks(definitionText(*definition, def::Database)));
    if (user) cs += ";UID=" + connectValue(*user);
    cs += ";PWD=" + connectValue(password);
    const Value obj = newOdbcConnectionFromString(vm, cs);
    for (char& c : cs) c = '\0';
    setMember(vm, obj, "cName", Value(lower));
    return obj;
}

}  // namespace

// ---- the registry of a VM --------------------------------------------------------

ConnectionRegistry::ConnectionRegistry(xbase::Vm& vm) : vm_(vm), definitions_(Array::make(0)), open_(Array::make(0)) {}

ConnectionRegistry::~ConnectionRegistry() = default;

ConnectionRegistry* ConnectionRegistry::of(xbase::Vm& vm) noexcept { return vm.findExtension<ConnectionRegistry>(); }

const Value* ConnectionRegistry::findDefinition(std::string_view upperName) const noexcept {
    for (const Value& d : definitions_.array().items())
        if (definitionName(d) == upperName) return &d;
    return nullptr;
}

std::size_t ConnectionRegistry::openCount() const noexcept { return open_.array().size(); }

Value ConnectionRegistry::findOpen(std::string_view name) const {
    for (const Value& pair : open_.array().items())
        if (pair.isArray() && pair.array().size() >= 2 && pair.array().at(1).text() == name) return pair.array().at(2);
    return Value();
}

void ConnectionRegistry::addOpen(std::string_view name, const Value& connection) {
    open_.array().push(Value(Array::of({Value(name), connection})));
}

Value ConnectionRegistry::takeOpen(std::string_view name) {
    auto& items = open_.array().items();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!it->isArray() || it->array().size() < 2 || it->array().at(1).text() != name) continue;
        Value obj = it->array().at(2);
        items.erase(it);
        return obj;
    }
    return Value();
}

std::vector<std::pair<std::string, Value>> ConnectionRegistry::takeAllOpen() {
    std::vector<std::pair<std::string, Value>> out;
    auto& items = open_.array().items();
    for (const Value& pair : items)
        if (pair.isArray() && pair.array().size() >= 2)
            out.emplace_back(std::string(pair.array().at(1).text()), pair.array().at(2));
    items.clear();
    return out;
}

// ---- names ---------------------------------------------------------------------

std::string resolveDataSourceName(xbase::Vm& vm, std::string_view name) {
    const std::string_view given = trimBlanks(name);
    std::string resolved;
    if (given.empty())
        resolved = settingText(vm, "cDsnData");
    else if (given.front() == '<')
        resolved = settingText(vm, "cDsnData");
    else if (given.front() == '.')
        resolved = settingText(vm, "cDsnConfig");
    else if (given.front() == '-')
        resolved = settingText(vm, "cDsnDicc");
    else
        resolved = std::string(given);
    return platform::cp1252Upper(trimBlanks(resolved));
}

// ---- opening and closing ---------------------------------------------------------

Value openConnection(xbase::Vm& vm, const OpenRequest& r) {
    ConnectionRegistry* reg = ConnectionRegistry::of(vm);
    if (reg == nullptr) return Value();
    if (reg->definitions().array().empty()) loadDefinitions(vm, Value(), true, {});

    const std::string name = resolveDataSourceName(vm, r.name);
    if (name.empty()) {
        showErrorBox(common::mi(vm, "Requiere Indicar Base de Datos", 704) + "\r\n" + scriptPosition(vm),
                     "FUNCTION OPENODBC(cDsn");
        return Value();
    }

    std::string user = textOf(r.user);
    std::string password = textOf(r.password);
    std::string type = textOf(r.type);
    std::string path = textOf(r.path);
    std::string engine = textOf(r.engine);
    const Value* found = reg->findDefinition(name);
    const Value definitionHeld = found != nullptr ? *found : Value();
    const Value* definition = found != nullptr ? &definitionHeld : nullptr;
    if (definition != nullptr) {
        user = definitionText(*definition, def::User);
        password = definitionText(*definition, def::Password);
        type = definitionText(*definition, def::Type);
        path = definitionText(*definition, def::Path);
        engine = definitionText(*definition, def::Engine);
    }
    if (password.empty()) {
        user = settingText(vm, "cLogin");
        password = settingText(vm, "cPass");
    }
    const std::optional<std::string> userOrNone =
        trimBlanks(user).empty() ? std::nullopt : std::optional<std::string>(trimBlanks(user));
    password = std::string(trimBlanks(password));
    const std::string objectType = trimBlanks(type).empty() ? settingText(vm, "cTypeBD") : type;

    Value obj = reg->findOpen(name);
    if (obj.isNil()) {
        const std::string upperType = platform::cp1252Upper(trimBlanks(type));
        const bool native = platform::cp1252Upper(trimBlanks(settingText(vm, "cTypeBD"))) == "MYSQL" &&
                            kit::ZxSettings(vm).get("lNativo", Value(true)).logical();
        if (upperType == "ADS" || upperType == "DBF") {
            const std::string reason = "Conexión " + name + " de tipo " + upperType + " no soportado";
            showErrorBox(reason, defaultBoxCaption());
            obj = newRefusedOdbcConnection(vm, platform::cp1252Lower(name), reason);
        } else if (native) {
            obj = openNative(vm, name, r);
        } else {
            obj = openOdbc(vm, name, definition, userOrNone, password, upperType);
        }
        for (char& c : password) c = '\0';
        if (!obj.isObject()) return Value();
        setMember(vm, obj, "cType", Value(objectType));
        setMember(vm, obj, "cPath", Value(path));
        setMember(vm, obj, "lDateAsStr", Value(false));
        setMember(vm, obj, "cEngine", Value(engine));
        // Only what opened is kept: a failed connection is tried again on
        // the next request for the name.
        if (memberOf(vm, obj, "lSuccess").logical()) reg->addOpen(name, obj);
    }
    setMember(vm, obj, "cType", Value(objectType));
    return obj;
}

bool closeConnection(xbase::Vm& vm, std::string_view name, bool remove, const Value& server) {
    ConnectionRegistry* reg = ConnectionRegistry::of(vm);
    if (reg == nullptr) return false;
    if (vm.registry().has("MYCLOSEDATABASE")) vm.call("MYCLOSEDATABASE", {Value(name), Value(remove), server});
    const Value obj = reg->takeOpen(name);
    if (obj.isNil()) return false;
    if (ConnectionProtocol* p = protocolOf(obj))
        p->end(vm, obj);
    else if (obj.isObject())
        vm.send(obj, "End");
    const std::string upper = platform::cp1252Upper(trimBlanks(name));
    const bool dataSource = !upper.empty() && upper == platform::cp1252Upper(trimBlanks(settingText(vm, "cDsnData")));
    notifyClosed(vm, ClosedConnection{std::string(name), dataSource, false});
    return true;
}

void closeAllConnections(xbase::Vm& vm) {
    ConnectionRegistry* reg = ConnectionRegistry::of(vm);
    if (reg == nullptr) return;
    notifyClosed(vm, ClosedConnection{{}, true, true});
    for (auto& [name, obj] : reg->takeAllOpen()) {
        setMember(vm, obj, "lAbort", Value(true));
        if (ConnectionProtocol* p = protocolOf(obj))
            p->end(vm, obj);
        else if (obj.isObject())
            vm.send(obj, "End");
    }
}

int addCloseListener(CloseListener listener) {
    static int next = 0;
    const int number = ++next;
    listeners()[number] = std::move(listener);
    return number;
}

void removeCloseListener(int number) { listeners().erase(number); }

}  // namespace zx::db
