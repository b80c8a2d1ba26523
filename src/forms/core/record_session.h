// The database side of a record form's save, in C++ over the native
// connection: how a failed step is classed (retry the whole transaction,
// renumber, or report), the number counters that hand out codes and memo
// numbers to concurrent stations without collisions, the UPDATE that
// writes only the changed columns and refuses a row another user changed
// meanwhile, and the memo row written under its own number.
//
// Every function reports its failure (false and the server's text); none
// opens or ends a transaction: the caller's transaction holds them all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx::db {
class MysqlConnection;
}

namespace zx::forms::core {

// What to do after a step failed.
enum class SaveFailure {
    None,
    Retry,      // deadlock or lock-wait timeout: the whole transaction again
    Duplicate,  // a unique key taken: renumber, then the whole transaction again
    Lost,       // the connection to the server was lost: nothing of the
                // transaction stayed; once connected again, the whole save again
    Other,      // reported as it stands
};

// The server's error number (0 when unknown) and text classed.
SaveFailure classifyFailure(unsigned code, std::string_view text) noexcept;

// How many times a save is tried before the user is told.
inline constexpr int kSaveAttempts = 8;

// The table of the counters: one row per numbered field (and its
// condition), holding the last number handed out.
inline constexpr std::string_view kCounterTable = "ZXCONTADOR";

// The counters' table is created when missing (once per database and
// process). DDL ends any open transaction: called before the save's own.
bool ensureCounterTable(db::MysqlConnection& c, std::string& error);

// The key of a counter: table, field and condition in one bounded text.
std::string counterKey(std::string_view table, std::string_view field, std::string_view condition);

// The counter's last number, its row locked until the transaction ends
// (SELECT ... FOR UPDATE). No row: nullopt with `error` empty.
std::optional<std::string> lockCounter(db::MysqlConnection& c, std::string_view key, std::string& error);
// The counter's first row (a racer that made it first: a duplicate key,
// which the caller retries as a whole).
bool createCounter(db::MysqlConnection& c, std::string_view key, std::string_view value, std::string& error);
bool storeCounter(db::MysqlConnection& c, std::string_view key, std::string_view value, std::string& error);

// Whether code `a` comes after code `b` (numbers by value, zero-filled or
// blank-padded digit codes by their number, other codes as texts).
bool codeAfter(std::string_view a, std::string_view b) noexcept;

// The row the last UPDATE found (changed or not); false: none, the row
// changed or went meanwhile.
bool updateFoundRow(db::MysqlConnection& c);

// A memo row under its own number: updated when it exists, else inserted
// plainly (a duplicate number is an error, never another row's memo
// overwritten). The literals are already escaped by the caller's session.
bool writeMemoRow(db::MysqlConnection& c, std::string_view table, std::string_view number, std::string_view owner,
                  std::string_view description, std::string_view text, bool fresh, std::string& error);

// Runs a statement that gives no rows; the server's text on failure.
bool runStatement(db::MysqlConnection& c, std::string_view sql, std::string& error);

}  // namespace zx::forms::core
