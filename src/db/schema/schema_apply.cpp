/*
 * Puts a described database on a server: the connection's character set first, then CREATE
 * DATABASE if asked, the tables, and last the dictionary rows in one transaction. Session sends
 * the prepared SQL and turns a refusal into an ApplyError. latin1 is set before anything is
 * escaped, because the client library escapes by the connection's character set. DDL commits on
 * its own in MySQL, so a later failure undoes the rows but leaves the created tables.
 */
#include "db/schema/schema_apply.h"

#include <vector>

#include "db/schema/schema_sql.h"
#include "db/schema/text_literal.h"
#include "platform/codec.h"

namespace zx::db::schema {



namespace {

class Session {
public:
    explicit Session(MYSQL* mysql) : mysql_(mysql) {}

    void run(const std::string& sql) {
        if (mysql_real_query(mysql_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) fail(sql);
        // A pending result set must be fetched and freed, or the next statement on the connection
        // fails as out of sync.
        if (MYSQL_RES* res = mysql_store_result(mysql_)) mysql_free_result(res);
    }

    std::uint64_t affected() const { return mysql_affected_rows(mysql_); }

    std::string escape(std::string_view text) const {
        // Worst case: every byte gains a backslash, plus the final NUL; 3 bytes need 7.
        std::string out(text.size() * 2 + 1, '\0');
        const auto n = mysql_real_escape_string(mysql_, out.data(), text.data(), static_cast<unsigned long>(text.size()));
        out.resize(n);
        return out;
    }

    [[noreturn]] void fail(const std::string& sql) const {
        const unsigned code = mysql_errno(mysql_);
        throw ApplyError("el servidor rechazó la sentencia ("_ws + std::to_string(code) + "): " + mysql_error(mysql_),
                         code, sql);
    }

private:
    MYSQL* mysql_;
};

}  // namespace

ApplyResult applyDatabase(MYSQL* mysql, const Schema& schema, const Database& database, std::string_view name,
                          const ApplyOptions& options) {
    const std::string createDb = createDatabaseStatement(name);  // checks the name first
    Session session(mysql);
    if (mysql_set_character_set(mysql, "latin1") != 0) session.fail("SET NAMES latin1");
    if (options.createDatabase) session.run(createDb);
    const std::string db(name);
    if (mysql_select_db(mysql, db.c_str()) != 0) session.fail("USE " + db);

    const auto escape = [&](std::string_view text) { return session.escape(text); };
    ApplyResult result;
    for (const std::string& sql : createStatements(database, escape)) {
        session.run(sql);
        ++result.tables;
    }
    const Database* dictionary = dictionaryDatabase(schema);
    if (!options.seed || dictionary == nullptr || dictionary->role != database.role) return result;

    // Built before the transaction opens, so a SchemaError for an oversized value leaves nothing
    // to roll back.
    std::vector<std::string> inserts;
    for (const SeedTable& rows : dictionaryRows(schema))
        for (std::string& sql : insertStatements(rows, escape)) inserts.push_back(std::move(sql));
    session.run("START TRANSACTION");
    try {
        for (const std::string& sql : inserts) {
            session.run(sql);
            // With ON DUPLICATE KEY UPDATE a new row counts 1 and a kept one 0.
            result.rowsAdded += session.affected();
        }
        session.run("COMMIT");
    } catch (...) {
        // Called directly, not through run(), so a failing rollback cannot replace the first
        // error.
        mysql_rollback(mysql);
        throw;
    }
    return result;
}

}  // namespace zx::db::schema
