// TMSConnect: a connection to a MySQL server, with its error holder, the
// list of the server's databases and the current database object.
//
// The password given to Connect stays in the object's C++ session
// (connect_session.h): cPasswd is always empty. A reconnect takes up the
// old session's character set, variables and database.
#include <string>
#include <vector>

#include "db/class_support.h"
#include "db/connect_session.h"
#include "db/connection_boxes.h"
#include "db/mysql_catalog.h"
#include "db/mysql_classes.h"
#include "db/program_handles.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// Keeps a MySQL connection object in step with a connection handle held in the program's handle
// table. New makes the handle, Connect opens the session on it, and ReConnect builds both again
// from what the object and its C++ session remember. The steps reach one another by messages to
// the object itself, so the slots are their shared state: lInit tells Connect that New has made a
// handle, and oError holds the error holder that reports failures. Closing empties these slots but
// keeps the host, user and other settings for a later ReConnect.
int iHConnect = -1;
int iPort = -1;
int iFlag = -1;
int iDbName = -1;
int iHost = -1;
int iUser = -1;
int iPasswd = -1;
int iSocket = -1;
int iInit = -1;
int iConnected = -1;
int iDataBases = -1;
int iDataBase = -1;
int iError = -1;
int iSession = -1;

MysqlHandles& handles(xbase::Vm& vm) { return mysqlHandles(vm); }

// Makes the session on first use, when the slot holds no pointer or a pointer of another kind. The
// slot keeps its own counted reference, so the returned reference outlives the local one.
ConnectSession& sessionOf(Args& a) {
    Value& slot = a.object().slot(iSession);
    if (slot.isPointer()) {
        if (auto* s = dynamic_cast<ConnectSession*>(&slot.handle())) return *s;
    }
    xbase::Rc<ConnectSession> fresh = xbase::makeRc<ConnectSession>();
    slot = Value(xbase::Rc<xbase::Handle>(fresh));
    return *fresh;
}

std::int64_t handleSlot(Args& a) { return handleOf(a.object().slot(iHConnect)); }
MysqlConnection* connectionOf(Args& a) { return handles(a.vm()).connection(handleSlot(a)); }

// Lists count from 1 and the vector from 0, hence the i + 1.
Value textList(const std::vector<std::string>& items) {
    auto arr = Array::make(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) arr->at(i + 1) = Value(items[i]);
    return Value(arr);
}

// When the server's list cannot be read the slot still gets an empty list, so ExistDb answers
// false instead of searching old names.
void readDatabases(Args& a, MysqlConnection& c) {
    const auto names = listDatabases(c);
    a.object().slot(iDataBases) = names ? textList(*names) : Value(Array::make(0));
}

void showError(Args& a) {
    const Value holder = a.object().slot(iError);
    if (holder.isObject()) a.vm().send(holder, "Show");
}

// A database object (TMSDataBase) on this connection, when that class is
// registered; NIL otherwise.
Value makeDatabaseObject(Args& a, std::string_view name, bool select) {
    // The class is looked up by name at the time of the call, so this class can be used without
    // it. What New answers is returned, not the bare instance.
    xbase::Class* cls = a.vm().registry().findClass("TMSDATABASE");
    if (cls == nullptr) return Value();
    const Value db(cls->instantiate());
    return a.vm().send(db, "New", {a.self(), Value(name), Value(select)});
}

// Keeps "not given" apart from "given empty": a NIL argument yields no value, while "" yields an
// empty text.
std::optional<std::string> optionalText(const Args& a, int n) {
    if (!a.isText(n)) return std::nullopt;
    return std::string(a.text(n));
}

// ReConnect passes the slots through these two, so that their blank defaults ("" and 0) reach
// Connect as missing arguments and not as empty ones.
Value textOrNil(const Value& v) { return v.isText() && !v.text().empty() ? v : Value(); }
Value numberOrNil(const Value& v) { return v.isNumber() && v.num() != 0 ? v : Value(); }

// ---- methods ---------------------------------------------------------------------

void conNew(Args& a) {
    auto& o = a.object();
    ConnectSession& s = sessionOf(a);
    // The old handle is closed before its number is overwritten, since nothing else in the object
    // would still name it.
    if (const std::int64_t old = handleSlot(a); old != 0) handles(a.vm()).closeConnection(old);
    const Value oldHolder = o.slot(iError);
    const std::int64_t id = handles(a.vm()).newConnection();
    s.handle = id;
    s.handles = sharedMysqlHandles(a.vm());
    o.slot(iHConnect) = Value::integer(id);
    o.slot(iInit) = Value(id != 0);
    // A holder made again keeps whether errors are shown.
    const Value autoFlag = memberOf(a.vm(), oldHolder, "lAutoError");
    o.slot(iError) = newErrorHolder(a.vm(), a.self(), autoFlag);
    // The old holder refers to this connection object. Clearing that link once the new holder is
    // in place stops the two from keeping each other alive.
    if (oldHolder.isObject()) a.vm().send(oldHolder, "_oConn", {Value()});
    if (id == 0) showErrorBox("No hay memoria suficiente", defaultBoxCaption());
    a.ret(a.self());
}

void conConnect(Args& a) {
    auto& o = a.object();
    // lInit is false before New and after a close, so Connect then makes no attempt and answers
    // the present state.
    if (!o.slot(iInit).logical()) return a.ret(Value(o.slot(iConnected).logical()));
    MysqlConnection* c = connectionOf(a);
    ConnectParams p;
    p.host = optionalText(a, 1);
    p.user = optionalText(a, 2);
    p.password = optionalText(a, 3);
    p.database = optionalText(a, 4);
    // The range is enforced before the cast to unsigned: 70000 becomes 65535, and -1 or a missing
    // argument becomes 0. Negative client flags likewise become 0 below.
    p.port = static_cast<unsigned>(std::clamp<std::int64_t>(a.integer(5, 0), 0, 65535));
    p.socket = optionalText(a, 6);
    p.clientFlags = static_cast<unsigned long>(std::max<std::int64_t>(a.integer(7, 0), 0));
    const bool ok = c != nullptr && c->connect(p);
    o.slot(iConnected) = Value(ok);
    if (ok) {
        // The password is remembered only once the server has accepted it, for ReConnect to use.
        sessionOf(a).setPassword(p.password.value_or(std::string()));
        readDatabases(a, *c);
        if (a.isText(4)) a.vm().send(a.self(), "SelectDb", {a[4]});
        a.vm().send(a.self(), "RefreshVar");
    } else {
        // The error is shown before Free, because Free sends Destroy to the holder and cuts its
        // link to this object. Free also clears lInit, so New is needed before another Connect.
        showError(a);
        a.vm().send(a.self(), "Free");
    }
    a.ret(Value(o.slot(iConnected).logical()));
}

void conReConnect(Args& a) {
    auto& o = a.object();
    // Ping also updates lConnected, so a live connection is answered from the slot without
    // building anything new.
    if (a.vm().send(a.self(), "Ping").logical()) return a.ret(Value(o.slot(iConnected).logical()));
    ConnectSession& s = sessionOf(a);
    SessionState state = s.state.value_or(SessionState{});
    // A handle that still exists gives the latest state. After Close or Sleep there is none, and
    // the state saved by closeHandle is used.
    if (const MysqlConnection* c = connectionOf(a)) state = c->session();
    const Value database = state.database.empty() ? textOrNil(o.slot(iDbName)) : Value(state.database);
    const Value password = s.password().empty() ? Value() : Value(s.password());
    // State, database and password are collected above because New closes the old handle.
    a.vm().send(a.self(), "New");
    // The state must be given to the new handle before Connect is sent, as it is applied while
    // connecting.
    if (MysqlConnection* fresh = connectionOf(a)) fresh->restoreOnConnect(state);
    a.vm().send(a.self(), "Connect",
                {textOrNil(o.slot(iHost)), textOrNil(o.slot(iUser)), password, database, numberOrNil(o.slot(iPort)),
                 textOrNil(o.slot(iSocket)), numberOrNil(o.slot(iFlag))});
    a.ret(Value(o.slot(iConnected).logical()));
}

// Closes the handle as Close does, keeping the object and its settings.
void closeHandle(Args& a) {
    auto& o = a.object();
    ConnectSession& s = sessionOf(a);
    // The state is read first, since the handle answers no connection once it is closed.
    if (const MysqlConnection* c = connectionOf(a)) s.state = c->session();
    handles(a.vm()).closeConnection(handleSlot(a));
    s.handle = 0;
    o.slot(iDataBases) = Value(Array::make(0));
    o.slot(iConnected) = Value(false);
    o.slot(iInit) = Value(false);
    o.slot(iHConnect) = Value::integer(0);
    const Value db = o.slot(iDataBase);
    if (db.isObject()) {
        // The slot is emptied before Close is sent, so code run by that message no longer finds
        // the database object here.
        o.slot(iDataBase) = Value();
        a.vm().send(db, "Close");
    }
    const Value holder = o.slot(iError);
    if (holder.isObject()) {
        a.vm().send(holder, "Destroy");
        // The holder keeps its handle number (and so the last error); it
        // lets go of the connection object, which holds it.
        a.vm().send(holder, "_oConn", {Value()});
    }
}

void conClose(Args& a) {
    closeHandle(a);
    a.ret(destroyVar());
}

void conSleep(Args& a) {
    // The settings are copied into the slots while the connection can still be asked; ReConnect
    // reads them from there. Unlike Close, Sleep answers the object itself.
    a.vm().send(a.self(), "RefreshVar");
    closeHandle(a);
    a.ret(a.self());
}

void conRefreshVar(Args& a) {
    auto& o = a.object();
    // Without a connection the settings keep their last values; cPasswd is emptied in both cases.
    if (const MysqlConnection* c = connectionOf(a)) {
        o.slot(iPort) = Value::integer(c->port());
        o.slot(iFlag) = Value::integer(static_cast<std::int64_t>(c->clientFlags()));
        o.slot(iDbName) = Value(c->database());
        o.slot(iHost) = Value(c->host());
        o.slot(iUser) = Value(c->user());
        o.slot(iSocket) = Value(c->unixSocket());
    }
    o.slot(iPasswd) = Value("");
    a.ret(a.self());
}

void conPing(Args& a) {
    auto& o = a.object();
    MysqlConnection* c = connectionOf(a);
    const bool ok = c != nullptr && c->ping();
    o.slot(iConnected) = Value(ok);
    if (ok) {
        // Selecting by name again also puts a new database object into oDataBase when the
        // selection succeeds and TMSDataBase is registered.
        a.vm().send(a.self(), "SelectDb", {o.slot(iDbName)});
        a.vm().send(a.self(), "RefreshVar");
    }
    a.ret(Value(ok));
}

bool existDb(Args& a, const Value& name) {
    if (!name.isText()) return false;
    // Searches the list last read, not the server, and ignores case: "Ventas" finds "VENTAS".
    const std::string wanted = platform::cp1252Upper(name.text());
    const Value list = a.object().slot(iDataBases);
    if (!list.isArray()) return false;
    for (const Value& item : list.array().items())
        if (item.isText() && platform::cp1252Upper(item.text()) == wanted) return true;
    return false;
}

void conExistDb(Args& a) { a.ret(Value(existDb(a, a[1]))); }

void conODbFrom(Args& a) {
    if (!existDb(a, a[1])) return;
    a.ret(makeDatabaseObject(a, a.text(1), a.logical(2, false)));
}

template <bool (*Change)(MysqlConnection&, std::string_view)>
void conChangeDb(Args& a) {
    if (!a.isText(1)) {
        const Value holder = a.object().slot(iError);
        if (holder.isObject()) a.vm().send(holder, "Say", {Value("Nombre de Bases de Datos debe ser tipo caracter"), Value(true)});
        return a.ret(Value(false));
    }
    MysqlConnection* c = connectionOf(a);
    const bool ok = c != nullptr && !a.text(1).empty() && Change(*c, a.text(1));
    // The list is read again after a change so that ExistDb and oDbFrom know the new set of names.
    if (ok) readDatabases(a, *c);
    else showError(a);
    a.ret(Value(ok));
}

void conSelectDb(Args& a) {
    auto& o = a.object();
    MysqlConnection* c = connectionOf(a);
    const Value& x = a[1];
    bool ok = false;
    if (x.isText()) {
        const std::string name(trimBlanks(x.text()));
        ok = c != nullptr && !name.empty() && c->selectDb(name);
        if (ok) {
            o.slot(iDbName) = Value(c->database());
            // The new object is told not to select, because the database was selected just above.
            // If the class is not registered, oDataBase keeps its former value.
            const Value db = makeDatabaseObject(a, name, false);
            if (!db.isNil()) o.slot(iDataBase) = db;
        }
    } else if (isObjectOfClass(a.vm(), x, "TMSDATABASE")) {
        const Value name = memberOf(a.vm(), x, "cName");
        ok = c != nullptr && name.isText() && !name.text().empty() && c->selectDb(trimBlanks(name.text()));
        if (ok) {
            o.slot(iDbName) = Value(c->database());
            o.slot(iDataBase) = x;
        }
    } else {
        return a.ret(Value(false));
    }
    if (!ok) showError(a);
    a.ret(Value(ok));
}

void conSetAutoError(Args& a) {
    const Value holder = a.object().slot(iError);
    if (!holder.isObject()) return;
    a.ret(a.vm().send(holder, "SetAutoError", {a[1]}));
}

void conEscapeStr(Args& a) {
    const std::string_view text = a.text(1);
    if (const MysqlConnection* c = connectionOf(a)) return a.ret(Value(c->escape(text)));
    a.ret(Value(MysqlConnection::escapeWithoutConnection(text)));
}

}  // namespace

void registerMsConnect(xbase::Registry& reg) {
    // Registration fills the slot numbers declared at the top; until it has run they are -1 and no
    // method here can reach its slots.
    reg.defineClass("TMSConnect")
        .data("hConnect", Value::integer(0), &iHConnect)
        .data("nPort", Value::integer(0), &iPort)
        .data("nFlag", Value::integer(0), &iFlag)
        .data("cDbName", Value(""), &iDbName)
        .data("cHost", Value(""), &iHost)
        .data("cUser", Value(""), &iUser)
        .data("cPasswd", Value(""), &iPasswd)
        .data("cSocket", Value(""), &iSocket)
        .data("lInit", Value(false), &iInit)
        .data("lConnected", Value(false), &iConnected)
        .data("aDataBases", Value(Array::make(0)), &iDataBases)
        .data("oDataBase", Value(), &iDataBase)
        .data("oError", Value(), &iError)
        .data("hSession", Value(), &iSession)
        .method("New", &conNew)
        .method("Connect", &conConnect)
        .method("ReConnect", &conReConnect)
        .method("Close", &conClose)
        .method("Destroy", &conClose)
        .method("Free", &conClose)
        .method("Sleep", &conSleep)
        .method("RefreshVar", &conRefreshVar)
        .method("Ping", &conPing)
        .method("ExistDb", &conExistDb)
        .method("oDbFrom", &conODbFrom)
        .method("CreateDB", &conChangeDb<&createDatabase>)
        .method("DestroyDB", &conChangeDb<&dropDatabase>)
        .method("DropDB", &conChangeDb<&dropDatabase>)
        .method("SelectDb", &conSelectDb)
        .method("SetAutoError", &conSetAutoError)
        .method("EscapeStr", &conEscapeStr);
}

}  // namespace zx::db
