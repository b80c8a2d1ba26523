// zxschema: the databases of the schema description, as SQL or on a server.
//
//   zxschema [options] check            reads the description and counts
//   zxschema [options] ddl   [role...]  CREATE statements
//   zxschema [options] seed             the data dictionary's rows
//   zxschema [options] sql   [role...]  both, as one script for a client
//   zxschema [options] apply [role...]  creates the databases on a server
//
// Without roles every database of the description is meant. Options:
//   --schema FILE        the description (else $ZX_SCHEMA, else the source tree's)
//   --name ROLE=NAME     the database name of a role (else the description's)
//   --env-file FILE      connection lines KEY=VALUE: ZX_MYSQL_HOST, ZX_MYSQL_PORT,
//                        ZX_MYSQL_SOCKET, ZX_MYSQL_USER, ZX_MYSQL_PASSWORD
//   --host H --port N --socket PATH --user U   (a socket is used when known,
//                        unless --host is given)
//   --no-seed            apply: tables only
// The same ZX_MYSQL_* variables of the environment are the defaults. The
// password is read only from ZX_MYSQL_PASSWORD (environment or file), never
// from the command line, where other users could see it.
//
// Printed SQL is UTF-8 and starts with SET NAMES utf8mb4; messages go to
// standard error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include <mysql.h>

#include "db/schema/schema.h"
#include "db/schema/schema_apply.h"
#include "db/schema/schema_sql.h"
#include "platform/codec.h"
#include "platform/text_file.h"

namespace {

namespace sc = zx::db::schema;

struct Connection {
    std::map<std::string, std::string> values;  // ZX_MYSQL_* keys

    std::optional<std::string> get(const std::string& key) const {
        const auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
};

struct Options {
    std::string schemaPath;
    std::map<std::string, std::string> names;
    Connection connection;
    bool seed = true;
    bool tcp = false;  // --host given: TCP even when a socket is known
    std::string command;
    std::vector<std::string> roles;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const char* const kConnectionKeys[] = {"ZX_MYSQL_HOST", "ZX_MYSQL_PORT", "ZX_MYSQL_SOCKET", "ZX_MYSQL_USER",
                                       "ZX_MYSQL_PASSWORD"};

void say(const std::string& cp1252) {
    const std::string utf8 = zx::platform::cp1252ToUtf8(cp1252);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fputc('\n', stderr);
}

void readEnvFile(const std::string& path, Connection& c) {
    int number = 0;
    for (const std::string& line : zx::platform::readTextLines(path)) {
        ++number;
        if (line.empty() || line.front() == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            throw UsageError(path + ":" + std::to_string(number) + ": se espera CLAVE=VALOR");
        const std::string key = line.substr(0, eq);
        for (const char* known : kConnectionKeys)
            if (key == known) c.values[key] = line.substr(eq + 1);
    }
}

Options parse(int argc, char** argv) {
    Options o;
    for (const char* key : kConnectionKeys)
        if (const char* v = std::getenv(key)) o.connection.values[key] = v;
    if (const char* v = std::getenv("ZX_SCHEMA"); v != nullptr && *v != '\0') o.schemaPath = v;
    std::map<std::string, std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError("falta el valor de " + a);
            return argv[++i];
        };
        if (a == "--schema") o.schemaPath = value();
        else if (a == "--env-file") readEnvFile(value(), o.connection);
        else if (a == "--host") {
            given["ZX_MYSQL_HOST"] = value();
            o.tcp = true;
        }
        else if (a == "--port") given["ZX_MYSQL_PORT"] = value();
        else if (a == "--socket") given["ZX_MYSQL_SOCKET"] = value();
        else if (a == "--user") given["ZX_MYSQL_USER"] = value();
        else if (a == "--no-seed") o.seed = false;
        else if (a == "--name") {
            const std::string pair = value();
            const auto eq = pair.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size())
                throw UsageError("--name espera PAPEL=NOMBRE, no " + pair);
            o.names[pair.substr(0, eq)] = pair.substr(eq + 1);
        } else if (!a.empty() && a.front() == '-') throw UsageError("opción desconocida " + a);
        else if (o.command.empty()) o.command = a;
        else o.roles.push_back(a);
    }
    for (auto& [k, v] : given) o.connection.values[k] = v;
    if (o.schemaPath.empty()) o.schemaPath = ZX_DEFAULT_SCHEMA;
    if (o.command != "check" && o.command != "ddl" && o.command != "seed" && o.command != "sql" &&
        o.command != "apply")
        throw UsageError(o.command.empty() ? "falta la orden" : "orden desconocida " + o.command);
    return o;
}

std::vector<const sc::Database*> selected(const sc::Schema& schema, const Options& o) {
    std::vector<const sc::Database*> out;
    if (o.roles.empty())
        for (const sc::Database& d : schema.databases) out.push_back(&d);
    for (const std::string& role : o.roles) {
        const sc::Database* d = schema.database(role);
        if (d == nullptr) throw UsageError("la descripción no tiene la base de datos " + role);
        out.push_back(d);
    }
    for (const auto& [role, name] : o.names)
        if (schema.database(role) == nullptr) throw UsageError("--name: la descripción no tiene el papel " + role);
    return out;
}

std::string nameOf(const sc::Database& d, const Options& o) {
    const auto it = o.names.find(d.role);
    return it == o.names.end() ? d.defaultName : it->second;
}

void print(const std::string& cp1252) {
    const std::string utf8 = zx::platform::cp1252ToUtf8(cp1252);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

std::string seedScript(const sc::Schema& schema) {
    std::string out = "START TRANSACTION;\n";
    for (const sc::SeedTable& rows : sc::dictionaryRows(schema))
        for (const std::string& sql : sc::insertStatements(rows)) out += sql + ";\n";
    return out + "COMMIT;\n";
}

int check(const sc::Schema& schema) {
    for (const sc::Database& d : schema.databases) {
        std::size_t columns = 0;
        for (const sc::Table& t : d.tables) columns += t.columns.size();
        say(d.role + " (" + d.defaultName + "): " + std::to_string(d.tables.size()) + " tablas, " +
            std::to_string(columns) + " columnas");
    }
    for (const sc::SeedTable& rows : sc::dictionaryRows(schema))
        say(rows.table + ": " + std::to_string(rows.rows.size()) + " filas");
    return 0;
}

int apply(const sc::Schema& schema, const std::vector<const sc::Database*>& databases, const Options& o) {
    const Connection& c = o.connection;
    const auto user = c.get("ZX_MYSQL_USER");
    if (!user || user->empty()) throw UsageError("falta el usuario (--user o ZX_MYSQL_USER)");
    std::unique_ptr<MYSQL, decltype(&mysql_close)> mysql(mysql_init(nullptr), &mysql_close);
    if (!mysql) throw std::runtime_error("sin memoria para la conexion");
    unsigned port = 0;
    if (const auto p = c.get("ZX_MYSQL_PORT"); p && !p->empty()) {
        try {
            port = static_cast<unsigned>(std::stoul(*p));
        } catch (const std::exception&) {
            throw UsageError("el puerto no es un número: " + *p);
        }
    }
    const auto socket = c.get("ZX_MYSQL_SOCKET");
    const auto host = c.get("ZX_MYSQL_HOST");
    const auto password = c.get("ZX_MYSQL_PASSWORD");
    const bool useSocket = socket && !socket->empty() && !o.tcp;
    mysql_options(mysql.get(), MYSQL_SET_CHARSET_NAME, "latin1");
    const std::string hostName = useSocket ? "localhost" : host.value_or("127.0.0.1");
    if (!mysql_real_connect(mysql.get(), hostName.c_str(), user->c_str(), password ? password->c_str() : nullptr,
                            nullptr, port, useSocket ? socket->c_str() : nullptr, 0))
        throw std::runtime_error(std::string("no se pudo conectar con el servidor: ") + mysql_error(mysql.get()));
    sc::ApplyOptions options;
    options.seed = o.seed;
    for (const sc::Database* d : databases) {
        const std::string name = nameOf(*d, o);
        const sc::ApplyResult r = sc::applyDatabase(mysql.get(), schema, *d, name, options);
        say(name + ": " + std::to_string(r.tables) + " tablas, " + std::to_string(r.rowsAdded) +
            " filas nuevas del diccionario");
    }
    return 0;
}

int run(int argc, char** argv) {
    const Options o = parse(argc, argv);
    const sc::Schema schema = sc::loadSchemaFile(o.schemaPath);
    const std::vector<const sc::Database*> databases = selected(schema, o);
    if (o.command == "check") return check(schema);
    if (o.command == "apply") return apply(schema, databases, o);
    std::string out = "SET NAMES utf8mb4;\n";
    const sc::Database* dictionary = sc::dictionaryDatabase(schema);
    for (const sc::Database* d : databases) {
        const std::string name = nameOf(*d, o);
        const bool seedHere = d == dictionary && o.command != "ddl";
        if (o.command == "seed" && !seedHere) continue;
        out += "\n" + sc::createDatabaseStatement(name) + ";\nUSE " + sc::quoteName(name) + ";\n";
        if (o.command != "seed")
            for (const std::string& sql : sc::createStatements(*d)) out += sql + ";\n";
        if (seedHere) out += seedScript(schema);
    }
    print(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        say(zx::platform::utf8ToCp1252(e.what()));
        say("uso: zxschema [--schema ARCHIVO] [--name PAPEL=NOMBRE] [--env-file ARCHIVO] [--host H] "
            "[--port N] [--socket RUTA] [--user U] [--no-seed] check|ddl|seed|sql|apply [papel...]");
        return 2;
    } catch (const std::exception& e) {
        say(e.what());
        return 1;
    }
}
