// The driver-manager side of one ODBC connection object: its environment,
// its connection and the statements allocated on it.
//
// It travels in the connection object as an opaque pointer value, so that
// scripts see only the handle numbers. When the object goes, the session
// frees its statements, disconnects and frees the connection and the
// environment, in that order. The password of the connect is not kept.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/odbc_handles.h"
#include "db/transaction_mark.h"
#include "xbase/value.h"

namespace zx::db {

class OdbcSession : public xbase::Handle {
public:
    // Its handles are numbered in `table` (its program's).
    explicit OdbcSession(std::shared_ptr<OdbcHandleTable> table) noexcept : table_(std::move(table)) {}
    ~OdbcSession() override { end(); }
    OdbcSession(const OdbcSession&) = delete;
    OdbcSession& operator=(const OdbcSession&) = delete;

    std::string_view typeName() const noexcept override { return "ODBCSESSION"; }

    // Allocates the environment and the connection; false when the driver
    // manager gives none or cannot be loaded (openError() then says why).
    bool open();
    const std::string& openError() const noexcept { return openError_; }
    bool isOpen() const noexcept { return static_cast<bool>(dbc_); }

    // Connects without prompting. The completed connect string the driver
    // manager answers goes to `completed`.
    SQLRETURN connect(std::string_view connectString, std::string& completed);
    bool isConnected() const noexcept { return connected_; }

    // Frees the statements, disconnects, frees the connection and the
    // environment. The session can be opened again afterwards.
    void end() noexcept;

    SQLHENV env() const noexcept { return env_.get(); }
    SQLHDBC dbc() const noexcept { return dbc_.get(); }
    std::int64_t envId() const noexcept { return env_.id(); }
    std::int64_t dbcId() const noexcept { return dbc_.id(); }
    OdbcDiagnostic connectionDiagnostic() const { return dbc_.diagnostic(); }
    // The driver's quote character for names ("`", "\""), asked once per
    // connect; "" when the driver has none.
    const std::string& identifierQuote();
    // What the driver allows of SQLGetData (SQL_GETDATA_EXTENSIONS bits:
    // SQL_GD_ANY_COLUMN, SQL_GD_BOUND...); asked once per connect.
    SQLUINTEGER getDataExtensions();

    // The database the connection works in (the driver's current catalog);
    // empty when the driver names none. Catalog calls are limited to it, so
    // tables of other databases on the same server are never listed.
    std::string currentCatalog();

    // A new statement on the connection: its number, 0 when none was given.
    std::int64_t newStatement();
    // One of this session's statements; null for any other number.
    SQLHSTMT statement(std::int64_t id) const noexcept;
    void dropStatement(std::int64_t id) noexcept;
    std::size_t statementCount() const noexcept { return statements_.size(); }

    // The transaction a script opened on this connection (ZXSQLBEGIN);
    // cleared when the session ends.
    TransactionMark& transactionMark() noexcept { return transaction_; }

private:
    std::shared_ptr<OdbcHandleTable> table_;
    OdbcHandle env_;
    OdbcHandle dbc_;
    std::unordered_map<std::int64_t, OdbcHandle> statements_;
    bool connected_ = false;
    std::string openError_;
    std::optional<std::string> quote_;
    std::optional<SQLUINTEGER> getDataExtensions_;
    TransactionMark transaction_;
};

// A statement of a session, freed when the guard goes (for the statements a
// method allocates for itself).
class ScopedStatement {
public:
    explicit ScopedStatement(OdbcSession& s) : session_(s), id_(s.newStatement()) {}
    ~ScopedStatement() { session_.dropStatement(id_); }
    ScopedStatement(const ScopedStatement&) = delete;
    ScopedStatement& operator=(const ScopedStatement&) = delete;
    std::int64_t id() const noexcept { return id_; }
    SQLHSTMT get() const noexcept { return session_.statement(id_); }
    explicit operator bool() const noexcept { return id_ != 0; }

private:
    OdbcSession& session_;
    std::int64_t id_;
};

}  // namespace zx::db
