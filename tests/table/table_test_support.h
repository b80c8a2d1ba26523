// A program's runtime for the cursor tests: the database and table areas
// registered, a settings object oZx set for native access to the test
// server, tables the test adds to the data dictionary, and the scripted
// prompter that records every box.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/mariadb_env.h"
#include "support/native_access.h"
#include "support/value_show.h"
#include "xbase/runtime.h"

#include "db/data_dictionary.h"
#include "db/db_test_support.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "table/table_library.h"
#include "xbase/reflection.h"

namespace zx::table::testing {

using xbase::Array;
using xbase::Value;

class TableRuntime : public db::testing::DbRuntime {
public:
    explicit TableRuntime(const zx::test::TestDatabase& db) {
        table::registerTableLibrary(vm.registry());
        vm.registry().defineClass("TZXTESTSETTINGS").onError(&xbase::openRecordOnError);
        settings = vm.call("TZXTESTSETTINGS");
        vm.memvars().declarePublic(*vm.symbol("OZX"), settings);
        zx::test::setNativeAccess(vm, db);
        set("lExcluye", Value(true));
        // The data source as the connection file would define it.
        vm.call("ADD_DSN", {Value(db.name()), Value(""), Value(""), Value("MYSQL")});
    }
    ~TableRuntime() {
        vm.call("CLOSEALLTABLE");
        vm.call("MYSQLCLOSEDATABASE");
    }

    // A table of the dictionary, on a data source; a physical name and
    // field aliases ("NAME=ALIAS,...") as PUTDSN sets them.
    void addTable(std::string_view name, std::string_view dsn, std::string_view physical = {},
                  std::string_view aliases = {}) {
        db::DataDictionary& dict = db::DataDictionary::of(vm);
        dict.addTable("0100", name, dsn);
        if (!physical.empty()) dict.putDsn(name, physical, dsn, aliases);
    }

    void set(std::string_view member, const Value& v) { kit::ZxSettings(vm).set(member, v); }
    Value get(std::string_view member) { return kit::ZxSettings(vm).get(member); }
    std::string show(const Value& v) { return test_support::show(v); }
    std::vector<std::string> boxes() const { return boxTexts(); }

    Value settings;
};

}  // namespace zx::table::testing
