// A runtime connected to the test server through the MM* functions.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db_test_support.h"
#include "support/mariadb_env.h"

namespace zx::db::testing {

class MysqlFixture : public ::testing::Test {
protected:
    zx::test::TestDatabase db{"zxdb"};
    DbRuntime rt;
    Value h;  // connection handle

    void SetUp() override {
        h = rt.call("MMINIT");
        const auto& env = db.env();
        const bool ok = rt.call("MMREALCONNECT", {h, Value("localhost"), Value(env.user), Value(env.password),
                                                  Value(db.name()), Value(0), Value(env.socket), Value(0)})
                            .logical();
        ASSERT_TRUE(ok) << rt.call("MMERROR", {h}).text();
    }
    void TearDown() override { rt.call("MMCLOSE", {h}); }

    void exec(std::string_view sql) {
        ASSERT_TRUE(rt.call("MMQUERY", {h, Value(sql)}).logical())
            << rt.call("MMERROR", {h}).text() << "\n  in: " << sql;
    }
    // A statement holding the stored result of a query.
    Value open(std::string_view sql) {
        const Value st = rt.call("MMINITST", {h});
        EXPECT_TRUE(rt.call("MMOPEN", {st, Value(sql)}).logical()) << rt.call("MMERROR", {h}).text();
        return st;
    }
    // The first column of the first row as text ("" when none or NULL).
    std::string value(std::string_view sql) {
        const Value st = open(sql);
        std::string out;
        if (rt.call("MMFETCH", {st}).logical()) out = std::string(rt.call("MMREADCOL", {st, Value(1)}).text());
        rt.call("MMFREERESULT", {st});
        return out;
    }
};

}  // namespace zx::db::testing
