#include "db/data_source_access.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/sql_access.h"
#include "db/connection_protocol.h"
#include "db/connection_rows.h"
#include "db/connection_registry.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "db/odbc_session.h"
#include "db/todbc_internal.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Value;

namespace {

class ConnectionAccess final : public common::SqlAccess {
public:
    std::optional<std::vector<common::SqlRow>> rows(xbase::Vm& vm, std::string_view dataSource,
                                                    std::string_view sql) override {
        auto read = select(vm, dataSource, sql);
        if (!read) return std::nullopt;
        return std::move(read->rows);
    }

    bool execute(xbase::Vm& vm, std::string_view dataSource, std::string_view sql) override {
        const Value conn = open(vm, dataSource);
        if (conn.isNil()) return false;
        trace(vm, dataSource, sql);
        if (isOdbcConnection(conn)) {
            ScopedStatement st(sessionOf(conn.object()));
            return st && SQL_SUCCEEDED(executeOn(st.get(), sql));
        }
        MysqlConnection* c = connectionOfObject(vm, conn);
        return c != nullptr && c->run(sql);
    }

    std::string quote(xbase::Vm& vm, std::string_view dataSource, std::string_view text) override {
        return sqlLiteral(vm, open(vm, dataSource), text);
    }

    std::optional<std::vector<std::string>> columns(xbase::Vm& vm, std::string_view dataSource,
                                                    std::string_view table) override {
        if (!common::isPlainSqlName(table)) return std::nullopt;
        auto read = select(vm, dataSource, "SELECT * FROM " + std::string(table) + " WHERE 1 = 0");
        if (!read) return std::nullopt;
        return std::move(read->columns);
    }

private:
    static std::optional<SelectedRows> select(xbase::Vm& vm, std::string_view dataSource, std::string_view sql) {
        const Value conn = open(vm, dataSource);
        if (conn.isNil()) return std::nullopt;
        trace(vm, dataSource, sql);
        return selectRows(vm, conn, sql);
    }
    // The registry's connection of the name, its database selected; NIL
    // when it cannot be opened.
    static Value open(xbase::Vm& vm, std::string_view dataSource) {
        const Value conn = openConnection(vm, dataSource);
        ConnectionProtocol* p = protocolOf(conn);
        if (p == nullptr) return Value();
        p->use(vm, conn);
        return conn;
    }
    static void trace(xbase::Vm& vm, std::string_view dataSource, std::string_view sql) {
        if (statementTraceOn(vm)) traceStatement(vm, "DSN", dataSource, sql);
    }
};

}  // namespace

void installDataSourceAccess(xbase::Vm& vm) { common::setSqlAccess(vm, std::make_shared<ConnectionAccess>()); }

}  // namespace zx::db
