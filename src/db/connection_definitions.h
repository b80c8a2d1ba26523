// The connection file ("ZX\ODBC.INI") and the connection definitions read
// from it.
//
// The file is plain text, one section per data source:
//
//     [ZXCONFIG32]
//     USER=zentrix
//     PASSWORD=:s3creto
//     TYPE=MYSQL
//     DATABASE=zxconfig32
//
// Reading rules: carriage returns are dropped and the text is cut at line
// feeds (nothing after the last one counts as a line); a line beginning with
// "//" loses those two characters and is then read like any other; a line
// holding "[" anywhere starts a section named by the line without its
// brackets (trimmed, upper case); lines before the first section are
// ignored. Inside a section a line is cut at "=": the key is the first piece
// (trimmed, upper case), the value the second piece trimmed with one leading
// ":" removed, and any further pieces joined back with "=". Lines without
// "=" and lines whose value ends up empty are skipped, so the key keeps its
// default. A key is recognised by the first of USER, PASS, TYPE, PATH,
// SERVER, DATABASE, DRIVER, DESCRIPTION, PORT, NAME, ENGINE that it
// contains ("USERNAME" is the user, "PASSWORD" the password); a later line
// of the same key replaces the earlier value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::db {

enum class DefinitionKey { User, Pass, Type, Path, Server, Database, Driver, Description, Port, Name, Engine, None };

// The key a line's (trimmed, upper-case) key text stands for.
DefinitionKey recognizeKey(std::string_view upperKey) noexcept;

struct ConnectionDefinition {
    std::string name;  // the section name, trimmed, upper case
    std::string user;
    std::string password;
    std::string type;  // "MYSQL", "MSSQL", "ADS", "DBF"
    std::string path;
    std::string server;
    std::string database;
    std::string driver;
    std::string description;
    xbase::Value port;  // a number, or the default given to the reader (NIL when none)
    std::string nameKey;
    std::string engine;  // a table-options clause for CREATE TABLE
};

struct ConnectionFileContents {
    std::vector<ConnectionDefinition> definitions;  // in file order
    std::optional<std::string> firstEngine;         // the first ENGINE value read
};

// Reads the text of a connection file. `defaultPort` is the port of every
// definition that names none.
ConnectionFileContents parseConnectionFile(std::string_view text, const xbase::Value& defaultPort = {});

// The text of the file as it may be shown: every password line keeps its key
// and loses its value. Lines are joined with CR LF.
std::string shownConnectionText(std::string_view text);

// The thirteen values of a definition as the program's lists hold them:
// name, user, password, type, path, server, database, driver, description,
// port, name key, engine and the server again.
xbase::Value definitionValue(const ConnectionDefinition& d);

// Value 1 (the name) of a definition held in a list; empty for anything
// that is not a definition.
std::string_view definitionName(const xbase::Value& definition) noexcept;
// Value n (from 1) of a definition held in a list as text ("" when it is
// missing or not text).
std::string_view definitionText(const xbase::Value& definition, std::size_t n) noexcept;

// Positions of the values in a definition list entry.
namespace def {
inline constexpr std::size_t Name = 1;
inline constexpr std::size_t User = 2;
inline constexpr std::size_t Password = 3;
inline constexpr std::size_t Type = 4;
inline constexpr std::size_t Path = 5;
inline constexpr std::size_t Server = 6;
inline constexpr std::size_t Database = 7;
inline constexpr std::size_t Driver = 8;
inline constexpr std::size_t Description = 9;
inline constexpr std::size_t Port = 10;
inline constexpr std::size_t NameKey = 11;
inline constexpr std::size_t Engine = 12;
inline constexpr std::size_t ServerAgain = 13;
}  // namespace def

}  // namespace zx::db
