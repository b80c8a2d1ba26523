/*
 * Runs one statement on a MySQL connection and streams its rows into a typed result buffer, trying
 * a second time on a renewed connection when the session was lost. Column metadata becomes field
 * descriptions first; these are checked and handed to the buffer before the first row is stored.
 * Rows are fetched unbuffered, so a result has to be read to its end before the connection can
 * take another statement. A session lost inside an open transaction is not retried: the
 * transaction is marked failed and the error returned.
 */
#include "table/mysql_loader.h"

#include <algorithm>

#include "db/mysql_column_types.h"
#include "db/mysql_connection.h"
#include "db/mysql_statement.h"

namespace zx::table {

namespace {

constexpr unsigned kServerGone = 2006;
constexpr unsigned kServerLost = 2013;
constexpr unsigned kFloatingDecimals = 31;

// Frees the result on every way out of runLoad, the early refusals included.
struct ResultCloser {
    MYSQL_RES* res;
    ~ResultCloser() {
        if (res != nullptr) mysql_free_result(res);
    }
};

enum class Outcome { Done, Failed };

Outcome runLoad(db::MysqlConnection& c, std::string_view sql, const MysqlLoad& how, ResultBuffer& out, LoadError& err) {
    if (!c.query(sql)) {
        err = LoadError{c.errorNumber(), c.errorText()};
        return Outcome::Failed;
    }
    ResultCloser result{c.useResult()};
    if (result.res == nullptr) {
        // No result and no error number means the statement ran but yields no rows, as an UPDATE
        // does. Code 0 keeps loadMysql from taking this for a lost session.
        err = c.errorNumber() != 0 ? LoadError{c.errorNumber(), c.errorText()}
                                   : LoadError{0, "La sentencia no devuelve filas: " + std::string(sql)};
        return Outcome::Failed;
    }
    const unsigned n = mysql_num_fields(result.res);
    const MYSQL_FIELD* columns = mysql_fetch_fields(result.res);
    std::vector<FieldInfo> fields;
    fields.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        FieldInfo f = describeColumn(columns[i]);
        if (f.name.empty() || f.length == 0) {
            // Drain what the server sends so that the connection stays in step.
            while (mysql_fetch_row(result.res) != nullptr) {
            }
            err = LoadError{0, "La columna " + std::to_string(i + 1) + (f.name.empty() ? "" : " (" + f.name + ")") +
                                   " no tiene nombre o longitud: la consulta no puede abrirse como tabla"};
            return Outcome::Failed;
        }
        if (f.type == 'N' && f.length == 1 && how.isLogical && how.isLogical(how.table, f.name)) f.type = 'L';
        fields.push_back(std::move(f));
    }
    out.setFields(std::move(fields));
    while (MYSQL_ROW row = mysql_fetch_row(result.res)) {
        const unsigned long* sizes = mysql_fetch_lengths(result.res);
        const std::size_t r = out.appendBlankRow();
        for (unsigned i = 0; i < n; ++i) out.putText(r, i, row[i], sizes[i]);
    }
    // The fetch answers null both at the end and on an error, so only the error number tells a
    // whole result from one cut short.
    if (c.errorNumber() != 0) {
        err = LoadError{c.errorNumber(), c.errorText()};
        out.clearRows();
        return Outcome::Failed;
    }
    return Outcome::Done;
}

}  // namespace

bool isLostSession(unsigned code) noexcept { return code == kServerGone || code == kServerLost; }

FieldInfo describeColumn(const MYSQL_FIELD& field) {
    FieldInfo f;
    f.name = std::string(field.name != nullptr ? std::string_view(field.name, field.name_length) : std::string_view());
    const db::ColumnShape shape = db::typedShape(static_cast<int>(field.type), field.length, field.decimals);
    f.type = shape.letter;
    std::int64_t length = static_cast<std::int64_t>(field.length);
    int decimals = static_cast<int>(field.decimals);
    switch (f.type) {
    case 'N':
        if (field.decimals >= kFloatingDecimals) {
            // Floating columns without fixed decimals.
            length = static_cast<std::int64_t>(shape.length);
            decimals = shape.decimals;
        } else {
            // DECIMAL(12,2) arrives with length 14, counting sign and point: 14 - 2 = 12. INT(11)
            // gives 11 - 0, then 10. A length of 1 stays 1, which the logical rule in runLoad
            // needs.
            length -= decimals;
            if (length > 1 && decimals == 0) length -= 1;  // the sign place
        }
        break;
    case 'M':
        length = 10;
        decimals = 0;
        break;
    case 'D':
        length = 8;
        decimals = 0;
        break;
    default:
        if (length == 1) length -= decimals;
        decimals = 0;
        break;
    }
    // A negative length would become a huge unsigned one; as 0 it is refused by runLoad.
    f.length = static_cast<std::uint32_t>(std::max<std::int64_t>(length, 0));
    f.decimals = std::max(decimals, 0);
    return f;
}

LoadError loadMysql(db::MysqlConnection& connection, std::string_view sql, const MysqlLoad& how, ResultBuffer& out) {
    LoadError err;
    out.clearRows();
    if (runLoad(connection, sql, how, out, err) == Outcome::Done) return {};
    if (isLostSession(err.code) && connection.transactionMark().open) {
        // The server rolled the script's transaction back with the session:
        // reading again on a new session would go on outside it.
        connection.transactionMark().fail(err.text);
        return err;
    }
    // Without a new connection the first error stands; when the second run fails, its own error
    // replaces it.
    if (isLostSession(err.code) && how.reconnect) {
        if (db::MysqlConnection* again = how.reconnect()) {
            err = {};
            out.clearRows();
            if (runLoad(*again, sql, how, out, err) == Outcome::Done) return {};
        }
    }
    return err;
}

}  // namespace zx::table
