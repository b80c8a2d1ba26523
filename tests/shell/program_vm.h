// A program's VM for the shell's tests: every area registered, boxes
// answered by a scripted prompter, the settings object oZx as the program
// makes it, and (when asked) a native connection to a test database as the
// program's MySQL server connection. Whatever the test left open is closed
// when it ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "../kit/qt_app.h"
#include "db/connection_registry.h"
#include "kit/kit_classes.h"
#include "kit/scripted_prompter.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "shared/program_setup.h"
#include "support/mariadb_env.h"
#include "xbase/memvars.h"
#include "xbase/vm.h"

namespace zx::shell::test {

class ProgramVm {
protected:
    ProgramVm() {
        kit::test::qtApp();
        programs::registerAllAreas(vm);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.evalMacro("TPublic():New(.T.)"));
    }
    ~ProgramVm() { closeProgram(); }

    // Closes the windows, the data sources and the server connection; a
    // test calls it before its own databases go (TearDown).
    void closeProgram() {
        kit::resetKitState(vm);
        db::closeAllConnections(vm);
        if (server.isObject()) vm.send(server, "Close");
        server = xbase::Value();
    }

    void set(std::string_view member, const xbase::Value& v) { kit::ZxSettings(vm).set(member, v); }

    // Connects to the database on the test server over the native classes
    // and makes it the program's server connection (oMySqlCon, MYSQL, native).
    bool connectNative(const std::string& database) {
        const auto& env = zx::test::MariadbEnv::get();
        server = vm.evalMacro("TMSConnect():New()");
        const bool ok = vm.send(server, "Connect",
                                {xbase::Value("localhost"), xbase::Value(env.user), xbase::Value(env.password),
                                 xbase::Value(database), xbase::Value(0), xbase::Value(env.socket), xbase::Value()})
                            .logical();
        set("oMySqlCon", server);
        set("cTypeBD", xbase::Value("MYSQL"));
        set("lNativo", xbase::Value(true));
        return ok;
    }

    xbase::Vm vm;
    xbase::Value server;
    std::shared_ptr<kit::ScriptedPrompter> prompts = std::make_shared<kit::ScriptedPrompter>();
    kit::ScopedPrompter prompterScope{prompts};
};

}  // namespace zx::shell::test
