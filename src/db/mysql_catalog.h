// Databases and tables of a server: listing, creating and dropping.
//
// Names go into the statements checked and between backquotes
// (sql_identifier.h). A name that fails the check is refused before the
// server is asked: the connection then answers error 1102 with a Spanish
// text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx::db {

class MysqlConnection;

inline constexpr unsigned kWrongNameError = 1102;

// The first column of every row of a statement's result; nothing when the
// statement fails.
std::optional<std::vector<std::string>> listFirstColumn(MysqlConnection& c, std::string_view sql);

std::optional<std::vector<std::string>> listDatabases(MysqlConnection& c);
// The tables of a database (of the current one when `database` is none);
// an empty list for a refused name.
std::optional<std::vector<std::string>> listTables(MysqlConnection& c, const std::optional<std::string>& database);

bool createDatabase(MysqlConnection& c, std::string_view name);
bool dropDatabase(MysqlConnection& c, std::string_view name);

}  // namespace zx::db
