#include "db/mysql_catalog.h"

#include "db/mysql_connection.h"
#include "db/mysql_statement.h"
#include "db/sql_identifier.h"
#include "platform/codec.h"

namespace zx::db {

using namespace zx::platform::literals;

namespace {

std::optional<std::string> quotedOrRefused(MysqlConnection& c, std::string_view name) {
    auto quoted = quoteIdentifier(name);
    if (!quoted) c.refuse(kWrongNameError, std::string("Nombre de base de datos no válido"_w));
    return quoted;
}

}  // namespace

std::optional<std::vector<std::string>> listFirstColumn(MysqlConnection& c, std::string_view sql) {
    if (!c.query(sql)) return std::nullopt;
    if (c.fieldCount() == 0) return std::vector<std::string>{};
    ResultPtr res(c.storeResult());
    if (!res) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(mysql_num_rows(res.get()));
    while (MYSQL_ROW row = mysql_fetch_row(res.get())) {
        const unsigned long* len = mysql_fetch_lengths(res.get());
        out.emplace_back(row[0] ? std::string(row[0], len[0]) : std::string());
    }
    return out;
}

std::optional<std::vector<std::string>> listDatabases(MysqlConnection& c) {
    return listFirstColumn(c, "SHOW DATABASES");
}

std::optional<std::vector<std::string>> listTables(MysqlConnection& c, const std::optional<std::string>& database) {
    const std::string name = database ? *database : c.database();
    if (const std::vector<std::string>* kept = c.keptTables(name)) return *kept;
    std::optional<std::vector<std::string>> names;
    if (!database) {
        names = listFirstColumn(c, "SHOW TABLES");
    } else {
        const auto quoted = quotedOrRefused(c, *database);
        if (!quoted) return std::vector<std::string>{};
        names = listFirstColumn(c, "SHOW TABLES FROM " + *quoted);
    }
    if (names) c.keepTables(name, *names);
    return names;
}

bool createDatabase(MysqlConnection& c, std::string_view name) {
    const auto quoted = quotedOrRefused(c, name);
    return quoted && c.run("CREATE DATABASE " + *quoted);
}

bool dropDatabase(MysqlConnection& c, std::string_view name) {
    const auto quoted = quotedOrRefused(c, name);
    return quoted && c.run("DROP DATABASE " + *quoted);
}

}  // namespace zx::db
