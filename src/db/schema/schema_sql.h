// SQL made from a schema description: the CREATE statements of a database
// and the rows of the data dictionary (ZXTABLAS, ZXCAMPOS, ZXCAMPOSOP,
// ZXLINK) that describe every table of every database.
//
// Names in the statements are the description's checked names, always
// between backquotes; every text value goes through the escaping function
// the caller gives (the connection's, or escapeText for printed SQL).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema/schema.h"

namespace zx::db::schema {

// Escapes a text for use between single quotes.
using Escape = std::function<std::string(std::string_view)>;

// Escaping for single-byte character sets (latin1) without a connection
// (the client library's own needs an initialised library): NUL, LF, CR,
// Ctrl-Z, backslash and both quotes get a backslash.
std::string escapeText(std::string_view text);

// "`name`"; throws std::invalid_argument for a name that is empty, longer
// than 64 characters or holds a backquote, a control character, '.', '/'
// or '\'.
std::string quoteName(std::string_view name);

// The column's SQL type: "CHAR(4)", "VARCHAR(8)", "DECIMAL(14,2)",
// "TINYINT(1)", "INT(11)", "DATE", "LONGTEXT", "LONGBLOB".
std::string columnType(const Column& column);

// The value of the column's DEFAULT clause, as the description means it:
// the given default, else '' for text and 0 for numbers and logicals of a
// NOT NULL column; none for dates, memos, auto-increment columns and
// nullable columns without one (their default is NULL).
std::optional<std::string> defaultValue(const Column& column);

// CREATE DATABASE IF NOT EXISTS `name` CHARACTER SET latin1.
std::string createDatabaseStatement(std::string_view name);
// CREATE TABLE IF NOT EXISTS ... ENGINE=InnoDB DEFAULT CHARSET=latin1.
std::string createTableStatement(const Table& table, const Escape& escape = escapeText);
// One per table, in the description's order (a referenced table first).
std::vector<std::string> createStatements(const Database& database, const Escape& escape = escapeText);

// The dictionary's rows.
struct SeedValue {
    std::string text;
    bool number = false;
};

struct SeedTable {
    std::string table;
    std::vector<std::string> columns;
    std::vector<std::vector<SeedValue>> rows;
};

// The database that holds the dictionary (the one with ZXTABLAS); none when
// the description has no dictionary.
const Database* dictionaryDatabase(const Schema& schema) noexcept;

// The rows of ZXTABLAS, ZXCAMPOS, ZXCAMPOSOP and ZXLINK for every table of
// the description, in that order; empty without a dictionary. A value that
// does not fit its dictionary column, or a dictionary table that lacks a
// column the rows fill, throws SchemaError naming the description's line.
std::vector<SeedTable> dictionaryRows(const Schema& schema);

// INSERT statements of the rows, several rows each. A row whose key is
// already there is left as it is, so running them again adds nothing.
std::vector<std::string> insertStatements(const SeedTable& rows, const Escape& escape = escapeText,
                                          std::size_t rowsPerStatement = 200);

}  // namespace zx::db::schema
