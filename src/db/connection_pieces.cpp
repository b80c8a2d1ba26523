#include "db/connection_pieces.h"

#include "common/hooks_runner.h"
#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/mysql_classes.h"
#include "db/odbc_connect_string.h"
#include "db/odbc_opener.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Value;

namespace {

std::string_view boxCaption(const Args& a, int n) {
    return a.isText(n) ? a.text(n) : defaultBoxCaption();
}

void fnMyMsgError(Args& a) { a.ret(Value::integer(showErrorBox(a.text(1), boxCaption(a, 2)))); }
void fnMyMsgInfo(Args& a) { a.ret(Value::integer(showInfoBox(a.text(1), boxCaption(a, 2)))); }
void fnDestroyVar(Args& a) { a.ret(destroyVar()); }

// Lines for the kit's list window, when the program has one.
void listOut(xbase::Vm& vm, std::string_view text) {
    if (vm.registry().has("WQOUT")) vm.call("WQOUT", {Value(text)});
}

// ---- TZXDB ----------------------------------------------------------------------

int iLogin = -1;
int iPass = -1;
int iDataBase = -1;
int iServer = -1;
int iMode = -1;
int iDriver = -1;
int iCon = -1;
int iAdo = -1;

Value argOrSetting(Args& a, int n, std::string_view member) {
    if (a.has(n)) return a[n];
    return kit::ZxSettings(a.vm()).get(member, Value(""));
}

void zxdbNew(Args& a) {
    auto& o = a.object();
    o.slot(iServer) = argOrSetting(a, 1, "cIp");
    o.slot(iDataBase) = argOrSetting(a, 2, "cDsnData");
    o.slot(iLogin) = argOrSetting(a, 3, "cLogin");
    o.slot(iPass) = argOrSetting(a, 4, "cPass");
    a.ret(a.self());
}

void zxdbOpen(Args& a) {
    auto& o = a.object();
    if (!o.slot(iDriver).isText() || o.slot(iDriver).text().empty()) o.slot(iDriver) = Value("MySQL ODBC 3.51 Driver");
    const auto text = [&](int i) { return o.slot(i).text(); };
    o.slot(iCon) = Value(
        adoConnectString(text(iDriver), text(iServer), text(iDataBase), text(iLogin), text(iPass), true));
    listOut(a.vm(), adoConnectString(text(iDriver), text(iServer), text(iDataBase), text(iLogin), {}, false));
    const OdbcOpener& open = odbcOpener();
    if (!open) {
        showErrorBox("Conexión ADO no soportado: no hay conexión ODBC disponible"_w, "TZXDB");
        o.slot(iAdo) = Value();
        return;
    }
    o.slot(iAdo) = open(a.vm(), o.slot(iCon).text());
    a.ret(o.slot(iAdo));
}

void zxdbExecute(Args& a) { a.ret(Value(true)); }

void zxdbEnd(Args& a) {
    const Value ado = a.object().slot(iAdo);
    if (!ado.isObject()) return;
    listOut(a.vm(), ado.object().cls().name());
    const bool hasEnd = ado.object().cls().find(a.vm().symbol("End")) != nullptr;
    a.vm().send(ado, hasEnd ? "End" : "Close");
}

void nothing(Args&) {}

// ---- TWHERE ---------------------------------------------------------------------

void whereNew(Args& a) {
    common::runScriptHook(a.vm(), "BRWSETWHERE", {a.self()});
    a.ret(a.self());
}

void whereTrue(Args& a) { a.ret(Value(true)); }

void whereOnError(Args& a) {
    const std::string name(a.text(1));
    if (name.size() > 1 && name.front() == '_') {
        xbase::Class& cls = a.object().cls();
        const std::string member = name.substr(1);
        int index = cls.slotIndex(member);
        if (index < 0) index = cls.addData(member);
        a.object().slot(index) = a[2];
        return a.ret(a[2]);
    }
    showErrorBox("Variable " + name + " no Existe, Class TdataSet", defaultBoxCaption());
    std::vector<Value> rest;
    for (int n = 2; n <= a.count(); ++n) rest.push_back(a[n]);
    a.ret(xbase::raiseMessageNotUnderstood(a.vm(), a.self(), name, rest));
}

}  // namespace

std::string adoConnectString(std::string_view driver, std::string_view server, std::string_view database,
                             std::string_view login, std::string_view password, bool withPassword) {
    std::string s = "DRIVER=" + bracedConnectValue(trimBlanks(driver)) + "; SERVER=" + connectValue(trimBlanks(server)) +
                    "; DATABASE=" + connectValue(trimBlanks(database)) + ";UID=" + connectValue(trimBlanks(login));
    if (withPassword) s += ";PWD=" + connectValue(trimBlanks(password));
    return s;
}

void registerConnectionPieces(xbase::Registry& reg) {
    reg.add("MYMSGERROR", &fnMyMsgError);
    reg.add("MYMSGINFO", &fnMyMsgInfo);
    reg.add("_DESTROYVAR", &fnDestroyVar);

    reg.defineClass("TZXDB")
        .data("cLogin", Value(), &iLogin)
        .data("cPass", Value(), &iPass)
        .data("cDataBase", Value(), &iDataBase)
        .data("cServer", Value(), &iServer)
        .data("cMode", Value(), &iMode)
        .data("cDriver", Value(), &iDriver)
        .data("cCon", Value(), &iCon)
        .data("oAdo", Value(), &iAdo)
        .method("New", &zxdbNew)
        .method("Open", &zxdbOpen)
        .method("Execute", &zxdbExecute)
        .method("End", &zxdbEnd)
        .method("HandleEvent", &nothing);

    xbase::Class* parent = reg.findClass("TZXCLASS");
    reg.defineClass("TWHERE", parent)
        .data("cWhere", Value())
        .data("cSql", Value())
        .data("aTablas", Value())
        .data("oFrm", Value())
        .method("New", &whereNew)
        .method("Save", &whereTrue)
        .method("End", &whereTrue)
        .method("HandleEvent", &nothing)
        .onError(&whereOnError);
}

}  // namespace zx::db
