// One InnoDB transaction on a cursor's connection: begun when the scope is
// made, committed by commit(), rolled back when the scope ends without it
// (an error, an early return).
//
// The connection is a native one or an ODBC session. When a transaction is
// already open there (a script began it with ZXSQLBEGIN, or the server
// reports one), the scope joins it: it sends neither BEGIN, COMMIT nor
// ROLLBACK, and a failure inside (fail(), or the scope ending without
// commit()) marks the outer transaction, so that the script's ZXSQLCOMMIT
// answers false and rolls everything back.
#pragma once

#include <string>
#include <string_view>

namespace zx::db {
class MysqlConnection;
class OdbcSession;
}  // namespace zx::db

namespace zx::table {

// Where a transaction runs: a native connection or an ODBC session.
struct TransactionTarget {
    db::MysqlConnection* mysql = nullptr;
    db::OdbcSession* odbc = nullptr;
    explicit operator bool() const noexcept { return mysql != nullptr || odbc != nullptr; }
};

class TransactionScope {
public:
    explicit TransactionScope(db::MysqlConnection& connection);
    explicit TransactionScope(db::OdbcSession& session);
    // Either kind; an empty target begins nothing (active() is false and
    // error() says why).
    explicit TransactionScope(TransactionTarget target);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    // Whether the transaction began (or was joined) and is not ended.
    bool active() const noexcept { return active_; }
    // Whether the scope joined a transaction already open on the connection.
    bool joined() const noexcept { return joined_; }
    // Commits; a joined scope sends nothing and answers whether the outer
    // transaction is still sound.
    bool commit();
    void rollback() noexcept;
    // A step inside failed with this text: rolled back now, or, joined, the
    // outer transaction marked failed with it.
    void fail(std::string_view text) noexcept;
    // The server's error text of the last step that failed.
    const std::string& error() const noexcept { return error_; }

private:
    void begin();

    TransactionTarget target_;
    bool active_ = false;
    bool joined_ = false;
    std::string error_;
};

// The script's own transaction on a connection (ZXSQLBEGIN, ZXSQLCOMMIT,
// ZXSQLROLLBACK). `error` receives the reason of a false answer.
//
// Begins it; one already open there is kept (true, nothing sent).
bool beginScriptTransaction(TransactionTarget target, std::string& error);
// Commits it. A transaction a failed step marked is rolled back instead and
// the answer is false with that step's text; none open: false.
bool commitScriptTransaction(TransactionTarget target, std::string& error);
// Rolls it back; none open: false.
bool rollbackScriptTransaction(TransactionTarget target, std::string& error);
// Whether the script's transaction is open on the connection.
bool scriptTransactionOpen(TransactionTarget target) noexcept;

}  // namespace zx::table
