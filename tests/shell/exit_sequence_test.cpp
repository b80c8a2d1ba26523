// The exit: SALIR with and without its question, what it closes, the
// user marked inactive, and the frame's close check that lets the exit
// script decide first.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "program_vm.h"
#include "common/hooks_runner.h"
#include "db/connection_registry.h"
#include "kit/kit_classes.h"
#include "kit/scripted_prompter.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "shared/program_setup.h"
#include "shell/exit_sequence.h"
#include "support/temp_folder.h"
#include "support/zentrix_databases.h"
#include "table/table_state.h"
#include "xbase/array.h"
#include "xbase/memvars.h"
#include "xbase/vm.h"

namespace zx::shell {
namespace {

using xbase::Value;

// Runs the exit of the program on a real test database and checks what is left afterwards. SetUp
// connects, fills the settings, adds two users and replaces both the quit action and the script
// hooks with recorders, so an exit leaves a trace in quits and ran instead of ending the test
// process. The tests open a cursor, a connection and a native object, call SALIR, frameCloseCheck
// or zxExit, and then look at the table state, the connection registry, the settings and
// OPE_ACTIVO. TearDown removes the hooks before it closes the program.
class ExitSequenceTest : public ::testing::Test, protected test::ProgramVm {
protected:
    void SetUp() override {
        ASSERT_TRUE(connectNative(dbs.config().name()));
        set("cDsnConfig", Value(platform::cp1252Upper(dbs.config().name())));
        set("cDsnDicc", Value(platform::cp1252Upper(dbs.config().name())));
        set("cDsnData", Value(platform::cp1252Upper(dbs.config().name())));
        // The unnamed stream is destroyed at the end of this statement, so the file is complete on
        // disk before a later step can read it.
        std::ofstream(work.path() / "ODBC.INI") << "[" << dbs.config().name() << "]\r\nTYPE=MYSQL\r\n";
        set("cFileOdbc", Value("ODBC.INI"));
        set("cUsuario", Value("07"));
        set("cZxSys", Value("Zentrix"));
        // Both users start active; 08 is the control that shows an exit changes the row of
        // cUsuario and leaves the other one alone.
        admin("INSERT INTO ZXUSUARIOS (OPE_NUMERO, OPE_NOMBRE, OPE_ACTIVO) VALUES ('07','Ana',1), ('08','Luis',1)");
        setQuitAction(vm, [this](int code) { quits.push_back(code); });
        hooks = std::make_unique<common::ScopedHookRunner>(
            [this](xbase::Vm&, std::string_view program, std::span<const Value> args) {
                common::HookResult r;
                if (program != "ZXFIN" && program != "ZXPCLOGCREA") return r;  // no such script here
                // The note is the program name plus its first argument when that is a number or a
                // logical: ZXPCLOGCREA called with 2 is kept as "ZXPCLOGCREA:2".
                std::string note(program);
                if (!args.empty() && args[0].isNumber()) note += ":" + std::to_string(args[0].int64());
                if (!args.empty() && args[0].isLogical()) note += args[0].logical() ? ":.T." : ":.F.";
                ran.push_back(note);
                r.found = true;
                // zxfinAnswer is read through this at each call, so a test can change the answer
                // of ZXFIN between two checks without installing new hooks.
                r.value = Value(program == "ZXFIN" ? zxfinAnswer : true);
                return r;
            });
    }
    void TearDown() override {
        // The hook writes to ran, which is declared after hooks and so destroyed before it;
        // removing the hook here keeps closeProgram and the destructors from running into it.
        hooks.reset();
        closeProgram();
    }

    void admin(std::string_view utf8) {
        zx::test::execSql(dbs.connection(), "USE `" + dbs.config().name() + "`");
        zx::test::execSql(dbs.connection(), platform::utf8ToCp1252(utf8));
    }
    std::string active(std::string_view user) {
        zx::test::execSql(dbs.connection(), "USE `" + dbs.config().name() + "`");
        return zx::test::queryValue(dbs.connection(),
                                    "SELECT OPE_ACTIVO FROM ZXUSUARIOS WHERE OPE_NUMERO='" + std::string(user) + "'");
    }
    std::size_t openConnections() {
        db::ConnectionRegistry* r = db::ConnectionRegistry::of(vm);
        // A VM with no registry counts as zero open connections, so the tests need no separate
        // null case.
        return r ? r->openCount() : 0;
    }
    // An open cursor, a connection and a native object, as a session has them.
    void openEverything() {
        const Value cursor = vm.evalMacro("OPENTABLE(\"SELECT OPE_NUMERO FROM ZXUSUARIOS\")");
        ASSERT_TRUE(cursor.isObject());
        ASSERT_FALSE(table::tableState(vm).open.empty());
        ASSERT_GT(openConnections(), 0u);
        set("aMySql", Value(xbase::Array::of({Value(xbase::Array::of({Value("X"), vm.evalMacro("TMSConnect():New()")}))})));
    }

    zx::test::ZentrixDatabases dbs;
    test_support::WorkFolder work;
    std::unique_ptr<common::ScopedHookRunner> hooks;
    std::vector<int> quits;
    std::vector<std::string> ran;
    bool zxfinAnswer = true;
};

TEST_F(ExitSequenceTest, SalirWithoutArgumentsLeavesWithoutAskingAndEmptiesEveryRegistry) {
    openEverything();
    EXPECT_TRUE(vm.evalMacro("SALIR()").logical());
    EXPECT_TRUE(prompts->transcript().empty());
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_TRUE(table::tableState(vm).open.empty());
    EXPECT_EQ(openConnections(), 0u);
    const Value mysql = kit::ZxSettings(vm).get("aMySql");
    ASSERT_TRUE(mysql.isArray());
    EXPECT_TRUE(mysql.array().empty());
    EXPECT_TRUE(kit::ZxSettings(vm).get("aFilesStd").isArray());
    EXPECT_EQ(active("07"), "0");
    EXPECT_EQ(active("08"), "1");
    // SALIR leaves one script call behind, and ZXFIN is not it: that question belongs to the
    // frame's close check.
    EXPECT_EQ(ran, std::vector<std::string>{"ZXPCLOGCREA:2"});
}

TEST_F(ExitSequenceTest, SalirWithItsFlagAsksAndARefusalKeepsEverythingOpen) {
    openEverything();
    prompts->expect(kit::PromptKind::NoYes, "Desea salir de Zentrix", kit::Answer::no());
    EXPECT_FALSE(vm.evalMacro("SALIR(.F., .T.)").logical());
    ASSERT_EQ(prompts->transcript().size(), 1u);
    EXPECT_EQ(prompts->transcript()[0].prompt.title, "Salir del Sistema");
    EXPECT_TRUE(prompts->failures().empty());
    EXPECT_TRUE(quits.empty());
    EXPECT_FALSE(table::tableState(vm).open.empty());
    EXPECT_GT(openConnections(), 0u);
    EXPECT_EQ(active("07"), "1");

    // The second call works on the same cursor and connection that the refusal left open. A single
    // 0 in quits then proves that the refused call had not quit.
    prompts->expectYes("Desea salir de Zentrix");
    EXPECT_TRUE(vm.evalMacro("SALIR(.F., .T.)").logical());
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_EQ(active("07"), "0");
}

TEST_F(ExitSequenceTest, TheFrameCloseCheckMarksTheUserInactiveOnlyWhenTheExitScriptAgrees) {
    zxfinAnswer = false;
    EXPECT_FALSE(frameCloseCheck(vm));
    EXPECT_EQ(active("07"), "1");
    zxfinAnswer = true;
    EXPECT_TRUE(frameCloseCheck(vm));
    EXPECT_EQ(active("07"), "0");
    // ZXFIN is asked once per check, with .F. both times, and the log script does not run here.
    EXPECT_EQ(ran, (std::vector<std::string>{"ZXFIN:.F.", "ZXFIN:.F."}));
}

TEST_F(ExitSequenceTest, ZxExitClosesWhatIsStillOpen) {
    openEverything();
    zxExit(vm);
    EXPECT_EQ(openConnections(), 0u);
    EXPECT_TRUE(kit::ZxSettings(vm).get("oMySqlCon").isNil());
    EXPECT_TRUE(kit::ZxSettings(vm).get("aMySql").array().empty());
    server = Value();
}

}  // namespace
}  // namespace zx::shell
