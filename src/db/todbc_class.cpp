// TOdbc: connecting, statements, rows, transactions, options and the error
// list. The catalog and table messages are in todbc_catalog.cpp.
#include "db/todbc_class.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>
#include <utility>

#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/connection_protocol.h"
#include "db/odbc_connect_string.h"
#include "db/odbc_library.h"
#include "db/odbc_opener.h"
#include "db/odbc_rows.h"
#include "db/program_handles.h"
#include "kit/zx_settings.h"
#include "db/sql_identifier.h"
#include "db/todbc_internal.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Args;
using xbase::Array;
using xbase::Object;
using xbase::Value;

// Runs an ODBC connection as a script object: free functions work on the object's slots, while the
// driver handles live in an OdbcSession held by the hSession slot. Registration fills odbcSlots
// with slot numbers, so it has to run before the helpers read or write an object. Calls arrive as
// script methods taking Args or through OdbcProtocol, and both routes meet in shared functions
// such as odbcExecute and odbcQueryRow. Statements are passed around as integer ids, 0 meaning
// none, which the session turns into driver handles. Reported failures go through recordOdbcError,
// whose default text quotes cQuery, so a statement is stored there before it runs.
TOdbcSlots odbcSlots;

namespace {

// A reference, not a copy: the slot numbers are written into odbcSlots during registration, after
// this line has been initialized.
const TOdbcSlots& S = odbcSlots;
constexpr std::string_view kCrLf = "\r\n";


bool isMssqlSystem(xbase::Vm& vm) { return upperTrimmed(kit::ZxSettings(vm).text("cTypeBD")) == "MSSQL"; }

// ---- making and connecting ----------------------------------------------------------

// The members New sets before it connects.
void initMembers(xbase::Vm& vm, Object& o, std::string_view source, std::string_view user) {
    // cDSN and cName start out equal, but a successful connect replaces cDSN with a value from the
    // completed connect string, while cName keeps the source as given.
    o.slot(S.cDSN) = Value(source);
    o.slot(S.cUser) = Value(user);
    // The slot stays blank even when New receives a password; that text goes only into the connect
    // string.
    o.slot(S.cPassword) = Value("");
    o.slot(S.cName) = Value(source);
    // Success is assumed here and withdrawn by connectObject or newRefusedOdbcConnection, so
    // lSuccess means something only after one of them has run.
    o.slot(S.lSuccess) = Value(true);
    o.slot(S.lShowError) = Value(true);
    o.slot(S.lAbort) = Value(false);
    o.slot(S.lCsrDyn) = Value(isMssqlSystem(vm));
    o.slot(S.lDateAsStr) = Value(false);
    o.slot(S.cType) = Value("");
    o.slot(S.cQuery) = Value("");
    o.slot(S.cEngine) = Value("");
    kit::ZxSettings(vm).set("cMsgOdbc", Value(""));
}

// Opens the session's handles, connects, then fills the slots that depend on a live connection. It
// returns nothing: callers learn the outcome from lSuccess, and the reason is in the error list.
// The members must already be set by initMembers, because recordOdbcError reads lShowError, lAbort
// and cQuery.
void connectObject(xbase::Vm& vm, const Value& self, std::string_view connectString) {
    Object& o = self.object();
    OdbcSession& s = sessionOf(o);
    if (!s.open()) {
        o.slot(S.lSuccess) = Value(false);
        // No connection handle exists to ask for a diagnostic, so one is built by hand with native
        // code 0 and a fixed text in case the session gives none.
        recordOdbcError(vm, self, "SQLAllocHandle error from TODbc:New()", std::nullopt,
                        OdbcErrorSource::of(OdbcDiagnostic{
                            "HY001", 0, s.openError().empty() ? "No ODBC driver manager handle" : s.openError()}));
        return;
    }
    o.slot(S.hEnv) = Value::integer(s.envId());
    o.slot(S.hDbc) = Value::integer(s.dbcId());
    std::string completed;
    const SQLRETURN rc = s.connect(connectString, completed);
    if (!SQL_SUCCEEDED(rc)) {
        // The diagnostic is taken straight after the failed call, before other work on the session
        // could replace it.
        const OdbcDiagnostic d = s.connectionDiagnostic();
        o.slot(S.lSuccess) = Value(false);
        kit::ZxSettings(vm).set("cMsgOdbc", Value(""));
        recordOdbcError(vm, self, "SQLDriverConnect error from TODbc:New()", std::nullopt, OdbcErrorSource::of(d), rc);
        return;
    }
    o.slot(S.cConnect) = Value(withoutPassword(completed));
    o.slot(S.cDSN) = Value(firstAttributeValue(completed));
    // The completed string can carry the password, so it is overwritten with zeros. This has to
    // follow the two reads above, which would otherwise find nothing to extract.
    for (char& c : completed) c = '\0';
    // Failing to set autocommit adds an entry to the error list but leaves lSuccess true, and the
    // table list is still loaded.
    if (!SQL_SUCCEEDED(
            odbc().SQLSetConnectAttr(s.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)))
        recordOdbcError(vm, self, "AutoCommit could not be set from TOdbc:New()", std::nullopt,
                        OdbcErrorSource::ofConnection());
    const auto names = odbcTables(vm, self, "%", false);
    auto list = Array::make(names.size());
    // Script arrays count from 1 and the vector from 0, so names[0] goes to element 1.
    for (std::size_t i = 0; i < names.size(); ++i) list->at(i + 1) = Value(names[i]);
    o.slot(S.aTables) = Value(list);
}

void odbcNew(Args& a) {
    Object& o = a.object();
    const std::string source(trimBlanks(a.text(1)));
    // A missing, non-text or blank user becomes nullopt rather than an empty string, so
    // dsnConnectString can tell that no user was given. The cUser slot gets an empty string in
    // that case.
    const std::optional<std::string> user = a.isText(2) && !trimBlanks(a.text(2)).empty()
                                                ? std::optional<std::string>(trimBlanks(a.text(2)))
                                                : std::nullopt;
    std::string password(trimBlanks(a.text(3)));
    initMembers(a.vm(), o, source, user.value_or(std::string()));
    std::string cs = dsnConnectString(source, user, password);
    connectObject(a.vm(), a.self(), cs);
    // Both local buffers hold the password in clear, so they are zeroed, but only once
    // connectObject has finished with the connect string.
    for (char& c : cs) c = '\0';
    for (char& c : password) c = '\0';
    // The object itself is returned even when connecting failed; the caller has to look at
    // lSuccess.
    a.ret(a.self());
}

// ---- statements ------------------------------------------------------------------

SQLHSTMT statementArg(Args& a, int n) {
    // A non-numeric argument gives the null handle, which callers test before using the driver.
    if (!a.isNumber(n)) return SQL_NULL_HANDLE;
    return sessionOf(a.object()).statement(a.integer(n));
}

// Uses existingSessionOf instead of sessionOf, so ending an object that never opened a session
// does not create one. The handle ids are set to 0 either way, which makes a second call harmless
// to the slots.
void odbcEnd(xbase::Vm&, const Value& self) {
    Object& o = self.object();
    if (OdbcSession* s = existingSessionOf(self)) s->end();
    o.slot(S.hEnv) = Value::integer(0);
    o.slot(S.hDbc) = Value::integer(0);
}

// Returns the new statement's id, or 0 after recording the connection's diagnostic. The caller
// owns the statement and gives it back through DropStatement.
Value odbcAllocStatement(xbase::Vm& vm, const Value& self) {
    const std::int64_t id = sessionOf(self.object()).newStatement();
    if (id == 0) recordOdbcError(vm, self, "TOdbc:AllocStatement()", std::nullopt, OdbcErrorSource::ofConnection());
    return Value::integer(id);
}

void odbcDropStatement(Args& a) {
    if (a.isNumber(1)) sessionOf(a.object()).dropStatement(a.integer(1));
}

void odbcFetch(Args& a) {
    const SQLHSTMT st = statementArg(a, 1);
    // The end of the rows and a driver error both give false here, and neither is added to the
    // error list.
    a.ret(Value(st != SQL_NULL_HANDLE && SQL_SUCCEEDED(odbc().SQLFetch(st))));
}

void odbcCursorFields(Args& a) {
    Object& o = a.object();
    const SQLHSTMT st = statementArg(a, 1);
    OdbcColumnOptions options = columnOptions(o);
    // A logical second argument overrides lDateAsStr for this call only; the slot is left alone.
    if (a.isLogical(2)) options.datesAsText = a.logical(2);
    // describeResult gets the address of this name so that the message can say which driver call
    // failed. The preset value is what gets reported when there was no statement to describe.
    const char* failed = "SQLNumResultCols";
    const auto columns = st == SQL_NULL_HANDLE ? std::nullopt : describeResult(st, options, &failed);
    if (!columns) {
        recordOdbcError(a.vm(), a.self(), "TOdbc:" + std::string(failed) + "()", std::nullopt,
                        OdbcErrorSource::ofStatement(a.integer(1)));
        // An empty array, not nil, so script code can loop over the result without a type check.
        return a.ret(Value(Array::make(0)));
    }
    auto list = Array::make(columns->size());
    for (std::size_t i = 0; i < columns->size(); ++i) list->at(i + 1) = odbcColumnDescription((*columns)[i]);
    a.ret(Value(list));
}

// The column of a description list made by CursorFields.
OdbcColumn columnOfDescription(const Value& d, bool mysql) {
    // A missing element reads as nil instead of failing, so a short description still yields a
    // column. The nil is static because the lambda returns a reference that must outlive the call.
    const auto item = [&](std::size_t n) -> const Value& {
        static const Value nil;
        return d.isArray() && d.array().inRange(static_cast<std::int64_t>(n)) ? d.array().at(n) : nil;
    };
    const int type = static_cast<int>(item(6).int64());
    // The description has no flag for dates as text, so it is recovered from a contradiction: type
    // letter C on a column whose SQL type is a date or timestamp means the text form was asked for
    // when the list was made.
    const bool datesAsText = item(2).text() == "C" && (type == SQL_DATE || type == SQL_TIMESTAMP);
    OdbcColumn c = describeOdbcColumn(item(1).text(), type, 0, static_cast<int>(item(4).int64()), item(5).logical(),
                                      OdbcColumnOptions{mysql, datesAsText});
    // describeOdbcColumn was given size 0 and works from the SQL type, so the size and decimals in
    // the description are put back here. The two conversions depend on them and have to be
    // computed afterwards.
    c.size = item(3).int64();
    c.decimals = static_cast<int>(item(4).int64());
    c.number = conversionFor('N', c.size, c.decimals);
    c.padded = conversionFor('C', c.size, 0);
    return c;
}

void odbcGetValue(Args& a) {
    Object& o = a.object();
    const std::int64_t n = a.integer(1);
    const SQLHSTMT st = statementArg(a, 2);
    const Value& descriptions = a[3];
    // With a null statement, a column number below 1 or beyond the description list, or no list at
    // all, the method ends without setting a result or recording an error.
    if (st == SQL_NULL_HANDLE || n < 1 || !descriptions.isArray() || !descriptions.array().inRange(n)) return;
    const OdbcColumn c =
        columnOfDescription(descriptions.array().at(static_cast<std::size_t>(n)), columnOptions(o).mysql);
    Value out;
    const SQLRETURN rc = readCell(st, c, static_cast<SQLUSMALLINT>(n), out);
    if (!SQL_SUCCEEDED(rc)) {
        recordOdbcError(a.vm(), a.self(),
                        "TOdbc:GetValue(" + numberText(n) + "), nType: " + numberText(c.sqlType) +
                            ", Len: " + numberText(c.size + 1),
                        std::nullopt, OdbcErrorSource::ofStatement(a.integer(2)), rc);
        return;
    }
    a.ret(out);
}

// ---- statements run by the connection ---------------------------------------------

std::vector<Value> odbcQueryRow(xbase::Vm& vm, const Value& self, std::string_view statement) {
    Object& o = self.object();
    OdbcSession& s = sessionOf(o);
    ScopedStatement st(s);
    if (!st) {
        // odbcExecute normally stores the statement, but this path ends before reaching it.
        // Without this line the error text would quote the previous statement.
        o.slot(S.cQuery) = Value(statement);
        recordOdbcError(vm, self, "TOdbc:AllocStatement()", std::nullopt, OdbcErrorSource::ofConnection());
        return {};
    }
    // Passing the scoped statement's id makes odbcExecute run on it rather than on a temporary one
    // that it drops, so the result is still there to be described and read.
    if (!odbcExecute(vm, self, statement, "EXECUTE statement on RUN method", Value::integer(st.id()))) return {};
    const char* failed = "SQLNumResultCols";
    const auto columns = describeResult(st.get(), columnOptions(o), &failed);
    if (!columns) {
        recordOdbcError(vm, self, "TOdbc:" + std::string(failed) + "()", std::nullopt,
                        OdbcErrorSource::ofStatement(st.id()));
        return {};
    }
    // A statement such as UPDATE succeeds but has no result columns. That is shown to the user in
    // a box and not recorded as an error.
    if (columns->empty()) {
        showErrorBox("No data reported by the query", "TOdbc:Query()");
        return {};
    }
    std::vector<Value> row;
    const SQLRETURN rc = readRow(st.get(), *columns, row);
    // An empty result is a normal outcome, so it is separated from real failures before the check
    // below.
    if (rc == SQL_NO_DATA) return {};
    if (!SQL_SUCCEEDED(rc)) {
        recordOdbcError(vm, self, "TOdbc:Fetch()", std::nullopt, OdbcErrorSource::ofStatement(st.id()), rc);
        return {};
    }
    return row;
}

void odbcQuery(Args& a) {
    if (!a.isText(1)) return;
    a.ret(newOdbcResultSet(a.vm(), a.self(), a.text(1)));
}

// ---- information, options and transactions -----------------------------------------

void odbcGetInfo(Args& a) {
    OdbcSession& s = sessionOf(a.object());
    // One byte more than the driver is told about, and zeroed, so the strlen below finds an end
    // even if the driver fills all 256 bytes.
    SQLCHAR buf[257] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = s.isConnected()
                             ? odbc().SQLGetInfo(s.dbc(), static_cast<SQLUSMALLINT>(a.integer(1)), buf, 256, &length)
                             : SQL_INVALID_HANDLE;
    if (!SQL_SUCCEEDED(rc)) {
        recordOdbcError(a.vm(), a.self(), "SQLGetInfo error from TODbc:GetInfo()", std::nullopt,
                        OdbcErrorSource::ofConnection(), rc);
        return a.ret(Value(""));
    }
    // The driver reports the full length of the value even when it had to cut it. For a
    // 300-character value, n is limited to 256, strlen finds the 255 characters that fit before
    // the terminator, and 255 are returned.
    const std::size_t n = length < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(length), 256);
    a.ret(Value(std::string_view(reinterpret_cast<const char*>(buf),
                                 std::min(n, std::strlen(reinterpret_cast<const char*>(buf))))));
}

// Reads an attribute as an integer, so it suits numeric attributes. On failure the error is
// recorded and no result is set.
void odbcGetOptions(Args& a) {
    OdbcSession& s = sessionOf(a.object());
    SQLULEN value = 0;
    const SQLRETURN rc = s.isOpen()
                             ? odbc().SQLGetConnectAttr(s.dbc(), static_cast<SQLINTEGER>(a.integer(1)), &value, 0, nullptr)
                             : SQL_INVALID_HANDLE;
    if (!SQL_SUCCEEDED(rc)) {
        recordOdbcError(a.vm(), a.self(), "SQLGetConn error from TODbc:GetOptions()", std::nullopt,
                        OdbcErrorSource::ofConnection(), rc);
        return;
    }
    a.ret(Value::integer(static_cast<std::int64_t>(value)));
}

void odbcSetOptions(Args& a) {
    OdbcSession& s = sessionOf(a.object());
    SQLRETURN rc = SQL_INVALID_HANDLE;
    // Asks for isOpen, not isConnected as GetInfo does, because ODBC lets some attributes be set
    // on an allocated handle before it is connected.
    if (s.isOpen()) {
        const auto option = static_cast<SQLINTEGER>(a.integer(1));
        if (a.isText(2)) {
            // The driver takes a non-const pointer, so it gets a private copy of the text together
            // with its length in bytes.
            std::string text(a.text(2));
            rc = odbc().SQLSetConnectAttr(s.dbc(), option, text.data(), static_cast<SQLINTEGER>(text.size()));
        } else {
            // ODBC passes integer attributes inside the pointer argument itself, not as an
            // address, and the length is then 0.
            rc =
                odbc().SQLSetConnectAttr(s.dbc(), option, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(a.integer(2))), 0);
        }
    }
    if (!SQL_SUCCEEDED(rc))
        recordOdbcError(a.vm(), a.self(), "SQLSetConn error from TODbc:SetOptions()", std::nullopt,
                        OdbcErrorSource::ofConnection(), rc);
    a.ret(Value(SQL_SUCCEEDED(rc)));
}

Value endTransaction(xbase::Vm& vm, const Value& self, bool commit) {
    OdbcSession& s = sessionOf(self.object());
    const SQLRETURN rc =
        s.isConnected() ? odbc().SQLEndTran(SQL_HANDLE_DBC, s.dbc(), commit ? SQL_COMMIT : SQL_ROLLBACK) : SQL_INVALID_HANDLE;
    if (!SQL_SUCCEEDED(rc))
        recordOdbcError(vm, self,
                        commit ? "SQLCommit error from TODbc:Commit()" : "SQLRollBack error from TODbc:Rollback()",
                        std::nullopt, OdbcErrorSource::ofConnection(), rc);
    // This is the raw ODBC return code, not a logical: 0 means success, 1 success with
    // information, and -2, SQL_INVALID_HANDLE, is also what an unconnected session gives.
    return Value::integer(rc);
}

// ---- the error list --------------------------------------------------------------

void odbcNewError(Args& a) {
    const std::string operation = a.isText(1) ? std::string(a.text(1)) : std::string("SQL Error");
    std::optional<std::string> information;
    if (a.isText(2)) information = std::string(a.text(2));
    // The nil result is set first because recordOdbcError may raise an error when lAbort is on.
    a.ret(Value());
    recordOdbcError(a.vm(), a.self(), operation, information, OdbcErrorSource::ofStatement(a.integer(3)), a.integer(4));
}

void odbcShowErrorList(Args& a) {
    const Value list = a.object().slot(S.aErrors);
    const std::string title = a.isText(1) ? std::string(a.text(1)) : std::string("FiveODBC Error list");
    if (!list.isArray() || list.array().empty()) {
        showInfoBox("No errors on ODBC connection", "FiveODBC Error list");
        return;
    }
    std::string text;
    for (const Value& e : list.array().items()) {
        // Script code can reach this list, so entries that are not arrays of at least four
        // elements are skipped before elements 1 to 4 are read.
        if (!e.isArray() || e.array().size() < 4) continue;
        const Array& x = e.array();
        if (!text.empty()) text += kCrLf;
        text += std::string(x.at(1).text()) + "\t" + std::string(x.at(2).text()) + "\t" + std::string(x.at(3).text()) +
                "Retcode: " + numberText(x.at(4).int64());
    }
    showInfoBox(text, title);
}

void odbcIsError(Args& a) {
    const Value list = a.object().slot(S.aErrors);
    a.ret(Value(list.isArray() && !list.array().empty()));
}

void odbcLastError(Args& a) {
    const Value list = a.object().slot(S.aErrors);
    if (!list.isArray() || list.array().empty()) return a.ret(Value(""));
    // recordOdbcError appends, so the newest entry is at the back. Its element 1 is the operation
    // label, not the driver's message.
    const Value& last = list.array().items().back();
    a.ret(last.isArray() && !last.array().empty() ? last.array().at(1) : Value(""));
}

void nothing(Args&) {}

// ---- the connection protocol -------------------------------------------------------

class OdbcProtocol final : public ConnectionProtocol {
public:
    bool execute(xbase::Vm& vm, const Value& self, std::string_view statement, std::string_view label,
                 const Value& third) override {
        return odbcExecute(vm, self, statement, label, third);
    }
    std::vector<Value> queryRow(xbase::Vm& vm, const Value& self, std::string_view statement,
                                std::string_view) override {
        return odbcQueryRow(vm, self, statement);
    }
    Value queryData(xbase::Vm& vm, const Value& self, std::string_view statement) override {
        auto row = odbcQueryRow(vm, self, statement);
        // Gives the first column of the first row, or nil when there is no row. A failed query
        // gives nil too.
        return row.empty() ? Value() : row.front();
    }
    bool hasTable(xbase::Vm& vm, const Value& self, std::string_view table) override {
        return odbcHasTable(vm, self, table);
    }
    std::vector<std::string> tables(xbase::Vm& vm, const Value& self, const Value& mask, const Value& views) override {
        // Without a text mask, "*" is used, and views are included unless a logical argument says
        // otherwise. The list loaded on connecting differs: it asks for "%" without views.
        return odbcTables(vm, self, mask.isText() ? mask.text() : std::string_view("*"),
                          views.isLogical() ? views.logical() : true);
    }
    std::vector<std::string> indexes(xbase::Vm& vm, const Value& self, std::string_view table, const Value&) override {
        return odbcIndexes(vm, self, table);
    }
    std::string indexKey(xbase::Vm& vm, const Value& self, std::string_view table, int number, const Value&) override {
        return odbcIndexKey(vm, self, table, number);
    }
    bool createTable(xbase::Vm& vm, const Value& self, const Value& table, const Value& fields, const Value& indexFile,
                     const Value&) override {
        return odbcCreateTable(vm, self, table, fields, indexFile);
    }
    Value commit(xbase::Vm& vm, const Value& self) override { return endTransaction(vm, self, true); }
    Value rollBack(xbase::Vm& vm, const Value& self) override { return endTransaction(vm, self, false); }
    void use(xbase::Vm&, const Value&) override {}
    Value allocStatement(xbase::Vm& vm, const Value& self) override { return odbcAllocStatement(vm, self); }
    void end(xbase::Vm& vm, const Value& self) override { odbcEnd(vm, self); }
    std::string version(xbase::Vm&, const Value& self) override { return textOf(self.object().slot(S.cVersion)); }
};

OdbcProtocol& odbcProtocol() {
    // Static because registration hands out a reference to it, so it has to live on after
    // registerTOdbc returns.
    static OdbcProtocol p;
    return p;
}

// Declares the script class. Each data call also receives the address of the odbcSlots member that
// is to hold its slot number, so a new member needs both a field there and a line here.
void registerTOdbc(xbase::Registry& reg) {
    xbase::ClassBuilder cls = reg.defineClass("TOdbc");
    cls.data("aErrors", Value(Array::make(0)), &odbcSlots.aErrors)
        .data("aTables", Value(Array::make(0)), &odbcSlots.aTables)
        .data("hEnv", Value::integer(0), &odbcSlots.hEnv)
        .data("hDbc", Value::integer(0), &odbcSlots.hDbc)
        .data("cConnect", Value(""), &odbcSlots.cConnect)
        .data("cDSN", Value(""), &odbcSlots.cDSN)
        .data("cUser", Value(""), &odbcSlots.cUser)
        .data("cPassword", Value(""), &odbcSlots.cPassword)
        .data("lSuccess", Value(false), &odbcSlots.lSuccess)
        .data("lShowError", Value(true), &odbcSlots.lShowError)
        .data("lAbort", Value(false), &odbcSlots.lAbort)
        .data("lCsrDyn", Value(false), &odbcSlots.lCsrDyn)
        .data("lDateAsStr", Value(false), &odbcSlots.lDateAsStr)
        .data("smterror", Value(), &odbcSlots.smterror)
        .data("cType", Value(""), &odbcSlots.cType)
        .data("cPath", Value(""), &odbcSlots.cPath)
        .data("cQuery", Value(""), &odbcSlots.cQuery)
        .data("cEngine", Value(""), &odbcSlots.cEngine)
        .data("cName", Value(""), &odbcSlots.cName)
        .data("cVersion", Value(""), &odbcSlots.cVersion)
        .data("lDateNull", Value(false), &odbcSlots.lDateNull)
        .data("lTableLower", Value(false), &odbcSlots.lTableLower)
        .data("hSession", Value(), &odbcSlots.hSession)
        .method("New", &odbcNew)
        .method("DropStatement", &odbcDropStatement)
        .method("CursorFields", &odbcCursorFields)
        .method("GetValue", &odbcGetValue)
        .method("Fetch", &odbcFetch)
        .method("Query", &odbcQuery)
        .method("GetInfo", &odbcGetInfo)
        .method("SetOptions", &odbcSetOptions)
        .method("GetOptions", &odbcGetOptions)
        .method("NewError", &odbcNewError)
        .method("ShowErrorList", &odbcShowErrorList)
        .method("IsError", &odbcIsError)
        .method("LastError", &odbcLastError)
        .method("HandleEvent", &nothing);
    defineProtocolMessages(cls, odbcProtocol());
    addOdbcTableMethods(cls);
}

}  // namespace

// ---- shared helpers ----------------------------------------------------------------

bool isOdbcConnection(const Value& v) noexcept {
    if (!v.isObject()) return false;
    // Walks up the parent chain, so objects of classes derived from TOdbc count as connections
    // too. The symbol name is compared in upper case.
    for (const xbase::Class* c = &v.object().cls(); c != nullptr; c = c->parent())
        if (c->symbol() != nullptr && c->symbol()->name == "TODBC") return true;
    return false;
}

// Returns the object's session, creating one on first use or when the slot holds something else.
// The slot's counted handle keeps the session alive, so the reference is good only until hSession
// is overwritten. Creating a session opens nothing; connectObject does that through open().
OdbcSession& sessionOf(Object& o) {
    Value& slot = o.slot(S.hSession);
    if (slot.isPointer())
        if (auto* s = dynamic_cast<OdbcSession*>(&slot.handle())) return *s;
    xbase::Rc<OdbcSession> fresh = xbase::makeRc<OdbcSession>(odbcHandles(o.cls().vm()));
    slot = Value(xbase::Rc<xbase::Handle>(fresh));
    return *fresh;
}

OdbcSession* existingSessionOf(const Value& connection) noexcept {
    if (!isOdbcConnection(connection)) return nullptr;
    Object& o = connection.object();
    // The number is negative or out of range when the slot has not been registered or the object
    // has fewer slots, and reading it then would go out of bounds.
    if (S.hSession < 0 || static_cast<std::size_t>(S.hSession) >= o.slotCount()) return nullptr;
    const Value& slot = o.slot(S.hSession);
    if (!slot.isPointer()) return nullptr;
    return dynamic_cast<OdbcSession*>(&slot.handle());
}

OdbcColumnOptions columnOptions(Object& o) {
    OdbcColumnOptions options;
    options.mysql = upperTrimmed(textOf(o.slot(S.cType))) == "MYSQL";
    options.datesAsText = o.slot(S.lDateAsStr).logical();
    return options;
}

std::string upperTrimmed(std::string_view s) { return platform::cp1252Upper(trimBlanks(s)); }

namespace {

// "On Procedure: " + the nearest caller that is not a TOdbc method +
// " Line: " + its line, then the last statement.
std::string defaultInformation(xbase::Vm& vm, Object& o) {
    std::string_view name;
    int line = 0;
    const xbase::CallStack& stack = vm.callStack();
    for (std::size_t level = 0; const xbase::CallEntry* e = stack.at(level); ++level) {
        if (platform::cp1252Upper(e->name).find("TODBC") != std::string::npos) continue;
        name = e->name;
        line = e->line;
        break;
    }
    return "On Procedure: " + std::string(name) + " Line: " + numberText(line) + std::string(kCrLf) +
           textOf(o.slot(S.cQuery));
}

}  // namespace

// Adds one entry to the error list, then publishes and raises it as lShowError and lAbort ask. A
// diagnostic supplied by the caller wins; otherwise it is read from the statement, or from the
// connection if no statement id is given. Reading happens here, so a failed statement must not be
// dropped or reused before this call.
void recordOdbcError(xbase::Vm& vm, const Value& self, std::string_view operation,
                     std::optional<std::string> information, const OdbcErrorSource& source, std::int64_t code) {
    Object& o = self.object();
    const std::string info = information ? std::move(*information) : defaultInformation(vm, o);
    std::optional<OdbcDiagnostic> d = source.diagnostic;
    if (!d) {
        // Looks only for a session that already exists, since a newly made one would have no
        // diagnostic to offer.
        if (OdbcSession* s = existingSessionOf(self)) {
            if (source.statement != 0) {
                if (const SQLHSTMT st = s->statement(source.statement)) d = odbcDiagnostic(SQL_HANDLE_STMT, st);
            } else if (source.connection) {
                d = s->connectionDiagnostic();
            }
        }
    }
    std::string detail;
    if (d && (!d->state.empty() || !d->text.empty())) {
        // The driver's native code replaces the return code passed in. With code -1 and a
        // diagnostic of state 42S02, native 208, the entry stores 208 and its detail begins
        // "Class: 42S02, Error: ". With no diagnostic, -1 is kept and the detail is empty.
        code = d->native;
        detail = "Class: " + d->state + ", Error: " + d->text;
    }

    Value& list = o.slot(S.aErrors);
    if (!list.isArray()) list = Value(Array::make(0));
    auto& items = list.array().items();
    items.push_back(Value(Array::of({Value(operation), Value(info), Value(detail), Value::integer(code)})));
    // Beyond the limit, the oldest entries are removed from the front, so the newest
    // kMaxOdbcErrors remain and the last one stays at the back for LastError.
    if (items.size() > kMaxOdbcErrors)
        items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(items.size() - kMaxOdbcErrors));

    // Despite its name, lShowError opens no box: it puts the message into the cMsgOdbc setting and
    // into a file.
    if (o.slot(S.lShowError).logical()) {
        const std::string message = std::string(operation) + ":" + std::string(kCrLf) + "[# " + numberText(code) +
                                    "] " + detail + std::string(kCrLf) + std::string(kCrLf) + info;
        kit::ZxSettings(vm).set("cMsgOdbc", Value(message));
        writeSideFile("TEMP\\ODBC.ERR", message);
    }
    // Raising comes last because control may not return from it; by then the list, the setting and
    // the file are already up to date.
    if (o.slot(S.lAbort).logical()) {
        xbase::ErrorSpec desc;
        desc.subSystem = "FWERROR/" + numberText(code);
        desc.subCode = static_cast<int>(code);
        desc.severity = xbase::sev::Error;
        desc.description = detail.empty() ? std::string(operation) : detail;
        desc.operation = std::string(operation);
        desc.flags = xbase::CanDefault | xbase::CanSubstitute;
        xbase::raiseSubstitute(vm, std::move(desc));
    }
}

void writeSideFile(std::string_view pathText, std::string_view content) noexcept {
    try {
        const std::filesystem::path p = platform::resolvePath(pathText);
        std::error_code ec;
        // An error from creating the directory is ignored here, as a directory that really is
        // missing makes the write below fail, and that ends in the catch.
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
        platform::writeFileAtomic(p, content);
    } catch (...) {
        // A file for people to read later never stops the statement's caller.
    }
}

// Returns the name wrapped in the driver's quote string, or nullopt when it must not be put into a
// statement. With a double quote as the quote string, orders becomes "orders".
std::optional<std::string> quotedName(Object& o, std::string_view name) {
    if (!isValidIdentifier(name)) return std::nullopt;
    const std::string& q = sessionOf(o).identifierQuote();
    // A driver that quotes nothing: only names that need no quoting.
    if (q.empty()) return isPlainIdentifier(name) ? std::optional<std::string>(std::string(name)) : std::nullopt;
    // A name containing the quote string would end the quoting early, so it is refused rather than
    // escaped.
    if (name.find(q) != std::string_view::npos) return std::nullopt;
    return q + std::string(name) + q;
}

SQLRETURN executeOn(SQLHSTMT st, std::string_view statement) {
    // A cursor left open by an earlier run would make the driver reject the new one. Closing keeps
    // the statement handle itself, and without an open cursor it does nothing.
    odbc().SQLFreeStmt(st, SQL_CLOSE);
    std::string text(statement);
    const SQLRETURN rc =
        odbc().SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    // ODBC 3 returns SQL_NO_DATA when an UPDATE or DELETE matches no rows. The statement did run,
    // so this counts as success and callers record no error.
    return rc == SQL_NO_DATA ? SQL_SUCCESS : rc;
}

// Runs a statement on the caller's handle, or on a temporary one when handle is not a number or is
// 0. With the caller's handle the result stays available for fetching; with a temporary one it is
// gone on return. An empty statement returns false with no error recorded and cQuery unchanged.
bool odbcExecute(xbase::Vm& vm, const Value& self, std::string_view statement, std::string_view label,
                 const Value& handle) {
    if (statement.empty()) return false;
    Object& o = self.object();
    // Stored before anything can fail, because the default error information quotes this slot.
    o.slot(S.cQuery) = Value(statement);
    OdbcSession& s = sessionOf(o);
    std::int64_t id = 0;
    bool own = false;
    if (handle.isNumber() && handle.int64() != 0) {
        id = handle.int64();
        // An id the session does not know is reported with a built diagnostic, as there is no
        // handle to read one from.
        if (s.statement(id) == SQL_NULL_HANDLE) {
            recordOdbcError(
                vm, self, label, std::nullopt,
                OdbcErrorSource::of(OdbcDiagnostic{"HY000", 0, "No such statement handle: " + numberText(id)}));
            writeSideFile("error.sql", statement);
            return false;
        }
    } else {
        id = s.newStatement();
        own = true;
        if (id == 0) {
            recordOdbcError(vm, self, label, std::nullopt, OdbcErrorSource::ofConnection());
            writeSideFile("error.sql", statement);
            return false;
        }
    }
    const SQLRETURN rc = executeOn(s.statement(id), statement);
    // Stricter than the return value below: SQL_SUCCESS_WITH_INFO, 1, adds an entry and writes
    // error.sql, yet the function still returns true.
    if (rc != SQL_SUCCESS) {
        recordOdbcError(vm, self, label, std::nullopt, OdbcErrorSource::ofStatement(id), rc);
        writeSideFile("error.sql", statement);
    }
    // Dropped only after the error was recorded, since the diagnostic is read from this statement.
    if (own) s.dropStatement(id);
    return SQL_SUCCEEDED(rc);
}

// ---- making objects from C++ -----------------------------------------------------

Value newOdbcConnection(xbase::Vm& vm, std::string_view source, const std::optional<std::string>& user,
                        std::string_view password) {
    // Gives nil when the class is not registered in this VM, so callers must test for an object
    // before reading lSuccess.
    if (vm.registry().findClass("TODBC") == nullptr) return Value();
    const Value obj = vm.call("TODBC");
    // A missing user is sent as nil, which New does not take as text and so treats as no user
    // given.
    return vm.send(obj, "New", {Value(source), user ? Value(*user) : Value(), Value(password)});
}

Value newOdbcConnectionFromString(xbase::Vm& vm, std::string_view connectString) {
    if (vm.registry().findClass("TODBC") == nullptr) return Value();
    const Value obj = vm.call("TODBC");
    // Skips New, which would build a connect string from a source name, so the members are set
    // here. cName stays empty, while cDSN is filled from the completed string if connecting
    // succeeds.
    initMembers(vm, obj.object(), "", "");
    connectObject(vm, obj, connectString);
    return obj;
}

// Builds a connection object that was turned down before any attempt to connect. It looks like a
// failed connect to callers, with lSuccess false and the reason in the error list, but
// connectObject is not run and hEnv and hDbc keep their initial 0.
Value newRefusedOdbcConnection(xbase::Vm& vm, std::string_view source, std::string_view reason) {
    if (vm.registry().findClass("TODBC") == nullptr) return Value();
    const Value obj = vm.call("TODBC");
    initMembers(vm, obj.object(), source, "");
    obj.object().slot(S.lSuccess) = Value(false);
    // The source is passed as the information text, so no caller or statement is looked up, and
    // the supplied diagnostic means no session is consulted. The entry's code is 0.
    recordOdbcError(vm, obj, "TOdbc:New()", std::string(source),
                    OdbcErrorSource::of(OdbcDiagnostic{"IM002", 0, std::string(reason)}));
    return obj;
}

void registerOdbcResultSet(xbase::Registry& reg);
void registerOdbcFunctions(xbase::Registry& reg);

void registerOdbcClasses(xbase::Registry& reg) {
    registerTOdbc(reg);
    registerOdbcResultSet(reg);
    registerOdbcFunctions(reg);
    // Lets code that knows only the opener get a connection from a connect string. The lambda
    // captures nothing and takes the VM as an argument, so it holds no state from this
    // registration.
    setOdbcOpener(
        [](xbase::Vm& vm, std::string_view connectString) { return newOdbcConnectionFromString(vm, connectString); });
}

}  // namespace zx::db
