// The fixture of the list window tests: every area registered, the
// fixture's server with a small client table, hooks and boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "../kit/qt_app.h"
#include "common/hooks_runner.h"
#include "db/connection_registry.h"
#include "db/data_dictionary.h"
#include "grid/list_files.h"
#include "grid/list_window.h"
#include "kit/grid_control.h"
#include "kit/window.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/scripted_prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "shared/program_setup.h"
#include "support/mariadb_env.h"
#include "support/native_access.h"
#include "support/temp_folder.h"
#include "support/value_show.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::grid::fixture {


using xbase::Value;
namespace fs = std::filesystem;

// Makes the missing folders and replaces a file already there. Binary mode writes the bytes as
// given, so line ends and code page stay as the test chose them.
inline void writeFile(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The order of the fields matters, since they are destroyed from last to first: the vm goes before
// the hook runner and the prompter, and the runner goes before the hooks vector its callback
// writes to. A derived fixture calls this SetUp first and may then put its own runner in place.
class ListTest : public ::testing::Test {
protected:
    zx::test::TestDatabase db{"zxlbx"};
    zx::test_support::WorkFolder work{"zx_lbx"};
    // Shared between the scope that installs it and the tests that read its transcript; it must be
    // declared before prompterScope, which is built from it.
    std::shared_ptr<kit::ScriptedPrompter> prompts = std::make_shared<kit::ScriptedPrompter>();
    kit::ScopedPrompter prompterScope{prompts};
    std::vector<std::string> hooks;
    std::unique_ptr<common::ScopedHookRunner> runner;
    xbase::Vm vm;

    void SetUp() override {
        kit::test::qtApp();
        // Comes before any macro or call by name below, as TPublic and ADD_DSN have to be known to
        // the vm by then.
        programs::registerAllAreas(vm);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.evalMacro("TPublic():New(.T.)"));
        zx::test::setNativeAccess(vm, db);
        set("cPathLbx", Value("FORMS\\"));
        set("lChkSql", Value(true));
        vm.call("ADD_DSN", {Value(db.name()), Value(""), Value(""), Value("MYSQL")});
        auto raw = db.connect();
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXCLI (CLI_CODIGO CHAR(4) PRIMARY KEY, CLI_NOMBRE VARCHAR(20), "
                          "CLI_SALDO DECIMAL(12,2), CLI_ZONA CHAR(1)) ENGINE=InnoDB");
        // Tests rely on these values: the balances add up to 10.5 - 3 + 0 + 7 + 1 = 15.5, and zone
        // S alone gives -3 + 1 = -2.
        zx::test::execSql(raw.get(), "INSERT INTO ZXCLI VALUES ('0001','Mariana',10.5,'N'),('0002','Ana',-3,'S'),"
                                     "('0003','Carlos',0,'N'),('0004','Anabel',7,'N'),('0005','Beto',1,'S')");
        zx::test::execSql(raw.get(), "CREATE TABLE ZXFILES (FIL_FILE VARCHAR(60), FIL_TEXTO TEXT) ENGINE=InnoDB");
        db::DataDictionary& dict = db::DataDictionary::of(vm);
        // Both tables are entered under the name given to ADD_DSN above, which ties them to the
        // test's database.
        dict.addTable("0100", "ZXCLI", db.name());
        dict.addTable("0101", "ZXFILES", db.name());
        runner = std::make_unique<common::ScopedHookRunner>(
            [this](xbase::Vm&, std::string_view program, std::span<const Value> args) {
                std::string call(program);
                // Only text arguments are written out; any other kind leaves an empty place, so a
                // program P called with an object and "X" is recorded as "P||X".
                for (const Value& v : args) call += "|" + (v.isText() ? std::string(v.text()) : std::string());
                hooks.push_back(call);
                return common::HookResult{false, Value()};
            });
    }
    void TearDown() override {
        // The lists go first because they hold windows and open cursors. The tables are closed
        // next, and the connections last, once nothing reads through them.
        closeAllListWindows(vm);
        kit::resetKitState(vm);
        vm.call("CLOSEALLTABLE");
        db::closeAllConnections(vm);
    }
    void set(std::string_view member, const Value& v) { kit::ZxSettings(vm).set(member, v); }
    std::string show(const Value& v) { return test_support::show(v); }
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        // The prompter holds code page 1252 text. It is turned into UTF-8 to compare with the
        // accented literals in the tests, in the form "[title] text".
        for (const auto& e : prompts->transcript())
            out.push_back("[" + platform::cp1252ToUtf8(e.prompt.title) + "] " + platform::cp1252ToUtf8(e.prompt.text));
        return out;
    }
    void storeFile(std::string_view name, std::string_view text) {
        auto raw = db.connect();
        zx::test::execSql(raw.get(), "INSERT INTO ZXFILES VALUES ('" + std::string(name) + "','" + std::string(text) + "')");
    }
    Value send(const Value& o, std::string_view msg, std::initializer_list<Value> args = {}) { return vm.send(o, msg, args); }
    // A field is read by sending its name without arguments, the same way as a method that takes
    // none.
    Value member(const Value& o, std::string_view name) { return vm.send(o, name); }
    // The shown text of every cell of a column, top to bottom.
    std::vector<std::string> columnTexts(const Value& lbx, int col) {
        kit::GridControl* g = kit::GridControl::of(member(lbx, "oBrw"));
        auto* h = table::cursorHandleOf(member(lbx, "oCursor"));
        std::vector<std::string> out;
        // Columns count from 1 as in the scripts, the vector from 0: column 3 is index 2. The
        // caller keeps col between 1 and the number of columns.
        const Value c = g->columns()[static_cast<std::size_t>(col - 1)];
        // Looked at as the grid paints: the cursor's row does not move.
        h->cursor.beginLook();
        // Rows also count from 1, up to and including recCount; a list without rows gives an empty
        // vector.
        for (std::int64_t r = 1; r <= h->cursor.recCount(); ++r) {
            h->cursor.lookAt(r);
            out.push_back(g->cellText(c));
        }
        // Closes the look begun above, so that recno still answers with the row the list was on.
        h->cursor.endLook();
        return out;
    }
    // Needs a list with an open cursor; after End, oCursor is nil and there is no handle to ask.
    std::int64_t recno(const Value& lbx) { return table::cursorHandleOf(member(lbx, "oCursor"))->cursor.recno(); }
};

}  // namespace zx::grid::fixture
