// Creating a described database on a server over the MySQL C API.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <mysql.h>

#include "db/schema/schema.h"

namespace zx::db::schema {

// A statement the server refused: the server's error number and text (in
// what()), and the statement.
class ApplyError : public std::runtime_error {
public:
    ApplyError(const std::string& what, unsigned code, std::string statement)
        : std::runtime_error(what), code_(code), statement_(std::move(statement)) {}
    unsigned code() const noexcept { return code_; }
    const std::string& statement() const noexcept { return statement_; }

private:
    unsigned code_;
    std::string statement_;
};

struct ApplyOptions {
    bool createDatabase = true;  // CREATE DATABASE IF NOT EXISTS first
    bool seed = true;            // the dictionary rows, in the dictionary's database
};

struct ApplyResult {
    std::size_t tables = 0;        // CREATE TABLE statements sent (existing tables are kept)
    std::uint64_t rowsAdded = 0;   // dictionary rows that were not there yet
};

// Creates the database `name` (the description's `database`) on the
// connection and makes it the default one: every table that is missing,
// then, when this database holds the dictionary, the dictionary's rows in
// one transaction. Running it again adds nothing and changes no row.
// The connection is switched to latin1. Throws ApplyError (the rows are
// rolled back), std::invalid_argument for an invalid name, SchemaError for
// dictionary rows that do not fit.
ApplyResult applyDatabase(MYSQL* mysql, const Schema& schema, const Database& database,
                          std::string_view name, const ApplyOptions& options = {});

}  // namespace zx::db::schema
