// A program connected natively to the configuration and company databases
// of the schema description on the test server, with the settings the
// data dictionary reads.
#pragma once

#include <string>
#include <string_view>

#include "db_test_support.h"
#include "support/zentrix_databases.h"
#include "xbase/object.h"
#include "xbase/reflection.h"

namespace zx::db::testing {

// Publishes a settings object as the public variable OZX and connects the program before each
// test. The object must exist before its members are filled, and the session must be open before
// it is stored among them. Tests drive the program through rt but prepare rows through a separate
// administrative session, so their statements keep working when the program's session is dropped.
class DictionaryFixture : public ::testing::Test {
protected:
    zx::test::ZentrixDatabases dbs;
    DbRuntime rt;
    Value settings, server;
    zx::test::MysqlHandle admin{dbs.config().connect()};

    std::string config() const { return dbs.config().name(); }
    std::string company() const { return dbs.company().name(); }

    void SetUp() override {
        // The class declares no members; settings with new names rely on its error handler.
        if (rt.vm.registry().findClass("TZXDICTSETTINGS") == nullptr)
            rt.vm.registry().defineClass("TZXDICTSETTINGS").onError(&xbase::openRecordOnError);
        settings = rt.call("TZXDICTSETTINGS");
        rt.vm.memvars().declarePublic(*rt.vm.symbol("OZX"), settings);
        const auto& env = dbs.config().env();
        server = rt.make("TMSCONNECT");
        ASSERT_TRUE(rt.send(server, "Connect",
                            {Value("localhost"), Value(env.user), Value(env.password), Value(config()), Value(0),
                             Value(env.socket), Value()})
                        .logical());
        set("cTypeBD", Value("MYSQL"));
        set("lNativo", Value(true));
        set("oMySqlCon", server);
        set("cDsnData", Value(platform::cp1252Upper(company())));
        set("cDsnConfig", Value(platform::cp1252Upper(config())));
        set("cDsnDicc", Value(platform::cp1252Upper(config())));
        rt.call("ADD_DSN", {Value(config()), Value(""), Value(""), Value("MYSQL")});
        rt.call("ADD_DSN", {Value(company()), Value(""), Value(""), Value("MYSQL")});
    }
    void TearDown() override {
        // Data sources are closed before the session, which may be one that a test put in place of
        // the original.
        rt.call("CLOSEALLDSN");
        rt.send(server, "Close");
    }

    // Assignment is a message with an underscore in front: setting "lCgi" sends "_lCgi".
    void set(std::string_view member, const Value& v) { rt.send(settings, "_" + std::string(member), {v}); }
    Value get(std::string_view member) { return rt.send(settings, std::string(member)); }
    // A statement on the configuration database, or on the company one.
    void sql(std::string_view text) { zx::test::execSql(admin.get(), text); }
    // A statement whose failure does not matter (clean-up).
    void sqlQuietly(std::string_view text) {
        // The result is ignored, and the length is passed because a string_view need not end in a
        // null.
        mysql_real_query(admin.get(), text.data(), static_cast<unsigned long>(text.size()));
    }
    // Switches back afterwards, since sql and value expect the configuration database to be
    // current.
    void companySql(std::string_view text) {
        zx::test::execSql(admin.get(), "USE `" + company() + "`");
        zx::test::execSql(admin.get(), text);
        zx::test::execSql(admin.get(), "USE `" + config() + "`");
    }
    std::string value(std::string_view text) { return zx::test::queryValue(admin.get(), text); }
};

}  // namespace zx::db::testing
