/*
 * Builds SQL text and dictionary rows from a parsed description without touching a server. Names
 * pass through quoteName on their way into a statement, and text values through the caller's
 * escape. The dictionary takes two stages: dictionaryRows collects values for all databases of the
 * description and checks text lengths, then insertStatements turns each resulting table into
 * batched INSERTs. The number flag set when a value is built decides there whether it is quoted.
 */
#include "db/schema/schema_sql.h"

#include <stdexcept>

#include "db/schema/text_literal.h"
#include "platform/codec.h"

namespace zx::db::schema {



std::string escapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '\0': out += "\\0"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\x1A': out += "\\Z"; break;
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        default: out += c;
        }
    }
    return out;
}

// A name ending in a space is refused too, as MySQL does. The length is counted in bytes, which
// for Windows-1252 text is the same as characters: 64 pass, 65 throw.
std::string quoteName(std::string_view name) {
    bool valid = !name.empty() && name.size() <= 64 && name.back() != ' ';
    for (const char ch : name) {
        // Without the cast, accented letters could be negative chars and fall under the control
        // character test.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '`' || c == '.' || c == '/' || c == '\\') valid = false;
    }
    if (!valid) throw std::invalid_argument("nombre SQL no válido: \""_ws + std::string(name) + "\"");
    return "`" + std::string(name) + "`";
}

// The length counts only for C, N and I: N with 8 and 3 gives DECIMAL(8,3), while L is TINYINT(1)
// whatever its length. B, and any letter not listed, becomes LONGBLOB.
std::string columnType(const Column& c) {
    const std::string len = std::to_string(c.length);
    switch (c.type) {
    case 'C': return (c.varying ? "VARCHAR(" : "CHAR(") + len + ")";
    case 'N': return "DECIMAL(" + len + "," + std::to_string(c.decimals) + ")";
    case 'L': return "TINYINT(1)";
    case 'I': return "INT(" + len + ")";
    case 'D': return "DATE";
    case 'M': return "LONGTEXT";
    default: return "LONGBLOB";
    }
}

std::optional<std::string> defaultValue(const Column& c) {
    // A given default wins even on a nullable column. An empty string and no value differ: the
    // first writes DEFAULT '', the second writes no clause at all.
    if (c.defaultValue) return c.defaultValue;
    if (c.nullable || c.autoIncrement) return std::nullopt;
    switch (c.type) {
    case 'C': return std::string();
    case 'N':
    case 'L':
    case 'I': return std::string("0");
    default: return std::nullopt;
    }
}

std::string createDatabaseStatement(std::string_view name) {
    return "CREATE DATABASE IF NOT EXISTS " + quoteName(name) + " CHARACTER SET latin1";
}

namespace {

std::string nameList(const std::vector<std::string>& names) {
    std::string out = "(";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ",";
        out += quoteName(names[i]);
    }
    return out + ")";
}

}  // namespace

std::string createTableStatement(const Table& t, const Escape& escape) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + quoteName(t.name) + " (";
    // The separator changes after the first item and is shared by the three loops, so a comma
    // stands between columns, keys and constraints but never before the first or after the last.
    const char* sep = "\n  ";
    for (const Column& c : t.columns) {
        sql += sep;
        sep = ",\n  ";
        sql += quoteName(c.name) + " " + columnType(c) + (c.nullable ? " NULL" : " NOT NULL");
        if (c.autoIncrement) sql += " AUTO_INCREMENT";
        if (const auto value = defaultValue(c)) {
            sql += " DEFAULT ";
            sql += c.type == 'C' ? "'" + escape(*value) + "'" : *value;
        }
    }
    for (const Key& k : t.keys) {
        sql += sep;
        if (k.kind == KeyKind::Primary) sql += "PRIMARY KEY ";
        else sql += (k.kind == KeyKind::Unique ? "UNIQUE KEY " : "KEY ") + quoteName(k.name) + " ";
        sql += nameList(k.columns);
    }
    // With foreign key checks on, InnoDB wants the referenced table to exist already, so table
    // order matters. Deleting a parent row deletes its children, and changing its key changes
    // theirs.
    for (const ForeignKey& f : t.foreignKeys) {
        sql += sep;
        sql += "CONSTRAINT " + quoteName(f.name) + " FOREIGN KEY " + nameList(f.columns) + " REFERENCES " +
               quoteName(f.refTable) + " " + nameList(f.refColumns) + " ON DELETE CASCADE ON UPDATE CASCADE";
    }
    return sql + "\n) ENGINE=InnoDB DEFAULT CHARSET=latin1";
}

std::vector<std::string> createStatements(const Database& database, const Escape& escape) {
    std::vector<std::string> out;
    out.reserve(database.tables.size());
    for (const Table& t : database.tables) out.push_back(createTableStatement(t, escape));
    return out;
}

const Database* dictionaryDatabase(const Schema& schema) noexcept { return schema.databaseOf("ZXTABLAS"); }

namespace {

// Builds the rows of one dictionary table, checking every value against the
// table's own description.
class SeedBuilder {
public:
    // Resolves each column name once to a pointer into the schema, so the schema must stay alive
    // and unchanged while the builder is used. The names are moved into the result last, after the
    // checks have read them.
    SeedBuilder(const Schema& schema, const Database& dictionary, std::string name,
                std::vector<std::string> columns)
        : source_(schema.source), table_(dictionary.table(name)) {
        if (table_ == nullptr)
            throw SchemaError(where(dictionary.line) + "la base de datos "_ws + dictionary.role +
                                  " tiene ZXTABLAS pero no "_ws + name,
                              dictionary.line);
        for (const std::string& c : columns) {
            const Column* col = table_->column(c);
            if (col == nullptr)
                throw SchemaError(where(table_->line) + "la tabla "_ws + name +
                                      " del diccionario no tiene la columna "_ws + c,
                                  table_->line);
            columns_.push_back(col);
        }
        out_.table = std::move(name);
        out_.columns = std::move(columns);
    }

    // One row; each value a text (number=false) or a number; `line` is the
    // description's line the row comes from.
    void add(std::vector<SeedValue> values, int line) {
        // Values pair with columns by position and their count is not checked: a row may not hold
        // more values than the constructor was given columns.
        for (std::size_t i = 0; i < values.size(); ++i) {
            const Column& col = *columns_[i];
            // Only texts for C columns are measured, in bytes: at length 4, four bytes pass and
            // five throw. A server outside strict mode would cut the longer text without an error.
            if (!values[i].number && col.type == 'C' && static_cast<int>(values[i].text.size()) > col.length)
                throw SchemaError(where(line) + "\"" + values[i].text +
                                      "\" no cabe en "_ws + out_.table + "." + col.name + " (" +
                                      std::to_string(col.length) + " caracteres)"_ws,
                                  line);
        }
        out_.rows.push_back(std::move(values));
    }

    SeedTable take() { return std::move(out_); }

private:
    std::string where(int line) const { return source_ + ", línea "_ws + std::to_string(line) + ": "; }

    std::string source_;
    const Table* table_;
    std::vector<const Column*> columns_;
    SeedTable out_;
};

SeedValue text(std::string s) { return {std::move(s), false}; }
SeedValue number(long long n) { return {std::to_string(n), true}; }

// A written extra clause is returned as it is. Otherwise only an auto-increment column gets one,
// and PRIMARY KEY joins it only when that column alone is the key: with the key A,B a clause on A
// would declare a different, one-column key.
std::string extraClause(const Table& t, const Column& c) {
    if (!c.extra.empty() || !c.autoIncrement) return c.extra;
    const Key* pk = t.primaryKey();
    if (pk != nullptr && pk->columns.size() == 1 && pk->columns.front() == c.name)
        return "NOT NULL AUTO_INCREMENT PRIMARY KEY";
    return "NOT NULL AUTO_INCREMENT";
}

}  // namespace

std::vector<SeedTable> dictionaryRows(const Schema& schema) {
    const Database* dict = dictionaryDatabase(schema);
    if (dict == nullptr) return {};
    // All four builders are made before the first row, so a dictionary lacking a table or column
    // fails at once. The values in each add() below must follow the column order given here.
    SeedBuilder tablas(schema, *dict, "ZXTABLAS",
                       {"TAB_NUMERO", "TAB_NOMBRE", "TAB_DSN", "TAB_APLICA", "TAB_PRIMAR", "TAB_DESCRI",
                        "TAB_SINGUL", "TAB_VISTA"});
    SeedBuilder campos(schema, *dict, "ZXCAMPOS",
                       {"CAM_TABLE", "CAM_NAME", "CAM_TYPE", "CAM_LEN", "CAM_DEC", "CAM_DESCRI", "CAM_ZERO",
                        "CAM_EXTRA", "CAM_ORDEN"});
    SeedBuilder opciones(schema, *dict, "ZXCAMPOSOP",
                         {"OPC_TABLE", "OPC_CAMPO", "OPC_ORDEN", "OPC_TITULO", "OPC_COLOR"});
    SeedBuilder links(schema, *dict, "ZXLINK",
                      {"LNK_TABLES", "LNK_FIELDS", "LNK_TABLED", "LNK_FIELDD", "LNK_SETS", "LNK_SETD",
                       "LNK_UPDATE", "LNK_DELETE", "LNK_RUN", "LNK_REFERE"});
    for (const Database& d : schema.databases) {
        for (const Table& t : d.tables) {
            const Key* pk = t.primaryKey();
            tablas.add({text(t.number), text(t.name), text(t.dsn), text(t.application),
                        text(pk != nullptr ? joinNames(pk->columns) : std::string()), text(t.description),
                        text(t.singular), number(0)},
                       t.line);
            // Restarts for each table: its first column gets 1, its third 3.
            int order = 0;
            for (const Column& c : t.columns)
                campos.add({text(t.name), text(c.name), text(std::string(1, c.type)), number(c.length),
                            number(c.decimals), text(c.description), number(c.zeroFill ? 1 : 0),
                            text(extraClause(t, c)), number(++order)},
                           c.line);
            for (const OptionList& o : t.options) {
                // Numbered from 1 within one option list; an error names the list's line, since
                // titles have none of their own.
                int position = 0;
                for (const std::string& title : o.titles)
                    opciones.add({text(t.name), text(o.column), number(++position), text(title), number(0)},
                                 o.line);
            }
        }
    }
    // Links belong to the whole description, not to one database. Their flags become 1 or 0, so a
    // default link gives 0, 0, 1 for update, delete and run.
    for (const Link& l : schema.links)
        links.add({text(l.source), text(joinNames(l.sourceFields)), text(l.target), text(joinNames(l.targetFields)),
                   text(l.setSource), text(l.setTarget), number(l.update), number(l.remove), number(l.run),
                   text(l.refere)},
                  l.line);
    std::vector<SeedTable> out;
    out.push_back(tablas.take());
    out.push_back(campos.take());
    out.push_back(opciones.take());
    out.push_back(links.take());
    return out;
}

std::vector<std::string> insertStatements(const SeedTable& rows, const Escape& escape,
                                          std::size_t rowsPerStatement) {
    std::vector<std::string> out;
    // Without rows there is nothing to insert, and front() below needs at least one column.
    if (rows.rows.empty() || rows.columns.empty()) return out;
    const std::string head = "INSERT INTO " + quoteName(rows.table) + " " + nameList(rows.columns) + " VALUES ";
    // A duplicate key updates a column to itself: the row stays as it is,
    // while any other error still fails the statement.
    const std::string tail =
        " ON DUPLICATE KEY UPDATE " + quoteName(rows.columns.front()) + "=" + quoteName(rows.columns.front());
    // A step of zero would never move start, and the loop below would not end.
    if (rowsPerStatement == 0) rowsPerStatement = 1;
    // 450 rows at 200 per statement make three statements of 200, 200 and 50; head and tail are
    // repeated so each stands alone.
    for (std::size_t start = 0; start < rows.rows.size(); start += rowsPerStatement) {
        std::string sql = head;
        const std::size_t end = std::min(rows.rows.size(), start + rowsPerStatement);
        for (std::size_t r = start; r < end; ++r) {
            sql += r == start ? "(" : ",\n(";
            for (std::size_t i = 0; i < rows.rows[r].size(); ++i) {
                const SeedValue& v = rows.rows[r][i];
                if (i > 0) sql += ",";
                sql += v.number ? v.text : "'" + escape(v.text) + "'";
            }
            sql += ")";
        }
        out.push_back(sql + tail);
    }
    return out;
}

}  // namespace zx::db::schema
