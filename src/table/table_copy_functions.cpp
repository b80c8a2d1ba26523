// Copies of DBF files into tables (UPDATETABLE, DBFTOSQL, IMPORTDBF), the
// existence check of a table on its data source (DBISTABLE) and the record
// script CREATERECORD.
//
// A copy reads the DBF through the program's own DBF engine and writes each
// record with one INSERT (a row its key does not find) or UPDATE (one it
// does), the fields both sides have, values escaped by the connection. The
// whole copy is one transaction: a refused row leaves the table as it was.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "common/trace_files.h"
#include "db/class_support.h"
#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/connection_rows.h"
#include "db/data_dictionary.h"
#include "db/table_check.h"
#include "kit/prompter.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "table/one_row_support.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "table/statement_runner.h"
#include "table/transaction_functions.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/rdd/dbf_table.h"
#include "xbase/rdd/field_codec.h"
#include "xbase/rdd/rdd_error.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Value;
namespace rdd = xbase::rdd;

namespace {

// Plain and memo text stay apart because copyDbf trims the first and sends the second whole. A
// number takes the decimals of its field, and a null field falls out of the switch to the NIL at
// the end.
Value valueOf(const rdd::FieldValue& v, const rdd::FieldInfo& f) {
    switch (v.kind()) {
        case rdd::FieldValue::Kind::Text: return Value(v.asText());
        case rdd::FieldValue::Kind::Memo: return Value::memo(v.asText());
        case rdd::FieldValue::Kind::Number: return Value::numberDec(v.asNumber(), f.decimals);
        case rdd::FieldValue::Kind::Date: return Value::date(static_cast<std::int32_t>(v.asJulian()));
        case rdd::FieldValue::Kind::Logical: return Value(v.asLogical());
        case rdd::FieldValue::Kind::Null: break;
    }
    return Value();
}

// Names come out trimmed and in upper case, the form copyDbf compares them in. "cod, fecha DESC"
// yields COD and FECHA, and blank array items are skipped. A value neither text nor array gives an
// empty list, so the copy appends.
std::vector<std::string> keyList(const Value& keys) {
    std::vector<std::string> out;
    if (keys.isArray()) {
        for (const Value& k : keys.array().items())
            if (k.isText() && !trimBlanksOf(k.text()).empty()) out.push_back(upperTrim(k.text()));
    } else if (keys.isText()) {
        for (const std::string& k : splitKeyFields(keys.text())) out.push_back(upperTrim(k));
    }
    return out;
}

// How a copy goes: the keys that find an existing row (none: every record
// is appended), and who is told of its progress.
struct CopyRequest {
    std::string table;
    std::filesystem::path dbf;
    std::vector<std::string> keys;
    // Either callback may be left empty. copyDbf calls them before it returns, so they may capture
    // the caller's locals by reference.
    std::function<void(std::uint32_t done, std::uint32_t total)> progress;
    std::function<void(std::string_view line)> trace;
};

struct CopyResult {
    bool ok = false;
    std::string error;
    // Number of the last record whose statement went through. It stays set after a refused row or
    // a failed commit, so ok has to be read first.
    std::uint32_t records = 0;
};

// Works in three stages: pair the fields, open the transaction, send a write per DBF record. The
// early returns leave ok false with the reason in error, and those before the scope is made have
// no transaction to undo.
CopyResult copyDbf(xbase::Vm& vm, const CopyRequest& r) {
    CopyResult out;
    std::unique_ptr<rdd::DbfTable> dbf;
    try {
        dbf = rdd::DbfTable::open(r.dbf, {.shared = true, .readOnly = true});
    } catch (const std::exception& e) {
        out.error = e.what();
        return out;
    }
    // The query serves for its field list and for its connection, which the key probes and the
    // writes below then use.
    const Value cursor = openCursor(vm, "SELECT * FROM " + r.table, false);
    const ResultBuffer* rows = rowsOf(cursor);
    const Value connection = cursor.isObject() ? db::memberOf(vm, cursor, "oOdbc") : Value();
    std::vector<std::pair<std::string, std::size_t>> pairs;  // {table field, DBF field position}
    // Without a result the pairs stay empty and the copy ends with the message below. The names
    // are copied because the cursor is ended next; the DBF side is kept as a position.
    if (rows != nullptr)
        for (const FieldInfo& f : rows->fields())
            for (std::size_t d = 0; d < dbf->fields().size(); ++d)
                if (platform::cp1252Upper(dbf->fields()[d].name) == upperTrim(f.name)) pairs.emplace_back(f.name, d);
    endCursor(vm, cursor);
    if (pairs.empty()) {
        out.error = "La tabla " + r.table + " no tiene campos en comun con " + r.dbf.filename().string();
        return out;
    }
    const SqlBuilder b = sqlBuilder(vm);
    // Opened after the checks above and before the first write, so the statements of the copy
    // stand or fall together.
    TransactionScope scope(transactionTargetOf(vm, connection));
    if (!scope.active()) {
        out.error = scope.error();
        return out;
    }
    const std::uint32_t total = dbf->recordCount();
    std::string record;
    for (std::uint32_t n = 1; n <= total; ++n) {
        dbf->readRecord(n, record);
        std::vector<std::string> literals;
        std::string condition;
        for (const auto& [name, d] : pairs) {
            const rdd::FieldInfo& f = dbf->fields()[d];
            const Value v = valueOf(rdd::decodeField(f, record, dbf->memo(), dbf->name()), f);
            // Plain DBF text is padded to the field width, so its blanks are cut. The key
            // condition reuses this literal: a padded "A01   " is looked for as A01, the same text
            // an INSERT stores. literals[i] belongs to pairs[i].
            literals.push_back(b.literal(v.isText() && !v.isMemo() ? Value(trimBlanksOf(v.text())) : v, true));
            for (const std::string& k : r.keys)
                if (k == upperTrim(name))
                    condition += (condition.empty() ? "" : " AND ") + name + "=" + literals.back();
        }
        // An empty condition means no key was given or none was paired, and the record goes
        // straight to INSERT. The probe runs inside the transaction, so a key that comes twice in
        // the DBF is inserted the first time and updated the second.
        bool exists = false;
        if (!condition.empty()) {
            const auto found = db::selectRows(vm, connection, "SELECT 1 FROM " + r.table + " WHERE " + condition + " LIMIT 1");
            exists = found && !found->rows.empty();
        }
        std::string sql;
        if (exists) {
            sql = "UPDATE " + r.table + " SET ";
            for (std::size_t i = 0; i < pairs.size(); ++i) sql += (i ? "," : "") + pairs[i].first + "=" + literals[i];
            sql += " WHERE " + condition;
            if (r.trace) r.trace(" Actualizar " + condition);
        } else {
            std::string names, values;
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                names += (i ? "," : "") + pairs[i].first;
                values += (i ? "," : "") + literals[i];
            }
            sql = "INSERT INTO " + r.table + " (" + names + ") VALUES (" + values + ")";
            if (r.trace) r.trace("Insert " + condition);
        }
        // Stored before the statement runs, so after a refusal the setting holds the refused text,
        // which fnUpdateTable writes to its trace file.
        zxSettings(vm).set("cSql", Value(sql));
        const StatementResult sent = runStatement(vm, connection, sql, "COPY");
        if (!sent) {
            scope.fail(sent.error);
            out.error = sent.error + std::string(kCrLf) + sql;
            return out;
        }
        out.records = n;
        // Progress is told at records 10, 20, 30 and so on; a copy of 25 records reports twice.
        if (r.progress && n % 10 == 0) r.progress(n, total);
    }
    if (!scope.commit()) {
        out.error = scope.error();
        return out;
    }
    out.ok = true;
    return out;
}

// The method is looked up in the object's class first, so a NIL control or one without SetText is
// passed over and the copy runs on without a status display.
void setText(xbase::Vm& vm, const Value& control, const std::string& text) {
    if (control.isObject() && control.object().cls().find(vm.symbol("SETTEXT")) != nullptr)
        vm.send(control, "SetText", {Value(text)});
}

// Tries the path as given, then with .dbf added at its end, so CLIENTES also matches CLIENTES.dbf.
// The error_code forms report a failure as false instead of throwing.
bool dbfExists(const std::filesystem::path& p) {
    std::error_code ec;
    if (std::filesystem::exists(p, ec)) return true;
    std::filesystem::path withExtension = p;
    withExtension += ".dbf";
    return std::filesystem::exists(withExtension, ec);
}

void reportFailure(const CopyResult& r, std::string_view title) {
    if (!r.ok && !r.error.empty()) kit::prompter().alert(r.error, title);
}

// UPDATETABLE (table, DBF file, key fields, connection, status control,
// status text, trace flag, view flag).
void fnUpdateTable(Args& a) {
    xbase::Vm& vm = a.vm();
    CopyRequest r;
    r.table = upperTrim(a.text(1));
    r.dbf = platform::resolvePath(a.text(2));
    // A missing file answers false without an alert, before a directory is made or a cursor
    // opened.
    if (!dbfExists(r.dbf)) return a.ret(Value(false));
    std::error_code ec;
    std::filesystem::create_directories(platform::resolvePath("TRAZASQL"), ec);
    r.keys = keyList(a[3]);
    const std::string status = a.isText(6) ? std::string(a.text(6)) : std::string("Recuperando Tabla ");
    const Value control = a[5];
    r.progress = [&](std::uint32_t n, std::uint32_t total) {
        setText(vm, control, status + r.table + " " + std::to_string(n) + "/" + std::to_string(total));
    };
    // A logical in argument 7 wins over the lTracer setting. The lines are gathered either way;
    // this decides whether they are written out after the copy.
    const bool tracing = a.isLogical(7) ? a.logical(7) : zxSettings(vm).logical("lTracer", false);
    std::string trace;
    r.trace = [&](std::string_view line) { trace += std::string(line) + std::string(kCrLf); };
    const CopyResult done = copyDbf(vm, r);
    common::writeTrace("TEMP\\" + r.table + "_UPDATETABLE.SQL", zxSettings(vm).text("cSql"));
    if (tracing) common::writeTrace("TRAZASQL\\" + r.table + ".TXT", trace);
    reportFailure(done, "UPDATETABLE");
    a.ret(Value(done.ok));
}

// DBFTOSQL (DBF file, table, key fields, meter, driver).
void fnDbfToSql(Args& a) {
    xbase::Vm& vm = a.vm();
    CopyRequest r;
    r.dbf = platform::resolvePath(a.text(1));
    r.table = upperTrim(a.text(2));
    r.keys = keyList(a[3]);
    const Value meter = a[4];
    r.progress = [&](std::uint32_t n, std::uint32_t) {
        if (meter.isObject() && meter.object().cls().find(vm.symbol("SET")) != nullptr)
            vm.send(meter, "Set", {Value::integer(n)});
    };
    // The file is not tested beforehand: a DBF that cannot be opened comes back as an error text,
    // which reportFailure shows.
    const CopyResult done = copyDbf(vm, r);
    reportFailure(done, "DBFTOSQL");
    a.ret(Value(done.ok));
}

// IMPORTDBF (table, DBF file, caption, status control, flag): every record appended.
void fnImportDbf(Args& a) {
    xbase::Vm& vm = a.vm();
    // The keys stay empty, so copyDbf builds no condition and sends an INSERT for each record.
    CopyRequest r;
    r.table = upperTrim(a.text(1));
    r.dbf = platform::resolvePath(a.text(2));
    const std::string caption(a.text(3));
    const Value control = a[4];
    r.progress = [&](std::uint32_t n, std::uint32_t total) {
        setText(vm, control, caption + " " + std::to_string(total) + "/" + std::to_string(n));
    };
    const CopyResult done = copyDbf(vm, r);
    reportFailure(done, "IMPORTDBF");
    a.ret(Value(done.ok));
}

// DBISTABLE (data source or connection, table default ZXINV, create flag).
void fnDbIsTable(Args& a) {
    xbase::Vm& vm = a.vm();
    if (a.has(2) && !a.isText(2)) {
        kit::prompter().alert("DBISTABLE() requiere el nombre de la tabla", "DBISTABLE");
        return a.ret(Value(false));
    }
    const std::string table = a.isText(2) ? upperTrim(a.text(2)) : std::string("ZXINV");
    db::DataDictionary& dict = db::DataDictionary::of(vm);
    Value connection = a[1];
    std::string source = a.isText(1) ? std::string(trimBlanksOf(a.text(1))) : std::string();
    // Without a connection object the name in argument 1 is opened; when that is blank, the
    // dictionary names the table's data source.
    if (!connection.isObject()) {
        if (source.empty()) source = dict.dataSource(table, false, false);
        connection = db::openConnection(vm, source);
    }
    db::ConnectionProtocol* p = db::protocolOf(connection);
    if (p == nullptr || !db::memberOf(vm, connection, "lSuccess").logical()) {
        kit::prompter().alert("No fue posible Abrir la BD " + source + std::string(kCrLf) + "Para la Tabla " + table);
        return a.ret(Value(false));
    }
    bool exists = p->hasTable(vm, connection, table);
    // Creation goes in steps, and the data source is asked again after each. A table the
    // dictionary knows gets the table check first. If it is still not there the script hooks run,
    // EJMIMPDATOS before ZXCREATEFROMTXT when a known table has no STRUCT text file.
    if (!exists && a.logical(3)) {
        const bool known = dict.find(table).has_value();
        if (known) {
            db::TableCheckRequest check;
            check.table = Value(table);
            check.connection = connection;
            db::checkTable(vm, check);
            exists = p->hasTable(vm, connection, table);
        }
        if (!exists) {
            std::error_code ec;
            if (known && !std::filesystem::exists(platform::resolvePath("STRUCT\\" + table + ".TXT"), ec))
                common::runScriptHook(vm, "EJMIMPDATOS", {Value(table), Value(), Value(true)});
            common::runScriptHook(vm, "ZXCREATEFROMTXT", {Value(table)});
            exists = p->hasTable(vm, connection, table);
        }
        // Reached after a creation attempt whether or not it worked; the answer returned still
        // rests on the last hasTable call.
        dict.load(true);
        zxSettings(vm).set("lCreateTable", Value(true));
    }
    a.ret(Value(exists));
}

// CREATERECORD (table default ZXINV, fields default {INV_CODIGO}, values default {INDEFINIDO}).
void fnCreateRecord(Args& a) {
    // Each default applies by itself: a call with its own fields but no values array sends those
    // fields with the single value INDEFINIDO.
    const Value table = a.isText(1) ? a[1] : Value("ZXINV");
    const Value fields = a.isArray(2) ? a[2] : Value(xbase::Array::of({Value("INV_CODIGO")}));
    const Value values = a.isArray(3) ? a[3] : Value(xbase::Array::of({Value("INDEFINIDO")}));
    a.ret(common::runScriptHook(a.vm(), "INSERTRECORD", {table, fields, values}).value);
}

}  // namespace

void registerTableCopyFunctions(xbase::Registry& reg) {
    reg.add("UPDATETABLE", &fnUpdateTable);
    reg.add("DBFTOSQL", &fnDbfToSql);
    reg.add("IMPORTDBF", &fnImportDbf);
    reg.add("DBISTABLE", &fnDbIsTable);
    reg.add("CREATERECORD", &fnCreateRecord);
}

}  // namespace zx::table
