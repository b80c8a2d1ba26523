#include "db/data_source_access.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/sql_access.h"
#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "db/mysql_statement.h"
#include "db/odbc_rows.h"
#include "db/odbc_session.h"
#include "db/todbc_internal.h"
#include "platform/codec.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Value;

namespace {

class ConnectionAccess final : public common::SqlAccess {
public:
    std::optional<std::vector<common::SqlRow>> rows(xbase::Vm& vm, std::string_view dataSource,
                                                    std::string_view sql) override {
        std::vector<common::SqlRow> out;
        const bool ok = onResult(
            vm, dataSource, sql,
            [&](MysqlStatement& st) {
                while (st.fetch()) {
                    common::SqlRow row;
                    st.loadTypedRow(row);
                    out.push_back(std::move(row));
                }
                return true;
            },
            [&](SQLHSTMT st, const std::vector<OdbcColumn>& cols) {
                const SQLRETURN rc =
                    readAllRows(st, cols, [&](std::vector<Value>& row) { out.push_back(std::move(row)); });
                return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
            });
        if (!ok) return std::nullopt;
        return out;
    }

    bool execute(xbase::Vm& vm, std::string_view dataSource, std::string_view sql) override {
        const Value conn = open(vm, dataSource);
        if (conn.isNil()) return false;
        trace(vm, dataSource, sql);
        if (MysqlConnection* c = nativeConnection(vm, conn)) return c->run(sql);
        if (isOdbcConnection(conn)) {
            ScopedStatement st(sessionOf(conn.object()));
            return st && SQL_SUCCEEDED(executeOn(st.get(), sql));
        }
        return false;
    }

    std::string quote(xbase::Vm& vm, std::string_view dataSource, std::string_view text) override {
        const Value conn = open(vm, dataSource);
        MysqlConnection* c = conn.isNil() ? nullptr : nativeConnection(vm, conn);
        return "'" + (c != nullptr ? c->escape(text) : MysqlConnection::escapeWithoutConnection(text)) + "'";
    }

    std::optional<std::vector<std::string>> columns(xbase::Vm& vm, std::string_view dataSource,
                                                    std::string_view table) override {
        if (!common::isPlainSqlName(table)) return std::nullopt;
        std::vector<std::string> names;
        const bool ok = onResult(
            vm, dataSource, "SELECT * FROM " + std::string(table) + " WHERE 1 = 0",
            [&](MysqlStatement& st) {
                for (int i = 1; i <= static_cast<int>(st.fieldCount()); ++i)
                    if (const MYSQL_FIELD* f = st.field(i)) names.push_back(platform::cp1252Upper(f->name));
                return true;
            },
            [&](SQLHSTMT, const std::vector<OdbcColumn>& cols) {
                for (const OdbcColumn& col : cols) names.push_back(platform::cp1252Upper(col.name));
                return true;
            });
        if (!ok) return std::nullopt;
        return names;
    }

private:
    // Runs a query on the data source's connection and hands its result to
    // the reader of that kind of connection; false when it cannot be run.
    template <class Native, class Odbc>
    static bool onResult(xbase::Vm& vm, std::string_view dataSource, std::string_view sql, Native&& native,
                         Odbc&& odbc) {
        const Value conn = open(vm, dataSource);
        if (conn.isNil()) return false;
        trace(vm, dataSource, sql);
        if (MysqlConnection* c = nativeConnection(vm, conn)) {
            MysqlStatement st(0);
            return st.open(*c, sql) && native(st);
        }
        if (!isOdbcConnection(conn)) return false;
        xbase::Object& o = conn.object();
        ScopedStatement st(sessionOf(o));
        if (!st || !SQL_SUCCEEDED(executeOn(st.get(), sql))) return false;
        const auto cols = describeResult(st.get(), columnOptions(o));
        return cols && odbc(st.get(), *cols);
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
    static MysqlConnection* nativeConnection(xbase::Vm& vm, const Value& conn) {
        return isOdbcConnection(conn) ? nullptr : connectionOfObject(vm, conn);
    }
    static void trace(xbase::Vm& vm, std::string_view dataSource, std::string_view sql) {
        if (statementTraceOn(vm)) traceStatement(vm, "DSN", dataSource, sql);
    }
};

}  // namespace

void installDataSourceAccess(xbase::Vm& vm) { common::setSqlAccess(vm, std::make_shared<ConnectionAccess>()); }

}  // namespace zx::db
