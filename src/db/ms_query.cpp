// TMSQuery: a SELECT whose result stays in the client library, navigated
// through its statement; and what the query, cursor and table classes
// share (ms_classes_internal.h).
#include <algorithm>

#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_classes.h"
#include "db/mysql_column_types.h"
#include "db/mysql_connection.h"
#include "db/mysql_statement.h"
#include "db/mysql_values.h"
#include "db/program_handles.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/number.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/symbol.h"
#include "xbase/vm.h"

namespace zx::db {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Object;
using xbase::Value;

// Runs a SELECT for a script object and answers its rows, columns, moves and searches. The object
// holds a statement handle in a slot; the methods look the statement up by it at each call and
// give an empty answer when there is none. New prepares the inherited members, Open or UseResult
// replaces the result, and Close drops it while leaving the object reusable. The helpers at the
// top find the connection and its error holder for the other classes too. The slot indexes are
// filled by registerMsQuery, which must run before an object is used.
QuerySlots querySlots;

// ---- shared helpers ------------------------------------------------------------------

MysqlStatement* statementOf(xbase::Vm& vm, Object& o, int hMyStSlot) {
    // The result can be null, and callers test it before use.
    return mysqlHandles(vm).statement(handleOf(o.slot(hMyStSlot)));
}

namespace {

// The members a connection's handle is read through, found once a program.
struct HandleMembers {
    explicit HandleMembers(xbase::Vm& vm) : oConnect(*vm.symbol("oConnect")), hConnect(*vm.symbol("hConnect")) {}
    const xbase::Symbol& oConnect;
    const xbase::Symbol& hConnect;
};

}  // namespace

std::int64_t connectionHandleOfObject(xbase::Vm& vm, const Value& x) {
    const HandleMembers& m = vm.extension<HandleMembers>();
    // A database object is one step away from its connection, so oConnect is followed first;
    // another value is taken as the connection itself.
    const Value conn = isObjectOfClass(vm, x, "TMSDATABASE") ? memberOf(vm, x, m.oConnect) : x;
    return handleOf(memberOf(vm, conn, m.hConnect));
}

MysqlConnection* connectionOfObject(xbase::Vm& vm, const Value& x) {
    return mysqlHandles(vm).connection(connectionHandleOfObject(vm, x));
}

namespace {

Value errorHolderOf(xbase::Vm& vm, const Value& connection) {
    const Value conn = isObjectOfClass(vm, connection, "TMSDATABASE") ? memberOf(vm, connection, "oConnect") : connection;
    return memberOf(vm, conn, "oError");
}

}  // namespace

void showConnectionError(xbase::Vm& vm, const Value& connection) {
    const Value holder = errorHolderOf(vm, connection);
    // Show decides by itself whether a box appears: a TMSError holder stays quiet while lAutoError
    // is off or the error number is 0.
    if (holder.isObject()) vm.send(holder, "Show");
}

bool autoErrorsOn(xbase::Vm& vm, const Value& connection) {
    const Value holder = errorHolderOf(vm, connection);
    // A missing holder or a flag that is not logical counts as "on", so errors are shown unless
    // display was switched off explicitly.
    if (!holder.isObject()) return true;
    const Value flag = memberOf(vm, holder, "lAutoError");
    return !flag.isLogical() || flag.logical();
}

void sayBox(xbase::Vm& vm, const Value& connection, std::string_view text, bool onlyWhenAuto) {
    Value holder = errorHolderOf(vm, connection);
    // A connection without a holder gets an unbound one for this message. Its lAutoError keeps the
    // default true, so the text appears even with onlyWhenAuto.
    if (!holder.isObject()) holder = newErrorHolder(vm, Value());
    if (holder.isObject()) vm.send(holder, "Say", {Value(text), Value(onlyWhenAuto)});
}

Value newCommand(xbase::Vm& vm, const Value& x) {
    // An empty value tells the caller that the command class is not registered; otherwise the
    // class function makes the object and New ties it to x.
    if (vm.registry().findClass("TMSCOMMAND") == nullptr) return Value();
    return vm.send(vm.call("TMSCOMMAND"), "New", {x});
}

std::vector<Value> listItems(const Value& list) {
    if (!list.isArray()) return {};
    // The caller gets a vector of its own and can replace elements without changing the script's
    // array.
    return list.array().items();
}

namespace {

// A read-only view for the methods. As a reference it sees the indexes that registration writes
// into querySlots later.
const QuerySlots& Q = querySlots;

MysqlStatement* st(Args& a) { return statementOf(a.vm(), a.object(), Q.hMySt); }
const Value& connectionOf(Args& a) { return a.object().slot(Q.oConnect); }

template <class F>
void withStatement(Args& a, F&& f) {
    // Without a statement the action is skipped silently, so the moving methods can still answer
    // the object itself.
    if (MysqlStatement* s = st(a)) f(*s);
}

// ---- opening -----------------------------------------------------------------------

void queryNew(Args& a) {
    commandNew(a);
    Object& o = a.object();
    // A failed start returns the object too, with no statement text or oCmd set; the caller has to
    // look at lInit to tell the difference.
    if (!o.slot(Q.lInit).logical()) return a.ret(a.self());
    if (a.isText(2)) o.slot(Q.cStatement) = a[2];
    // A second command beside this object's own statement. TMSTable runs its CREATE, DROP and
    // ALTER statements through it.
    o.slot(Q.oCmd) = newCommand(a.vm(), a[1]);
    a.ret(a.self());
}

// "SELECT fields FROM table [WHERE] [HAVING] [ORDER BY] [LIMIT]".
std::string partText(const Value& v) {
    if (v.isText()) return std::string(trimBlanks(v.text()));
    // The number 0 counts as a part left out, so a limit of 0 adds no LIMIT.
    if (v.isNumber()) return v.num() == 0 ? std::string() : xbase::numberText(v);
    return {};
}

// Builds and returns the text without running it. Table "clients", fields {"id", "name"}, where
// "id > 5", no having, order 2 and limit 10 give "SELECT id, name FROM clients WHERE id > 5 ORDER
// BY 2 LIMIT 10".
void queryFromParam(Args& a) {
    std::string fields;
    if (a.isArray(2)) {
        for (const Value& f : a[2].array().items()) {
            if (!fields.empty()) fields += ", ";
            fields += partText(f);
        }
    } else {
        fields = partText(a[2]);
    }
    std::string sql = "SELECT " + (fields.empty() ? std::string("*") : fields) + " FROM " + partText(a[1]);
    const std::pair<int, const char*> parts[] = {{3, " WHERE "}, {4, " HAVING "}, {5, " ORDER BY "}, {6, " LIMIT "}};
    // The pairs stand in the order SQL demands for these clauses; a blank part drops its keyword
    // as well.
    for (const auto& [n, word] : parts)
        if (const std::string p = partText(a[n]); !p.empty()) sql += word + p;
    a.ret(Value(sql));
}

// Serves Open (false) and UseResult (true). Open places the result on its first row; a streamed
// result gets no positioning here.
template <bool Stream>
void queryOpen(Args& a) {
    Object& o = a.object();
    // The old result goes and lOpened is cleared before the new statement runs, so a failed open
    // leaves a closed object instead of the earlier rows.
    if (MysqlStatement* s = st(a)) s->reset();
    o.slot(Q.lOpened) = Value(false);
    // Without a text argument the statement kept in cStatement is run again.
    if (a.isText(1)) o.slot(Q.cStatement) = a[1];
    bool ok = false;
    MysqlStatement* s = st(a);
    MysqlConnection* c = s ? mysqlHandles(a.vm()).connectionOf(*s) : nullptr;
    // A missing statement, connection or statement text leaves ok false. No server call was made
    // in that case, so the error box may stay away and the return value is what reports the
    // failure.
    if (c != nullptr && o.slot(Q.cStatement).isText())
        ok = Stream ? s->stream(*c, o.slot(Q.cStatement).text()) : s->open(*c, o.slot(Q.cStatement).text());
    o.slot(Q.lOpened) = Value(ok);
    if (ok && !Stream) s->goTop();
    if (!ok) showConnectionError(a.vm(), connectionOf(a));
    a.ret(Value(ok));
}

void queryRefresh(Args& a) {
    // Sent as a message rather than called directly, so that a derived class's Open takes part;
    // TMSTable's Open also checks lExist and reads the structure.
    a.ret(a.vm().send(a.self(), "Open", {a.object().slot(Q.cStatement)}));
}

void queryFreeResult(Args& a) {
    // The handle and cStatement stay in place, so Open or Refresh can follow.
    withStatement(a, [](MysqlStatement& s) { s.reset(); });
    a.object().slot(Q.lOpened) = Value(false);
    a.ret(a.self());
}

void queryFree(Args& a) {
    Object& o = a.object();
    // The command is freed first and its slot emptied, then the object's own statement. Setting
    // hMySt to 0 keeps later calls from looking up the freed handle.
    const Value cmd = o.slot(Q.oCmd);
    if (cmd.isObject()) a.vm().send(cmd, "Free");
    o.slot(Q.oCmd) = Value();
    mysqlHandles(a.vm()).freeStatement(handleOf(o.slot(Q.hMySt)));
    o.slot(Q.hMySt) = Value::integer(0);
    o.slot(Q.lOpened) = Value(false);
    a.ret(destroyVar());
}

// ---- rows and columns -----------------------------------------------------------------

void queryRecCount(Args& a) {
    const MysqlStatement* s = st(a);
    a.ret(Value::integer(s ? s->rowCount() : 0));
}
void queryRecNo(Args& a) {
    const MysqlStatement* s = st(a);
    a.ret(Value::integer(s ? s->rowNumber() : 0));
}
void queryFCount(Args& a) {
    const MysqlStatement* s = st(a);
    a.ret(Value::integer(s ? s->fieldCount() : 0));
}
void queryEof(Args& a) {
    const MysqlStatement* s = st(a);
    // No statement counts as end of file, and as beginning in BOF, so a script loop that runs
    // until EOF ends at once.
    a.ret(Value(s == nullptr || s->eof()));
}
void queryBof(Args& a) {
    const MysqlStatement* s = st(a);
    a.ret(Value(s == nullptr || s->bof()));
}
void queryFetch(Args& a) {
    MysqlStatement* s = st(a);
    a.ret(Value(s != nullptr && s->fetch()));
}
void queryRead(Args& a) {
    MysqlStatement* s = st(a);
    a.ret(Value(s != nullptr && s->read()));
}
void queryGetRow(Args& a) {
    const MysqlStatement* s = st(a);
    a.ret(s ? rowTexts(*s) : Value(Array::make(0)));
}
void queryReadRowNum(Args& a) {
    MysqlStatement* s = st(a);
    if (s == nullptr) return a.ret(Value(Array::make(0)));
    // A row that cannot be read gives an array with one empty item per column, so the caller can
    // still index it by column; without a statement the array has length 0.
    if (!s->readRowNumber(a.integer(1, 0))) return a.ret(Value(Array::make(s->fieldCount())));
    a.ret(rowTexts(*s));
}
void queryFieldGet(Args& a) {
    const MysqlStatement* s = st(a);
    if (s == nullptr) return;
    std::size_t size = 0;
    // The size is passed along with the pointer, so zero bytes inside a binary cell do not cut the
    // value short. A null pointer leaves the answer unset.
    if (const char* p = s->cell(static_cast<int>(a.integer(1, 0)), size)) a.ret(Value(std::string_view(p, size)));
}
void queryXFieldGet(Args& a) {
    const MysqlStatement* s = st(a);
    const std::int64_t col = a.integer(1, 0);
    // The range is tested on the 64-bit number before the cast to int, so a huge column number
    // cannot wrap round to a valid one.
    if (s == nullptr || col < 1 || col > s->fieldCount()) return;
    a.ret(s->typedCell(static_cast<int>(col)));
}
void queryColToFile(Args& a) {
    const MysqlStatement* s = st(a);
    // The order of the tests matters: the statement must exist before it is dereferenced, and the
    // file name must be a non-empty text.
    a.ret(Value(s != nullptr && a.isText(2) && !a.text(2).empty() && columnToFile(*s, a.integer(1, 0), a.text(2))));
}
void queryReadFromFile(Args& a) {
    if (!a.isText(1) || a.text(1).empty()) return;
    a.ret(escapedFile(a.vm(), st(a), a.text(1)));
}
void queryFillCursor(Args& a) {
    MysqlStatement* s = st(a);
    a.ret(s ? rowsFromFirst(*s, s->rowCount()) : Value(Array::make(0)));
}

void queryFieldInfo(Args& a) {
    if (const MysqlStatement* s = st(a)) a.ret(fieldInfo(*s, a.integer(1, 0)));
}

// FieldName ... FieldType: element `N` of FieldInfo.
template <int N>
void queryInfoItem(Args& a) {
    const MysqlStatement* s = st(a);
    if (s == nullptr) return;
    // The whole description is built for each request and item N picked from it; N is tied to the
    // method name in registerMsQuery, for example 1 for FieldName and 8 for FieldType. An answer
    // that is no array leaves the result unset.
    const Value info = fieldInfo(*s, a.integer(1, 0));
    if (info.isArray()) a.ret(info.array().at(N));
}

void queryClFieldType(Args& a) {
    const MysqlStatement* s = st(a);
    const MYSQL_FIELD* f = s ? s->field(static_cast<int>(a.integer(1, 0))) : nullptr;
    if (f == nullptr) return;
    const char letter = typeLetter(f->type);
    // The single character has no terminating zero, so its length of 1 is given explicitly.
    a.ret(Value(std::string_view(&letter, 1)));
}

void queryIsFieldNumeric(Args& a) {
    const MysqlStatement* s = st(a);
    const Value info = s ? fieldInfo(*s, a.integer(1, 0)) : Value();
    // Item 8 is the column type that FieldType answers. Without a statement or a description the
    // answer is false.
    a.ret(Value(info.isArray() && isNumericType(static_cast<int>(info.array().at(8).int64()))));
}

// ---- moving ------------------------------------------------------------------------

void queryGoTo(Args& a) {
    withStatement(a, [&](MysqlStatement& s) { s.goTo(a.integer(1, 0)); });
    a.ret(a.self());
}
void queryGoTop(Args& a) {
    withStatement(a, [](MysqlStatement& s) { s.goTop(); });
    a.ret(a.self());
}
void queryGoBottom(Args& a) {
    withStatement(a, [](MysqlStatement& s) { s.goBottom(); });
    a.ret(a.self());
}
void querySkip(Args& a) {
    // Skip without an argument moves one row forward; a negative number moves back.
    withStatement(a, [&](MysqlStatement& s) { s.skip(a.integer(1, 1)); });
    a.ret(a.self());
}
template <int Step>
void queryStep(Args& a) {
    withStatement(a, [](MysqlStatement& s) { s.skip(Step); });
    a.ret(a.self());
}
void querySkipper(Args& a) {
    MysqlStatement* s = st(a);
    a.ret(Value::integer(s ? s->skipper(a.integer(1, 1)) : 0));
}

void queryGetBookMark(Args& a) {
    const MysqlStatement* s = st(a);
    // The bookmark is a plain row number in one slot: a new one replaces the last, and after a
    // Refresh the same number may stand for another row. Without a statement it is 0.
    a.object().slot(Q.nBookRow) = Value::integer(s ? s->rowNumber() : 0);
    a.ret(a.object().slot(Q.nBookRow));
}
void queryGoBookMark(Args& a) {
    const std::int64_t row = handleOf(a.object().slot(Q.nBookRow));
    withStatement(a, [&](MysqlStatement& s) { s.goTo(row); });
    a.ret(a.self());
}
void queryFreeBookmark(Args& a) {
    a.object().slot(Q.nBookRow) = Value::integer(0);
    a.ret(a.self());
}

// ---- searching ------------------------------------------------------------------------

std::string searchText(const Value& v) {
    // Find compares texts, so each kind of value is brought to the form in which the server writes
    // it. Text loses its surrounding blanks.
    if (v.isText()) return std::string(trimBlanks(v.text()));
    if (v.isNumber()) return xbase::numberText(v);
    if (v.isDate()) {
        // The date comes as eight digits and is cut into year, month and day: "20240315" becomes
        // "2024-03-15".
        const std::string d = xbase::dateToDtos(v.julian());
        return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
    }
    if (v.isLogical()) return v.logical() ? "1" : "0";
    return {};
}

// From the current row on: the first row whose column text is the wanted one.
bool searchOn(MysqlStatement& s, int column, const std::string& wanted) {
    // The comparison is exact, so upper and lower case differ and blanks in the cell count. On
    // success the statement stays on the matching row, which FindNext relies on.
    while (!s.eof() && s.rowCount() > 0) {
        // The row at the current position has to be read before its cell can be compared.
        s.read();
        std::size_t size = 0;
        if (const char* p = s.cell(column, size); p != nullptr && std::string_view(p, size) == wanted) return true;
        const auto before = s.rowNumber();
        s.skip(1);
        // A skip that does not change the row number means there is nothing further; without this
        // test the loop could compare the last row forever.
        if (s.rowNumber() == before) break;
    }
    return false;
}

void queryFind(Args& a) {
    Object& o = a.object();
    // Cleared before the checks, so that a refused call also stops a later FindNext from
    // continuing an older search.
    o.slot(Q.lOkFind) = Value(false);
    MysqlStatement* s = st(a);
    const Value conn = connectionOf(a);
    if (!a.isNumber(1) || a.integer(1) < 1) {
        sayBox(a.vm(), conn, std::string("Error en la asignación..."_w), true);
        return a.ret(Value(false));
    }
    // A missing statement ends here too, with the same message, so s is known to be valid from
    // this point on.
    if (s == nullptr || a.integer(1) > s->fieldCount()) {
        sayBox(a.vm(), conn, std::string("Se exedió el número de columnas..."_w), true);
        return a.ret(Value(false));
    }
    // Refused before the saved search or the row position changes.
    if (xbase::isEmptyValue(a[2])) {
        sayBox(a.vm(), conn, std::string("Este valor no puede estar vacío..."_w), true);
        return a.ret(Value(false));
    }
    // Column and value are kept for FindNext, which receives no arguments of its own.
    o.slot(Q.uValFind) = a.isText(2) ? Value(trimBlanks(a.text(2))) : a[2];
    o.slot(Q.nColFind) = Value::integer(a.integer(1));
    // Unless the third argument is true, the search starts at the current row and includes it.
    if (a.logical(3, false)) s->goTop();
    const bool found = searchOn(*s, static_cast<int>(a.integer(1)), searchText(a[2]));
    o.slot(Q.lOkFind) = Value(found);
    a.ret(Value(found));
}

void queryFindNext(Args& a) {
    Object& o = a.object();
    MysqlStatement* s = st(a);
    // FindNext continues a search that succeeded. Once it finds nothing, lOkFind is false and a
    // new Find is needed.
    if (s == nullptr || !o.slot(Q.lOkFind).logical()) return a.ret(Value(false));
    const auto before = s->rowNumber();
    // Leaves the last match first, since searchOn tests the current row and would return the same
    // one again.
    s->skip(1);
    bool found = false;
    // An unchanged row number means the last match was on the final row, so there is nothing left
    // to search.
    if (s->rowNumber() != before)
        found = searchOn(*s, static_cast<int>(handleOf(o.slot(Q.nColFind))), searchText(o.slot(Q.uValFind)));
    o.slot(Q.lOkFind) = Value(found);
    a.ret(Value(found));
}

}  // namespace

void registerMsQuery(xbase::Registry& reg) {
    // TMSCOMMAND is the parent whose members the methods use, so it has to be registered before
    // this class.
    xbase::ClassBuilder cls = reg.defineClass("TMSQuery", "TMSCOMMAND");
    cls.data("nBookRow", Value::integer(0), &querySlots.nBookRow)
        .data("lOpened", Value(false), &querySlots.lOpened)
        .data("oCmd", Value(), &querySlots.oCmd)
        .data("nColFind", Value::integer(1), &querySlots.nColFind)
        .data("lOkFind", Value(false), &querySlots.lOkFind)
        .data("uValFind", Value(), &querySlots.uValFind)
        .method("New", &queryNew)
        .method("Query", &queryNew)
        .method("QueryFromParam", &queryFromParam)
        .method("UseResult", &queryOpen<true>)
        .method("Open", &queryOpen<false>)
        .method("Refresh", &queryRefresh)
        .method("ReOpen", &queryRefresh)
        .method("FreeResult", &queryFreeResult)
        .method("Close", &queryFreeResult)
        .method("Free", &queryFree)
        .method("Destroy", &queryFree)
        .method("RecCount", &queryRecCount)
        .method("LastRec", &queryRecCount)
        .method("Fetch", &queryFetch)
        .method("Find", &queryFind)
        .method("FindNext", &queryFindNext)
        .method("Read", &queryRead)
        .method("GetRow", &queryGetRow)
        .method("ReadRowNum", &queryReadRowNum)
        .method("FCount", &queryFCount)
        .method("FieldCount", &queryFCount)
        .method("Column", &queryFieldGet)
        .method("FieldGet", &queryFieldGet)
        .method("XFieldGet", &queryXFieldGet)
        .method("XColumn", &queryXFieldGet)
        .method("ColToFile", &queryColToFile)
        .method("ReadFromFile", &queryReadFromFile)
        .method("FillCursor", &queryFillCursor)
        .method("FieldInfo", &queryFieldInfo)
        .method("FieldName", &queryInfoItem<1>)
        .method("FieldTable", &queryInfoItem<2>)
        .method("FieldDef", &queryInfoItem<3>)
        .method("FieldLength", &queryInfoItem<4>)
        .method("FieldMaxLength", &queryInfoItem<5>)
        .method("FieldFlags", &queryInfoItem<6>)
        .method("FieldDec", &queryInfoItem<7>)
        .method("FieldType", &queryInfoItem<8>)
        .method("ClFieldType", &queryClFieldType)
        .method("IsFieldNumeric", &queryIsFieldNumeric)
        .method("GoTo", &queryGoTo)
        .method("GoTop", &queryGoTop)
        .method("GoBottom", &queryGoBottom)
        .method("Skip", &querySkip)
        .method("Skipper", &querySkipper)
        .method("RecNo", &queryRecNo)
        .method("EOF", &queryEof)
        .method("BOF", &queryBof)
        .method("First", &queryGoTop)
        .method("Last", &queryGoBottom)
        .method("Prior", &queryStep<-1>)
        .method("Next", &queryStep<1>)
        .method("MoveBy", &querySkip)
        .method("GetBookMark", &queryGetBookMark)
        .method("GoBookMark", &queryGoBookMark)
        .method("FreeBookmark", &queryFreeBookmark);
    xbase::Class* c = cls.cls();
    // These members belong to the parent and are not declared above, so their indexes are looked
    // up by upper-case name once the class exists.
    querySlots.hMySt = c->slotIndex("HMYST");
    querySlots.lInit = c->slotIndex("LINIT");
    querySlots.cStatement = c->slotIndex("CSTATEMENT");
    querySlots.oConnect = c->slotIndex("OCONNECT");
    querySlots.oDataBase = c->slotIndex("ODATABASE");
}

}  // namespace zx::db
