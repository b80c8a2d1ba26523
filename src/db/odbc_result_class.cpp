// TDbOdbcDirect: the result set of a statement on a TOdbc connection, as
// the table cursor uses it.
//
//   New(statement, connection)  runs the statement on a statement handle of
//                               its own (hStmt) and describes the columns
//                               (aFields, in CursorFields' form); on failure
//                               hStmt is 0, aFields empty and lError true
//   Load()                      reads every remaining row into aFill (a list
//                               of rows, each a list of values in column
//                               order) and stands on the first row
//   Fetch()                     reads the next row from the driver into
//                               aBuffer (for reading without loading)
//   FCount, FieldName, FieldType, FieldLen, FieldDec, FieldGet(n)
//   RecCount, RecNo, GoTop, GoBottom, GoTo(n), Skip(n), Eof, Bof (over aFill)
//   CursorFields()              aFields
//   End(lFree)                  frees the statement (and with lFree the rows)
//
// The row values are converted as TOdbc converts them (odbc_columns.h),
// with the connection's lDateAsStr.
#include <vector>

#include "db/class_support.h"
#include "db/odbc_library.h"
#include "db/odbc_rows.h"
#include "db/todbc_class.h"
#include "db/todbc_internal.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Args;
using xbase::Array;
using xbase::Object;
using xbase::Value;

namespace {

struct Slots {
    int hStmt = -1, oOdbc = -1, cQuery = -1, aFields = -1, aBuffer = -1, aIsNull = -1, aScanFields = -1, aFill = -1,
        nRecNo = -1, lEof = -1, lBof = -1, lError = -1, hColumns = -1;
} R;

// The columns of the result, kept in C++ for the conversions.
class ResultColumns : public xbase::Handle {
public:
    std::string_view typeName() const noexcept override { return "ODBCCOLUMNS"; }
    std::vector<OdbcColumn> columns;
};

ResultColumns* columnsOf(Object& o) {
    Value& v = o.slot(R.hColumns);
    return v.isPointer() ? dynamic_cast<ResultColumns*>(&v.handle()) : nullptr;
}

OdbcSession* connectionSession(Object& o) { return existingSessionOf(o.slot(R.oOdbc)); }

SQLHSTMT statementOf(Object& o) {
    OdbcSession* s = connectionSession(o);
    const Value& h = o.slot(R.hStmt);
    return s != nullptr && h.isNumber() ? s->statement(h.int64()) : SQL_NULL_HANDLE;
}

std::int64_t rowCount(Object& o) {
    const Value& rows = o.slot(R.aFill);
    return rows.isArray() ? static_cast<std::int64_t>(rows.array().size()) : 0;
}

// Stands on row n of aFill (0: no row): aBuffer and aIsNull follow.
void standOn(Object& o, std::int64_t n) {
    const std::int64_t count = rowCount(o);
    const ResultColumns* cols = columnsOf(o);
    const std::size_t width = cols ? cols->columns.size() : 0;
    auto buffer = Array::make(width);
    auto isNull = Array::make(width);
    if (n >= 1 && n <= count) {
        const Value& row = o.slot(R.aFill).array().at(static_cast<std::size_t>(n));
        for (std::size_t i = 1; i <= width; ++i) {
            const Value v =
                row.isArray() && row.array().inRange(static_cast<std::int64_t>(i)) ? row.array().at(i) : Value();
            buffer->at(i) = v;
            isNull->at(i) = Value(v.isNil());
        }
    } else {
        for (std::size_t i = 1; i <= width; ++i) isNull->at(i) = Value(true);
    }
    o.slot(R.aBuffer) = Value(buffer);
    o.slot(R.aIsNull) = Value(isNull);
    o.slot(R.nRecNo) = Value::integer(count == 0 ? 0 : std::clamp<std::int64_t>(n, 1, count));
}

void rsNew(Args& a) {
    Object& o = a.object();
    o.slot(R.cQuery) = Value(a.text(1));
    o.slot(R.oOdbc) = a[2];
    o.slot(R.aFill) = Value(Array::make(0));
    o.slot(R.aFields) = Value(Array::make(0));
    o.slot(R.hStmt) = Value::integer(0);
    o.slot(R.lError) = Value(true);
    a.ret(a.self());
    const Value conn = a[2];
    if (!a.isText(1) || !isOdbcConnection(conn)) return;
    OdbcSession& s = sessionOf(conn.object());
    const std::int64_t id = s.newStatement();
    if (id == 0) {
        recordOdbcError(a.vm(), conn, "TOdbc:AllocStatement()", std::nullopt, OdbcErrorSource::ofConnection());
        return;
    }
    if (!odbcExecute(a.vm(), conn, a.text(1), "TDbOdbcDirect:New()", Value::integer(id))) {
        s.dropStatement(id);
        return;
    }
    const char* failed = "SQLNumResultCols";
    auto columns = describeResult(s.statement(id), columnOptions(conn.object()), &failed);
    if (!columns) {
        recordOdbcError(a.vm(), conn, "TOdbc:" + std::string(failed) + "()", std::nullopt,
                        OdbcErrorSource::ofStatement(id));
        s.dropStatement(id);
        return;
    }
    auto holder = xbase::makeRc<ResultColumns>();
    auto fields = Array::make(columns->size());
    for (std::size_t i = 0; i < columns->size(); ++i) fields->at(i + 1) = odbcColumnDescription((*columns)[i]);
    holder->columns = std::move(*columns);
    o.slot(R.hColumns) = Value(xbase::Rc<xbase::Handle>(holder));
    o.slot(R.aFields) = Value(fields);
    o.slot(R.hStmt) = Value::integer(id);
    o.slot(R.lError) = Value(false);
    standOn(o, 0);
}

void rsLoad(Args& a) {
    Object& o = a.object();
    a.ret(a.self());
    const SQLHSTMT st = statementOf(o);
    ResultColumns* cols = columnsOf(o);
    if (st == SQL_NULL_HANDLE || cols == nullptr) return;
    Value& fill = o.slot(R.aFill);
    if (!fill.isArray()) fill = Value(Array::make(0));
    auto& rows = fill.array().items();
    OdbcSession* session = connectionSession(o);
    const SQLUINTEGER extensions = session != nullptr ? session->getDataExtensions() : 0;
    const SQLRETURN rc = readAllRows(
        st, cols->columns, [&](std::vector<Value>& values) { rows.push_back(Value(Array::of(std::move(values)))); },
        extensions);
    if (!SQL_SUCCEEDED(rc)) {
        o.slot(R.lError) = Value(true);
        recordOdbcError(a.vm(), o.slot(R.oOdbc), "TDbOdbcDirect:Load()", std::nullopt,
                        OdbcErrorSource::ofStatement(o.slot(R.hStmt).int64()), rc);
    }
    odbc().SQLFreeStmt(st, SQL_CLOSE);
    standOn(o, 1);
}

void rsFetch(Args& a) {
    Object& o = a.object();
    const SQLHSTMT st = statementOf(o);
    ResultColumns* cols = columnsOf(o);
    if (st == SQL_NULL_HANDLE || cols == nullptr) return a.ret(Value(false));
    std::vector<Value> values;
    const SQLRETURN rc = readRow(st, cols->columns, values);
    if (!SQL_SUCCEEDED(rc)) {
        if (rc != SQL_NO_DATA)
            recordOdbcError(a.vm(), o.slot(R.oOdbc), "TDbOdbcDirect:Fetch()", std::nullopt,
                            OdbcErrorSource::ofStatement(o.slot(R.hStmt).int64()), rc);
        o.slot(R.lEof) = Value(true);
        return a.ret(Value(false));
    }
    auto isNull = Array::make(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) isNull->at(i + 1) = Value(values[i].isNil());
    o.slot(R.aBuffer) = Value(Array::of(std::move(values)));
    o.slot(R.aIsNull) = Value(isNull);
    a.ret(Value(true));
}

const OdbcColumn* columnArg(Args& a) {
    ResultColumns* cols = columnsOf(a.object());
    const std::int64_t n = a.integer(1);
    if (cols == nullptr || n < 1 || n > static_cast<std::int64_t>(cols->columns.size())) return nullptr;
    return &cols->columns[static_cast<std::size_t>(n - 1)];
}

void rsFCount(Args& a) {
    const ResultColumns* cols = columnsOf(a.object());
    a.ret(Value::integer(cols ? static_cast<std::int64_t>(cols->columns.size()) : 0));
}
void rsFieldName(Args& a) {
    const OdbcColumn* c = columnArg(a);
    a.ret(Value(c ? std::string_view(c->name) : std::string_view()));
}
void rsFieldType(Args& a) {
    const OdbcColumn* c = columnArg(a);
    a.ret(Value(c ? std::string_view(&c->letter, 1) : std::string_view("U")));
}
void rsFieldLen(Args& a) {
    const OdbcColumn* c = columnArg(a);
    a.ret(Value::integer(c ? c->size : 0));
}
void rsFieldDec(Args& a) {
    const OdbcColumn* c = columnArg(a);
    a.ret(Value::integer(c ? c->decimals : 0));
}
void rsFieldGet(Args& a) {
    const Value& buffer = a.object().slot(R.aBuffer);
    const std::int64_t n = a.integer(1);
    if (buffer.isArray() && buffer.array().inRange(n)) a.ret(buffer.array().at(static_cast<std::size_t>(n)));
}

void rsRecCount(Args& a) { a.ret(Value::integer(rowCount(a.object()))); }
void rsRecNo(Args& a) { a.ret(a.object().slot(R.nRecNo)); }

void move(Object& o, std::int64_t to) {
    const std::int64_t count = rowCount(o);
    o.slot(R.lBof) = Value(count == 0 || to < 1);
    o.slot(R.lEof) = Value(count == 0 || to > count);
    standOn(o, count == 0 ? 0 : std::clamp<std::int64_t>(to, 1, count));
}

void rsGoTop(Args& a) {
    move(a.object(), 1);
    a.ret(a.self());
}
void rsGoBottom(Args& a) {
    move(a.object(), rowCount(a.object()));
    a.ret(a.self());
}
void rsGoTo(Args& a) {
    move(a.object(), a.integer(1));
    a.ret(a.self());
}
void rsSkip(Args& a) {
    Object& o = a.object();
    const std::int64_t from = o.slot(R.nRecNo).int64();
    const std::int64_t n = a.has(1) ? a.integer(1) : 1;
    move(o, from + n);
    a.ret(Value::integer(o.slot(R.nRecNo).int64() - from));
}
void rsEof(Args& a) { a.ret(Value(a.object().slot(R.lEof).logical())); }
void rsBof(Args& a) { a.ret(Value(a.object().slot(R.lBof).logical())); }
void rsCursorFields(Args& a) { a.ret(a.object().slot(R.aFields)); }

void rsEnd(Args& a) {
    Object& o = a.object();
    if (OdbcSession* s = connectionSession(o); s != nullptr && o.slot(R.hStmt).isNumber())
        s->dropStatement(o.slot(R.hStmt).int64());
    o.slot(R.hStmt) = Value::integer(0);
    if (a.logical(1, false)) {
        o.slot(R.aFill) = Value(Array::make(0));
        o.slot(R.aBuffer) = Value(Array::make(0));
        o.slot(R.aIsNull) = Value(Array::make(0));
    }
}

}  // namespace

Value newOdbcResultSet(xbase::Vm& vm, const Value& connection, std::string_view statement) {
    if (isOdbcConnection(connection)) connection.object().slot(odbcSlots.cQuery) = Value(statement);
    if (vm.registry().findClass("TDBODBCDIRECT") == nullptr) return Value();
    return vm.send(vm.call("TDBODBCDIRECT"), "New", {Value(statement), connection});
}

void registerOdbcResultSet(xbase::Registry& reg) {
    reg.defineClass("TDbOdbcDirect")
        .data("hStmt", Value::integer(0), &R.hStmt)
        .data("oOdbc", Value(), &R.oOdbc)
        .data("cQuery", Value(""), &R.cQuery)
        .data("aFields", Value(Array::make(0)), &R.aFields)
        .data("aBuffer", Value(Array::make(0)), &R.aBuffer)
        .data("aIsNull", Value(Array::make(0)), &R.aIsNull)
        .data("aScanFields", Value(Array::make(0)), &R.aScanFields)
        .data("aFill", Value(Array::make(0)), &R.aFill)
        .data("nRecNo", Value::integer(0), &R.nRecNo)
        .data("lEof", Value(true), &R.lEof)
        .data("lBof", Value(true), &R.lBof)
        .data("lError", Value(false), &R.lError)
        .data("hColumns", Value(), &R.hColumns)
        .method("New", &rsNew)
        .method("Load", &rsLoad)
        .method("Fetch", &rsFetch)
        .method("FCount", &rsFCount)
        .method("FieldName", &rsFieldName)
        .method("FieldType", &rsFieldType)
        .method("FieldLen", &rsFieldLen)
        .method("FieldDec", &rsFieldDec)
        .method("FieldGet", &rsFieldGet)
        .method("RecCount", &rsRecCount)
        .method("RecNo", &rsRecNo)
        .method("GoTop", &rsGoTop)
        .method("GoBottom", &rsGoBottom)
        .method("GoTo", &rsGoTo)
        .method("Skip", &rsSkip)
        .method("Eof", &rsEof)
        .method("Bof", &rsBof)
        .method("CursorFields", &rsCursorFields)
        .method("End", &rsEnd);
}

}  // namespace zx::db
