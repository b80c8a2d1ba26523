// TintRef: the referential checker a record form or a list window keeps on
// its cursor. Its field table pairs master fields with the dependent fields
// that refer to them and records each field's value when the checker was
// made and its current value; from it the checker counts the dependent rows
// that refer to the row (IsTableRel, IsDelete, Delete) and carries a
// changed key to them (Write, End).
//
// The key cascade of Write runs in one transaction: a refusal half-way
// leaves every dependent as it was.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "table/link_integrity.h"
#include "table/one_row_support.h"
#include "table/sql_functions.h"
#include "table/statement_runner.h"
#include "table/table_cursor.h"
#include "table/transaction_functions.h"

#include "db/class_support.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// A row of the field table.
enum Column : std::size_t { kMaster = 1, kDependent, kMasterField, kDependentField, kCreation, kCurrent, kCopied };

struct Slots {
    int cTabla = -1, lWrite = -1, aList = -1, aData = -1, aSql = -1, aLink = -1;
};
Slots S;

// Names are read upper case and trimmed, so a row matches whatever the spelling of its names.
std::string cell(const Array& row, Column c) { return upperTrim(row.at(c).text()); }

// SETFIELDS: one row {master, dependent, master field, dependent field,
// nil, nil, flag}, once per identical row.
void addFieldRow(Value& table, std::string_view master, std::string_view dependent, std::string_view masterField,
                 std::string_view dependentField, const Value& flag) {
    if (!table.isArray()) table = Value::newArray(0);
    const Value row = Value(Array::of({Value(upperTrim(master)), Value(upperTrim(dependent)),
                                       Value(upperTrim(masterField)), Value(upperTrim(dependentField)), Value(),
                                       Value(), flag}));
    for (const Value& r : table.array().items()) {
        const Array& e = r.array();
        // The flag is part of the identity: true, false and no logical flag make three different
        // rows for the same pair of fields.
        if (cell(e, kMaster) == upperTrim(master) && cell(e, kDependent) == upperTrim(dependent) &&
            cell(e, kMasterField) == upperTrim(masterField) && cell(e, kDependentField) == upperTrim(dependentField) &&
            e.at(kCopied).isLogical() == flag.isLogical() &&
            (!flag.isLogical() || e.at(kCopied).logical() == flag.logical()))
            return;
    }
    table.array().push(row);
}

std::vector<std::string> listOf(std::string_view text) {
    std::vector<std::string> out = splitKeyFields(text);
    for (std::string& f : out) f = upperTrim(f);
    return out;
}

// Answers the slot itself, not a copy, so callers write into aData; a slot that holds no array
// becomes an empty one first.
Value& fieldTable(Args& a) {
    Value& t = a.object().slot(S.aData);
    if (!t.isArray()) t = Value::newArray(0);
    return t;
}

// The value as compared and written: texts without trailing blanks.
Value plain(const Value& v) { return v.isText() ? Value(std::string(trimBlanksOf(v.text()))) : v; }

// SetValue (table, field, value, creation flag).
void setValue(Value& data, std::string_view tableName, std::string_view fieldName, const Value& value, bool creation) {
    const std::string table = upperTrim(tableName), field = upperTrim(fieldName);
    const std::size_t column = creation ? kCreation : kCurrent;
    auto put = [&](Array& row) {
        // Only a nil cell is filled: the first value recorded in a column stays, and a nil value
        // leaves the cell open for a later one.
        if (row.at(column).isNil()) row.at(column) = plain(value);
    };
    Array* found = nullptr;
    for (Value& r : data.array().items())
        if (cell(r.array(), kMaster) == table && cell(r.array(), kMasterField) == field) {
            found = &r.array();
            break;
        }
    if (found == nullptr)
        for (Value& r : data.array().items())
            if (cell(r.array(), kDependent) == table && cell(r.array(), kDependentField) == field) {
                found = &r.array();
                break;
            }
    if (found != nullptr) put(*found);
    // A master field that several dependents refer to has one row per pair, and all of them take
    // the value. When no master row matched, this loop finds nothing and only the first matching
    // dependent row was filled.
    for (Value& r : data.array().items())
        if (cell(r.array(), kMaster) == table && cell(r.array(), kMasterField) == field) put(r.array());
}

// PutRecord (cursor, creation flag): every field of the cursor's row, then
// the values passed on along the links of the checker's table.
void putRecord(Args& a, const Value& cursor, bool creation) {
    Value& data = fieldTable(a);
    const std::string table(a.object().slot(S.cTabla).text());
    if (CursorHandle* h = cursorHandleOf(cursor)) {
        const ResultBuffer& rows = h->cursor.rows();
        for (std::size_t f = 0; f < rows.fieldCount(); ++f)
            setValue(data, table, rows.fields()[f].name,
                     h->cursor.onRow() || h->cursor.buffersApart() ? h->member(f) : Value(), creation);
    }
    const std::size_t column = creation ? kCreation : kCurrent;
    // Values travel one link beyond the checker's table. With pairs A.K to B.K and B.K to C.K and
    // a checker on A, K = 5 fills the first row above; this pass sets 5 for B.K, the master side
    // of the second row, so Write and IsTableRel reach C too. A pair from C onwards is not filled,
    // because only rows with master A are read here.
    const std::vector<Value> rows = data.array().items();
    for (const Value& r : rows) {
        const Array& e = r.array();
        if (cell(e, kMaster) != upperTrim(table) || e.at(column).isNil()) continue;
        setValue(data, cell(e, kDependent), cell(e, kDependentField), e.at(column), creation);
    }
}

// The rows whose dependent is another table and whose creation value is set.
template <class F>
void eachRelated(Args& a, F&& f) {
    // The master is not tested, so rows filled one link further on are visited too. Rows that
    // point back to the checker's own table are left out.
    const std::string table = upperTrim(a.object().slot(S.cTabla).text());
    const Value data = fieldTable(a);
    for (const Value& r : data.array().items()) {
        const Array& e = r.array();
        if (cell(e, kDependent).empty() || cell(e, kDependent) == table || e.at(kCreation).isNil()) continue;
        f(e);
    }
}

// Write: a changed key carried to the dependent rows, all in one
// transaction.
bool write(Args& a) {
    xbase::Vm& vm = a.vm();
    const SqlBuilder b = sqlBuilder(vm);
    // The statements are collected before any is sent, so no transaction is opened when no key
    // changed.
    std::vector<std::pair<std::string, std::string>> statements;  // {dependent, statement}
    eachRelated(a, [&](const Array& e) {
        const Value before = e.at(kCreation), now = e.at(kCurrent);
        // A key counts as changed only when both values have the same type and different literals.
        // Trailing blanks were cut by plain, so "A1 " against "A1" writes nothing; a change from 5
        // to 7 gives 7 to the dependent rows that hold 5.
        if (now.isNil() || before.typeLetter() != now.typeLetter() || b.literal(before) == b.literal(now)) return;
        const std::string field = cell(e, kDependentField);
        const std::string sql = "UPDATE " + cell(e, kDependent) + " SET " + field + b.where("=", now) + " WHERE " +
                                field + b.where("=", before);
        for (const auto& s : statements)
            if (s.second == sql) return;
        statements.emplace_back(cell(e, kDependent), sql);
    });
    // Set before anything is sent, and also when there is nothing to send, so End does not run the
    // cascade a second time, whatever came of this one.
    a.object().slot(S.lWrite) = Value(true);
    if (statements.empty()) return true;
    const Value connection = tableConnection(vm, a.object().slot(S.cTabla).text());
    TransactionScope scope(transactionTargetOf(vm, connection));
    for (const auto& [dependent, sql] : statements) {
        const StatementResult r = runStatement(vm, tableConnection(vm, dependent), sql, "TintRef");
        if (!r) {
            // The first refusal ends the loop: the scope is marked failed and left without a
            // commit, and the error text is kept in cError.
            scope.fail(r.error);
            zxSettings(vm).set("cError", Value(r.error));
            return false;
        }
    }
    return scope.commit();
}

// IsTableRel: the dependent rows that refer to the row; true when none.
bool isTableRel(Args& a) {
    xbase::Vm& vm = a.vm();
    xbase::Object& o = a.object();
    o.slot(S.aList) = Value::newArray(0);
    o.slot(S.aSql) = Value::newArray(0);
    const SqlBuilder b = sqlBuilder(vm);
    std::set<std::string> counted, sent;
    eachRelated(a, [&](const Array& e) {
        const std::string dependent = cell(e, kDependent);
        // A dependent is listed once. If two of its fields refer to the row, the second is counted
        // only when the first gave 0, so the number in aList belongs to one field and is not a
        // sum.
        if (counted.count(dependent) != 0) return;
        const std::string where = " WHERE " + cell(e, kDependentField) + b.where("=", e.at(kCreation)) + " ";
        const std::string sql = "SELECT COUNT(*) AS CUANTOS FROM " + dependent + where;
        if (!sent.insert(sql).second) return;
        // CHKSQL is optional. Where it is registered, a statement it answers false to is neither
        // sent nor kept in aSql, and adds nothing to aList.
        if (vm.registry().has("CHKSQL") && !vm.call("CHKSQL", {Value(sql)}).logical()) return;
        o.slot(S.aSql).array().push(Value(sql));
        const Value cursor = openCursor(vm, sql, true);
        const ResultBuffer* rows = rowsOf(cursor);
        const double count = rows != nullptr && rows->rowCount() > 0 ? rows->cell(0, 0).num() : 0;
        endCursor(vm, cursor);
        if (count <= 0) return;
        counted.insert(dependent);
        // An entry holds the dependent, the count and a query for one of the referring rows;
        // isDelete reads only the first, deleteList passes on all three.
        o.slot(S.aList).array().push(
            Value(Array::of({Value(dependent), Value::integer(static_cast<std::int64_t>(count)),
                             Value("SELECT * FROM " + dependent + where + " LIMIT 1")})));
    });
    return o.slot(S.aList).array().empty();
}

// IsDelete: true when every related table is reached by a deleting link.
bool isDelete(Args& a) {
    // The call also rebuilds aList, which the loop below reads.
    if (isTableRel(a)) return true;
    const Value links = a.object().slot(S.aLink);
    for (const Value& entry : a.object().slot(S.aList).array().items()) {
        const std::string table = upperTrim(entry.array().at(1).text());
        bool deletes = false;
        // A link counts when it has at least six places, names the table in the second and holds
        // true in the sixth. New leaves aLink empty, and with it empty a single related table
        // makes the answer false.
        if (links.isArray())
            for (const Value& l : links.array().items())
                deletes = deletes || (l.isArray() && l.array().size() >= 6 &&
                                      upperTrim(l.array().at(2).text()) == table && l.array().at(6).isLogical() &&
                                      l.array().at(6).logical());
        if (!deletes) return false;
    }
    return true;
}

// Sends no DELETE statement: the list is built anew and each entry goes to WQOUT, when that
// function is registered, with its position and the total, such as 2 and 3. The answer is true
// either way.
void deleteList(Args& a) {
    xbase::Vm& vm = a.vm();
    isTableRel(a);
    const Value list = a.object().slot(S.aList);
    const std::size_t total = list.array().size();
    std::size_t n = 0;
    for (const Value& e : list.array().items()) {
        ++n;
        if (vm.registry().has("WQOUT"))
            vm.call("WQOUT", {e.array().at(1), e.array().at(2), e.array().at(3),
                              Value::integer(static_cast<std::int64_t>(n)),
                              Value::integer(static_cast<std::int64_t>(total))});
    }
    a.ret(Value(true));
}

// New (cursor, reset flag).
void newChecker(Args& a) {
    xbase::Vm& vm = a.vm();
    xbase::Object& o = a.object();
    const Value cursor = a[1];
    o.slot(S.cTabla) = Value(upperTrim(db::memberOf(vm, cursor, "cTable").text()));
    o.slot(S.lWrite) = Value(false);
    o.slot(S.aList) = Value::newArray(0);
    o.slot(S.aSql) = Value::newArray(0);
    o.slot(S.aLink) = Value::newArray(0);
    linkClosure(vm, o.slot(S.cTabla).text());
    // A deep copy, because putRecord writes values into the rows and the shared table serves other
    // checkers too. Pairs added to the shared table after this point are not seen by this checker.
    o.slot(S.aData) = xbase::cloneDeep(checkerFieldTable(vm));
    // Fills the creation column, the values Write later compares with and searches for. cTabla and
    // aData must be set by now, since putRecord reads both.
    putRecord(a, cursor, true);
    a.ret(a.self());
}

}  // namespace

void registerIntRefChecker(xbase::Registry& reg) {
    reg.defineClass("TINTREF")
        .data("cTabla", Value(""), &S.cTabla)
        .data("lWrite", Value(false), &S.lWrite)
        .data("aList", Value::newArray(0), &S.aList)
        .data("aData", Value::newArray(0), &S.aData)
        .data("aSql", Value::newArray(0), &S.aSql)
        .data("aLink", Value::newArray(0), &S.aLink)
        .method("New", &newChecker)
        .method("Run", [](Args& a) {
            const Value cursor = a[1];
            // A cursor whose class has UPDATEFIELDS is sent that message before its row is read;
            // another is read as it stands.
            if (cursor.isObject() && cursor.object().cls().find(a.vm().symbol("UPDATEFIELDS")) != nullptr)
                a.vm().send(cursor, "UpDateFields");
            // Goes to the current column. Until Run, SetValue or PutRecord fills that column it is
            // nil, and Write sends nothing.
            putRecord(a, cursor, false);
            a.ret(Value(true));
        })
        .method("SetValue", [](Args& a) {
            setValue(fieldTable(a), a.text(1), a.text(2), a[3], a.isLogical(4) && a[4].logical());
            a.ret(Value(true));
        })
        .method("PutRecord", [](Args& a) {
            putRecord(a, a[1], a.isLogical(2) && a[2].logical());
            a.ret(Value(true));
        })
        .method("GetAsociate", [](Args& a) { a.ret(Value("")); })
        .method("Write", [](Args& a) { a.ret(Value(write(a))); })
        .method("IsTableRel", [](Args& a) { a.ret(Value(isTableRel(a))); })
        .method("Delete", &deleteList)
        .method("IsDelete", [](Args& a) { a.ret(Value(isDelete(a))); })
        .method("End", [](Args& a) {
            // The cascade runs here only if Write has not been called; otherwise the answer is
            // simply true.
            a.ret(Value(a.object().slot(S.lWrite).logical() ? true : write(a)));
        });
    reg.add("INTREF", [](Args& a) {
        xbase::Vm& vm = a.vm();
        a.ret(vm.send(vm.call("TINTREF"), "New", {a[1], a.has(2) ? a[2] : Value(true)}));
    });
    reg.add("SETFIELDS", [](Args& a) {
        Value& table = checkerFieldTable(a.vm());
        const std::vector<std::string> masters = listOf(a.text(3)), dependents = listOf(a.text(4));
        // Names are paired by position and those left over in the longer list are ignored: A and B
        // against X give only A with X.
        for (std::size_t i = 0; i < std::min(masters.size(), dependents.size()); ++i)
            addFieldRow(table, a.text(1), a.text(2), masters[i], dependents[i], a[5]);
        a.ret(Value(true));
    });
}

}  // namespace zx::table
