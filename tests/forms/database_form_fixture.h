// Record forms over a private database on the test server: the database,
// table and grid libraries, the settings of the data connection, and a raw
// connection of the test's own to set up and read the tables.
#pragma once

#include <string>
#include <string_view>

#include "record_form_fixture.h"

#include "grid/grid_library.h"
#include "grid/list_window.h"
#include "db/db_library.h"
#include "kit/zx_settings.h"
#include "support/mariadb_env.h"
#include "table/table_library.h"

namespace zx::forms::test {

class DatabaseFormTest : public RecordFormTest {
protected:
    explicit DatabaseFormTest(const char* databaseName) : database(databaseName) {}

    void SetUp() override {
        RecordFormTest::SetUp();
        db::registerDbLibrary(vm->registry());
        table::registerTableLibrary(vm->registry());
        grid::registerGridLibrary(vm->registry());
        const auto& env = database.env();
        set("cTypeBD", xbase::Value("MYSQL"));
        set("lNativo", xbase::Value(true));
        set("cIp", xbase::Value(env.host));
        set("nPort", xbase::Value::integer(env.port));
        set("cLogin", xbase::Value(env.user));
        set("cPass", xbase::Value(env.password));
        set("cDsnData", xbase::Value(database.name()));
        set("cDsnConfig", xbase::Value(database.name()));
        set("cDsnDicc", xbase::Value(database.name()));
        set("aLogico", xbase::Value::newArray(0));
        vm->call("ADD_DSN", {xbase::Value(database.name()), xbase::Value(""), xbase::Value(""), xbase::Value("MYSQL")});
        own = database.connect();
    }
    void TearDown() override {
        grid::closeAllListWindows(*vm);
        vm->call("CLOSEALLTABLE");
        vm->call("MYSQLCLOSEDATABASE");
        RecordFormTest::TearDown();
    }

    void set(std::string_view m, const xbase::Value& v) { kit::ZxSettings(*vm).set(m, v); }
    // A statement on the test's own connection; it must succeed.
    void sql(const std::string& s) {
        ASSERT_EQ(mysql_real_query(own.get(), s.data(), static_cast<unsigned long>(s.size())), 0) << mysql_error(own.get());
    }
    // The first column of a query's first row ("<error>", "<null>").
    std::string one(const std::string& s) {
        if (mysql_real_query(own.get(), s.data(), static_cast<unsigned long>(s.size())) != 0) return "<error>";
        MYSQL_RES* r = mysql_store_result(own.get());
        MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
        std::string out = row && row[0] ? row[0] : "<null>";
        if (r) mysql_free_result(r);
        return out;
    }

    zx::test::TestDatabase database;
    zx::test::MysqlHandle own;
};

}  // namespace zx::forms::test
