// TMSError: the error holder of a server connection. It reads the last
// error of the connection's handle (also after the handle was closed) and
// shows it in the error box while automatic display is on.
#include <string>

#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/mysql_classes.h"
#include "db/program_handles.h"
#include "xbase/args.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Args;
using xbase::Value;

namespace {

// Gives script code the last error of a server connection as a number, as text or as a message
// box. Binding copies the connection's handle and connected flag into the holder; the error itself
// is not stored but looked up by that handle at each request. The slot indexes stay -1 until
// registerMsError has run, so registration comes before the first holder.
int iConn = -1;
int iHConnect = -1;
int iConnected = -1;
int iAutoError = -1;

std::int64_t holderHandle(Args& a) { return handleOf(a.object().slot(iHConnect)); }
unsigned holderErrno(Args& a) { return mysqlHandles(a.vm()).errorNumber(holderHandle(a)); }
bool autoError(Args& a) { return a.object().slot(iAutoError).logical(); }

// The handle and flag are copies taken now, so a connection that gets another handle later must be
// bound again with SetConnection.
void bindTo(Args& a, const Value& conn) {
    auto& o = a.object();
    o.slot(iConn) = conn;
    o.slot(iHConnect) = Value::integer(handleOf(memberOf(a.vm(), conn, "hConnect")));
    o.slot(iConnected) = Value(memberOf(a.vm(), conn, "lConnected").logical());
}

void errNew(Args& a) {
    // Without an object the holder keeps its class defaults, handle 0 and automatic display on,
    // and the second argument is ignored.
    if (a.isObject(1)) {
        bindTo(a, a[1]);
        a.object().slot(iAutoError) = Value(a.isLogical(2) ? a.logical(2) : true);
    }
    a.ret(a.self());
}

void errSetConnection(Args& a) {
    if (!a.isObject(1)) return a.ret(Value(false));
    bindTo(a, a[1]);
    a.ret(Value(a.object().slot(iConnected).logical()));
}

void errDestroy(Args& a) { a.ret(destroyVar()); }

void errSay(Args& a) {
    // The box depends on lAutoError if the second argument is true; otherwise it appears
    // regardless.
    const bool onlyWhenAuto = a.isLogical(2) && a.logical(2);
    if (!(onlyWhenAuto && !autoError(a))) showErrorBox(a.text(1), "Tarsel - ERROR");
    a.ret(a.self());
}

void errShow(Args& a) {
    const unsigned n = holderErrno(a);
    const bool force = a.isLogical(1) && a.logical(1);
    // Force adds the "No error" box for number 0; it does not override a switched-off lAutoError.
    if (autoError(a) && (force || n != 0)) {
        const std::string text = n == 0 ? std::string("No error") : mysqlHandles(a.vm()).errorText(holderHandle(a));
        showErrorBox(text, "MySQL Class - ERROR: " + numberText(n));
    }
    a.ret(Value::integer(n));
}

void errIsError(Args& a) { a.ret(Value(holderErrno(a) != 0)); }
void errGetError(Args& a) { a.ret(Value(mysqlHandles(a.vm()).errorText(holderHandle(a)))); }
void errGetErrNo(Args& a) { a.ret(Value::integer(holderErrno(a))); }

void errSetAutoError(Args& a) {
    Value previous = a.object().slot(iAutoError);
    // A missing or non-logical argument changes nothing, which makes the call a plain read of the
    // setting.
    if (a.isLogical(1)) a.object().slot(iAutoError) = Value(a.logical(1));
    a.ret(previous);
}

}  // namespace

Value newErrorHolder(xbase::Vm& vm, const Value& connection, const Value& autoFlag) {
    xbase::Class* cls = vm.registry().findClass("TMSERROR");
    // Callers such as sayBox test the answer with isObject.
    if (cls == nullptr) return Value();
    const Value holder(cls->instantiate());
    return vm.send(holder, "New", {connection, autoFlag});
}

void registerMsError(xbase::Registry& reg) {
    reg.defineClass("TMSError")
        .data("oConn", Value(), &iConn)
        .data("hConnect", Value::integer(0), &iHConnect)
        .data("lConnected", Value(false), &iConnected)
        .data("lAutoError", Value(true), &iAutoError)
        .method("New", &errNew)
        .method("SetConnection", &errSetConnection)
        .method("Destroy", &errDestroy)
        .method("Say", &errSay)
        .method("Show", &errShow)
        .method("IsError", &errIsError)
        .method("lError", &errIsError)
        .method("GetError", &errGetError)
        .method("GetErrNo", &errGetErrNo)
        .method("SetAutoError", &errSetAutoError);
}

}  // namespace zx::db
