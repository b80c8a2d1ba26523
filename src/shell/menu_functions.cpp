#include "shell/menu_functions.h"

#include <string>

#include "common/frame_title.h"
#include "common/hooks_runner.h"
#include "shell/allowed_hours.h"
#include "shell/button_bar_loader.h"
#include "shell/entry_blocks.h"
#include "shell/menu_builder.h"
#include "shell/menu_reader.h"
#include "shell/table_rights.h"
#include "xbase/args.h"
#include "xbase/registry.h"

namespace zx::shell {

using xbase::Args;
using xbase::Value;

namespace {

std::string argText(const Args& a, int n) { return a.isText(n) ? std::string(a.text(n)) : std::string(); }

void fnLeeMapas(Args& a) { a.ret(common::runScriptHook(a.vm(), "LEEMAPAS", {}).value); }

void fnPcLog(Args& a) { a.ret(common::runScriptHook(a.vm(), "ZXPCLOGCREA", {a[1]}).value); }

void fnVerMnu(Args& a) {
    traceToScreen(a.vm(), "MENU SINTAX:" + argText(a, 1));
    a.ret(Value(true));
}

void fnSayMenuCondic(Args& a) {
    sayMenuCondition(a.vm(), argText(a, 1));
    a.ret(Value(true));
}

void fnVerAudMnu(Args& a) {
    common::runScriptHook(a.vm(), "VERAUDMNU", {a[1]});
    a.ret(Value(true));
}

}  // namespace

void registerMenuFunctions(xbase::Registry& reg) {
    registerMenuReader(reg);
    registerMenuBuilder(reg);
    registerButtonBarLoader(reg);
    registerAllowedHours(reg);
    registerTableRights(reg);
    reg.add("LEEMAPAS", &fnLeeMapas);
    reg.add("PCLOG", &fnPcLog);
    reg.add("VER_MNU", &fnVerMnu);
    reg.add("SAYMENUCONDIC", &fnSayMenuCondic);
    reg.add("VERAUDMNU", &fnVerAudMnu);
}

}  // namespace zx::shell
