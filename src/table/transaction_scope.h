// One InnoDB transaction on a cursor's connection: begun when the scope is
// made, committed by commit(), rolled back when the scope ends without it
// (an error, an early return).
#pragma once

#include <string>

namespace zx::db {
class MysqlConnection;
}

namespace zx::table {

class TransactionScope {
public:
    explicit TransactionScope(db::MysqlConnection& connection);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    // Whether the transaction began.
    bool active() const noexcept { return active_; }
    bool commit();
    void rollback() noexcept;
    // The server's error text of the last step that failed.
    const std::string& error() const noexcept { return error_; }

private:
    db::MysqlConnection& connection_;
    bool active_ = false;
    std::string error_;
};

}  // namespace zx::table
