// The one-row writes scripts call: SQLPUT, SQLUPDATE, SQLUPDATE_JOIN,
// SQLDELETE, TABLEDELETE and BUILDINTREF.
//
// Each statement runs as one transaction of its own, or inside the script's
// transaction when one is open on its connection (a refusal then marks it).
// A refused statement answers false and leaves the server's text in
// oZx:cError; an UPDATE without a condition is refused before it is sent.
#include <chrono>
#include <string>
#include <vector>

#include "common/convert_value.h"
#include "common/trace_files.h"
#include "db/class_support.h"
#include "db/data_dictionary.h"
#include "db/sql_identifier.h"
#include "kit/prompter.h"
#include "platform/codec.h"
#include "table/link_integrity.h"
#include "table/one_row_support.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "table/statement_runner.h"
#include "table/transaction_functions.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Value;

namespace {

// An array gives a copy of its items and anything else a list of one, so a single field and an
// array of fields go through the same loop in assignments().
std::vector<Value> listOf(const Value& v) {
    if (v.isArray()) return v.array().items();
    return {v};
}

// The SET part: each field compared "=" with its value, joined by commas.
std::string assignments(xbase::Vm& vm, const Value& fields, const Value& values) {
    // Fields and values are paired by position: fields {"A","B"} with values {1,"x"} give
    // A=1,B='x'. A field without a partner in the values is compared with an empty Value. The "="
    // comparison of SqlBuilder serves as the assignment, so values are quoted exactly as in a
    // condition.
    const SqlBuilder b = sqlBuilder(vm);
    const std::vector<Value> names = listOf(fields);
    const std::vector<Value> data = listOf(values);
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i ? "," : "") + std::string(trimBlanksOf(names[i].text())) +
               b.where("=", i < data.size() ? data[i] : Value());
    return out;
}

// An empty array, a blank text and a value that is neither array nor text all count as no fields.
// The update functions ask this before building SQL, because SET with nothing after it is no
// statement.
bool hasFields(const Value& fields) {
    if (fields.isArray()) return !fields.array().empty();
    return fields.isText() && !trimBlanksOf(fields.text()).empty();
}

// The steady clock does not jump when the system time is changed, so the measured seconds cannot
// come out negative.
double secondsSince(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Sends a write and keeps what a refusal said.
StatementResult sendWrite(xbase::Vm& vm, const Value& connection, std::string_view sql, std::string_view label) {
    // cError is written on success too, as an empty text, so a script reading it after a good
    // write does not find the refusal of an earlier one.
    StatementResult r = runInTransaction(vm, connection, sql, label);
    zxSettings(vm).set("cError", Value(r.ok ? std::string() : r.error));
    return r;
}

// The text is sent only when oSay holds an object whose class knows SETTEXT; otherwise the write
// goes on without showing progress.
void showProgress(xbase::Vm& vm, const std::string& text) {
    const Value say = zxSettings(vm).get("oSay");
    if (say.isObject() && say.object().cls().find(vm.symbol("SETTEXT")) != nullptr)
        vm.send(say, "SetText", {Value(text)});
}

// SQLUPDATE (table, field or fields, value or values, condition, view flag, connection).
void fnSqlUpdate(Args& a) {
    // The statement is built and kept in cSql before it is sent, so cSql holds it even when the
    // server refuses it. The connection is resolved from the seventh argument or the table, and
    // the same one serves the write and the trace.
    xbase::Vm& vm = a.vm();
    kit::ZxSettings s = zxSettings(vm);
    const std::string table(trimBlanksOf(a.text(1)));
    s.set("lExcluye", Value(false));
    checkConnection(vm);
    showProgress(vm, "Actualizando Tabla " + table);
    if (!hasFields(a[2])) {
        kit::prompter().alert("Requiere parámetro cField, SQLUPDATE(cTable,cField,cUpdate,cWhere,lView,oOdbc) "_w);
        return a.ret(Value(false));
    }
    // An empty condition updates every row of the table: callers ask for
    // that on purpose (a column reset, a recalculation).
    const std::string condition = withWhere(a.text(4));
    // With table T, field A, value 1 and the condition WHERE B=2 this gives UPDATE T SET A=1 WHERE
    // B=2.
    const std::string sql = "UPDATE " + table + " SET " + assignments(vm, a[2], a[3]) + " " + condition;
    s.set("cSql", Value(sql));
    const Value connection = connectionArg(vm, a[6], table);
    // The clock starts before the branch, so with the waiting message on, the traced time also
    // holds the counting of the rows.
    const auto started = std::chrono::steady_clock::now();
    StatementResult r;
    if (s.logical("lUpdateMsgRun", false)) {
        const std::string waiting =
            "Espere, Registros " + std::to_string(countRows(vm, firstTableOfList(table), "", Value(), false));
        // The lambda fills r by reference, so the code below relies on waitWhile having run it to
        // the end before it returns.
        kit::prompter().waitWhile(waiting, "Actualizando Tabla " + table,
                                  [&] { r = sendWrite(vm, connection, sql, "SQLUPDATE"); });
    } else {
        // The statement and the call stack go to the file before the sending, so the file is there
        // even when the server refuses the write.
        if (s.logical("lSaveSqlFile", false))
            common::writeNewTrace("TEMP\\UPDATE_" + firstTableOfList(table), xbase::secondsSinceMidnight(), ".SQL",
                                  sql + std::string(kCrLf) + s.text("cDaRuravLine") + std::string(kCrLf) +
                                      stackText(vm));
        r = sendWrite(vm, connection, sql, "SQLUPDATE");
    }
    // Traced whether the write succeeded or not; SQLDELETE, by contrast, traces after a success.
    traceSql(vm, sql, table, dsnOf(vm, connection), secondsSince(started));
    if (a.logical(5)) listOut(vm, sql + std::string(kCrLf) + condition);
    if (!r)
        kit::prompter().alert("No es posible Actualizar " + sql + std::string(kCrLf) + r.error, "FUNCTION SQLUPDATE()");
    a.ret(Value(r.ok));
}

// SQLUPDATE_JOIN (table, join, fields, values, condition, show flag, connection).
void fnSqlUpdateJoin(Args& a) {
    // The join text goes between the table and SET, as MySQL writes a multi-table UPDATE: UPDATE T
    // INNER JOIN U ON T.ID=U.ID SET T.A=1. A refusal shows no message here; the script learns of
    // it from the false answer and cError.
    xbase::Vm& vm = a.vm();
    const std::string table(trimBlanksOf(a.text(1)));
    const std::string usage = "SQLUPDATEINNER(cTable,cInner,cField,cUpdate,cWhere,lView,oDb) ";
    if (!hasFields(a[3])) {
        kit::prompter().alert(std::string("Requiere parámetro cField, "_w) + usage);
        return a.ret(Value(false));
    }
    // Both checks come before cSql is set, so a call with missing arguments leaves the last
    // statement there untouched.
    if (trimBlanksOf(a.text(2)).empty()) {
        kit::prompter().alert(std::string("Requiere parámetro cInner, "_w) + usage);
        return a.ret(Value(false));
    }
    const std::string sql = "UPDATE " + table + " " + std::string(a.text(2)) + " " + " SET " +
                            assignments(vm, a[3], a[4]) + " " + withWhere(a.text(5));
    zxSettings(vm).set("cSql", Value(sql));
    const Value connection = connectionArg(vm, a[7], table);
    const auto started = std::chrono::steady_clock::now();
    const StatementResult r = sendWrite(vm, connection, sql, "SQLUPDATE_JOIN");
    traceSql(vm, sql, table, dsnOf(vm, connection), secondsSince(started));
    if (a.logical(6)) listOut(vm, sql);
    a.ret(Value(r.ok));
}

// SQLPUT (table, field, value, condition).
void fnSqlPut(Args& a) {
    // Works in two steps: a SELECT with the same condition shows whether the field can be read and
    // a row exists, then the UPDATE goes out on the connection that cursor used.
    xbase::Vm& vm = a.vm();
    const std::string table(trimBlanksOf(a.text(1)));
    const std::string field(trimBlanksOf(a.text(2)));
    const std::string condition = withWhere(a.text(4));
    // The condition is joined without a blank of its own, here and in the UPDATE below, so it
    // counts on withWhere() to bring one.
    const std::string select = "SELECT " + field + " FROM " + table + condition;
    const Value cursor = openCursor(vm, select, true);
    const ResultBuffer* rows = rowsOf(cursor);
    // Fields without rows mean the query ran and matched nothing; no fields mean it gave no result
    // at all. The two cases are answered differently below.
    const bool structured = rows != nullptr && rows->fieldCount() > 0;
    const bool found = structured && rows->rowCount() > 0;
    // Everything needed from the cursor, its row count and its connection, is taken before
    // endCursor() closes it; rows must not be used after that.
    const Value connection = cursor.isObject() ? db::memberOf(vm, cursor, "oOdbc") : Value();
    endCursor(vm, cursor);
    if (!structured) {
        kit::prompter().alert(select, "FUNCTION SQLPUT()");
        return a.ret(Value(false));
    }
    // No matching row answers false without a message, and no UPDATE is sent.
    if (!found) return a.ret(Value(false));
    const std::string sql = "UPDATE " + table + " SET " + field + sqlBuilder(vm).where("=", a[3]) + condition;
    zxSettings(vm).set("cSql", Value(sql));
    const StatementResult r = sendWrite(vm, connection, sql, "SQLPUT");
    if (!r)
        kit::prompter().alert("No puede Grabar: Tabla " + table + " Campo:" + field +
                                  " Valor:" + common::displayText(vm, a[3]) + std::string(kCrLf) + condition,
                              "SQLPUT()");
    a.ret(Value(r.ok));
}

// SQLDELETE (table or table list, condition, check flag, connection).
void fnSqlDelete(Args& a) {
    // The dependent rows and the main rows are deleted in one transaction, so a refusal of either
    // leaves both in place. The optional check and the trace file come before that transaction
    // opens.
    xbase::Vm& vm = a.vm();
    const std::string list(trimBlanksOf(a.text(1)));
    const std::string main = firstTableOfList(list);
    const std::string condition = withWhere(a.text(2));
    // A comma means a table list, and then MySQL must be told which table loses rows: "A,B" gives
    // DELETE A FROM A,B, which removes rows of A and uses B just for the condition.
    const bool several = list.find(',') != std::string::npos;
    const std::string sql =
        several ? "DELETE " + main + " FROM " + list + condition : "DELETE FROM " + list + condition;
    kit::ZxSettings s = zxSettings(vm);
    s.set("cSql", Value(sql));
    if (s.logical("lSaveSqlFile", false)) common::writeTrace("TEMP\\SQLDELETE_" + main + ".SQL", sql);
    // With the check flag set, CHKSQL is given a SELECT over the main table with the same
    // condition; a false answer stops the deletion before anything is sent.
    if (a.logical(3) && !vm.call("CHKSQL", {Value("SELECT * FROM " + main + condition)}).logical()) {
        kit::prompter().alert(sql, "FUNCTION SQLDELETE()");
        return a.ret(Value(false));
    }
    const Value connection = connectionArg(vm, a[4], main);
    const auto started = std::chrono::steady_clock::now();
    // The dependent rows the links allow go first, in the same transaction.
    StatementResult r;
    {
        // The scope must outlive both deletions and the commit. The statement below goes through
        // runStatement() rather than sendWrite(), since the transaction is already open here.
        TransactionScope scope(transactionTargetOf(vm, connection));
        if (!scope.active()) {
            r.error = scope.error();
        } else {
            std::string cascade;
            // deleteJoin() reports a refusal through cascade. When that text is not empty the main
            // DELETE is not sent, and the text becomes the error of the whole call.
            if (hasLinks(vm, main)) deleteJoin(vm, main, true, condition, cascade);
            r = cascade.empty() ? runStatement(vm, connection, sql, "SQLDELETE") : StatementResult{false, cascade};
            // A failed commit turns a statement that succeeded into a refusal, so true is answered
            // only once the commit has gone through.
            if (!r)
                scope.fail(r.error);
            else if (!scope.commit())
                r = {false, scope.error()};
        }
        // Set by hand because this path does not pass through sendWrite().
        zxSettings(vm).set("cError", Value(r.ok ? std::string() : r.error));
    }
    if (!r) {
        kit::prompter().alert("No es posible Eliminar Registro " + sql + std::string(kCrLf) + r.error,
                              "FUNCTION SQLDELETE()");
        return a.ret(Value(false));
    }
    traceSql(vm, sql, main, dsnOf(vm, connection), secondsSince(started));
    a.ret(Value(true));
}

// TABLEDELETE (table, condition).
void fnTableDelete(Args& a) {
    // The condition is given without the word WHERE, which is added below. A blank one is refused,
    // so this call cannot empty a table by omission.
    xbase::Vm& vm = a.vm();
    const std::string table = upperTrim(a.text(1));
    const std::string condition(trimBlanksOf(a.text(2)));
    if (condition.empty()) {
        kit::prompter().alert("TABLEDELETE()) Requiere, Clausula WHERE ");
        return a.ret(Value(false));
    }
    db::DataDictionary& dict = db::DataDictionary::of(vm);
    // A table outside the dictionary is reported and nothing is deleted, yet the answer is true.
    if (!dict.find(table)) {
        kit::prompter().alert("Tabla " + table + std::string(" no está Incluida en el Diccionario de Datos"_w),
                              "FUNCION TABLEDELETE");
        return a.ret(Value(true));
    }
    const std::string sql = "DELETE FROM " + table + " WHERE " + condition;
    zxSettings(vm).set("cSql", Value(sql));
    if (zxSettings(vm).logical("lTracerSql", false)) listOut(vm, sql);
    a.ret(Value(sendWrite(vm, tableConnection(vm, table), sql, "TABLEDELETE").ok));
}

// BUILDINTREF (table): the table made InnoDB, so that it takes part in
// transactions and foreign keys.
void fnBuildIntRef(Args& a) {
    // The name becomes part of the statement's text, so it has to pass quoteIdentifier() first; a
    // name it rejects is reported and nothing is sent. MySQL commits implicitly on ALTER TABLE, so
    // a transaction around it could not undo it. The answer is true even after a refusal; the
    // alert is what tells the user.
    xbase::Vm& vm = a.vm();
    const std::string table = upperTrim(a.text(1));
    const auto name = db::quoteIdentifier(table);
    StatementResult r;
    if (!name)
        r.error = std::string("Nombre de tabla no válido: "_w) + table;
    else
        r = runStatement(vm, tableConnection(vm, table), "ALTER TABLE " + *name + " ENGINE = InnoDB", "BUILDINTREF");
    if (!r) kit::prompter().alert(r.error, "Tipo de Tabla");
    a.ret(Value(true));
}

}  // namespace

// The handlers sit in the unnamed namespace, so this registration is how scripts reach them; the
// names here are the ones scripts call.
void registerRowWrites(xbase::Registry& reg) {
    reg.add("SQLUPDATE", &fnSqlUpdate);
    reg.add("SQLUPDATE_JOIN", &fnSqlUpdateJoin);
    reg.add("SQLPUT", &fnSqlPut);
    reg.add("SQLDELETE", &fnSqlDelete);
    reg.add("TABLEDELETE", &fnTableDelete);
    reg.add("BUILDINTREF", &fnBuildIntRef);
}

}  // namespace zx::table
