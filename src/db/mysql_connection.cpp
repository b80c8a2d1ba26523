#include "db/mysql_connection.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "db/mysql_statement.h"

namespace zx::db {

namespace {

constexpr const char* kDefaultCharset = "latin1";
constexpr unsigned kSocketConnectError = 2002;  // CR_CONNECTION_ERROR
constexpr unsigned kHostConnectError = 2003;    // CR_CONN_HOST_ERROR

// The session variables whose changes the server reports after each
// statement (the character set ones drive the charset of a reconnect).
constexpr std::string_view kTrackedVariables =
    "SET SESSION session_track_system_variables = "
    "'autocommit,character_set_client,character_set_connection,character_set_results,time_zone,sql_mode'";

bool isCharsetName(std::string_view name) noexcept {
    if (name.empty() || name.size() > 32) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

const char* cstr(const std::optional<std::string>& s) noexcept { return s ? s->c_str() : nullptr; }

// Whether a statement may change which tables exist: it holds one of the
// words that do anywhere (a procedure called may do it too). A name that
// merely contains such a word costs a kept list, never a wrong answer.
bool changesTables(std::string_view sql) noexcept {
    static constexpr std::array<std::string_view, 5> kWords{"CREATE", "DROP", "ALTER", "RENAME", "CALL"};
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    for (std::size_t i = 0; i < sql.size();) {
        if (!word(sql[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < sql.size() && word(sql[end])) ++end;
        const std::string_view w = sql.substr(i, end - i);
        for (std::string_view k : kWords) {
            if (w.size() == k.size() && std::equal(w.begin(), w.end(), k.begin(), [](char a, char b) {
                    return std::toupper(static_cast<unsigned char>(a)) == b;
                }))
                return true;
        }
        i = end;
    }
    return false;
}

}  // namespace

void SessionState::setVariable(std::string_view name, std::string_view value) {
    for (auto& [n, v] : variables) {
        if (n == name) {
            v = std::string(value);
            return;
        }
    }
    variables.emplace_back(std::string(name), std::string(value));
}

const std::string* SessionState::variable(std::string_view name) const {
    for (const auto& [n, v] : variables)
        if (n == name) return &v;
    return nullptr;
}

bool isRestoredVariable(std::string_view name) noexcept { return name == "sql_mode" || name == "time_zone"; }

std::unique_ptr<MysqlConnection> MysqlConnection::create() {
    MYSQL* handle = mysql_init(nullptr);
    if (handle == nullptr) return nullptr;
    mysql_options(handle, MYSQL_SET_CHARSET_NAME, kDefaultCharset);
    my_bool reconnect = 0;
    mysql_options(handle, MYSQL_OPT_RECONNECT, &reconnect);
    return std::unique_ptr<MysqlConnection>(new MysqlConnection(handle));
}

MysqlConnection::~MysqlConnection() { close(); }

void MysqlConnection::restoreOnConnect(SessionState state) { restore_ = std::move(state); }

bool MysqlConnection::connect(const ConnectParams& p) {
    clearRefusal();
    if (handle_ == nullptr) return false;
    if (restore_ && isCharsetName(restore_->charset))
        mysql_options(handle_, MYSQL_SET_CHARSET_NAME, restore_->charset.c_str());
    const bool ok = mysql_real_connect(handle_, cstr(p.host), cstr(p.user), cstr(p.password), cstr(p.database),
                                       p.port, cstr(p.socket), p.clientFlags) != nullptr;
    connected_ = ok;
    tableLists_.clear();
    if (!ok) {
        // The MariaDB library numbers a refused TCP connection 2002 like a
        // missing local socket; the program tells them apart as the MySQL
        // library did (2003: the server at that address cannot be reached).
        const bool tcp = p.host && !p.host->empty() && *p.host != "localhost";
        if (tcp && mysql_errno(handle_) == kSocketConnectError) refuse(kHostConnectError, mysql_error(handle_));
        return false;
    }
    clientFlags_ = p.clientFlags;
    session_ = SessionState{};
    if (const char* cs = mysql_character_set_name(handle_)) session_.charset = cs;
    if (mysql_real_query(handle_, kTrackedVariables.data(), kTrackedVariables.size()) != 0) {
        // An older server without the tracking: the session still works,
        // only a reconnect cannot take up its variables.
        mysql_ping(handle_);
    }
    if (restore_) applyRestore();
    return true;
}

void MysqlConnection::applyRestore() {
    SessionState s = std::move(*restore_);
    restore_.reset();
    if (!s.database.empty() && database() != s.database) mysql_select_db(handle_, s.database.c_str());
    for (const auto& [name, value] : s.variables) {
        if (!isRestoredVariable(name)) continue;
        run("SET SESSION " + name + " = " + literal(value));
    }
    for (const auto& [name, value] : s.variables)
        if (isRestoredVariable(name)) session_.setVariable(name, value);
}

void MysqlConnection::close() noexcept {
    if (MysqlStatement* owner = std::exchange(streamOwner_, nullptr)) owner->dropStream();
    if (handle_ == nullptr) return;
    closedCode_ = refusedCode_ != 0 ? refusedCode_ : mysql_errno(handle_);
    try {
        closedText_ = refusedCode_ != 0 ? refusedText_ : std::string(mysql_error(handle_));
    } catch (...) {
        closedText_.clear();
    }
    mysql_close(handle_);
    handle_ = nullptr;
    tableLists_.clear();
    connected_ = false;
    transaction_.end();
}

bool MysqlConnection::inTransaction() const noexcept {
    if (handle_ == nullptr || !connected_) return false;
    unsigned int status = 0;
    if (mariadb_get_infov(handle_, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) return false;
    return (status & SERVER_STATUS_IN_TRANS) != 0;
}

bool MysqlConnection::ping() {
    clearRefusal();
    if (handle_ == nullptr) return false;
    connected_ = mysql_ping(handle_) == 0;
    return connected_;
}

bool MysqlConnection::selectDb(std::string_view name) {
    clearRefusal();
    if (handle_ == nullptr) return false;
    const std::string db(name);
    return mysql_select_db(handle_, db.c_str()) == 0;
}

bool MysqlConnection::query(std::string_view sql) {
    clearRefusal();
    if (handle_ == nullptr) return false;
    // A result still being streamed holds the connection: it goes first
    // (its remaining rows are read off), or the server would answer every
    // statement "out of sync" from now on.
    if (MysqlStatement* owner = std::exchange(streamOwner_, nullptr)) owner->dropStream();
    if (!tableLists_.empty() && changesTables(sql)) tableLists_.clear();
    if (mysql_real_query(handle_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) return false;
    if (mysql_field_count(handle_) == 0) trackSession();
    return true;
}

void MysqlConnection::keepTableLists(bool on) {
    keepTableLists_ = on;
    if (!on) tableLists_.clear();
}

const std::vector<std::string>* MysqlConnection::keptTables(const std::string& database) const {
    const auto it = tableLists_.find(database);
    return it == tableLists_.end() ? nullptr : &it->second;
}

void MysqlConnection::keepTables(const std::string& database, const std::vector<std::string>& names) {
    if (keepTableLists_ && !database.empty()) tableLists_.insert_or_assign(database, names);
}

bool MysqlConnection::run(std::string_view sql) {
    if (!query(sql)) return false;
    if (mysql_field_count(handle_) == 0) return true;
    MYSQL_RES* res = mysql_store_result(handle_);
    if (res == nullptr) return mysql_errno(handle_) == 0;
    mysql_free_result(res);
    trackSession();
    return true;
}

MYSQL_RES* MysqlConnection::storeResult() {
    if (handle_ == nullptr) return nullptr;
    MYSQL_RES* res = mysql_store_result(handle_);
    if (res != nullptr) trackSession();
    return res;
}

MYSQL_RES* MysqlConnection::useResult() {
    if (handle_ == nullptr) return nullptr;
    return mysql_use_result(handle_);
}

unsigned MysqlConnection::fieldCount() const noexcept { return handle_ ? mysql_field_count(handle_) : 0; }

std::uint64_t MysqlConnection::affectedRows() const noexcept {
    if (handle_ == nullptr) return 0;
    const my_ulonglong n = mysql_affected_rows(handle_);
    return n == static_cast<my_ulonglong>(-1) ? 0 : n;
}

std::optional<std::uint64_t> MysqlConnection::rowsMatched() const {
    if (handle_ == nullptr) return std::nullopt;
    const char* info = mysql_info(handle_);
    if (info == nullptr) return std::nullopt;
    const std::string_view text(info);
    constexpr std::string_view kMatched = "Rows matched:";
    const auto at = text.find(kMatched);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + kMatched.size();
    while (i < text.size() && text[i] == ' ') ++i;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), n);
    if (ec != std::errc{} || end == text.data() + i) return std::nullopt;
    return n;
}

std::uint64_t MysqlConnection::insertId() const noexcept { return handle_ ? mysql_insert_id(handle_) : 0; }

std::string MysqlConnection::sqlMode() {
    if (const std::string* known = session_.variable("sql_mode")) return *known;
    if (handle_ == nullptr || !query("SELECT @@SESSION.sql_mode")) return {};
    std::string mode;
    if (MYSQL_RES* res = mysql_store_result(handle_)) {
        if (MYSQL_ROW row = mysql_fetch_row(res); row != nullptr && row[0] != nullptr) mode = row[0];
        mysql_free_result(res);
    }
    session_.setVariable("sql_mode", mode);
    return mode;
}

bool MysqlConnection::refusesZeroDates() {
    const std::string mode = sqlMode();
    return mode.find("NO_ZERO_DATE") != std::string::npos || mode.find("NO_ZERO_IN_DATE") != std::string::npos;
}

unsigned MysqlConnection::errorNumber() const noexcept {
    if (refusedCode_ != 0) return refusedCode_;
    if (handle_ == nullptr) return closedCode_;
    return mysql_errno(handle_);
}

std::string MysqlConnection::errorText() const {
    if (refusedCode_ != 0) return refusedText_;
    if (handle_ == nullptr) return closedText_;
    return mysql_error(handle_);
}

void MysqlConnection::refuse(unsigned code, std::string text) {
    refusedCode_ = code;
    refusedText_ = std::move(text);
}

namespace {

// The escape of each byte in a single-byte character set ('\0' when the
// byte stands as it is): what the client library writes after a backslash.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> t{};
    t[static_cast<unsigned char>('\0')] = '0';
    t[static_cast<unsigned char>('\n')] = 'n';
    t[static_cast<unsigned char>('\r')] = 'r';
    t[static_cast<unsigned char>('\\')] = '\\';
    t[static_cast<unsigned char>('\'')] = '\'';
    t[static_cast<unsigned char>('"')] = '"';
    t[0x1a] = 'Z';
    return t;
}();

// The text escaped for a single-byte character set with backslash escapes
// appended to `out`, written straight into its room.
void appendEscapedSingleByte(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.resize(at + 2 * text.size());
    char* w = out.data() + at;
    for (const char c : text) {
        const char e = kEscapes[static_cast<unsigned char>(c)];
        if (e == '\0') {
            *w++ = c;
        } else {
            *w++ = '\\';
            *w++ = e;
        }
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

}  // namespace

bool MysqlConnection::escapesBytewise() const noexcept {
    // The library's own choice, read from the session as it stands now: a
    // multi-byte character set or NO_BACKSLASH_ESCAPES are left to it.
    return handle_ != nullptr && connected_ && handle_->charset != nullptr && handle_->charset->char_maxlen == 1 &&
           (handle_->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) == 0;
}

std::string MysqlConnection::escape(std::string_view text) const {
    std::string out;
    escapeInto(out, text);
    return out;
}

bool MysqlConnection::tryEscapeInto(std::string& out, std::string_view text) const {
    if (escapesBytewise()) {
        appendEscapedSingleByte(out, text);
        return true;
    }
    if (handle_ == nullptr || !connected_) return false;
    const std::size_t at = out.size();
    out.resize(at + text.size() * 2 + 1);
    const unsigned long n =
        mysql_real_escape_string(handle_, out.data() + at, text.data(), static_cast<unsigned long>(text.size()));
    if (n == static_cast<unsigned long>(-1)) {
        out.resize(at);
        return false;
    }
    out.resize(at + n);
    return true;
}

void MysqlConnection::escapeInto(std::string& out, std::string_view text) const {
    if (!tryEscapeInto(out, text)) appendEscapedSingleByte(out, text);
}

bool MysqlConnection::readsProgramText() const noexcept {
    // The charset the server reads statements in (as it reported it last)
    // and the one the library escapes for must both be latin1.
    const auto latin1 = [](std::string_view name) {
        return name.size() == 6 && std::equal(name.begin(), name.end(), "latin1", [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == b;
               });
    };
    return handle_ != nullptr && connected_ && handle_->charset != nullptr && handle_->charset->csname != nullptr &&
           latin1(handle_->charset->csname) && (session_.charset.empty() || latin1(session_.charset));
}

void MysqlConnection::appendLiteral(std::string& out, std::string_view text) const {
    // A session switched to another character set (SET NAMES) would read
    // the program's latin1 bytes as its own: they go as latin1 hex.
    if (!readsProgramText()) return appendHexLiteral(out, text);
    // Without backslash escapes line ends and other control bytes would
    // stand raw in the statement, where its handling on the way (traces,
    // line-end clean-ups) may change them: such a text goes as hex.
    if ((handle_->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0 &&
        std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return appendHexLiteral(out, text);
    const std::size_t at = out.size();
    out += '\'';
    if (tryEscapeInto(out, text)) {
        out += '\'';
        return;
    }
    out.resize(at);
    appendHexLiteral(out, text);
}

std::string MysqlConnection::literal(std::string_view text) const {
    std::string out;
    out.reserve(text.size() + 2);
    appendLiteral(out, text);
    return out;
}

void MysqlConnection::appendLiteral(const MysqlConnection* session, std::string& out, std::string_view text) {
    if (session != nullptr) return session->appendLiteral(out, text);
    appendHexLiteral(out, text);
}

std::string MysqlConnection::literal(const MysqlConnection* session, std::string_view text) {
    std::string out;
    appendLiteral(session, out, text);
    return out;
}

void MysqlConnection::appendHexLiteral(std::string& out, std::string_view text) {
    // The introducer makes it a text of the program's character set (not a
    // binary string), so it compares by the column's collation.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "_latin1 X'";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    out += '\'';
}

std::string MysqlConnection::escapeWithoutConnection(std::string_view text) {
    // The escapes of the client library for a single-byte character set.
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    appendEscapedSingleByte(out, text);
    return out;
}

std::string MysqlConnection::infoText(int what) const {
    if (handle_ == nullptr) return {};
    const char* p = nullptr;
    if (mariadb_get_infov(handle_, static_cast<enum mariadb_value>(what), &p) != 0 || p == nullptr) return {};
    return p;
}

std::string MysqlConnection::host() const { return infoText(MARIADB_CONNECTION_HOST); }
std::string MysqlConnection::user() const { return infoText(MARIADB_CONNECTION_USER); }
std::string MysqlConnection::database() const { return infoText(MARIADB_CONNECTION_SCHEMA); }
std::string MysqlConnection::unixSocket() const { return infoText(MARIADB_CONNECTION_UNIX_SOCKET); }

unsigned MysqlConnection::port() const {
    if (handle_ == nullptr) return 0;
    unsigned int port = 0;
    if (mariadb_get_infov(handle_, MARIADB_CONNECTION_PORT, &port) != 0) return 0;
    return port;
}

unsigned long MysqlConnection::threadId() const noexcept { return handle_ ? mysql_thread_id(handle_) : 0; }

SessionState MysqlConnection::session() const {
    SessionState s = session_;
    s.database = database();
    return s;
}

void MysqlConnection::trackSession() {
    if (handle_ == nullptr) return;
    const char* data = nullptr;
    size_t len = 0;
    if (mysql_session_track_get_first(handle_, SESSION_TRACK_SYSTEM_VARIABLES, &data, &len) != 0) return;
    for (;;) {
        const std::string_view name(data, len);
        if (mysql_session_track_get_next(handle_, SESSION_TRACK_SYSTEM_VARIABLES, &data, &len) != 0) break;
        const std::string_view value(data, len);
        if (name == "character_set_client") {
            if (isCharsetName(value)) session_.charset = std::string(value);
        } else if (isRestoredVariable(name)) {
            session_.setVariable(name, value);
        }
        if (mysql_session_track_get_next(handle_, SESSION_TRACK_SYSTEM_VARIABLES, &data, &len) != 0) break;
    }
}

}  // namespace zx::db
