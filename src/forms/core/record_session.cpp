#include "forms/core/record_session.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <set>

#include <mysql.h>

#include "db/mysql_connection.h"
#include "platform/codec.h"

namespace zx::forms::core {

using namespace platform::literals;

namespace {

constexpr unsigned kDeadlock = 1213;
constexpr unsigned kLockWait = 1205;
constexpr unsigned kDuplicate = 1062;

std::string_view trimmed(std::string_view s) noexcept {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

bool allDigits(std::string_view s) noexcept {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

std::string quoted(const db::MysqlConnection& c, std::string_view text) { return "'" + c.escape(text) + "'"; }

std::string failureText(db::MysqlConnection& c) {
    std::string text = c.errorText();
    if (text.empty()) text = "No hay conexión con la base de datos"_w;
    return text;
}

}  // namespace

SaveFailure classifyFailure(unsigned code, std::string_view text) noexcept {
    if (code == kDeadlock || code == kLockWait) return SaveFailure::Retry;
    // CR_CONNECTION_ERROR, CR_CONN_HOST_ERROR, CR_SERVER_GONE_ERROR,
    // CR_SERVER_LOST, ER_CONNECTION_KILLED
    if (code == 2002 || code == 2003 || code == 2006 || code == 2013 || code == 1927) return SaveFailure::Lost;
    if (text.find("server has gone away") != std::string_view::npos ||
        text.find("Lost connection") != std::string_view::npos ||
        text.find("Can't connect") != std::string_view::npos)
        return SaveFailure::Lost;
    if (code == kDuplicate) return SaveFailure::Duplicate;
    if (text.find("Deadlock found") != std::string_view::npos ||
        text.find("Lock wait timeout") != std::string_view::npos)
        return SaveFailure::Retry;
    if (text.find("Duplicate entry") != std::string_view::npos) return SaveFailure::Duplicate;
    return text.empty() && code == 0 ? SaveFailure::None : SaveFailure::Other;
}

bool runStatement(db::MysqlConnection& c, std::string_view sql, std::string& error) {
    if (c.run(sql)) return true;
    error = failureText(c);
    return false;
}

bool ensureCounterTable(db::MysqlConnection& c, std::string& error) {
    static std::mutex guard;
    static std::set<std::string> made;
    const std::string where = c.host() + ":" + std::to_string(c.port()) + c.unixSocket() + "/" + c.database();
    {
        std::lock_guard lock(guard);
        if (made.contains(where)) return true;
    }
    if (c.inTransaction()) {
        // A transaction of the script's is open: DDL would commit it, so the
        // table must already be there.
        const std::string sql = "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE()"
                                " AND TABLE_NAME='" + std::string(kCounterTable) + "'";
        if (!c.query(sql)) {
            error = failureText(c);
            return false;
        }
        MYSQL_RES* result = c.storeResult();
        MYSQL_ROW row = result != nullptr ? mysql_fetch_row(result) : nullptr;
        const bool there = row != nullptr && row[0] != nullptr && std::string_view(row[0]) != "0";
        if (result != nullptr) mysql_free_result(result);
        if (!there) {
            error = "La tabla de contadores " + std::string(kCounterTable) +
                    std::string(" no existe y no puede crearse dentro de una transacción abierta"_w);
            return false;
        }
        std::lock_guard lock(guard);
        made.insert(where);
        return true;
    }
    if (!runStatement(c,
                      "CREATE TABLE IF NOT EXISTS " + std::string(kCounterTable) +
                          " (CNT_CLAVE VARCHAR(250) NOT NULL, CNT_VALOR VARCHAR(100) NOT NULL DEFAULT '',"
                          " PRIMARY KEY (CNT_CLAVE)) ENGINE=InnoDB",
                      error))
        return false;
    std::lock_guard lock(guard);
    made.insert(where);
    return true;
}

std::string counterKey(std::string_view table, std::string_view field, std::string_view condition) {
    std::string key = std::string(trimmed(table)) + "." + std::string(trimmed(field));
    if (const std::string_view c = trimmed(condition); !c.empty()) key += " " + std::string(c);
    if (key.size() > 250) {
        // A long condition: its start and a digest of the whole.
        const std::size_t digest = std::hash<std::string>{}(key);
        char tail[24];
        std::snprintf(tail, sizeof tail, "#%016zx", digest);
        key = key.substr(0, 250 - std::char_traits<char>::length(tail)) + tail;
    }
    return key;
}

std::optional<std::string> lockCounter(db::MysqlConnection& c, std::string_view key, std::string& error) {
    error.clear();
    const std::string sql = "SELECT CNT_VALOR FROM " + std::string(kCounterTable) + " WHERE CNT_CLAVE=" +
                            quoted(c, key) + " FOR UPDATE";
    if (!c.query(sql)) {
        error = failureText(c);
        return std::nullopt;
    }
    MYSQL_RES* result = c.storeResult();
    if (result == nullptr) {
        error = failureText(c);
        return std::nullopt;
    }
    std::optional<std::string> value;
    if (MYSQL_ROW row = mysql_fetch_row(result); row != nullptr) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        value = row[0] != nullptr ? std::string(row[0], lengths[0]) : std::string();
    }
    mysql_free_result(result);
    return value;
}

bool createCounter(db::MysqlConnection& c, std::string_view key, std::string_view value, std::string& error) {
    return runStatement(c,
                        "INSERT INTO " + std::string(kCounterTable) + " (CNT_CLAVE,CNT_VALOR) VALUES (" +
                            quoted(c, key) + "," + quoted(c, value) + ")",
                        error);
}

bool storeCounter(db::MysqlConnection& c, std::string_view key, std::string_view value, std::string& error) {
    return runStatement(c,
                        "UPDATE " + std::string(kCounterTable) + " SET CNT_VALOR=" + quoted(c, value) +
                            " WHERE CNT_CLAVE=" + quoted(c, key),
                        error);
}

bool codeAfter(std::string_view a, std::string_view b) noexcept {
    a = trimmed(a);
    b = trimmed(b);
    if (allDigits(a) && allDigits(b)) {
        while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
        while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
        if (a.size() != b.size()) return a.size() > b.size();
    }
    return a > b;
}

bool updateFoundRow(db::MysqlConnection& c) {
    if (const std::optional<std::uint64_t> matched = c.rowsMatched()) return *matched > 0;
    return c.affectedRows() > 0;
}

bool writeMemoRow(db::MysqlConnection& c, std::string_view table, std::string_view number, std::string_view owner,
                  std::string_view description, std::string_view text, bool fresh, std::string& error) {
    const std::string insert = "INSERT INTO " + std::string(table) + " (MEM_NUMERO,MEM_ID,MEM_DESCRI,MEM_MEMO) VALUES (" +
                               std::string(number) + "," + std::string(owner) + "," + std::string(description) + "," +
                               std::string(text) + ")";
    if (fresh) return runStatement(c, insert, error);
    if (!runStatement(c,
                      "UPDATE " + std::string(table) + " SET MEM_DESCRI=" + std::string(description) +
                          ",MEM_MEMO=" + std::string(text) + " WHERE MEM_NUMERO=" + std::string(number),
                      error))
        return false;
    if (updateFoundRow(c)) return true;
    return runStatement(c, insert, error);
}

}  // namespace zx::forms::core
