#include "table/transaction_scope.h"

#include "db/mysql_connection.h"

namespace zx::table {

TransactionScope::TransactionScope(db::MysqlConnection& connection) : connection_(connection) {
    active_ = connection_.run("START TRANSACTION");
    if (!active_) error_ = connection_.errorText();
}

TransactionScope::~TransactionScope() { rollback(); }

bool TransactionScope::commit() {
    if (!active_) return false;
    active_ = false;
    if (connection_.run("COMMIT")) return true;
    error_ = connection_.errorText();
    connection_.run("ROLLBACK");
    return false;
}

void TransactionScope::rollback() noexcept {
    if (!active_) return;
    active_ = false;
    try {
        connection_.run("ROLLBACK");
    } catch (...) {
    }
}

}  // namespace zx::table
