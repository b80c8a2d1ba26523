// TTarsel, the root of the statement classes, and TMSCommand, a statement
// on a server connection (or on a database object of one).
#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_classes.h"
#include "db/program_handles.h"
#include "xbase/args.h"
#include "xbase/date.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Args;
using xbase::Value;

namespace {

// Positions of the TMSCommand data in an object. They stay -1 until registerTarselClasses has
// defined the class, which fills them through the addresses passed to data(); the methods below
// depend on that.
int iHMySt = -1;
int iInit = -1;
int iStatement = -1;
int iConnect = -1;
int iDataBase = -1;

void tarselNew(Args& a) { a.ret(a.self()); }
void tarselDestroy(Args& a) { a.ret(destroyVar()); }

// The object keeps only a number; the statement itself belongs to the handle table of the program.
// The result can be null, and each caller tests for it.
MysqlStatement* commandStatement(Args& a) {
    return mysqlHandles(a.vm()).statement(handleOf(a.object().slot(iHMySt)));
}


// A text argument replaces the stored statement and stays for later calls without one. Running
// needs a live statement, a text and the connection the statement belongs to; if one is missing
// the answer is false, as for a refused statement.
void commandExecSql(Args& a) {
    auto& o = a.object();
    if (a.isText(1)) o.slot(iStatement) = a[1];
    bool ok = false;
    MysqlStatement* st = commandStatement(a);
    if (st != nullptr && o.slot(iStatement).isText()) {
        if (MysqlConnection* c = mysqlHandles(a.vm()).connectionOf(*st))
            ok = st->execute(*c, o.slot(iStatement).text());
    }
    if (!ok) {
        // On failure the connection's own error object is asked to show itself, provided it has
        // one.
        const Value holder = memberOf(a.vm(), o.slot(iConnect), "oError");
        if (holder.isObject()) a.vm().send(holder, "Show");
    }
    a.ret(Value(ok));
}

// Without a statement the count is 0, which looks the same as a statement that changed no rows.
void commandAffectedRows(Args& a) {
    const MysqlStatement* st = commandStatement(a);
    a.ret(Value::integer(st ? st->rowCount() : 0));
}

void commandFree(Args& a) {
    mysqlHandles(a.vm()).freeStatement(handleOf(a.object().slot(iHMySt)));
    // The slot is cleared once the statement is freed, so a later call can't reach it through the
    // old number. Free and Destroy both run this.
    a.object().slot(iHMySt) = Value::integer(0);
    a.ret(destroyVar());
}

void commandHResult(Args& a) {
    const MysqlStatement* st = commandStatement(a);
    a.ret(Value::integer(st ? st->resultId() : 0));
}

void commandHConnect(Args& a) {
    const MysqlStatement* st = commandStatement(a);
    a.ret(Value::integer(st ? st->connectionId() : 0));
}

}  // namespace

// Accepts a connection or a database object and fills in the other from it, so both slots are set
// afterwards. It is registered as New and as Query, so Query sets up the same object anew with a
// further statement.
void commandNew(Args& a) {
    auto& o = a.object();
    xbase::Vm& vm = a.vm();
    const Value& x = a[1];
    if (isObjectOfClass(vm, x, "TMSCONNECT")) {
        o.slot(iConnect) = x;
        o.slot(iDataBase) = memberOf(vm, x, "oDataBase");
    } else if (isObjectOfClass(vm, x, "TMSDATABASE")) {
        o.slot(iDataBase) = x;
        o.slot(iConnect) = memberOf(vm, x, "oConnect");
    } else {
        showErrorBox("El parametro 1 no es un objeto DataBase o oConnect", defaultBoxCaption());
        // With a wrong first argument the object is still returned, but lInit is false and no
        // statement handle is made; scripts have to look at lInit.
        o.slot(iInit) = Value(false);
        return a.ret(a.self());
    }
    const Value conn = o.slot(iConnect);
    // The state of the connection is copied at this moment; a later change there is not followed.
    o.slot(iInit) = Value(memberOf(vm, conn, "lInit").logical());
    if (a.isText(2)) o.slot(iStatement) = a[2];
    const std::int64_t st = mysqlHandles(a.vm()).newStatement(handleOf(memberOf(vm, conn, "hConnect")));
    o.slot(iHMySt) = Value::integer(st);
    // A handle of 0 means no statement could be made. The box is shown, and the object is returned
    // all the same.
    if (st == 0) showErrorBox("No se pudo reservar memoria ST", defaultBoxCaption());
    a.ret(a.self());
}

void registerTarselClasses(xbase::Registry& reg) {
    reg.defineClass("TTarsel")
        .classData("cVersion", Value("Tarsel v3.00"))
        .classData("cAuthor", Value("Zentrix"))
        .classData("dDateVersion", Value::date(xbase::julianFromYmd(2005, 1, 20)))
        .classData("cClsName", Value("TTARSEL_FAMILY"))
        .method("New", &tarselNew)
        .method("Destroy", &tarselDestroy);

    // Passing the address of a slot variable with each data member is what gives the methods above
    // their positions.
    reg.defineClass("TMSCommand", "TTARSEL")
        .data("hMySt", Value::integer(0), &iHMySt)
        .data("lInit", Value(false), &iInit)
        .data("cStatement", Value(""), &iStatement)
        .data("oConnect", Value(), &iConnect)
        .data("oDataBase", Value(), &iDataBase)
        .method("New", &commandNew)
        .method("Query", &commandNew)
        .method("ExecSQL", &commandExecSql)
        .method("AffectedRows", &commandAffectedRows)
        .method("Free", &commandFree)
        .method("Destroy", &commandFree)
        .method("hResult", &commandHResult)
        .method("hConnect", &commandHConnect);
}

}  // namespace zx::db
