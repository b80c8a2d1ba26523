#include "shell/settings_object.h"

#include <string_view>

#include "common/hooks_runner.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::shell {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// The members TPublic declares; the rest are added at run time.
constexpr std::string_view kTPublicMembers[] = {
    "aVars",        "nPos",         "cName",        "lAuditar",    "lCgi",        "bFecha",
    "bSqlDate",     "cFileOdbc",    "cPath",        "cEmpCod",     "cPathExe",    "cPathScr",
    "cPathBmp",     "cPathKws",     "cPathEdt",     "cPathLbx",    "cPathCrp",    "cPathChm",
    "cPathInc",     "cPathData",    "cZxSys",       "cFileChm",    "cDaRUrav",    "cHelpTopic",
    "cMsgOdbc",     "cZxMemo",      "cZxAudita",    "cZxDataSet",  "oDlgIni",     "aMenuApl",
    "lHorario",     "lStart",       "lInicio",      "cLogoBmp",    "aVarPub",     "nGris",
    "nGris2",       "cInc",         "cMod",         "cEli",        "cBus",        "cLoc",
    "cImp",         "cSysName",     "MdiDefault",   "lBotar",      "lMsgError",   "lCallar",
    "lMySql",       "lBtnXp",       "lTemporal",    "lTracer",     "cMsgError",   "cTitleAlert",
    "nNumLbx",      "dFecha",       "dFchInicio",   "dFchCierre",  "cScrFunction", "nSayClrPaneL",
    "nSayClrtextL", "hDLLRtf",      "oSay",         "oMeter",      "cDsnConfig",  "cAplica",
    "cModulo",      "cMapaTab",     "cMapaMnu",     "oWnd",        "oBarSay",     "cUsuario",
    "cUsNombre",    "lTracerSql",   "cDsnData",     "cIpConfig",   "cRdd",        "cTitleMsg",
    "cTypeBD",      "aFonts",       "aPutControls", "aId",         "aHorario",    "aMapaTab",
    "aMapaMnu",
};

// Slots of the members TPublic's own methods use.
struct TPublicSlots {
    int vars = -1;
    int pos = -1;
    int name = -1;
    int automatic = -1;
    int tracer = -1;
};

std::string_view nameArg(const Args& a) { return a.isText(1) ? a.text(1) : std::string_view(); }

bool isDefined(Args& a, std::string_view name) { return !xbase::readData(a.vm(), a.self(), name).isNil(); }

Value& varsOf(Args& a, const TPublicSlots& s) {
    Value& vars = a.object().slot(s.vars);
    if (!vars.isArray()) vars = Value(Array::make());
    return vars;
}

// The position of the aVars entry whose first element is the name (0: none).
std::int64_t positionOf(Args& a, const TPublicSlots& s, std::string_view name) {
    const std::string wanted = xbase::memberName(name);
    const Array& vars = varsOf(a, s).array();
    for (std::size_t i = 1; i <= vars.size(); ++i) {
        const Value& entry = vars.at(i);
        if (!entry.isArray() || entry.array().empty()) continue;
        const Value& first = entry.array().at(1);
        if (first.isText() && first.text() == wanted) return static_cast<std::int64_t>(i);
    }
    return 0;
}

void forgetLookup(Args& a, const TPublicSlots& s) {
    a.object().slot(s.pos) = Value::integer(0);
    a.object().slot(s.name) = Value("");
}

// Set(name, value) of both classes: declared when it reads NIL, then assigned.
void setMember(Args& a) {
    if (!a.isText(1)) return a.ret(a.self());
    xbase::assignMember(a.vm(), a.self(), a.text(1), a[2]);
    a.ret(a.self());
}

void getMember(Args& a) { a.ret(a.isText(1) ? xbase::readData(a.vm(), a.self(), a.text(1)) : Value()); }

void isDefMember(Args& a) { a.ret(Value(a.isText(1) && isDefined(a, a.text(1)))); }

// A copy of the object: each member's value, lists copied.
void cloneObject(Args& a) {
    xbase::Object& from = a.object();
    xbase::Rc<xbase::Object> copy = from.cls().instantiate();
    for (int i = 0; i < from.cls().slotCount(); ++i) copy->slot(i) = xbase::cloneDeep(from.slot(i));
    a.ret(Value(copy));
}

void runInspector(Args& a) { a.ret(common::runScriptHook(a.vm(), "INSPECT", {a.self()}).value); }

}  // namespace

void defineTPublic(xbase::Registry& reg) {
    auto s = std::make_shared<TPublicSlots>();
    xbase::ClassBuilder b = reg.defineClass("TPublic");
    b.data("lAutomatic", Value(false), &s->automatic);
    for (std::string_view member : kTPublicMembers) b.data(member);
    xbase::Class* cls = b.cls();
    s->vars = cls->slotIndex("AVARS");
    s->pos = cls->slotIndex("NPOS");
    s->name = cls->slotIndex("CNAME");
    s->tracer = cls->slotIndex("LTRACER");

    b.method("New", [s](Args& a) {
         xbase::Object& o = a.object();
         o.slot(s->vars) = Value(Array::make());
         o.slot(s->name) = Value("");
         o.slot(s->automatic) = Value(a.logical(1, false));
         o.slot(s->tracer) = Value(false);
         a.ret(a.self());
     })
        .method("Release", [s](Args& a) {
            a.object().slot(s->vars) = Value(Array::make());
            forgetLookup(a, *s);
            a.ret(a.self());
        })
        .method("End", [s](Args& a) {
            a.object().slot(s->vars) = Value(Array::make());
            forgetLookup(a, *s);
            a.ret(a.self());
        })
        .method("Add", [](Args& a) {
            if (a.isText(1) && !isDefined(a, a.text(1))) xbase::assignMember(a.vm(), a.self(), a.text(1), a[2]);
            a.ret(a.self());
        })
        .method("Del", [s](Args& a) {
            const std::int64_t pos = positionOf(a, *s, nameArg(a));
            if (pos > 0) {
                std::vector<Value>& items = varsOf(a, *s).array().items();
                items.erase(items.begin() + (pos - 1));
            }
            forgetLookup(a, *s);
            a.ret(a.self());
        })
        .method("Get", &getMember)
        .method("Set", &setMember)
        .method("GetPos", [s](Args& a) {
            const std::int64_t pos = positionOf(a, *s, nameArg(a));
            a.object().slot(s->name) = a[1];
            a.object().slot(s->pos) = Value::integer(pos);
            a.ret(Value::integer(pos));
        })
        .method("IsDef", &isDefMember)
        .method("nCount", [s](Args& a) {
            a.ret(Value::integer(static_cast<std::int64_t>(varsOf(a, *s).array().size())));
        })
        .method("Save", [s](Args& a) { a.ret(xbase::cloneDeep(varsOf(a, *s))); })
        .method("Restore", [s](Args& a) {
            if (a.isArray(1)) a.object().slot(s->vars) = xbase::cloneDeep(a[1]);
            a.ret(a.self());
        })
        .method("Inspect", &runInspector)
        .method("Clone", &cloneObject)
        .onError(&xbase::openRecordOnError);
}

void defineTVar(xbase::Registry& reg) {
    auto yes = [](Args& a) { a.ret(Value(true)); };
    reg.defineClass("TVar")
        .data("cMethod")
        .data("cFile")
        .data("cIdUser")
        .data("lSaved", Value(false))
        .method("New", [](Args& a) { a.ret(a.self()); })
        .method("End", [](Args& a) { a.ret(a.vm().send(a.self(), "Save", {})); })
        .method("Get", &getMember)
        .method("Set", &setMember)
        .method("Del", [](Args& a) { a.ret(a.self()); })
        .method("IsDef", &isDefMember)
        .method("Save", yes)
        .method("Restore", yes)
        .method("Inspect", yes)
        .onError(&xbase::openRecordOnError);
}

}  // namespace zx::shell
