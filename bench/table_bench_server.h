// What the table benchmarks start from: a private database on the test
// server, a raw connection to it, and a VM with the database and table
// libraries and an oZx settings object. A benchmark's own server derives
// from it and adds its tables.
#pragma once

#include <memory>

#include "db/db_library.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "support/mariadb_env.h"
#include "table/table_library.h"
#include "xbase/reflection.h"
#include "xbase/runtime.h"

class TableBenchServer {
public:
    zx::xbase::Vm vm;
    std::unique_ptr<zx::test::TestDatabase> database;
    zx::test::MysqlHandle raw;

protected:
    explicit TableBenchServer(const char* databaseName)
        : prompter_(std::make_shared<zx::kit::ScriptedPrompter>()), scope_(prompter_) {
        database = std::make_unique<zx::test::TestDatabase>(databaseName);
        raw = database->connect();
        zx::db::registerDbLibrary(vm.registry());
        zx::table::registerTableLibrary(vm.registry());
        vm.registry().defineClass("TZXBENCHSETTINGS").onError(&zx::xbase::openRecordOnError);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.call("TZXBENCHSETTINGS"));
    }

private:
    std::shared_ptr<zx::kit::ScriptedPrompter> prompter_;
    zx::kit::ScopedPrompter scope_;
};
