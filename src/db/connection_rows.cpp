#include "db/connection_rows.h"

#include "db/connection_protocol.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "db/mysql_statement.h"
#include "db/odbc_rows.h"
#include "db/todbc_internal.h"
#include "platform/codec.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Value;

std::optional<std::size_t> SelectedRows::column(std::string_view upperName) const noexcept {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == upperName) return i;
    return std::nullopt;
}

Value SelectedRows::cell(std::size_t row, std::string_view name) const {
    const auto at = column(platform::cp1252Upper(name));
    if (!at || row >= rows.size() || *at >= rows[row].size()) return Value();
    return rows[row][*at];
}

namespace {

std::optional<SelectedRows> nativeRows(MysqlConnection& c, std::string_view sql) {
    MysqlStatement st(0);
    if (!st.open(c, sql)) return std::nullopt;
    SelectedRows out;
    for (std::uint32_t i = 1; i <= st.fieldCount(); ++i) {
        const MYSQL_FIELD* f = st.field(static_cast<int>(i));
        out.columns.push_back(platform::cp1252Upper(f != nullptr ? std::string_view(f->name, f->name_length) : ""));
    }
    out.rows.reserve(st.rowCount());
    st.fetchFromFirst(st.rowCount(), [&](std::size_t) {
        std::vector<Value> row;
        st.loadTypedRow(row);
        out.rows.push_back(std::move(row));
    });
    return out;
}

std::optional<SelectedRows> odbcRows(xbase::Object& o, OdbcSession& session, std::string_view sql) {
    ScopedStatement st(session);
    if (!st || !SQL_SUCCEEDED(executeOn(st.get(), sql))) return std::nullopt;
    const auto columns = describeResult(st.get(), columnOptions(o));
    if (!columns) return std::nullopt;
    SelectedRows out;
    for (const OdbcColumn& c : *columns) out.columns.push_back(platform::cp1252Upper(c.name));
    const SQLRETURN rc = readAllRows(
        st.get(), *columns, [&](std::vector<Value>& values) { out.rows.push_back(std::move(values)); },
        session.getDataExtensions());
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) return std::nullopt;
    return out;
}

}  // namespace

std::optional<SelectedRows> selectRows(xbase::Vm& vm, const Value& connection, std::string_view sql) {
    if (!connection.isObject()) return std::nullopt;
    if (isOdbcConnection(connection)) {
        OdbcSession* session = existingSessionOf(connection);
        if (session == nullptr || !session->isConnected()) return std::nullopt;
        return odbcRows(connection.object(), *session, sql);
    }
    if (ConnectionProtocol* p = protocolOf(connection)) p->use(vm, connection);
    MysqlConnection* c = connectionOfObject(vm, connection);
    if (c == nullptr) return std::nullopt;
    return nativeRows(*c, sql);
}

std::string sqlLiteral(xbase::Vm& vm, const Value& connection, std::string_view text) {
    if (connection.isObject() && isOdbcConnection(connection)) {
        const Value type = vm.send(connection, "cType");
        if (!type.isText() || !platform::cp1252Upper(type.text()).starts_with("MYSQL")) {
            std::string out = "'";
            for (char ch : text) out += ch == '\'' ? std::string("''") : std::string(1, ch);
            return out + "'";
        }
        // A MySQL server behind ODBC: no session here to ask how it reads.
        return MysqlConnection::literal(nullptr, text);
    }
    MysqlConnection* c = connection.isObject() ? connectionOfObject(vm, connection) : nullptr;
    return MysqlConnection::literal(c, text);
}

}  // namespace zx::db
