// The configuration and company databases of the schema description
// (resources/schema/zentrix.schema) on the private test server: each a
// TestDatabase of its own, with every described table and, in the
// configuration database, the data dictionary's rows. Dropped at the end.
//
// Tests using this header link zx_db_schema and PkgConfig::MARIADB.
#pragma once

#include <string>

#include "db/schema/schema.h"
#include "db/schema/schema_apply.h"
#include "support/mariadb_env.h"

namespace zx::test {

inline std::string zentrixSchemaPath() { return std::string(ZX_SOURCE_DIR) + "/resources/schema/zentrix.schema"; }

class ZentrixDatabases {
public:
    // With `create` false the databases stay empty (apply() fills them).
    explicit ZentrixDatabases(bool create = true)
        : schema_(db::schema::loadSchemaFile(zentrixSchemaPath())),
          connection_(connectMysql(MariadbEnv::get(), Transport::Socket)) {
        if (create) {
            apply("config");
            apply("company");
        }
    }

    // Creates what is missing of one database ("config" or "company").
    db::schema::ApplyResult apply(const std::string& role) {
        return db::schema::applyDatabase(connection_.get(), schema_, *schema_.database(role),
                                         database(role).name());
    }

    const db::schema::Schema& schema() const { return schema_; }
    const TestDatabase& config() const { return config_; }
    const TestDatabase& company() const { return company_; }
    const TestDatabase& database(const std::string& role) const { return role == "config" ? config_ : company_; }
    // The connection the databases were made on (no default database).
    MYSQL* connection() const { return connection_.get(); }

private:
    db::schema::Schema schema_;
    TestDatabase config_{"zxcfg"};
    TestDatabase company_{"zxemp"};
    MysqlHandle connection_;
};

}  // namespace zx::test
