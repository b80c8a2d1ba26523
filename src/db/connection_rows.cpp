// Whole results and literals through a connection object of either kind.
#include "db/connection_rows.h"

#include "db/connection_protocol.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "db/mysql_statement.h"
#include "db/todbc_class.h"
#include "db/todbc_internal.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Value;

std::optional<std::size_t> SelectedRows::column(std::string_view name) const {
    const std::string wanted = platform::cp1252Upper(name);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (platform::cp1252Upper(columns[i]) == wanted) return i;
    return std::nullopt;
}

Value SelectedRows::cell(std::size_t row, std::string_view name) const {
    const auto at = column(name);
    if (!at || row >= rows.size() || *at >= rows[row].size()) return Value();
    return rows[row][*at];
}

namespace {

SelectedRows nativeRows(xbase::Vm& vm, const Value& connection, std::string_view sql) {
    SelectedRows out;
    if (ConnectionProtocol* p = protocolOf(connection)) p->use(vm, connection);
    MysqlConnection* c = connectionOfObject(vm, connection);
    if (c == nullptr) {
        out.error = "Sin conexión";
        return out;
    }
    MysqlStatement st(0);
    if (!st.open(*c, sql)) {
        out.error = c->errorText();
        return out;
    }
    for (std::uint32_t i = 1; i <= st.fieldCount(); ++i) {
        const MYSQL_FIELD* f = st.field(static_cast<int>(i));
        out.columns.emplace_back(f != nullptr ? f->name : "");
    }
    while (st.fetch()) {
        std::vector<Value> row;
        st.loadTypedRow(row);
        out.rows.push_back(std::move(row));
    }
    out.ok = true;
    return out;
}

SelectedRows odbcRows(xbase::Vm& vm, const Value& connection, std::string_view sql) {
    SelectedRows out;
    const Value rs = newOdbcResultSet(vm, connection, sql);
    if (!rs.isObject() || vm.send(rs, "lError").logical()) {
        if (rs.isObject()) vm.send(rs, "End", {Value(true)});
        out.error = "La consulta no pudo ejecutarse";
        return out;
    }
    vm.send(rs, "Load");
    const auto count = vm.send(rs, "FCount").int64();
    for (std::int64_t i = 1; i <= count; ++i) out.columns.emplace_back(vm.send(rs, "FieldName", {Value(i)}).text());
    const Value fill = vm.send(rs, "aFill");
    if (fill.isArray())
        for (const Value& r : fill.array().items())
            out.rows.push_back(r.isArray() ? r.array().items() : std::vector<Value>{});
    vm.send(rs, "End", {Value(true)});
    out.ok = true;
    return out;
}

}  // namespace

SelectedRows selectRows(xbase::Vm& vm, const Value& connection, std::string_view sql) {
    if (isOdbcConnection(connection)) return odbcRows(vm, connection, sql);
    return nativeRows(vm, connection, sql);
}

std::string textLiteral(xbase::Vm& vm, const Value& connection, std::string_view text) {
    if (!isOdbcConnection(connection)) {
        if (const MysqlConnection* c = connectionOfObject(vm, connection)) return "'" + c->escape(text) + "'";
        return "'" + MysqlConnection::escapeWithoutConnection(text) + "'";
    }
    const Value type = vm.send(connection, "cType");
    if (type.isText() && platform::cp1252Upper(type.text()).starts_with("MYSQL"))
        return "'" + MysqlConnection::escapeWithoutConnection(text) + "'";
    std::string out = "'";
    for (char ch : text) out += ch == '\'' ? std::string("''") : std::string(1, ch);
    return out + "'";
}

}  // namespace zx::db
