/*
 * Sends one SQL statement on a connection object and reports the outcome as a StatementResult.
 * runStatement picks the path by the kind of connection: a TOdbc goes through its protocol and
 * leaves its errors in the object's aErrors list, while a native one runs on its MysqlConnection,
 * which holds the error text itself. runInTransaction wraps that same call in a TransactionScope,
 * so a success is reported after the scope has committed.
 */
#include "table/statement_runner.h"

#include "db/class_support.h"
#include "db/connection_protocol.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "db/todbc_internal.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "table/transaction_functions.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::table {

using namespace zx::platform::literals;
using xbase::Value;

namespace {

// The driver's text of the last entry of a TOdbc's error list ("Class:
// S1000, Error: text" gives the text).
std::string lastOdbcError(xbase::Vm& vm, const Value& connection) {
    const Value list = db::memberOf(vm, connection, "aErrors");
    if (!list.isArray() || list.array().empty()) return {};
    // Positions count from 1, so at(size()) is the last entry and at(3) below needs at least three
    // elements.
    const Value& last = list.array().at(list.array().size());
    if (!last.isArray() || last.array().size() < 3) return {};
    std::string detail(last.array().at(3).text());
    const std::size_t at = detail.find("Error: ");
    return at == std::string::npos ? detail : detail.substr(at + 7);
}

}  // namespace

StatementResult runStatement(xbase::Vm& vm, const Value& connection, std::string_view sql, std::string_view label) {
    StatementResult r;
    db::ConnectionProtocol* p = db::protocolOf(connection);
    if (p == nullptr) {
        r.error = std::string("No hay conexión con la base de datos"_w);
        return r;
    }
    if (db::isOdbcConnection(connection)) {
        const Value list = db::memberOf(vm, connection, "aErrors");
        // The list can still hold errors of earlier statements. Its size before the call tells
        // whether this one added an entry; without that, an old error could be reported as the new
        // one.
        const std::size_t before = list.isArray() ? list.array().size() : 0;
        r.ok = p->execute(vm, connection, sql, label, Value());
        if (!r.ok) {
            const Value after = db::memberOf(vm, connection, "aErrors");
            if (after.isArray() && after.array().size() != before) r.error = lastOdbcError(vm, connection);
            // Covers a refusal that left no new entry or an empty text, so a failed result here
            // still has a message.
            if (r.error.empty()) r.error = "Sentencia rechazada";
        }
        return r;
    }
    p->use(vm, connection);
    db::MysqlConnection* c = db::connectionOfObject(vm, connection);
    if (c == nullptr || !c->isConnected()) {
        r.error = std::string("No hay conexión con el servidor MySQL"_w);
        return r;
    }
    // Traced before running, so a statement the server refuses is in the trace as well.
    if (db::statementTraceOn(vm)) db::traceStatement(vm, "SQL", label, sql);
    r.ok = c->run(sql);
    if (!r.ok) r.error = c->errorText();
    return r;
}

StatementResult runInTransaction(xbase::Vm& vm, const Value& connection, std::string_view sql, std::string_view label) {
    TransactionScope scope(transactionTargetOf(vm, connection));
    // Without an active scope the statement is not sent at all.
    if (!scope.active()) return {false, scope.error()};
    StatementResult r = runStatement(vm, connection, sql, label);
    if (!r) {
        scope.fail(r.error);
        return r;
    }
    // An accepted statement still counts as failed when the commit is refused, and the scope's
    // error is returned in place of the result.
    if (!scope.commit()) return {false, scope.error()};
    return r;
}

}  // namespace zx::table
