// One connection to a MySQL server over the client library.
//
// The connection always talks latin1 (MariaDB's latin1 is Windows-1252,
// the program's own text) and never reconnects by itself: a lost session
// is noticed by its error (2006, 2013) and re-made by the caller, which
// hands the old session's state (SessionState) to the new connection so
// that character set, sql_mode, time zone and database come back.
//
// The password is used for the connect call and not kept here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <mysql.h>

#include "db/transaction_mark.h"

namespace zx::db {

class MysqlStatement;

struct ConnectParams {
    std::optional<std::string> host;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> database;
    std::optional<std::string> socket;
    unsigned port = 0;
    unsigned long clientFlags = 0;
};

// What a session changed after it connected, so that a new connection can
// take it up: the character set, the selected database and the session
// variables the program sets (sql_mode, time_zone).
struct SessionState {
    std::string charset = "latin1";
    std::string database;
    std::vector<std::pair<std::string, std::string>> variables;  // in the order first set

    void setVariable(std::string_view name, std::string_view value);
    const std::string* variable(std::string_view name) const;
};

// Session variables a reconnect re-applies.
bool isRestoredVariable(std::string_view name) noexcept;

class MysqlConnection {
public:
    // A new, unconnected handle; null when the library has no memory.
    static std::unique_ptr<MysqlConnection> create();
    ~MysqlConnection();
    MysqlConnection(const MysqlConnection&) = delete;
    MysqlConnection& operator=(const MysqlConnection&) = delete;

    // The state a successful connect() re-applies (a reconnect).
    void restoreOnConnect(SessionState state);

    bool connect(const ConnectParams& params);
    bool isOpen() const noexcept { return handle_ != nullptr; }
    bool isConnected() const noexcept { return handle_ != nullptr && connected_; }
    // Closes the handle; the last error stays readable.
    void close() noexcept;

    bool ping();
    bool selectDb(std::string_view name);

    // Runs a statement; a result set it gives is left for storeResult()
    // or useResult().
    bool query(std::string_view sql);
    // Runs a statement and discards any result set it gives.
    bool run(std::string_view sql);
    MYSQL_RES* storeResult();
    MYSQL_RES* useResult();
    unsigned fieldCount() const noexcept;
    std::uint64_t affectedRows() const noexcept;
    // The rows an UPDATE found, changed or not ("Rows matched" of the
    // statement's information); nothing after other statements.
    std::optional<std::uint64_t> rowsMatched() const;
    // The value the last INSERT gave an auto-increment column (0: none).
    std::uint64_t insertId() const noexcept;

    // The session's sql_mode (asked once, then followed through the
    // server's session tracking); "" when it cannot be read.
    std::string sqlMode();
    // Whether the session refuses zero dates (NO_ZERO_DATE or
    // NO_ZERO_IN_DATE in its sql_mode): an empty date is then NULL.
    bool refusesZeroDates();
    // The statement whose streamed result occupies the connection: its
    // result is dropped before the connection closes.
    void setStreamOwner(MysqlStatement* owner) noexcept { streamOwner_ = owner; }
    MysqlStatement* streamOwner() const noexcept { return streamOwner_; }

    unsigned errorNumber() const noexcept;
    std::string errorText() const;
    // An error found before the library was asked (a refused name); it
    // answers errorNumber()/errorText() until the next library call.
    void refuse(unsigned code, std::string text);

    // The one road of a text into a statement: the text as an SQL literal,
    // quotes included, appended to `out`. The session escapes it as it
    // stands now (its character set and sql_mode, NO_BACKSLASH_ESCAPES
    // included); without an open session it is written as a hex literal,
    // which reads the same under every mode and character set.
    void appendLiteral(std::string& out, std::string_view text) const;
    std::string literal(std::string_view text) const;
    // The same for a statement that may have no session: hex without one.
    static void appendLiteral(const MysqlConnection* session, std::string& out, std::string_view text);
    static std::string literal(const MysqlConnection* session, std::string_view text);
    // A text as a hex literal of the program's character set: _latin1 X'..'.
    static void appendHexLiteral(std::string& out, std::string_view text);

    // The text escaped for use between quotes in SQL (what a script asks for
    // to write its own literal); statements built here use appendLiteral.
    std::string escape(std::string_view text) const;
    // The same appended to `out`.
    void escapeInto(std::string& out, std::string_view text) const;
    // The same without a connection (single-byte character sets): only for
    // a script that asks for escaped text with no session to ask.
    static std::string escapeWithoutConnection(std::string_view text);
    // Whether escaping works byte by byte here (a single-byte character
    // set with backslash escapes), as the client library itself would.
    bool escapesBytewise() const noexcept;

    std::string host() const;
    std::string user() const;
    std::string database() const;
    std::string unixSocket() const;
    unsigned port() const;
    unsigned long clientFlags() const noexcept { return clientFlags_; }
    unsigned long threadId() const noexcept;

    // The session's state now (for a later reconnect).
    SessionState session() const;

    // Whether the server reports a transaction open on this session (begun
    // by anyone, by a statement or by autocommit switched off).
    bool inTransaction() const noexcept;
    // The transaction a script opened here (ZXSQLBEGIN); cleared on close.
    TransactionMark& transactionMark() noexcept { return transaction_; }

    MYSQL* raw() noexcept { return handle_; }

    // While kept, a database's table list is asked of the server once and
    // answered from memory after that; any CREATE, DROP, ALTER or RENAME
    // sent here, a change of connection and switching keeping off forget it.
    void keepTableLists(bool on);
    const std::vector<std::string>* keptTables(const std::string& database) const;
    void keepTables(const std::string& database, const std::vector<std::string>& names);

private:
    // The session's escape of the text appended; false (nothing appended)
    // when the session cannot escape now.
    bool tryEscapeInto(std::string& out, std::string_view text) const;
    // Whether the session reads statements as latin1, the program's text.
    bool readsProgramText() const noexcept;
    explicit MysqlConnection(MYSQL* handle) noexcept : handle_(handle) {}
    void clearRefusal() noexcept { refusedCode_ = 0; refusedText_.clear(); }
    void trackSession();
    void applyRestore();
    std::string infoText(int what) const;

    MYSQL* handle_ = nullptr;
    bool connected_ = false;
    unsigned long clientFlags_ = 0;
    unsigned refusedCode_ = 0;
    std::string refusedText_;
    unsigned closedCode_ = 0;  // the last error when the handle was closed
    std::string closedText_;
    SessionState session_;
    std::optional<SessionState> restore_;
    MysqlStatement* streamOwner_ = nullptr;
    TransactionMark transaction_;
    bool keepTableLists_ = false;
    std::map<std::string, std::vector<std::string>> tableLists_;
};

}  // namespace zx::db
