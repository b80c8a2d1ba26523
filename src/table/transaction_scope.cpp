/*
 * Runs a transaction on either a native MySQL connection or an ODBC session, through a small
 * adapter that hides the difference. Two users share it: a scope object for C++ steps, and the
 * begin, commit and rollback that scripts call. They meet in the mark kept on the connection: the
 * script calls open and end it, while a scope that finds a transaction already open sends nothing
 * and records a failure in the mark. A script commit reads that record and turns into a rollback.
 */
#include "table/transaction_scope.h"

#include <sql.h>
#include <sqlext.h>

#include "db/mysql_connection.h"
#include "db/odbc_library.h"
#include "db/odbc_session.h"
#include "platform/codec.h"

namespace zx::table {

using namespace zx::platform::literals;

namespace {

constexpr std::string_view kNoConnection = "No hay conexión con la base de datos"_w;

// The three steps of a transaction on either kind of connection. On ODBC
// the driver's own switch is used (autocommit off, SQLEndTran, autocommit
// on again), so any engine behind the data source follows it.
class Channel {
public:
    explicit Channel(TransactionTarget t) noexcept : t_(t) {}

    // Null only for an empty target. The callers below use the result unchecked, because they
    // first test the target or active_, which stays false for an empty target.
    db::TransactionMark* mark() const noexcept {
        if (t_.mysql != nullptr) return &t_.mysql->transactionMark();
        if (t_.odbc != nullptr) return &t_.odbc->transactionMark();
        return nullptr;
    }

    // Whether a transaction is open that nobody marked: one the server
    // reports, or ODBC autocommit switched off by a script.
    bool openElsewhere() const noexcept {
        if (t_.mysql != nullptr) return t_.mysql->inTransaction();
        if (t_.odbc != nullptr && t_.odbc->isConnected()) {
            // A failed read counts as no open transaction: the value is used only when the driver
            // reports success.
            SQLULEN value = SQL_AUTOCOMMIT_ON;
            const SQLRETURN rc = db::odbc().SQLGetConnectAttr(t_.odbc->dbc(), SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr);
            return SQL_SUCCEEDED(rc) && value == SQL_AUTOCOMMIT_OFF;
        }
        return false;
    }

    bool begin(std::string& error) {
        if (t_.mysql != nullptr) return run("START TRANSACTION", error);
        if (t_.odbc == nullptr || !t_.odbc->isConnected()) return refused(error);
        return odbcOk(db::odbc().SQLSetConnectAttr(t_.odbc->dbc(), SQL_ATTR_AUTOCOMMIT,
                                        reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                      error);
    }

    bool end(bool commit, std::string& error) {
        if (t_.mysql != nullptr) {
            if (run(commit ? "COMMIT" : "ROLLBACK", error)) return true;
            if (commit) {
                // A failed COMMIT is followed by a ROLLBACK so that the connection is not left
                // inside the transaction. The rollback's error goes to a separate string, so the
                // caller still gets the COMMIT's text.
                std::string ignored;
                run("ROLLBACK", ignored);
            }
            return false;
        }
        if (t_.odbc == nullptr || !t_.odbc->isConnected()) return refused(error);
        // The transaction must end before autocommit comes back on, because ODBC commits an open
        // transaction when autocommit is switched on.
        bool ok = odbcOk(db::odbc().SQLEndTran(SQL_HANDLE_DBC, t_.odbc->dbc(), commit ? SQL_COMMIT : SQL_ROLLBACK), error);
        if (!ok && commit) db::odbc().SQLEndTran(SQL_HANDLE_DBC, t_.odbc->dbc(), SQL_ROLLBACK);
        std::string again;
        // Autocommit is switched back on whether or not the end worked. Its error text reaches the
        // caller only if the end succeeded; otherwise the first failure's text stays.
        const bool back = odbcOk(db::odbc().SQLSetConnectAttr(t_.odbc->dbc(), SQL_ATTR_AUTOCOMMIT,
                                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
                                 ok ? error : again);
        return ok && back;
    }

private:
    bool run(const char* sql, std::string& error) {
        if (t_.mysql->run(sql)) return true;
        error = t_.mysql->errorText();
        if (error.empty()) error = std::string(kNoConnection);
        return false;
    }
    bool odbcOk(SQLRETURN rc, std::string& error) {
        if (SQL_SUCCEEDED(rc)) return true;
        error = t_.odbc->connectionDiagnostic().text;
        if (error.empty()) error = "Error ODBC " + std::to_string(rc);
        return false;
    }
    static bool refused(std::string& error) {
        error = std::string(kNoConnection);
        return false;
    }

    TransactionTarget t_;
};

}  // namespace

TransactionScope::TransactionScope(db::MysqlConnection& connection) : target_{&connection, nullptr} { begin(); }

TransactionScope::TransactionScope(db::OdbcSession& session) : target_{nullptr, &session} { begin(); }

TransactionScope::TransactionScope(TransactionTarget target) : target_(target) { begin(); }

void TransactionScope::begin() {
    if (!target_) {
        error_ = std::string(kNoConnection);
        return;
    }
    Channel channel(target_);
    const db::TransactionMark* mark = channel.mark();
    // On MySQL, beginning inside an open transaction would commit it, so the scope joins instead.
    // Joining one already marked failed leaves the scope inactive, with that failure's text in
    // error_.
    if (mark->open || channel.openElsewhere()) {
        joined_ = true;
        active_ = !mark->failed;
        if (mark->failed) error_ = mark->error;
        return;
    }
    // A failure left by an earlier transaction nobody ended is forgotten.
    channel.mark()->end();
    active_ = channel.begin(error_);
}

TransactionScope::~TransactionScope() { rollback(); }

bool TransactionScope::commit() {
    if (!active_) return false;
    // Cleared before anything is sent, so the destructor's rollback does nothing afterwards, even
    // when the commit fails; end() has then tried the rollback itself.
    active_ = false;
    Channel channel(target_);
    if (joined_) {
        const db::TransactionMark* mark = channel.mark();
        if (mark->failed) error_ = mark->error;
        return !mark->failed;
    }
    return channel.end(true, error_);
}

void TransactionScope::rollback() noexcept {
    if (!active_) return;
    try {
        fail(error_.empty() ? "Transacción abandonada"_w : std::string_view(error_));
    } catch (...) {
        active_ = false;
    }
}

void TransactionScope::fail(std::string_view text) noexcept {
    if (!active_) return;
    active_ = false;
    try {
        // rollback() may pass a view of error_ itself, so the text is copied into a temporary
        // before error_ is overwritten.
        error_ = std::string(text);
        Channel channel(target_);
        if (joined_) {
            channel.mark()->fail(error_);
            return;
        }
        std::string ignored;
        channel.end(false, ignored);
    } catch (...) {
    }
}

bool beginScriptTransaction(TransactionTarget target, std::string& error) {
    if (!target) {
        error = std::string(kNoConnection);
        return false;
    }
    Channel channel(target);
    db::TransactionMark* mark = channel.mark();
    if (mark->open) return true;
    // A transaction the server holds unmarked (begun by a statement of a
    // script) becomes the script's: beginning again would commit it.
    if (!channel.openElsewhere() && !channel.begin(error)) return false;
    mark->begin();
    return true;
}

namespace {

bool endScriptTransaction(TransactionTarget target, bool commit, std::string& error) {
    if (!target) {
        error = std::string(kNoConnection);
        return false;
    }
    Channel channel(target);
    db::TransactionMark* mark = channel.mark();
    if (!mark->open) {
        error = std::string("No hay una transacción abierta"_w);
        return false;
    }
    // Both are copied before end(), which makes the mark forget them.
    const bool failed = mark->failed;
    const std::string failure = mark->error;
    mark->end();
    if (failed) {
        // Nothing of a transaction a step failed in is kept.
        const bool back = channel.end(false, error);
        // A caller that asked for a rollback gets that rollback's own result. One that asked for a
        // commit gets false and the failed step's text, whatever the rollback wrote into error.
        if (!commit) return back;
        error = failure;
        return false;
    }
    return channel.end(commit, error);
}

}  // namespace

bool commitScriptTransaction(TransactionTarget target, std::string& error) {
    return endScriptTransaction(target, true, error);
}

bool rollbackScriptTransaction(TransactionTarget target, std::string& error) {
    return endScriptTransaction(target, false, error);
}

// Reads the mark alone, so a transaction begun by a plain statement is not reported until
// beginScriptTransaction has taken it over.
bool scriptTransactionOpen(TransactionTarget target) noexcept {
    if (target.mysql != nullptr) return target.mysql->transactionMark().open;
    if (target.odbc != nullptr) return target.odbc->transactionMark().open;
    return false;
}

}  // namespace zx::table
