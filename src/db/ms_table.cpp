// TMSTable: one table of a database object, a TMSQuery on "SELECT * FROM"
// the table with text and typed buffers, the writes of its current row,
// and index and key creation; TMYTABLE, its classes made per table.
#include <algorithm>

#include "common/hooks_runner.h"
#include "common/trace_files.h"
#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_classes.h"
#include "db/mysql_column_types.h"
#include "db/mysql_connection.h"
#include "db/mysql_statement.h"
#include "db/mysql_values.h"
#include "db/sql_identifier.h"
#include "db/todbc_internal.h"
#include "db/typed_value.h"
#include "common/messages_translation.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/number.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Args;
using xbase::Array;
using xbase::Object;
using xbase::Value;

// Presents one database table as a query object with row buffers and writes. New or Create binds
// an existing table and builds its SELECT; Open runs that through the parent class and reads the
// column structure the buffers depend on. Of the two buffers, aBuffer holds texts and axBuffer
// typed values, with Import and Export converting between them. Insert, Update and Delete hand the
// typed values, the current row or both to writeRow, while index and key statements go through
// oCmd. TMSQuery must be registered first, because its class and slots are used here.
TableSlots tableSlots;

namespace {

const TableSlots& T = tableSlots;
constexpr std::string_view kCrLf = "\r\n";
// Set by registerMsTable; superSend starts its method lookup at this class.
xbase::Class* queryClass = nullptr;

Value& slot(Args& a, int i) { return a.object().slot(i); }

Value superSend(Args& a, std::string_view message, std::vector<Value> args) {
    // Calls the parent's method on the same object. A plain send of "Open" from tableOpen would
    // arrive at tableOpen again and recurse without end.
    return a.vm().sendFrom(a.self(), queryClass, *a.vm().symbol(message), std::span<Value>(args));
}

MysqlStatement* statement(Args& a) { return statementOf(a.vm(), a.object(), T.row.hMySt); }

// "SELECT * FROM `t`" with its WHERE, HAVING, ORDER BY and LIMIT parts.
std::string tableStatement(Args& a) {
    // With cName clients, cWhere "id > 5", cOrderBy "2" and nLimit 10 the result is "SELECT * FROM
    // `clients` WHERE id > 5 ORDER BY 2 LIMIT 10". Blank parts drop their keyword.
    const auto q = quoteIdentifier(trimBlanks(textOf(slot(a, T.row.cName))));
    std::string sql = "SELECT * FROM " + q.value_or(std::string());
    const std::pair<int, const char*> parts[] = {{T.cWhere, " WHERE "}, {T.cHaving, " HAVING "}, {T.cOrderBy, " ORDER BY "}};
    for (const auto& [i, word] : parts) {
        const std::string text = textOf(slot(a, i));
        if (const std::string_view p = trimBlanks(text); !p.empty()) sql += word + std::string(p);
    }
    // A limit of 0 or below means no LIMIT at all.
    if (const std::int64_t limit = handleOf(slot(a, T.nLimit)); limit > 0) sql += " LIMIT " + std::to_string(limit);
    return sql;
}

Value orderText(const Value& v) {
    // A number is a column position, so 2 becomes "ORDER BY 2".
    if (v.isNumber()) return Value(xbase::numberText(v));
    if (v.isText()) return Value(trimBlanks(v.text()));
    return Value("");
}

const Value& databaseOf(Args& a) { return slot(a, querySlots.oDataBase); }

// The table's members for an existing table (true), or the missing
// table's box and support ticket (false).
bool bindTable(Args& a, const Value& table, const Value& where, const Value& having, const Value& order,
               const Value& limit) {
    xbase::Vm& vm = a.vm();
    const Value db = databaseOf(a);
    // The tests are ordered so that ExistTable is sent with a text name and to a real database
    // object.
    bool exists = table.isText() && db.isObject() && vm.send(db, "ExistTable", {table}).logical();
    if (!exists && table.isText()) {
        // The hook gives a script the chance to supply the missing table, which is why the same
        // question is asked once more afterwards.
        common::runScriptHook(vm, "ZXTABLANODICCDAT", {table});
        exists = db.isObject() && vm.send(db, "ExistTable", {table}).logical();
    }
    // Open relies on this flag and refuses to run while it is false.
    slot(a, T.lExist) = Value(exists);
    if (exists) {
        // The name and the clauses have to be stored before tableStatement runs, since it reads
        // them from these slots. Parts of the wrong type become empty text, so nothing from an
        // earlier binding remains.
        slot(a, T.row.cName) = Value(trimBlanks(table.text()));
        slot(a, T.cWhere) = where.isText() ? where : Value("");
        slot(a, T.cHaving) = having.isText() ? having : Value("");
        slot(a, T.cOrderBy) = orderText(order);
        slot(a, T.nLimit) = Value::integer(limit.isNumber() ? limit.int64() : 0);
        slot(a, querySlots.cStatement) = Value(tableStatement(a));
        return true;
    }
    kit::ZxSettings settings(vm);
    // A table argument that is no text still needs a name for the box and the ticket.
    const std::string name = table.isText() ? std::string(table.text()) : std::string("-NULL-");
    const std::string dbName = textOf(memberOf(vm, db, "cName"));
    const std::string position =
        "DaRurav[" + settings.text("cDaRuravRun") + "] (" + settings.text("cDaRuravLine") + ")";
    // The last argument is false, so this box appears even when automatic error display is off.
    sayBox(vm, slot(a, querySlots.oConnect),
           common::mi(vm, "No existe la tabla: ", 1036) + name + " Db:" + dbName + std::string(kCrLf) + position +
               std::string(kCrLf) + common::callStackText(vm, 0, 40),
           false);
    // Runs after the box and passes the original table argument along with the composed text and
    // the script position.
    common::runScriptHook(vm, "ZXREGSOPORTEAUTO",
                     {Value("TAB"), table, Value("Tabla " + name + " no Existe en BD " + dbName), Value(position)});
    return false;
}

void tableNew(Args& a) {
    // The parent gets the connection argument alone; a second text argument would be taken there
    // as the SELECT statement.
    superSend(a, "New", {a[1]});
    // Binding needs a working connection. Without one the object is returned unbound, with lExist
    // still false.
    if (slot(a, querySlots.lInit).logical()) bindTable(a, a[2], a[3], a[4], a[5], a[6]);
    a.ret(a.self());
}

// Runs a maintenance statement through oCmd.
bool runCommand(Args& a, const std::string& sql) {
    Value cmd = slot(a, T.row.oCmd);
    if (!cmd.isObject()) return false;
    // Traced before it is sent, so a statement that the server refuses is in the trace as well.
    traceStatement(a.vm(), "Tabla", textOf(slot(a, T.row.cName)), sql);
    return a.vm().send(cmd, "ExecSQL", {Value(sql)}).logical();
}

bool isEngine(std::string_view upperType) {
    static constexpr std::string_view kEngines[] = {"BERKELEYDB", "GEMINI", "MERGE", "INNODB",
                                                    "MYISAM",     "MRG_MYISAM", "ISAM", "HEAP", "DBD"};
    // The list is in capitals and the comparison exact, so the caller converts the name first. An
    // engine not listed is left out of the CREATE, and the server's default applies.
    return std::find(std::begin(kEngines), std::end(kEngines), upperType) != std::end(kEngines);
}

void tableCreate(Args& a) {
    xbase::Vm& vm = a.vm();
    superSend(a, "New", {a[1]});
    if (!slot(a, querySlots.lInit).logical()) return a.ret(a.self());
    const Value db = databaseOf(a);
    const Value& table = a[2];
    // The CREATE runs for a table that does not exist yet and only with a column array; otherwise
    // the method goes straight on to binding.
    if (a.isArray(3) && table.isText() && !vm.send(db, "ExistTable", {table}).logical()) {
        const auto qt = quoteIdentifier(trimBlanks(table.text()));
        std::string sql;
        bool valid = qt.has_value();
        if (valid) {
            sql = "CREATE TABLE " + *qt + " ( ";
            bool first = true;
            for (const Value& f : a[3].array().items()) {
                const auto item = [&](std::int64_t n) -> Value {
                    // A column entry that is too short, or no array, gives an empty value in place
                    // of an access outside the array.
                    return f.isArray() && f.array().inRange(n) ? f.array().at(static_cast<std::size_t>(n)) : Value();
                };
                const auto qf = quoteIdentifier(trimBlanks(textOf(item(1))));
                if (!qf) {
                    // One unusable column name gives up the whole statement, so no table is made
                    // with a column missing.
                    valid = false;
                    break;
                }
                if (!first) sql += ", ";
                first = false;
                // Item 1 is the column name, item 2 its type, and items 3 and 4 the numbers that
                // complete the type.
                sql += *qf + " " + columnTypeText(textOf(item(2)), item(3).int64(), item(4).int64());
            }
            sql += " )";
            const std::string engine = platform::cp1252Upper(trimBlanks(a.text(4)));
            if (isEngine(engine)) sql += " ENGINE=" + engine;
        }
        if (valid) {
            slot(a, T.row.cName) = Value(trimBlanks(table.text()));
            // The result is not tested here: if the table was not made, bindTable below finds it
            // missing and reports it.
            runCommand(a, sql);
            vm.send(db, "GetTables");
        }
    }
    // Reached for new and existing tables alike, with the clause arguments shifted by two compared
    // with New because of the columns and the engine.
    bindTable(a, table, a[5], a[6], a[7], a[8]);
    a.ret(a.self());
}

// The structure of the open result, read at the first opening (and again
// when the result's columns are others).
void readStructure(Args& a, MysqlStatement& st) {
    const Value current = slot(a, T.row.aStruct);
    // The column count decides. A reopening with the same count keeps the buffers and structure,
    // so the contents of aBuffer and axBuffer survive a Refresh.
    if (current.isArray() && current.array().size() == st.fieldCount() && !current.array().empty()) return;
    const auto fields = static_cast<std::size_t>(st.fieldCount());
    // Both buffers get one empty item per column, so that they match the structure arrays by
    // position.
    slot(a, T.row.aBuffer) = Value(Array::make(fields));
    slot(a, T.row.axBuffer) = Value(Array::make(fields));
    slot(a, T.row.aStruct) = textStructure(st);
    slot(a, T.row.axStruct) = typedStructure(st);
    const std::int64_t autoInc = autoIncrementColumn(st);
    slot(a, T.row.nFieldAutoInc) = Value::integer(autoInc);
    // A column number above 0 means the table has an auto-increment column; 0 stands for none.
    slot(a, T.row.lAutoInc) = Value(autoInc > 0);
    slot(a, T.row.aKey) = keyColumnList(st);
    slot(a, T.row.lKey) = Value(!slot(a, T.row.aKey).array().empty());
    // A class made for one table gets its column messages here, since the columns are not known
    // before the first open.
    if (isGeneratedClass(a.vm(), a.object().cls())) addColumnMessages(a.vm(), a.self());
}

void tableOpen(Args& a) {
    if (!slot(a, T.lExist).logical()) return a.ret(Value(false));
    // Without an argument the parent runs the stored cStatement, which bindTable or SetOrder has
    // built.
    const bool ok = superSend(a, "Open", {a[1]}).logical();
    if (ok)
        if (MysqlStatement* st = statement(a)) readStructure(a, *st);
    a.ret(Value(ok));
}

// A name that cannot be quoted becomes an empty text, which the callers test before they compose a
// statement.
std::string quotedOrEmpty(std::string_view name) { return quoteIdentifier(trimBlanks(name)).value_or(std::string()); }

std::string fieldList(const Value& fields) {
    // A text goes into the statement as written; the array {"a", "b"} becomes "a, b". The names
    // are not quoted here, so the caller supplies them in final form.
    if (!fields.isArray()) return textOf(fields);
    std::string out;
    for (const Value& f : fields.array().items()) {
        if (!out.empty()) out += ", ";
        out += textOf(f);
    }
    return out;
}

void tableCreateIndex(Args& a) {
    const std::string name = quotedOrEmpty(a.text(1));
    const std::string table = quotedOrEmpty(textOf(slot(a, T.row.cName)));
    if (name.empty() || table.empty()) return a.ret(Value(false));
    // CreateIndex("ix1", {"a", "b"}, true) on table t sends "CREATE UNIQUE INDEX `ix1` ON `t` ( a,
    // b )".
    a.ret(Value(runCommand(a, std::string("CREATE ") + (a.logical(3, false) ? "UNIQUE " : "") + "INDEX " + name +
                                  " ON " + table + " ( " + fieldList(a[2]) + " )")));
}

void tableDropIndex(Args& a) {
    const std::string name = quotedOrEmpty(a.text(1));
    const std::string table = quotedOrEmpty(textOf(slot(a, T.row.cName)));
    if (name.empty() || table.empty()) return a.ret(Value(false));
    a.ret(Value(runCommand(a, "DROP INDEX " + name + " ON " + table)));
}

void tableCreatePrimaryKey(Args& a) {
    const std::string table = quotedOrEmpty(textOf(slot(a, T.row.cName)));
    if (table.empty()) return a.ret(Value(false));
    a.ret(Value(runCommand(a, "ALTER TABLE " + table + " ADD PRIMARY KEY ( " + fieldList(a[1]) + " )")));
}

void tableSetOrder(Args& a) {
    xbase::Vm& vm = a.vm();
    if (a.isNumber(1)) {
        const std::int64_t n = a.integer(1);
        const MysqlStatement* st = statement(a);
        // A column number can be checked only against an existing result, so without a statement
        // it is refused as well, and the old order stays.
        if (st == nullptr || n < 1 || n > st->fieldCount()) {
            sayBox(vm, slot(a, querySlots.oConnect), common::mi(vm, "No es un numero de columna valido", 1037), true);
            return a.ret(Value(false));
        }
        slot(a, T.cOrderBy) = Value(std::to_string(n));
    } else if (a.isText(1)) {
        slot(a, T.cOrderBy) = Value(trimBlanks(a.text(1)));
    }
    // An argument that is neither number nor text keeps the order, and the table is simply opened
    // again.
    slot(a, querySlots.cStatement) = Value(tableStatement(a));
    // Goes through the object's own Open, so lExist is checked and the structure is kept up to
    // date.
    a.ret(vm.send(a.self(), "Open", {slot(a, querySlots.cStatement)}));
}

// ---- buffers ---------------------------------------------------------------------

// The current row's texts (the row read when none was).
std::vector<Value> currentRow(Args& a) {
    MysqlStatement* st = statement(a);
    if (st == nullptr) return {};
    // A result that was just opened may have a position but no row loaded yet.
    if (!st->hasRow()) st->read();
    return listItems(rowTexts(*st));
}

void tableImport(Args& a) {
    // Works on a copy of the list, so axBuffer keeps its typed values while the texts go to
    // aBuffer.
    std::vector<Value> texts = listItems(slot(a, T.row.axBuffer));
    for (Value& v : texts)
        if (v.isNumber() || v.isDate() || v.isLogical()) v = storedText(v);
    slot(a, T.row.aBuffer) = Value(Array::of(std::move(texts)));
    a.ret(slot(a, T.row.aBuffer));
}

void tableExport(Args& a) {
    const std::vector<Value> texts = listItems(slot(a, T.row.aBuffer));
    const std::vector<Value> shape = listItems(slot(a, T.row.axStruct));
    std::vector<Value> out(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Texts beyond the structure's length get an empty entry, which leads to type letter 'U'
        // with both numbers 0.
        const Value entry = i < shape.size() ? shape[i] : Value();
        const auto part = [&](std::int64_t n) {
            return entry.isArray() && entry.array().inRange(n) ? entry.array().at(static_cast<std::size_t>(n)) : Value();
        };
        const std::string letter = textOf(part(2));
        const ColumnConversion c = conversionFor(letter.empty() ? 'U' : letter.front(), part(3).int64(), part(4).int64());
        // An item that is no text is passed as a null pointer, which keeps it apart from a text of
        // length 0.
        out[i] = texts[i].isText() ? typedValue(c, texts[i].text().data(), texts[i].text().size()) : typedValue(c, nullptr, 0);
    }
    slot(a, T.row.axBuffer) = Value(Array::of(std::move(out)));
    a.ret(slot(a, T.row.axBuffer));
}

// Update and Delete touch one row unless told otherwise: a missing limit, 0 or -3 gives 1, while 5
// gives 5.
std::int64_t limitOf(const Value& v) { return v.isNumber() && v.int64() > 0 ? v.int64() : 1; }

void afterWrite(Args& a, const RowWrite& w) {
    // Refresh runs after a successful write if the first argument asks for it. It executes the
    // statement again and goes to the first row, so the old position is lost.
    if (w.ok && a.logical(1, false)) a.vm().send(a.self(), "Refresh");
    a.ret(Value(w.ok));
}

void tableInsert(Args& a) {
    // axBuffer is the source of the write and Import overwrites aBuffer from it. Texts set through
    // SetBuffer reach the table only after an Export.
    tableImport(a);
    afterWrite(a, writeRow(a.vm(), a.self(), T.row, RowWriteKind::Insert, listItems(slot(a, T.row.axBuffer)), {}, 0));
}

void tableUpdate(Args& a) {
    tableImport(a);
    // The new values come from axBuffer; the current row's texts describe the row to be changed.
    afterWrite(a, writeRow(a.vm(), a.self(), T.row, RowWriteKind::Update, listItems(slot(a, T.row.axBuffer)),
                           currentRow(a), limitOf(a[2])));
}

void tableDelete(Args& a) {
    // A delete has no new values, so the buffers play no part and the current row alone identifies
    // what goes.
    afterWrite(a, writeRow(a.vm(), a.self(), T.row, RowWriteKind::Delete, {}, currentRow(a), limitOf(a[2])));
}

void tableGenWhere(Args& a) { a.ret(rowConditionText(a.vm(), a.object(), T.row, currentRow(a))); }

void tableLoad(Args& a) {
    // Replaces the text buffer alone; axBuffer keeps its contents until xLoad or Export.
    slot(a, T.row.aBuffer) = Value(Array::of(currentRow(a)));
    a.ret(slot(a, T.row.aBuffer));
}

void tableXLoad(Args& a) {
    std::vector<Value> values;
    // Without a statement the buffer becomes an empty array, so values of an earlier row do not
    // remain in it.
    if (MysqlStatement* st = statement(a)) {
        if (!st->hasRow()) st->read();
        st->loadTypedRow(values);
    }
    slot(a, T.row.axBuffer) = Value(Array::of(std::move(values)));
    a.ret(slot(a, T.row.axBuffer));
}

void fnTMyTable(Args& a) {
    xbase::Class* proto = a.vm().registry().findClass("TMSTABLE");
    if (proto == nullptr) return;
    // A fresh TMSTABLE object goes along with the caller's argument as the model for the generated
    // class.
    a.ret(a.vm().call("MYGENCLASS", {a[1], Value(proto->instantiate())}));
}

}  // namespace

void registerMsTable(xbase::Registry& reg) {
    // Looked up before the methods are registered, since New, Create and Open reach the parent
    // through this pointer.
    queryClass = reg.findClass("TMSQUERY");
    xbase::ClassBuilder cls = reg.defineClass("TMSTable", "TMSQUERY");
    cls.data("cName", Value(""), &tableSlots.row.cName)
        .data("cWhere", Value(""), &tableSlots.cWhere)
        .data("cHaving", Value(""), &tableSlots.cHaving)
        .data("cOrderBy", Value(""), &tableSlots.cOrderBy)
        .data("nLimit", Value::integer(0), &tableSlots.nLimit)
        .data("nFieldAutoInc", Value::integer(0), &tableSlots.row.nFieldAutoInc)
        .data("lExist", Value(false), &tableSlots.lExist)
        .data("lKey", Value(false), &tableSlots.row.lKey)
        .data("lAutoInc", Value(false), &tableSlots.row.lAutoInc)
        .data("aBuffer", Value(Array::make(0)), &tableSlots.row.aBuffer)
        .data("axBuffer", Value(Array::make(0)), &tableSlots.row.axBuffer)
        .data("axStruct", Value(Array::make(0)), &tableSlots.row.axStruct)
        .data("aStruct", Value(Array::make(0)), &tableSlots.row.aStruct)
        .data("aKey", Value(Array::make(0)), &tableSlots.row.aKey)
        .data("aColumns", Value(Array::make(0)), &tableSlots.aColumns)
        .method("New", &tableNew)
        .method("Create", &tableCreate)
        .method("Open", &tableOpen)
        .method("CreateIndex", &tableCreateIndex)
        .method("DropIndex", &tableDropIndex)
        .method("CreatePrimaryKey", &tableCreatePrimaryKey)
        .method("SetOrder", &tableSetOrder)
        .method("Insert", &tableInsert)
        .method("Append", &tableInsert)
        .method("Update", &tableUpdate)
        .method("Delete", &tableDelete)
        .method("GenWhere", &tableGenWhere)
        .method("Load", &tableLoad)
        .method("Blank", [](Args& a) { answerBlankBuffer(a, tableSlots.row, false); })
        .method("GetBuffer", [](Args& a) { answerListItem(a, tableSlots.row.aBuffer); })
        .method("SetBuffer", [](Args& a) { assignListItem(a, tableSlots.row.aBuffer); })
        .method("xLoad", &tableXLoad)
        .method("xBlank", [](Args& a) { answerBlankBuffer(a, tableSlots.row, true); })
        .method("GetxBuffer", [](Args& a) { answerListItem(a, tableSlots.row.axBuffer); })
        .method("SetxBuffer", [](Args& a) { assignListItem(a, tableSlots.row.axBuffer); })
        .method("Export", &tableExport)
        .method("Import", &tableImport)
        .virtualMethod("Lock")
        .virtualMethod("UnLock")
        .virtualMethod("HandleEvent");
    xbase::Class* c = cls.cls();
    // Inherited members again, copied into the row slots because writeRow and the buffer helpers
    // receive that group and not querySlots.
    tableSlots.row.oCmd = c->slotIndex("OCMD");
    tableSlots.row.oConnect = c->slotIndex("OCONNECT");
    tableSlots.row.hMySt = c->slotIndex("HMYST");
    reg.add("TMYTABLE", &fnTMyTable);
}

}  // namespace zx::db
