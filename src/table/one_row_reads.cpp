// The one-row reads scripts call: SQLGET and its family, COUNT, the field
// lengths, pictures and labels, whole results as arrays (ASQL, ATABLE), the
// field list of a table (SELECTFROM) and the last row read (ZXSQLROW).
//
// Each opens a cursor through OPENTABLE and ends it before returning.
#include <algorithm>
#include <string>
#include <vector>

#include "common/convert_value.h"
#include "common/format_picture.h"
#include "common/hooks_runner.h"
#include "common/trace_files.h"
#include "db/class_support.h"
#include "db/connection_protocol.h"
#include "db/data_dictionary.h"
#include "kit/prompter.h"
#include "platform/codec.h"
#include "table/one_row_support.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "table/sql_text.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

Value emptyList() { return Value::newArray(0); }

// A row of the buffer as a list.
Value rowList(const ResultBuffer& rows, std::size_t r) {
    Value out = Value::newArray(0);
    // Buffer rows and fields count from 0, while the script arrays built from them are read from
    // 1: field 0 becomes element 1.
    for (std::size_t f = 0; f < rows.fieldCount(); ++f) out.array().push(rows.cell(r, f));
    return out;
}

// Stands in for a row when a read finds none: one empty value per field, so ZXSQLROW can still
// answer by column number.
Value emptyRow(const ResultBuffer& rows) {
    Value out = Value::newArray(0);
    for (std::size_t f = 0; f < rows.fieldCount(); ++f) out.array().push(rows.emptyValue(f));
    return out;
}

// SQLGET's statement: no condition reads the smallest row of the fields.
std::string sqlGetStatement(std::string_view table, std::string_view fields, std::string_view condition) {
    std::string sql = "SELECT " + std::string(fields) + " FROM " + std::string(table);
    // The field list doubles as the sort order, so LIMIT 1 picks the first row in ascending order
    // of those fields.
    if (trimBlanksOf(condition).empty()) return sql + " WHERE 1=1 ORDER BY " + std::string(fields) + " LIMIT 1";
    // The search needs a blank on both sides of WHERE, so a condition that brings its own must
    // start with a blank. Any other condition gets the keyword in front.
    if (platform::cp1252Upper(condition).find(" WHERE ") != std::string::npos) return sql + " " + std::string(condition);
    return sql + " WHERE " + std::string(condition);
}

}  // namespace

// SQLGET (table, fields, condition, show flag, connection).
Value sqlGet(xbase::Vm& vm, std::string_view table, std::string_view fields, std::string_view condition, bool show,
             const Value& connection) {
    kit::ZxSettings s = zxSettings(vm);
    // The shared settings are cleared before the cursor opens. If the open fails, ZXSQLROW and
    // other readers of aRow then find empty lists instead of the row of an earlier call.
    s.set("lExcluye", Value(false));
    s.set("aQuery", emptyList());
    s.set("aRow", emptyList());
    s.set("aRowEmpty", emptyList());
    s.set("nRecCount", Value::integer(0));
    s.set("cTable", Value(table));
    const std::string sql = sqlGetStatement(table, fields, condition);
    s.set("cSql", Value(sql));
    const Value cursor = openCursor(vm, sql, true, connection);
    // A failed open gives NIL. A read that merely finds no row gives an empty value of the field
    // instead.
    if (!cursor.isObject()) return Value();
    const ResultBuffer& rows = *rowsOf(cursor);
    Value out;
    if (rows.fieldCount() > 0) {
        Value all = Value::newArray(0);
        // The whole result is kept in aQuery, although only the first cell of the first row is
        // returned.
        for (std::size_t r = 0; r < rows.rowCount(); ++r) all.array().push(rowList(rows, r));
        s.set("aQuery", all);
        if (rows.rowCount() > 0) {
            // Built a second time rather than taken from aQuery, so the two settings hold separate
            // arrays and a change to aRow leaves aQuery as it was.
            s.set("aRow", rowList(rows, 0));
            out = rows.cell(0, 0);
        } else {
            s.set("aRowEmpty", emptyRow(rows));
            // From the return value alone a missing row looks like a blank field. Callers that
            // must tell them apart look at aRow, which stays empty here.
            out = rows.emptyValue(0);
        }
    }
    // A result without fields counts as a failed statement and is reported even when the caller
    // did not ask for it. The show flag gives the same report for a good one.
    if (rows.fieldCount() == 0 || show) {
        copyToClipboard(sql);
        common::writeTrace("ERROR.SQL", sql);
        kit::prompter().alert(sql + std::string(kCrLf) + stackText(vm), "SQLGET()");
    }
    endCursor(vm, cursor);
    return out;
}

namespace {

void fnSqlGet(Args& a) { a.ret(sqlGet(a.vm(), a.text(1), a.text(2), a.text(3), a.logical(4), a[5])); }

// ISSQLGET (table, field, value, block or its text, extra condition, connection).
void fnIsSqlGet(Args& a) {
    xbase::Vm& vm = a.vm();
    const SqlBuilder b = sqlBuilder(vm);
    Value value = a[3];
    // Blanks are trimmed from the value sought and later from the value found, so padding does not
    // decide the comparison.
    if (value.isText()) value = Value(trimBlanksOf(value.text()));
    // The builder supplies the operator and the value; the field name has to stand in front of it.
    std::string condition = std::string(a.text(2)) + b.where("=", value);
    if (a.isText(5) && !trimBlanksOf(a.text(5)).empty()) condition += " AND " + std::string(a.text(5));
    Value found = sqlGet(vm, a.text(1), a.text(2), condition, false, a[6]);
    if (found.isText()) found = Value(trimBlanksOf(found.text()));
    // The value is compared again here, because the database may match more loosely. Where it
    // ignores case, a search for "abc" can return "ABC", and the result is still false. Values
    // that are not both text are compared as displayed.
    const bool equal = found.isText() && value.isText() ? found.text() == value.text()
                                                        : common::displayText(vm, found) == common::displayText(vm, value);
    Value block = a[4];
    if (block.isText()) block = vm.compileBlock(block.text());
    // The block receives the result of the comparison alone, before the check that a row was read.
    if (block.isBlock()) vm.eval(block, {Value(equal)});
    const Value row = zxSettings(vm).get("aRow");
    // The row check matters when searching for a blank value: with no row, sqlGet returns an empty
    // value that would compare as equal.
    a.ret(Value(equal && row.isArray() && !row.array().empty()));
}

}  // namespace

// SQLGETMAX / SQLGETMIN (table, field, condition, count, descending, connection).
Value sqlGetMax(xbase::Vm& vm, std::string_view table, std::string_view field, std::string_view condition,
                std::int64_t count, bool descending, const Value& connection) {
    kit::ZxSettings s = zxSettings(vm);
    s.set("lExcluye", Value(false));
    // A blank condition is replaced before ORDER BY is added. Otherwise the text would no longer
    // be blank, and sqlGetStatement would put WHERE straight before ORDER BY. For a condition
    // "A=1" it adds the keyword itself.
    std::string where = trimBlanksOf(condition).empty() ? std::string(" WHERE 1=1 ") : std::string(condition);
    where += " ORDER BY " + std::string(field) + (descending ? " DESC " : "") + " LIMIT 1 ";
    // sqlGet builds the same statement from the same arguments and stores it in cSql. This copy in
    // cSqlMax is kept apart from later reads.
    s.set("cSqlMax", Value(sqlGetStatement(table, field, where)));
    Value value = sqlGet(vm, table, field, where, false, connection);
    // Only NIL and blank text count as not found; a number goes on to the second read, even when
    // it is 0.
    const bool found = !(value.isNil() || (value.isText() && trimBlanksOf(value.text()).empty()));
    if (count <= 0 || !found) return value;
    std::string limit = std::to_string(count);
    // Pads the count to ten places on the left, which SQL ignores. The size test keeps the
    // unsigned subtraction from wrapping for longer numbers.
    limit.insert(0, limit.size() < 10 ? 10 - limit.size() : 0, ' ');
    // Steps down from the value just read. With values 10, 9, 8, 7, descending order and a count
    // of 2, the first read gives 10, this one returns 9 and 8, and the last of them, 8, is the
    // answer. With fewer rows left the lowest is taken; with none the first value stands.
    const std::string sql = "SELECT " + std::string(field) + " FROM " + std::string(table) + " WHERE " +
                            std::string(field) + sqlBuilder(vm).where("<", value) + " ORDER BY " + std::string(field) +
                            " DESC LIMIT " + limit;
    const Value cursor = openCursor(vm, sql, true, connection);
    if (const ResultBuffer* rows = rowsOf(cursor); rows != nullptr && rows->rowCount() > 0 && rows->fieldCount() > 0)
        value = rows->cell(rows->rowCount() - 1, 0);
    endCursor(vm, cursor);
    return value;
}

namespace {

void fnSqlGetMax(Args& a) {
    a.ret(sqlGetMax(a.vm(), a.text(1), a.text(2), a.text(3), a.integer(4), a.logical(5, true), a[6]));
}
// The direction is fixed here, so the connection is the fifth argument, where SQLGETMAX takes it
// as the sixth.
void fnSqlGetMin(Args& a) { a.ret(sqlGetMax(a.vm(), a.text(1), a.text(2), a.text(3), a.integer(4), false, a[5])); }

}  // namespace

// COUNT (table, condition, connection or data-source name, show flag).
std::int64_t countRows(xbase::Vm& vm, std::string_view table, std::string_view condition, const Value& given,
                       bool show) {
    zxSettings(vm).set("lExcluye", Value(false));
    checkConnection(vm);
    const std::string sql =
        "SELECT COUNT(*) AS CUANTOS FROM " + upperTrim(table) + withWhere(condition);
    zxSettings(vm).set("cSql", Value(sql));
    if (show) listOut(vm, sql + std::string(kCrLf) + "FUNCTION COUNT()" + std::string(kCrLf) + stackText(vm));
    // The connection is resolved from both the argument given and the table name.
    const Value connection = connectionArg(vm, given, table);
    db::ConnectionProtocol* p = db::protocolOf(connection);
    // Without a protocol for the connection the count is 0, which callers cannot tell from a table
    // without matching rows.
    if (p == nullptr) return 0;
    const Value n = p->queryData(vm, connection, sql);
    if (n.isNumber()) return n.int64();
    // The count may arrive as text, which is converted. A reply of any other type counts as 0.
    if (n.isText()) return common::textToNumber(n.text()).int64();
    return 0;
}

namespace {

void fnCount(Args& a) { a.ret(Value::integer(countRows(a.vm(), a.text(1), a.text(2), a[3], a.logical(4)))); }

// The structure of a statement opened without rows; NIL when it has none.
Value fieldOfStatement(xbase::Vm& vm, const std::string& sql) {
    const Value cursor = openCursor(vm, sql, false);
    Value out;
    if (const ResultBuffer* rows = rowsOf(cursor); rows != nullptr && rows->fieldCount() > 0) {
        // Only the first field is described, as {name, type, length, decimals}. Callers rely on
        // this order: element 3 is the length and element 4 the decimals.
        const FieldInfo& f = rows->fields()[0];
        out = Value(Array::of({Value(f.name), Value(std::string(1, f.type)), Value::integer(f.length),
                               Value::integer(f.decimals)}));
    }
    endCursor(vm, cursor);
    return out;
}

}  // namespace

// The `where` text is appended as it stands, so it must be empty or start with a blank. A
// statement that yields no structure gives length 0.
std::int64_t fieldLength(xbase::Vm& vm, std::string_view table, std::string_view field, std::string_view where) {
    const Value f = fieldOfStatement(vm, "SELECT " + std::string(field) + " FROM " + std::string(table) + std::string(where));
    return f.isArray() ? f.array().at(3).int64() : 0;
}

namespace {

// The {table, field, result} caches of FIELDPICTURE and FIELDLABEL.
const Value* cached(const Value& cache, std::string_view table, std::string_view field) {
    // The returned pointer leads into the cache array, so use it before anything is added there.
    // Names are compared exactly, which is why callers pass them through upperTrim first.
    if (!cache.isArray()) return nullptr;
    for (const Value& e : cache.array().items())
        if (e.isArray() && e.array().size() >= 3 && e.array().at(1).text() == table && e.array().at(2).text() == field)
            return &e.array().at(3);
    return nullptr;
}

void remember(xbase::Vm& vm, std::string_view member, std::string_view table, std::string_view field,
              const Value& result) {
    // Adds without looking for an existing entry, so call it only after `cached` has missed.
    // Writing the member back is what keeps an array created here.
    Value cache = zxSettings(vm).get(member);
    if (!cache.isArray()) cache = Value::newArray(0);
    cache.array().push(Value(Array::of({Value(table), Value(field), result})));
    zxSettings(vm).set(member, cache);
}

// FIELDPICTURE (table, field, thousands flag).
void fnFieldPicture(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string table = upperTrim(a.text(1));
    const std::string field = upperTrim(a.text(2));
    if (const Value* hit = cached(zxSettings(vm).get("aFieldPict"), table, field)) return a.ret(*hit);
    // Stays empty when the hook declines or no structure comes back. That empty picture is cached
    // too, so the question is not asked again.
    Value picture("");
    const Value asked = common::runScriptHook(vm, "ISFIELDMYSQL", {Value(), Value(table), Value(field)}).value;
    if (asked.isLogical() && asked.logical()) {
        // This setting is switched on just for opening the statement, and off again before the
        // picture is built.
        zxSettings(vm).set("lSqlNativo", Value(true));
        // The condition 1=0 matches no row; only the structure is wanted.
        const Value f = fieldOfStatement(vm, "SELECT " + field + " FROM " + table + " WHERE 1=0");
        zxSettings(vm).set("lSqlNativo", Value(false));
        if (f.isArray())
            picture = Value(common::buildPicture(f.array().at(3).int64(), f.array().at(4).int64(), a.logical(3)));
    }
    remember(vm, "aFieldPict", table, field, picture);
    a.ret(picture);
}

// FIELDLABEL (table, field).
void fnFieldLabel(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string table = upperTrim(a.text(1));
    const std::string field = upperTrim(a.text(2));
    if (const Value* hit = cached(zxSettings(vm).get("aFieldLabel"), table, field)) return a.ret(*hit);
    const SqlBuilder b = sqlBuilder(vm);
    const Value found = firstValueOf(vm, "SELECT CAM_DESCRI FROM ZXCAMPOS WHERE CAM_TABLE" + b.where("=", Value(table)) +
                                             " AND CAM_NAME" + b.where("=", Value(field)));
    std::string label(trimBlanksOf(found.text()));
    // Each semicolon becomes a line break, so "Name;Code" shows on two lines. The loop ends
    // because the replacement holds no semicolon.
    for (std::size_t p; (p = label.find(';')) != std::string::npos;) label.replace(p, 1, kCrLf);
    remember(vm, "aFieldLabel", table, field, Value(label));
    a.ret(Value(label));
}

}  // namespace

// ISFIELDZERO (table, field): the zero-filled key fields of ZXCAMPOS.
bool isFieldZero(xbase::Vm& vm, std::string_view table, std::string_view field) {
    kit::ZxSettings s = zxSettings(vm);
    Value list = s.get("aZero");
    // The list is read from ZXCAMPOS once and then served from aZero. Changes to CAM_ZERO show
    // only after that setting stops being an array.
    if (!list.isArray()) {
        list = Value::newArray(0);
        const Value cursor = openCursor(vm, "SELECT CAM_TABLE,CAM_NAME FROM ZXCAMPOS WHERE CAM_ZERO" +
                                                sqlBuilder(vm).where("=", Value(true)),
                                        true);
        if (const ResultBuffer* rows = rowsOf(cursor); rows != nullptr && rows->fieldCount() >= 2)
            for (std::size_t r = 0; r < rows->rowCount(); ++r)
                list.array().push(Value(Array::of({Value(upperTrim(rows->cell(r, 0).text())),
                                                   Value(upperTrim(rows->cell(r, 1).text()))})));
        endCursor(vm, cursor);
        // Stored even when empty, so a query that found nothing is not repeated at each call.
        s.set("aZero", list);
    }
    const std::string t = upperTrim(table), f = upperTrim(field);
    for (const Value& e : list.array().items())
        if (e.isArray() && e.array().size() >= 2 && e.array().at(1).text() == t && e.array().at(2).text() == f)
            return true;
    return false;
}

namespace {

void fnIsFieldZero(Args& a) {
    // An argument that is not text is replaced on its own, so a table given without a field is
    // checked for PRO_CODIGO.
    a.ret(Value(isFieldZero(a.vm(), a.isText(1) ? a.text(1) : "ZXPROVEEDOR", a.isText(2) ? a.text(2) : "PRO_CODIGO")));
}

// ASQL (SELECT, connection, view flag, three arguments for OPENTABLE).
void fnASql(Args& a) {
    xbase::Vm& vm = a.vm();
    kit::ZxSettings s = zxSettings(vm);
    // Called by name because the three extra arguments have to reach OPENTABLE, which openCursor
    // is not given here.
    const Value cursor = vm.call("OPENTABLE", {a[1], Value(true), a[2], a[4], a[5], a[6]});
    const ResultBuffer* rows = rowsOf(cursor);
    s.set("oTable", cursor);
    s.set("lErrorSql", Value(false));
    if (rows == nullptr || rows->fieldCount() == 0) {
        std::string error;
        // The error text is read from the cursor before it is ended, and only when there is an
        // object to read from. Without a message no alert appears.
        if (cursor.isObject()) error = std::string(db::memberOf(vm, cursor, "cError").text());
        if (!error.empty()) kit::prompter().alert(error + std::string(kCrLf) + std::string(a.text(1)));
        // A failed statement and one without rows both return an empty list; lErrorSql is what
        // tells them apart.
        s.set("lErrorSql", Value(true));
        endCursor(vm, cursor, true);
        return a.ret(emptyList());
    }
    Value all = Value::newArray(0);
    for (std::size_t r = 0; r < rows->rowCount(); ++r) all.array().push(rowList(*rows, r));
    // These come from the cursor, not from the argument, and must be read before endCursor.
    s.set("cSql", db::memberOf(vm, cursor, "cSql"));
    s.set("cWhere", db::memberOf(vm, cursor, "cWhere"));
    s.set("aFields", fieldsArray(*rows));
    if (a.logical(3)) {
        std::string text = std::string(cursor.object().cls().name()) + std::string(kCrLf);
        for (const FieldInfo& f : rows->fields())
            text += f.name + " " + f.type + " " + std::to_string(f.length) + " " + std::to_string(f.decimals) +
                    std::string(kCrLf);
        listOut(vm, text);
    }
    endCursor(vm, cursor, true);
    a.ret(all);
}

// ATABLE (SELECT, sort flag, connection): each row as one text.
void fnATable(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string sql(a.text(1));
    // A text in which no table name is found is reported and never opened.
    if (tableOfSelect(sql).empty()) {
        kit::prompter().alert(sql + std::string(kCrLf) + stackText(vm), "Error Function aTable");
        return a.ret(emptyList());
    }
    const Value cursor = openCursor(vm, sql, true, a[3]);
    std::vector<std::string> lines;
    if (const ResultBuffer* rows = rowsOf(cursor))
        for (std::size_t r = 0; r < rows->rowCount(); ++r) {
            std::string line;
            for (std::size_t f = 0; f < rows->fieldCount(); ++f)
                line += (f ? " " : "") + common::displayText(vm, rows->cell(r, f));
            lines.push_back(std::move(line));
        }
    endCursor(vm, cursor);
    // The rows are sorted as text, character by character, so "10" comes before "9".
    if (a.logical(2)) std::stable_sort(lines.begin(), lines.end());
    Value out = Value::newArray(0);
    for (std::string& l : lines) out.array().push(Value(l));
    a.ret(out);
}

// SELECTFROM (table, full flag, excluded names, connection).
void fnSelectFrom(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string table = upperTrim(a.text(1));
    const std::string excluded = platform::cp1252Upper(a.text(3));
    // Opened without rows, as only the field names are needed.
    const Value cursor = openCursor(vm, "SELECT * FROM " + table, false, a[4]);
    std::string list;
    if (const ResultBuffer* rows = rowsOf(cursor))
        for (const FieldInfo& f : rows->fields()) {
            // The exclusions are one text in which each field name is looked up, both sides in
            // upper case. The test for an empty text lets every field through.
            if (!excluded.empty() && excluded.find(platform::cp1252Upper(f.name)) != std::string::npos) continue;
            list += (list.empty() ? "" : ",") + table + "." + f.name;
        }
    endCursor(vm, cursor);
    // The full statement is the default; only an explicit false returns the bare list, such as
    // "T.A,T.B".
    a.ret(Value(a.logical(2, true) ? "SELECT " + list + " FROM " + table : list));
}

// ZXSQLROW (column, default): the column of the last row SQLGET read.
void fnZxSqlRow(Args& a) {
    xbase::Vm& vm = a.vm();
    Value row = zxSettings(vm).get("aRow");
    // When the last read found no row, the column comes from the empty row, so the default is not
    // used for that case.
    if (!row.isArray() || row.array().empty()) row = zxSettings(vm).get("aRowEmpty");
    const Value& fallback = a[2];
    const std::int64_t n = a.integer(1);
    // Columns count from 1. The default is returned only when the number is out of range or there
    // is no row list.
    if (!row.isArray() || n < 1 || n > static_cast<std::int64_t>(row.array().size())) return a.ret(fallback);
    const Value v = row.array().at(static_cast<std::size_t>(n));
    // Beyond being a fallback, the default sets the type of the result: 0 asks for a number. NIL
    // or a logical leaves the value as read.
    if (fallback.isNil() || fallback.isLogical()) return a.ret(v);
    a.ret(common::convertValue(vm, v, common::typeLetterOf(fallback)));
}

}  // namespace

void registerOneRowReads(xbase::Registry& reg) {
    reg.add("SQLGET", &fnSqlGet);
    reg.add("ISSQLGET", &fnIsSqlGet);
    reg.add("SQLGETMAX", &fnSqlGetMax);
    reg.add("ZXSQLGETMAX", &fnSqlGetMax);
    reg.add("SQLGETMIN", &fnSqlGetMin);
    reg.add("COUNT", &fnCount);
    // SQLSEEK takes its connection from the fourth argument and never lists the statement;
    // ISSQLFIND takes it from the third and has the show flag fourth.
    reg.add("SQLSEEK", [](Args& a) { a.ret(Value(countRows(a.vm(), a.text(1), a.text(2), a[4], false) > 0)); });
    reg.add("ISSQLFIND", [](Args& a) { a.ret(Value(countRows(a.vm(), a.text(1), a.text(2), a[3], a.logical(4)) > 0)); });
    reg.add("SQLFIELDLEN", [](Args& a) { a.ret(Value::integer(fieldLength(a.vm(), a.text(1), a.text(2), ""))); });
    reg.add("SPACEFIELD", [](Args& a) {
        // Blanks to the length of the field; an unknown field has length 0 and gives an empty
        // text.
        a.ret(Value(std::string(static_cast<std::size_t>(fieldLength(a.vm(), a.text(1), a.text(2), " WHERE 1=0")), ' ')));
    });
    reg.add("ISFIELDZERO", &fnIsFieldZero);
    reg.add("FIELDPICTURE", &fnFieldPicture);
    reg.add("FIELDLABEL", &fnFieldLabel);
    reg.add("ASQL", &fnASql);
    reg.add("ATABLE", &fnATable);
    reg.add("SELECTFROM", &fnSelectFrom);
    reg.add("ZXSQLROW", &fnZxSqlRow);
}

}  // namespace zx::table
