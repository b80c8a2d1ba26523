// TINSERTINTO: new rows of one table written a few at a time. Each committed
// row joins a multi-row INSERT that is sent every nInsert rows and once more
// by End. The object reads only the table's structure, keeps one value per
// field (kept from row to row) and applies the table's defaults to every
// new row.
//
// A statement the server refuses is not kept for the next send: its rows are
// tried one by one, so that the good rows land, and each refused row goes
// to "TEMP\ERROR.SQL" and is dropped.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "table/insert_into.h"
#include "table/one_row_support.h"
#include "table/row_writer.h"
#include "table/sql_functions.h"
#include "table/statement_runner.h"
#include "table/transaction_functions.h"

#include "common/convert_value.h"
#include "common/hooks_runner.h"
#include "common/macro_eval.h"
#include "common/messages_translation.h"
#include "common/trace_files.h"
#include "db/class_support.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_connection.h"
#include "db/todbc_internal.h"
#include "kit/prompter.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// The pending statement and, for a refused one, each of its rows alone.
class PendingInsert : public xbase::Handle {
public:
    std::string_view typeName() const noexcept override { return "INSERTINTO"; }
    InsertBatch batch;
    std::vector<std::string> rows;  // each row's values, "(v1, v2 )"
};

struct Slots {
    int oOdbc = -1, oTable = -1, nCount = -1, nInsert = -1, cTable = -1, cInsert = -1, lEnd = -1, aFields = -1,
        aFieldsN = -1, aDefault = -1, lFileLog = -1, lAuditar = -1, hPending = -1;
};
Slots S;

constexpr std::size_t kValueSlot = 10;  // the row's value in a field entry

PendingInsert& pending(xbase::Object& o) {
    Value& slot = o.slot(S.hPending);
    if (!slot.isPointer()) slot = Value(xbase::Rc<xbase::Handle>(new PendingInsert()));
    return static_cast<PendingInsert&>(slot.handle());
}

std::string tableOf(xbase::Object& o) { return std::string(o.slot(S.cTable).text()); }

// The field entry of a name (upper case, trimmed), or null.
Array* fieldEntry(xbase::Object& o, std::string_view name, std::size_t* position = nullptr) {
    Value& fields = o.slot(S.aFields);
    if (!fields.isArray()) return nullptr;
    const std::string key = upperTrim(name);
    std::size_t n = 0;
    for (Value& f : fields.array().items()) {
        ++n;
        if (f.isArray() && !f.array().empty() && upperTrim(f.array().at(1).text()) == key) {
            if (position != nullptr) *position = n;
            return &f.array();
        }
    }
    return nullptr;
}

void setDefault(Args& a) {
    const common::HookResult r = common::runScriptHook(a.vm(), "GETDEFAULT", {a.object().slot(S.cTable)});
    a.object().slot(S.aDefault) = r.value.isArray() ? r.value : Value::newArray(0);
    a.ret(a.object().slot(S.aDefault));
}

// Replace (name, value): the value in the field's type, a text cut to the
// field's length.
bool replaceValue(xbase::Vm& vm, xbase::Object& o, std::string_view name, Value value) {
    Array* entry = fieldEntry(o, name);
    if (entry == nullptr) return false;
    const std::string type = upperTrim(entry->at(2).text());
    const char letter = type.empty() ? 'C' : type[0];
    const char typeOfValue = letter == 'M' ? 'C' : letter;
    if (!value.isNil() && value.typeLetter() != typeOfValue)
        value = common::convertValue(vm, value, std::string(1, typeOfValue));
    if (letter == 'C' && value.isText()) {
        const std::int64_t length = entry->at(3).isNumber() ? entry->at(3).int64() : 0;
        if (length > 0 && value.text().size() > static_cast<std::size_t>(length))
            value = Value(value.text().substr(0, static_cast<std::size_t>(length)));
    }
    entry->at(kValueSlot) = value;
    return true;
}

// AppendBlank: numbers to 0, then the defaults; the rest keeps its value.
void appendBlank(Args& a) {
    xbase::Object& o = a.object();
    const Value numeric = o.slot(S.aFieldsN);
    if (numeric.isArray())
        for (const Value& name : numeric.array().items())
            if (Array* entry = fieldEntry(o, name.text())) entry->at(kValueSlot) = Value::integer(0);
    const Value defaults = o.slot(S.aDefault);
    if (defaults.isArray())
        for (const Value& d : defaults.array().items()) {
            if (!d.isArray() || d.array().size() < 2 || !d.array().at(1).isText()) continue;
            Value v = d.array().at(2);
            if (v.isText() && (v.text().starts_with("&") || v.text().starts_with("\"")))
                v = common::macroEje(a.vm(), v);
            replaceValue(a.vm(), o, d.array().at(1).text(), v);
        }
    a.ret(Value(true));
}

// The fields that hold a value, as the statement builders take them.
std::vector<WriteColumn> rowColumns(xbase::Object& o) {
    std::vector<WriteColumn> cols;
    const Value fields = o.slot(S.aFields);
    if (!fields.isArray()) return cols;
    for (const Value& f : fields.array().items()) {
        if (!f.isArray() || f.array().size() < kValueSlot) continue;
        const Array& e = f.array();
        const std::string type = upperTrim(e.at(2).text());
        WriteColumn c{upperTrim(e.at(1).text()), type.empty() ? 'C' : type[0],
                      static_cast<std::uint32_t>(std::max<std::int64_t>(e.at(3).isNumber() ? e.at(3).int64() : 0, 0)),
                      static_cast<int>(e.at(4).isNumber() ? e.at(4).int64() : 0), true, !e.at(kValueSlot).isNil(),
                      e.at(kValueSlot)};
        cols.push_back(std::move(c));
    }
    return cols;
}

WriteOptions optionsOf(xbase::Vm& vm, const Value& connection) {
    WriteOptions o;
    o.dateNull = db::memberOf(vm, connection, "lDateNull").logical();
    if (!db::isOdbcConnection(connection))
        if (db::MysqlConnection* c = db::connectionOfObject(vm, connection))
            o.dateNull = o.dateNull || c->refusesZeroDates();
    return o;
}

// One statement through the connection; inside the script's transaction
// when one is open there, so that a refusal marks it.
StatementResult sendStatement(xbase::Vm& vm, const Value& connection, std::string_view sql, std::string_view title) {
    const TransactionTarget target = transactionTargetOf(vm, connection);
    if (target && scriptTransactionOpen(target)) return runInTransaction(vm, connection, sql, title);
    return runStatement(vm, connection, sql, title);
}

void showRefused(xbase::Vm& vm, xbase::Object& o, std::string_view sql, std::string_view error) {
    // The refused rows are kept in the error file even where the folder is missing.
    const std::filesystem::path file = platform::resolvePath("TEMP\\ERROR.SQL");
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    common::writeTrace(file.string(), std::string(sql) + std::string(kCrLf) + std::string(error));
    copyToClipboard(sql);
    const std::string title = common::mi(vm, "Registro no Incluido ", 812) + zxSettings(vm).text("cScript") +
                              "]DSN=" + dsnOf(vm, o.slot(S.oOdbc)) + " " + tableOf(o);
    kit::prompter().alert(std::string(sql) + std::string(kCrLf) + std::string(error), title);
}

// Sends the pending statement. A refusal of several rows tries each row
// alone; every refused row is reported and dropped. The pending statement
// is empty afterwards; the answer is whether every row landed.
bool flush(xbase::Vm& vm, xbase::Object& o) {
    PendingInsert& p = pending(o);
    if (p.batch.empty()) return true;
    const std::string sql = p.batch.text();
    const std::vector<std::string> columns = p.batch.columns();
    const std::vector<std::string> rows = std::move(p.rows);
    p.batch.clear();
    p.rows.clear();
    o.slot(S.cInsert) = Value("");
    o.slot(S.nCount) = Value::integer(0);
    const std::string table = tableOf(o);
    const Value connection = o.slot(S.oOdbc);
    if (o.slot(S.lFileLog).logical())
        common::writeNewTrace("TEMP\\commit_" + table, xbase::secondsSinceMidnight(), ".SQL", sql);
    zxSettings(vm).set("cMsgOdbc", Value(""));
    StatementResult sent = sendStatement(vm, connection, sql, "Execute");
    const auto leftError = [&] { return std::string(trimBlanksOf(zxSettings(vm).text("cMsgOdbc"))); };
    if (sent.ok && !leftError().empty()) sent = {false, leftError()};
    if (sent.ok) return true;
    if (rows.size() < 2) {
        showRefused(vm, o, sql, sent.error);
        return false;
    }
    std::string head = "INSERT INTO " + table + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) head += (i ? "," : "") + columns[i];
    head += ") VALUES ";
    std::string refusedRows;
    for (const std::string& row : rows) {
        const std::string one = head + row;
        zxSettings(vm).set("cMsgOdbc", Value(""));
        StatementResult r = sendStatement(vm, connection, one, "Execute");
        if (r.ok && !leftError().empty()) r = {false, leftError()};
        if (r.ok) continue;
        refusedRows += one + std::string(kCrLf) + r.error + std::string(kCrLf);
    }
    if (refusedRows.empty()) return true;
    showRefused(vm, o, refusedRows, {});
    return false;
}

// Commit: the row joins the pending statement, which goes when it holds
// nInsert rows. False when a row was refused.
void commit(Args& a) {
    xbase::Vm& vm = a.vm();
    xbase::Object& o = a.object();
    PendingInsert& p = pending(o);
    const std::vector<WriteColumn> cols = rowColumns(o);
    const SqlBuilder b = sqlBuilder(vm);
    const WriteOptions options = optionsOf(vm, o.slot(S.oOdbc));
    bool ok = true;
    try {
        RowStatement first = insertStatement(b, tableOf(o), cols, false, options);
        if (first.text.empty()) return a.ret(Value(true));  // no field holds a value
        // A row that writes other columns than the pending ones starts a
        // statement of its own.
        if (!p.batch.empty() && p.batch.columns() != first.columns) ok = flush(vm, o);
        RowStatement values = insertValues(b, first.columns, cols, options);
        if (p.batch.empty())
            p.batch.start(first);
        else
            p.batch.add(values);
        p.rows.push_back(std::move(values.text));
    } catch (const WriteError& e) {
        showRefused(vm, o, "INSERT INTO " + tableOf(o), e.what());
        return a.ret(Value(false));
    }
    o.slot(S.cInsert) = Value(p.batch.text());
    o.slot(S.nCount) = Value::integer(static_cast<std::int64_t>(p.batch.count()));
    if (static_cast<std::int64_t>(p.batch.count()) >= std::max<std::int64_t>(o.slot(S.nInsert).int64(), 1))
        ok = flush(vm, o) && ok;
    a.ret(Value(ok));
}

void end(Args& a) {
    xbase::Object& o = a.object();
    o.slot(S.lEnd) = Value(true);
    const bool ok = flush(a.vm(), o);
    o.slot(S.aFields) = Value();
    o.slot(S.aDefault) = Value();
    a.ret(Value(ok));
}

// New (table, connection, rows per statement).
void newObject(Args& a) {
    xbase::Vm& vm = a.vm();
    xbase::Object& o = a.object();
    const std::string table = upperTrim(a.text(1));
    o.slot(S.cTable) = Value(table);
    o.slot(S.oOdbc) = connectionArg(vm, a[2], table);
    o.slot(S.nInsert) = Value::integer(std::max<std::int64_t>(a.integer(3, 1), 1));
    o.slot(S.nCount) = Value::integer(0);
    o.slot(S.cInsert) = Value("");
    o.slot(S.lEnd) = Value(false);
    Value fields = Value::newArray(0);
    Value numeric = Value::newArray(0);
    const Value cursor = openCursor(vm, "SELECT * FROM " + table, false, o.slot(S.oOdbc));
    if (const ResultBuffer* rows = rowsOf(cursor))
        for (const FieldInfo& f : rows->fields()) {
            Value entry = Value(Array::of({Value(f.name), Value(std::string(1, f.type)), Value::integer(f.length),
                                           Value::integer(f.decimals)}));
            entry.array().resize(kValueSlot);
            fields.array().push(entry);
            if (f.type == 'N') numeric.array().push(Value(f.name));
        }
    if (!o.slot(S.oOdbc).isObject() && cursor.isObject()) o.slot(S.oOdbc) = db::memberOf(vm, cursor, "oOdbc");
    endCursor(vm, cursor);
    o.slot(S.oTable) = cursor;
    o.slot(S.aFields) = fields;
    o.slot(S.aFieldsN) = numeric;
    setDefault(a);
    a.ret(a.self());
}

}  // namespace

void registerInsertInto(xbase::Registry& reg) {
    reg.defineClass("TINSERTINTO")
        .data("oOdbc", Value(), &S.oOdbc)
        .data("oTable", Value(), &S.oTable)
        .data("nCount", Value::integer(0), &S.nCount)
        .data("nInsert", Value::integer(1), &S.nInsert)
        .data("cTable", Value(""), &S.cTable)
        .data("cInsert", Value(""), &S.cInsert)
        .data("lEnd", Value(false), &S.lEnd)
        .data("aFields", Value::newArray(0), &S.aFields)
        .data("aFieldsN", Value::newArray(0), &S.aFieldsN)
        .data("aDefault", Value::newArray(0), &S.aDefault)
        .data("lFileLog", Value(false), &S.lFileLog)
        .data("lAuditar", Value(false), &S.lAuditar)
        .data("hPending", Value(), &S.hPending)
        .method("New", &newObject)
        .method("SetDefault", &setDefault)
        .method("AppendBlank", &appendBlank)
        .method("Replace", [](Args& a) { a.ret(Value(replaceValue(a.vm(), a.object(), a.text(1), a[2]))); })
        .method("FieldPos", [](Args& a) {
            std::size_t at = 0;
            fieldEntry(a.object(), a.text(1), &at);
            a.ret(Value::integer(static_cast<std::int64_t>(at)));
        })
        .method("Commit", &commit)
        .method("Execute", [](Args& a) {
            const std::string_view title = a.isText(2) ? a.text(2) : std::string_view("Execute");
            a.ret(Value(sendStatement(a.vm(), a.object().slot(S.oOdbc), a.text(1), title).ok));
        })
        .method("HandleEvent", [](Args& a) { a.ret(Value()); })
        .method("End", &end);
    reg.add("INSERTINTO", [](Args& a) {
        xbase::Vm& vm = a.vm();
        a.ret(vm.send(vm.call("TINSERTINTO"), "New", {a[1], a[2], a[3]}));
    });
}

}  // namespace zx::table
