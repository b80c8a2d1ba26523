// The definition list: reading the connection file (LOADDSN), adding a
// definition (ADD_DSN) and one per company (DSNADDEMP).
//
// The file holds passwords: it is read, never written, and its text is
// shown only with the password values left out. A file that users other
// than its owner may read is reported once per run in the connection trace.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/connection_definitions.h"
#include "db/connection_registry.h"
#include "db/connection_trace.h"
#include "common/messages_translation.h"
#include "kit/zx_settings.h"
#include "db/todbc_class.h"
#include "db/todbc_internal.h"
#include "kit/prompter.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using namespace zx::platform::literals;
using xbase::Array;
using xbase::Value;

namespace {

constexpr std::string_view kDefaultConnectionFile = "ZX\\ODBC.INI";


void warnWhenReadableByOthers(const std::filesystem::path& p, std::string_view fileText) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return;
    const unsigned mode = st.st_mode & 07777u;
    if ((mode & (S_IRGRP | S_IROTH)) == 0) return;
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", mode);
    traceConnectionOnce(p.string(),
                        std::string("El archivo de conexiones "_w) + std::string(fileText) +
                            std::string(" guarda contraseñas y lo pueden leer otros usuarios (permisos "_w) + octal +
                            "): conviene dejarlo en 0600");
}

Array& listOf(ConnectionRegistry& reg) { return reg.definitions().array(); }

}  // namespace

Value loadDefinitions(xbase::Vm& vm, const Value& file, bool reset, std::string_view name) {
    ConnectionRegistry* reg = ConnectionRegistry::of(vm);
    if (reg == nullptr) return Value(Array::make(0));
    Array& list = listOf(*reg);
    if (reset) list.items().clear();

    std::string fileText = file.isText() ? std::string(trimBlanks(file.text())) : std::string();
    if (fileText.empty()) fileText = std::string(trimBlanks(kit::ZxSettings(vm).text("cFileOdbc")));
    if (fileText.empty()) fileText = std::string(kDefaultConnectionFile);

    std::string text;
    std::filesystem::path path;
    bool readable = false;
    try {
        path = platform::resolvePath(fileText);
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            text = platform::readFile(path);
            readable = true;
        }
    } catch (const std::exception&) {
        readable = false;
    }
    if (!readable) {
        kit::prompter().alert(common::mi(vm, "No se Encontró "_w, 701) + fileText);
        return reg->definitions();
    }
    warnWhenReadableByOthers(path, fileText);

    ConnectionFileContents contents = parseConnectionFile(text, kit::ZxSettings(vm).get("nPort", Value()));
    const std::string renamed = platform::cp1252Upper(trimBlanks(name));
    for (ConnectionDefinition& d : contents.definitions) {
        if (!renamed.empty()) d.name = renamed;
        list.push(definitionValue(d));
    }
    if (contents.firstEngine && kit::ZxSettings(vm).get("cDbEngine", Value()).isNil())
        kit::ZxSettings(vm).set("cDbEngine", Value(*contents.firstEngine));

    const std::string config = kit::ZxSettings(vm).text("cDsnConfig");
    const std::string configName = upperTrimmed(config);
    if (!configName.empty() && reg->findDefinition(configName) == nullptr) {
        showErrorBox(
            config + common::mi(vm, " no estan Definido ", 702) + fileText,
            defaultBoxCaption());
        showErrorBox(shownConnectionText(text), common::mi(vm, "Archivo ", 703) + fileText);
    }
    for (char& c : text) c = '\0';
    return reg->definitions();
}

Value addDefinition(xbase::Vm& vm, std::span<const Value> values) {
    ConnectionRegistry* reg = ConnectionRegistry::of(vm);
    if (reg == nullptr) return Value(Array::make(0));
    const std::string name = values.empty() ? std::string() : upperTrimmed(textOf(values[0].deref()));
    if (name.empty() || reg->findDefinition(name) != nullptr) return reg->definitions();
    auto d = Array::make(12);
    d->at(def::Name) = Value(name);
    for (std::size_t i = 2; i <= 12; ++i)
        if (i <= values.size()) d->at(i) = values[i - 1].deref();
    listOf(*reg).push(Value(d));
    return reg->definitions();
}

namespace {

// The rows of the company table: {EMP_BD, EMP_DSN, EMP_NOMBRE, EMP_CLAVE,
// EMP_LOGIN} each, through the table cursor when the program has it, else
// on the configuration connection.
std::vector<Value> companyRows(xbase::Vm& vm) {
    static constexpr std::string_view kSql = "SELECT EMP_BD,EMP_DSN,EMP_NOMBRE,EMP_CLAVE,EMP_LOGIN FROM ZXEMPRESA";
    Value rows;
    if (vm.registry().has("OPENTABLE")) {
        const Value cursor = vm.call("OPENTABLE", {Value(kSql)});
        rows = memberOf(vm, cursor, "aDataFill");
        if (cursor.isObject()) vm.send(cursor, "End");
    } else {
        const Value conn = openConnection(vm, ".");
        if (isOdbcConnection(conn) && memberOf(vm, conn, "lSuccess").logical()) {
            const Value rs = newOdbcResultSet(vm, conn, kSql);
            if (rs.isObject()) {
                vm.send(rs, "Load");
                rows = memberOf(vm, rs, "aFill");
                vm.send(rs, "End");
            }
        }
    }
    return rows.isArray() ? rows.array().items() : std::vector<Value>{};
}

std::string cell(const Value& row, std::size_t n) {
    if (!row.isArray() || !row.array().inRange(static_cast<std::int64_t>(n))) return {};
    return upperTrimmed(textOf(row.array().at(n)));
}

}  // namespace

Value addCompanyDefinitions(xbase::Vm& vm) {
    ConnectionRegistry* reg = ConnectionRegistry::of(vm);
    if (reg == nullptr) return Value(Array::make(0));
    loadDefinitions(vm, Value(), true, {});
    Array& list = listOf(*reg);
    if (list.empty() || !list.at(1).isArray()) return reg->definitions();
    const Value first = list.at(1);
    const std::string user = std::string(definitionText(first, def::User));
    const std::string password = std::string(definitionText(first, def::Password));
    for (const Value& row : companyRows(vm)) {
        Value copy(first.array().copy());
        Array& d = copy.array();
        const std::string login = cell(row, 5);
        const std::string key = cell(row, 4);
        d.at(def::Name) = Value(cell(row, 2));
        d.at(def::User) = Value(login.empty() ? upperTrimmed(user) : login);
        d.at(def::Password) = Value(key.empty() ? upperTrimmed(password) : key);
        d.at(def::Database) = Value(cell(row, 1));
        d.at(def::Description) = Value(cell(row, 3));
        list.push(copy);
    }
    return reg->definitions();
}

}  // namespace zx::db
