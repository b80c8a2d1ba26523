#include "shell/schema_install.h"

#include <exception>

#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "db/schema/schema.h"
#include "db/schema/schema_sql.h"
#include "kit/zx_settings.h"
#include "platform/path.h"
#include "xbase/args.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::shell {

using xbase::Value;

namespace {

bool run(xbase::Vm& vm, db::ConnectionProtocol& p, const Value& conn, const std::string& statement,
         SchemaInstall& out) {
    if (p.execute(vm, conn, statement, "", Value(false))) return true;
    out.error = "No se pudo ejecutar: " + statement.substr(0, 120);
    return false;
}

}  // namespace

SchemaInstall installSchemaDatabase(xbase::Vm& vm, const std::filesystem::path& file, std::string_view role,
                                    std::string_view dataSource) {
    SchemaInstall out;
    db::schema::Schema schema;
    try {
        schema = db::schema::loadSchemaFile(file);
    } catch (const std::exception& e) {
        out.error = e.what();
        return out;
    }
    const db::schema::Database* database = schema.database(role);
    if (database == nullptr) {
        out.error = "No hay base de datos " + std::string(role) + " en " + file.string();
        return out;
    }
    const Value conn = db::openConnection(vm, dataSource);
    db::ConnectionProtocol* p = conn.isObject() ? db::protocolOf(conn) : nullptr;
    if (p == nullptr) {
        out.error = "No fue posible acceder al DSN: " + std::string(dataSource);
        return out;
    }
    // Texts escaped by the session that runs the statements.
    const auto escape = [&vm, &conn](std::string_view text) {
        const db::MysqlConnection* c = db::connectionOfObject(vm, conn);
        return c != nullptr && c->isConnected() ? c->escape(text) : db::schema::escapeText(text);
    };
    for (const std::string& statement : db::schema::createStatements(*database, escape)) {
        if (!run(vm, *p, conn, statement, out)) return out;
        ++out.tables;
    }
    if (db::schema::dictionaryDatabase(schema) == database) {
        std::vector<db::schema::SeedTable> rows;
        try {
            rows = db::schema::dictionaryRows(schema);
        } catch (const std::exception& e) {
            out.error = e.what();
            return out;
        }
        if (!run(vm, *p, conn, "START TRANSACTION", out)) return out;
        for (const db::schema::SeedTable& table : rows)
            for (const std::string& statement : db::schema::insertStatements(table, escape))
                if (!run(vm, *p, conn, statement, out)) {
                    p->execute(vm, conn, "ROLLBACK", "", Value(false));
                    return out;
                }
        if (!run(vm, *p, conn, "COMMIT", out)) return out;
    }
    out.ok = true;
    return out;
}

void registerSchemaInstall(xbase::Registry& reg) {
    reg.add("ZXSCHEMACREATE", [](xbase::Args& a) {
        if (!a.isText(1) || !a.isText(2)) return a.ret(Value(false));
        const SchemaInstall r = installSchemaDatabase(a.vm(), platform::resolvePath(std::string(a.text(1))), a.text(2),
                                                      a.isText(3) ? a.text(3) : std::string_view());
        if (!r.ok) {
            kit::ZxSettings(a.vm()).set("cMsgOdbc", Value(r.error));
            return a.ret(Value(false));
        }
        a.ret(Value(static_cast<long long>(r.tables)));
    });
}

}  // namespace zx::shell
