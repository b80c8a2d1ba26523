// TOdbc: tables and indexes of the data source (the driver's catalog), and
// the table messages: creating from a field list, dropping, emptying,
// seeking by an index.
//
// Names placed into statements are checked and written between the
// driver's quote characters (quotedName); a name that fails the check is
// refused before the driver is asked.
#include <filesystem>
#include <utility>

#include "common/hooks_runner.h"
#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/odbc_library.h"
#include "db/odbc_rows.h"
#include "db/todbc_class.h"
#include "db/todbc_internal.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Args;
using xbase::Object;
using xbase::Value;

namespace {

// A reference and not a copy, so positions set after this line has run are seen as well.
const TOdbcSlots& S = odbcSlots;
constexpr std::string_view kCrLf = "\r\n";


// Column `n` of the current catalog row as text ("" for NULL).
std::string catalogText(SQLHSTMT st, SQLUSMALLINT n) {
    // A cell that can't be read also gives an empty text, so callers can't tell it from NULL.
    OdbcColumn c;
    c.kind = CellKind::Plain;
    Value v;
    if (!SQL_SUCCEEDED(readCell(st, c, n, v))) return {};
    return std::string(v.text());
}

// One index and its key columns, in the order in which the driver reports them.
struct IndexColumns {
    std::string name;
    std::vector<std::string> columns;
};

// The catalog argument of a catalog call: the connection's database, or
// none (every catalog the driver shows) when it names none.
SQLCHAR* catalogArg(std::string& catalog) {
    return catalog.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(catalog.data());
}
SQLSMALLINT catalogLength(const std::string& catalog) { return static_cast<SQLSMALLINT>(catalog.size()); }

// The indexes of a table in the driver's order, each with its columns;
// nothing when the catalog call fails (the error is recorded).
std::optional<std::vector<IndexColumns>> statistics(xbase::Vm& vm, const Value& self, std::string_view table) {
    OdbcSession& s = sessionOf(self.object());
    ScopedStatement st(s);
    if (!st) {
        // There is no statement to ask yet, so the error is taken from the connection. Once the
        // catalog call has been made, its error is on the statement.
        recordOdbcError(vm, self, "SQLStatistics error from TODbc:GetIndex()", std::nullopt,
                        OdbcErrorSource::ofConnection());
        return std::nullopt;
    }
    // The driver call takes pointers to writable text, so name and catalog are copied into local
    // strings that live through the call. Lengths are passed along, so no terminating zero is
    // relied on.
    std::string name(table);
    std::string catalog = s.currentCatalog();
    const SQLRETURN rc = odbc().SQLStatistics(st.get(), catalogArg(catalog), catalogLength(catalog), nullptr, 0,
                                       reinterpret_cast<SQLCHAR*>(name.data()),
                                       static_cast<SQLSMALLINT>(name.size()), SQL_INDEX_ALL, SQL_QUICK);
    if (!SQL_SUCCEEDED(rc)) {
        recordOdbcError(vm, self, "SQLStatistics error from TODbc:GetIndex()", std::nullopt,
                        OdbcErrorSource::ofStatement(st.id()), rc);
        return std::nullopt;
    }
    std::vector<IndexColumns> out;
    while (SQL_SUCCEEDED(odbc().SQLFetch(st.get()))) {
        // Column 6 of a SQLStatistics row is the index name and column 9 the column name. Rows
        // without an index name describe the table itself and are skipped.
        const std::string index(trimBlanks(catalogText(st.get(), 6)));
        if (index.empty()) continue;
        const std::string column(trimBlanks(catalogText(st.get(), 9)));
        // The driver sends one row for each column of an index, so rows of the same name are
        // gathered: an index on COD and NOM arrives as two rows and leaves as one entry. New names
        // go to the end, which keeps the driver's order that index numbers count by.
        auto it = std::find_if(out.begin(), out.end(), [&](const IndexColumns& x) { return x.name == index; });
        if (it == out.end()) {
            out.push_back(IndexColumns{index, {}});
            it = out.end() - 1;
        }
        // An index can end up with no column names, for example when it is built on an expression;
        // it still takes up its number.
        if (!column.empty()) it->columns.push_back(column);
    }
    return out;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

// Expects the type in upper case and trimmed, as odbcCreateTable prepares it.
bool isFileEngine(std::string_view upperType) { return upperType == "DBF" || upperType == "ADS" || upperType == "ADT"; }

// The search goes on behind the inserted text. This matters when the new text contains the old
// one: turning " Date" into " Datetime" would otherwise match its own result for ever.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// "DROP TABLE" / "TRUNCATE TABLE" of an existing table.
bool tableStatement(Args& a, std::string_view verb, std::string_view label, bool boxOnFailure) {
    if (!a.isText(1)) return false;
    const std::string table(trimBlanks(a.text(1)));
    // The table has to be listed by the driver before the statement is built. That list leaves out
    // views, so a view answers false and is not touched.
    if (!odbcHasTable(a.vm(), a.self(), table)) return false;
    const auto q = quotedName(a.object(), table);
    if (!q) return false;
    const std::string sql = std::string(verb) + " " + *q;
    const bool ok = odbcExecute(a.vm(), a.self(), sql, label, Value());
    if (!ok && boxOnFailure) showErrorBox(sql, "No Ejecutada");
    return ok;
}

// A failed drop shows the statement in a box, while TruncateTable below shows none of its own and
// only answers false.
void odbcDelTable(Args& a) { a.ret(Value(tableStatement(a, "DROP TABLE", "TOdbc:DelTable()", true))); }
void odbcTruncateTable(Args& a) { a.ret(Value(tableStatement(a, "TRUNCATE TABLE", "TOdbc:TruncateTable()", false))); }

void odbcIsIndex(Args& a) {
    if (!a.isText(1) || !a.isText(2)) return a.ret(Value(false));
    // Both names are compared trimmed and in upper case, so the spelling the driver uses for the
    // index doesn't matter.
    const std::string wanted = upperTrimmed(a.text(2));
    for (const std::string& name : odbcIndexes(a.vm(), a.self(), a.text(1)))
        if (upperTrimmed(name) == wanted) return a.ret(Value(true));
    a.ret(Value(false));
}

// DbSeek(table, value, third, index number, condition): whether the
// condition finds a row, reading the index's key columns.
void odbcDbSeek(Args& a) {
    // The table and the condition are both required. The condition is placed behind WHERE as it
    // comes, so it has to be complete SQL with its own quotes.
    if (!a.isText(1) || !a.isText(5)) return a.ret(Value(false));
    Object& o = a.object();
    const std::string table(trimBlanks(a.text(1)));
    // Index numbers count from 1 in the driver's order, and 1 is the default. Zero or a number
    // past the last index answers false.
    const auto number = static_cast<int>(a.integer(4, 1));
    const auto stats = statistics(a.vm(), a.self(), table);
    const auto qt = quotedName(o, table);
    if (!stats || !qt || number < 1 || static_cast<std::size_t>(number) > stats->size()) return a.ret(Value(false));
    std::vector<std::string> columns;
    for (const std::string& c : (*stats)[static_cast<std::size_t>(number - 1)].columns) {
        const auto qc = quotedName(o, c);
        if (!qc) return a.ret(Value(false));
        columns.push_back(*qc);
    }
    // With no column names there is nothing to select, so the seek ends before a statement is
    // made.
    if (columns.empty()) return a.ret(Value(false));
    const std::string sql = "SELECT " + joined(columns, ", ") + " FROM " + *qt + " WHERE " + std::string(a.text(5));
    OdbcSession& s = sessionOf(o);
    ScopedStatement st(s);
    if (!st) return a.ret(Value(false));
    // The SELECT runs on the statement made here, whose id is passed along, because the fetch
    // below reads from that same statement.
    if (!odbcExecute(a.vm(), a.self(), sql, "TOdbc:DbSeek()", Value::integer(st.id()))) return a.ret(Value(false));
    // Fetching the first row is enough to answer; its values are not read.
    a.ret(Value(SQL_SUCCEEDED(odbc().SQLFetch(st.get()))));
}

}  // namespace

// Lists table names that match a mask. Both a failed call and no match give an empty list, but the
// failure is recorded on the connection object.
std::vector<std::string> odbcTables(xbase::Vm& vm, const Value& self, std::string_view mask, bool views) {
    OdbcSession& s = sessionOf(self.object());
    std::string pattern(mask.empty() ? std::string_view("%") : mask);
    // Scripts may write an asterisk, which becomes the driver's wildcard: "CLI*" is sent as
    // "CLI%". An underscore in the mask stands for any one character in such a pattern.
    replaceAll(pattern, "*", "%");
    ScopedStatement st(s);
    if (!st) {
        recordOdbcError(vm, self, "SQLTables error from TODbc:GetTables()", std::nullopt,
                        OdbcErrorSource::ofConnection());
        return {};
    }
    std::string catalog = s.currentCatalog();
    // No table type is asked for, so the driver may also return system tables and views; the loop
    // below picks by type.
    const SQLRETURN rc = odbc().SQLTables(st.get(), catalogArg(catalog), catalogLength(catalog), nullptr, 0,
                                   reinterpret_cast<SQLCHAR*>(pattern.data()),
                                   static_cast<SQLSMALLINT>(pattern.size()), nullptr, 0);
    if (!SQL_SUCCEEDED(rc)) {
        recordOdbcError(vm, self, "SQLTables error from TODbc:GetTables()", std::nullopt,
                        OdbcErrorSource::ofStatement(st.id()), rc);
        return {};
    }
    std::vector<std::string> names;
    while (SQL_SUCCEEDED(odbc().SQLFetch(st.get()))) {
        // Column 4 is the table type and column 3 the name. Drivers call an ordinary table either
        // TABLE or BASE TABLE, so both are accepted; views come in only on request.
        const std::string type = upperTrimmed(catalogText(st.get(), 4));
        if (type == "TABLE" || type == "BASE TABLE" || (views && type == "VIEW"))
            names.push_back(std::string(trimBlanks(catalogText(st.get(), 3))));
    }
    return names;
}

// A failed catalog call gives an empty list, the same as a table without indexes.
std::vector<std::string> odbcIndexes(xbase::Vm& vm, const Value& self, std::string_view table) {
    std::vector<std::string> names;
    if (const auto stats = statistics(vm, self, trimBlanks(table)))
        for (const IndexColumns& i : *stats) names.push_back(i.name);
    return names;
}

// An index on COD and NOM gives "COD + NOM". A number outside 1 to the count of indexes gives an
// empty text.
std::string odbcIndexKey(xbase::Vm& vm, const Value& self, std::string_view table, int number) {
    const auto stats = statistics(vm, self, trimBlanks(table));
    if (!stats || number < 1 || static_cast<std::size_t>(number) > stats->size()) return {};
    return joined((*stats)[static_cast<std::size_t>(number - 1)].columns, " + ");
}

// All tables are listed and compared here instead of passing the name as a mask. That way upper
// and lower case are treated alike, and an underscore in the name matches only itself.
bool odbcHasTable(xbase::Vm& vm, const Value& self, std::string_view table) {
    const std::string wanted = upperTrimmed(table);
    if (wanted.empty()) return false;
    for (const std::string& name : odbcTables(vm, self, "%", false))
        if (upperTrimmed(name) == wanted) return true;
    return false;
}

// Checks the arguments, builds the whole CREATE statement, drops a table of the same name, creates
// the new one and then runs the statements of an optional index file. The answer tells only
// whether the table was created; the index statements don't change it.
bool odbcCreateTable(xbase::Vm& vm, const Value& self, const Value& table, const Value& fields,
                     const Value& indexFile) {
    Object& o = self.object();
    const std::string type = upperTrimmed(textOf(o.slot(S.cType)));
    if (!table.isText() || trimBlanks(table.text()).empty()) {
        showErrorBox("Fieldname invalid", "TOdbc:Create)");
        return false;
    }
    const std::string name(trimBlanks(table.text()));
    if (!fields.isArray() || fields.array().empty()) {
        showErrorBox("Fields info array invalid", "TOdbc:Create)");
        return false;
    }
    if (isFileEngine(type)) {
        showErrorBox("Tabla " + name + ": conexiones " + type + " no soportado", "TOdbc:Create)");
        return false;
    }
    const auto qt = quotedName(o, name);
    if (!qt) {
        showErrorBox("Fieldname invalid", "TOdbc:Create)");
        return false;
    }
    std::string sql = "CREATE TABLE " + *qt + " ( ";
    bool first = true;
    for (const Value& f : fields.array().items()) {
        // An entry needs at least a name and a type letter; anything shorter is passed over.
        if (!f.isArray() || f.array().size() < 2) continue;
        const xbase::Array& x = f.array();
        const auto item = [&](std::size_t n) -> const Value& {
            // The lambda returns a reference, so the NIL for a missing position has to be static;
            // a local one would be gone on return.
            static const Value nil;
            return x.inRange(static_cast<std::int64_t>(n)) ? x.at(n) : nil;
        };
        const std::string fieldName(trimBlanks(item(1).text()));
        const auto qf = quotedName(o, fieldName);
        // One refused field name gives up the whole table. Nothing has been sent by then, so an
        // existing table is still intact.
        if (!qf) {
            showErrorBox("Fieldname invalid", "TOdbc:Create)");
            return false;
        }
        const std::string letter = upperTrimmed(item(2).text()).substr(0, 1);
        // A missing or zero length becomes 1, so a character field without a length is written as
        // Char(1).
        const std::int64_t length = std::max<std::int64_t>(item(3).isNumber() ? item(3).int64() : 0, 1);
        const std::int64_t decimals = item(4).isNumber() ? item(4).int64() : 0;
        std::string part;
        // A field {"PRECIO", "N", 10, 2} gives " Numeric(10, 2)". An unknown letter leaves the
        // field out; as the comma is only added further down, no gap remains in the list.
        if (letter == "C")
            part = " Char(" + numberText(length) + ")";
        else if (letter == "L")
            part = type == "MSSQL" ? " TinyInt" : " TinyInt(1)";
        else if (letter == "N")
            part = " Numeric(" + numberText(length) + ", " + numberText(decimals) + ")";
        else if (letter == "M")
            part = " Text";
        else if (letter == "D")
            part = " Date";
        else if (letter == "B")
            part = " image ";
        else
            continue;
        std::string extra(trimBlanks(item(5).text()));
        if (!extra.empty()) {
            // The hook sees the extra text along with the connection type and can rewrite it. An
            // empty text as answer removes the extra; an answer that is no text leaves it as
            // given.
            const Value rewritten = common::runScriptHook(vm, "MSSQLFIELDCOMMAND", {Value(extra), Value(type)}).value;
            if (rewritten.isText()) extra = std::string(trimBlanks(rewritten.text()));
            if (!extra.empty()) part += " " + extra;
        }
        if (!first) sql += ", ";
        first = false;
        sql += *qf + part;
    }
    if (type == "MSSQL") {
        // The date type is replaced before the statement is put in upper case, since the search
        // minds the case. Upper-casing covers the whole statement, table and field names included.
        replaceAll(sql, " Date", " Datetime");
        sql = platform::cp1252Upper(sql);
    }
    // An existing table is dropped only now that the full statement could be built. If the drop
    // fails a box is shown and the CREATE is still tried.
    if (odbcHasTable(vm, self, name)) {
        const std::string drop = "DROP TABLE " + *qt;
        if (!odbcExecute(vm, self, drop, "TOdbc:DelTable()", Value())) showErrorBox(drop, "No Ejecutada");
    }
    sql += " )";
    replaceAll(sql, "( ,", "(");
    const bool ok = odbcExecute(vm, self, sql, "oOdbc:Create()", Value());
    if (!ok) {
        // The refused statement is also written to a file named after the table, such as
        // CLIENTES_create.sql, and the index file is not looked at.
        const std::string log = name + "_create.sql";
        showErrorBox("Tabla " + name + std::string(kCrLf) + sql + std::string(kCrLf) + "Log " + log,
                     "No pudo ser Creada [DSN = " + textOf(o.slot(S.cDSN)) + "]");
        writeSideFile(log, sql);
        return false;
    }
    if (indexFile.isText() && !trimBlanks(indexFile.text()).empty()) {
        std::string text;
        // A missing or unreadable index file counts as an empty one; the table exists already, so
        // the call doesn't fail because of it.
        try {
            const auto path = platform::resolvePath(trimBlanks(indexFile.text()));
            if (std::filesystem::is_regular_file(path)) text = platform::readFile(path);
        } catch (const std::exception&) {
            text.clear();
        }
        std::size_t start = 0;
        // Each semicolon ends a statement, even one inside quotes, so index files can't hold it in
        // a text. "A;B" gives A, then B as the last piece without a semicolon. A semicolon at the
        // very end leaves an empty piece, which is skipped.
        while (start <= text.size()) {
            const auto semi = text.find(';', start);
            const std::string piece(trimBlanks(
                std::string_view(text).substr(start, semi == std::string::npos ? std::string::npos : semi - start)));
            std::string statement = piece;
            // Line ends around a statement are not part of it.
            while (!statement.empty() && (statement.front() == '\r' || statement.front() == '\n'))
                statement.erase(statement.begin());
            while (!statement.empty() && (statement.back() == '\r' || statement.back() == '\n')) statement.pop_back();
            // The answer is not looked at, so the statements after a refused one are still sent.
            if (!trimBlanks(statement).empty()) odbcExecute(vm, self, statement, "oOdbc:CreateIndex()", Value());
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
    }
    return ok;
}

void addOdbcTableMethods(xbase::ClassBuilder& cls) {
    cls.method("isIndex", &odbcIsIndex)
        .method("DbSeek", &odbcDbSeek)
        .method("DelTable", &odbcDelTable)
        .method("TruncateTable", &odbcTruncateTable);
}

}  // namespace zx::db
