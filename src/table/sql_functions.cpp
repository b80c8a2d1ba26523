/*
 * Gives scripts their SQL helpers: conditions and literals, one-value lookups, joins made from
 * stored links, and forwards to script programs. registerSqlFunctions ties script names to small
 * functions that read their arguments by position and return through Args::ret. Those that write a
 * value into SQL first build a SqlBuilder from the current settings and the data source's open
 * connection, so dialect and quoting follow the state at the time of the call. Queries go through
 * OPENTABLE, and whoever opens a cursor copies what it needs and then sends it End. JOINTABLE and
 * SQLTODATE also leave results in the settings object for later calls.
 */
#include "table/sql_functions.h"

#include "table/table_classes.h"
#include "table/table_state.h"

#include "db/connection_registry.h"
#include <algorithm>

#include "common/hooks_runner.h"
#include "db/class_support.h"
#include "db/data_dictionary.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "db/mysql_handles.h"
#include "db/program_handles.h"
#include "db/todbc_internal.h"
#include "db/connection_rows.h"
#include "db/dictionary_support.h"
#include "table/one_row_support.h"
#include "kit/prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Value;

namespace {

kit::ZxSettings settings(xbase::Vm& vm) { return kit::ZxSettings(vm); }

using SettingsMember = kit::ZxSettings::Member;

// A setting read by its kept member: a slot read when the settings' class
// keeps it as plain data.
Value settingOf(const kit::ZxSettings& s, const Value& object, const SettingsMember& m) {
    if (const Value* v = s.plainValue(object, m)) return *v;
    return s.get(m.name());
}

std::string settingText(const kit::ZxSettings& s, const Value& object, const SettingsMember& m) {
    // A setting that is missing or not a text reads as an empty string, so callers test for
    // emptiness only.
    const Value v = settingOf(s, object, m);
    return v.isText() ? std::string(v.text()) : std::string();
}

const SettingsMember& memberDsnData() {
    thread_local const SettingsMember m("cDsnData");
    return m;
}

// The open connection of the data source, without opening one.
Value dataConnection(xbase::Vm& vm, const kit::ZxSettings& s, const Value& object) {
    // The name is trimmed and upper-cased here, and the match below is exact, so a database listed
    // under a name with lower case letters is not found.
    const std::string dsn = upperTrim(settingText(s, object, memberDsnData()));
    if (dsn.empty()) return Value();
    for (const auto& [name, database] : tableState(vm).databases)
        if (name == dsn) return database;
    // With lNativo on, only the databases in the table state count and the result may be NIL. The
    // wider search among open connections is for the other mode, which is also the default when
    // the setting is absent.
    if (!s.logical("lNativo", false)) return db::openConnection(vm, dsn);
    return Value();
}

std::string textArg(const Args& a, int n, std::string_view otherwise) {
    // Only an argument that is not a text takes the default; an empty text passed on purpose stays
    // empty.
    return a.isText(n) ? std::string(a.text(n)) : std::string(otherwise);
}

void fnGetWhere(Args& a) {
    const SqlBuilder b = sqlBuilder(a.vm());
    // A lone argument is the value itself, compared with "="; from two arguments on, the first is
    // the operator and the second the value.
    if (a.count() <= 1) return a.ret(Value(b.where("=", a[1])));
    // Only the first letter of the type counts, in upper case, so "numeric" gives N. An absent or
    // empty type gives 0, which leaves the choice to the value's own type.
    const char type = a.isText(3) && !a.text(3).empty() ? static_cast<char>(platform::cp1252Upper(
                                                             static_cast<unsigned char>(a.text(3)[0])))
                                                       : 0;
    a.ret(Value(b.where(textArg(a, 1, "="), a[2], type)));
}

void fnCtoSql(Args& a) { a.ret(Value(sqlBuilder(a.vm()).literal(a[1], a.logical(2)))); }

void fnSqlToDate(Args& a) {
    xbase::Vm& vm = a.vm();
    // A date needs no conversion and a block is handed back untouched, so callers may pass either
    // without testing first.
    if (a.isBlock(1) || a.isDate(1)) return a.ret(a[1]);
    const std::string_view text = trimBlanksOf(a.text(1));
    // The second argument decides what a blank text becomes: the text "NULL" for use inside a
    // statement, or an empty date.
    if (text.empty()) return a.ret(a.logical(2) ? Value("NULL") : Value::emptyDate());
    const SqlBuilder b = sqlBuilder(vm);
    const std::string& form = b.dialect().dateForm;
    // The places of year, month and day are stored counting from 1, and only while nAAF is still
    // NIL. For AAAA-MM-DD they are 1, 6 and 9; a part the form lacks gives 0, because npos + 1
    // wraps round to zero. A form changed later does not update them, though the conversion below
    // uses the current form.
    if (settings(vm).get("nAAF").isNil()) {
        settings(vm).set("nAAF", Value::integer(static_cast<std::int64_t>(form.find("AAAA") + 1)));
        settings(vm).set("nMMF", Value::integer(static_cast<std::int64_t>(form.find("MM") + 1)));
        settings(vm).set("nDDF", Value::integer(static_cast<std::int64_t>(form.find("DD") + 1)));
    }
    a.ret(Value::date(sqlTextToDate(a.text(1), form)));
}

void fnWhereIn(Args& a, bool notIn) {
    a.ret(Value(sqlBuilder(a.vm()).whereIn(textArg(a, 1, "MOC_CODSUC"), a[2], notIn)));
}

void fnGetWhereMemo(Args& a) {
    // The engine named in the third argument wins over the configured one, so a condition can be
    // written for SQL Server whatever cTypeBD says.
    const std::string engine = upperTrim(a.isText(3) ? a.text(3) : settings(a.vm()).text("cTypeBD"));
    a.ret(Value(sqlBuilder(a.vm()).whereMemo(textArg(a, 1, "="), a[2], engine == "MSSQL")));
}

// ZXWHERE (field, operator, value, upper value, prefix).
void fnZxWhere(Args& a) {
    const SqlBuilder b = sqlBuilder(a.vm());
    const std::string field(a.text(1));
    std::string text;
    // An upper value turns the condition into a range with both ends included, and the operator
    // argument is then not read. With field F and values 1 and 5 it asks for F >= 1 and F <= 5.
    if (a.has(4))
        text = field + b.where(">=", a[3]) + " AND " + field + b.where("<=", a[4]);
    else
        text = field + b.where(textArg(a, 2, "="), a[3]);
    // A prefix of blanks only is dropped, as it would otherwise leave an AND with nothing before
    // it.
    if (a.isText(5) && !trimBlanksOf(a.text(5)).empty()) text = std::string(a.text(5)) + " AND " + text;
    a.ret(Value(text));
}

void fnGetSqlField(Args& a) {
    xbase::Vm& vm = a.vm();
    // LIMIT 0 brings the column descriptions without any row, which is all the name list needs.
    const std::string sql = "SELECT " + textArg(a, 2, "*") + " FROM " + std::string(a.text(1)) + " LIMIT 0";
    const Value cursor = vm.call("OPENTABLE", {Value(sql), Value(false)});
    std::string names;
    if (CursorHandle* h = cursorHandleOf(cursor))
        for (const FieldInfo& f : h->cursor.rows().fields()) names += (names.empty() ? "" : ",") + f.name;
    // The names are already copied into a string, so the cursor can end here. The test is on the
    // object and not on the handle, so an object that gave no handle still receives End.
    if (cursor.isObject()) vm.send(cursor, "End");
    a.ret(Value(names));
}

// SQLGETFIELD (table, field, key field, key value): an empty key asks nothing.
void fnSqlGetField(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value& key = a[4];
    // Only NIL and blank texts count as empty; a numeric key of 0 is still looked up.
    if (key.isNil() || (key.isText() && trimBlanksOf(key.text()).empty())) return a.ret(Value());
    const std::string field(a.text(2));
    // Without a key field the requested field is its own key, so the query tells whether that
    // value exists in the table.
    const std::string keyField = a.isText(3) ? std::string(a.text(3)) : field;
    a.ret(firstValueOf(vm, "SELECT " + field + " FROM " + std::string(a.text(1)) + " WHERE " + keyField +
                               sqlBuilder(vm).where("=", key) + " LIMIT 1"));
}

// SEEKFIELD / SQLFIELDGET (table, key fields, key value, field).
void fnSeekField(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string keys(a.text(2));
    const std::string field = a.isText(4) ? std::string(a.text(4)) : keys;
    // Several key fields become one CONCAT, so for keys "A+B" the value sought must be the text of
    // A followed directly by that of B.
    a.ret(firstValueOf(vm, "SELECT " + field + " FROM " + std::string(a.text(1)) + " WHERE " + concatOfKeys(keys) +
                               sqlBuilder(vm).where("=", a[3]) + " LIMIT 1"));
}

void fnSeekTable(Args& a, bool list) {
    if (list) settings(a.vm()).set("lLbxTable", Value(true));
    kit::prompter().alert("no disponible", list ? "LBXTABLE" : "SEEKTABLE");
    a.ret(Value(false));
}

// JOINTABLE (first table, second table, kind): the join of the second
// table on the link between the two (either direction), cached.
void fnJoinTable(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string first = upperTrim(a.isText(1) ? a.text(1) : "NMRECIBOS");
    const std::string second = upperTrim(a.isText(2) ? a.text(2) : "NMHISTORICO");
    const std::string kind = a.isText(3) ? std::string(a.text(3)) : std::string("INNER");
    Value cache = settings(vm).get("aJoinTable");
    if (!cache.isArray()) cache = Value::newArray(0);
    // Entries hold first table, second table and the ON text. The join kind is not part of the key
    // but is put in front on return, so one entry serves INNER and LEFT alike. The pair is
    // ordered: asking for the same tables the other way round makes a second entry.
    for (const Value& e : cache.array().items())
        if (e.isArray() && e.array().size() >= 3 && e.array().at(1).text() == first && e.array().at(2).text() == second)
            return a.ret(Value(kind + " JOIN " + second + " ON " + std::string(e.array().at(3).text())));
    const SqlBuilder b = sqlBuilder(vm);
    // The link may be stored from either table, so both directions are asked for in one query.
    const std::string sql = "SELECT LNK_FIELDS, LNK_FIELDD FROM ZXLINK WHERE (LNK_TABLES" + b.where("=", Value(first)) +
                            " AND LNK_TABLED" + b.where("=", Value(second)) + ") OR (LNK_TABLES" +
                            b.where("=", Value(second)) + " AND LNK_TABLED" + b.where("=", Value(first)) + ")";
    const Value cursor = openQuiet(vm, sql);
    std::string on;
    if (CursorHandle* h = cursorHandleOf(cursor); h != nullptr && h->cursor.recCount() > 0) {
        // Only the first row found is used. Its two field lists are paired by position: A and B
        // against C and D give "A = C AND B = D". Fields left over in the longer list are ignored.
        const std::vector<std::string> source = splitKeyFields(h->cursor.rows().cell(0, 0).text());
        const std::vector<std::string> target = splitKeyFields(h->cursor.rows().cell(0, 1).text());
        for (std::size_t i = 0; i < source.size() && i < target.size(); ++i)
            on += (i ? " AND " : "") + source[i] + " = " + target[i];
    }
    if (cursor.isObject()) vm.send(cursor, "End");
    // A missing link, an empty field list and a query that failed all end here. Nothing is cached,
    // so the next call asks the database again and picks up a link added meanwhile.
    if (on.empty()) {
        kit::prompter().alert("Tabla " + first + " no tiene Vinculo con Tabla " + second);
        return a.ret(Value(""));
    }
    cache.array().push(Value(xbase::Array::of({Value(first), Value(second), Value(on)})));
    // The array may have been created in this call, and it lasts beyond the call only once stored
    // in the settings.
    settings(vm).set("aJoinTable", cache);
    a.ret(Value(kind + " JOIN " + second + " ON " + on));
}

// A link's field list on one side of the join: several fields concatenated.
std::string joinSide(const Value& fields) {
    const std::string list(trimBlanksOf(fields.text()));
    // "A,B" becomes "CONCAT(A,B)", so a link of several fields is compared as one text on each
    // side, where JOINTABLE compares field by field.
    return list.find(',') == std::string::npos ? list : "CONCAT(" + list + ")";
}

// GETSQLINNER (table, other) and GETSQLINNERALL (table): the INNER JOIN
// of each link of the table (to the other table only, when given).
std::string innerJoins(xbase::Vm& vm, std::string_view table, std::string_view other) {
    const std::string from = upperTrim(table);
    const std::string only = upperTrim(other);
    const Value& links = db::DataDictionary::of(vm).linkList();
    std::vector<std::string> seen, pieces;
    if (!links.isArray()) return {};
    for (const Value& link : links.array().items()) {
        // Array places count from 1, so a size of at least 3 is what makes at(3) below valid.
        if (!link.isArray() || link.array().size() < 3) continue;
        const std::string name = upperTrim(link.array().at(1).text());
        // The first element names both tables as "SOURCE.TARGET". A name without a dot, or with
        // another source table, is not a link of this one.
        const std::size_t dot = name.find('.');
        if (dot == std::string::npos || name.substr(0, dot) != from) continue;
        const std::string target = name.substr(dot + 1);
        if (!only.empty() && target != only) continue;
        // The first link of a pair of tables wins and later ones are skipped, which keeps a table
        // from being joined twice under the same name. Links come out in dictionary order.
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        pieces.push_back(" INNER JOIN " + target + " ON " + joinSide(link.array().at(2)) + "=" +
                         joinSide(link.array().at(3)) + std::string(kCrLf));
    }
    std::string out;
    // Each piece already ends in a line break and another goes between pieces, so a blank line
    // separates the joins.
    for (const std::string& p : pieces) out += (out.empty() ? "" : std::string(kCrLf)) + p;
    return out;
}

// A function that is one script program with its arguments.
void scriptForward(Args& a, std::string_view program, int count) {
    std::vector<Value> args;
    // The program receives exactly count arguments, however many the caller gave, so positions
    // stay fixed.
    for (int i = 1; i <= count; ++i) args.push_back(a[i]);
    a.ret(common::runScriptHook(a.vm(), program, args).value);
}

// ISLINKINTREF and SETFOREINGKEY: their arguments shown, true.
void showArguments(Args& a, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i > 1 ? std::string(kCrLf) : std::string()) + plainText(a[i]);
    kit::prompter().info(text);
    a.ret(Value(true));
}

}  // namespace

bool reportExists(xbase::Vm& vm, const Value& code) {
    std::string text;
    if (code.isNumber()) {
        // A numeric code loses its decimals and is filled with zeros to ten digits, so 42 is
        // sought as "0000000042". A text code is sought as given, without filling; a value of any
        // other type answers false without a query.
        text = std::to_string(static_cast<long long>(code.num()));
        if (text.size() < 10) text.insert(0, 10 - text.size(), '0');
    } else if (code.isText()) {
        text = code.text();
    } else {
        return false;
    }
    return countRows(vm, "ZXREPORTES", "REP_CODIGO" + sqlBuilder(vm).where("=", Value(text)), Value(), false) > 0;
}

namespace {

SqlDialect dialectOf(const kit::ZxSettings& s, const Value& object) {
    thread_local const SettingsMember typeBd("cTypeBD"), sqlDate("cSqlDate");
    SqlDialect d;
    d.mssql = upperTrim(settingText(s, object, typeBd)) == "MSSQL";
    const std::string form = upperTrim(settingText(s, object, sqlDate));
    // A blank setting keeps the AAAA-MM-DD default of SqlDialect. The form is upper-cased above
    // because its parts are searched for as AAAA, MM and DD.
    if (!form.empty()) d.dateForm = form;
    return d;
}

}  // namespace

SqlDialect sqlDialect(xbase::Vm& vm) {
    const kit::ZxSettings s(vm);
    return dialectOf(s, s.object());
}

namespace {

SqlBuilder nativeBuilder(SqlDialect d, SqlBuilder::SessionFinder find) {
    // Every text goes through the finder's session; the quoting callback is
    // only the builder's fallback and is never reached.
    SqlBuilder b([](std::string_view text) { return db::MysqlConnection::literal(nullptr, text); }, std::move(d));
    b.escapeBy(std::move(find));
    return b;
}

}  // namespace

SqlBuilder sqlBuilder(xbase::Vm& vm, const db::MysqlConnection& session) {
    // The session is captured by reference and nothing holds it, so it must outlive the builder
    // and every copy made of it.
    return nativeBuilder(sqlDialect(vm), [&session] { return &session; });
}

SqlBuilder sqlBuilder(xbase::Vm& vm) {
    // The settings read through one look at oZx.
    const kit::ZxSettings s(vm);
    const Value object = s.object();
    // The dialect is moved into whichever builder is returned; the move at the end is reached only
    // when the native branch did not take it.
    SqlDialect d = dialectOf(s, object);
    Value connection = dataConnection(vm, s, object);
    // A native session escapes directly; the object is held while the
    // builder lives. Its session is looked up at each escape: a statement
    // that loses the server closes the session meanwhile, and the texts are
    // then written as hex literals.
    if (connection.isObject() && !db::isOdbcConnection(connection)) {
        db::MysqlHandles* handles = &db::mysqlHandles(vm);
        const std::int64_t id = db::connectionHandleOfObject(vm, connection);
        // The session must be connected now for the native road to be chosen. An id that is
        // unknown or already closed falls through to the quoting by connection object below.
        if (const db::MysqlConnection* c = handles->connection(id); c != nullptr && c->isConnected()) {
            // The id is captured and not the session pointer, since the session may be closed
            // while the builder is in use. The handle table is captured as a bare pointer and has
            // to outlive the builder.
            SqlBuilder b = nativeBuilder(std::move(d), [handles, id]() -> const db::MysqlConnection* {
                return handles->connection(id);
            });
            b.hold(connection);
            return b;
        }
    }
    // Taken for ODBC connections, native ones that are closed, and no connection at all, where
    // connection is NIL. The callback keeps its own copy of the connection but only a reference to
    // the vm, so the builder must not outlive the vm.
    return SqlBuilder([&vm, connection](std::string_view text) { return db::sqlLiteral(vm, connection, text); },
                      std::move(d));
}

Value openQuiet(xbase::Vm& vm, std::string_view sql, const Value& connection) {
    const Value cursor = connection.isObject()
                             ? vm.call("OPENTABLE", {Value(sql), Value(true), connection, Value(false), Value(false)})
                             : vm.call("OPENTABLE", {Value(sql), Value(true)});
    // Whatever is not an object becomes NIL, so callers need a single isObject test before sending
    // End.
    return cursor.isObject() ? cursor : Value();
}

Value firstValueOf(xbase::Vm& vm, std::string_view sql) { return firstValueOf(vm, sql, Value()); }

Value firstValueOf(xbase::Vm& vm, std::string_view sql, const Value& connection) {
    const Value cursor = openQuiet(vm, sql, connection);
    Value out;
    if (CursorHandle* h = cursorHandleOf(cursor)) {
        // NIL comes back when the cursor did not open, carries an error text, or has no rows or no
        // fields. The error is looked at before any row is read.
        if (db::memberOf(vm, cursor, "cError").text().empty() && h->cursor.recCount() > 0 &&
            h->cursor.rows().fieldCount() > 0)
            out = h->cursor.rows().cell(0, 0);
    }
    // The value is taken before End is sent, and End is sent on the error path as well.
    if (cursor.isObject()) vm.send(cursor, "End");
    return out;
}

void registerSqlFunctions(xbase::Registry& reg) {
    reg.add("GETWHERE", &fnGetWhere);
    reg.add("GETWHEREOR", [](Args& a) {
        a.ret(Value(sqlBuilder(a.vm()).whereOr(a.text(1), a[2], textArg(a, 3, "="), textArg(a, 4, ""))));
    });
    reg.add("WHEREGET", [](Args& a) { a.ret(Value(sqlBuilder(a.vm()).whereGet(a[1], textArg(a, 2, "=")))); });
    reg.add("CTOSQL", &fnCtoSql);
    reg.add("SQLTODATE", &fnSqlToDate);
    reg.add("GETWHEREIN", [](Args& a) { fnWhereIn(a, false); });
    reg.add("GETWHEREINNOT", [](Args& a) { fnWhereIn(a, true); });
    reg.add("GETWHEREMEMO", &fnGetWhereMemo);
    reg.add("ZXWHERE", &fnZxWhere);
    reg.add("CTABLE32", [](Args& a) { a.ret(Value(firstTableOf(a.text(1)))); });
    reg.add("SQLGETWHERE", [](Args& a) { a.ret(Value(wherePartOf(a.text(1)))); });
    reg.add("GETSQLFIELD", &fnGetSqlField);
    // The caller's text runs as it stands, so any value in it must already be a literal, as CTOSQL
    // or GETWHERE write it.
    reg.add("SQLGETVALUE", [](Args& a) { a.ret(firstValueOf(a.vm(), a.text(1))); });
    reg.add("SQLGETFIELD", &fnSqlGetField);
    reg.add("SEEKFIELD", &fnSeekField);
    reg.add("SQLFIELDGET", &fnSeekField);
    reg.add("JOINTABLE", &fnJoinTable);
    reg.add("GETSQLINNER", [](Args& a) { a.ret(Value(innerJoins(a.vm(), a.text(1), a.text(2)))); });
    // The empty second table lifts the filter in innerJoins, so every link of the table is joined.
    reg.add("GETSQLINNERALL", [](Args& a) { a.ret(Value(innerJoins(a.vm(), a.text(1), ""))); });
    reg.add("ISLINKINTREF", [](Args& a) { showArguments(a, 2); });
    reg.add("SETFOREINGKEY", [](Args& a) { showArguments(a, 4); });
    reg.add("IMPORTDBF32", [](Args& a) { scriptForward(a, "IMPORTDBF32", 8); });
    reg.add("CREATEHEAD", [](Args& a) { scriptForward(a, "CREATEHEAD", 8); });
    reg.add("IMPORTZXTABLAS", [](Args& a) { scriptForward(a, "IMPORTZXTABLAS", 8); });
    // The program run need not carry the registered name: this one runs REPBDSELECT and REPFECHA
    // runs REPRGOFECHA.
    reg.add("BDSELECT", [](Args& a) { scriptForward(a, "REPBDSELECT", 8); });
    reg.add("REPFECHA", [](Args& a) { scriptForward(a, "REPRGOFECHA", 8); });
    reg.add("DSNCHECKTABLE", [](Args& a) { scriptForward(a, "DSNCHECKTABLE", 5); });
    reg.add("DELETECONFIG", [](Args& a) {
        a.ret(common::runScriptHook(a.vm(), "ZXUPDATETAB", {a[4], a[5]}).value);
    });
    reg.add("EXPORTDARURAV", [](Args& a) {
        // The connection comes from the dictionary for "." and takes the second place, where
        // DELETECONFIG passes its own fifth argument to the same program.
        const Value config = db::dict::connectionFor(a.vm(), ".");
        a.ret(common::runScriptHook(a.vm(), "ZXUPDATETAB", {a[4], config}).value);
    });
    reg.add("BDLIST", [](Args& a) {
        // The program reads its arguments by position: five NIL fill places 5 to 9 so that the
        // caller's sixth argument and those after it land from place 10 on.
        a.ret(common::runScriptHook(a.vm(), "REPBDLIST",
                                    {a[1], a[2], a[3], a[4], Value(), Value(), Value(), Value(), Value(), a[6], a[6],
                                     a[7], a[8]})
                  .value);
    });
    reg.add("ISREPORTE", [](Args& a) { a.ret(Value(reportExists(a.vm(), a[1]))); });
    reg.add("SEEKTABLE", [](Args& a) { fnSeekTable(a, false); });
    reg.add("LBXTABLE", [](Args& a) { fnSeekTable(a, true); });
}

}  // namespace zx::table
