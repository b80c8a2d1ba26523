// Two programs (two VMs) in one process: the MySQL handles, the connection
// definitions and the windows of one are never the other's, and one ending
// leaves the other's in place.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/db_library.h"
#include "kit/kit_classes.h"
#include "kit/qt_app.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "support/mariadb_env.h"
#include "xbase/runtime.h"

namespace zx::db::testing {
namespace {

using xbase::Value;

// One program: a VM with the kit and the database library, a main window
// standing in and a window of its own shown.
struct Program {
    explicit Program(const zx::test::TestDatabase& db) {
        kit::registerKitClasses(vm.registry());
        registerDbLibrary(vm.registry());
        vm.evalMacro("oMain := TWindow():New(0, 0, 10, 10, 'principal')");
        kit::setMainWindow(vm, kit::Window::of(vm.evalMacro("oMain")));
        vm.evalMacro("oWnd := TWindow():New(1, 1, 8, 30, 'propia')");
        vm.evalMacro("oWnd:Activate()");  // the main window runs elsewhere: it only shows
        const auto& env = db.env();
        handle = vm.call("MMINIT");
        connected = vm.call("MMREALCONNECT", {handle, Value("localhost"), Value(env.user), Value(env.password),
                                              Value(db.name()), Value(0), Value(env.socket), Value(0)})
                        .logical();
    }
    ~Program() { kit::resetKitState(vm); }

    // The server's number of the connection behind a handle ("" when the
    // handle names none here).
    std::string connectionId(const Value& h) {
        if (!vm.call("MMQUERY", {h, Value("SELECT CONNECTION_ID()")}).logical()) return "";
        const Value st = vm.call("MMINITST", {h});
        if (!vm.call("MMOPEN", {st, Value("SELECT CONNECTION_ID()")}).logical()) return "";
        std::string id;
        if (vm.call("MMFETCH", {st}).logical()) id = std::string(vm.call("MMREADCOL", {st, Value(1)}).text());
        vm.call("MMFREERESULT", {st});
        return id;
    }

    xbase::Vm vm;
    Value handle;
    bool connected = false;
};

TEST(ProgramState, TwoProgramsKeepTheirConnectionsAndWindowsApart) {
    kit::test::qtApp();
    zx::test::TestDatabase db{"zxprogs"};
    auto first = std::make_unique<Program>(db);
    auto second = std::make_unique<Program>(db);
    ASSERT_TRUE(first->connected) << first->vm.call("MMERROR", {first->handle}).text();
    ASSERT_TRUE(second->connected) << second->vm.call("MMERROR", {second->handle}).text();

    // Each numbers its own handles: the same number is another connection,
    // and a number only the first has finds nothing in the second.
    const Value extra = first->vm.call("MMINIT");
    EXPECT_EQ(first->handle.int64(), second->handle.int64());
    const std::string firstId = first->connectionId(first->handle);
    const std::string secondId = second->connectionId(second->handle);
    EXPECT_FALSE(firstId.empty());
    EXPECT_FALSE(secondId.empty());
    EXPECT_NE(firstId, secondId);
    EXPECT_FALSE(second->vm.call("MMPING", {extra}).logical());
    first->vm.call("MMCLOSE", {first->handle});
    EXPECT_EQ(second->connectionId(second->handle), secondId);

    // Connection definitions and open connections are the program's own.
    EXPECT_EQ(first->vm.evalMacro("Len(ADD_DSN('SOLOPRIMERO', 'u', '', 'MYSQL'))").int64(), 1);
    EXPECT_EQ(second->vm.evalMacro("Len(ADD_DSN('SOLOSEGUNDO', 'u', '', 'MYSQL'))").int64(), 1);
    EXPECT_EQ(second->vm.evalMacro("AScan(ADD_DSN(''), {|d| d[1] == 'SOLOPRIMERO'})").int64(), 0);
    EXPECT_EQ(first->vm.evalMacro("AScan(ADD_DSN(''), {|d| d[1] == 'SOLOSEGUNDO'})").int64(), 0);

    // Windows: each program lists and finds only its own.
    const Value firstWindow = first->vm.evalMacro("oWnd");
    const Value secondWindow = second->vm.evalMacro("oWnd");
    ASSERT_GT(first->vm.evalMacro("oWnd:hWnd").int64(), 0);
    ASSERT_GT(second->vm.evalMacro("oWnd:hWnd").int64(), 0);
    EXPECT_EQ(first->vm.evalMacro("AScan(GETALLWIN(), {|w| ValType(w) == 'O' .AND. w == oWnd})").int64(), 1);
    EXPECT_EQ(first->vm.call("GETALLWIN").array().size(), 1u);
    EXPECT_EQ(second->vm.call("GETALLWIN").array().size(), 1u);
    const Value secondHandle = second->vm.evalMacro("oWnd:hWnd");
    EXPECT_FALSE(first->vm.call("ISWINDOW", {secondHandle}).logical());
    EXPECT_TRUE(second->vm.call("ISWINDOW", {secondHandle}).logical());
    EXPECT_TRUE(first->vm.call("WNDMAIN").isObject());
    EXPECT_TRUE(first->vm.evalMacro("WNDMAIN() == oMain").logical());
    EXPECT_TRUE(second->vm.evalMacro("WNDMAIN() == oMain").logical());

    // The first program ends: its windows go, the second's stay.
    kit::Window* kept = kit::Window::of(secondWindow);
    first.reset();
    ASSERT_NE(kit::Window::of(secondWindow), nullptr);
    EXPECT_EQ(kit::Window::of(secondWindow), kept);
    EXPECT_TRUE(second->vm.call("ISWINDOW", {secondHandle}).logical());
    EXPECT_EQ(second->connectionId(second->handle), secondId);
    second.reset();
}

}  // namespace
}  // namespace zx::db::testing
