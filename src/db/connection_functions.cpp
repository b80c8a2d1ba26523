// The functions scripts call on the connection registry: LOADDSN, ADD_DSN,
// DSNADDEMP, OPENODBC, GETODBC, GETALLODBC, COUNTOPENODBC, CLOSEODBC,
// CLOSEALLDSN, CERRAR_BD and MS_CREATEDATABASE.
//
// The registry lives as long as the functions registered here: every one of
// them holds it, so it goes with the VM (and its open connections with it).
#include <memory>

#include "db/class_support.h"
#include "db/connection_registry.h"
#include "kit/zx_settings.h"
#include "db/sql_identifier.h"
#include "db/todbc_class.h"
#include "db/todbc_internal.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Args;
using xbase::Value;

namespace {


void fnLoadDsn(Args& a) {
    a.ret(loadDefinitions(a.vm(), a[1], a.isLogical(2) ? a.logical(2) : true, a.isText(3) ? a.text(3) : ""));
}

void fnAddDsn(Args& a) {
    std::vector<Value> values(a.raw().begin(), a.raw().end());
    a.ret(addDefinition(a.vm(), values));
}

void fnDsnAddEmp(Args& a) { a.ret(addCompanyDefinitions(a.vm())); }

void fnOpenOdbc(Args& a) {
    OpenRequest r;
    r.name = textOf(a[1]);
    r.user = a[2];
    r.password = a[3];
    r.type = a[4];
    r.path = a[5];
    r.engine = a[7];
    r.server = a[9];
    a.ret(openConnection(a.vm(), r));
}

void fnGetOdbc(Args& a) {
    Value dsn;
    if (a.vm().registry().has("GETDSN")) dsn = a.vm().call("GETDSN", {a[1]});
    a.ret(openConnection(a.vm(), textOf(dsn)));
}

void fnGetAllOdbc(Args& a) {
    if (ConnectionRegistry* reg = ConnectionRegistry::of(a.vm())) a.ret(reg->openList());
}

void fnCountOpenOdbc(Args& a) {
    ConnectionRegistry* reg = ConnectionRegistry::of(a.vm());
    a.ret(Value::integer(reg ? static_cast<std::int64_t>(reg->openCount()) : 0));
}

void fnCloseOdbc(Args& a) {
    a.ret(Value(closeConnection(a.vm(), textOf(a[1]), a.isLogical(2) ? a.logical(2) : true, a[3])));
}

void fnCloseAllDsn(Args& a) { closeAllConnections(a.vm()); }

void fnCerrarBd(Args& a) { a.vm().evalMacro("ZXCLOSEMYSQL()"); }

// MS_CREATEDATABASE(name): CREATE DATABASE on the MSSQL server of the data
// source "master", with the login of the MySQL settings; whether it was
// created.
void fnMsCreateDatabase(Args& a) {
    const std::string name(trimBlanks(textOf(a[1])));
    if (!isValidIdentifier(name)) return a.ret(Value(false));
    const std::string login(trimBlanks(kit::ZxSettings(a.vm()).text("cLogin")));
    const std::string password(trimBlanks(kit::ZxSettings(a.vm()).text("cPass")));
    const Value conn =
        newOdbcConnection(a.vm(), "master", login.empty() ? std::nullopt : std::optional(login), password);
    bool ok = false;
    if (isOdbcConnection(conn)) {
        if (memberOf(a.vm(), conn, "lSuccess").logical()) {
            if (const auto q = quotedName(conn.object(), name))
                ok = odbcExecute(a.vm(), conn, "CREATE DATABASE " + *q, "MS_CREATEDATABASE", Value());
        }
        a.vm().send(conn, "End");
    }
    a.ret(Value(ok));
}

}  // namespace

void registerConnectionFunctions(xbase::Registry& reg) {
    reg.vm().extension<ConnectionRegistry>();
    reg.add("LOADDSN", &fnLoadDsn);
    reg.add("ADD_DSN", &fnAddDsn);
    reg.add("DSNADDEMP", &fnDsnAddEmp);
    reg.add("OPENODBC", &fnOpenOdbc);
    reg.add("GETODBC", &fnGetOdbc);
    reg.add("GETALLODBC", &fnGetAllOdbc);
    reg.add("COUNTOPENODBC", &fnCountOpenOdbc);
    reg.add("CLOSEODBC", &fnCloseOdbc);
    reg.add("CLOSEALLDSN", &fnCloseAllDsn);
    reg.add("CERRAR_BD", &fnCerrarBd);
    reg.add("MS_CREATEDATABASE", &fnMsCreateDatabase);
}

}  // namespace zx::db
