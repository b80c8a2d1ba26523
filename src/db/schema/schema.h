// The schema description: the tables of the configuration and company
// databases, their columns in xBase terms, their keys, and what the data
// dictionary says about them (table number, application, data source
// marker, descriptions, option lists, links).
//
// One text file holds it (resources/schema/zentrix.schema); the DDL and the
// dictionary's rows (ZXTABLAS, ZXCAMPOS, ZXCAMPOSOP, ZXLINK) are made from
// it, so the tables and the dictionary always agree.
//
// The file is UTF-8; every text read from it is kept as Windows-1252. Lines:
//
//   # a comment (also after a blank at the end of a line)
//   database <role> <default name>
//   table <NAME> [number=NNNN] [app=XX] [dsn=<|.|-] [singular="..."] [like=OTHER] ["description"]
//     <COLUMN> <C|N|L|D|M|B|I> [length[,decimals]] [null|notnull] [default=value] [auto]
//              [zero] [var] [extra="..."] ["description"]
//     primary A[,B...]
//     unique A[,B...] [name=KEYNAME]
//     key A[,B...] [name=KEYNAME]
//     foreign A[,B...] -> TABLE C[,D...]
//     options COLUMN "title" ["title"...]
//   link TABLE A[,B...] -> TABLE C[,D...] [update] [delete] [norun] [refere=X] [sets="..."] [setd="..."]
//
// Key words are lower case, names upper case. A table belongs to the last
// database line; column, key and option lines to the last table line.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zx::db::schema {

inline constexpr std::size_t kMaxColumnName = 10;
inline constexpr std::size_t kMaxTableName = 40;
inline constexpr int kMaxCharLength = 255;

// A description that cannot be read. what() is Windows-1252 Spanish text
// that begins with the source name and the line number.
class SchemaError : public std::runtime_error {
public:
    SchemaError(const std::string& what, int line) : std::runtime_error(what), line_(line) {}
    int line() const noexcept { return line_; }

private:
    int line_;
};

struct Column {
    std::string name;
    char type = 'C';         // C, N, L, D, M, B, I
    int length = 0;          // CHAR width, DECIMAL precision, INT display width
    int decimals = 0;
    bool nullable = false;
    std::optional<std::string> defaultValue;  // none: no DEFAULT clause (NULL for a nullable column)
    bool autoIncrement = false;
    bool zeroFill = false;   // CAM_ZERO: a code padded with leading zeros
    bool varying = false;    // VARCHAR instead of CHAR
    std::string extra;       // CAM_EXTRA, the dictionary's extra clause
    std::string description;
    int line = 0;
};

enum class KeyKind { Primary, Unique, Index };

struct Key {
    KeyKind kind = KeyKind::Index;
    std::string name;  // "PRIMARY" for the primary key
    std::vector<std::string> columns;
    int line = 0;
};

struct ForeignKey {
    std::string name;
    std::vector<std::string> columns;
    std::string refTable;
    std::vector<std::string> refColumns;
    int line = 0;
};

struct OptionList {
    std::string column;
    std::vector<std::string> titles;  // each begins with its coded value
    int line = 0;
};

struct Table {
    std::string name;
    std::string number;       // TAB_NUMERO, four digits
    std::string application;  // TAB_APLICA
    std::string dsn;          // TAB_DSN: "<" company, "." configuration, "-" dictionary
    std::string description;
    std::string singular;
    std::vector<Column> columns;
    std::vector<Key> keys;
    std::vector<ForeignKey> foreignKeys;
    std::vector<OptionList> options;
    int line = 0;

    const Column* column(std::string_view name) const noexcept;
    const Key* primaryKey() const noexcept;
};

struct Database {
    std::string role;         // "config", "company"
    std::string defaultName;  // the database name of the demo installation
    std::vector<Table> tables;
    int line = 0;

    const Table* table(std::string_view name) const noexcept;
};

struct Link {
    std::string source;  // LNK_TABLES
    std::vector<std::string> sourceFields;
    std::string target;  // LNK_TABLED
    std::vector<std::string> targetFields;
    bool update = false;
    bool remove = false;
    bool run = true;
    std::string refere;
    std::string setSource;
    std::string setTarget;
    int line = 0;
};

struct Schema {
    std::string source;  // the name errors begin with
    std::vector<Database> databases;
    std::vector<Link> links;

    const Database* database(std::string_view role) const noexcept;
    const Table* table(std::string_view name) const noexcept;
    // The database holding the table.
    const Database* databaseOf(std::string_view table) const noexcept;
};

// "A,B,C": a column list as the dictionary keeps it (TAB_PRIMAR, ZXLINK).
std::string joinNames(const std::vector<std::string>& names);

// Reads a description (UTF-8 text). The source name starts each error.
Schema parseSchema(std::string_view text, std::string_view sourceName = "schema");
// Reads the file; an unreadable file throws platform::IoError.
Schema loadSchemaFile(const std::filesystem::path& path);

}  // namespace zx::db::schema
