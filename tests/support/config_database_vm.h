// A VM with the window kit, the common library and the database area whose configuration
// database ("." of the connection registry) is the schema's configuration
// database on the private test server, opened natively; a plain open-record
// object stands in for the settings object oZx. Boxes are answered (and
// recorded) by the scripted prompter. Statements can be counted: the
// program's data-source access is wrapped by a counter that hands every
// call on to the real one.
//
// Tests using this header link zx_db, zx_db_schema and PkgConfig::MARIADB.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/zentrix_databases.h"
#include "xbase/runtime.h"

#include "common/common_functions.h"
#include "common/sql_access.h"
#include "db/db_library.h"
#include "kit/kit_classes.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/reflection.h"

namespace zx::test_support {

// Hands every call on and keeps the statements sent.
class CountingSqlAccess final : public common::SqlAccess {
public:
    explicit CountingSqlAccess(std::shared_ptr<common::SqlAccess> real) : real_(std::move(real)) {}

    std::optional<std::vector<common::SqlRow>> rows(xbase::Vm& vm, std::string_view ds, std::string_view sql) override {
        statements.emplace_back(sql);
        return real_->rows(vm, ds, sql);
    }
    bool execute(xbase::Vm& vm, std::string_view ds, std::string_view sql) override {
        statements.emplace_back(sql);
        return real_->execute(vm, ds, sql);
    }
    std::string quote(xbase::Vm& vm, std::string_view ds, std::string_view text) override {
        return real_->quote(vm, ds, text);
    }
    std::optional<std::vector<std::string>> columns(xbase::Vm& vm, std::string_view ds, std::string_view table) override {
        return real_->columns(vm, ds, table);
    }

    // The statements sent that begin with the word (no case).
    std::size_t count(std::string_view word) const {
        std::size_t n = 0;
        for (const std::string& s : statements)
            if (platform::cp1252Upper(s.substr(0, word.size())) == platform::cp1252Upper(word)) ++n;
        return n;
    }

    std::vector<std::string> statements;

private:
    std::shared_ptr<common::SqlAccess> real_;
};

class ConfigDatabaseVm {
public:
    ConfigDatabaseVm() : prompter_(std::make_shared<kit::ScriptedPrompter>()), scope_(prompter_) {
        kit::registerKitClasses(vm.registry());
        common::registerCommonFunctions(vm.registry());
        db::registerDbLibrary(vm.registry());
        if (vm.registry().findClass("TZXTESTSETTINGS") == nullptr)
            vm.registry().defineClass("TZXTESTSETTINGS").onError(&xbase::openRecordOnError);
        settings = vm.call("TZXTESTSETTINGS");
        vm.memvars().declarePublic(*vm.symbol("OZX"), settings);
        const auto& env = dbs.config().env();
        connection = vm.send(vm.call("TMSCONNECT"), "New", {});
        connected = vm.send(connection, "Connect",
                            {xbase::Value("localhost"), xbase::Value(env.user), xbase::Value(env.password),
                             xbase::Value(dbs.config().name()), xbase::Value(0), xbase::Value(env.socket),
                             xbase::Value()})
                        .logical();
        const kit::ZxSettings zx(vm);
        zx.set("cTypeBD", xbase::Value("MYSQL"));
        zx.set("lNativo", xbase::Value(true));
        zx.set("oMySqlCon", connection);
        zx.set("cDsnConfig", xbase::Value(dbs.config().name()));
        zx.set("cDsnData", xbase::Value(dbs.company().name()));
        zx.set("cZxDataSet", xbase::Value("ZXDATASET"));
        zx.set("cUsuario", xbase::Value("00"));
        zx.set("cPcName", xbase::Value("PC-PRUEBA"));
        zx.set("cIpLocal", xbase::Value("10.0.0.7"));
        zx.set("cZxSys", xbase::Value("Zentrix"));
        vm.call("ADD_DSN", {xbase::Value(dbs.config().name()), xbase::Value(""), xbase::Value(""), xbase::Value("MYSQL")});
        admin = dbs.config().connect();
    }
    ~ConfigDatabaseVm() {
        common::setSqlAccess(vm, nullptr);
        vm.call("CLOSEALLDSN");
        if (connection.isObject()) vm.send(connection, "Close", {});
    }

    // Wraps the data-source access in a counter (from now on).
    CountingSqlAccess& countStatements() {
        auto counter = std::make_shared<CountingSqlAccess>(common::sqlAccess(vm));
        common::setSqlAccess(vm, counter);
        return *counter;
    }

    void sql(std::string_view text) { zx::test::execSql(admin.get(), text); }
    std::string value(std::string_view text) { return zx::test::queryValue(admin.get(), text); }

    kit::ScriptedPrompter& prompter() { return *prompter_; }
    // "[title] text" of each box shown, in UTF-8.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& e : prompter_->transcript())
            out.push_back("[" + platform::cp1252ToUtf8(e.prompt.title) + "] " + platform::cp1252ToUtf8(e.prompt.text));
        return out;
    }

    zx::test::ZentrixDatabases dbs;
    xbase::Vm vm;
    xbase::Value settings, connection;
    bool connected = false;
    zx::test::MysqlHandle admin;

private:
    std::shared_ptr<kit::ScriptedPrompter> prompter_;
    kit::ScopedPrompter scope_;
};

}  // namespace zx::test_support
